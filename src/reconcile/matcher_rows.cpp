// The rows of a reconciliation once its bills are paired with its books.
#include <chrono>

#include "reconcile/matcher.h"

namespace reconcile {

namespace {

using std::chrono::days;
using std::chrono::sys_days;
using std::chrono::year_month_day;

// An invalid date on either side gives false, so a bill without a valid document date isn't left
// out by the range.
bool before(year_month_day a, year_month_day b) {
    return a.ok() && b.ok() && a < b;
}

// The day a bill was generated, else its document's date.
year_month_day bill_day(const EwayBill& bill) {
    if (bill.generated) {
        return year_month_day{std::chrono::floor<days>(*bill.generated)};
    }
    return bill.document.date;
}

}  // namespace

void Matcher::write_rows() {
    // Each row has a book or a bill of its own, so this is an upper bound.
    r_.rows.reserve(r_.books.size() + r_.bills.size());
    for (std::size_t i = 0; i < r_.books.size(); ++i) {
        if (book_state_[i] == BookState::active) {
            write_book_row(i);
        }
    }
    const auto& range = r_.settings.range;
    for (std::size_t b = 0; b < r_.bills.size(); ++b) {
        const year_month_day date = r_.bills[b].document.date;
        if (!bill_active_[b] || bill_book_[b] != kNone) {
            continue;
        }
        // Unlike books, lone bills get no margin: with a range from 1 April, an unmatched bill of
        // 31 March is left out, while one that matched a book was skipped above and stays in that
        // book's row.
        if (range && before(date, range->from)) {
            ++r_.left_out.bills_before;
        } else if (range && before(range->to, date)) {
            ++r_.left_out.bills_after;
        } else {
            write_lone_bill(b, Bucket::ewaybills_only);
        }
    }
    for (std::size_t b = 0; b < r_.bills.size(); ++b) {
        if (!bill_active_[b]) {
            write_lone_bill(b, Bucket::cancelled_or_rejected);
        }
    }
    for (std::size_t i = 0; i < r_.books.size(); ++i) {
        if (book_state_[i] == BookState::note) {
            ReconciledRow row;
            row.bucket = Bucket::notes;
            row.book = i;
            r_.rows.push_back(std::move(row));
        }
    }
}

void Matcher::write_book_row(std::size_t book) {
    ReconciledRow row;
    row.book = book;
    // The list can be moved out because nothing reads it again; sums and flags are worked out from
    // the row.
    row.bills = std::move(book_bills_[book]);
    row.gstin_differs = number_alone_[book];
    // sum_bills sets the differences that choose_bucket reads, so it must come first.
    sum_bills(row);
    mark_flags(row);
    choose_bucket(row);
    r_.rows.push_back(std::move(row));
}

void Matcher::write_lone_bill(std::size_t bill, Bucket bucket) {
    ReconciledRow row;
    // choose_bucket would call a row with a bill and no difference matched, so the caller names
    // the bucket.
    row.bucket = bucket;
    row.bills = {bill};
    sum_bills(row);
    mark_flags(row);
    r_.rows.push_back(std::move(row));
}

// The bills' sums, and how they differ from the book's values and date.
void Matcher::sum_bills(ReconciledRow& row) const {
    for (const std::size_t b : row.bills) {
        row.bills_taxable_paise += r_.bills[b].document.taxable_paise;
        row.bills_total_paise += r_.bills[b].document.total_paise;
    }
    if (!row.book || row.bills.empty()) {
        return;
    }
    const Document& book = r_.books[*row.book];
    for (const std::size_t b : row.bills) {
        if (r_.bills[b].document.date != book.date) {
            row.date_differs = true;
            row.days_apart = days_apart(*row.book, b);
            break;
        }
    }
    const Tolerance& tolerance = r_.settings.tolerance;
    // The sum is compared, not each bill: bills of 60000 and 40000 paise are set against the
    // book's value as 100000.
    row.taxable_differs = !tolerance.allows(book.taxable_paise, row.bills_taxable_paise);
    row.total_differs = !tolerance.allows(book.total_paise, row.bills_total_paise);
}

void Matcher::mark_flags(ReconciledRow& row) const {
    // A row without a book must have a bill, whose own document date is then the reference.
    const year_month_day reference =
        row.book ? r_.books[*row.book].date : r_.bills[row.bills.front()].document.date;
    for (const std::size_t b : row.bills) {
        if (before(bill_day(r_.bills[b]), reference)) {
            row.flags |= kBillBeforeInvoice;
        }
    }
    if (row.bills.size() > 1) {
        row.flags |= kSplitConsignment;
    }
    // Every bill of a row has the same normalised number, so one group counts them all.
    if (!row.bills.empty()) {
        const Group* group = bill_group_[row.bills.front()];
        // With three bills in the group and two in this row, the number is also on a third. A
        // cancelled bill or one without a number has no group.
        if (group != nullptr && group->bills.size() > row.bills.size()) {
            row.flags |= kNumberOnSeveralBills;
        }
    }
    if (row.book && book_group_[*row.book] != nullptr && book_group_[*row.book]->several_files) {
        row.flags |= kNumberInSeveralFiles;
    }
}

void Matcher::choose_bucket(ReconciledRow& row) {
    // Tested first, as sum_bills compares nothing for a row without bills and its unset marks
    // would read as matched.
    if (row.bills.empty()) {
        row.bucket = Bucket::books_only;
    } else if (row.taxable_differs || row.total_differs) {
        row.bucket = Bucket::value_differs;
    } else if (row.gstin_differs) {
        // A row whose GSTIN and date both differ lands here and keeps date_differs set.
        row.bucket = Bucket::gstin_differs;
    } else if (row.date_differs) {
        row.bucket = Bucket::date_differs;
    } else {
        row.bucket = Bucket::matched;
    }
}

}  // namespace reconcile
