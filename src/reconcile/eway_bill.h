#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "reconcile/document.h"

namespace reconcile {

// One e-way bill of the report: the invoice it carries, read into a Document, and its own
// fields.
struct EwayBill {
    Document document;
    std::string ewb_no;
    std::string status;  // as the report writes it; may be empty
    // The day the e-way bill was generated, when the report gives it.
    std::optional<std::chrono::year_month_day> generated;

    bool operator==(const EwayBill&) const = default;
};

// A status holding "cancel" or "reject" in any case: such bills are set apart, not matched.
bool is_cancelled_or_rejected(std::string_view status);

}  // namespace reconcile
