#pragma once

#include <QSqlDatabase>
#include <QString>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "harvest/table/table_result.h"
#include "store/bill_change.h"
#include "store/change_record.h"
#include "store/chunk_header.h"
#include "store/chunk_key.h"
#include "store/chunk_record.h"
#include "store/fetch_summary.h"
#include "store/store_location.h"

class QVariant;

namespace store {

// The record of every chunk fetched: for each chunk its latest fetch and the one before,
// header and rows cell for cell. One object holds one connection of its own, which serves one
// thread at a time (threads that take turns may share it); threads at once open a RecordStore
// each on the same file or server. Every failure is a StoreError.
class RecordStore {
  public:
    // Opens the SQLite file at path, creating it for its owner alone when missing, and brings
    // its tables up to date. A file of a newer version is refused and left as it is.
    explicit RecordStore(const std::filesystem::path& path);
    // Opens the record where location says: the SQLite file as above, or the PostgreSQL
    // server's database, whose tables are made or brought up to date in the same way.
    explicit RecordStore(const StoreLocation& location);
    // Loads the database driver and answers whether it is there. Call it on the main thread
    // before another thread opens a record: Qt keeps the driver's plugin in the thread that
    // loaded it first, and a worker thread that ends would leave it stranded.
    static bool load_driver();  // SQLite's
    static bool load_driver(const StoreLocation& location);
    ~RecordStore();
    RecordStore(const RecordStore&) = delete;
    RecordStore& operator=(const RecordStore&) = delete;

    // Records one fetch of one chunk in a transaction of its own, with what changed since the
    // chunk's newest fetch before it; changes are kept for good, older fetches are not. A
    // failed answer is not a fetch, and a change other than "new", "changed" or "gone" is no
    // change: both are refused (std::invalid_argument). The newest fetch is the last committed.
    // On PostgreSQL the server's clock stamps it and `fetched_at` is not used; on SQLite a
    // stamp over a minute before the chunk's newest is refused (StaleStamp).
    void record_chunk(const ChunkKey& chunk, std::chrono::sys_seconds fetched_at,
                      const harvest::TableResult& answer,
                      const std::vector<BillChange>& changes = {});
    // The chunk's newest fetch, and the one before it; nothing when there is none.
    std::optional<ChunkRecord> latest(const ChunkKey& chunk) const;
    std::optional<ChunkRecord> previous(const ChunkKey& chunk) const;
    // Every fetch held, without rows, by account, family, days and the order of commits.
    std::vector<FetchSummary> list() const;
    // The chunk's newest fetch without its rows; RangeReader reads those of a range at once.
    std::optional<ChunkHeader> latest_header(const ChunkKey& chunk) const;
    // The changes kept, oldest fetch first and then in the order recorded; only those of
    // `account` when given, and of fetches at or after `since` when given.
    std::vector<ChangeRecord> changes(const std::optional<std::string>& account,
                                      std::optional<std::chrono::sys_seconds> since) const;

  private:
    friend class RangeReader;  // reads a range on this connection, in a snapshot of its own

    QSqlDatabase database() const;
    std::optional<ChunkRecord> fetch(const ChunkKey& chunk, int newer_ones) const;
    static void record_changes(const QSqlDatabase& db, const ChunkKey& chunk,
                               std::chrono::sys_seconds fetched_at,
                               std::chrono::sys_seconds previous_fetch, const QVariant& fetch_id,
                               const std::vector<BillChange>& changes);

    std::string place_;  // the file or the server's URL, for messages
    QString connection_;
    QSqlDatabase db_;
};

}  // namespace store
