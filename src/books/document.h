#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace books {

// Invoices are matched; credit and debit notes are listed apart.
enum class DocumentType : std::uint8_t { invoice, credit_note, debit_note };

// One document of either side, books or e-way bills, with its fields read: amounts exactly in
// paise, the date as a calendar day. `number` and `gstin` are as written; matching normalises
// them.
struct Document {
    std::string number;
    std::chrono::year_month_day date;
    std::string gstin;  // the counterparty's; may be empty
    std::int64_t taxable_paise = 0;
    std::int64_t total_paise = 0;
    // Where it came from, for messages and the workbook: the register's line or row (from 1),
    // a return's document (from 1), or the row of the e-way bill report.
    std::size_t source_row = 0;
    // Which of several books files (from 0).
    std::uint32_t source_file = 0;
    DocumentType type = DocumentType::invoice;

    bool operator==(const Document&) const = default;
};

}  // namespace books
