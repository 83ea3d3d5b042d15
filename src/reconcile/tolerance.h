#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace reconcile {

// How far two values may lie apart and still count as equal: an amount in paise, or a share
// of the books' value in millionths (0.5% is 5,000).
struct Tolerance {
    enum class Kind { paise, per_million };
    Kind kind = Kind::paise;
    std::int64_t paise = 100;     // ₹1.00; with Kind::paise
    std::int64_t millionths = 0;  // with Kind::per_million

    static Tolerance rupees(std::int64_t paise) { return {Kind::paise, paise, 0}; }
    static Tolerance share(std::int64_t millionths) { return {Kind::per_million, 0, millionths}; }

    // Whether `ewb` is within the tolerance of `books`. A share of a zero value allows no
    // difference.
    bool allows(std::int64_t books, std::int64_t ewb) const;

    bool operator==(const Tolerance&) const = default;
};

// Rupees with at most two decimals ("1", "1.00", "0.5"), or a percentage with at most four
// decimals ("0.5%"). Throws std::invalid_argument naming the text and what was expected.
Tolerance parse_tolerance(std::string_view text);

// "₹1.00", "0.5%": as the settings are shown.
std::string tolerance_text(const Tolerance& tolerance);

}  // namespace reconcile
