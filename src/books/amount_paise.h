#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace books {

// An amount read exactly, in paise. Accepted: blanks around it; a minus sign, or brackets
// around the whole, for a negative; a currency mark ("₹", "Rs.", "Rs", "INR") before the
// digits; digits ungrouped or grouped the Indian (1,23,45,678) or Western (12,345,678) way;
// up to two decimals, or more when the extra ones are zeros. An empty or blank text is no
// amount: a required amount left empty is an error for the caller to name.
std::optional<std::int64_t> parse_amount_paise(std::string_view text);

}  // namespace books
