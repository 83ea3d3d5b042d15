#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "harvest/date_chunks.h"
#include "harvest/output/workbook_sheet.h"
#include "store/range_reader.h"
#include "store/record_store.h"

namespace store_cli {

// One family of one account over a range of dates, cut into the harvest's date chunks.
struct Range {
    std::string account;
    std::string family;
    std::string from;  // DD/MM/YYYY
    std::string to;
};

// Some of the range's chunks have no fetch in the record; what() names them.
class MissingChunks : public std::runtime_error {
  public:
    explicit MissingChunks(std::vector<harvest::DateChunk> chunks);
    const std::vector<harvest::DateChunk>& chunks() const { return chunks_; }

  private:
    std::vector<harvest::DateChunk> chunks_;
};

// The range's date chunks; std::invalid_argument when a date is not DD/MM/YYYY or the range
// runs backwards.
std::vector<harvest::DateChunk> range_chunks(const Range& range);

// The whole range as a range read asks for it.
store::ChunkKey range_key(const Range& range);

// The indices into reader.chunks() of the range's own date chunks that have data rows, in
// date order. Throws MissingChunks when a chunk of the range was never fetched.
std::vector<std::size_t> range_parts(const store::RangeReader& reader, const Range& range);

// The CSV file the harvest writes for the range, from each chunk's latest fetch, read one
// chunk at a time; replaces `path` only once complete. Throws MissingChunks before writing
// anything when a chunk was never fetched.
void write_range_csv(const store::RecordStore& record, const Range& range,
                     const std::filesystem::path& path);

// The same as the harvest's typed workbook; its rows are held whole, since a column is typed
// from all its cells.
std::vector<harvest::RefusedCell> write_range_workbook(const store::RecordStore& record,
                                                       const Range& range,
                                                       const std::filesystem::path& path);

}  // namespace store_cli
