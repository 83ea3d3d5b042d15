/*
 * Picks the bills that can still be rejected, soonest deadline first, and collects the numbers of
 * bills that a reconciliation put in a row with a books document.
 */
#include "reconcile/review_window.h"

#include <algorithm>

namespace reconcile {

std::vector<BillToReview> bills_to_review(const std::vector<EwayBill>& others,
                                          std::chrono::local_seconds now, const InBooks& in_books) {
    std::vector<BillToReview> review;
    for (const EwayBill& bill : others) {
        if (!bill.generated || bill_status(bill.status) == BillStatus::cancelled_or_rejected) {
            continue;
        }
        const auto reject_by = *bill.generated + kRejectionWindow;
        // A bill generated after `now` is left out, and so is one whose deadline is exactly `now`.
        if (*bill.generated <= now && now < reject_by) {
            // Without an in_books function the answer stays unset, which is not the same as false.
            review.push_back({bill, reject_by, in_books ? in_books(bill) : std::nullopt});
        }
    }
    std::stable_sort(review.begin(), review.end(),
                     [](const auto& a, const auto& b) { return a.reject_by < b.reject_by; });
    return review;
}

std::set<std::string> bills_in_books(const Reconciliation& reconciliation) {
    std::set<std::string> numbers;
    for (const ReconciledRow& row : reconciliation.rows) {
        if (row.book) {
            for (const std::size_t b : row.bills) {
                numbers.insert(reconciliation.bills[b].ewb_no);
            }
        }
    }
    return numbers;
}

}  // namespace reconcile
