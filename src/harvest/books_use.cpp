#include <spdlog/spdlog.h>

#include <array>
#include <exception>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "app/ewaybill_gui.h"
#include "books/register_reader.h"
#include "harvest/output/date_text.h"
#include "platform/environment.h"
#include "reconcile/report_bills.h"
#include "reconcile/tolerance.h"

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

books::ColumnMap column_map(const char* setting, std::span<const std::string_view> keys) {
    try {
        return books::parse_column_map(platform::get_env(setting).value_or(""), keys);
    } catch (const std::invalid_argument& error) {
        throw std::invalid_argument(std::string(setting) + ": " + error.what());
    }
}

}  // namespace

bool EWaybillGUI::use_books_settings() {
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
                options.register_file = output_dir / *path;
                books_.emplace(family, options);
            }
        }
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
        return !several_accounts() || failure.starts_with(username + " ");
    });
    std::size_t to_look_at = 0;
    std::string failed;
    bool written = false;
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
            reconcile::ReportBills bills(family, ewb_map_);
            // One part per chunk with data rows, in date order, as the chunks themselves.
            const auto parts = harvest_store_.row_parts(f);
            std::size_t part = 0;
            for (std::size_t c = 0; c < harvest_store_.chunks().size(); ++c) {
                const harvest::RowView header = harvest_store_.header_with_rows({f, c});
                if (!header.empty() && part < parts.size()) {
                    const harvest::DateChunk& chunk = harvest_store_.chunks()[c];
                    bills.add(family + " report of " + chunk.start + " to " + chunk.end, header,
                              *parts[part++]);
                }
            }
            const reconcile::SummarySettings summary{family,
                                                     *harvest::parse_date_text(from_date_str),
                                                     *harvest::parse_date_text(to_date_str),
                                                     {}};
            reconcile::BooksOptions options = found->second;
            options.register_file = account_register(options.register_file, username);
            const std::size_t count =
                write_books_reconciliation(bills.take(), options, summary, workbook);
            spdlog::info("Reconciliation with the books saved: {} ({} {} a look)",
                         workbook.string(), count,
                         count == 1 ? "document needs" : "documents need");
            to_look_at += count;
            written = true;
        } catch (const std::exception& error) {
            spdlog::error("Could not reconcile {} with the books: {}", family, error.what());
            failed += (failed.empty() ? "" : ", ") + family;
            books_failures_.push_back(several_accounts() ? username + " " + family : family);
        }
    }
    if (written) {
        look_counts_[username] = to_look_at;  // a retry's count replaces the earlier one
    }
    std::lock_guard lock(record_lines_mutex_);
    if (!failed.empty()) {
        books_line_ = books_failed_line(failed);
    } else if (written) {
        books_line_ = books_line(to_look_at);
    }
}
