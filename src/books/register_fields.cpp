/*
 * Holds the usual header names of the five register fields, in one table for sales and one for
 * purchases. The tables share the names for GSTIN, taxable value and total, and differ only in
 * those for the document's number and date. RegisterHeader keeps a reference to one of them and
 * indexes it by RegisterField.
 */
#include "books/register_fields.h"

namespace books {

namespace {

const std::vector<std::string_view> kVoucherNumbers = {
    "Voucher No.", "Invoice No",      "Invoice Number", "Bill No",    "Doc No.",
    "Document No", "Document Number", "Voucher Number", "Bill Number"};
const std::vector<std::string_view> kVoucherDates = {"Date",     "Invoice Date",  "Voucher Date",
                                                     "Doc Date", "Document Date", "Bill Date"};

// "Bill No" and "Bill Number" are also in kVoucherNumbers. Being listed here puts them ahead of
// "Voucher No." for a purchase.
const std::vector<std::string_view> kSupplierNumbers = {"Supplier Invoice No.",
                                                        "Supplier Invoice Number",
                                                        "Supplier Inv No",
                                                        "Supplier Bill No",
                                                        "Supplier Ref No",
                                                        "Party Invoice No",
                                                        "Bill No",
                                                        "Bill Number",
                                                        "Ref No",
                                                        "Reference No",
                                                        "Ref Number",
                                                        "Reference Number"};
const std::vector<std::string_view> kSupplierDates = {
    "Supplier Invoice Date", "Supplier Inv Date", "Supplier Bill Date",
    "Party Invoice Date",    "Bill Date",         "Ref Date",
    "Reference Date"};

// `first` is a copy that can be extended, so the shared lists stay as they are.
std::vector<std::string_view> joined(std::vector<std::string_view> first,
                                     const std::vector<std::string_view>& then) {
    first.insert(first.end(), then.begin(), then.end());
    return first;
}

// The entries must stay in RegisterField order, because callers use that enum as the index, and
// their keys must match those of the column map.
std::array<FieldNames, 5> table(std::vector<std::string_view> numbers,
                                std::vector<std::string_view> dates) {
    return {{
        {"doc", "document number", std::move(numbers)},
        {"date", "date", std::move(dates)},
        {"gstin",
         "counterparty GSTIN",
         {"GSTIN/UIN", "Party GSTIN", "GSTIN", "Customer GSTIN", "Supplier GSTIN", "To GSTIN",
          "From GSTIN", "Party GSTIN/UIN", "GSTIN of Party"}},
        {"taxable", "taxable value", {"Taxable Value", "Assessable Value", "Taxable Amount"}},
        {"total",
         "total value",
         {"Invoice Value", "Gross Total", "Total Invoice Value", "Total Value", "Total Amount",
          "Invoice Amount"}},
    }};
}

}  // namespace

const std::array<FieldNames, 5>& register_fields(Side side) {
    // Both tables are built on the first call and live until the program ends, so the returned
    // reference can be kept.
    static const auto sales = table(kVoucherNumbers, kVoucherDates);
    // Supplier names come first: with "Supplier Invoice No." and "Voucher No." both present, the
    // supplier's is used, while a register that has only "Voucher No." is still read.
    static const auto purchase =
        table(joined(kSupplierNumbers, kVoucherNumbers), joined(kSupplierDates, kVoucherDates));
    return side == Side::sales ? sales : purchase;
}

}  // namespace books
