#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "flow/accounts.h"
#include "flow/books_use.h"
#include "flow/browser_holder.h"
#include "flow/browser_start.h"
#include "flow/diagnosis_pages.h"
#include "flow/flow_lock.h"
#include "flow/harvest.h"
#include "flow/launch_options.h"
#include "flow/passwords.h"
#include "flow/portal_pages.h"
#include "flow/progress_window.h"
#include "flow/record_use.h"
#include "flow/reporter.h"

class QApplication;

// The one application object. Its methods are the flow's steps, each a short orchestration of
// the parts below, which hold the run's state. Threads: a "flow" thread is the worker that
// start_processing_thread starts, or the thread of a panel's press, which flow_lock runs one
// at a time; the GUI thread runs the event loop, owns every widget, and runs what is posted.
class EWaybillGUI {
  public:
    EWaybillGUI(int& argc, char** argv, LaunchOptions options = {});
    ~EWaybillGUI();
    EWaybillGUI(const EWaybillGUI&) = delete;
    EWaybillGUI& operator=(const EWaybillGUI&) = delete;

    // Run settings, posting and shutdown (ewaybill_gui.cpp, shutdown.cpp).
    void load_credentials();
    bool check_run_dates();
    void resolve_browser_settings();
    void start_processing_thread();
    void safe_after(std::function<void()> fn);
    void updateStatus(const std::string& text);
    void updateStatusAndRaise(const std::string& text);
    void updateProgressBar(int value);
    void show_error_dialog(const std::string& title, const std::string& text);
    // A stop that waits for the person; a second line when the portal could not be reached.
    // `shown`: the text is on the window already.
    void stop_with_status(const std::string& text, bool shown = false);
    // A step that cannot go on: stop_with_status, the page saved under `diagnosis_step` (when
    // given), and with several accounts the account skipped for `reason`.
    void skip_or_stop(const std::string& status, const std::string& reason,
                      const char* diagnosis_step = nullptr);
    // Ends the process: 128 + the signal's number for a signal.
    void close_window(int exit_status = 0);
    void close_window_on_signals();  // SIGINT, SIGTERM and SIGHUP from now on
    void save_page_for_diagnosis(const std::string& step);

    // Browser start-up and the login (start_steps.cpp, login_steps.cpp, panel_steps.cpp).
    void start_flow();
    void start_flow_reenter();
    void load_and_show_captcha();
    void show_captcha_ui(const QImage& picture);
    void refresh_captcha();
    void submit_captcha_code(const std::string& captcha_text);
    void reload_login_page();  // and a new captcha; throws when the browser cannot
    void clear_captcha_ui();
    void show_otp_ui();
    void submit_otp_code(const std::string& otp_text);
    void otp_refused(webdriver::Browser& driver, flow::NextStep next);
    void clear_otp_ui();
    void handle_mandatory_2fa();
    bool resolve_password();
    void show_password_ui(const std::string& notice = {});
    void submit_password(const std::string& typed, bool remember);
    void clear_password_ui();
    // A logged-in page: progress 60, out of a reports page, the harvest.
    void enter_harvest_from(webdriver::Browser& driver, const std::string& lowered_address);

    // The harvest (harvest_steps.cpp).
    void run_report_download();
    void navigate_to_page(const std::string& direction);
    harvest::TableResult extract_table_data(const std::string& start_dt, const std::string& end_dt);
    void retry_failed_chunks();
    void show_retry_ui();
    void clear_retry_ui();
    void keep_unfinished_rows();  // at a close, on the GUI thread: the partial files

    // The accounts (account_steps.cpp); no login when served whole or held by another run.
    bool account_ends_without_login();
    void stop_for_lost_lock();
    void finish_account();
    void skip_account(const std::string& reason);
    void restart_account_login();
    void browser_is_lost();

    // The parts, for the in-process tests.
    flow::ProgressWindow& window() { return window_; }
    flow::Accounts& accounts() { return accounts_; }
    flow::BrowserHolder& browser() { return browser_; }
    flow::BrowserStart& browser_start() { return start_; }

    std::atomic<bool> is_quit{false};  // set by close_window; read by every thread
    std::filesystem::path output_dir;  // ~/Orvane
    std::filesystem::path program_folder;
    std::thread mainThread;
    flow::FlowLock flow_lock;  // panel actions drive the one browser one at a time

  private:
    bool reuse_held_session();
    void start_browser();
    bool login_refused_by_alert(flow::CaptchaLogin::Alert alert);
    bool password_refused();
    bool go_on_after_login(webdriver::Browser& driver);
    bool start_new_harvest();
    void harvest_pending_chunks();
    bool fetch_family_chunks(std::size_t family);
    bool fetch_one_chunk(harvest::ChunkPlace place);
    void wait_for_new_login();
    void end_failed_harvest(const std::string& reason);
    void finish_harvest();
    void show_harvest_end();
    bool harvest_stopped() const { return is_quit || browser_lost_; }
    void begin_account(std::size_t index);
    void next_account(bool skipped);
    bool end_portal_session();
    void end_of_run();
    void write_summary_of_ended_run();
    void wire_parts();
    void end_process(int status);

    LaunchOptions options_;
    std::shared_ptr<portal::Pauser> pauser_;
    std::shared_ptr<portal::BrowserLauncher> launcher_;
    std::shared_ptr<keyring::PasswordStore> password_store_;
    std::unique_ptr<QApplication> owned_application_;
    flow::ProgressWindow window_;
    flow::Reporter reporter_;
    flow::BrowserHolder browser_;
    flow::DiagnosisPages diagnosis_;
    flow::Accounts accounts_;
    flow::Passwords passwords_;
    flow::BrowserStart start_;
    flow::PortalPages pages_;
    flow::Harvest harvest_;
    flow::RecordUse record_;
    flow::BooksUse books_;
    std::atomic<bool> browser_lost_{false};  // set with the shutdown it posts
    bool ended_ = false;                     // end_process ran (its test replacement returns)
};
