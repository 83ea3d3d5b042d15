// The books' use on its own: which families are reconciled after a harvest, what the status
// line says of them, and how a retry or another account answers an earlier failure.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "flow/accounts.h"
#include "flow/books_use.h"
#include "harvest/chunk_answers.h"
#include "harvest_table_text.h"
#include "parts_support.h"

namespace {

using harvest::TableResult;

constexpr const char* looked_at =
    "\nDocuments needing a look: 1 (ewaybill_reconciliation_outward.xlsx)";
constexpr const char* not_reconciled = "\nNot reconciled with the books: outward (see the log)";

// Two bills; the books hold the second with another value.
TableResult report() {
    // Bill 341001047 is 1,120.50 here and in the register; bill 341002047 is 2,120.50 here and
    // 9,120.50 there.
    return {TableResult::Kind::table, harvest::rows_of({{"EWB No", "EWB Date", "Value"}}),
            harvest::rows_of({{"341001047", "01/04/2024", "1,120.50"},
                              {"341002047", "02/04/2024", "2,120.50"}})};
}

// Answers both chunks of a single family, so a test picks by its arguments whether the family is
// fully fetched.
harvest::ChunkAnswers answers(const std::string& family, TableResult first, TableResult second) {
    harvest::ChunkAnswers answers({family},
                                  {{"01/04/2024", "05/04/2024"}, {"06/04/2024", "10/04/2024"}});
    answers.answer({0, 0}, std::move(first));
    answers.answer({0, 1}, std::move(second));
    return answers;
}

class BooksPart : public partstest::ScratchFolder {
  protected:
    // For account u1 the pattern names u1sales.csv, the file write_register() makes. Only outward
    // gets a register, which is why the inward case below is left alone.
    void SetUp() override {
        ScratchFolder::SetUp();
        // Relative: taken from the data folder.
        setenv("BOOKS_OUTWARD", "{account}sales.csv", 1);
        // The report has no GSTIN column, so the bill number stands in for it, and the register
        // repeats that number under GSTIN/UIN. Value serves as both taxable and total for the same
        // reason.
        setenv("BOOKS_EWB_MAP", "doc=EWB No,date=EWB Date,gstin=EWB No,taxable=Value,total=Value",
               1);
    }
    void TearDown() override {
        // The environment belongs to the process, so a setting left behind would reach later
        // tests. BOOKS_TOLERANCE is set by one test alone, and unsetting a name that is not set
        // does no harm.
        for (const char* name : {"BOOKS_OUTWARD", "BOOKS_EWB_MAP", "BOOKS_TOLERANCE"}) {
            unsetenv(name);
        }
        ScratchFolder::TearDown();
    }
    void write_register(const std::string& account) {
        std::ofstream(folder_ / (account + "sales.csv"))
            << "Voucher No.,Date,GSTIN/UIN,Taxable Value,Invoice Value\n"
               "341001047,01/04/2024,341001047,\"1,120.50\",\"1,120.50\"\n"
               "341002047,02/04/2024,341002047,\"9,120.50\",\"9,120.50\"\n";
    }
    flow::ReconciledAccount who(const flow::Account& account, bool several) const {
        return {account, several, folder_};
    }
    const flow::Account u1_{"outward", "u1", "", "01/04/2024", "10/04/2024"};
    const flow::Account u2_{"outward", "u2", "", "01/04/2024", "10/04/2024"};
};

TEST_F(BooksPart, EachFamilyWithARegisterAndEveryChunkIsReconciled) {
    struct Case {
        const char* name;
        bool register_written;
        harvest::ChunkAnswers answers;
        std::string line;
        bool failed;
    };
    Case cases[] = {
        {"every chunk, the register read", true,
         answers("outward", report(), TableResult::no_record()), looked_at, false},
        {"a register that cannot be read", false,
         answers("outward", report(), TableResult::no_record()), not_reconciled, true},
        {"a chunk lacking: left alone", true, answers("outward", report(), TableResult::failed()),
         "", false},
        {"a family without a register", true, answers("inward", report(), TableResult::no_record()),
         "", false},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A register from an earlier case would let the unreadable case succeed.
        std::filesystem::remove(folder_ / "u1sales.csv");
        if (c.register_written) {
            write_register("u1");
        }
        // A new object for each case, since a failure is remembered within one.
        flow::BooksUse books(folder_, sink_, {});
        ASSERT_TRUE(books.use_settings());
        books.write_reconciliations(c.answers, who(u1_, false));
        EXPECT_EQ(books.status_line(), c.line);
        EXPECT_EQ(books.failed(), c.failed);
        // A workbook is expected only with its status line. The two cases that are left alone give
        // neither, and do not count as failures.
        EXPECT_EQ(std::filesystem::exists(folder_ / "ewaybill_reconciliation_outward.xlsx"),
                  c.line == looked_at);
        std::filesystem::remove(folder_ / "ewaybill_reconciliation_outward.xlsx");
    }
}

TEST_F(BooksPart, RetryAnswersTheAccountsEarlierFailureAnew) {
    flow::BooksUse books(folder_, sink_, {});
    ASSERT_TRUE(books.use_settings());
    const auto harvest = answers("outward", report(), TableResult::no_record());
    // No register exists yet, so this first attempt fails. The second, for the same account,
    // replaces that failure.
    books.write_reconciliations(harvest, who(u1_, false));
    EXPECT_TRUE(books.failed());
    write_register("u1");
    books.write_reconciliations(harvest, who(u1_, false));
    EXPECT_FALSE(books.failed());
    EXPECT_EQ(books.status_line(), looked_at);
}

TEST_F(BooksPart, WithSeveralAccountsAFailureStaysTheAccountsOwn) {
    flow::BooksUse books(folder_, sink_, {});
    ASSERT_TRUE(books.use_settings());
    const auto harvest = answers("outward", report(), TableResult::no_record());
    books.write_reconciliations(harvest, who(u1_, true));  // u1's register is missing
    // Starting the next account empties the status line but keeps u1's failure for the end of the
    // run.
    books.begin_account();
    EXPECT_EQ(books.status_line(), "");
    write_register("u2");
    books.write_reconciliations(harvest, who(u2_, true));
    EXPECT_EQ(books.status_line(), looked_at);
    EXPECT_TRUE(books.failed()) << "u1's failure is not answered by u2's success";
    // The closing line speaks of the whole run: it names the account beside the family and no
    // longer mentions u2's workbook.
    books.end_of_run();
    EXPECT_EQ(books.status_line(), "\nNot reconciled with the books: u1 outward (see the log)");
}

TEST_F(BooksPart, BadSettingStopsWithItsStatus) {
    // Set before use_settings(), which has to refuse a tolerance that is no number.
    setenv("BOOKS_TOLERANCE", "lots", 1);
    flow::BooksUse books(folder_, sink_, {});
    EXPECT_FALSE(books.use_settings());
    ASSERT_EQ(sink_.statuses.size(), 1u);
    // Only the beginning is compared, so the wording of the reason after the setting's name is
    // left open.
    EXPECT_TRUE(
        sink_.statuses[0].starts_with("raise: Invalid setting in config.env: "
                                      "BOOKS_TOLERANCE: "))
        << sink_.statuses[0];
}

}  // namespace
