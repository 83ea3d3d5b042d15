#include "books/amount_paise.h"

#include <array>
#include <string>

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

// The digits of the whole part when its commas form no grouping, Indian or Western, else
// nothing.
std::optional<std::string> ungrouped(std::string_view whole) {
    const auto first_comma = whole.find(',');
    if (first_comma == std::string_view::npos) {
        return all_digits(whole) && !whole.empty() ? std::optional<std::string>(std::string(whole))
                                                   : std::nullopt;
    }
    std::string digits;
    std::size_t middle = 0;  // the size of the groups between the first and the last
    std::string_view rest = whole;
    bool first = true;
    while (true) {
        const auto comma = rest.find(',');
        const std::string_view group = rest.substr(0, comma);
        if (group.empty() || !all_digits(group)) {
            return std::nullopt;
        }
        const bool last = comma == std::string_view::npos;
        if (first) {
            if (group.size() > 3) {
                return std::nullopt;
            }
        } else if (last) {
            if (group.size() != 3) {
                return std::nullopt;
            }
        } else {
            if ((group.size() != 2 && group.size() != 3) ||
                (middle != 0 && group.size() != middle)) {
                return std::nullopt;
            }
            middle = group.size();
        }
        digits += group;
        if (last) {
            break;
        }
        first = false;
        rest = rest.substr(comma + 1);
    }
    // Indian groups of two leave at most two digits in front.
    if (middle == 2 && whole.substr(0, first_comma).size() > 2) {
        return std::nullopt;
    }
    return digits;
}

}  // namespace

std::optional<std::int64_t> parse_amount_paise(std::string_view text) {
    text = platform::trim(text, platform::Spaces::blanks);
    bool negative = false;
    if (text.size() >= 2 && text.front() == '(' && text.back() == ')') {
        negative = true;
        text = platform::trim(text.substr(1, text.size() - 2), platform::Spaces::blanks);
    }
    const auto take_sign = [&] {
        if (!negative && take(text, "-")) {
            negative = true;
            return true;
        }
        return take(text, "+");
    };
    const bool signed_first = take_sign();
    take_currency(text);
    if (!signed_first) {
        take_sign();
    }

    const auto point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    std::string_view decimals =
        point == std::string_view::npos ? std::string_view{} : text.substr(point + 1);
    const auto digits = ungrouped(whole);
    if (!digits) {
        return std::nullopt;
    }
    if (point != std::string_view::npos) {
        if (decimals.empty() || !all_digits(decimals)) {
            return std::nullopt;
        }
        while (decimals.size() > 2 && decimals.back() == '0') {
            decimals.remove_suffix(1);
        }
        if (decimals.size() > 2) {
            return std::nullopt;
        }
    }
    std::string_view significant = *digits;
    while (significant.size() > 1 && significant.front() == '0') {
        significant.remove_prefix(1);
    }
    if (significant.size() > kMaxWholeDigits) {
        return std::nullopt;
    }
    std::int64_t paise = 0;
    for (char c : significant) {
        paise = paise * 10 + (c - '0');
    }
    paise *= 100;
    if (!decimals.empty()) {
        paise += (decimals[0] - '0') * 10;
    }
    if (decimals.size() == 2) {
        paise += decimals[1] - '0';
    }
    return negative ? -paise : paise;
}

}  // namespace books
