/*
 * Opens an xlsx zip and finds which members hold a sheet's rows. The constructor reads the sheet
 * list and date system from the workbook part, then the relationships that tie ids to members.
 * Reading rows joins the two: a sheet's name gives its relationship id, the id gives a target, and
 * the target becomes a member name for SheetRows to stream, along with the shared strings.
 */
#include "books/xlsx_workbook.h"

#include <string_view>

#include "books/register_error.h"
#include "books/sheet_rows.h"
#include "platform/ascii_case.h"
#include "platform/quoted_list.h"

namespace books {

namespace {

// Matched as a suffix, because the URI before it differs between the transitional and strict forms
// of the format.
constexpr std::string_view kSharedStringsType = "/sharedStrings";

// A target relative to the workbook's folder, or from the zip's root when it starts with "/".
std::string member_name(std::string_view target) {
    if (target.starts_with('/')) {
        return std::string(target.substr(1));
    }
    return "xl/" + std::string(target);
}

}  // namespace

XlsxWorkbook::XlsxWorkbook(const std::filesystem::path& file) : zip_(file) {
    // Checked before parsing, so that a zip of another kind gets this message rather than one
    // about an unreadable member.
    if (!zip_.has("xl/workbook.xml")) {
        throw RegisterError(file, "a zip without a workbook; expected an xlsx workbook");
    }
    read_workbook_part();
    if (sheets_.empty()) {
        throw RegisterError(file, "the workbook has no sheets");
    }
    read_relationships();
}

void XlsxWorkbook::read_workbook_part() {
    XmlEntry xml(zip_, "xl/workbook.xml");
    while (xml.next()) {
        if (xml.is_start("sheet")) {
            // Document order is kept, since sheet_member takes the front entry as the first sheet.
            // "id" matches r:id by local name and does not match sheetId.
            sheets_.push_back({xml.attribute("name"), xml.attribute("id")});
        } else if (xml.is_start("workbookPr")) {
            const std::string date1904 = platform::ascii_lower(xml.attribute("date1904"));
            if (date1904 == "1" || date1904 == "true") {
                date_system_ = DateSystem::from_1904;
            }
        }
    }
}

void XlsxWorkbook::read_relationships() {
    const std::string name = "xl/_rels/workbook.xml.rels";
    // Without relationships the constructor still succeeds; sheet_member then throws, as no id can
    // match.
    if (!zip_.has(name)) {
        return;
    }
    XmlEntry xml(zip_, name);
    while (xml.next()) {
        if (xml.is_start("Relationship")) {
            relationships_.push_back(
                {xml.attribute("Id"), xml.attribute("Target"), xml.attribute("Type")});
        }
    }
}

std::string XlsxWorkbook::shared_strings_member() const {
    std::string name = "xl/sharedStrings.xml";
    for (const auto& r : relationships_) {
        if (r.type.ends_with(kSharedStringsType)) {
            name = member_name(r.target);
        }
    }
    return name;
}

std::string XlsxWorkbook::sheet_member(const std::string& wanted) const {
    const SheetEntry* chosen = &sheets_.front();
    if (!wanted.empty()) {
        chosen = nullptr;
        platform::QuotedList names;
        // The loop runs on after a match, so the last of two equal names wins.
        for (const auto& s : sheets_) {
            if (s.name == wanted) {
                chosen = &s;
            }
            names.add(s.name);
        }
        if (chosen == nullptr) {
            throw RegisterError(zip_.file(), "no sheet named \"" + wanted +
                                                 "\"; the workbook's sheets are " + names.text());
        }
    }
    for (const auto& r : relationships_) {
        if (r.id == chosen->relationship) {
            return member_name(r.target);
        }
    }
    throw RegisterError(zip_.file(), "the sheet \"" + chosen->name + "\" has no part in the zip");
}

void XlsxWorkbook::read_rows(const std::string& sheet, const RowSink& sink,
                             const std::function<void(std::size_t)>& rows_hint) const {
    // Resolved first, so a wrong sheet name throws before the shared strings are read.
    const std::string member = sheet_member(sheet);
    const SharedStrings strings = SharedStrings::read(zip_, shared_strings_member());
    SheetRows(zip_, strings, sink).read(member, rows_hint);
}

}  // namespace books
