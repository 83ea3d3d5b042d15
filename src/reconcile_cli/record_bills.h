#pragma once

#include <vector>

#include "books/column_names.h"
#include "reconcile/eway_bill.h"
#include "store/record_store.h"
#include "store_cli/range_files.h"

namespace reconcile_cli {

// The e-way bills of a family's range, from each date chunk's latest fetch in the record,
// read one chunk at a time. Throws store_cli::MissingChunks when a chunk was never fetched,
// reconcile::ReportBillsError when a report lacks a column or holds a bad cell.
std::vector<reconcile::EwayBill> record_bills(const store::RecordStore& record,
                                              const store_cli::Range& range,
                                              const books::ColumnMap& ewb_map);

}  // namespace reconcile_cli
