#include "flow/books_use.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <exception>
#include <functional>
#include <optional>
#include <set>
#include <utility>

#include "flow/accounts.h"
#include "flow/status_sink.h"
#include "harvest/chunk_answers.h"
#include "harvest/output/date_text.h"
#include "platform/environment.h"
#include "platform/local_time.h"
#include "reconcile/books_settings.h"
#include "reconcile/report_bills.h"

namespace flow {

namespace {

std::string reconciliation_name(const std::string& family) {
    return "ewaybill_reconciliation_" + family + ".xlsx";
}

std::string failed_line(const std::string& failed) {
    return "Not reconciled with the books: " + failed + " (see the log)";
}

// The family's e-way bills: one part per chunk with data rows, in date order, as the chunks
// themselves.
std::vector<reconcile::EwayBill> report_bills(const harvest::ChunkAnswers& answers, std::size_t f,
                                              const books::ColumnMap& ewb_map,
                                              reconcile::ReportUse use) {
    const std::string& family = answers.families()[f];
    reconcile::ReportBills bills(family, ewb_map, use);
    const auto parts = answers.row_parts(f);
    std::size_t part = 0;
    for (std::size_t c = 0; c < answers.chunks().size(); ++c) {
        const harvest::RowView header = answers.header_with_rows({f, c});
        if (!header.empty() && part < parts.size()) {
            const harvest::DateChunk& chunk = answers.chunks()[c];
            bills.add(family + " report of " + chunk.start + " to " + chunk.end, header,
                      *parts[part++]);
        }
    }
    return bills.take();
}

// What one account's families with a register came to.
struct FamilyTally {
    std::size_t to_look_at = 0;
    std::string failed;  // the families that failed, for the status line
    bool written = false;
    std::optional<std::set<std::string>> others_in_books;
};

using ReconcileFamily =
    std::function<reconcile::Reconciliation(std::size_t, const reconcile::BooksOptions&)>;

// Family f reconciled into the tally; one lacking chunks is left alone. False when it failed.
bool add_family(FamilyTally& tally, const harvest::ChunkAnswers& answers, std::size_t f,
                const reconcile::BooksOptions& options, const ReconcileFamily& reconcile_one) {
    const std::string& family = answers.families()[f];
    const auto lacking = answers.lacking(f);
    if (!lacking.empty()) {
        spdlog::warn("Not reconciled with the books: {} lacks {} date chunk(s)", family,
                     lacking.size());
        return true;
    }
    try {
        const auto reconciliation = reconcile_one(f, options);
        tally.to_look_at += reconcile::documents_needing_a_look(reconciliation);
        if (family == "others") {
            tally.others_in_books = reconcile::bills_in_books(reconciliation);
        }
        tally.written = true;
        return true;
    } catch (const std::exception& error) {
        spdlog::error("Could not reconcile {} with the books: {}", family, error.what());
        tally.failed += (tally.failed.empty() ? "" : ", ") + family;
        return false;
    }
}

}  // namespace

BooksUse::BooksUse(std::filesystem::path output_dir, StatusSink& status, WallClock clock)
    : output_dir_(std::move(output_dir)), status_(status), clock_(std::move(clock)) {}

bool BooksUse::use_settings() {
    books_.clear();
    try {
        auto settings = reconcile::read_books_settings(
            [](const std::string& key) { return platform::get_env(key); }, output_dir_);
        books_ = std::move(settings.families);
        ewb_map_ = std::move(settings.ewb_map);
    } catch (const std::exception& error) {
        spdlog::error("{}", error.what());
        status_.updateStatusAndRaise(std::string("Invalid setting in config.env: ") + error.what());
        return false;
    }
    return true;
}

void BooksUse::begin_account() {
    set_line({});
}

std::string BooksUse::line(std::size_t count) const {
    std::string names;
    for (const auto& [family, options] : books_) {
        names += (names.empty() ? "" : ", ") + reconciliation_name(family);
    }
    return "Documents needing a look: " + std::to_string(count) + " (" + names + ")";
}

void BooksUse::set_line(std::string line) {
    std::lock_guard lock(line_mutex_);
    line_ = std::move(line);
}

std::string BooksUse::status_line() const {
    std::lock_guard lock(line_mutex_);
    std::string lines;
    for (const std::string* line : {&line_, &review_line_}) {
        if (!line->empty()) {
            lines += "\n" + *line;
        }
    }
    return lines;
}

reconcile::Reconciliation BooksUse::reconcile_family(const harvest::ChunkAnswers& answers,
                                                     std::size_t f,
                                                     const reconcile::BooksOptions& options,
                                                     const ReconciledAccount& who) {
    const std::string& family = answers.families()[f];
    const auto workbook = who.folder / reconciliation_name(family);
    const reconcile::SummarySettings summary{family,
                                             *harvest::parse_date_text(who.account.from_date_str),
                                             *harvest::parse_date_text(who.account.to_date_str),
                                             {}};
    reconcile::BooksOptions account_options = reconcile::for_account(options, who.account.username);
    account_options.settings.range = reconcile::DateRange{summary.from, summary.to};
    auto reconciliation = write_books_reconciliation(
        report_bills(answers, f, ewb_map_, reconcile::ReportUse::reconciliation), account_options,
        summary, workbook);
    const std::size_t count = reconcile::documents_needing_a_look(reconciliation);
    spdlog::info("Reconciliation with the books saved: {} ({} {} a look)", workbook.string(), count,
                 count == 1 ? "document needs" : "documents need");
    return reconciliation;
}

void BooksUse::write_reconciliations(const harvest::ChunkAnswers& answers,
                                     const ReconciledAccount& who) {
    const std::string& username = who.account.username;
    // A retry writes the account's files again: its earlier failures are answered anew.
    std::erase_if(failures_, [&](const std::string& failure) {
        return !who.several_accounts || failure.starts_with(username + " ");
    });
    const ReconcileFamily reconcile_one = [&](std::size_t f,
                                              const reconcile::BooksOptions& options) {
        return reconcile_family(answers, f, options, who);
    };
    FamilyTally tally;
    for (std::size_t f = 0; f < answers.families().size(); ++f) {
        const std::string& family = answers.families()[f];
        const auto found = books_.find(family);
        if (found != books_.end() && !add_family(tally, answers, f, found->second, reconcile_one)) {
            failures_.push_back(who.several_accounts ? username + " " + family : family);
        }
    }
    if (tally.written) {
        look_counts_[username] = tally.to_look_at;  // a retry's count replaces the earlier one
    }
    write_review_list(answers, who, tally.others_in_books);
    if (!tally.failed.empty()) {
        set_line(failed_line(tally.failed));
    } else if (tally.written) {
        set_line(line(tally.to_look_at));
    }
    std::lock_guard lock(line_mutex_);
    review_line_ = review_tally_.status_line();
}

// The others family's active bills still within the rejection window, whether the purchase
// register holds them when it was reconciled.
void BooksUse::write_review_list(const harvest::ChunkAnswers& answers, const ReconciledAccount& who,
                                 const std::optional<std::set<std::string>>& in_books) {
    const auto& families = answers.families();
    const auto others = std::find(families.begin(), families.end(), "others");
    if (others == families.end()) {
        return;
    }
    const auto csv = who.folder / "ewaybill_to_review.csv";
    try {
        const auto now = platform::local_time(std::chrono::floor<std::chrono::seconds>(
            clock_ ? clock_() : std::chrono::system_clock::now()));
        const auto bills = reconcile::bills_to_review(
            report_bills(answers, static_cast<std::size_t>(others - families.begin()), ewb_map_,
                         reconcile::ReportUse::review),
            now, [&](const reconcile::EwayBill& bill) -> std::optional<bool> {
                if (!in_books) {
                    return std::nullopt;
                }
                return in_books->contains(bill.ewb_no);
            });
        reconcile::write_review_files(csv, who.folder / "ewaybill_to_review.xlsx", bills);
        review_tally_.set(who.account.username, bills);
        if (!bills.empty()) {
            spdlog::info("Bills by others to review saved: {} ({})", csv.string(), bills.size());
        }
    } catch (const std::exception& error) {
        spdlog::warn("Could not list the bills by others to review: {}", error.what());
    }
}

void BooksUse::end_of_run() {
    if (!failures_.empty()) {
        std::string failed;
        for (const auto& failure : failures_) {
            failed += (failed.empty() ? "" : ", ") + failure;
        }
        set_line(failed_line(failed));
    } else if (!look_counts_.empty()) {
        std::size_t total = 0;
        for (const auto& [account, count] : look_counts_) {
            total += count;
        }
        set_line(line(total));
    }
}

}  // namespace flow
