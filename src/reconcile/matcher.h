#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "reconcile/reconciliation.h"

namespace reconcile {

// Pairs a reconciliation's e-way bills with its book documents and writes its rows (see
// reconcile()). The books and bills of one normalised number form a group, matched on its own.
class Matcher {
  public:
    explicit Matcher(Reconciliation& result);
    void run();

  private:
    struct Group {
        std::vector<std::size_t> books;  // active ones, by date
        std::vector<std::size_t> bills;  // active ones, in bills order
        bool several_files = false;
    };
    enum class BookState : std::uint8_t { active, note, left_out };
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    void sort_out_books();
    void sort_out_bills();
    void group_by_number();
    void match_number_and_gstin(const Group& group);
    void match_number_alone(const Group& group);
    // The group's book nearest in date to `bill` within `days` that `takes` it, or kNone.
    template <typename Takes>
    std::size_t nearest_book(const Group& group, std::size_t bill, int days, Takes takes) const;
    int days_apart(std::size_t book, std::size_t bill) const;

    void write_rows();
    void write_book_row(std::size_t book);
    void write_lone_bill(std::size_t bill, Bucket bucket);
    void sum_bills(ReconciledRow& row) const;
    void mark_flags(ReconciledRow& row) const;
    static void choose_bucket(ReconciledRow& row);

    Reconciliation& r_;
    std::vector<BookState> book_state_;
    std::vector<bool> bill_active_;
    std::unordered_map<std::string, Group> groups_;
    std::vector<const Group*> bill_group_;
    std::vector<const Group*> book_group_;
    std::vector<std::size_t> bill_book_;  // the book each bill went to, or kNone
    std::vector<std::vector<std::size_t>> book_bills_;
    std::vector<bool> number_alone_;
};

}  // namespace reconcile
