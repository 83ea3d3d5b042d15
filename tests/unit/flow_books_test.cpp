// The reconciliation with the books at a harvest's end: written beside the family's files and
// counted in the end status, or, with a register that cannot be read, a status that stays.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <QLineEdit>

#include "flow_fixture.h"

namespace flowtest {
namespace {

constexpr const char* april_run = "outward,user,secret,01/04/2024,12/04/2024";

// The scripted report's columns, named for the reconciliation: its number serves as the
// document's and the counterparty's, its one value as both amounts.
constexpr const char* report_columns =
    "doc=EWB No,date=EWB Date,gstin=EWB No,taxable=Value,total=Value";

class BooksRuns : public FlowFixture {
  protected:
    void SetUp() override {
        FlowFixture::SetUp();
        portal_->edit_rows = [](const Chunk&, std::vector<std::vector<std::string>>& rows) {
            for (auto& row : rows) {
                row[3] = "1,120.50";
            }
        };
        setenv("BOOKS_OUTWARD", register_file().c_str(), 1);
        setenv("BOOKS_EWB_MAP", report_columns, 1);
    }
    void TearDown() override {
        for (const char* name :
             {"BOOKS_OUTWARD", "BOOKS_OTHERS", "BOOKS_EWB_MAP", "BOOKS_TOLERANCE"}) {
            unsetenv(name);
        }
        FlowFixture::TearDown();
    }
    std::filesystem::path register_file() const { return home_ / "sales.csv"; }
    // The books as the portal's rows, the first document's value changed to `first_value`.
    void write_register(const std::string& first_value) {
        write_register(register_file(), rows_of(*portal_, april_chunks("outward")), first_value);
    }
    static void write_register(const std::filesystem::path& path,
                               const std::vector<std::vector<std::string>>& rows,
                               const std::string& first_value, const std::string& more = "") {
        std::ofstream out(path);
        out << "Voucher No.,Date,GSTIN/UIN,Taxable Value,Invoice Value\n" << more;
        for (std::size_t r = 0; r < rows.size(); ++r) {
            const std::string value = r == 0 ? first_value : "\"1,120.50\"";
            out << rows[r][0] << ',' << rows[r][1] << ',' << rows[r][0] << ',' << value << ','
                << value << '\n';
        }
    }
    void run_once() {
        start(april_run);
        on_worker([this] { gui_->start_flow(); });
        if (gui_->window().captcha_panel().captchaInput) {
            on_worker([this] { gui_->submit_captcha_code("x7Kq"); });
            on_worker([this] { gui_->submit_otp_code("246810"); });
        }
    }
    std::filesystem::path workbook() const {
        return data_folder() / "ewaybill_reconciliation_outward.xlsx";
    }
    bool has_record_starting(const std::string& start) const {
        const Lines all = records();
        return std::any_of(all.begin(), all.end(),
                           [&](const std::string& r) { return r.starts_with(start); });
    }
};

TEST_F(BooksRuns, TheHarvestEndsWithTheReconciliationAndItsCount) {
    write_register("\"1,620.50\"");
    run_once();
    ASSERT_TRUE(std::filesystem::exists(workbook()));
    const std::string csv = read_file(data_folder() / "ewaybill_reconciliation_outward.csv");
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 14) << csv;  // preamble, header, 12
    EXPECT_NE(csv.find("\nValue differs,341001047,"), std::string::npos) << csv;
    EXPECT_NE(csv.find("\nMatched,341012047,"), std::string::npos) << csv;
    const Lines all = records();
    EXPECT_EQ(std::count(all.begin(), all.end(),
                         "[INFO] - Reconciliation with the books saved: "
                         "~/Orvane/ewaybill_reconciliation_outward.xlsx (1 document needs a "
                         "look)"),
              1);
    EXPECT_EQ(statuses.back(), "Download Completed Successfully!" + no_changes_line +
                                   "\nDocuments needing a look: 1 "
                                   "(ewaybill_reconciliation_outward.xlsx)");
    EXPECT_EQ(exits, std::vector<int>{0});
}

TEST_F(BooksRuns, ARegisterThatCannotBeReadLeavesTheFilesAndAStatusThatStays) {
    write_register("twelve");
    run_once();
    EXPECT_TRUE(std::filesystem::exists(data_folder() / "ewaybill_outward.csv"));
    EXPECT_FALSE(std::filesystem::exists(workbook()));
    EXPECT_TRUE(has_record_starting("[ERROR] - Could not reconcile outward with the books: " +
                                    home_text(register_file().string()) + ", line 2"))
        << testing::PrintToString(records());
    EXPECT_EQ(statuses.back(),
              "Download Completed Successfully, but the books could not be reconciled. See the "
              "log." +
                  no_changes_line + "\nNot reconciled with the books: outward (see the log)");
    EXPECT_TRUE(exits.empty()) << "the window stays for the person to read";
}

// Each account's register, named by "{account}" in a setting relative to the data folder, and
// its reconciliation in the account's own folder; the end status counts them all.
TEST_F(BooksRuns, SeveralAccountsEachReconcileWithTheirOwnRegister) {
    portal_->passwords = {{"alice", "pw-a"}, {"bob", "pw-b"}};
    portal_->otps = {{"alice", "111111"}, {"bob", "222222"}};
    portal_->rows_name_the_user = true;
    const Chunk chunk{"outward", "01/04/2024", "05/04/2024"};
    // A relative path: from the data folder.
    std::filesystem::create_directories(data_folder() / "books");
    write_register(data_folder() / "books" / "alice.csv", portal_->rows(chunk, "alice"),
                   "\"9,999.00\"");
    write_register(data_folder() / "books" / "bob.csv", portal_->rows(chunk, "bob"),
                   "\"1,120.50\"");
    setenv("BOOKS_OUTWARD", "books/{account}.csv", 1);

    start("outward,alice,pw-a,01/04/2024,05/04/2024\noutward,bob,pw-b,01/04/2024,05/04/2024\n");
    on_worker([this] { gui_->start_flow(); });
    for (const char* otp : {"111111", "222222"}) {
        on_worker([this] { gui_->submit_captcha_code("x7Kq"); });
        on_worker([this, otp] { gui_->submit_otp_code(otp); });
    }
    for (const char* account : {"alice", "bob"}) {
        const auto folder = data_folder() / account;
        EXPECT_TRUE(std::filesystem::exists(folder / "ewaybill_reconciliation_outward.xlsx"));
        const std::string csv = read_file(folder / "ewaybill_reconciliation_outward.csv");
        EXPECT_EQ(csv.find("In books only"), std::string::npos) << account << ": " << csv;
        EXPECT_EQ(csv.find("Value differs") != std::string::npos, account == std::string("alice"))
            << account << ": " << csv;
    }
    EXPECT_FALSE(std::filesystem::exists(workbook()));
    ASSERT_FALSE(statuses.empty());
    EXPECT_TRUE(statuses.back().ends_with(
        "\nDocuments needing a look: 1 (ewaybill_reconciliation_outward.xlsx)"))
        << statuses.back();
    EXPECT_EQ(exits, std::vector<int>{0});
}

TEST_F(BooksRuns, ABadToleranceStopsTheRunBeforeTheBrowser) {
    write_register("\"1,120.50\"");
    setenv("BOOKS_TOLERANCE", "a little", 1);
    run_once();
    EXPECT_TRUE(launcher_->opened.empty());
    ASSERT_FALSE(statuses.empty());
    EXPECT_TRUE(statuses.back().starts_with("Invalid setting in config.env: BOOKS_TOLERANCE: "))
        << statuses.back();
}

// A register of the whole year: only its documents of the run's range and the margin days
// around it are reconciled, the rest left out of every sheet and count.
TEST_F(BooksRuns, AYearsRegisterIsReconciledOverTheRunsRangeAndMargin) {
    write_register(register_file(), rows_of(*portal_, april_chunks("outward")), "\"1,120.50\"",
                   "OLD-1,15/03/2024,X,1,1\nMARGIN-1,30/03/2024,X,1,1\nLATER-1,20/05/2024,X,1,1\n");
    run_once();
    const std::string csv = read_file(data_folder() / "ewaybill_reconciliation_outward.csv");
    EXPECT_NE(csv.find("\nIn books only,MARGIN-1,"), std::string::npos) << csv;
    EXPECT_EQ(csv.find("OLD-1"), std::string::npos) << csv;
    EXPECT_EQ(csv.find("LATER-1"), std::string::npos) << csv;
    EXPECT_EQ(statuses.back(), "Download Completed Successfully!" + no_changes_line +
                                   "\nDocuments needing a look: 1 "
                                   "(ewaybill_reconciliation_outward.xlsx)");
}

// Bills generated by others on the taxpayer's GSTIN in the last 72 hours (the clock stands at
// 30/04/2024 10:15): listed with the time each is deemed accepted, and whether the purchase
// register holds it; the end status counts them.
TEST_F(BooksRuns, BillsByOthersStillWithinTheRejectionWindowAreListed) {
    unsetenv("BOOKS_OUTWARD");
    const auto purchases = home_ / "purchases.csv";
    const Chunk chunk{"others", "26/04/2024", "30/04/2024"};
    auto rows = portal_->rows(chunk);
    ASSERT_EQ(rows.size(), 5u);
    write_register(purchases, {rows[2], rows[3]}, "\"1,120.50\"");  // 28 and 29 April
    setenv("BOOKS_OTHERS", purchases.c_str(), 1);
    start("others,user,secret,26/04/2024,30/04/2024");
    on_worker([this] { gui_->start_flow(); });
    on_worker([this] { gui_->submit_captcha_code("x7Kq"); });
    on_worker([this] { gui_->submit_otp_code("246810"); });

    const std::string review = read_file(data_folder() / "ewaybill_to_review.csv");
    EXPECT_EQ(review,
              "\xEF\xBB\xBFsep=,\n"
              "E-Way Bill No.,Generated,Reject By,Document No.,Document Date,Party GSTIN,"
              "Taxable Value,Total Value,Status,In Purchase Register\r\n" +
                  rows[2][0] + ",28/04/2024 00:00,01/05/2024 00:00," + rows[2][0] + ",28/04/2024," +
                  rows[2][0] + ",1120.50,1120.50,,Yes\r\n" + rows[3][0] +
                  ",29/04/2024 00:00,02/05/2024 00:00," + rows[3][0] + ",29/04/2024," + rows[3][0] +
                  ",1120.50,1120.50,,Yes\r\n" + rows[4][0] + ",30/04/2024 00:00,03/05/2024 00:00," +
                  rows[4][0] + ",30/04/2024," + rows[4][0] + ",1120.50,1120.50,,No\r\n");
    EXPECT_TRUE(std::filesystem::exists(data_folder() / "ewaybill_to_review.xlsx"));
    EXPECT_TRUE(has_record_starting(
        "[INFO] - Bills by others to review saved: ~/Orvane/ewaybill_to_review.csv (3)"));
    EXPECT_EQ(statuses.back(),
              "Download Completed Successfully!" + no_changes_line +
                  "\nDocuments needing a look: 3 (ewaybill_reconciliation_others.xlsx)"
                  "\nBills by others to review before they are deemed accepted: 3 (first by "
                  "01/05/2024 00:00)");
}

}  // namespace
}  // namespace flowtest
