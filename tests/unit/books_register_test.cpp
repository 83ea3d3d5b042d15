/*
 * Runs the register reader on spreadsheets and CSV files written to disk by the fixture, and
 * compares the documents it returns or the message it fails with. kSales and kSalesDocuments are a
 * matching pair of input and expected output; several tests write kSales in different ways, or
 * spoil one cell of a copy, so a change to its layout shifts their expected rows and cell names.
 * The other tests mostly run through tables of small CSV texts. Error messages are matched by
 * substring, so the wording quoted here is part of what is tested.
 */
#include "books_register_fixture.h"

namespace books {
namespace {

using namespace std::chrono;
using namespace books::test;

// Title lines and an empty row come before the header, which is the fourth row. The two documents
// stand at indexes 4 and 6, hence rows 5 and 7, because the empty row between them still counts.
// They differ on purpose: a date cell against date text, a number against text with grouping
// commas, a GSTIN against a blank. The last row has amounts but no voucher number, and yields no
// document.
const Sheet kSales = {
    {std::string("Sales Register"), Blank{}, Blank{}},
    {std::string("1-Apr-2024 to 30-Apr-2024")},
    {},
    {std::string("Date"), std::string("Particulars"), std::string("Voucher No."),
     std::string("GSTIN/UIN"), Blank{}, std::string("Taxable Value"), std::string("Gross Total"),
     std::string("Exported")},
    {DateSerial{45387}, std::string("Asha Traders"), std::string("INV/001"),
     std::string("29ABCDE1234F1Z5"), Blank{}, 100000.5, 118000.59, true},
    {},
    {std::string("06/04/2024"), std::string("Cash"), std::string("INV/002"), Blank{}, Blank{},
     std::string("1,23,456.00"), 145678.08, false},
    {Blank{}, std::string("Grand Total"), Blank{}, Blank{}, Blank{}, 223456.5, 263678.67},
};

// The text "1,23,456.00" becomes 12345600 and the number 100000.5 becomes 10000050. The blank
// GSTIN is expected as an empty string, not as an error.
const std::vector<Document> kSalesDocuments = {
    doc("INV/001", 2024y / April / 5, "29ABCDE1234F1Z5", 10000050, 11800059, 5),
    doc("INV/002", 2024y / April / 6, "", 12345600, 14567808, 7),
};

TEST_F(BooksRegister, ReadsTheFirstSheetBelowItsTitleLines) {
    // The second sheet is empty, which would be an error if it were read; it must not disturb the
    // first.
    EXPECT_EQ(read_register(workbook("sales.xlsx", {{"Sales", kSales}, {"Other", {}}})),
              kSalesDocuments);
}

TEST_F(BooksRegister, ReadsInlineStrings) {
    // Where the strings are stored must make no difference, so the expected documents are the same
    // as for the shared table.
    EXPECT_EQ(read_register(workbook("sales.xlsx", {{"Sales", kSales}}, true)), kSalesDocuments);
}

TEST_F(BooksRegister, ReadsASheetByName) {
    const Sheet other = {{std::string("nothing here")}};
    // The wanted sheet comes second, so falling back to the first would find no header row and
    // fail.
    const auto path = workbook("sales.xlsx", {{"Notes", other}, {"Apr 2024", kSales}});
    EXPECT_EQ(read_register(path, {.sheet = "Apr 2024", .map = {}, .side = Side::sales}),
              kSalesDocuments);
    // A wrong name is an error that lists the names to choose from, in workbook order, rather than
    // a fallback to the first sheet.
    const std::string missing = failure(path, {.sheet = "May", .map = {}, .side = Side::sales});
    EXPECT_NE(missing.find("no sheet named \"May\"; the workbook's sheets are \"Notes\", "
                           "\"Apr 2024\""),
              std::string::npos)
        << missing;
}

TEST_F(BooksRegister, NamesTheCellThatIsNotAnAmountOrADate) {
    Sheet bad_amount = kSales;
    // Indexes count from 0 while cell names count from 1: row 6 and column 6 are cell G7, the
    // Gross Total of INV/002.
    bad_amount[6][6] = std::string("1.2.3");
    EXPECT_NE(failure(workbook("a.xlsx", {{"S", bad_amount}}))
                  .find("cell G7: \"1.2.3\" is not an amount; expected the total value"),
              std::string::npos);
    Sheet bad_date = kSales;
    // April has 30 days, so this has the right form but is no real date. Index [6][0] is cell A7.
    bad_date[6][0] = std::string("31/04/2024");
    EXPECT_NE(failure(workbook("d.xlsx", {{"S", bad_date}}))
                  .find("cell A7: \"31/04/2024\" is not a date"),
              std::string::npos);
    Sheet empty_taxable = kSales;
    // Index [4][5] is cell F5. The row has a voucher number, so it is a document, and its missing
    // amount is an error instead of a reason to skip the row.
    empty_taxable[4][5] = Blank{};
    EXPECT_NE(failure(workbook("e.xlsx", {{"S", empty_taxable}}))
                  .find("cell F5: an empty cell; expected the taxable value"),
              std::string::npos);
}

TEST_F(BooksRegister, RefusesBrokenWorkbooks) {
    const auto good = workbook("good.xlsx", {{"Sales", kSales}});
    const auto size = std::filesystem::file_size(good);
    const auto truncated = dir_ / "truncated.xlsx";
    std::filesystem::copy_file(good, truncated);
    // A zip keeps its central directory at the end, so cutting the file in half loses the
    // directory while the start still looks like a zip.
    std::filesystem::resize_file(truncated, size / 2);

    // Well-formed, but with an empty list of sheets, so that the failure is about the missing
    // sheets and not about the XML.
    const std::string no_sheets =
        "<?xml version=\"1.0\"?><workbook "
        "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheets/></workbook>";
    struct Case {
        std::filesystem::path path;
        const char* message;
    };
    // The files are made while this table is initialised, so each needs its own name in the shared
    // directory. The cases go from a zip that cannot be opened, through wrong or broken parts, to
    // a sound workbook whose sheet has no rows.
    const Case cases[] = {
        {truncated, "a damaged zip, not a readable xlsx workbook"},
        {zip_file("empty.xlsx", {{"xl/workbook.xml", no_sheets}}), "the workbook has no sheets"},
        {zip_file("other.xlsx", {{"word/document.xml", "<w/>"}}), "a zip without a workbook"},
        {zip_file("bad.xlsx", {{"xl/workbook.xml", "<workbook><sheets>"}}),
         "xl/workbook.xml is not well-formed XML"},
        {workbook("blank.xlsx", {{"Sales", {}}}), "the register is empty"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.filename().string());
        const std::string message = failure(c.path);
        // The path is part of the expected text, so the message must name the file and go straight
        // on to the reason.
        EXPECT_NE(message.find(c.path.string() + ": " + c.message), std::string::npos) << message;
    }
}

// `name` only labels a failure; the file is called books.csv in each case.
struct CsvCase {
    const char* name;
    std::string bytes;
    std::vector<Document> documents;
};

TEST_F(BooksRegister, ReadsCsvAsAccountingSoftwareExportsIt) {
    const std::vector<Document> one = {
        doc("A-1", 2024y / April / 5, "29ABCDE1234F1Z5", 123456700, 145678906, 2)};
    // The delimiter is either declared by a "sep=" line or found from the text. With semicolons,
    // 12,34,567.00 needs no quotes. In the last case (1,000.00) is negative and becomes -100000,
    // doubled quotes give one quote, and "C\n8" keeps its line break. Its row is 6, the line where
    // the record starts, since the blank lines are counted. The closing totals line has no number
    // or date and is left out.
    const CsvCase cases[] = {
        {"plain",
         "Invoice No,Invoice Date,Party GSTIN,Taxable Value,Invoice Value\n"
         "A-1,05/04/2024,29ABCDE1234F1Z5,\"12,34,567.00\",\"₹14,56,789.06\"\n",
         one},
        {"bom and sep line",
         "\xEF\xBB\xBFsep=;\r\nInvoice No;Invoice Date;Party GSTIN;Taxable Value;Invoice Value\r\n"
         "A-1;05-Apr-2024;29ABCDE1234F1Z5;12,34,567.00;14,56,789.06\r\n",
         {doc("A-1", 2024y / April / 5, "29ABCDE1234F1Z5", 123456700, 145678906, 3)}},
        {"semicolons found",
         "Invoice No;Date;GSTIN;Taxable Value;Total Value\n"
         "A-1;05-04-2024;29ABCDE1234F1Z5;12,34,567.00;14,56,789.06\n",
         one},
        {"tabs found",
         "Bill No\tDate\tGSTIN\tTaxable Amount\tTotal Amount\n"
         "A-1\t05/04/2024\t29ABCDE1234F1Z5\t1234567\t1456789.06\n",
         one},
        {"quotes, line breaks in quotes, blank lines and a total",
         "Ledger \"Sales\"\n\nDoc No.,Doc Date,Customer GSTIN,Assessable Value,Total Invoice "
         "Value\n"
         "\"B \"\"7\"\"\",\"05/04/2024\",,\"(1,000.00)\",-1180\n"
         "\n"
         "\"C\n8\",6/4/2024, 27ABCDE1234F1Z5 ,Rs. 10,INR 11.8\n"
         ",,,\"9,000.00\",\"10,620.00\"\n",
         {doc("B \"7\"", 2024y / April / 5, "", -100000, -118000, 4),
          doc("C\n8", 2024y / April / 6, "27ABCDE1234F1Z5", 1000, 1180, 6)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read_register(text_file("books.csv", c.bytes)), c.documents);
    }
}

TEST_F(BooksRegister, TellsFilesByContentNotName) {
    const std::string csv =
        "Invoice No,Date,GSTIN,Taxable Value,Invoice Value\nA-1,2024-04-05,,1,2\n";
    // CSV text under an .xlsx name must still be read as CSV; an amount of 1 becomes 100.
    EXPECT_EQ(read_register(text_file("books.xlsx", csv)),
              (std::vector<Document>{doc("A-1", 2024y / April / 5, "", 100, 200, 2)}));
    const auto xlsx = workbook("w.xlsx", {{"S", kSales}});
    const auto renamed = dir_ / "books.csv";
    // The reverse case: the bytes of a workbook under a .csv name.
    std::filesystem::copy_file(xlsx, renamed);
    EXPECT_EQ(read_register(renamed), kSalesDocuments);
}

TEST_F(BooksRegister, MapsColumnsWithOtherHeaders) {
    // "Invoice No" and "Date" are headers the reader would accept by itself, and they hold wrong
    // values here. Only if the mapping takes precedence does the test get R1 and 5 April; "junk"
    // would fail as a date.
    const auto path = text_file("books.csv",
                                "Ref,Posted,Invoice No,Tax ID,Net,Gross,Date\n"
                                "R1,05/04/2024,X,29ABCDE1234F1Z5,10,11.8,junk\n");
    RegisterOptions options;
    // The mapped names differ from the headers in case, "ref" for "Ref" and "GROSS" for "Gross",
    // and must still match.
    options.map = parse_column_map("doc=ref,date=Posted,gstin=Tax ID,taxable=net,total=GROSS",
                                   kRegisterColumnKeys);
    EXPECT_EQ(
        read_register(path, options),
        (std::vector<Document>{doc("R1", 2024y / April / 5, "29ABCDE1234F1Z5", 1000, 1180, 2)}));
    // The document and date columns are unmapped here and found by their usual names. No header is
    // "Value", and a mapped name that is absent is an error that quotes the name and lists the
    // headers.
    options.map = parse_column_map("gstin=tax id,taxable=Value", kRegisterColumnKeys);
    const std::string message = failure(path, options);
    EXPECT_NE(message.find("no taxable value column; expected \"Value\" (as mapped); the "
                           "headers are \"Ref\", \"Posted\", \"Invoice No\", \"Tax ID\", "
                           "\"Net\", \"Gross\", \"Date\""),
              std::string::npos)
        << message;
}

TEST_F(BooksRegister, ExplainsWhatIsWrongWithABadRegister) {
    const std::string header = "Invoice No,Date,GSTIN,Taxable Value,Invoice Value\n";
    std::string title_lines;
    for (int i = 0; i < 20; ++i) {
        title_lines += "Title " + std::to_string(i) + "\n";
    }
    struct Case {
        const char* name;
        std::string bytes;
        std::string message;
    };
    const Case cases[] = {
        {"empty", "", "books.csv: the register is empty"},
        {"blank lines only", "\xEF\xBB\xBF\n ,\n\n", "books.csv: the register is empty"},
        {"no header", "Sales\nA-1,05/04/2024,,1,2\n",
         "books.csv: no header row: none of the first 20 rows names a document number column"},
        {"header too low", title_lines + header, "the fullest row's cells are \"Title 0\""},
        {"missing column", "Invoice No,Date,Taxable Value,Total\n",
         "books.csv, line 1: no counterparty GSTIN column; expected one of \"GSTIN/UIN\""},
        {"bad amount", header + "A-1,05/04/2024,,12a,2\n",
         "books.csv, line 2, column \"Taxable Value\": \"12a\" is not an amount"},
        {"bad date", header + "A-1,2024-04-31,,1,2\n",
         "books.csv, line 2, column \"Date\": \"2024-04-31\" is not a date; expected "
         "DD/MM/YYYY, DD-MM-YYYY, DD-Mon-YYYY or YYYY-MM-DD"},
        {"a plain number for a date", header + "A-1,45387,,1,2\n",
         "books.csv, line 2, column \"Date\": \"45387\" is a plain number, not a date; "
         "expected DD/MM/YYYY"},
        {"no number", header + ",05/04/2024,,1,2\n",
         "books.csv, line 2, column \"Invoice No\": an empty cell; expected the document number"},
        {"open quote", header + "\"A-1,05/04/2024,,1,2\n\n",
         "books.csv, line 2: a quoted cell that is never closed"},
        {"binary", std::string("\x01\x02\x03garbage", 10),
         "books.csv, byte 1: neither CSV nor xlsx"},
        {"xls", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8),
         "books.csv: an Excel 97-2003 workbook (.xls)"},
        {"utf-16", "\xFF\xFEI\0n\0", "books.csv: UTF-16 text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case overwrites the same books.csv, which is why the expected messages can all use
        // that name.
        const std::string message = failure(text_file("books.csv", c.bytes));
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
    }
}

// A row with more cells than its header has had a cell split: nothing of it can be trusted.
TEST_F(BooksRegister, RefusesACsvRowWiderThanItsHeader) {
    // Five columns. Unquoted, 10,000.00 and 11,800.00 each split in two, which makes 7 cells of 5.
    const std::string header = "Voucher No.,Date,GSTIN/UIN,Taxable Value,Invoice Value\n";
    const struct {
        const char* name;
        std::string bytes;
        std::string message;  // empty: it reads
    } cases[] = {
        {"grouping commas not quoted",
         header + "INV/001,01-04-2024,27AAACH7409R1ZZ,10,000.00,11,800.00\n",
         "books.csv, line 2: 7 cells where the header (line 1) has 5; most likely an amount with "
         "a grouping comma that is not in quotes, such as 10,000.00"},
        {"a totals line too", header + "INV/001,01-04-2024,,1,2\n,,Total,10,000.00,2\n",
         "books.csv, line 3: 6 cells where the header (line 1) has 5"},
        {"below title lines and a blank header cell",
         "Sales,,,,\n\nVoucher No.,Date,GSTIN/UIN,,Taxable Value,Invoice Value\n"
         "A-1,01/04/2024,,x,1,2,3\n",
         "books.csv, line 4: 7 cells where the header (line 3) has 6"},
        {"empty cells at the end are no cells", header + "INV/001,01-04-2024,,1,2,,,\n", ""},
        {"grouping commas in quotes", header + "INV/001,01-04-2024,,\"10,000.00\",\"11,800.00\"\n",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string message = failure(text_file("books.csv", c.bytes));
        // The two kinds of case need separate checks, because searching for an empty string
        // succeeds in whatever message comes back.
        if (c.message.empty()) {
            EXPECT_EQ(message, "");
        } else {
            EXPECT_NE(message.find(c.message), std::string::npos) << message;
        }
    }
}

// A purchase register books the supplier's invoice under the taxpayer's own voucher: the
// e-way bill carries the supplier's number and date.
TEST_F(BooksRegister, PurchaseRegisterTakesTheSuppliersDocument) {
    // `header` names only the first four columns, and the data row below is the same for each
    // case, so the names and the side alone decide the result. The voucher is PV/9 of 5 April and
    // the supplier's document S-77 of 2 April. Number and date are chosen separately: with "Ref
    // No." and no supplier date, the result is S-77 with the voucher's date. Without supplier
    // columns a purchase register falls back to the voucher.
    const struct {
        const char* name;
        std::string header;
        Side side;
        const char* number;
        year_month_day date;
    } cases[] = {
        {"supplier invoice columns", "Voucher No.,Date,Supplier Invoice No.,Supplier Invoice Date",
         Side::purchase, "S-77", 2024y / April / 2},
        {"bill number and date", "Voucher No.,Date,Bill No,Bill Date", Side::purchase, "S-77",
         2024y / April / 2},
        {"reference number with the voucher's date", "Voucher No.,Date,Ref No.,x", Side::purchase,
         "S-77", 2024y / April / 5},
        {"no supplier columns", "Voucher No.,Date,Narration,Note", Side::purchase, "PV/9",
         2024y / April / 5},
        {"a sales register keeps the voucher", "Voucher No.,Date,Supplier Invoice No.,Bill Date",
         Side::sales, "PV/9", 2024y / April / 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same file is rewritten for each case; the empty field after the two dates and
        // numbers is the GSTIN.
        const auto path = text_file("purchases.csv", c.header +
                                                         ",GSTIN/UIN,Taxable Value,Invoice Value\n"
                                                         "PV/9,05/04/2024,S-77,02/04/2024,,1,2\n");
        RegisterOptions options;
        options.side = c.side;
        EXPECT_EQ(read_register(path, options),
                  (std::vector<Document>{doc(c.number, c.date, "", 100, 200, 2)}));
    }
}

TEST_F(BooksRegister, ReadsDateCellsInTheWorkbooksOwnDateSystem) {
    // B2 is a bare number without a format, read as a date because of its column, while B3 is date
    // text. Column C has no cell in rows 2 and 3, so the values after it must be placed by their
    // references, not by counting.
    const std::string rows =
        "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Bill No</t></is></c>"
        "<c r=\"B1\" t=\"inlineStr\"><is><t>Date</t></is></c>"
        "<c r=\"C1\" t=\"inlineStr\"><is><t>GSTIN</t></is></c>"
        "<c r=\"D1\" t=\"inlineStr\"><is><t>Taxable Value</t></is></c>"
        "<c r=\"E1\" t=\"inlineStr\"><is><t>Total Value</t></is></c></row>"
        "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>B-1</t></is></c><c "
        "r=\"B2\"><v>43925</v></c>"
        "<c r=\"D2\"><v>10</v></c><c r=\"E2\"><v>11.8</v></c></row>"
        "<row r=\"3\"><c r=\"A3\" t=\"inlineStr\"><is><t>B-2</t></is></c>"
        "<c r=\"B3\" t=\"inlineStr\"><is><t>2024-04-06</t></is></c>"
        "<c r=\"D3\"><v>1</v></c><c r=\"E3\"><v>1</v></c></row>";
    // Keeps the dates alone, since the other fields are the same whichever date system applies.
    const auto dates = [](const std::vector<Document>& documents) {
        std::vector<year_month_day> days;
        for (const auto& d : documents) {
            days.push_back(d.date);
        }
        return days;
    };
    // The 1904 system starts 1462 days later, so 43925 here is 45387 in the 1900 system, which is
    // 5 April 2024. The text date does not move.
    EXPECT_EQ(
        dates(read_register(parts_workbook("mac.xlsx", rows, "<workbookPr date1904=\"1\"/>"))),
        (std::vector<year_month_day>{2024y / April / 5, 2024y / April / 6}));
    // XML allows a boolean to be written as "true" as well as "1", and both must switch the date
    // system.
    EXPECT_EQ(
        dates(read_register(parts_workbook("true.xlsx", rows, "<workbookPr date1904=\"true\"/>"))),
        (std::vector<year_month_day>{2024y / April / 5, 2024y / April / 6}));
    // With the flag off, the same 43925 counts in the 1900 system and gives 4 April 2020, four
    // years and a day earlier.
    EXPECT_EQ(dates(read_register(parts_workbook("pc.xlsx", rows, "<workbookPr date1904=\"0\"/>"))),
              (std::vector<year_month_day>{2020y / April / 4, 2024y / April / 6}));
}

TEST_F(BooksRegister, ReadsSeveralFilesAsOneWithEachDocumentsFile) {
    const std::string header = "Invoice No,Date,GSTIN,Taxable Value,Invoice Value\n";
    const auto april = text_file("april.csv", header + "A-1,05/04/2024,,1,2\n");
    const auto may = text_file("may.csv", header + "A-2,05/05/2024,,3,4\nA-3,06/05/2024,,5,6\n");
    // The last argument is the file's position in the list, and rows start again in each file: A-1
    // and A-2 are both on row 2 and are told apart by files 0 and 1.
    EXPECT_EQ(read_registers({april, may}),
              (std::vector<Document>{doc("A-1", 2024y / April / 5, "", 100, 200, 2, 0),
                                     doc("A-2", 2024y / May / 5, "", 300, 400, 2, 1),
                                     doc("A-3", 2024y / May / 6, "", 500, 600, 3, 1)}));
    // failure() takes a single path, so the exception is caught here instead. june.csv is not
    // created; one file that cannot be opened fails the whole call, although april.csv is sound.
    const std::string message = [&] {
        try {
            read_registers({april, dir_ / "june.csv"});
        } catch (const RegisterError& e) {
            return std::string(e.what());
        }
        return std::string();
    }();
    EXPECT_NE(message.find("june.csv: the file cannot be opened"), std::string::npos) << message;
}

}  // namespace
}  // namespace books
