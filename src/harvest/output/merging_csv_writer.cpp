/*
 * Two flags, at_header_ and has_rows_, decide whether an incoming row is a header to hold, a
 * header to drop or data to pass on.
 */
#include "harvest/output/merging_csv_writer.h"

namespace harvest {

void MergingCsvWriter::row(RowView row) {
    if (at_header_) {
        at_header_ = false;
        if (!has_rows_) {
            // A header held from an export without data rows gives way to this one.
            export_header_.clear();
            export_header_.add_row(row);
        }
        return;
    }
    if (!has_rows_) {
        has_rows_ = true;
        out_.write_preamble();
        out_.write_row(export_header_.front());
    }
    out_.write_row(row);
}

}  // namespace harvest
