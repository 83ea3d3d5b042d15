/*
 * Opens an xlsx workbook, finds the wanted sheet and streams its rows to a sink. The workbook part
 * gives sheet names with relationship ids, and the relationships part turns an id into a zip
 * member. The shared strings are loaded in full first, because cells refer to them by index; then
 * SheetReader goes through the sheet's XML once, passing on each row when it ends. The zip archive
 * stays open throughout, as the readers hold references to it.
 */
#include "books/xlsx_rows.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "books/register_error.h"
#include "books/zip_xml.h"
#include "platform/quoted_list.h"

namespace books {

namespace {

constexpr std::size_t kMaxColumns = 16384;  // XFD, Excel's last column
// Compared with the end of the type's URI only, because the part before it differs between the
// transitional and strict forms of the format.
constexpr std::string_view kSharedStringsType = "/sharedStrings";

// `relationship` is the id to look up among the Relationship entries; the sheet's own part is not
// named in the workbook.
struct SheetEntry {
    std::string name;
    std::string relationship;
};

struct Relationship {
    std::string id;
    std::string target;
    std::string type;
};

// Sheets come in the workbook's order, which makes the first one the default choice. "id" is the
// r:id attribute, asked for without its prefix.
std::vector<SheetEntry> workbook_sheets(const ZipArchive& zip) {
    std::vector<SheetEntry> sheets;
    XmlEntry xml(zip, "xl/workbook.xml");
    while (xml.next()) {
        if (xml.is_start("sheet")) {
            sheets.push_back({xml.attribute("name"), xml.attribute("id")});
        }
    }
    return sheets;
}

// With no relationships part the list is empty: shared strings then fall back to their usual name,
// but no sheet can be found.
std::vector<Relationship> workbook_relationships(const ZipArchive& zip) {
    std::vector<Relationship> found;
    const std::string name = "xl/_rels/workbook.xml.rels";
    if (!zip.has(name)) {
        return found;
    }
    XmlEntry xml(zip, name);
    while (xml.next()) {
        if (xml.is_start("Relationship")) {
            found.push_back({xml.attribute("Id"), xml.attribute("Target"), xml.attribute("Type")});
        }
    }
    return found;
}

// A target relative to the workbook's folder, or from the zip's root when it starts with "/".
std::string member_name(std::string_view target) {
    // Both "/xl/worksheets/sheet1.xml" and "worksheets/sheet1.xml" become
    // "xl/worksheets/sheet1.xml", since zip members have no leading slash.
    if (target.starts_with('/')) {
        return std::string(target.substr(1));
    }
    return "xl/" + std::string(target);
}

// The workbook's shared strings back to back in one buffer: a register's strings are mostly
// unique document numbers and GSTINs, and a std::string each would cost more than the file.
class SharedStrings {
  public:
    // Marks where the next string begins, so it must be called before that string's append calls.
    void start_string() {
        // Offsets are 32-bit to keep the index small; a start beyond that range would be cut off
        // by the cast.
        if (text_.size() > std::numeric_limits<std::uint32_t>::max()) {
            throw std::length_error("shared strings over 4 GiB");
        }
        starts_.push_back(static_cast<std::uint32_t>(text_.size()));
    }
    void append(std::string_view text) { text_ += text; }
    std::size_t size() const { return starts_.size(); }
    // A string ends where the next begins, or at the buffer's end for the last. `i` must be below
    // size(); the view is valid until the buffer changes.
    std::string_view operator[](std::size_t i) const {
        const std::size_t end = i + 1 < starts_.size() ? starts_[i + 1] : text_.size();
        return std::string_view(text_).substr(starts_[i], end - starts_[i]);
    }
    // Gives back the spare capacity left by growth, once no more strings will come.
    void shrink_to_fit() {
        text_.shrink_to_fit();
        starts_.shrink_to_fit();
    }

  private:
    std::string text_;
    std::vector<std::uint32_t> starts_;
};

// The relationship's target takes precedence over the usual name, and the last match counts if
// there are several. A workbook without the part gives an empty table, which is normal when no
// cell uses shared strings.
SharedStrings shared_strings(const ZipArchive& zip,
                             const std::vector<Relationship>& relationships) {
    std::string name = "xl/sharedStrings.xml";
    for (const auto& r : relationships) {
        if (r.type.ends_with(kSharedStringsType)) {
            name = member_name(r.target);
        }
    }
    SharedStrings strings;
    if (!zip.has(name)) {
        return strings;
    }
    XmlEntry xml(zip, name);
    bool in_text = false;
    int phonetic = 0;  // inside <rPh>: a reading aid, not part of the text
    while (xml.next()) {
        if (xml.is_start("si")) {
            // Each <si> is one string, even when empty, so that positions match the indexes in the
            // cells.
            strings.start_string();
        } else if (xml.is_start("rPh") && !xml.is_empty_element()) {
            ++phonetic;
        } else if (xml.is_end("rPh")) {
            --phonetic;
        } else if (xml.is_start("t")) {
            in_text = !xml.is_empty_element();
        } else if (xml.is_end("t")) {
            in_text = false;
        } else if (in_text && phonetic == 0 && xml.is_text() && strings.size() > 0) {
            // Several <t> runs of one string are joined. Text before the first <si> has no string
            // to belong to and is dropped.
            strings.append(xml.text());
        }
    }
    strings.shrink_to_fit();
    return strings;
}

// Resolves a sheet name, or the first sheet when `wanted` is empty, to its zip member. Each step
// that fails has its own message, so the user can tell a wrong file from a wrong sheet name.
std::string sheet_member(const ZipArchive& zip, const std::string& wanted) {
    if (!zip.has("xl/workbook.xml")) {
        throw RegisterError(zip.file(), "a zip without a workbook; expected an xlsx workbook");
    }
    const auto sheets = workbook_sheets(zip);
    if (sheets.empty()) {
        throw RegisterError(zip.file(), "the workbook has no sheets");
    }
    const SheetEntry* chosen = &sheets.front();
    if (!wanted.empty()) {
        chosen = nullptr;
        platform::QuotedList names;
        // The match is exact, case included. All names are gathered on the way so that the error
        // can list them.
        for (const auto& s : sheets) {
            if (s.name == wanted) {
                chosen = &s;
            }
            names.add(s.name);
        }
        if (chosen == nullptr) {
            throw RegisterError(zip.file(), "no sheet named \"" + wanted +
                                                "\"; the workbook's sheets are " + names.text());
        }
    }
    for (const auto& r : workbook_relationships(zip)) {
        // The id links the two parts: a sheet with id "rId1" is stored at the target of the
        // relationship "rId1".
        if (r.id == chosen->relationship) {
            return member_name(r.target);
        }
    }
    throw RegisterError(zip.file(), "the sheet \"" + chosen->name + "\" has no part in the zip");
}

// "B7" → column 1 (from 0); nothing when the reference has no letters or too many.
std::optional<std::size_t> reference_column(std::string_view reference) {
    std::size_t column = 0;
    std::size_t letters = 0;
    while (letters < reference.size() && reference[letters] >= 'A' && reference[letters] <= 'Z') {
        // Each letter is a digit from 1 to 26: "B" gives 2, hence column 1, and "AB" gives 1 * 26
        // + 2 = 28, hence column 27.
        column = column * 26 + static_cast<std::size_t>(reference[letters] - 'A' + 1);
        // Stopping at a fourth letter also keeps the number small, at most 18278 for "ZZZ".
        if (++letters > 3) {
            return std::nullopt;
        }
    }
    if (letters == 0 || column > kMaxColumns) {
        return std::nullopt;
    }
    return column - 1;
}

// Takes digits only, at most 9 of them, so the result fits easily; zero gives nothing because rows
// count from 1.
std::optional<std::size_t> positive_number(std::string_view text) {
    std::size_t n = 0;
    if (text.empty() || text.size() > 9) {
        return std::nullopt;
    }
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        n = n * 10 + static_cast<std::size_t>(c - '0');
    }
    return n == 0 ? std::nullopt : std::optional<std::size_t>(n);
}

// The last row of a dimension such as "A1:F1001".
std::optional<std::size_t> dimension_rows(std::string_view ref) {
    const auto colon = ref.find(':');
    std::string_view last = colon == std::string_view::npos ? ref : ref.substr(colon + 1);
    // Drops the column letters: "F1001" leaves "1001". A reference with letters alone leaves
    // nothing, and so no hint.
    while (!last.empty() && last.front() >= 'A' && last.front() <= 'Z') {
        last.remove_prefix(1);
    }
    return positive_number(last);
}

// Turns the XML of one sheet into rows, one at a time. The members describe the row and cell now
// open; each start method resets its part and each end method passes the result on, so the calls
// must come in document order.
class SheetReader {
  public:
    SheetReader(const ZipArchive& zip, SharedStrings strings, const RowSink& sink)
        : zip_(zip), strings_(std::move(strings)), sink_(sink) {}

    void read(const std::string& member, const std::function<void(std::size_t)>& rows_hint) {
        XmlEntry xml(zip_, member);
        while (xml.next()) {
            if (xml.is_start("dimension")) {
                if (const auto rows = dimension_rows(xml.attribute("ref"))) {
                    rows_hint(*rows);
                }
            } else if (xml.is_start("row")) {
                start_row(xml.attribute("r"));
                // A self-closing row or cell is finished at its start; a row such as this still
                // reaches the sink, with no cells.
                if (xml.is_empty_element()) {
                    end_row();
                }
            } else if (xml.is_end("row")) {
                end_row();
            } else if (xml.is_start("c")) {
                start_cell(xml.attribute("r"), xml.attribute("t"));
                if (xml.is_empty_element()) {
                    end_cell();
                }
            } else if (xml.is_end("c")) {
                end_cell();
            } else if (xml.is_start("v") || xml.is_start("t")) {
                // Only text inside <v> or <t> is part of a cell's value, so formulas and blanks
                // between tags stay out.
                in_value_ = !xml.is_empty_element();
            } else if (xml.is_end("v") || xml.is_end("t")) {
                in_value_ = false;
            } else if (xml.is_start("rPh") && !xml.is_empty_element()) {
                // Phonetic runs hold a <t> of their own, so `in_value_` alone would let their text
                // into the cell.
                ++phonetic_;
            } else if (xml.is_end("rPh")) {
                --phonetic_;
            } else if (in_value_ && phonetic_ == 0 && xml.is_text()) {
                value_ += xml.text();
            }
        }
    }

  private:
    void start_row(std::string_view r) {
        const auto number = positive_number(r);
        // The number written in the sheet wins, so gaps between rows are kept: after row 3, a row
        // marked 7 is 7, and an unmarked one after it is 8.
        row_.number = number ? *number : row_.number + 1;
        row_.cells.clear();
        column_ = 0;
    }

    void end_row() {
        // The same row object serves the whole sheet, so the sink has to copy any cells it wants
        // to keep.
        sink_(row_);
        row_.cells.clear();
    }

    void start_cell(std::string_view r, std::string type) {
        if (!r.empty()) {
            const auto column = reference_column(r);
            if (!column) {
                throw RegisterError(
                    zip_.file(), "row " + std::to_string(row_.number),
                    "a cell reference \"" + std::string(r) + "\" that names no column");
            }
            column_ = *column;
        }
        // The type is kept until the cell ends, when the whole value is there to be interpreted.
        type_ = std::move(type);
        value_.clear();
    }

    // Interprets the collected value by the cell's type and stores it at its column. Types other
    // than "s" and "b" keep their text as written.
    void end_cell() {
        std::string text;
        if (type_ == "s") {
            const auto index = positive_number(value_);
            // "0" is handled apart because positive_number has no answer for it; a value that is
            // no index turns into size() and fails the check below.
            const std::size_t i = value_ == "0" ? 0 : index ? *index : strings_.size();
            if (i >= strings_.size()) {
                throw RegisterError(zip_.file(), "cell " + cell_reference(column_, row_.number),
                                    "a shared string that the workbook does not hold");
            }
            text = strings_[i];
        } else if (type_ == "b") {
            // A boolean that is neither 1 nor 0 is passed on unchanged.
            text = value_ == "1" ? "TRUE" : value_ == "0" ? "FALSE" : value_;
        } else {
            text = std::move(value_);
        }
        if (row_.cells.size() <= column_) {
            // Makes empty cells for the columns skipped: after column 0, a cell at column 3 brings
            // the row to four cells.
            row_.cells.resize(column_ + 1);
        }
        row_.cells[column_] = std::move(text);
        // The value may have been moved from above, so it is cleared before anything is appended
        // to it again.
        value_.clear();
        ++column_;
    }

    const ZipArchive& zip_;
    // Owned here, unlike the archive and the sink, which must outlive the reader.
    SharedStrings strings_;
    const RowSink& sink_;
    RegisterRow row_;
    // The column of the open cell, and between cells the one that a cell without a reference will
    // take.
    std::size_t column_ = 0;
    std::string type_;
    std::string value_;
    bool in_value_ = false;
    int phonetic_ = 0;
};

}  // namespace

// Rows reach the sink while the sheet is being read, so an error further down comes after earlier
// rows were delivered.
void read_xlsx_rows(const std::filesystem::path& file, const std::string& sheet,
                    const RowSink& sink, const std::function<void(std::size_t)>& rows_hint) {
    const ZipArchive zip(file);
    // The sheet is resolved first, so a wrong name fails before the shared strings are loaded.
    const std::string member = sheet_member(zip, sheet);
    SheetReader reader(zip, shared_strings(zip, workbook_relationships(zip)), sink);
    reader.read(member, rows_hint);
}

}  // namespace books
