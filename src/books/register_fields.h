#pragma once

#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

namespace books {

// Which side of the trade a register records: the header names differ.
enum class Side {
    sales,     // the taxpayer's own invoices: the voucher number is the document's
    purchase,  // the suppliers' invoices, booked under the taxpayer's own voucher numbers
};

// The keys of a register's column map ("--map doc=...").
inline constexpr std::array<std::string_view, 5> kRegisterColumnKeys = {"doc", "date", "gstin",
                                                                        "taxable", "total"};
enum RegisterField : std::size_t { kDocField, kDateField, kGstinField, kTaxableField, kTotalField };

struct FieldNames {
    std::string_view key;                 // of kRegisterColumnKeys
    std::string_view label;               // for messages: "document number"
    std::vector<std::string_view> names;  // the usual headers, the first found winning
};

// The fields in kRegisterColumnKeys order. A purchase register names the supplier's document
// ("Supplier Invoice No.", "Bill No", "Ref No") before the voucher ("Voucher No.", "Date").
const std::array<FieldNames, 5>& register_fields(Side side);

}  // namespace books
