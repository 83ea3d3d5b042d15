/*
 * Tells the kind of a register from its first 4096 bytes. Signatures are tested first, then every
 * byte read must look like text, and only then does an opening brace separate JSON from CSV. The
 * order matters, as a zip's control bytes would fail the text test.
 */
#include "books/register_kind.h"

#include <cstdio>
#include <memory>
#include <string_view>

#include "books/register_error.h"

namespace books {

namespace {

constexpr std::size_t kSniff = 4096;

// Bytes from 0x80 up pass, so UTF-8 letters are accepted without checking their encoding; a zero
// byte does not pass.
bool is_text_byte(unsigned char c) {
    return c >= 0x20 || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool opens_an_object(std::string_view head) {
    if (head.starts_with("\xEF\xBB\xBF")) {
        head.remove_prefix(3);
    }
    const auto first = head.find_first_not_of(" \t\r\n");
    return first != std::string_view::npos && head[first] == '{';
}

}  // namespace

RegisterKind register_kind(const std::filesystem::path& file) {
    // The unique_ptr closes the file on every way out, including the throws below.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(file.c_str(), "rb"), &std::fclose);
    if (!f) {
        throw RegisterError(file, "the file cannot be opened");
    }
    char buffer[kSniff];
    const std::size_t got = std::fread(buffer, 1, kSniff, f.get());
    const std::string_view head(buffer, got);
    if (head.empty()) {
        throw RegisterError(file, "the register is empty");
    }
    // The second signature is the end record that opens a zip with no entries.
    if (head.starts_with("PK\x03\x04") || head.starts_with("PK\x05\x06")) {
        return RegisterKind::xlsx;
    }
    if (head.starts_with("\xD0\xCF\x11\xE0")) {
        throw RegisterError(file,
                            "an Excel 97-2003 workbook (.xls); expected CSV or xlsx: save it "
                            "as .xlsx or CSV");
    }
    // Tested before the byte scan, which would stop at the first zero byte with a vaguer message.
    if (head.starts_with("\xFF\xFE") || head.starts_with("\xFE\xFF")) {
        throw RegisterError(file, "UTF-16 text; expected CSV in UTF-8: save it as CSV UTF-8");
    }
    for (std::size_t i = 0; i < head.size(); ++i) {
        if (!is_text_byte(static_cast<unsigned char>(head[i]))) {
            throw RegisterError(file, "byte " + std::to_string(i + 1),
                                "neither CSV nor xlsx: expected text or an xlsx workbook");
        }
    }
    return opens_an_object(head) ? RegisterKind::json : RegisterKind::csv;
}

}  // namespace books
