/*
 * Pairs bills with books inside groups that share a normalised number, in two passes: first on
 * number and GSTIN, then on number alone for books still without a bill. The state lives in
 * vectors that run parallel to the result's books and bills. The steps of run depend on their
 * order: states are set before grouping, groups are sorted before matching, and the first pass
 * ends for all groups before the second asks which books have no bill. Rows are written last from
 * these tables.
 */
#include "reconcile/matcher.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "platform/text_trim.h"
#include "reconcile/document_number.h"

namespace reconcile {

namespace {

using std::chrono::days;
using std::chrono::sys_days;
using std::chrono::year_month_day;

}  // namespace

// The result must already hold its books and bills, and neither list may change size afterwards,
// since the vectors are sized from them.
Matcher::Matcher(Reconciliation& result)
    : r_(result),
      book_state_(result.books.size(), BookState::active),
      bill_active_(result.bills.size()),
      bill_group_(result.bills.size(), nullptr),
      book_group_(result.books.size(), nullptr),
      bill_book_(result.bills.size(), kNone),
      book_bills_(result.books.size()),
      number_alone_(result.books.size()) {}

// Meant for one call: it adds to the result's rows and counts, so a second would count documents
// twice.
void Matcher::run() {
    sort_out_books();
    sort_out_bills();
    group_by_number();
    for (const auto& [number, group] : groups_) {
        match_number_and_gstin(group);
    }
    // Going through the bills in ascending order leaves each book's list in bills order.
    for (std::size_t b = 0; b < r_.bills.size(); ++b) {
        if (bill_book_[b] != kNone) {
            book_bills_[bill_book_[b]].push_back(b);
        }
    }
    for (const auto& [number, group] : groups_) {
        match_number_alone(group);
    }
    write_rows();
}

void Matcher::sort_out_books() {
    const auto& range = r_.settings.range;
    const days margin{r_.settings.margin_days};
    for (std::size_t i = 0; i < r_.books.size(); ++i) {
        // With a range from 1 April and a margin of 3 days, a book of 29 March stays and one of 28
        // March is left out. A book without a valid date is never left out.
        const Document& book = r_.books[i];
        // Range first, so a quarter's return against a month's run lists only that month's notes.
        if (range && book.date.ok() && sys_days{book.date} < sys_days{range->from} - margin) {
            book_state_[i] = BookState::left_out;
            ++r_.left_out.books_before;
        } else if (range && book.date.ok() && sys_days{book.date} > sys_days{range->to} + margin) {
            book_state_[i] = BookState::left_out;
            ++r_.left_out.books_after;
        } else if (book.type != books::DocumentType::invoice) {
            book_state_[i] = BookState::note;
        }
    }
}

void Matcher::sort_out_bills() {
    for (std::size_t b = 0; b < r_.bills.size(); ++b) {
        const std::string_view status = r_.bills[b].status;
        const BillStatus kind = bill_status(status);
        bill_active_[b] = kind != BillStatus::cancelled_or_rejected;
        if (kind == BillStatus::unknown) {
            ++r_.unknown_statuses[std::string(platform::trim(status, platform::Spaces::blanks))];
        }
    }
}

void Matcher::group_by_number() {
    groups_.reserve(r_.bills.size());
    for (std::size_t b = 0; b < r_.bills.size(); ++b) {
        auto key = normalise_document_number(r_.bills[b].document.number);
        if (bill_active_[b] && !key.empty()) {  // a bill without a number cannot be matched
            auto& group = groups_[std::move(key)];
            group.bills.push_back(b);
            bill_group_[b] = &group;  // nodes never move
        }
    }
    // Books without a bill of their number need a group only to be seen in several files.
    const bool several_files = std::any_of(r_.books.begin(), r_.books.end(),
                                           [](const Document& d) { return d.source_file != 0; });
    for (std::size_t i = 0; i < r_.books.size(); ++i) {
        if (book_state_[i] != BookState::active) {
            continue;
        }
        auto key = normalise_document_number(r_.books[i].number);
        if (key.empty()) {
            continue;
        }
        const auto found = groups_.find(key);
        Group* group = found != groups_.end() ? &found->second
                       : several_files        ? &groups_[std::move(key)]
                                              : nullptr;
        if (group == nullptr) {
            continue;
        }
        book_group_[i] = group;
        // Comparing with the first book is enough: if none differs from it, all come from one
        // file.
        if (!group->books.empty() &&
            r_.books[group->books.front()].source_file != r_.books[i].source_file) {
            group->several_files = true;
        }
        group->books.push_back(i);
    }
    // nearest_book searches these lists by date, so they must be sorted; the stable sort keeps
    // books of one day in books order.
    for (auto& [number, group] : groups_) {
        if (group.books.size() > 1) {
            std::stable_sort(group.books.begin(), group.books.end(), [this](auto a, auto b) {
                return sys_days{r_.books[a].date} < sys_days{r_.books[b].date};
            });
        }
    }
}

int Matcher::days_apart(std::size_t book, std::size_t bill) const {
    return static_cast<int>(
        (sys_days{r_.bills[bill].document.date} - sys_days{r_.books[book].date}).count());
}

template <typename Takes>
std::size_t Matcher::nearest_book(const Group& group, std::size_t bill, int within,
                                  Takes takes) const {
    const year_month_day date = r_.bills[bill].document.date;
    if (!date.ok()) {
        return kNone;
    }
    // The window includes both ends: a bill of 15 May with within 10 looks at books from 5 to 25
    // May.
    const sys_days earliest = sys_days{date} - days{within};
    const sys_days latest = sys_days{date} + days{within};
    auto at = std::lower_bound(
        group.books.begin(), group.books.end(), earliest,
        [this](std::size_t book, sys_days day) { return sys_days{r_.books[book].date} < day; });
    std::size_t best = kNone;
    int best_apart = 0;
    for (; at != group.books.end() && sys_days{r_.books[*at].date} <= latest; ++at) {
        const int apart = std::abs(days_apart(*at, bill));
        // Only a strictly nearer book replaces the best, so a tie keeps the earlier one: for a
        // bill of 10 May, 8 May beats 12 May.
        if (takes(*at) && (best == kNone || apart < best_apart)) {
            best = *at;
            best_apart = apart;
        }
    }
    return best;
}

void Matcher::match_number_and_gstin(const Group& group) {
    for (const std::size_t b : group.bills) {
        const std::string& gstin = r_.bills[b].document.gstin;
        // Books already taken aren't skipped, so several bills can go to one book as a split
        // consignment.
        bill_book_[b] = nearest_book(group, b, r_.settings.date_window_days, [&](std::size_t k) {
            return same_gstin(r_.books[k].gstin, gstin);
        });
    }
}

// Books left without a bill take the nearest ones of their number alone; a consignment goes
// to one party, so only the bills of the GSTIN of a book's nearest bill.
void Matcher::match_number_alone(const Group& group) {
    if (group.books.empty() || group.bills.empty()) {
        return;
    }
    // Inside the date window the first pass has already taken each bill whose GSTIN is on a book
    // of the group, so what pairs here has another GSTIN. A wider limit would break that: with a
    // window of 2 and a limit of 3, a bill 3 days off could meet its own GSTIN and be marked as
    // differing.
    const int within = std::min(r_.settings.number_alone_days, r_.settings.date_window_days);
    // Choices are collected before any is applied, so one bill's assignment doesn't hide a book
    // from the next.
    std::vector<std::pair<std::size_t, std::size_t>> tentative;  // book, bill
    for (const std::size_t b : group.bills) {
        if (bill_book_[b] != kNone) {
            continue;
        }
        const std::size_t k = nearest_book(
            group, b, within, [this](std::size_t book) { return book_bills_[book].empty(); });
        if (k != kNone) {
            tentative.emplace_back(k, b);
        }
    }
    // Brings each book's candidates together, still in bills order.
    std::stable_sort(tentative.begin(), tentative.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto run = tentative.begin(); run != tentative.end();) {
        const std::size_t book = run->first;
        const auto end =
            std::find_if(run, tentative.end(), [book](const auto& t) { return t.first != book; });
        const auto nearest = std::min_element(run, end, [&](const auto& a, const auto& b) {
            return std::abs(days_apart(book, a.second)) < std::abs(days_apart(book, b.second));
        });
        const std::string& gstin = r_.bills[nearest->second].document.gstin;
        // Bills of another GSTIN stay unmatched and aren't offered a second book. With candidates
        // 1, 2 and 3 days away of GSTINs X, Y and X, the first and third are taken.
        for (; run != end; ++run) {
            if (same_gstin(r_.bills[run->second].document.gstin, gstin)) {
                bill_book_[run->second] = book;
                book_bills_[book].push_back(run->second);
            }
        }
        number_alone_[book] = true;
    }
}

}  // namespace reconcile
