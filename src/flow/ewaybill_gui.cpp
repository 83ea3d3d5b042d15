/*
 * Brings the application up inside the constructor: it starts the toolkit, connects the parts with
 * callables, prepares the data folder, reads login3.txt, builds the window and then, as the
 * options ask, starts the worker and runs the event loop. A fatal start-up error goes through
 * show_error_dialog and end_process, which sets ended_ so that the constructor can stop when the
 * exit was replaced. The remaining methods mostly forward to the parts, and safe_after hands work
 * to the event loop.
 */
#include "flow/ewaybill_gui.h"

#include <spdlog/spdlog.h>
#include <QApplication>

#include <exception>
#include <system_error>

#include "flow/signal_close.h"
#include "flow/toolkit.h"
#include "harvest/download_mark.h"
#include "harvest/output/temporary_files.h"
#include "harvest/session_ended.h"
#include "keyring/password_store.h"
#include "platform/home_folder.h"
#include "platform/private_files.h"
#include "platform/process_exit.h"
#include "portal/browser_launcher.h"
#include "portal/pauser.h"
#include "settings/driver_search.h"
#include "settings/logging.h"

// Members are built in the header's order, not this list's. options_ leads the private ones
// because later initialisers read it once the parameter has been moved from, and parts such as
// reporter_ and browser_ stand before those that take them. With run_event_loop set, a start-up
// that succeeds returns only once the loop has ended.
EWaybillGUI::EWaybillGUI(int& argc, char** argv, LaunchOptions options)
    : output_dir(platform::home_folder() / "Orvane"),
      options_(std::move(options)),
      pauser_(options_.pauser ? options_.pauser : std::make_shared<portal::SleepingPauser>()),
      launcher_(options_.launcher ? options_.launcher
                                  : std::make_shared<portal::ChromeDriverLauncher>()),
      password_store_(options_.password_store ? options_.password_store
                                              : std::make_shared<keyring::SystemKeyring>()),
      window_(is_quit, options_.show_error),
      reporter_(window_, options_.on_status, options_.on_progress),
      diagnosis_(browser_, options_.wall_clock),
      accounts_(output_dir, reporter_),
      passwords_(*password_store_, diagnosis_),
      start_(browser_, *launcher_, *pauser_, reporter_),
      pages_(browser_, *pauser_, reporter_, diagnosis_),
      record_(output_dir, reporter_, options_.wall_clock),
      books_(output_dir, reporter_, options_.wall_clock) {
    settings::setup_logging();
    // argc may be 0 and argv[0] null; either case passes an empty string instead of a null
    // pointer.
    program_folder = settings::program_folder_of(argc > 0 && argv[0] != nullptr ? argv[0] : "");
    owned_application_ = flow::start_toolkit(argc, argv);
    window_.use_application(qobject_cast<QApplication*>(QApplication::instance()));
    wire_parts();

    // Its owner's alone when made here; a folder made before keeps the mode it was given.
    std::error_code error;
    platform::create_private_folder(output_dir, error);
    if (error) {
        spdlog::error("Cannot create data folder {}: {}", output_dir.string(), error.message());
        show_error_dialog("Error", "Cannot create the data folder:\n" + output_dir.string() +
                                       "\n\nError details: " + error.message());
        end_process(1);
        // Reached only when options_.exit_process replaced the exit and returned; the steps below
        // need the data folder.
        return;
    }
    for (const auto& stale : harvest::remove_stale_temporary_files(output_dir)) {
        spdlog::info("Removed a temporary file that an earlier run left: {}", stale.string());
    }
    for (const auto& stale :
         harvest::remove_stale_downloads(output_dir, platform::home_folder() / "Downloads")) {
        spdlog::info("Removed a download that an earlier run left: {}", stale.string());
    }

    load_credentials();
    // load_credentials returns nothing, so ended_ tells that it failed; the window title below
    // needs a loaded account.
    if (ended_) {
        return;
    }
    record_.load_driver();

    window_.build("E-Waybill - " + accounts_.current().module_name, [this] { close_window(); });
    // The program itself only: in-process tests keep the usual handlers.
    if (options_.run_event_loop) {
        close_window_on_signals();
    }
    if (options_.start_worker) {
        start_processing_thread();
    }
    if (options_.run_event_loop) {
        // Only close_window ends the program; a dismissed dialog must not end the loop.
        QApplication::setQuitOnLastWindowClosed(false);
        QApplication::exec();
    }
}

EWaybillGUI::~EWaybillGUI() {
    // Destroying a std::thread that is still joinable calls std::terminate.
    // start_processing_thread detaches at once, so this matters only if the public mainThread was
    // given another thread.
    if (mainThread.joinable()) {
        mainThread.detach();
    }
}

// What each part asks of the others, given as callables so that no part holds another.
void EWaybillGUI::wire_parts() {
    reporter_.read_from({
        [this] { return accounts_.title(); },
        [this] {
            // The record's and the books' lines are joined as they come, while the notice below
            // brings its own line break, so it stands last.
            std::string lines = record_.status_lines() + books_.status_line();
            // Until the new login, every step says why the person logs in again.
            if (harvest_.waits_for_login()) {
                lines += std::string("\n") + harvest::session_ended_notice;
            }
            return lines;
        },
        [this](int account_value) { return accounts_.bar_value(account_value); },
    });
    // passwords_ was built with diagnosis_, so the way back is a callable. Folder and password are
    // worked out when asked for, and so follow a change of account.
    diagnosis_.read_from({[this] { return accounts_.data_dir() / "diagnostics"; },
                          [this] { return passwords_.password(); }});
}

void EWaybillGUI::load_credentials() {
    const std::filesystem::path path = output_dir / "login3.txt";
    std::error_code error;
    // With an error code, exists answers false instead of throwing, so a path that cannot be
    // checked is reported as missing too.
    if (!std::filesystem::exists(path, error)) {
        spdlog::error("login3.txt not found at {}", path.string());
        show_error_dialog("Error",
                          "Configuration file 'login3.txt' is missing!\n\nPlease make sure it "
                          "exists at:\n" +
                              path.string());
        end_process(1);
        return;
    }
    try {
        // The accounts must be loaded before the first, index 0, can begin; a standard exception
        // from either step ends in the dialog below.
        accounts_.load(path);
        begin_account(0);
        if (accounts_.several()) {
            spdlog::info("Loaded from login3.txt: {} accounts", accounts_.count());
        } else {
            spdlog::info("Loaded from login3.txt: Module={}, User={}",
                         accounts_.current().module_name, accounts_.current().username);
        }
    } catch (const std::exception& e) {
        spdlog::error("Error reading login3.txt: {}", e.what());
        show_error_dialog(
            "Error", std::string("Failed to read 'login3.txt'!\n\nError details: ") + e.what());
        end_process(1);
    }
}

bool EWaybillGUI::check_run_dates() {
    return accounts_.check_run_dates();
}

void EWaybillGUI::resolve_browser_settings() {
    start_.resolve_settings(output_dir / "config.env", program_folder);
}

void EWaybillGUI::start_processing_thread() {
    mainThread = std::thread([this] {
        // An exception that leaves a thread's function calls std::terminate, so both handlers are
        // needed: the first logs the message, the second takes whatever does not derive from
        // std::exception. Either way the window stays open.
        try {
            start_flow();
        } catch (const std::exception& e) {
            spdlog::critical("start_flow ended with an uncaught error: {}", e.what());
        } catch (...) {
            spdlog::critical("start_flow ended with an uncaught error");
        }
    });
    mainThread.detach();
}

void EWaybillGUI::close_window_on_signals() {
    flow::close_on_signals(window_.Window(), [this](int exit_status) {
        // Posted, as the shutdown deletes the signals' notifier with the window.
        safe_after([this, exit_status] { close_window(exit_status); });
    });
}

// The callable runs as soon as the event loop is free.
void EWaybillGUI::safe_after(std::function<void()> fn) {
    window_.post(std::move(fn));
}

void EWaybillGUI::updateStatus(const std::string& text) {
    reporter_.updateStatus(text);
}

void EWaybillGUI::updateStatusAndRaise(const std::string& text) {
    reporter_.updateStatusAndRaise(text);
}

void EWaybillGUI::updateProgressBar(int value) {
    reporter_.updateProgressBar(value);
}

void EWaybillGUI::show_error_dialog(const std::string& title, const std::string& text) {
    window_.show_error_dialog(title, text);
}

void EWaybillGUI::save_page_for_diagnosis(const std::string& step) {
    diagnosis_.save(step);
}

void EWaybillGUI::end_process(int status) {
    // Set before the replacement runs, since that one may return and the constructor then reads
    // the flag.
    ended_ = true;
    if (options_.exit_process) {
        options_.exit_process(status);
        return;
    }
    platform::exit_immediately(status);
}
