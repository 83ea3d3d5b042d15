/*
 * Loads a workbook's shared strings into one text buffer plus the offset at which each string
 * starts, and hands them out as views by index. Reading adds an offset at each <si> and then
 * appends its text runs, so a string's end is known only from the next start or the end of the
 * buffer.
 */
#include "books/shared_strings.h"

#include <limits>

#include "books/register_error.h"

namespace books {

// Must come before the string's text is appended, as it records the current end of the buffer.
void SharedStrings::start_string(const ZipArchive& zip, const std::string& name, std::size_t most) {
    if (starts_.size() == most) {
        throw RegisterError(zip.file(), name + " holds more than " + std::to_string(most) +
                                            " strings, more than any register's");
    }
    // The member limit keeps the text far below what 32-bit offsets reach.
    if (text_.size() > std::numeric_limits<std::uint32_t>::max()) {
        throw RegisterError(zip.file(), name + " holds more than 4 GiB of text");
    }
    starts_.push_back(static_cast<std::uint32_t>(text_.size()));
}

// With "AB" and "C" the starts are 0 and 2, so string 0 spans 0 to 2 and the last one runs to the
// buffer's end. `i` must be below size(), and the view lasts as long as this object's buffer.
std::string_view SharedStrings::operator[](std::size_t i) const {
    const std::size_t end = i + 1 < starts_.size() ? starts_[i + 1] : text_.size();
    return std::string_view(text_).substr(starts_[i], end - starts_[i]);
}

SharedStrings SharedStrings::read(const ZipArchive& zip, const std::string& name,
                                  std::size_t most) {
    SharedStrings strings;
    if (!zip.has(name)) {
        return strings;
    }
    XmlEntry xml(zip, name);
    bool in_text = false;
    int phonetic = 0;  // inside <rPh>: a reading aid, not part of the text
    while (xml.next()) {
        if (xml.is_start("si")) {
            // An empty <si> still takes its index, or later cells would point at the wrong
            // strings.
            strings.start_string(zip, name, most);
        } else if (xml.is_start("rPh") && !xml.is_empty_element()) {
            ++phonetic;
        } else if (xml.is_end("rPh")) {
            --phonetic;
        } else if (xml.is_start("t")) {
            in_text = !xml.is_empty_element();
        } else if (xml.is_end("t")) {
            // Blanks between elements fall outside <t> and are not appended.
            in_text = false;
        } else if (in_text && phonetic == 0 && xml.is_text() && strings.size() > 0) {
            strings.append(xml.text());
        }
    }
    strings.text_.shrink_to_fit();
    strings.starts_.shrink_to_fit();
    return strings;
}

}  // namespace books
