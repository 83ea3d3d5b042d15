#include <spdlog/spdlog.h>

#include <exception>
#include <string>
#include <vector>

#include "app/ewaybill_gui.h"
#include "harvest/chunk_failures.h"
#include "harvest/csv_writer.h"
#include "harvest/date_chunks.h"
#include "harvest/families.h"
#include "harvest/family_merge.h"
#include "harvest/harvest_progress.h"
#include "platform/ascii_case.h"

// Failures to open a report page or to write a CSV file are left to the caller.
void EWaybillGUI::run_report_download() {
    updateStatus("Preparing report extraction...");
    std::vector<harvest::DateChunk> chunks;
    try {
        chunks = harvest::get_date_chunks(from_date_str, to_date_str);
    } catch (const std::exception&) {
        updateStatus("Error parsing date range!");
        return;
    }
    const std::vector<std::string> families =
        harvest::choose_families(module_name, username, password, from_date_str, to_date_str);
    std::vector<harvest::FamilyMerge> merged(families.size());
    harvest::HarvestProgress progress(families.size(), chunks.size());
    harvest::ChunkFailures failures;
    const std::size_t n = chunks.size();

    for (std::size_t f = 0; f < families.size(); ++f) {
        const std::string& direction = families[f];
        if (is_quit) {
            return;
        }
        navigate_to_page(direction);
        for (std::size_t i = 0; i < n; ++i) {
            // Once shutdown has begun the browser is gone; the process is ending.
            if (is_quit) {
                return;
            }
            const harvest::DateChunk& chunk = chunks[i];
            updateStatus(fmt::format("Processing {} ({}/{}): {} to {}...",
                                     platform::ascii_upper(direction), i + 1, n, chunk.start,
                                     chunk.end));
            try {
                harvest::TableResult result = extract_table_data(chunk.start, chunk.end);
                if (result.is_no_record()) {
                    // A quiet chunk says nothing about the next one: go on with it on this page.
                    spdlog::info("No records found for {} in chunk {} to {}.", direction,
                                 chunk.start, chunk.end);
                } else if (result.is_failed()) {
                    failures.add(direction, chunk.start, chunk.end);
                } else {
                    merged[f].add(std::move(result));
                }
            } catch (const std::exception& error) {
                spdlog::error("{} extraction error: {}", direction, error.what());
                failures.add(direction, chunk.start, chunk.end);
            }
            progress.advance();
            updateProgressBar(progress.bar_value());
        }
    }

    for (std::size_t f = 0; f < families.size(); ++f) {
        if (!merged[f].has_rows()) {
            continue;
        }
        const auto path = output_dir / harvest::csv_file_name(families[f]);
        harvest::write_csv_file(path, merged[f].header(), merged[f].rows());
        spdlog::info("{} report saved: {}", families[f], path.string());
    }

    if (!failures.empty()) {
        spdlog::error("{}", failures.record());
    }
    updateProgressBar(100);
    updateStatus(failures.final_status());
    // With missing rows the window stays open until the user has read the status.
    if (failures.empty()) {
        safe_after(0, [this] { close_window(); });
    }
}
