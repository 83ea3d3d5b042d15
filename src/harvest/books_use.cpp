/*
 * Compares the harvested bills with the books and lists the bills of the "others" family that
 * await review. use_books_settings fills books_ and ewb_map_, which the later steps read.
 * write_reconciliations then goes through the families, writes one workbook for each that has
 * settings and all its chunks, and gathers counts and failures. What it learns about "others" is
 * handed to write_review_list, and the status lines are set last, under their mutex.
 */
#include <spdlog/spdlog.h>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "app/ewaybill_gui.h"
#include "harvest/output/date_text.h"
#include "platform/environment.h"
#include "platform/local_time.h"
#include "reconcile/books_settings.h"
#include "reconcile/report_bills.h"
#include "reconcile/review_window.h"

namespace {

std::string reconciliation_name(const std::string& family) {
    return "ewaybill_reconciliation_" + family + ".xlsx";
}

// The family's e-way bills as the harvest holds them: one part per chunk with data rows, in
// date order, as the chunks themselves.
std::vector<reconcile::EwayBill> harvested_bills(const harvest::HarvestStore& store,
                                                 std::size_t family, const books::ColumnMap& map,
                                                 reconcile::ReportUse use) {
    const std::string& name = store.families()[family];
    reconcile::ReportBills bills(name, map, use);
    const auto parts = store.row_parts(family);
    // Counts parts, not chunks, since a chunk without data rows has no part: if chunks 0 and 2
    // have rows and chunk 1 has none, chunk 2 takes parts[1]. Indexing by `c` would pair a header
    // with another chunk's rows.
    std::size_t part = 0;
    for (std::size_t c = 0; c < store.chunks().size(); ++c) {
        const harvest::RowView header = store.header_with_rows({family, c});
        if (!header.empty() && part < parts.size()) {
            const harvest::DateChunk& chunk = store.chunks()[c];
            bills.add(name + " report of " + chunk.start + " to " + chunk.end, header,
                      *parts[part++]);
        }
    }
    return bills.take();
}

}  // namespace

bool EWaybillGUI::use_books_settings() {
    // Cleared before the read, so a setting that is refused leaves no families from an earlier
    // call. Both members are assigned only after the whole read has succeeded.
    books_.clear();
    try {
        auto settings = reconcile::read_books_settings(
            [](const std::string& key) { return platform::get_env(key); }, output_dir);
        books_ = std::move(settings.families);
        ewb_map_ = std::move(settings.ewb_map);
    } catch (const std::exception& error) {
        spdlog::error("{}", error.what());
        updateStatusAndRaise(std::string("Invalid setting in config.env: ") + error.what());
        return false;
    }
    return true;
}

std::string EWaybillGUI::books_failed_line(const std::string& failed) {
    return "Not reconciled with the books: " + failed + " (see the log)";
}

std::string EWaybillGUI::books_line(std::size_t count) const {
    std::string names;
    for (const auto& [family, options] : books_) {
        names += (names.empty() ? "" : ", ") + reconciliation_name(family);
    }
    return "Documents needing a look: " + std::to_string(count) + " (" + names + ")";
}

// A family with chunks missing is left alone: its bills would show as missing in the books.
void EWaybillGUI::write_reconciliations() {
    // A retry writes the account's files again: its earlier failures are answered anew.
    std::erase_if(books_failures_, [this](const std::string& failure) {
        // With one account every entry goes. With several, only entries of the form pushed below,
        // "username family", go for the current account; the blank keeps account "ab" from
        // clearing the entries of "abc".
        return !several_accounts() || failure.starts_with(username + " ");
    });
    std::size_t to_look_at = 0;
    std::string failed;
    bool written = false;
    // Stays without a value unless "others" is reconciled below, which is different from an empty
    // set: that would mean no bill was found in the books.
    std::optional<std::set<std::string>> others_in_books;
    for (std::size_t f = 0; f < harvest_store_.families().size(); ++f) {
        const std::string& family = harvest_store_.families()[f];
        const auto found = books_.find(family);
        if (found == books_.end()) {
            continue;
        }
        const auto lacking = harvest_store_.lacking(f);
        if (!lacking.empty()) {
            spdlog::warn("Not reconciled with the books: {} lacks {} date chunk(s)", family,
                         lacking.size());
            continue;
        }
        const auto workbook = data_dir() / reconciliation_name(family);
        try {
            const reconcile::SummarySettings summary{family,
                                                     *harvest::parse_date_text(from_date_str),
                                                     *harvest::parse_date_text(to_date_str),
                                                     {}};
            reconcile::BooksOptions options = reconcile::for_account(found->second, username);
            // Replaces whatever range for_account returned with the run's own dates, so the
            // comparison and the summary cover the same days.
            options.settings.range = reconcile::DateRange{summary.from, summary.to};
            const auto reconciliation = write_books_reconciliation(
                harvested_bills(harvest_store_, f, ewb_map_, reconcile::ReportUse::reconciliation),
                options, summary, workbook);
            const std::size_t count = reconcile::documents_needing_a_look(reconciliation);
            spdlog::info("Reconciliation with the books saved: {} ({} {} a look)",
                         workbook.string(), count,
                         count == 1 ? "document needs" : "documents need");
            if (family == "others") {
                others_in_books = reconcile::bills_in_books(reconciliation);
            }
            // Reached only after the workbook call has returned, so a family that threw adds
            // nothing to the total. The catch is inside the loop, so the remaining families are
            // still tried.
            to_look_at += count;
            written = true;
        } catch (const std::exception& error) {
            spdlog::error("Could not reconcile {} with the books: {}", family, error.what());
            failed += (failed.empty() ? "" : ", ") + family;
            books_failures_.push_back(several_accounts() ? username + " " + family : family);
        }
    }
    // When no workbook was written, the account keeps the count of an earlier attempt, if it had
    // one.
    if (written) {
        look_counts_[username] = to_look_at;  // a retry's count replaces the earlier one
    }
    // Called even when no family was reconciled, because the list is built from the harvest
    // itself. It comes before the lock, so the mutex is not held while files are written, and
    // before review_tally_ is read for the status line.
    write_review_list(others_in_books);
    std::lock_guard lock(record_lines_mutex_);
    // One failed family is enough to show the failure line instead of the count, even if others
    // were written. With neither, books_line_ keeps its earlier text.
    if (!failed.empty()) {
        books_line_ = books_failed_line(failed);
    } else if (written) {
        books_line_ = books_line(to_look_at);
    }
    review_line_ = review_tally_.status_line();
}

// The others family's active bills still within the rejection window, whether the purchase
// register holds them when it was reconciled.
void EWaybillGUI::write_review_list(const std::optional<std::set<std::string>>& in_books) {
    const auto& families = harvest_store_.families();
    const auto others = std::find(families.begin(), families.end(), "others");
    // Without an "others" family in the harvest, the review files and the tally are left as they
    // are.
    if (others == families.end()) {
        return;
    }
    const auto csv = data_dir() / "ewaybill_to_review.csv";
    try {
        const auto now = platform::local_time(record_clock());
        const auto bills = reconcile::bills_to_review(
            harvested_bills(harvest_store_, static_cast<std::size_t>(others - families.begin()),
                            ewb_map_, reconcile::ReportUse::review),
            now, [&](const reconcile::EwayBill& bill) -> std::optional<bool> {
                // No value means the books were not compared for this family; answering false
                // would claim that the bill is absent from them.
                if (!in_books) {
                    return std::nullopt;
                }
                return in_books->contains(bill.ewb_no);
            });
        reconcile::write_review_files(csv, data_dir() / "ewaybill_to_review.xlsx", bills);
        // An empty list is passed on too, but only once the files are written: if anything above
        // throws, the tally is not updated.
        review_tally_.set(username, bills);
        if (!bills.empty()) {
            spdlog::info("Bills by others to review saved: {} ({})", csv.string(), bills.size());
        }
    } catch (const std::exception& error) {
        // A failure here is only logged; it enters neither books_failures_ nor the failure line.
        spdlog::warn("Could not list the bills by others to review: {}", error.what());
    }
}
