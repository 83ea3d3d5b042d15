// Several accounts in one run, and passwords from the keyring or the password panel.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "flow_fixture.h"

namespace flowtest {
namespace {

namespace fs = std::filesystem;

// Each line gives family, user, password, first day and last day. Both ranges cover five days,
// which makes one chunk per account. The comment and the blank line do not count as accounts, as
// the "of 2" in the statuses shows.
constexpr const char* two_accounts =
    "# two GSTINs\n"
    "outward,alice,pw-a,01/04/2024,05/04/2024\n"
    "\n"
    "inward,bob,pw-b,06/04/2024,10/04/2024\n";

class Accounts : public FlowFixture {
  protected:
    void SetUp() override {
        FlowFixture::SetUp();
        portal_->passwords = {{"alice", "pw-a"}, {"bob", "pw-b"}};
        portal_->otps = {{"alice", "111111"}, {"bob", "222222"}};
        // With rows that differ by user, a file that received the other account's rows cannot
        // match its expected CSV.
        portal_->rows_name_the_user = true;
    }
    // The person types the captcha, then the OTP, into the panels as they come.
    void log_in(const std::string& otp) {
        gui_->submit_captcha_code("x7Kq");
        // Submitting only queues work. The queue has to be run here so that the flow has reached
        // the OTP step before the code is handed in, and again afterwards so that the harvest goes
        // ahead.
        run_posts();
        gui_->submit_otp_code(otp);
        run_posts();
    }
    // Matches a whole record, not a part of one, so the text needs its level prefix, such as
    // "[ERROR] - ". Keep this in mind for checks that a record is absent: a slightly different
    // wording would satisfy them.
    bool has_record(const std::string& text) const {
        const Lines all = records();
        return std::find(all.begin(), all.end(), text) != all.end();
    }
    // Builds the file from the same rows the scripted portal serves for that chunk and user, so
    // the tests hold no copy of the row data.
    std::string expected_csv(const Chunk& chunk, const std::string& user) const {
        return csv_bytes(ScriptedPortal::header(), portal_->rows(chunk, user));
    }
};

// These repeat the families and dates of two_accounts and must change with it, as they select the
// expected rows and the chunk whose alerts are scripted.
const Chunk alice_chunk{"outward", "01/04/2024", "05/04/2024"};
const Chunk bob_chunk{"inward", "06/04/2024", "10/04/2024"};

TEST_F(Accounts, EachAccountLogsInHarvestsAndWritesIntoItsOwnFolder) {
    start(two_accounts);
    gui_->start_flow();
    run_posts();
    log_in("111111");
    // The first log_in has already carried alice through her harvest and brought up bob's captcha,
    // so his login can follow at once.
    log_in("222222");

    EXPECT_EQ(portal_->logins, (Lines{"alice", "bob"}));
    EXPECT_EQ(read_file(data_folder() / "alice" / "ewaybill_outward.csv"),
              expected_csv(alice_chunk, "alice"));
    EXPECT_EQ(read_file(data_folder() / "bob" / "ewaybill_inward.csv"),
              expected_csv(bob_chunk, "bob"));
    // With several accounts nothing is written straight into the data folder except the summary,
    // and neither account's family shows up in the other's folder.
    EXPECT_FALSE(fs::exists(data_folder() / "ewaybill_outward.csv"));
    EXPECT_FALSE(fs::exists(data_folder() / "alice" / "ewaybill_inward.csv"));
    // Equality with owner_all, not a test for its bits, so a single group or other permission
    // fails.
    EXPECT_EQ(fs::status(data_folder() / "bob").permissions() & fs::perms::all,
              fs::perms::owner_all);
    // One summary covers the whole run and sits above the account folders. The figures read as one
    // chunk fetched, none failed and five rows.
    EXPECT_EQ(read_file(data_folder() / "run_summary.csv"),
              "user,family,from,to,chunks fetched,chunks failed,rows,file\r\n"
              "alice,outward,01/04/2024,05/04/2024,1,0,5," +
                  (data_folder() / "alice" / "ewaybill_outward.csv").string() +
                  "\r\n"
                  "bob,inward,06/04/2024,10/04/2024,1,0,5," +
                  (data_folder() / "bob" / "ewaybill_inward.csv").string() + "\r\n");

    // The portal session of each account ends, in the one browser.
    ASSERT_EQ(launcher_->opened.size(), 1u);
    const auto& actions = opened_browser().actions;
    EXPECT_EQ(std::count(actions.begin(), actions.end(), "delete cookies"), 2);
    // The status names the account; the bar runs once over the whole run.
    EXPECT_NE(std::find(statuses.begin(), statuses.end(),
                        "Account 1 of 2: alice\nPlease enter the captcha..."),
              statuses.end());
    EXPECT_NE(std::find(statuses.begin(), statuses.end(),
                        "Account 2 of 2: bob\nPlease enter the captcha..."),
              statuses.end());
    ASSERT_FALSE(statuses.empty());
    EXPECT_EQ(statuses.back(), "Done: 2 accounts complete" + no_changes_line);
    // Two accounts share one bar, so the first value reported may be at most 50, and the bar must
    // not fall back when the second account starts.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    ASSERT_FALSE(progress.empty());
    EXPECT_LE(progress.front(), 50);
    EXPECT_EQ(progress.back(), 100);
    EXPECT_EQ(exits, std::vector<int>{0});
    EXPECT_EQ(gui_->window().retryButton(), nullptr);
}

TEST_F(Accounts, RejectedOtpRestartsOnlyThatAccountsLogin) {
    start(two_accounts);
    gui_->start_flow();
    run_posts();
    // The password is accepted before the OTP is judged, so this attempt already counts as a login
    // of alice. The next log_in begins with a captcha again, which is why alice stands twice in
    // the list and bob once.
    log_in("999999");  // refused
    log_in("111111");
    log_in("222222");
    EXPECT_EQ(portal_->logins, (Lines{"alice", "alice", "bob"}));
    EXPECT_EQ(launcher_->opened.size(), 1u);
    EXPECT_EQ(read_file(data_folder() / "alice" / "ewaybill_outward.csv"),
              expected_csv(alice_chunk, "alice"));
    ASSERT_FALSE(statuses.empty());
    EXPECT_EQ(statuses.back(), "Done: 2 accounts complete" + no_changes_line);
}

TEST_F(Accounts, FivePasswordRefusalsSkipTheAccountAndTheOthersGoOn) {
    // The portal now expects another password, so both the run file's pw-a and the typed ones are
    // refused.
    portal_->passwords["alice"] = "changed";
    start(two_accounts);
    gui_->start_flow();
    run_posts();
    // Try 1 uses pw-a and tries 2 to 5 use a typed password, five refusals in all with four
    // panels. Each try needs its own captcha, since the portal judges the password only when the
    // login is sent.
    for (int refusal = 1; refusal <= 5; ++refusal) {
        // After the run file's password, each try is one the person typed.
        if (refusal > 1) {
            ASSERT_NE(gui_->window().password_panel().entry, nullptr) << "refusal " << refusal;
            gui_->submit_password("still-wrong", false);
            run_posts();
        }
        gui_->submit_captcha_code("x7Kq");
        run_posts();
    }
    const auto& actions = opened_browser().actions;
    // The refused password of the run file must not be sent again on the later tries.
    EXPECT_EQ(std::count(actions.begin(), actions.end(), "type txt_password pw-a"), 1);
    EXPECT_TRUE(
        has_record("[ERROR] - Account alice skipped: the portal refused the password 5 "
                   "times"));
    // No step is needed to move on: the fifth refusal drops alice and the flow is already waiting
    // for bob's captcha.
    log_in("222222");
    EXPECT_EQ(portal_->logins, Lines{"bob"});
    EXPECT_EQ(read_file(data_folder() / "bob" / "ewaybill_inward.csv"),
              expected_csv(bob_chunk, "bob"));
    EXPECT_FALSE(fs::exists(data_folder() / "alice" / "ewaybill_outward.csv"));
    ASSERT_FALSE(statuses.empty());
    EXPECT_EQ(statuses.back(),
              "Done: 1 of 2 accounts complete; with errors: alice. See the log." + no_changes_line);
    EXPECT_TRUE(exits.empty());  // the window stays open for the person to read
    // A skipped account still gets its line: no chunk fetched, its one chunk counted as failed, no
    // rows and an empty file column.
    EXPECT_NE(read_file(data_folder() / "run_summary.csv")
                  .find("alice,outward,01/04/2024,05/04/2024,0,1,0,\r\n"),
              std::string::npos);
}

TEST_F(Accounts, FailedChunkGetsASecondPassWithoutAPress) {
    // Every attempt of the first pass is refused; the second pass is answered.
    portal_->go_alerts[alice_chunk] = {"Date range should not be more than 5 days.",
                                       "Date range should not be more than 5 days.",
                                       "Date range should not be more than 5 days."};
    start(two_accounts);
    gui_->start_flow();
    run_posts();
    log_in("111111");
    log_in("222222");
    // The failure of the first pass stays in the log, although the second pass makes the account
    // complete and the final status reports no error.
    EXPECT_TRUE(has_record("[ERROR] - Failed date chunks (1): outward 01/04/2024 to 05/04/2024"));
    EXPECT_EQ(read_file(data_folder() / "alice" / "ewaybill_outward.csv"),
              expected_csv(alice_chunk, "alice"));
    ASSERT_FALSE(statuses.empty());
    EXPECT_EQ(statuses.back(), "Done: 2 accounts complete" + no_changes_line);
}

TEST_F(Accounts, AttachingEndsThePortalSessionNotTheTabsSite) {
    launcher_->port_open = true;
    // The attached tab starts on another page. Were the cookies deleted before the portal is
    // opened, the first address recorded would be that page and not the portal's home.
    launcher_->attached_page = "elsewhere";
    start(two_accounts);
    gui_->start_flow();
    run_posts();
    // Deleted once the portal's page is open, so the portal's own cookies go.
    ASSERT_FALSE(portal_->cookies_deleted_on.empty());
    EXPECT_EQ(portal_->cookies_deleted_on.front(), ScriptedPortal::address("home"));
}

TEST_F(Accounts, AHarvestThatFailsSkipsTheAccountWhicheverStepStartedIt) {
    // No OTP: the captcha's login goes straight to the harvest, whose menu is missing.
    portal_->after_login = "mainmenu";
    // The missing menu makes the harvest fail inside the step that handles the captcha. That
    // failure must skip the account, not pass for a failed captcha, which would start the same
    // login again.
    portal_->menu_present = false;
    start(two_accounts);
    gui_->start_flow();
    run_posts();
    gui_->submit_captcha_code("x7Kq");
    run_posts();
    EXPECT_TRUE(has_record("[ERROR] - Account alice skipped: its harvest could not go on"));
    // Bob's login follows; alice's login is not tried again.
    EXPECT_EQ(portal_->logins, (Lines{"alice"}));
    gui_->submit_captcha_code("x7Kq");
    run_posts();
    EXPECT_EQ(portal_->logins, (Lines{"alice", "bob"}));
    // The same failure must not also be reported by the captcha step that happened to start the
    // harvest.
    EXPECT_FALSE(
        has_record("[ERROR] - Error during captcha submission: None of the elements "
                   "matching XPaths were found."));
}

TEST_F(Accounts, RunFileErrorNamesItsLineAndNothingStarts) {
    // The first line is valid and the second names 31 April. The whole file is refused before any
    // browser opens, so alice is not harvested either, and the dialog points to the line at fault.
    start("outward,alice,pw-a,01/04/2024,05/04/2024\ninward,bob,pw-b,31/04/2024,05/05/2024\n");
    EXPECT_EQ(exits, std::vector<int>{1});
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_NE(dialogs[0].find("line 2"), std::string::npos) << dialogs[0];
    EXPECT_TRUE(launcher_->opened.empty());
}

// An account's folder takes the taxpayer's files: made for its owner alone, and a folder
// that is not ours to change (reached through a link) or that cannot be made is told of.
TEST_F(Accounts, AccountFolderIsPrivateAndAFailureIsLogged) {
    const fs::path shared = home_ / "shared";
    fs::create_directories(shared);
    // Deliberately wider than the owner-only mode of an account folder, so a change made through
    // the link would show in the check below.
    fs::permissions(shared, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read,
                    fs::perm_options::replace);
    fs::create_directories(data_folder());
    // The link stands where alice's folder would be made, and the plain file on the next line
    // stands where bob's would be. Both must be there before the run starts.
    fs::create_directory_symlink(shared, data_folder() / "alice");
    std::ofstream(data_folder() / "bob") << "a file in the way";
    start(two_accounts);
    gui_->start_flow();
    run_posts();
    log_in("111111");

    // Setting the mode through the link would have closed the shared folder to the group and to
    // others; it must keep what it had.
    EXPECT_EQ(fs::status(shared).permissions() & fs::perms::all,
              fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
    EXPECT_TRUE(
        has_record("[ERROR] - Cannot create the account folder ~/Orvane/bob: Not a "
                   "directory"));
}

// Bob's ten days split into two chunks, 6 to 10 and 11 to 15 April, so a run can end halfway
// through his account. Carol's empty password does not matter here, because neither test that uses
// this file gets as far as her login.
constexpr const char* three_accounts =
    "outward,alice,pw-a,01/04/2024,05/04/2024\n"
    "inward,bob,pw-b,06/04/2024,15/04/2024\n"
    "others,carol,,01/04/2024,03/04/2024\n";

// A run that ends early writes its summary too, in place of the earlier run's: the accounts
// done, the one it ended in, and those never reached.
TEST_F(Accounts, CloseMidRunSummarisesTheAccountsItDidNotFinish) {
    const Chunk bob_second{"inward", "11/04/2024", "15/04/2024"};
    // Closes the window from inside the export of bob's second chunk, when his first is already
    // fetched and carol has not begun.
    portal_->on_export = [this, bob_second](ScriptedBrowser&, const Chunk& chunk) {
        if (chunk == bob_second) {
            gui_->close_window();
        }
    };
    start(three_accounts);
    // The check below compares the whole file, so it fails if the new summary is appended to this
    // text or not written at all.
    std::ofstream(data_folder() / "run_summary.csv") << "the summary of an earlier run";
    gui_->start_flow();
    run_posts();
    log_in("111111");
    log_in("222222");

    EXPECT_EQ(exits, std::vector<int>{0});
    // Only the first chunk's rows count, as the second was cut off.
    const auto bob_rows = portal_->rows({"inward", "06/04/2024", "10/04/2024"}, "bob").size();
    // The last column tells the three states apart: a finished account has its path, the one cut
    // off says "interrupted" and the later one "not reached". Chunks that were not fetched count
    // as failed, so bob has one of each and carol one failed.
    EXPECT_EQ(read_file(data_folder() / "run_summary.csv"),
              "user,family,from,to,chunks fetched,chunks failed,rows,file\r\n"
              "alice,outward,01/04/2024,05/04/2024,1,0,5," +
                  (data_folder() / "alice" / "ewaybill_outward.csv").string() +
                  "\r\n"
                  "bob,inward,06/04/2024,15/04/2024,1,1," +
                  std::to_string(bob_rows) +
                  ",interrupted\r\n"
                  "carol,others,01/04/2024,03/04/2024,0,1,0,not reached\r\n");
}

TEST_F(Accounts, CloseBeforeAnyHarvestMarksEveryAccount) {
    start(three_accounts);
    gui_->start_flow();
    run_posts();
    // The run is waiting for alice's captcha here, so she is the interrupted one although nothing
    // was fetched. Bob's two failed chunks are the two halves of his ten days.
    gui_->close_window();
    EXPECT_EQ(read_file(data_folder() / "run_summary.csv"),
              "user,family,from,to,chunks fetched,chunks failed,rows,file\r\n"
              "alice,outward,01/04/2024,05/04/2024,0,1,0,interrupted\r\n"
              "bob,inward,06/04/2024,15/04/2024,0,2,0,not reached\r\n"
              "carol,others,01/04/2024,03/04/2024,0,1,0,not reached\r\n");
}

// --- the password of an account whose run-file password is empty ---

struct PasswordCase {
    const char* name;
    // Prepares the in-memory keyring before the run: adds an entry, puts the keyring out of reach,
    // or leaves it empty.
    std::function<void(MemoryKeyring&)> keyring;
    std::string run_file_password;  // empty: from the keyring
    // What the person types into each password panel, in turn.
    Lines typed;
    // The state of the box, passed with each password typed in the case.
    bool remember = true;
    // The keyring's entry after the run; empty: none.
    std::string stored;
    // The full list expected, so an extra or repeated warning fails as well.
    Lines warnings;
};

// GoogleTest prints a parameter through this operator, so a failing case is shown by its name.
std::ostream& operator<<(std::ostream& out, const PasswordCase& c) {
    return out << c.name;
}

class PasswordSources : public FlowFixture, public testing::WithParamInterface<PasswordCase> {};

// One body serves all cases: it starts the run, answers as many panels as the case has typed
// passwords, sends a last captcha and then checks the login, the keyring, the warnings and the run
// file.
TEST_P(PasswordSources, LogInWithTheRightOneAndStoreOnlyAnAcceptedOne) {
    const PasswordCase& c = GetParam();
    portal_->passwords = {{"carol", "pw-c"}};
    c.keyring(*keyring_);
    const std::string run_file = "outward,carol," + c.run_file_password + ",09/04/2024,09/04/2024";
    start(run_file);
    // The keyring is called only from the flow's threads, never from the GUI thread's.
    on_worker([this] { gui_->start_flow(); });
    // With "wrong" and "pw-c" and no run-file password, the first panel is already up. The wrong
    // one is typed, the second round finds no panel and sends a captcha, and the refusal brings
    // the panel back for pw-c. With a run-file password even the first round has to send a
    // captcha. A case without typed passwords skips the loop.
    for (std::size_t panel = 0; panel < c.typed.size(); ++panel) {
        const std::string& typed = c.typed[panel];
        // A password the portal refuses brings the panel back after the login.
        if (gui_->window().password_panel().entry == nullptr) {
            on_worker([this] { gui_->submit_captcha_code("x7Kq"); });
        }
        ASSERT_NE(gui_->window().password_panel().entry, nullptr)
            << "no password panel for " << typed;
        ASSERT_NE(gui_->window().password_panel().remember, nullptr);
        // A keyring out of reach is not offered.
        EXPECT_EQ(gui_->window().password_panel().remember->isEnabled(), keyring_->reachable);
        EXPECT_EQ(statuses.back(), "Please enter the portal password.");
        // Only a refused password of the run file is named above the panel, and once.
        if (panel == 0 && !c.run_file_password.empty()) {
            ASSERT_NE(gui_->window().password_panel().notice, nullptr);
            EXPECT_EQ(gui_->window().password_panel().notice->text().toStdString(),
                      "The portal refused the password in login3.txt for carol.");
        } else {
            EXPECT_EQ(gui_->window().password_panel().notice, nullptr);
        }
        on_worker([this, &typed, &c] { gui_->submit_password(typed, c.remember); });
    }
    // Sends the password that should be accepted: the last one typed, or the keyring's when no
    // panel was needed.
    on_worker([this] { gui_->submit_captcha_code("x7Kq"); });
    EXPECT_EQ(gui_->window().password_panel().entry, nullptr);
    EXPECT_EQ(portal_->logins, Lines{"carol"});
    // The entry's key is the user and the portal's address joined by @. The cases write the same
    // key, so the two must change together.
    const auto entry = keyring_->entries.find("carol@https://portal.test/");
    EXPECT_EQ(entry == keyring_->entries.end() ? "" : entry->second, c.stored);
    Lines warnings;
    for (const auto& record : records()) {
        // Warnings about browser alerts are left out, so that the comparison covers the others
        // alone.
        if (record.starts_with("[WARNING]") && !record.starts_with("[WARNING] - Browser alert")) {
            warnings.push_back(record);
        }
    }
    EXPECT_EQ(warnings, c.warnings);
    for (const auto& record : records()) {
        // In every case pw-c is the password that works, and it may not appear in the log however
        // it was obtained.
        EXPECT_EQ(record.find("pw-c"), std::string::npos) << record;
    }
    // A refused password is sent once; what the person typed never reaches the run file.
    if (!c.run_file_password.empty()) {
        const auto& actions = opened_browser().actions;
        EXPECT_EQ(
            std::count(actions.begin(), actions.end(), "type txt_password " + c.run_file_password),
            1);
    }
    // Compared as a whole, so neither the typed password nor any other rewriting may touch the
    // file.
    EXPECT_EQ(read_file(data_folder() / "login3.txt"), run_file);
}

// Fields a case leaves out keep their defaults: no typed password, box ticked, nothing stored, no
// warnings. The case with kr-pw shows that a refused run-file password leads straight to the
// panel, and that an unticked box leaves the stored entry alone. The names become test names, so
// they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, PasswordSources,
    testing::Values(
        PasswordCase{
            .name = "keyring_entry_is_used_without_asking",
            .keyring = [](MemoryKeyring& k) { k.entries["carol@https://portal.test/"] = "pw-c"; },
            .stored = "pw-c"},
        PasswordCase{.name = "no_entry_asks_and_stores_after_the_accepted_login",
                     .keyring = [](MemoryKeyring&) {},
                     .typed = {"pw-c"},
                     .stored = "pw-c"},
        PasswordCase{.name = "unticked_box_stores_nothing",
                     .keyring = [](MemoryKeyring&) {},
                     .typed = {"pw-c"},
                     .remember = false},
        PasswordCase{.name = "refused_typed_password_is_asked_again_and_never_stored",
                     .keyring = [](MemoryKeyring&) {},
                     .typed = {"wrong", "pw-c"},
                     .stored = "pw-c"},
        PasswordCase{
            .name = "refused_stored_password_is_asked_and_replaced",
            .keyring = [](MemoryKeyring& k) { k.entries["carol@https://portal.test/"] = "old-pw"; },
            .typed = {"pw-c"},
            .stored = "pw-c"},
        PasswordCase{.name = "refused_run_file_password_is_asked_and_stored_if_ticked",
                     .keyring = [](MemoryKeyring&) {},
                     .run_file_password = "old-pw",
                     .typed = {"pw-c"},
                     .stored = "pw-c"},
        PasswordCase{
            .name = "refused_run_file_password_asks_without_the_keyring",
            .keyring = [](MemoryKeyring& k) { k.entries["carol@https://portal.test/"] = "kr-pw"; },
            .run_file_password = "old-pw",
            .typed = {"wrong", "pw-c"},
            .remember = false,
            .stored = "kr-pw"},
        PasswordCase{.name = "keyring_out_of_reach_asks_warns_once_and_stores_nothing",
                     .keyring = [](MemoryKeyring& k) { k.reachable = false; },
                     .typed = {"wrong", "pw-c"},
                     .warnings = {"[WARNING] - The system keyring cannot be reached: no Secret "
                                  "Service on the bus. Passwords are asked and not stored."}}),
    [](const testing::TestParamInfo<PasswordCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace flowtest
