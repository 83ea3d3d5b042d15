#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "harvest/changes_files.h"
#include "harvest/chunk_answers.h"
#include "harvest/date_chunks.h"
#include "harvest/reuse_rule.h"
#include "harvest/table/table_result.h"

namespace store {
class RecordStore;
}

namespace record {

// How many of a harvest's date chunks, every family counted, the record serves.
struct ReuseCount {
    std::size_t reused = 0;
    std::size_t chunks = 0;
    // Of the reused, those fetched less than REUSE_HOURS ago: an earlier run of late.
    std::size_t recent = 0;

    bool all() const { return chunks > 0 && reused == chunks; }
};

// The record as one account's harvest uses it: which chunks it serves, and each fetch
// recorded with what changed since the one before. It uses its store on the thread that made
// it; every failure of the store is a store::StoreError.
class AccountRecord {
  public:
    using ReusedChunk = std::function<void(const std::string& family, const harvest::DateChunk&)>;
    // A recorded fetch whose rows are fewer or more than it was recorded with.
    using DamagedChunk = std::function<void(const std::string& family, const harvest::DateChunk&,
                                            std::size_t rows_read, std::size_t rows_recorded)>;

    AccountRecord(std::unique_ptr<store::RecordStore> store, std::string account,
                  harvest::ReuseSettings settings);
    ~AccountRecord();
    AccountRecord(const AccountRecord&) = delete;
    AccountRecord& operator=(const AccountRecord&) = delete;

    // The chunks the record would serve, counted without reading their rows.
    ReuseCount count_reusable(const std::vector<std::string>& families,
                              const std::vector<harvest::DateChunk>& chunks,
                              std::chrono::sys_seconds now) const;
    // Answers every chunk of `harvest` still to be fetched that the record serves with the
    // recorded answer; `on_reused` is told each, families in order and chunks in date order.
    // A fetch whose rows do not add up to its count is not reused: `on_damaged` is told, and the
    // chunk stays to be fetched.
    ReuseCount take_reusable(harvest::ChunkAnswers& harvest, std::chrono::sys_seconds now,
                             const ReusedChunk& on_reused, const DamagedChunk& on_damaged) const;
    // Records a fetched answer (not a failure) in a transaction of its own, and answers what
    // changed since the chunk's previous fetch; nothing for a first fetch.
    std::vector<harvest::RunChange> record_fetch(const std::string& family,
                                                 const harvest::DateChunk& chunk,
                                                 std::chrono::sys_seconds fetched_at,
                                                 const harvest::TableResult& answer);

  private:
    bool reusable(const harvest::DateChunk& chunk, std::chrono::sys_seconds last_fetch,
                  std::chrono::sys_seconds now) const;

    std::unique_ptr<store::RecordStore> store_;
    std::string account_;
    harvest::ReuseSettings settings_;
};

}  // namespace record
