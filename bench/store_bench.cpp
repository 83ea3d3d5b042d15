// The record at the size of a busy year: ROWS rows (200,000 by default) of three families over
// 2024, 12 cells a row. Prints the time to record them chunk by chunk, the time to build each
// family's year CSV from the record beside the in-memory writer (and checks the bytes are the
// same), and the record's size beside the CSV files'.
// Usage: bench_store [ROWS] [FOLDER]; the record and the files stay in FOLDER when given.
// With STORE_URL set (a PostgreSQL database, its tables made or reused), it also times the
// recording of each chunk there: with a connection per chunk, and with one for them all.
#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "harvest/chunk_answers.h"
#include "harvest/date_chunks.h"
#include "harvest/family_files.h"
#include "harvest/output/date_text.h"
#include "store/record_store.h"
#include "store/store_location.h"
#include "store_cli/range_files.h"

namespace {

using Clock = std::chrono::steady_clock;

const std::string kFrom = "01/01/2024";
const std::string kTo = "31/12/2024";
const char* const kFamilies[] = {"outward", "inward", "others"};

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

harvest::TableResult chunk_answer(int first_row, int count) {
    harvest::TableResult answer{harvest::TableResult::Kind::table, {}, {}};
    answer.header.add_row({"EWB No.", "EWB Date", "Supply Type", "Doc.No.", "Doc.Date",
                           "Other Party GSTIN", "Other Party Name", "Item", "HSN Code",
                           "Assessable Value", "Tax Amount", "Status"});
    char text[6][64];
    for (int i = first_row; i < first_row + count; ++i) {
        std::snprintf(text[0], sizeof text[0], "%012d", 341100000 + i);
        std::snprintf(text[1], sizeof text[1], "%02d/%02d/2024 %02d:%02d:%02d %s", 1 + i % 28,
                      1 + i % 12, 1 + i % 12, i % 60, (i * 7) % 60, i % 2 ? "PM" : "AM");
        std::snprintf(text[2], sizeof text[2], "INV/24-25/%06d", i);
        std::snprintf(text[3], sizeof text[3], "%02d/%02d/2024", 1 + i % 28, 1 + i % 12);
        std::snprintf(text[4], sizeof text[4], "27AAACX%04dQ1Z%d", i % 10000, i % 10);
        std::snprintf(text[5], sizeof text[5], "%08d", 72000000 + i % 99999);
        const std::string value = std::to_string(100000 + (i * 7919LL) % 50000000) + ".00";
        const std::string tax = std::to_string((i * 1373LL) % 9000000) + ".00";
        answer.rows.add_row({text[0], text[1], i % 3 ? "Outward" : "Inward", text[2], text[3],
                             text[4], i % 8 ? "Sharma Traders, Pune" : "URP",
                             i % 5 ? "Cotton Yarn 40s Combed" : "Steel Rods & Bars (Grade A)",
                             text[5], value, tax, i % 7 ? "Active" : "Cancelled"});
    }
    return answer;
}

std::uintmax_t size_of(const std::filesystem::path& path) {
    return std::filesystem::exists(path) ? std::filesystem::file_size(path) : 0;
}

std::string read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Each chunk recorded on the server twice over, under two accounts of its own: once opening
// a connection for the chunk (login and the tables' check each time), once on one connection.
bool server_recording(const store::StoreLocation& location,
                      const std::vector<harvest::DateChunk>& chunks,
                      const std::vector<std::vector<harvest::TableResult>>& answers) {
    if (!store::RecordStore::load_driver(location)) {
        std::fprintf(stderr, "Qt's PostgreSQL driver is missing\n");
        return false;
    }
    const auto fetched_at =
        std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::system_clock::now());
    const auto record_all = [&](const char* account, auto&& store_of_chunk) {
        const auto start = Clock::now();
        for (std::size_t f = 0; f < std::size(kFamilies); ++f) {
            for (std::size_t c = 0; c < chunks.size(); ++c) {
                store_of_chunk().record_chunk(
                    {account, kFamilies[f], *harvest::parse_date_text(chunks[c].start),
                     *harvest::parse_date_text(chunks[c].end)},
                    fetched_at, answers[f][c]);
            }
        }
        return seconds_since(start) * 1000.0 /
               static_cast<double>(std::size(kFamilies) * chunks.size());
    };
    try {
        std::optional<store::RecordStore> per_chunk;
        const double each = record_all("BENCH-EACH", [&]() -> store::RecordStore& {
            per_chunk.reset();  // the connection before goes, as one chunk's record did
            return per_chunk.emplace(location);
        });
        per_chunk.reset();
        store::RecordStore one(location);
        const double shared = record_all("BENCH-ONE", [&]() -> store::RecordStore& { return one; });
        std::printf(
            "recording a chunk on PostgreSQL: %.2f ms with a connection per chunk, %.2f ms on one "
            "connection\n",
            each, shared);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const QCoreApplication application(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 200000;
    const bool keep = argc > 2;
    const std::filesystem::path folder =
        keep ? std::filesystem::path(argv[2])
             : std::filesystem::temp_directory_path() / "ewaybill-bench-store";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    if (!store::RecordStore::load_driver()) {
        std::fprintf(stderr, "Qt's SQLite driver is missing\n");
        return 1;
    }
    const std::vector<harvest::DateChunk> chunks = harvest::get_date_chunks(kFrom, kTo);
    const int parts = static_cast<int>(std::size(kFamilies) * chunks.size());

    // Every chunk's answer, made before the clock starts: [family][chunk].
    std::vector<std::vector<harvest::TableResult>> answers(std::size(kFamilies));
    int made = 0;
    for (std::size_t f = 0; f < std::size(kFamilies); ++f) {
        for (std::size_t c = 0; c < chunks.size(); ++c) {
            const int index = static_cast<int>(f * chunks.size() + c);
            const int count = (rows * (index + 1)) / parts - (rows * index) / parts;
            answers[f].push_back(chunk_answer(made, count));
            made += count;
        }
    }

    // Recording: one transaction per chunk, as the harvest records them.
    const std::filesystem::path db = folder / "ewaybill.db";
    const auto fetched_at =
        std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::system_clock::now());
    auto start = Clock::now();
    {
        store::RecordStore record(db);
        for (std::size_t f = 0; f < std::size(kFamilies); ++f) {
            for (std::size_t c = 0; c < chunks.size(); ++c) {
                record.record_chunk(
                    {"GSTUSER01", kFamilies[f], *harvest::parse_date_text(chunks[c].start),
                     *harvest::parse_date_text(chunks[c].end)},
                    fetched_at, answers[f][c]);
            }
        }
    }
    const double record_time = seconds_since(start);

    if (const char* url = std::getenv("STORE_URL"); url != nullptr && *url != '\0') {
        if (!server_recording(store::store_location(std::string(url), {}), chunks, answers)) {
            return 1;
        }
    }

    // The year's CSV files: from the rows in memory, then from the record.
    double memory_time = 0;
    double record_csv_time = 0;
    std::uintmax_t csv_bytes = 0;
    bool same = true;
    {
        const store::RecordStore record(db);
        for (std::size_t f = 0; f < std::size(kFamilies); ++f) {
            harvest::ChunkAnswers harvest({kFamilies[f]}, chunks);
            for (std::size_t c = 0; c < chunks.size(); ++c) {
                harvest.answer({0, c}, std::move(answers[f][c]));
            }
            const auto memory_file = folder / (std::string(kFamilies[f]) + ".memory.csv");
            const auto record_file = folder / (std::string(kFamilies[f]) + ".record.csv");
            start = Clock::now();
            harvest::write_family_csv(harvest, 0, memory_file);
            memory_time += seconds_since(start);
            start = Clock::now();
            store_cli::write_range_csv(record, {"GSTUSER01", kFamilies[f], kFrom, kTo},
                                       record_file);
            record_csv_time += seconds_since(start);
            csv_bytes += size_of(memory_file);
            same = same && read(memory_file) == read(record_file);
        }
    }
    const std::uintmax_t db_bytes =
        size_of(db) + size_of(db.string() + "-wal") + size_of(db.string() + "-shm");

    std::printf("rows: %d in %d chunks of 3 families (%s to %s)\n", rows, parts, kFrom.c_str(),
                kTo.c_str());
    std::printf("recording: %.3f s (target: at most 2 s)\n", record_time);
    std::printf(
        "year CSV from memory: %.3f s; from the record: %.3f s; ratio %.2f (target: at "
        "most 1.5)\n",
        memory_time, record_csv_time, record_csv_time / memory_time);
    std::printf("bytes identical: %s\n", same ? "yes" : "NO");
    std::printf("record: %.1f MB; CSV files: %.1f MB; ratio %.2f (target: at most 2)\n",
                static_cast<double>(db_bytes) / 1e6, static_cast<double>(csv_bytes) / 1e6,
                static_cast<double>(db_bytes) / static_cast<double>(csv_bytes));
    if (!keep) {
        std::filesystem::remove_all(folder);
    }
    return same ? 0 : 1;
}
