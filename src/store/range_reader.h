#pragma once

#include <QByteArray>
#include <QSqlDatabase>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "harvest/table/table_rows.h"
#include "store/chunk_header.h"
#include "store/chunk_key.h"
#include "store/sql_query.h"
#include "store/transaction.h"

namespace store {

class RecordStore;

// One chunk's newest fetch, as a range read finds it.
struct RangeChunk {
    ChunkKey key;
    ChunkHeader header;
};

// The newest fetch of every chunk of one account and family that lies within a range of days,
// all read in one snapshot: every header at once, then the rows chunk after chunk from one
// query, so that only one chunk's rows are held at a time. It uses the record's connection,
// which serves nothing else while the reader lives.
class RangeReader {
  public:
    // range's days are the first and the last day of the range, both inclusive.
    RangeReader(const RecordStore& record, const ChunkKey& range);
    ~RangeReader();
    RangeReader(const RangeReader&) = delete;
    RangeReader& operator=(const RangeReader&) = delete;

    // By first day, then last day.
    const std::vector<RangeChunk>& chunks() const { return chunks_; }
    // The rows of chunks()[index], held until the next call. Chunks are read in order: an index
    // below one asked for before is refused (std::logic_error).
    const harvest::TableRows& rows(std::size_t index);
    // The same rows, handed over: for a reader on another thread than their user's.
    harvest::TableRows take_rows(std::size_t index);

  private:
    void read_block();

    std::string place_;
    QSqlDatabase db_;
    Transaction transaction_;  // before the queries, so that it ends after them
    std::vector<RangeChunk> chunks_;
    std::vector<qint64> fetch_ids_;  // chunks_'s, in the same order
    std::optional<SqlQuery> blocks_;
    // The block read but not yet taken, the next in chunk order, and the index of its chunk.
    std::optional<std::size_t> block_chunk_;
    QByteArray block_;
    std::size_t next_ = 0;  // the lowest index still to be asked for
    harvest::TableRows rows_;
};

}  // namespace store
