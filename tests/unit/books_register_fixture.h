/*
 * Gives the reader's tests real files to read: a test fills a temporary directory with text,
 * workbooks or raw zips and hands the returned path to the reader. Sheets are described as rows of
 * Cell variants, which workbook() turns into spreadsheet cells; zip_file() and parts_workbook()
 * make packages from literal text instead. doc() builds the expected documents, and failure()
 * turns a thrown RegisterError into text to search. The helpers that write files put them under
 * dir_, so they work only after SetUp has run.
 */
#pragma once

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

namespace books::test {

// A position at which workbook() writes nothing. It still takes up its place in the row, so the
// cells after it keep their columns.
struct Blank {};
// A day as a spreadsheet stores it, a count such as 45387 for 5 April 2024. It is a type apart
// from double so that workbook() knows which numbers get the date format.
struct DateSerial {
    double serial;
};
using Cell = std::variant<Blank, std::string, double, bool, DateSerial>;
using Sheet = std::vector<std::vector<Cell>>;

// Amounts are in hundredths of a rupee, so 118000.59 is passed as 11800059. The row counts from 1,
// and `file` is the index, from 0, of the source among files read together.
inline Document doc(std::string number, std::chrono::year_month_day date, std::string gstin,
                    std::int64_t taxable, std::int64_t total, std::size_t row,
                    std::uint32_t file = 0, DocumentType type = DocumentType::invoice) {
    return Document{std::move(number), date, std::move(gstin), taxable, total, row, file, type};
}

class BooksRegister : public testing::Test {
  protected:
    void SetUp() override {
        const auto* unit = testing::UnitTest::GetInstance();
        // The directory name holds the seed and the test's name but not its suite, so tests that
        // may run at the same time need different names. Clearing it first removes what an
        // interrupted run with the same name left behind.
        dir_ = std::filesystem::temp_directory_path() /
               ("books_" + std::to_string(unit->random_seed()) + "_" +
                unit->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::filesystem::path text_file(const std::string& name, const std::string& bytes) {
        const auto path = dir_ / name;
        // Binary mode keeps line ends and raw bytes as given on every platform. The temporary
        // stream closes at the end of this statement, so the file is complete before its path is
        // returned.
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
            // Rows must be written from the top down: constant-memory mode flushes a row once a
            // later one starts and cannot go back to it.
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
        // Closing writes the file and frees the book with its sheets and formats, so none of those
        // pointers may be used afterwards.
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
            // The last argument, 0, leaves the buffer with the caller, and libzip reads it only
            // when the archive is closed. `text` refers into `members`, which outlives zip_close
            // below; a local copy made in this loop would not.
            zip_source_t* source = zip_source_buffer(archive, text.data(), text.size(), 0);
            EXPECT_GE(zip_file_add(archive, member.c_str(), source, ZIP_FL_OVERWRITE), 0);
        }
        EXPECT_EQ(zip_close(archive), 0);
        return path;
    }

    // A workbook of hand-written parts: one sheet, "Sheet1", of `sheet_xml`'s rows, and
    // `workbook_extra` inside the workbook part (a workbookPr, say).
    std::filesystem::path parts_workbook(const std::string& name, const std::string& sheet_rows,
                                         const std::string& workbook_extra = "") {
        const std::string ns =
            "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
        const std::string rel_ns =
            "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
        // The sheet is reached through "rId1", which has to be the same in the workbook part and
        // in the relationships part. There are no shared strings or styles, so `sheet_rows` must
        // carry its strings inline, and its date cells have no date format.
        return zip_file(
            name, {{"xl/workbook.xml", "<?xml version=\"1.0\"?><workbook " + ns + " " + rel_ns +
                                           ">" + workbook_extra +
                                           "<sheets><sheet name=\"Sheet1\" sheetId=\"1\" "
                                           "r:id=\"rId1\"/></sheets></workbook>"},
                   {"xl/_rels/workbook.xml.rels",
                    "<?xml version=\"1.0\"?><Relationships "
                    "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                    "<Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\" "
                    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                    "worksheet\"/></Relationships>"},
                   {"xl/worksheets/sheet1.xml", "<?xml version=\"1.0\"?><worksheet " + ns +
                                                    "><sheetData>" + sheet_rows +
                                                    "</sheetData></worksheet>"}});
    }

    // The message of the RegisterError that reading throws, or "" when it reads.
    static std::string failure(const std::filesystem::path& path,
                               const RegisterOptions& options = {}) {
        // Another type of exception is not caught here and fails the test. Since "" means success,
        // a test that searches the result for a message also fails when the file reads without
        // error.
        try {
            read_register(path, options);
        } catch (const RegisterError& e) {
            return e.what();
        }
        return "";
    }

    std::filesystem::path dir_;
};

}  // namespace books::test
