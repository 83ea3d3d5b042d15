/*
 * Exports the recorded change history as a CSV file. The changes are all read from the record
 * first, then each one is converted to the harvest's own change type and formatted by its
 * change_csv_cells(), which is what keeps the two files alike. An error while reading is thrown
 * before the writing starts.
 */
#include "store_cli/changes_file.h"

#include <stdexcept>
#include <string_view>
#include <vector>

#include "harvest/changes_csv.h"
#include "harvest/output/csv_writer.h"
#include "platform/local_time.h"
#include "store/store_error.h"

namespace store_cli {

namespace {

// Finds the kind by comparing the recorded text with the name of each kind. A new ChangeKind must
// be added to this list too, or its records are reported as damaged.
harvest::ChangeKind kind_of(const std::string& name) {
    for (const auto kind :
         {harvest::ChangeKind::added, harvest::ChangeKind::changed, harvest::ChangeKind::gone}) {
        if (harvest::change_kind_name(kind) == name) {
            return kind;
        }
    }
    throw store::StoreError("a recorded change is damaged: " + name);
}

}  // namespace

std::size_t write_changes_csv(const store::RecordStore& record,
                              const std::optional<std::string>& account,
                              std::optional<std::chrono::sys_seconds> since,
                              const std::filesystem::path& path) {
    const std::vector<store::ChangeRecord> changes = record.changes(account, since);
    harvest::write_csv_file(path, [&](harvest::CsvWriter& writer) {
        writer.write_cells(harvest::kChangesCsvHeader);
        std::vector<std::string_view> views;
        for (const store::ChangeRecord& change : changes) {
            const harvest::ChunkChange line{change.change.ewb_no, kind_of(change.change.change),
                                            change.change.column, change.change.before,
                                            change.change.after};
            const std::vector<std::string> cells =
                harvest::change_csv_cells(change.chunk.account, change.chunk.family, line,
                                          platform::local_time(change.previous_fetch));
            // The views point into cells, which lives for this round only, so they must be
            // refilled for each change and written before the round ends. The vector stands
            // outside the loop to reuse its memory.
            views.assign(cells.begin(), cells.end());
            writer.write_cells(views);
        }
    });
    return changes.size();
}

}  // namespace store_cli
