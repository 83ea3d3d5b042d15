/*
 * Counts rows by bucket; a matched row counts only when its flags hold something besides
 * kSplitConsignment.
 */
#include "reconcile/reconciliation.h"

namespace reconcile {

std::size_t documents_needing_a_look(const Reconciliation& reconciliation) {
    std::size_t count = 0;
    for (const auto& row : reconciliation.rows) {
        switch (row.bucket) {
            case Bucket::matched:
                // Masking clears the split bit: flags of 1 give 0 and aren't counted, 5 gives 4
                // and is.
                count += (row.flags & ~unsigned{kSplitConsignment}) != 0 ? 1 : 0;
                break;
            case Bucket::cancelled_or_rejected:
            case Bucket::notes:
                break;
            default:
                ++count;
                break;
        }
    }
    return count;
}

}  // namespace reconcile
