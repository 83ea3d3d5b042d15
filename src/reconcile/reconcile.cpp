#include <chrono>
#include <string>
#include <unordered_map>

#include "reconcile/document_number.h"
#include "reconcile/reconciliation.h"

namespace reconcile {

namespace {

using BillGroup = std::vector<std::size_t>;

// Days from `from` to `to`; nullopt when either is not a calendar day.
std::optional<int> days_between(std::chrono::year_month_day from, std::chrono::year_month_day to) {
    if (!from.ok() || !to.ok()) {
        return std::nullopt;
    }
    return static_cast<int>((std::chrono::sys_days(to) - std::chrono::sys_days(from)).count());
}

bool before(std::chrono::year_month_day a, std::chrono::year_month_day b) {
    return a.ok() && b.ok() && a < b;
}

class Matcher {
  public:
    explicit Matcher(Reconciliation& result)
        : r_(result),
          active_(result.bills.size()),
          claimed_(result.bills.size()),
          bill_group_(result.bills.size(), nullptr),
          book_group_(result.books.size(), nullptr),
          matched_(result.books.size()),
          number_alone_(result.books.size()) {}

    void run() {
        index_bills();
        for (std::size_t i = 0; i < r_.books.size(); ++i) {
            match_number_and_gstin(i);
        }
        for (std::size_t i = 0; i < r_.books.size(); ++i) {
            if (matched_[i].empty()) {
                match_number_alone(i);
            }
        }
        write_rows();
    }

  private:
    void index_bills() {
        groups_.reserve(r_.bills.size());
        for (std::size_t b = 0; b < r_.bills.size(); ++b) {
            active_[b] = !is_cancelled_or_rejected(r_.bills[b].status);
            if (!active_[b]) {
                continue;
            }
            auto key = normalise_document_number(r_.bills[b].document.number);
            if (key.empty()) {
                continue;  // a bill without a number cannot be matched
            }
            auto& group = groups_[std::move(key)];
            group.push_back(b);
            bill_group_[b] = &group;  // map nodes never move
        }
    }

    void match_number_and_gstin(std::size_t i) {
        const auto key = normalise_document_number(r_.books[i].number);
        if (key.empty()) {
            return;
        }
        const auto found = groups_.find(key);
        if (found == groups_.end()) {
            return;
        }
        book_group_[i] = &found->second;
        for (std::size_t b : found->second) {
            if (!claimed_[b] && same_gstin(r_.books[i].gstin, r_.bills[b].document.gstin)) {
                claim(i, b);
            }
        }
    }

    void match_number_alone(std::size_t i) {
        if (book_group_[i] == nullptr) {
            return;
        }
        const auto& book = r_.books[i];
        const std::string* gstin = nullptr;
        for (std::size_t b : *book_group_[i]) {
            const auto& bill = r_.bills[b].document;
            const auto apart = days_between(book.date, bill.date);
            if (claimed_[b] || !apart || *apart > r_.settings.window_days ||
                *apart < -r_.settings.window_days) {
                continue;
            }
            // A consignment goes to one party: the first bill's GSTIN.
            if (gstin == nullptr) {
                gstin = &bill.gstin;
            } else if (!same_gstin(*gstin, bill.gstin)) {
                continue;
            }
            claim(i, b);
            number_alone_[i] = true;
        }
    }

    void claim(std::size_t book, std::size_t bill) {
        claimed_[bill] = true;
        matched_[book].push_back(bill);
    }

    void write_rows() {
        r_.rows.reserve(r_.books.size() + r_.bills.size());
        for (std::size_t i = 0; i < r_.books.size(); ++i) {
            ReconciledRow row;
            row.book = i;
            row.bills = std::move(matched_[i]);
            if (row.bills.empty()) {
                row.bucket = Bucket::books_only;
            } else {
                compare(row, number_alone_[i]);
            }
            r_.rows.push_back(std::move(row));
        }
        for (std::size_t b = 0; b < r_.bills.size(); ++b) {
            if (active_[b] && !claimed_[b]) {
                r_.rows.push_back(lone_bill(b, Bucket::ewaybills_only));
            }
        }
        for (std::size_t b = 0; b < r_.bills.size(); ++b) {
            if (!active_[b]) {
                r_.rows.push_back(lone_bill(b, Bucket::cancelled_or_rejected));
            }
        }
    }

    void compare(ReconciledRow& row, bool number_alone) const {
        const auto& book = r_.books[*row.book];
        for (std::size_t b : row.bills) {
            const auto& bill = r_.bills[b];
            row.bills_taxable_paise += bill.document.taxable_paise;
            row.bills_total_paise += bill.document.total_paise;
            if (!row.date_differs && bill.document.date != book.date) {
                row.date_differs = true;
                row.days_apart = days_between(book.date, bill.document.date).value_or(0);
            }
            if (before(bill.generated.value_or(bill.document.date), book.date)) {
                row.flags |= kBillBeforeInvoice;
            }
        }
        row.gstin_differs = number_alone;
        const auto& tolerance = r_.settings.tolerance;
        row.taxable_differs = !tolerance.allows(book.taxable_paise, row.bills_taxable_paise);
        row.total_differs = !tolerance.allows(book.total_paise, row.bills_total_paise);
        if (row.bills.size() > 1) {
            row.flags |= kSplitConsignment;
        }
        mark_shared_number(row);
        if (row.taxable_differs || row.total_differs) {
            row.bucket = Bucket::value_differs;
        } else if (row.gstin_differs) {
            row.bucket = Bucket::gstin_differs;
        } else if (row.date_differs) {
            row.bucket = Bucket::date_differs;
        } else {
            row.bucket = Bucket::matched;
        }
    }

    ReconciledRow lone_bill(std::size_t b, Bucket bucket) const {
        ReconciledRow row;
        row.bucket = bucket;
        row.bills = {b};
        const auto& bill = r_.bills[b];
        row.bills_taxable_paise = bill.document.taxable_paise;
        row.bills_total_paise = bill.document.total_paise;
        if (bill.generated && before(*bill.generated, bill.document.date)) {
            row.flags |= kBillBeforeInvoice;
        }
        if (bucket == Bucket::ewaybills_only) {
            mark_shared_number(row);
        }
        return row;
    }

    // Every bill of a row has the same normalised number, so one group counts them all.
    void mark_shared_number(ReconciledRow& row) const {
        const BillGroup* group = bill_group_[row.bills.front()];
        if (group != nullptr && group->size() > row.bills.size()) {
            row.flags |= kNumberOnSeveralBills;
        }
    }

    Reconciliation& r_;
    std::unordered_map<std::string, BillGroup> groups_;
    std::vector<bool> active_;
    std::vector<bool> claimed_;
    std::vector<const BillGroup*> bill_group_;
    std::vector<const BillGroup*> book_group_;
    std::vector<BillGroup> matched_;
    std::vector<bool> number_alone_;
};

}  // namespace

Reconciliation reconcile(std::vector<Document> books, std::vector<EwayBill> bills,
                         const Settings& settings) {
    Reconciliation result;
    result.books = std::move(books);
    result.bills = std::move(bills);
    result.settings = settings;
    Matcher(result).run();
    return result;
}

}  // namespace reconcile
