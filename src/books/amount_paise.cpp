#include "books/amount_paise.h"

#include <array>
#include <string>
#include <vector>

#include "platform/character_codes.h"
#include "platform/text_trim.h"

namespace books {

namespace {

// Up to 15 whole digits: far above any invoice, and well inside 64 bits once in paise.
constexpr std::size_t kMaxWholeDigits = 15;

bool take(std::string_view& text, std::string_view prefix) {
    if (!text.starts_with(prefix)) {
        return false;
    }
    text.remove_prefix(prefix.size());
    return true;
}

bool take_currency(std::string_view& text) {
    // "Rs." before "Rs", so its point is not read as a decimal point.
    static constexpr std::array<std::string_view, 4> marks = {"\u20B9", "Rs.", "Rs", "INR"};
    for (auto mark : marks) {
        if (take(text, mark)) {
            text = platform::trim(text, platform::Spaces::blanks);
            return true;
        }
    }
    return false;
}

bool all_digits(std::string_view text) {
    for (char c : text) {
        if (!platform::is_ascii_digit(c)) {
            return false;
        }
    }
    return true;
}

std::vector<std::string_view> comma_groups(std::string_view whole) {
    std::vector<std::string_view> groups;
    for (std::size_t comma; (comma = whole.find(',')) != std::string_view::npos;) {
        groups.push_back(whole.substr(0, comma));
        whole.remove_prefix(comma + 1);
    }
    groups.push_back(whole);
    return groups;
}

// Indian (1,23,45,678) or Western (12,345,678): up to three digits in front, three at the end,
// and groups of two or of three between, all alike; groups of two leave at most two in front.
bool is_grouping(const std::vector<std::string_view>& groups) {
    const std::size_t middle = groups.size() > 2 ? groups[1].size() : 3;
    for (std::size_t i = 1; i + 1 < groups.size(); ++i) {
        if (groups[i].size() != middle) {
            return false;
        }
    }
    const std::size_t front_limit = middle == 2 ? 2 : 3;
    return (middle == 2 || middle == 3) && groups.back().size() == 3 && !groups.front().empty() &&
           groups.front().size() <= front_limit;
}

// The digits of the whole part when its commas, if any, group them; else nothing.
std::optional<std::string> ungrouped(std::string_view whole) {
    if (whole.find(',') == std::string_view::npos) {
        return !whole.empty() && all_digits(whole) ? std::optional<std::string>(whole)
                                                   : std::nullopt;
    }
    const auto groups = comma_groups(whole);
    std::string digits;
    for (const auto group : groups) {
        if (group.empty() || !all_digits(group)) {
            return std::nullopt;
        }
        digits += group;
    }
    if (groups.size() > 1 && !is_grouping(groups)) {
        return std::nullopt;
    }
    return digits;
}

// The text without its sign, brackets and currency mark; nothing when they say two negatives.
struct Unsigned {
    bool negative = false;
    std::string_view text;
};

Unsigned without_sign(std::string_view text) {
    Unsigned out{false, platform::trim(text, platform::Spaces::blanks)};
    if (out.text.size() >= 2 && out.text.front() == '(' && out.text.back() == ')') {
        out.negative = true;
        out.text =
            platform::trim(out.text.substr(1, out.text.size() - 2), platform::Spaces::blanks);
    }
    const auto take_sign = [&out] {
        if (!out.negative && take(out.text, "-")) {
            out.negative = true;
            return true;
        }
        return take(out.text, "+");
    };
    // The sign may stand before the currency mark or after it.
    const bool signed_first = take_sign();
    take_currency(out.text);
    if (!signed_first) {
        take_sign();
    }
    return out;
}

// Up to two decimals, once zeros beyond them are dropped; nothing when there are more.
std::optional<std::string_view> paise_digits(std::string_view text, std::size_t point) {
    if (point == std::string_view::npos) {
        return std::string_view{};
    }
    std::string_view decimals = text.substr(point + 1);
    if (decimals.empty() || !all_digits(decimals)) {
        return std::nullopt;
    }
    while (decimals.size() > 2 && decimals.back() == '0') {
        decimals.remove_suffix(1);
    }
    return decimals.size() > 2 ? std::nullopt : std::optional(decimals);
}

std::optional<std::int64_t> to_paise(std::string_view whole, std::string_view decimals) {
    while (whole.size() > 1 && whole.front() == '0') {
        whole.remove_prefix(1);
    }
    if (whole.size() > kMaxWholeDigits) {
        return std::nullopt;
    }
    std::int64_t paise = 0;
    for (char c : whole) {
        paise = paise * 10 + (c - '0');
    }
    paise *= 100;
    if (!decimals.empty()) {
        paise += (decimals[0] - '0') * 10;
    }
    if (decimals.size() == 2) {
        paise += decimals[1] - '0';
    }
    return paise;
}

}  // namespace

std::optional<std::int64_t> parse_amount_paise(std::string_view text) {
    const Unsigned unsigned_text = without_sign(text);
    const std::string_view number = unsigned_text.text;
    const auto point = number.find('.');
    const auto whole = ungrouped(number.substr(0, point));
    const auto decimals = paise_digits(number, point);
    if (!whole || !decimals) {
        return std::nullopt;
    }
    const auto paise = to_paise(*whole, *decimals);
    if (!paise) {
        return std::nullopt;
    }
    return unsigned_text.negative ? -*paise : *paise;
}

}  // namespace books
