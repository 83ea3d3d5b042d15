#include <gtest/gtest.h>
#include <xlsxwriter.h>
#include <zip.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <variant>
#include <vector>

#include "books/register_error.h"
#include "books/register_reader.h"

namespace books {
namespace {

using namespace std::chrono;
using reconcile::Document;

struct Blank {};
struct DateSerial {
    double serial;
};
using Cell = std::variant<Blank, std::string, double, bool, DateSerial>;
using Sheet = std::vector<std::vector<Cell>>;

Document doc(std::string number, year_month_day date, std::string gstin, std::int64_t taxable,
             std::int64_t total, std::size_t row) {
    return Document{std::move(number), date, std::move(gstin), taxable, total, row};
}

class BooksRegister : public testing::Test {
  protected:
    void SetUp() override {
        const auto* unit = testing::UnitTest::GetInstance();
        dir_ = std::filesystem::temp_directory_path() /
               ("books_" + std::to_string(unit->random_seed()) + "_" +
                unit->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::filesystem::path text_file(const std::string& name, const std::string& bytes) {
        const auto path = dir_ / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    // Each sheet by name; `inline_strings` writes strings in the cells instead of a shared
    // table, as libxlsxwriter's constant-memory mode does.
    std::filesystem::path workbook(const std::string& name,
                                   const std::vector<std::pair<std::string, Sheet>>& sheets,
                                   bool inline_strings = false) {
        const auto path = dir_ / name;
        lxw_workbook_options options{};
        options.constant_memory = inline_strings ? LXW_TRUE : LXW_FALSE;
        lxw_workbook* book = workbook_new_opt(path.c_str(), &options);
        lxw_format* date_format = workbook_add_format(book);
        format_set_num_format(date_format, "dd/mm/yyyy");
        for (const auto& [sheet_name, rows] : sheets) {
            lxw_worksheet* sheet = workbook_add_worksheet(book, sheet_name.c_str());
            for (std::size_t r = 0; r < rows.size(); ++r) {
                for (std::size_t c = 0; c < rows[r].size(); ++c) {
                    const auto row = static_cast<lxw_row_t>(r);
                    const auto col = static_cast<lxw_col_t>(c);
                    const Cell& cell = rows[r][c];
                    if (const auto* s = std::get_if<std::string>(&cell)) {
                        worksheet_write_string(sheet, row, col, s->c_str(), nullptr);
                    } else if (const auto* n = std::get_if<double>(&cell)) {
                        worksheet_write_number(sheet, row, col, *n, nullptr);
                    } else if (const auto* b = std::get_if<bool>(&cell)) {
                        worksheet_write_boolean(sheet, row, col, *b ? 1 : 0, nullptr);
                    } else if (const auto* d = std::get_if<DateSerial>(&cell)) {
                        worksheet_write_number(sheet, row, col, d->serial, date_format);
                    }
                }
            }
        }
        EXPECT_EQ(workbook_close(book), LXW_NO_ERROR);
        return path;
    }

    // A zip of the given members, for workbooks that libxlsxwriter will not write.
    std::filesystem::path zip_file(
        const std::string& name, const std::vector<std::pair<std::string, std::string>>& members) {
        const auto path = dir_ / name;
        int error = 0;
        zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        EXPECT_NE(archive, nullptr);
        for (const auto& [member, text] : members) {
            zip_source_t* source = zip_source_buffer(archive, text.data(), text.size(), 0);
            EXPECT_GE(zip_file_add(archive, member.c_str(), source, ZIP_FL_OVERWRITE), 0);
        }
        EXPECT_EQ(zip_close(archive), 0);
        return path;
    }

    // The message of the RegisterError that reading throws, or "" when it reads.
    static std::string failure(const std::filesystem::path& path,
                               const RegisterOptions& options = {}) {
        try {
            read_register(path, options);
        } catch (const RegisterError& e) {
            return e.what();
        }
        return "";
    }

    std::filesystem::path dir_;
};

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

const std::vector<Document> kSalesDocuments = {
    doc("INV/001", 2024y / April / 5, "29ABCDE1234F1Z5", 10000050, 11800059, 5),
    doc("INV/002", 2024y / April / 6, "", 12345600, 14567808, 7),
};

TEST_F(BooksRegister, ReadsTheFirstSheetBelowItsTitleLines) {
    EXPECT_EQ(read_register(workbook("sales.xlsx", {{"Sales", kSales}, {"Other", {}}})),
              kSalesDocuments);
}

TEST_F(BooksRegister, ReadsInlineStrings) {
    EXPECT_EQ(read_register(workbook("sales.xlsx", {{"Sales", kSales}}, true)), kSalesDocuments);
}

TEST_F(BooksRegister, ReadsASheetByName) {
    const Sheet other = {{std::string("nothing here")}};
    const auto path = workbook("sales.xlsx", {{"Notes", other}, {"Apr 2024", kSales}});
    EXPECT_EQ(read_register(path, {.sheet = "Apr 2024", .map = {}}), kSalesDocuments);
    const std::string missing = failure(path, {.sheet = "May", .map = {}});
    EXPECT_NE(missing.find("no sheet named \"May\"; the workbook's sheets are \"Notes\", "
                           "\"Apr 2024\""),
              std::string::npos)
        << missing;
}

TEST_F(BooksRegister, NamesTheCellThatIsNotAnAmountOrADate) {
    Sheet bad_amount = kSales;
    bad_amount[6][6] = std::string("1.2.3");
    EXPECT_NE(failure(workbook("a.xlsx", {{"S", bad_amount}}))
                  .find("cell G7: \"1.2.3\" is not an amount; expected the total value"),
              std::string::npos);
    Sheet bad_date = kSales;
    bad_date[6][0] = std::string("31/04/2024");
    EXPECT_NE(failure(workbook("d.xlsx", {{"S", bad_date}}))
                  .find("cell A7: \"31/04/2024\" is not a date"),
              std::string::npos);
    Sheet empty_taxable = kSales;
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
    std::filesystem::resize_file(truncated, size / 2);

    const std::string no_sheets =
        "<?xml version=\"1.0\"?><workbook "
        "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheets/></workbook>";
    struct Case {
        std::filesystem::path path;
        const char* message;
    };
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
        EXPECT_NE(message.find(c.path.string() + ": " + c.message), std::string::npos) << message;
    }
}

struct CsvCase {
    const char* name;
    std::string bytes;
    std::vector<Document> documents;
};

TEST_F(BooksRegister, ReadsCsvAsAccountingSoftwareExportsIt) {
    const std::vector<Document> one = {
        doc("A-1", 2024y / April / 5, "29ABCDE1234F1Z5", 123456700, 145678906, 2)};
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
    const std::string csv = "Invoice No,Date,GSTIN,Taxable Value,Invoice Value\nA-1,45387,,1,2\n";
    EXPECT_EQ(read_register(text_file("books.xlsx", csv)),
              (std::vector<Document>{doc("A-1", 2024y / April / 5, "", 100, 200, 2)}));
    const auto xlsx = workbook("w.xlsx", {{"S", kSales}});
    const auto renamed = dir_ / "books.csv";
    std::filesystem::copy_file(xlsx, renamed);
    EXPECT_EQ(read_register(renamed), kSalesDocuments);
}

TEST_F(BooksRegister, MapsColumnsWithOtherHeaders) {
    const auto path = text_file("books.csv",
                                "Ref,Posted,Invoice No,Tax ID,Net,Gross,Date\n"
                                "R1,05/04/2024,X,29ABCDE1234F1Z5,10,11.8,junk\n");
    RegisterOptions options;
    options.map = parse_column_map("doc=ref,date=Posted,gstin=Tax ID,taxable=net,total=GROSS",
                                   kRegisterColumnKeys);
    EXPECT_EQ(
        read_register(path, options),
        (std::vector<Document>{doc("R1", 2024y / April / 5, "29ABCDE1234F1Z5", 1000, 1180, 2)}));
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
        {"bad date", header + "A-1,2024-04-05,,1,2\n",
         "books.csv, line 2, column \"Date\": \"2024-04-05\" is not a date; expected "
         "DD/MM/YYYY, DD-MM-YYYY, DD-Mon-YYYY or an Excel date"},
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
        const std::string message = failure(text_file("books.csv", c.bytes));
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
    }
}

}  // namespace
}  // namespace books
