// A workbook is a zip of XML parts: each part is read only within limits that no register
// comes near, so a file made to unpack or expand without end is refused with a reason.
#include "books/shared_strings.h"
#include "books/zip_xml.h"
#include "books_register_fixture.h"

namespace books {
namespace {

using namespace books::test;

class WorkbookLimits : public BooksRegister {};

TEST_F(WorkbookLimits, RefusesPartsBeyondTheLimitsWithAReason) {
    std::string header_row = "<row r=\"1\">";
    for (const char* title : {"Bill No", "Date", "GSTIN", "Taxable Value", "Total Value"}) {
        header_row += "<c t=\"inlineStr\"><is><t>" + std::string(title) + "</t></is></c>";
    }
    header_row += "</row>";
    std::string wide_row = "<row r=\"2\">";
    // The bound is inclusive, which makes 16,385 cells, one more than a sheet's 16,384 columns.
    // The cells carry no reference, so their column can only come from counting them.
    for (int i = 0; i <= 16384; ++i) {
        wide_row += "<c/>";
    }
    wide_row += "</row>";
    // 17 << 20 is 17,825,792 spaces, over the 16,777,216 bytes allowed. The entities of the second
    // case would expand to only 64 characters, so it is the declaration itself that is refused,
    // not its size. Row 1048577 is one past a sheet's last.
    const struct {
        const char* name;
        std::filesystem::path file;
        std::string message;
    } cases[] = {
        {"a part that unpacks far beyond the file",
         parts_workbook("bomb.xlsx", header_row + std::string(17 << 20, ' ')),
         ": xl/worksheets/sheet1.xml unpacks to more than 16777216 bytes, the most a workbook of "
         "this size may hold"},
        {"a document type declaration",
         zip_file("doctype.xlsx",
                  {{"xl/workbook.xml",
                    "<?xml version=\"1.0\"?><!DOCTYPE workbook [<!ENTITY a \"aaaaaaaa\">"
                    "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">]><workbook>&b;</workbook>"}}),
         ": xl/workbook.xml has a document type declaration (DOCTYPE)"},
        {"a row beyond a sheet's last",
         parts_workbook("rows.xlsx", header_row + "<row r=\"1048577\"><c><v>1</v></c></row>"),
         ", row 1048577: beyond the 1,048,576 rows a sheet holds"},
        {"a cell beyond a sheet's last column", parts_workbook("wide.xlsx", header_row + wide_row),
         ", row 2: a cell beyond the 16,384 columns a sheet holds"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string message = failure(c.file);
        // The expected text begins right where the path ends, so the message must name the file
        // and then, directly after it, the part or row at fault.
        EXPECT_NE(message.find(c.file.string() + c.message), std::string::npos) << message;
    }
}

TEST_F(WorkbookLimits, BoundsTheSharedStrings) {
    const auto path = zip_file(
        "strings.xlsx", {{"xl/sharedStrings.xml",
                          "<sst><si><t>a</t></si><si><t>b</t></si><si><t>c</t></si></sst>"}});
    const ZipArchive zip(path);
    // The limit is inclusive: the same three strings pass under a limit of three and are refused
    // under two.
    EXPECT_EQ(SharedStrings::read(zip, "xl/sharedStrings.xml", 3).size(), 3u);
    try {
        SharedStrings::read(zip, "xl/sharedStrings.xml", 2);
        // Reached only when the read did not throw; without it a missing refusal would let the
        // test pass.
        ADD_FAILURE() << "three strings read under a limit of two";
    } catch (const RegisterError& error) {
        EXPECT_NE(std::string(error.what()).find("xl/sharedStrings.xml holds more than 2 strings"),
                  std::string::npos)
            << error.what();
    }
}

}  // namespace
}  // namespace books
