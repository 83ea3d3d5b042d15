/*
 * Turns the recorded chunks of one family's range into e-way bills: the range picks the chunk
 * indexes, and each chunk's header and rows go to one collector, whose result is taken once after
 * the last chunk.
 */
#include "reconcile_cli/record_bills.h"

#include "harvest/output/date_text.h"
#include "reconcile/report_bills.h"
#include "store/range_reader.h"

namespace reconcile_cli {

std::vector<reconcile::EwayBill> record_bills(const store::RecordStore& record,
                                              const store_cli::Range& range,
                                              const books::ColumnMap& ewb_map) {
    store::RangeReader reader(record, store_cli::range_key(range));
    const std::vector<std::size_t> parts = store_cli::range_parts(reader, range);
    reconcile::ReportBills bills(range.family, ewb_map);
    for (const std::size_t part : parts) {
        const store::RangeChunk& chunk = reader.chunks()[part];
        const harvest::TableRows& header = chunk.header.header;
        // The label carries the family and the chunk's days. A chunk without header rows passes an
        // empty view, since front() on an empty container is undefined.
        bills.add(range.family + " report of " + harvest::format_date_text(chunk.key.first_day) +
                      " to " + harvest::format_date_text(chunk.key.last_day),
                  header.empty() ? harvest::RowView{} : header.front(), reader.rows(part));
    }
    return bills.take();
}

}  // namespace reconcile_cli
