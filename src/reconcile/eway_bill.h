#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "books/document.h"

namespace reconcile {

// The reconciliation's documents are the books'.
using Document = books::Document;

// One e-way bill of the report: the invoice it carries, read into a Document, and its own
// fields.
struct EwayBill {
    Document document;
    std::string ewb_no;
    std::string status;  // as the report writes it; may be empty
    // When the e-way bill was generated, local time, when the report gives it.
    std::optional<std::chrono::local_seconds> generated;

    bool operator==(const EwayBill&) const = default;
};

enum class BillStatus {
    active,
    cancelled_or_rejected,
    unknown,  // matched like an active bill, and counted
};

// By the portal's words ("Cancelled", "Rejected by recipient") or its short codes ("CNL",
// "REJ"), without case or blanks. Empty, "Active", "ACT", "Generated" and "GEN" are active.
BillStatus bill_status(std::string_view status);

}  // namespace reconcile
