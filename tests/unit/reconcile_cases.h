/*
 * Turns a table of hand-written cases into checks of reconcile(). A test fills a Case with books,
 * bills and the rows it expects; check() runs it, compares the rows in order and hands back the
 * Reconciliation so the test can look further. describe() words a row for the failure messages.
 */
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "reconcile/reconciliation.h"
#include "reconcile_test_documents.h"

namespace reconcile::test {

// What a row is expected to be: its bucket, its two sides and its flags.
struct Expected {
    Bucket bucket;
    std::optional<std::size_t> book;
    std::vector<std::size_t> bills;
    unsigned flags = 0;
};

struct Case {
    const char* name;
    std::vector<Document> books;
    std::vector<EwayBill> bills;
    std::vector<Expected> rows;
    Settings settings = {};
};

inline std::string describe(const ReconciledRow& row) {
    std::string text = std::string(bucket_name(row.bucket)) +
                       " book=" + (row.book ? std::to_string(*row.book) : "-") + " bills=";
    for (auto b : row.bills) {
        text += std::to_string(b) + " ";
    }
    return text + "flags=" + std::to_string(row.flags);
}

// Reconciles the case and compares every row; answers the result for further checks.
inline Reconciliation check(const Case& c) {
    SCOPED_TRACE(c.name);
    auto result = reconcile(c.books, c.bills, c.settings);
    EXPECT_EQ(result.rows.size(), c.rows.size());
    // With unequal counts the rows can't be paired by index, so the ones produced are printed as
    // failures and the comparison ends before an index could run past the shorter list.
    if (result.rows.size() != c.rows.size()) {
        for (const auto& row : result.rows) {
            ADD_FAILURE() << describe(row);
        }
        return result;
    }
    for (std::size_t i = 0; i < c.rows.size(); ++i) {
        const auto& got = result.rows[i];
        const auto& want = c.rows[i];
        SCOPED_TRACE("row " + std::to_string(i) + ": " + describe(got));
        EXPECT_EQ(got.bucket, want.bucket);
        EXPECT_EQ(got.book, want.book);
        EXPECT_EQ(got.bills, want.bills);
        EXPECT_EQ(got.flags, want.flags);
    }
    return result;
}

}  // namespace reconcile::test
