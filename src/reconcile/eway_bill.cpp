/*
 * Sorts the free text of a bill's status into active, set apart or unknown. The text is first
 * stripped of case and whitespace, then tested against the active words, then against the words
 * for cancellation and rejection; what fits neither is unknown.
 */
#include "reconcile/eway_bill.h"

#include <array>

#include "platform/ascii_case.h"

namespace reconcile {

namespace {

// These must equal the whole text: "act" is also inside "inactive", which falls through to
// unknown.
constexpr std::array<std::string_view, 4> kActive = {"active", "act", "generated", "gen"};
constexpr std::array<std::string_view, 8> kSetApartCodes = {"cnl", "can", "cncl", "canc",
                                                            "cld", "rej", "rjct", "rjt"};

template <std::size_t N>
bool is_one_of(std::string_view text, const std::array<std::string_view, N>& list) {
    for (auto item : list) {
        if (text == item) {
            return true;
        }
    }
    return false;
}

// Lower case, without blanks: "  Cancelled " and "CNL" compare as "cancelled" and "cnl".
std::string compact(std::string_view status) {
    std::string out;
    for (char c : status) {
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') {
            out += platform::ascii_lower(c);
        }
    }
    return out;
}

}  // namespace

BillStatus bill_status(std::string_view status) {
    const std::string text = compact(status);
    if (text.empty() || is_one_of(text, kActive)) {
        return BillStatus::active;
    }
    // Long forms are found anywhere, so "Rejected by recipient", compacted to
    // "rejectedbyrecipient", is caught by "reject".
    if (text.find("cancel") != std::string::npos || text.find("reject") != std::string::npos ||
        is_one_of(text, kSetApartCodes)) {
        return BillStatus::cancelled_or_rejected;
    }
    return BillStatus::unknown;
}

}  // namespace reconcile
