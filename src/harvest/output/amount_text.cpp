/*
 * Turns a cell's text into a number only when the whole text has the shape of an amount; anything
 * else gives no value. The parser peels the sign and the currency mark off the front, checks the
 * whole part and the decimals separately, then gathers the digits as integer paise and divides
 * once. Along the way it notes whether the text was marked and how wide the amount will show.
 */
#include "harvest/output/amount_text.h"
#include "platform/character_codes.h"

#include <array>
#include <cstdint>

namespace harvest {

namespace {

constexpr std::size_t kMaxSignificantDigits = 15;

// Without a match the text is left untouched, so callers can try one prefix after another.
bool take(std::string_view& text, std::string_view prefix) {
    if (!text.starts_with(prefix)) {
        return false;
    }
    text.remove_prefix(prefix.size());
    return true;
}

bool take_currency(std::string_view& text) {
    // "Rs." before "Rs", so the point is not read as a decimal point.
    static constexpr std::array<std::string_view, 4> marks = {"\u20B9", "Rs.", "Rs", "INR"};
    for (auto mark : marks) {
        if (take(text, mark)) {
            while (take(text, " ") || take(text, "\u00A0")) {
            }
            return true;
        }
    }
    return false;
}

// Counts leading digits only; a result equal to the size means the text is all digits.
std::size_t count_digits(std::string_view text) {
    std::size_t n = 0;
    while (n < text.size() && platform::is_ascii_digit(text[n])) {
        ++n;
    }
    return n;
}

// The whole-number part, commas included; true when its digits and commas form one of the
// allowed groupings.
bool grouping_ok(std::string_view whole) {
    const auto first_comma = whole.find(',');
    const std::string_view first = whole.substr(0, first_comma);
    // An empty whole part fails here, so ".50" is refused.
    if (first.empty() || count_digits(first) != first.size()) {
        return false;
    }
    if (first.size() > 1 && first[0] == '0') {
        return false;
    }
    if (first_comma == std::string_view::npos) {
        return true;
    }
    // Groups after the first: the last has three digits, the ones between have all three
    // (Western) or all two (Indian).
    std::size_t middle_size = 0;
    std::string_view rest = whole.substr(first_comma + 1);
    while (true) {
        const auto comma = rest.find(',');
        const std::string_view group = rest.substr(0, comma);
        if (count_digits(group) != group.size()) {
            return false;
        }
        if (comma == std::string_view::npos) {
            if (group.size() != 3) {
                return false;
            }
            break;
        }
        if (group.size() != 2 && group.size() != 3) {
            return false;
        }
        // The first middle group fixes the size of the others, so 1,23,456,789 is refused.
        if (middle_size != 0 && group.size() != middle_size) {
            return false;
        }
        middle_size = group.size();
        rest = rest.substr(comma + 1);
    }
    // After pairs the first group has at most two digits: 12,34,567 passes, 123,45,678 does not.
    const std::size_t first_max = middle_size == 2 ? 2 : 3;
    return first[0] != '0' && first.size() <= first_max;
}

// Five digits (12,345) give 1, eight digits (1,23,45,678) give 3.
std::size_t indian_commas(std::size_t whole_digits) {
    return whole_digits > 3 ? (whole_digits - 2) / 2 : 0;
}

}  // namespace

std::optional<AmountText> parse_amount_text(std::string_view text) {
    AmountText amount;
    bool negative = false;
    // The sign comes before the currency mark: "-Rs. 500" passes, "Rs. -500" is refused.
    if (take(text, "-")) {
        negative = true;
    } else {
        take(text, "+");
    }
    amount.marked = take_currency(text);

    const auto point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view decimals =
        point == std::string_view::npos ? std::string_view{} : text.substr(point + 1);
    if (!grouping_ok(whole)) {
        return std::nullopt;
    }
    if (point != std::string_view::npos) {
        if (decimals.empty() || decimals.size() > 2 || count_digits(decimals) != decimals.size()) {
            return std::nullopt;
        }
        amount.marked = true;
    }
    if (whole.find(',') != std::string_view::npos) {
        amount.marked = true;
    }

    std::size_t whole_digits = 0;
    for (char c : whole) {
        whole_digits += platform::is_ascii_digit(c) ? 1 : 0;
    }
    const bool zero_whole = whole == "0";
    // A lone zero before the point is not significant. The limit also keeps paise within 17
    // digits, which the 64-bit integer holds.
    if ((zero_whole ? 0 : whole_digits) + decimals.size() > kMaxSignificantDigits) {
        return std::nullopt;
    }
    std::int64_t paise = 0;
    for (char c : whole) {
        if (platform::is_ascii_digit(c)) {
            paise = paise * 10 + (c - '0');
        }
    }
    // Missing decimals count as zeros, so "1.5" becomes 150 paise.
    for (std::size_t i = 0; i < 2; ++i) {
        paise = paise * 10 + (i < decimals.size() ? decimals[i] - '0' : 0);
    }
    // Both operands are exact, so the division gives the double nearest the written value.
    amount.value = static_cast<double>(paise) / 100.0;
    // "-0.00" stays a plain zero without a sign.
    if (negative && paise != 0) {
        amount.value = -amount.value;
    }
    // The 3 is the point and two decimals: "-1234.5" takes 1 + 4 + 1 + 3 = 9 characters, as
    // -1,234.50.
    amount.shown_width =
        (amount.value < 0 ? 1 : 0) + whole_digits + indian_commas(whole_digits) + 3;
    return amount;
}

}  // namespace harvest
