/*
 * Reads a text file whole and splits a single line into fields. read_text_file returns bytes only
 * after is_valid_utf8 has accepted them, and then without a leading byte-order mark.
 * parse_run_line works on text already in memory and checks neither its encoding nor the number or
 * content of its fields, which is left to the caller.
 */
#include "settings/run_line.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "platform/text_trim.h"

namespace settings {
bool is_valid_utf8(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        std::size_t length = 0;
        char32_t code = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            code = lead & 0x1Fu;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            code = lead & 0x0Fu;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            code = lead & 0x07u;
        } else {
            // Continuation bytes without a lead, C0 and C1 (which could only start overlong forms)
            // and F5 upwards end here.
            return false;
        }
        // Checked before the loop below reads up to bytes[i + length - 1]; i is below the size
        // here, so the subtraction cannot wrap.
        if (bytes.size() - i < length) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0u) != 0x80u) {
                return false;
            }
            // Each continuation byte adds six bits: E2 82 AC gives 2, then 130, then 8364, which
            // is U+20AC.
            code = (code << 6) | (next & 0x3Fu);
        }
        // Overlong forms, UTF-16 surrogates and values past U+10FFFF.
        if ((length == 3 && code < 0x800) || (length == 4 && code < 0x10000) ||
            (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) {
            return false;
        }
        i += length;
    }
    return true;
}

RunLine parse_run_line(std::string_view text) {
    const std::string content = std::string(platform::trim(text, platform::Spaces::ascii));
    if (content.empty()) {
        throw std::runtime_error("File is empty");
    }
    RunLine line;
    std::size_t start = 0;
    for (std::size_t position = 0; position < line.fields.size(); ++position) {
        const std::size_t comma = content.find(',', start);
        const std::size_t end = comma == std::string::npos ? content.size() : comma;
        line.fields[position] = std::string(platform::trim(
            std::string_view(content).substr(start, end - start), platform::Spaces::ascii));
        // The last field has no comma after it: "a,b" fills two fields and leaves the other three
        // empty.
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    return line;
}

std::string read_text_file(const std::filesystem::path& path) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                         &std::fclose);
    if (!file) {
        throw std::runtime_error(std::strerror(errno));
    }
    std::string bytes;
    std::array<char, 4096> buffer{};
    std::size_t count = 0;
    // fread returns 0 at the end of the file and on an error alike, so ferror decides afterwards.
    while ((count = std::fread(buffer.data(), 1, buffer.size(), file.get())) > 0) {
        bytes.append(buffer.data(), count);
    }
    if (std::ferror(file.get()) != 0) {
        throw std::runtime_error(std::strerror(errno));
    }
    if (!is_valid_utf8(bytes)) {
        throw std::runtime_error("File is not valid UTF-8 text");
    }
    // Editors on Windows put a byte-order mark in front; it is no part of the text.
    if (bytes.starts_with("\xEF\xBB\xBF")) {
        bytes.erase(0, 3);
    }
    return bytes;
}

}  // namespace settings
