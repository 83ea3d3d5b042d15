#include <spdlog/spdlog.h>
#include <QApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QProgressBar>
#include <QThread>

#include <exception>
#include <utility>

#include "app/ewaybill_gui.h"
#include "harvest/session_ended.h"

// The callable runs as soon as the event loop is free.
void EWaybillGUI::safe_after(std::function<void()> fn) {
    if (is_quit || application == nullptr) {
        return;
    }
    // Checked again when it runs: shutdown may begin while the post waits in the queue.
    auto guarded = [this, fn = std::move(fn)] {
        if (is_quit) {
            return;
        }
        try {
            fn();
        } catch (const std::exception& error) {
            spdlog::error("A window update failed: {}", error.what());
        } catch (...) {
            spdlog::error("A window update failed.");
        }
    };
    // Queued calls to one receiver run in posting order, from any thread.
    QMetaObject::invokeMethod(application, std::move(guarded), Qt::QueuedConnection);
}

std::string EWaybillGUI::account_title() const {
    if (!several_accounts() || run_ended_) {
        return {};
    }
    return "Account " + std::to_string(account_index + 1) + " of " +
           std::to_string(accounts.size()) + ": " + username;
}

void EWaybillGUI::updateStatus(const std::string& step_text) {
    // With several accounts the status names the account above the step.
    const std::string title = account_title();
    std::string text = title.empty() ? step_text : title + "\n" + step_text;
    text += record_lines();
    // Until the new login, every step says why the person logs in again.
    if (relogin_pending_) {
        text += std::string("\n") + harvest::session_ended_notice;
    }
    safe_after([this, text = std::move(text)] {
        show_status_text(text);
        if (options_.on_status) {
            options_.on_status(text);
        }
    });
}

void EWaybillGUI::updateStatusAndRaise(const std::string& text) {
    updateStatus(text);
    safe_after([this] { raise_window(); });
}

void EWaybillGUI::updateProgressBar(int account_value) {
    // One bar for the whole run: each account has its equal share.
    const int value =
        several_accounts() && !run_ended_
            ? static_cast<int>((account_index * 100 + account_value) / accounts.size())
            : account_value;
    safe_after([this, value] {
        if (progressBar != nullptr) {
            progressBar->setValue(value);
        }
        if (options_.on_progress) {
            options_.on_progress(value);
        }
    });
}

void EWaybillGUI::show_error_dialog(const std::string& title, const std::string& text) {
    if (options_.show_error) {
        options_.show_error(title, text);
        return;
    }
    auto show = [this, title, text] {
        // Over the raised window when there is one; the run-file dialogs come before it.
        raise_window();
        QMessageBox::critical(mainwindow, QString::fromStdString(title),
                              QString::fromStdString(text));
    };
    if (application == nullptr || QThread::currentThread() == application->thread()) {
        show();
        return;
    }
    // The worker waits until the user has dismissed the dialog.
    QMetaObject::invokeMethod(application, show, Qt::BlockingQueuedConnection);
}

void EWaybillGUI::start_processing_thread() {
    mainThread = std::thread([this] {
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
