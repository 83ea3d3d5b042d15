#include "reconcile/matcher.h"
#include "reconcile/reconciliation.h"

namespace reconcile {

Reconciliation reconcile(std::vector<Document> books, std::vector<EwayBill> bills,
                         const Settings& settings) {
    // Fills the result with books, bills and settings before building the Matcher, which sizes its
    // tables from them, then runs it once.
    Reconciliation result;
    result.books = std::move(books);
    result.bills = std::move(bills);
    result.settings = settings;
    Matcher(result).run();
    return result;
}

}  // namespace reconcile
