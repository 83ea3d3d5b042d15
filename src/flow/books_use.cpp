#include "flow/books_use.h"

#include <spdlog/spdlog.h>

#include <array>
#include <exception>
#include <string_view>
#include <utility>

#include "books/register_reader.h"
#include "flow/accounts.h"
#include "flow/status_sink.h"
#include "harvest/chunk_answers.h"
#include "harvest/output/date_text.h"
#include "platform/environment.h"
#include "reconcile/report_bills.h"
#include "reconcile/tolerance.h"

namespace flow {

namespace {

constexpr std::array<std::pair<const char*, const char*>, 3> kRegisterSettings = {{
    {"outward", "BOOKS_OUTWARD"},
    {"inward", "BOOKS_INWARD"},
    {"others", "BOOKS_OTHERS"},
}};

// "{account}" in a register's path names each account's own register, for a run of several.
std::filesystem::path account_register(const std::filesystem::path& path,
                                       const std::string& account) {
    std::string text = path.string();
    constexpr std::string_view kAccount = "{account}";
    for (std::size_t at = 0; (at = text.find(kAccount, at)) != std::string::npos;
         at += account.size()) {
        text.replace(at, kAccount.size(), account);
    }
    return text;
}

std::string reconciliation_name(const std::string& family) {
    return "ewaybill_reconciliation_" + family + ".xlsx";
}

std::string failed_line(const std::string& failed) {
    return "Not reconciled with the books: " + failed + " (see the log)";
}

books::ColumnMap column_map(const char* setting, std::span<const std::string_view> keys) {
    try {
        return books::parse_column_map(platform::get_env(setting).value_or(""), keys);
    } catch (const std::invalid_argument& error) {
        throw std::invalid_argument(std::string(setting) + ": " + error.what());
    }
}

// The family's e-way bills: one part per chunk with data rows, in date order, as the chunks
// themselves.
reconcile::ReportBills report_bills(const harvest::ChunkAnswers& answers, std::size_t f,
                                    const books::ColumnMap& ewb_map) {
    const std::string& family = answers.families()[f];
    reconcile::ReportBills bills(family, ewb_map);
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
    return bills;
}

}  // namespace

BooksUse::BooksUse(std::filesystem::path output_dir, StatusSink& status)
    : output_dir_(std::move(output_dir)), status_(status) {}

bool BooksUse::use_settings() {
    books_.clear();
    try {
        reconcile::BooksOptions options;
        const auto tolerance = platform::get_env("BOOKS_TOLERANCE");
        if (tolerance && !tolerance->empty()) {
            try {
                options.settings.tolerance = reconcile::parse_tolerance(*tolerance);
            } catch (const std::invalid_argument& error) {
                throw std::invalid_argument(std::string("BOOKS_TOLERANCE: ") + error.what());
            }
        }
        options.register_options.sheet = platform::get_env("BOOKS_SHEET").value_or("");
        options.register_options.map = column_map("BOOKS_MAP", books::kRegisterColumnKeys);
        ewb_map_ = column_map("BOOKS_EWB_MAP", reconcile::kBillColumnKeys);
        for (const auto& [family, setting] : kRegisterSettings) {
            const auto path = platform::get_env(setting);
            if (path && !path->empty()) {
                // A relative path is taken from the data folder, beside config.env: the
                // program's working folder depends on how it was started.
                options.register_file = output_dir_ / *path;
                books_.emplace(family, options);
            }
        }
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
    return line_.empty() ? std::string() : "\n" + line_;
}

std::size_t BooksUse::reconcile_family(const harvest::ChunkAnswers& answers, std::size_t f,
                                       const reconcile::BooksOptions& options,
                                       const ReconciledAccount& who) {
    const std::string& family = answers.families()[f];
    const auto workbook = who.folder / reconciliation_name(family);
    reconcile::ReportBills bills = report_bills(answers, f, ewb_map_);
    const reconcile::SummarySettings summary{family,
                                             *harvest::parse_date_text(who.account.from_date_str),
                                             *harvest::parse_date_text(who.account.to_date_str),
                                             {}};
    reconcile::BooksOptions account_options = options;
    account_options.register_file = account_register(options.register_file, who.account.username);
    const std::size_t count =
        write_books_reconciliation(bills.take(), account_options, summary, workbook);
    spdlog::info("Reconciliation with the books saved: {} ({} {} a look)", workbook.string(), count,
                 count == 1 ? "document needs" : "documents need");
    return count;
}

void BooksUse::write_reconciliations(const harvest::ChunkAnswers& answers,
                                     const ReconciledAccount& who) {
    const std::string& username = who.account.username;
    // A retry writes the account's files again: its earlier failures are answered anew.
    std::erase_if(failures_, [&](const std::string& failure) {
        return !who.several_accounts || failure.starts_with(username + " ");
    });
    std::size_t to_look_at = 0;
    std::string failed;
    bool written = false;
    for (std::size_t f = 0; f < answers.families().size(); ++f) {
        const std::string& family = answers.families()[f];
        const auto found = books_.find(family);
        if (found == books_.end()) {
            continue;
        }
        const auto lacking = answers.lacking(f);
        if (!lacking.empty()) {
            spdlog::warn("Not reconciled with the books: {} lacks {} date chunk(s)", family,
                         lacking.size());
            continue;
        }
        try {
            to_look_at += reconcile_family(answers, f, found->second, who);
            written = true;
        } catch (const std::exception& error) {
            spdlog::error("Could not reconcile {} with the books: {}", family, error.what());
            failed += (failed.empty() ? "" : ", ") + family;
            failures_.push_back(who.several_accounts ? username + " " + family : family);
        }
    }
    if (written) {
        look_counts_[username] = to_look_at;  // a retry's count replaces the earlier one
    }
    if (!failed.empty()) {
        set_line(failed_line(failed));
    } else if (written) {
        set_line(line(to_look_at));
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
