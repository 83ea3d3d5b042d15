// The bills by others to review, as files and as the end status's line.
#include <algorithm>
#include <array>
#include <string_view>

#include <cstdio>

#include "harvest/output/date_text.h"
#include "reconcile/file_pair.h"
#include "reconcile/review_window.h"
#include "reconcile/row_cells.h"

namespace reconcile {

namespace {

// Its size also fixes the number of cells in a row, but not their order, which review_cells must
// keep the same as here.
constexpr std::array<std::string_view, 10> kReviewHeader = {
    "E-Way Bill No.", "Generated",     "Reject By",   "Document No.", "Document Date",
    "Party GSTIN",    "Taxable Value", "Total Value", "Status",       "In Purchase Register"};

// "DD/MM/YYYY HH:MM", as the portal shows times to the minute.
std::string minute_text(std::chrono::local_seconds time) {
    // Rounding down to the day leaves a clock time from 00:00 up to just under 24 hours. Seconds
    // are dropped, not rounded: 23:59:59 gives "23:59".
    const auto day = std::chrono::floor<std::chrono::days>(time);
    const std::chrono::hh_mm_ss clock{time - day};
    // A blank, five characters of time and the closing null take 7 of the 8.
    char text[8];
    std::snprintf(text, sizeof text, " %02d:%02d", static_cast<int>(clock.hours().count()),
                  static_cast<int>(clock.minutes().count()));
    return harvest::format_date_text(std::chrono::year_month_day{day}) + text;
}

// No value means the question was not answered, so the cell stays empty instead of saying "No".
std::string in_books_text(const std::optional<bool>& in_books) {
    return !in_books ? "" : *in_books ? "Yes" : "No";
}

std::array<std::string, kReviewHeader.size()> review_cells(const BillToReview& line) {
    const Document& document = line.bill.document;
    return {line.bill.ewb_no,
            minute_text(*line.bill.generated),
            minute_text(line.reject_by),
            document.number,
            document.date.ok() ? harvest::format_date_text(document.date) : "",
            document.gstin,
            rupee_text(document.taxable_paise),
            rupee_text(document.total_paise),
            line.bill.status,
            in_books_text(line.in_books)};
}

}  // namespace

void write_review_files(const std::filesystem::path& csv, const std::filesystem::path& workbook,
                        const std::vector<BillToReview>& bills) {
    // The text is made once and serves both files, so they cannot differ. The views and the two
    // writers below refer to these rows, which outlive the call of write_file_pair.
    std::vector<std::array<std::string, kReviewHeader.size()>> rows;
    rows.reserve(bills.size());
    for (const BillToReview& line : bills) {
        rows.push_back(review_cells(line));
    }
    const auto as_views = [](const auto& cells) {
        std::array<std::string_view, kReviewHeader.size()> views;
        std::copy(cells.begin(), cells.end(), views.begin());
        return views;
    };
    write_file_pair(
        csv,
        [&](harvest::CsvWriter& writer) {
            writer.write_cells(kReviewHeader);
            for (const auto& row : rows) {
                writer.write_cells(as_views(row));
            }
        },
        workbook,
        [&](TypedWorkbook& book) {
            harvest::ColumnTyping typing;
            for (std::size_t c = 0; c < kReviewHeader.size(); ++c) {
                typing.add_header_cell(c, kReviewHeader[c]);
            }
            // The typing has to see all the cells before the sheet is opened with it.
            for (const auto& row : rows) {
                for (std::size_t c = 0; c < row.size(); ++c) {
                    typing.add_cell(c, row[c]);
                }
            }
            TypedWorkbook::check_table_rows("to review", rows.size());
            book.add_table_sheet("to review", typing, rows.size());
            book.next_row();
            for (const auto title : kReviewHeader) {
                book.add_cell(title);
            }
            for (const auto& row : rows) {
                book.next_row();
                for (const auto& cell : row) {
                    book.add_cell(cell);
                }
            }
        });
}

// Replaces what the account had before, so setting it again does not count its bills twice.
void ReviewTally::set(const std::string& account, const std::vector<BillToReview>& bills) {
    if (bills.empty()) {
        accounts_.erase(account);
        return;
    }
    // Takes the first bill's time as the earliest, so the list must be sorted by reject_by, as
    // bills_to_review returns it.
    accounts_[account] = {bills.size(), bills.front().reject_by};
}

std::string ReviewTally::status_line() const {
    std::size_t total = 0;
    std::optional<std::chrono::local_seconds> first;
    for (const auto& [account, count] : accounts_) {
        total += count.bills;
        // The earliest time over all accounts. With 3 bills first by 05/04/2024 and 2 first by
        // 03/04/2024, the line says 5 and the time on 03/04/2024.
        first = first ? std::min(*first, count.first_by) : count.first_by;
    }
    // Accounts without bills are not kept, so a total of 0 means there are no accounts; past this
    // point `first` has a value.
    if (total == 0) {
        return {};
    }
    return "Bills by others to review before they are deemed accepted: " + std::to_string(total) +
           " (first by " + minute_text(*first) + ")";
}

}  // namespace reconcile
