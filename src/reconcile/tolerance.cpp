/*
 * Reads a tolerance from text, shows it as text and tests two values against it, all in integers,
 * so no floating-point rounding can tip a comparison. Both kinds share one scaled-number form:
 * rupees with two decimals become paise, and a percentage with four decimals becomes millionths.
 * read_scaled and with_decimals are the two directions of that scaling.
 */
#include "reconcile/tolerance.h"

#include <stdexcept>

namespace reconcile {

namespace {

constexpr std::int64_t kMaxWhole = 1'000'000'000'000;  // far above any invoice

// Digits with at most `decimals` decimals, scaled by 10^decimals; -1 when not that form.
std::int64_t read_scaled(std::string_view text, int decimals) {
    const auto point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view{} : text.substr(point + 1);
    // Refuses "", ".5" and "1." as well as too many decimals. The limit of 13 digits keeps the sum
    // below within int64 until it is compared with kMaxWhole.
    if (whole.empty() || whole.size() > 13 ||
        (point != std::string_view::npos &&
         (fraction.empty() || fraction.size() > static_cast<std::size_t>(decimals)))) {
        return -1;
    }
    std::int64_t value = 0;
    for (char c : whole) {
        if (c < '0' || c > '9') {
            return -1;
        }
        value = value * 10 + (c - '0');
    }
    if (value > kMaxWhole) {
        return -1;
    }
    // Runs over all the decimals, reading absent ones as 0: with four decimals "0.5" becomes 5000,
    // with two "1" becomes 100.
    for (int i = 0; i < decimals; ++i) {
        const std::size_t at = static_cast<std::size_t>(i);
        const char c = at < fraction.size() ? fraction[at] : '0';
        if (c < '0' || c > '9') {
            return -1;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

std::string with_decimals(std::int64_t scaled, int decimals, bool trim_zeros) {
    std::int64_t unit = 1;
    for (int i = 0; i < decimals; ++i) {
        unit *= 10;
    }
    std::string fraction = std::to_string(scaled % unit);
    // Restores the leading zeros that to_string drops: 105 paise leave 5, which becomes "05" and
    // gives "1.05".
    fraction.insert(0, static_cast<std::size_t>(decimals) - fraction.size(), '0');
    while (trim_zeros && !fraction.empty() && fraction.back() == '0') {
        fraction.pop_back();
    }
    return std::to_string(scaled / unit) + (fraction.empty() ? "" : "." + fraction);
}

}  // namespace

bool Tolerance::allows(std::int64_t books, std::int64_t ewb) const {
    // Magnitudes in unsigned arithmetic: exact for any two int64 values.
    const std::uint64_t apart =
        books >= ewb ? static_cast<std::uint64_t>(books) - static_cast<std::uint64_t>(ewb)
                     : static_cast<std::uint64_t>(ewb) - static_cast<std::uint64_t>(books);
    if (kind == Kind::paise) {
        return apart <= static_cast<std::uint64_t>(paise);
    }
    const auto share = static_cast<std::uint64_t>(millionths);
    // apart <= base * share / 10^6, the product taken in two parts so that it cannot overflow
    // (share is at most 10^6).
    constexpr std::uint64_t kMillion = 1'000'000;
    const std::uint64_t base =
        books < 0 ? 0 - static_cast<std::uint64_t>(books) : static_cast<std::uint64_t>(books);
    // For books of 1,234,567 paise at 5,000 millionths, whole is 1 * 5,000 and part is 234,567 *
    // 5,000 = 1,172,835,000, which adds 1,172: a difference of 6,172 passes and 6,173 does not.
    const std::uint64_t whole = (base / kMillion) * share;
    const std::uint64_t part = (base % kMillion) * share;
    // The first test also keeps the subtraction from wrapping below zero.
    return apart < whole || apart - whole <= part / kMillion;
}

Tolerance parse_tolerance(std::string_view text) {
    // Kept because the '%' is cut from `text` below, while the error must name the text as given.
    const std::string shown(text);
    if (text.ends_with('%')) {
        text.remove_suffix(1);
        const auto share = read_scaled(text, 4);
        // The upper bound of 100% is what the overflow reasoning in allows rests on; -1 from
        // read_scaled fails the lower one.
        if (share >= 0 && share <= 1'000'000) {
            return Tolerance::share(share);  // 10^-4 percent is a millionth
        }
    } else {
        const auto paise = read_scaled(text, 2);
        if (paise >= 0) {
            return Tolerance::rupees(paise);
        }
    }
    throw std::invalid_argument("tolerance \"" + shown +
                                "\": expected rupees such as 1.00 or a percentage such as 0.5%");
}

std::string tolerance_text(const Tolerance& tolerance) {
    if (tolerance.kind == Tolerance::Kind::paise) {
        return "\u20B9" + with_decimals(tolerance.paise, 2, false);
    }
    return with_decimals(tolerance.millionths, 4, true) + "%";
}

}  // namespace reconcile
