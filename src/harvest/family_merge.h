#pragma once

#include <vector>

#include "harvest/table_result.h"

namespace harvest {

// Rows of one family gathered over its date chunks; the headers come from the first chunk
// that gave data rows.
class FamilyMerge {
  public:
    void add(TableResult result);

    const Row& header() const { return header_; }
    const std::vector<Row>& rows() const { return rows_; }
    bool has_rows() const { return !rows_.empty(); }

  private:
    Row header_;
    std::vector<Row> rows_;
};

}  // namespace harvest
