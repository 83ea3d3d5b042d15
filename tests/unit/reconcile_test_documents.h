/*
 * Builds the documents and e-way bills that matching tests compare, with short calls in place of
 * long initialisers. A test makes a base document, derives variants by changing its type, its
 * identity or its amounts, and wraps one in a bill. The helpers that change a document take it by
 * value and return the copy, so the base stays usable for the other side of a comparison.
 */
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "books/document.h"
#include "reconcile/eway_bill.h"

namespace reconcile::test {

inline constexpr const char* kBuyer = "27AAACB1234C1Z5";
inline constexpr const char* kOther = "29AABCD5678E1Z2";

// The day is not checked: april(31) compiles and gives a date whose ok() is false.
inline std::chrono::year_month_day april(unsigned day) {
    return std::chrono::year{2024} / std::chrono::April / std::chrono::day{day};
}

// The values are given by position, so this list must follow the order of Document's members. The
// type is invoice until note() changes it.
inline Document doc(std::string number, std::chrono::year_month_day date, std::string gstin,
                    std::int64_t taxable_paise, std::int64_t total_paise, std::uint32_t file = 0) {
    return {
        std::move(number),           date, std::move(gstin), taxable_paise, total_paise, 0, file,
        books::DocumentType::invoice};
}

inline Document note(Document document, books::DocumentType type) {
    document.type = type;
    return document;
}

// `generated` at midnight of that day.
inline EwayBill bill(std::string ewb_no, Document document, std::string status = "Active",
                     std::optional<std::chrono::year_month_day> generated = std::nullopt) {
    std::optional<std::chrono::local_seconds> time;
    if (generated) {
        time = std::chrono::local_days{*generated};
    }
    // The document comes first here though the parameters start with the number. Without a day the
    // time stays empty, which is not the same as midnight.
    return {std::move(document), std::move(ewb_no), std::move(status), time};
}

// The amounts, type and file stay those of the document passed in.
inline Document with(Document d, std::string number, std::chrono::year_month_day date,
                     std::string gstin) {
    d.number = std::move(number);
    d.date = date;
    d.gstin = std::move(gstin);
    return d;
}

inline Document valued(Document d, std::int64_t taxable, std::int64_t total) {
    d.taxable_paise = taxable;
    d.total_paise = total;
    return d;
}

}  // namespace reconcile::test
