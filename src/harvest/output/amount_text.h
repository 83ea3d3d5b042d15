#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace harvest {

// Indian grouping with two decimals: 1,23,45,678.90 from one crore, 1,23,456.78 from one lakh.
inline constexpr const char* kAmountFormat =
    "[>=10000000]##\\,##\\,##\\,##0.00;[>=100000]##\\,##\\,##0.00;##,##0.00";

struct AmountText {
    double value = 0;
    // A decimal point, a grouping comma or a currency mark: what tells an amount from an
    // identifier made of digits.
    bool marked = false;
    std::size_t shown_width = 0;  // characters the amount takes under kAmountFormat
};

// An optional sign, an optional "₹", "Rs.", "Rs" or "INR" (blanks may follow it), then digits
// ungrouped or grouped the Indian (12,34,567) or Western (1,234,567) way, then at most two
// decimals. Refused: leading zeros (they belong to identifiers), more than two decimals (the
// format would show another value) and more than 15 significant digits (a double and Excel
// would not keep every paisa).
std::optional<AmountText> parse_amount_text(std::string_view text);

}  // namespace harvest
