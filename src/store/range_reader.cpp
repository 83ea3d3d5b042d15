#include "store/range_reader.h"

#include <stdexcept>
#include <utility>

#include "store/cell_encoding.h"
#include "store/fetch_columns.h"
#include "store/record_store.h"
#include "store/store_error.h"

namespace store {

namespace {

// The newest fetch (f) of each chunk of the range, the last committed; an older one has a
// newer beside it.
std::string newest_in_range() {
    return " WHERE " + chunk_condition(ChunkMatch::within, "f") +
           " AND NOT EXISTS (SELECT 1 FROM fetches n"
           " WHERE n.account = f.account AND n.family = f.family"
           " AND n.first_day = f.first_day AND n.last_day = f.last_day"
           " AND n.id > f.id)";
}

std::string headers_statement() {
    return std::string(
               "SELECT f.id, f.first_day, f.last_day, f.fetched_at, f.kind, f.header,"
               " f.row_count FROM fetches f") +
           newest_in_range() + " ORDER BY f.first_day, f.last_day";
}

// Ordered as the index of fetches is, so that SQLite walks it and each fetch's blocks in their
// key's order and sorts nothing.
std::string blocks_statement() {
    return std::string(
               "SELECT f.id, b.cells FROM fetches f"
               " JOIN fetch_blocks b ON b.fetch_id = f.id") +
           newest_in_range() +
           " ORDER BY f.first_day, f.last_day, f.fetched_at, f.id, b.block_index";
}

}  // namespace

RangeReader::RangeReader(const RecordStore& record, const ChunkKey& range)
    : place_(record.place_), db_(record.database()), transaction_(naming_the_place(place_, [&] {
          return Transaction(db_, Transaction::Mode::read);
      })) {
    naming_the_place(place_, [&] {
        {
            SqlQuery headers(db_, headers_statement().c_str(), "cannot read the fetches");
            bind_chunk(headers, range).exec();
            while (headers.next()) {
                RangeChunk chunk{
                    {range.account, range.family, parse_day(headers.value(1).toString()),
                     parse_day(headers.value(2).toString())},
                    {}};
                chunk.header.fetched_at = seconds(headers.value(3));
                chunk.header.kind = parse_kind(headers.value(4).toString());
                if (!headers.is_null(5)) {
                    decode_cells(headers.value(5).toByteArray(), chunk.header.header);
                }
                chunk.header.row_count = static_cast<std::size_t>(headers.value(6).toLongLong());
                fetch_ids_.push_back(headers.value(0).toLongLong());
                chunks_.push_back(std::move(chunk));
            }
        }
        // Started after the headers are all read: on PostgreSQL a query read row by row holds
        // the connection until it is done.
        blocks_.emplace(db_, blocks_statement().c_str(), "cannot read the rows");
        bind_chunk(*blocks_, range).exec();
        read_block();
    });
}

RangeReader::~RangeReader() = default;

// Chunks and blocks come in the same order, so the block's chunk is found looking onwards from
// the one before it.
void RangeReader::read_block() {
    if (!blocks_->next()) {
        block_chunk_.reset();
        block_ = QByteArray();
        return;
    }
    const qint64 fetch_id = blocks_->value(0).toLongLong();
    std::size_t at = block_chunk_.value_or(0);
    while (at < fetch_ids_.size() && fetch_ids_[at] != fetch_id) {
        ++at;
    }
    if (at == fetch_ids_.size()) {
        throw StoreError("the record's rows are out of order");
    }
    block_chunk_ = at;
    block_ = blocks_->value(1).toByteArray();
}

const harvest::TableRows& RangeReader::rows(std::size_t index) {
    if (index < next_ || index >= chunks_.size()) {
        throw std::logic_error("a range's chunks are read once each, in order");
    }
    next_ = index + 1;
    return naming_the_place(place_, [&]() -> const harvest::TableRows& {
        rows_.clear();
        while (block_chunk_ && *block_chunk_ <= index) {
            if (*block_chunk_ == index) {
                decode_rows(block_, rows_);
            }
            read_block();
        }
        if (rows_.size() != chunks_[index].header.row_count) {
            throw StoreError("a recorded fetch has lost rows");
        }
        return rows_;
    });
}

harvest::TableRows RangeReader::take_rows(std::size_t index) {
    rows(index);
    return std::exchange(rows_, harvest::TableRows());
}

}  // namespace store
