/*
 * Turns a bucket into its display text through a switch with no default; the empty string after
 * the switch is returned only for a value that is none of the enumerators.
 */
#include "reconcile/reconciliation.h"

namespace reconcile {

std::string_view bucket_name(Bucket bucket) {
    switch (bucket) {
        case Bucket::matched:
            return "Matched";
        case Bucket::value_differs:
            return "Value differs";
        case Bucket::date_differs:
            return "Date differs";
        case Bucket::gstin_differs:
            return "GSTIN differs";
        case Bucket::ewaybills_only:
            return "In e-way bills only";
        case Bucket::books_only:
            return "In books only";
        case Bucket::cancelled_or_rejected:
            return "Cancelled or rejected";
        case Bucket::notes:
            return "Credit and debit notes";
    }
    return "";
}

}  // namespace reconcile
