#pragma once

#include <QImage>
#include <QPointer>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/account_outcome.h"
#include "app/run_record.h"
#include "harvest/changes_files.h"
#include "harvest/harvest_progress.h"
#include "harvest/harvest_store.h"
#include "harvest/reuse_rule.h"
#include "harvest/table/table_result.h"
#include "login/flow_lock.h"
#include "login/password_panel.h"
#include "reconcile/books_reconciliation.h"
#include "reconcile/review_window.h"
#include "store/store_location.h"

class QApplication;
class QWidget;
class QLabel;
class QLineEdit;
class QPushButton;
class QProgressBar;

namespace webdriver {
class Browser;
}
namespace keyring {
class PasswordStore;
}
namespace record {
class HarvestRecord;
}
namespace store {
class AccountLock;
}
namespace portal {
class BrowserLauncher;
class DiagnosisSaver;
class Pauser;
}  // namespace portal

// How the object is started: the program uses the defaults; in-process tests build the
// window without the worker, the event loop or the real exit, and script the browser.
struct LaunchOptions {
    bool start_worker = true;
    bool run_event_loop = true;
    // Replaces the immediate process exit of close_window and of the run-file failures.
    std::function<void(int)> exit_process;
    // Answers the error dialogs in tests instead of showing them.
    std::function<void(const std::string& title, const std::string& text)> show_error;
    // Every fixed pause and the clock of every wait; sleeping ones when not given.
    std::shared_ptr<portal::Pauser> pauser;
    // The port probe and the opening of sessions; ChromeDriver when not given.
    std::shared_ptr<portal::BrowserLauncher> launcher;
    // Told, on the GUI thread, each status text and progress value as the window takes it.
    std::function<void(const std::string&)> on_status;
    std::function<void(int)> on_progress;
    // The system keyring's passwords; the Secret Service when not given.
    std::shared_ptr<keyring::PasswordStore> password_store;
    // The time that names the pages saved for diagnosis; the system clock when not given.
    std::function<std::chrono::system_clock::time_point()> wall_clock;
};

// The one application object: all state of a run and every step of its flow.
// Each method is defined beside its subsystem's own code (src/app, src/portal,
// src/login, src/harvest); all of them build into the one flow library.
class EWaybillGUI {
  public:
    EWaybillGUI(int& argc, char** argv, LaunchOptions options = {});
    ~EWaybillGUI();
    EWaybillGUI(const EWaybillGUI&) = delete;
    EWaybillGUI& operator=(const EWaybillGUI&) = delete;

    // --- run settings (src/app/run_settings.cpp) ---
    // Reads every account of the run file and takes the first one's fields.
    void load_credentials();
    bool check_run_dates();
    void resolve_browser_settings();

    // --- window, posting and shutdown (src/app/progress_window.cpp, posting.cpp, shutdown.cpp) ---
    void set_window_position();
    void start_processing_thread();
    void safe_after(std::function<void()> fn);
    void updateStatus(const std::string& text);
    // For a stop that leaves the window open and waits for the person: posts the status
    // and raises the window, so it is not left behind the browser.
    void updateStatusAndRaise(const std::string& text);
    // A stop of start-up or login that waits for the person: as updateStatusAndRaise, and when
    // the browser shows its own error page, a second line saying the portal could not be reached
    // (src/portal/stop_with_status.cpp). `shown`: the text is on the window already.
    void stop_with_status(const std::string& text, bool shown = false);
    // A step that cannot go on: stop_with_status, the page saved for diagnosis under
    // `diagnosis_step` (when given), and with several accounts the account skipped for `reason`.
    void skip_or_stop(const std::string& status, const std::string& reason,
                      const char* diagnosis_step = nullptr);
    void updateProgressBar(int value);
    // Ends the process with `exit_status` (128 + the signal's number for a signal).
    void close_window(int exit_status = 0);
    // GUI thread: the status line's new text; the line widens (rightwards, inside the
    // window) for a text longer than its usual width.
    void show_status_text(const std::string& text);
    void set_idle_layout();
    void set_panel_layout();
    // Puts the window above the others and gives it the keyboard, once (it does not stay on
    // top); the widget that has the window's focus takes the keys. GUI thread: the panels,
    // the error dialog and updateStatusAndRaise call it.
    void raise_window();
    // Shows the modal error dialog on the GUI thread; a worker waits until it is dismissed.
    void show_error_dialog(const std::string& title, const std::string& text);

    // --- browser start-up (src/portal/start_flow.cpp) ---
    void start_flow();

    // --- captcha login (src/login/captcha.cpp, captcha_panel.cpp) ---
    void start_flow_reenter();
    void load_and_show_captcha();
    void show_captcha_ui(const QImage& tk_image);
    void refresh_captcha();
    void _update_captcha_image();
    void submit_captcha_code(const std::string& captcha_text);
    // Opens the login page anew and shows a new captcha; throws when the browser cannot.
    void reload_login_page();
    void clear_captcha_ui();

    // --- OTP and two-factor pages (src/login/otp.cpp, otp_panel.cpp, two_factor.cpp) ---
    void show_otp_ui();
    void submit_otp_code(const std::string& otp_text);
    // The portal did not take the OTP: this account's login, or the whole run, again.
    void otp_refused(webdriver::Browser& driver);
    void clear_otp_ui();
    void handle_mandatory_2fa();
    // A logged-in page, after a login or at start-up: progress 60, out of a reports page, harvest.
    void enter_harvest_from(webdriver::Browser& driver, const std::string& lowered_address);

    // --- harvest (src/harvest/run_report_download.cpp, navigate.cpp, extract.cpp) ---
    // A new harvest, or the one that waited for a new login, from where it was.
    void run_report_download();
    void navigate_to_page(const std::string& direction);
    harvest::TableResult extract_table_data(const std::string& start_dt, const std::string& end_dt);
    // Fetches the chunks that failed their attempts again, in the same browser session, and
    // writes the files again (src/harvest/retry.cpp). Runs on the press's thread.
    void retry_failed_chunks();
    // GUI thread: the "Retry failed chunks" button under the error status (retry_panel.cpp).
    void show_retry_ui();
    void clear_retry_ui();
    // At shutdown, on the GUI thread: the rows of a harvest or retry that had not finished
    // go to partial files, never over the complete ones (src/harvest/partial_files.cpp).
    void keep_unfinished_rows();

    // --- the record of what was fetched (src/harvest/record_use.cpp) ---
    // SETTLED_AFTER_DAYS, REUSE_HOURS and FETCH_ALL; false (with the status) for a bad one.
    bool use_record_settings();
    // Main thread, once: the database driver that STORE_URL calls for (Qt keeps a driver in
    // the thread that loaded it, and flow threads come and go).
    void load_record_driver();
    std::filesystem::path record_file() const;  // ~/Orvane/ewaybill.db
    // Worker, at each account's start: its lock on the record, then, when the record holds
    // every chunk of the account, its harvest from the record alone, with no browser and no
    // login. True when the account needs no login (served, or left to another run).
    bool account_needs_no_login();

    // --- the reconciliation with the books (src/harvest/books_use.cpp) ---
    // BOOKS_OUTWARD, BOOKS_INWARD, BOOKS_OTHERS and how to read them; false (with the status)
    // for a bad one.
    bool use_books_settings();

    // --- several accounts in one run (src/app/accounts.cpp) ---
    bool several_accounts() const { return accounts.size() > 1; }
    // Where the account's files go: ~/Orvane, or ~/Orvane/{username} with several accounts.
    std::filesystem::path data_dir() const;
    // Worker: the account's fields into the members above, its folder, its status.
    void begin_account(std::size_t index);
    // Worker, once the account's harvest has ended (after its second pass of failed chunks):
    // its portal session ends, and the next account logs in or the run ends.
    void finish_account();
    // Worker: an account whose login cannot go on; the others go on.
    void skip_account(const std::string& reason);
    // Worker: the account's own login again, in the same browser.
    void restart_account_login();
    // Worker: ChromeDriver can no longer be reached; the program ends.
    void browser_is_lost();

    // --- password from the keyring (src/login/password.cpp) ---
    // Worker: true when `password` holds one; otherwise the password panel has been posted.
    bool resolve_password();
    // GUI thread. `notice`, when not empty, says above the panel why it asks.
    void show_password_ui(const std::string& notice = {});
    void submit_password(const std::string& typed, bool remember);
    void clear_password_ui();
    // Worker: the portal has accepted the login; a typed password to remember is stored.
    void store_accepted_password();
    // Worker: the portal refused the user name or password; true when the account goes on.
    bool password_refused();

    // --- pages of failed steps (src/portal/save_page_for_diagnosis.cpp) ---
    // Saves what the browser shows into ~/Orvane/diagnostics as "{stamp}-{step}.html" and
    // ".png", the password and every typed captcha and OTP blanked out; called inside a
    // step's failure handling, it never throws, never pauses and changes nothing else.
    void save_page_for_diagnosis(const std::string& step);
    // A captcha or OTP as it is typed into the portal, kept out of saved pages.
    void remember_typed_secret(const std::string& text);

    // The session in use; copied out under a short lock so close_window can end it
    // from the GUI thread while a worker holds its own reference.
    std::shared_ptr<webdriver::Browser> session() const;
    void set_driver(std::shared_ptr<webdriver::Browser> session);
    // The session a step drives; a step that finds none fails like a lost browser.
    std::shared_ptr<webdriver::Browser> require_session() const;
    // Puts a new session in `driver`. The one it replaces is not quit: it stays referred
    // to until the process ends, so a browser the user had open stays open.
    void replace_driver(std::shared_ptr<webdriver::Browser> session);
    // Keeps a session that never reached `driver` referred to, for the same reason.
    void let_go(std::shared_ptr<webdriver::Browser> session);

    portal::Pauser& pauser() const { return *pauser_; }
    void pause(double seconds) const;
    portal::BrowserLauncher& launcher() const { return *launcher_; }

    // --- state ---
    // Threads: "flow" is the worker that start_processing_thread starts, or the thread of a
    // panel's press, which FlowLock runs one at a time; "GUI" is the event loop's thread.
    // Set by close_window on the GUI thread; read by every thread.
    std::atomic<bool> is_quit{false};
    // Set while the object is built, read-only afterwards.
    std::filesystem::path output_dir;
    std::filesystem::path program_folder;  // directory part of argv[0]
    // Flow threads only (set while the object is built, then by the account steps); the
    // GUI thread reads `username` and `account_index` only for the panels they post.
    std::string module_name, username, password, from_date_str, to_date_str;
    // The run file's accounts in file order; the one in use is copied into the fields above.
    std::vector<app::RunRecord> accounts;
    std::size_t account_index = 0;
    // Flow threads only, from start_flow on.
    std::string chrome_driver_path;
    bool headless = false;
    // Portal addresses, set by start_flow from EWAYBILL_HOME_URL (portal/portal_addresses.h).
    std::string EWAYBILL_HOME_URL, EWAYBILL_LOGIN_URL, EWAYBILL_MAINMENU_URL;

    // GUI thread only (built before any flow thread starts).
    QApplication* application = nullptr;
    QWidget* Window = nullptr;
    QWidget* mainwindow = nullptr;
    QProgressBar* progressBar = nullptr;
    QLabel* processingLabel = nullptr;
    std::thread mainThread;

    // Panels (login), GUI thread only: each member names the widget built last under that
    // name.
    QPointer<QLabel> captchaImage;
    QPointer<QLabel> centerTitle;
    QPointer<QLineEdit> captchaInput;
    QPointer<QPushButton> refreshButton;
    QPointer<QPushButton> submitButton;
    QPointer<QLineEdit> otpInput;
    QPointer<QPushButton> retryButton;
    login::PasswordPanel password_panel;
    QImage _captcha_tk;
    std::mutex captcha_image_mutex;

    // Panel actions drive the one browser one at a time, in press order.
    login::FlowLock flow_lock;

  private:
    // Where the harvest stands: fetching chunks (an end now leaves partial files), saving
    // its CSV files (an end waits for them), or done with them.
    enum class HarvestPhase { none, fetching, saving, saved };

    // The run's families and date chunks, every chunk still to be fetched.
    bool start_new_harvest();
    // Fetches every chunk still to be fetched, then writes the files; the harvest's boundary.
    void harvest_pending_chunks();
    // The family's chunks still to be fetched, on its report page; false once the harvest
    // must stop.
    bool fetch_family_chunks(std::size_t family);
    bool fetch_one_chunk(harvest::ChunkPlace place);
    // The portal ended the session: a new login, after which the harvest goes on.
    void wait_for_new_login();
    // Whatever stops a harvest ends it here: partial files, then skip_or_stop.
    void end_failed_harvest(const std::string& reason);
    // The record, opened for the calling thread (a connection serves the thread that made
    // it); nothing once it has failed this run.
    std::unique_ptr<record::HarvestRecord> open_record();
    void record_cannot_be_used(const std::string& reason);
    // False when another run holds the account (and the account has been skipped or stopped).
    bool take_account_lock();
    bool serve_account_from_record();
    std::chrono::sys_seconds record_clock() const;
    // The new harvest's chunks that the record serves, answered from it.
    void take_chunks_from_record(harvest::HarvestStore& harvest);
    // A fetched chunk into the record; what changed since its previous fetch is kept.
    void record_fetched_chunk(const std::string& family, const harvest::DateChunk& chunk,
                              const harvest::TableResult& answer);
    void write_changes_files();
    static std::string changes_line(std::size_t count);
    // Each family with a register and every chunk fetched, against that register; then the
    // bills by others to review, marked when the others' register holds them.
    void write_reconciliations();
    void write_review_list(const std::optional<std::set<std::string>>& in_books);
    std::string books_line(std::size_t count) const;
    static std::string books_failed_line(const std::string& failed);
    // The status lines below every step: what the record served, what changed.
    void set_record_lines(std::string reuse, std::string changes);
    std::string record_lines() const;
    // Opens a browser (attached or launched) and shows the login page.
    void start_browser();
    // Writes the files of the fetched rows and shows how the harvest ended.
    void finish_harvest();
    void write_family_csv_files();
    void write_family_workbooks();
    void show_harvest_end();
    bool harvest_stopped() const { return is_quit || browser_lost_; }

    // The harvest's rows: written by flow threads and read at shutdown by the GUI thread,
    // both under the lock. Once the phase is `saved` nothing writes them until the same flow
    // thread starts the next harvest, so the workbooks are written without the lock.
    mutable std::mutex harvest_mutex_;
    harvest::HarvestStore harvest_store_;
    std::atomic<HarvestPhase> harvest_phase_{HarvestPhase::none};
    // Flow threads only: the chunks of the harvest's current pass (for the bar), the times
    // the portal ended the session, whether a workbook failed, the step the harvest is at.
    std::size_t pass_chunks_ = 0;
    int session_ends_ = 0;
    bool workbook_failed_ = false;
    std::string harvest_step_text_;
    // The harvest waits for a new login; read by the GUI thread for the status's last line.
    std::atomic<bool> relogin_pending_{false};
    // Set with the shutdown that an unreachable browser posts.
    std::atomic<bool> browser_lost_{false};
    std::atomic<bool> retry_running_{false};

    // The record, flow threads only: its settings and place, whether it failed this run (one
    // WARNING), this harvest's changes and whether they are complete, and the run's total.
    harvest::ReuseSettings reuse_settings_;
    std::optional<store::StoreLocation> record_location_;
    // The account's hold on the record: one run fetches an account at a time.
    std::unique_ptr<store::AccountLock> account_lock_;
    bool record_out_of_reach_ = false;
    std::vector<harvest::RunChange> run_changes_;
    bool changes_kept_ = false;
    std::size_t run_change_count_ = 0;
    bool changes_written_ = false;
    // Read by every status, from any flow thread.
    mutable std::mutex record_lines_mutex_;
    std::string record_reuse_line_;
    std::string record_changes_line_;
    std::string books_line_;
    std::string review_line_;

    // Read at the run's start: each family's register, how to read it and the report, and
    // how to match them. Flow threads only: the documents needing a look per account, and the
    // reconciliations that failed this run.
    std::map<std::string, reconcile::BooksOptions, std::less<>> books_;
    books::ColumnMap ewb_map_;
    std::vector<std::string> books_failures_;         // "family", or "account family"
    std::map<std::string, std::size_t> look_counts_;  // per account reconciled
    reconcile::ReviewTally review_tally_;             // the bills by others to review

    // Flow threads only: where the account's password comes from, and what became of each
    // account.
    enum class PasswordSource { run_file, keyring, typed };
    PasswordSource password_source_ = PasswordSource::run_file;
    bool remember_password_ = false;
    // A password was refused: the person types the next one, the keyring is not asked.
    bool ask_for_password_ = false;
    // Found once a run: the one WARNING is written, and a typed password is not stored.
    bool keyring_out_of_reach_ = false;
    // Why the next password panel asks, when it is not the first time for the account.
    std::string password_notice_;
    int password_refusals_ = 0;
    bool second_pass_done_ = false;
    std::vector<app::AccountOutcome> account_outcomes_;
    std::atomic<bool> run_ended_{false};  // the last account has ended
    void apply_account_fields(const app::RunRecord& record);
    void record_account_outcome(bool skipped);
    void next_account(bool skipped);
    // The account's portal session ends; false when the browser is lost.
    bool end_portal_session();
    void end_of_run();
    // GUI thread, at a close before end_of_run (src/app/ended_run_summary.cpp).
    void write_summary_of_ended_run();
    // "Account 2 of 5: {username}" while several accounts run; empty otherwise.
    std::string account_title() const;

    LaunchOptions options_;
    std::shared_ptr<portal::Pauser> pauser_;
    std::shared_ptr<portal::BrowserLauncher> launcher_;
    std::shared_ptr<keyring::PasswordStore> password_store_;
    mutable std::mutex driver_mutex_;
    // Read and replaced through session() / set_driver().
    std::shared_ptr<webdriver::Browser> driver;
    std::vector<std::shared_ptr<webdriver::Browser>> let_go_sessions_;
    std::unique_ptr<portal::DiagnosisSaver> diagnosis_saver_;
    std::mutex typed_secrets_mutex_;
    std::vector<std::string> typed_secrets_;
    std::unique_ptr<QApplication> owned_application_;
    bool ended_ = false;  // end_process ran (its test replacement returns)
    void build_window();
    // The exit of close_window and of the run-file failures (LaunchOptions::exit_process in tests).
    void end_process(int status);
};
