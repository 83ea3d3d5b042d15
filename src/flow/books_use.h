#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "books/column_names.h"
#include "reconcile/books_reconciliation.h"
#include "reconcile/review_window.h"

namespace harvest {
class ChunkAnswers;
}

namespace flow {

struct Account;
class StatusSink;

// The account whose harvest is reconciled, and where its workbooks go.
struct ReconciledAccount {
    const Account& account;
    bool several_accounts = false;
    std::filesystem::path folder;
};

// The books' use: each family's register and how to read it and the report, the
// reconciliation after a harvest, and the documents needing a look. Flow threads only, but
// for the status line, which any thread reads.
class BooksUse {
  public:
    using WallClock = std::function<std::chrono::system_clock::time_point()>;

    // A relative register path is taken from `output_dir`, beside config.env; `clock`, when
    // given, tells which bills by others are still within their rejection window.
    BooksUse(std::filesystem::path output_dir, StatusSink& status, WallClock clock);

    // BOOKS_OUTWARD, BOOKS_INWARD, BOOKS_OTHERS and how to read them; false (with the status)
    // for a bad one.
    bool use_settings();
    // A new account: its status line starts afresh.
    void begin_account();
    // Each family with a register and every chunk fetched, against that register; then the
    // bills by others to review, marked when the others' register holds them. A family with
    // chunks missing is left alone: its bills would show as missing in the books.
    void write_reconciliations(const harvest::ChunkAnswers& answers, const ReconciledAccount& who);
    // A reconciliation of this run could not be written.
    bool failed() const { return !failures_.empty(); }
    // The run has ended: the status line speaks of the whole run.
    void end_of_run();
    // The documents needing a look, or what failed, after a "\n"; any thread.
    std::string status_line() const;

  private:
    // The reconciliation of one family, written to its workbook.
    reconcile::Reconciliation reconcile_family(const harvest::ChunkAnswers& answers,
                                               std::size_t family,
                                               const reconcile::BooksOptions& options,
                                               const ReconciledAccount& who);
    void write_review_list(const harvest::ChunkAnswers& answers, const ReconciledAccount& who,
                           const std::optional<std::set<std::string>>& in_books);
    std::string line(std::size_t count) const;
    void set_line(std::string line);

    std::filesystem::path output_dir_;
    StatusSink& status_;
    WallClock clock_;
    std::map<std::string, reconcile::BooksOptions, std::less<>> books_;
    books::ColumnMap ewb_map_;
    std::vector<std::string> failures_;               // "family", or "account family"
    std::map<std::string, std::size_t> look_counts_;  // per account reconciled
    reconcile::ReviewTally review_tally_;             // the bills by others to review
    mutable std::mutex line_mutex_;
    std::string line_;
    std::string review_line_;
};

}  // namespace flow
