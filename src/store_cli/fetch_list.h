#pragma once

#include <ostream>

#include "store/record_store.h"

namespace store_cli {

// What the record holds, as a table for a person: per account and family, each run of
// consecutive date chunks whose latest fetch fell on the same day, with that day, the number of
// chunks and the rows of their latest fetches.
void write_fetch_list(const store::RecordStore& record, std::ostream& out);

}  // namespace store_cli
