/*
 * Writes a date range of the record as one CSV file or one workbook. Both ways cut the range into
 * the harvest's date chunks and throw MissingChunks, naming every chunk not found, before any
 * output is started. The CSV way reads through one RangeReader and streams the rows from a second
 * thread, so that few parts are in memory at once. The workbook way gathers the latest answer of
 * every chunk first and writes them together.
 */
#include "store_cli/range_files.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>

#include "harvest/chunk_answers.h"
#include "harvest/family_files.h"
#include "harvest/output/csv_writer.h"
#include "harvest/output/date_text.h"
#include "store/range_reader.h"

namespace store_cli {

namespace {

// Comparing addresses finds the first chunk, which follows the colon after a blank; the others are
// set off by commas.
std::string describe(const std::vector<harvest::DateChunk>& chunks) {
    std::string text = "not in the record:";
    for (const harvest::DateChunk& chunk : chunks) {
        text += (&chunk == &chunks.front() ? " " : ", ") + chunk.start + " to " + chunk.end;
    }
    return text;
}

store::ChunkKey key_of(const Range& range, const harvest::DateChunk& chunk) {
    return {range.account, range.family, harvest::day_of(chunk.start), harvest::day_of(chunk.end)};
}

// Chunks that fail this are still in the record: range_parts() leaves them out of the parts but
// does not report them as missing.
bool has_data_rows(const store::ChunkHeader& header) {
    return header.kind == harvest::TableResult::Kind::table && header.row_count > 0;
}

// The rows of a range's parts read and decoded on a thread of their own, a part ahead of the
// CSV writer, which takes them in order. The reader serves that thread alone meanwhile.
class PrefetchedRows {
  public:
    // Both arguments are held by reference and must outlive this object. Reading starts at once,
    // before the first next().
    PrefetchedRows(store::RangeReader& reader, const std::vector<std::size_t>& parts)
        : reader_(reader), parts_(parts), worker_([this] { read_all(); }) {}
    // Also runs when the writer gives up early by an exception. The worker may then be waiting for
    // room in the queue, so it has to be told to stop and woken before the join; a read under way
    // is finished first.
    ~PrefetchedRows() {
        {
            const std::lock_guard lock(mutex_);
            stopped_ = true;
        }
        changed_.notify_all();
        worker_.join();
    }
    PrefetchedRows(const PrefetchedRows&) = delete;
    PrefetchedRows& operator=(const PrefetchedRows&) = delete;

    // The next part's rows, held until the next call.
    const harvest::TableRows& next() {
        std::unique_lock lock(mutex_);
        // Parts read before a failure are still handed out, and the failure is thrown only once
        // the queue is empty. Call this at most once per part: after the last one there is nothing
        // left to wait for.
        changed_.wait(lock, [this] { return !ready_.empty() || failure_; });
        if (ready_.empty()) {
            std::rethrow_exception(failure_);
        }
        current_ = std::move(ready_.front());
        ready_.pop_front();
        // Taking a part makes room, for which the worker may be waiting.
        changed_.notify_all();
        return current_;
    }

  private:
    // Bounds the memory: at most two parts in the queue or being read, besides the one the writer
    // holds.
    static constexpr std::size_t kAhead = 2;

    void read_all() {
        try {
            for (const std::size_t part : parts_) {
                {
                    // The lock is released before the slow read below, so that next() can take a
                    // waiting part meanwhile. Only this thread adds to the queue, so the room
                    // found here is still there afterwards.
                    std::unique_lock lock(mutex_);
                    changed_.wait(lock, [this] { return stopped_ || ready_.size() < kAhead; });
                    if (stopped_) {
                        return;
                    }
                }
                harvest::TableRows rows = reader_.take_rows(part);
                const std::lock_guard lock(mutex_);
                ready_.push_back(std::move(rows));
                changed_.notify_all();
            }
        } catch (...) {
            // An exception leaving a thread's function would end the program, so it is kept for
            // next() to throw on the writer's thread.
            const std::lock_guard lock(mutex_);
            failure_ = std::current_exception();
            changed_.notify_all();
        }
    }

    store::RangeReader& reader_;
    const std::vector<std::size_t>& parts_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<harvest::TableRows> ready_;
    std::exception_ptr failure_;
    bool stopped_ = false;
    harvest::TableRows current_;
    std::thread worker_;  // last: it starts once the members it uses are made
};

}  // namespace

// The base class is built first, so describe() reads the chunks before they are moved into the
// member.
MissingChunks::MissingChunks(std::vector<harvest::DateChunk> chunks)
    : std::runtime_error(describe(chunks)), chunks_(std::move(chunks)) {}

std::vector<harvest::DateChunk> range_chunks(const Range& range) {
    // Compared as days, not as text, whose order need not be that of the calendar.
    if (harvest::day_of(range.from) > harvest::day_of(range.to)) {
        throw std::invalid_argument("the range ends before it starts: " + range.from + " to " +
                                    range.to);
    }
    return harvest::get_date_chunks(range.from, range.to);
}

std::vector<std::size_t> range_parts(const store::RangeReader& reader, const Range& range) {
    const std::vector<harvest::DateChunk> chunks = range_chunks(range);
    const std::vector<store::RangeChunk>& found = reader.chunks();
    // The range's own chunks among those found; a chunk cut otherwise by another range is not
    // one of them.
    std::vector<std::size_t> parts;
    std::vector<harvest::DateChunk> missing;
    std::size_t at = 0;
    for (const harvest::DateChunk& chunk : chunks) {
        const store::ChunkKey key = key_of(range, chunk);
        // Walks both lists once, side by side, which needs both in order of first day, then last
        // day. With 1-10, 11-15 and 11-20 found and 11-20 wanted, the first two are passed over
        // and the third matches.
        while (at < found.size() && (found[at].key.first_day < key.first_day ||
                                     (found[at].key.first_day == key.first_day &&
                                      found[at].key.last_day < key.last_day))) {
            ++at;
        }
        if (at == found.size() || found[at].key.first_day != key.first_day ||
            found[at].key.last_day != key.last_day) {
            missing.push_back(chunk);
        } else if (has_data_rows(found[at].header)) {
            // The index into reader.chunks() is kept, since take_rows() asks for a part by that
            // number.
            parts.push_back(at);
        }
    }
    if (!missing.empty()) {
        throw MissingChunks(std::move(missing));
    }
    return parts;
}

// The whole range as a single key, from its first day to its last, for the reader to look up the
// chunks in it.
store::ChunkKey range_key(const Range& range) {
    return {range.account, range.family, harvest::day_of(range.from), harvest::day_of(range.to)};
}

void write_range_csv(const store::RecordStore& record, const Range& range,
                     const std::filesystem::path& path) {
    // One snapshot: every header first, which are small and make the file's header, then the
    // rows one chunk at a time.
    store::RangeReader reader(record, range_key(range));
    // Throws for missing chunks here, before the file is begun.
    const std::vector<std::size_t> parts = range_parts(reader, range);
    const std::vector<store::RangeChunk>& found = reader.chunks();
    std::vector<harvest::RowView> headers;
    for (const std::size_t part : parts) {
        const harvest::TableRows& header = found[part].header.header;
        // An empty view keeps headers in step with parts, one entry for each.
        headers.push_back(header.empty() ? harvest::RowView{} : header.front());
    }

    harvest::write_csv_file(path, [&](harvest::CsvWriter& writer) {
        PrefetchedRows prefetched(reader, parts);
        // The index is ignored because the rows come in the order of parts; the caller must ask
        // for each part once and in that order, and be done with its rows before asking again.
        harvest::write_family_rows(writer, headers, [&](std::size_t) -> const harvest::TableRows& {
            return prefetched.next();
        });
    });
}

std::vector<harvest::RefusedCell> write_range_workbook(const store::RecordStore& record,
                                                       const Range& range,
                                                       const std::filesystem::path& path) {
    const std::vector<harvest::DateChunk> chunks = range_chunks(range);
    harvest::ChunkAnswers answers({range.family}, chunks);
    std::vector<harvest::DateChunk> missing;
    for (std::size_t c = 0; c < chunks.size(); ++c) {
        // Each chunk is looked up on its own by its exact key. Unlike the CSV, a chunk without
        // data rows is passed on too, as its answer.
        std::optional<store::ChunkRecord> fetch = record.latest(key_of(range, chunks[c]));
        if (!fetch) {
            missing.push_back(chunks[c]);
        } else {
            // The first index is the family, 0 as there is only one, and the second the chunk's
            // place in the range.
            answers.answer({0, c}, std::move(fetch->answer));
        }
    }
    if (!missing.empty()) {
        throw MissingChunks(std::move(missing));
    }
    return harvest::write_family_workbook(answers, 0, path);
}

}  // namespace store_cli
