#include "portal/secret_redaction.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>

#include "platform/character_codes.h"

namespace portal {

namespace {

std::string_view trimmed(std::string_view text) {
    constexpr std::string_view blanks = " \t\r\n\f\v";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::string utf8_of(char32_t code_point) {
    char bytes[4];
    return std::string(bytes, platform::encode_utf8(code_point, bytes));
}

struct Reference {
    std::string bytes;   // what it stands for, in UTF-8
    std::size_t length;  // of the reference in the text
};

// A character reference at the start of `text`: "&amp;", "&#38;" or "&#x26;". Serialisers
// write only a few names, so only those are known here.
std::optional<Reference> character_reference(std::string_view text) {
    const auto semicolon = text.find(';');
    if (text.size() < 3 || text[0] != '&' || semicolon == std::string_view::npos ||
        semicolon > 10) {
        return std::nullopt;
    }
    const std::string_view body = text.substr(1, semicolon - 1);
    static constexpr std::pair<std::string_view, std::string_view> named[] = {
        {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}, {"nbsp", "\xC2\xA0"},
    };
    for (const auto& [name, bytes] : named) {
        if (body == name) {
            return Reference{std::string(bytes), semicolon + 1};
        }
    }
    if (body.size() < 2 || body[0] != '#') {
        return std::nullopt;
    }
    const bool hex = body[1] == 'x' || body[1] == 'X';
    const std::string_view digits = body.substr(hex ? 2 : 1);
    if (digits.empty()) {
        return std::nullopt;
    }
    std::uint32_t code_point = 0;
    for (const char c : digits) {
        const int digit =
            hex ? platform::hex_digit_value(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
        if (digit < 0) {
            return std::nullopt;
        }
        code_point = code_point * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
    }
    if (code_point > 0x10FFFF) {
        return std::nullopt;
    }
    return Reference{utf8_of(code_point), semicolon + 1};
}

// Where the text from `at` on ends once it has spelt `rest`, each byte raw, percent-encoded
// or inside a character reference; nothing when it does not spell it.
std::optional<std::size_t> spelt_to(std::string_view text, std::size_t at, std::string_view rest) {
    if (rest.empty()) {
        return at;
    }
    if (at >= text.size()) {
        return std::nullopt;
    }
    // A secret holding '&' or '%' may meet either reading, so each one is tried.
    if (text[at] == rest[0]) {
        if (auto end = spelt_to(text, at + 1, rest.substr(1))) {
            return end;
        }
    }
    if (text[at] == '&') {
        const auto reference = character_reference(text.substr(at));
        if (reference && rest.starts_with(reference->bytes)) {
            if (auto end =
                    spelt_to(text, at + reference->length, rest.substr(reference->bytes.size()))) {
                return end;
            }
        }
    }
    if (text[at] == '%' && at + 2 < text.size()) {
        const int high = platform::hex_digit_value(text[at + 1]);
        const int low = platform::hex_digit_value(text[at + 2]);
        if (high >= 0 && low >= 0 && static_cast<char>(high * 16 + low) == rest[0]) {
            return spelt_to(text, at + 3, rest.substr(1));
        }
    }
    return std::nullopt;
}

}  // namespace

std::string redact_secrets(std::string_view text, std::vector<std::string> secrets) {
    std::vector<std::string_view> wanted;
    for (const std::string& secret : secrets) {
        if (const std::string_view core = trimmed(secret); !core.empty()) {
            wanted.push_back(core);
        }
    }
    std::sort(wanted.begin(), wanted.end(),
              [](std::string_view a, std::string_view b) { return a.size() > b.size(); });

    std::string redacted;
    redacted.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        std::optional<std::size_t> end;
        for (const std::string_view secret : wanted) {
            if ((end = spelt_to(text, at, secret))) {
                break;
            }
        }
        if (end) {
            redacted += redaction_mark;
            at = *end;
        } else {
            redacted += text[at++];
        }
    }
    return redacted;
}

}  // namespace portal
