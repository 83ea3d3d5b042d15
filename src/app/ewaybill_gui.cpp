#include "app/ewaybill_gui.h"

#include <spdlog/spdlog.h>
#include <QApplication>
#include <QFont>
#include <QWidget>

#include <cstdlib>
#include <stdexcept>
#include <system_error>

#include "app/signal_close.h"
#include "harvest/output/temporary_files.h"
#include "keyring/password_store.h"
#include "platform/home_folder.h"
#include "platform/private_files.h"
#include "platform/process_exit.h"
#include "portal/browser_launcher.h"
#include "portal/diagnosis_saver.h"
#include "portal/pauser.h"
#include "record/account_record.h"
#include "settings/driver_search.h"
#include "settings/logging.h"
#include "store/account_lock.h"
#include "webdriver/browser.h"

namespace {

// Qt's notice that it chose its own runtime folder (XDG_RUNTIME_DIR unset, as under
// Xvfb or su) is no fault of the run: it is logged, but not as a warning.
bool is_expected_notice(const QString& text) {
    return text.startsWith(QStringLiteral("QStandardPaths: XDG_RUNTIME_DIR not set"));
}

// Qt's own messages become log records too, so standard error holds one format only.
void log_qt_message(QtMsgType type, const QMessageLogContext& /*context*/, const QString& text) {
    const std::string message = text.toStdString();
    if (type == QtWarningMsg && is_expected_notice(text)) {
        type = QtInfoMsg;
    }
    switch (type) {
        case QtDebugMsg:
            spdlog::debug("Qt: {}", message);
            break;
        case QtInfoMsg:
            spdlog::info("Qt: {}", message);
            break;
        case QtWarningMsg:
            spdlog::warn("Qt: {}", message);
            break;
        case QtCriticalMsg:
            spdlog::error("Qt: {}", message);
            break;
        case QtFatalMsg:
            spdlog::critical("Qt: {}", message);
            std::abort();
    }
}

// The window's positions were drawn for Helvetica, which Debian does not ship; Liberation
// Sans (fonts-liberation2) has the same character widths. A real Helvetica still wins.
void use_metric_compatible_helvetica() {
    QFont::insertSubstitution(QStringLiteral("Helvetica"), QStringLiteral("Liberation Sans"));
}

}  // namespace

EWaybillGUI::EWaybillGUI(int& argc, char** argv, LaunchOptions options)
    : options_(std::move(options)),
      pauser_(options_.pauser ? options_.pauser : std::make_shared<portal::SleepingPauser>()),
      launcher_(options_.launcher ? options_.launcher
                                  : std::make_shared<portal::ChromeDriverLauncher>()),
      password_store_(options_.password_store ? options_.password_store
                                              : std::make_shared<keyring::SystemKeyring>()),
      diagnosis_saver_(std::make_unique<portal::DiagnosisSaver>(options_.wall_clock)) {
    settings::setup_logging();
    qInstallMessageHandler(&log_qt_message);
    program_folder = settings::program_folder_of(argc > 0 && argv[0] != nullptr ? argv[0] : "");
    // The run-file dialogs need the toolkit before any window exists.
    if (QApplication::instance() == nullptr) {
        owned_application_ = std::make_unique<QApplication>(argc, argv);
    }
    application = qobject_cast<QApplication*>(QApplication::instance());
    QGuiApplication::setDesktopFileName(QStringLiteral("ewaybill"));
    use_metric_compatible_helvetica();

    set_driver(nullptr);
    is_quit = false;

    output_dir = platform::home_folder() / "Orvane";
    // Its owner's alone when made here; a folder made before keeps the mode it was given.
    std::error_code error;
    platform::create_private_folder(output_dir, error);
    if (error) {
        spdlog::error("Cannot create data folder {}: {}", output_dir.string(), error.message());
        show_error_dialog("Error", "Cannot create the data folder:\n" + output_dir.string() +
                                       "\n\nError details: " + error.message());
        end_process(1);
        return;
    }
    for (const auto& stale : harvest::remove_stale_temporary_files(output_dir)) {
        spdlog::info("Removed a temporary file that an earlier run left: {}", stale.string());
    }

    load_credentials();
    if (ended_) {
        return;
    }
    load_record_driver();

    build_window();
    // The program itself only: in-process tests keep the usual handlers.
    if (options_.run_event_loop) {
        app::close_window_on_signals(*this);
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
    if (mainThread.joinable()) {
        mainThread.detach();
    }
    delete Window;
    Window = nullptr;
}

std::shared_ptr<webdriver::Browser> EWaybillGUI::session() const {
    std::lock_guard lock(driver_mutex_);
    return driver;
}

void EWaybillGUI::set_driver(std::shared_ptr<webdriver::Browser> session) {
    std::lock_guard lock(driver_mutex_);
    driver = std::move(session);
}

std::shared_ptr<webdriver::Browser> EWaybillGUI::require_session() const {
    auto current = session();
    if (!current) {
        throw std::runtime_error("no browser session");
    }
    return current;
}

void EWaybillGUI::replace_driver(std::shared_ptr<webdriver::Browser> session) {
    std::lock_guard lock(driver_mutex_);
    // Dropping the last reference would stop its driver, and with it the Chrome it launched.
    if (driver && driver != session) {
        let_go_sessions_.push_back(driver);
    }
    driver = std::move(session);
}

void EWaybillGUI::let_go(std::shared_ptr<webdriver::Browser> session) {
    std::lock_guard lock(driver_mutex_);
    if (session) {
        let_go_sessions_.push_back(std::move(session));
    }
}

void EWaybillGUI::pause(double seconds) const {
    pauser_->pause(seconds);
}

void EWaybillGUI::end_process(int status) {
    ended_ = true;
    if (options_.exit_process) {
        options_.exit_process(status);
        return;
    }
    platform::exit_immediately(status);
}
