#pragma once

#include "harvest/output/csv_writer.h"
#include "harvest/table/row_view.h"
#include "harvest/table/table_rows.h"

namespace harvest {

// Writes the kept rows of several exports, read one after another, as one CSV: the bytes
// that FamilyMerge and write_csv give for them, holding no more than one header row. The
// header comes from the first export with data rows; an export with a header row only adds
// nothing, and nothing at all is written until a data row arrives.
class MergingCsvWriter : public RowSink {
  public:
    explicit MergingCsvWriter(CsvWriter& out) : out_(out) {}

    // The next row is the header row of a new export.
    void start_export() { at_header_ = true; }
    void row(RowView row) override;
    bool has_rows() const { return has_rows_; }

  private:
    CsvWriter& out_;
    TableRows export_header_;  // of the export being read
    bool at_header_ = true;
    bool has_rows_ = false;
};

}  // namespace harvest
