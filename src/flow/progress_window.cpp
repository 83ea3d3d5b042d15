/*
 * Owns the progress window and shows the status, the progress bar and the login panels in it. Flow
 * threads hand their widget work to post, which queues it on the application's thread, while
 * show_error_dialog waits there for the person's answer. build must run before a panel is shown,
 * because the layout calls use the bar and label unchecked. Showing a panel switches to the panel
 * layout, and clearing it restores the idle one. After destroy, late status, progress and raise
 * calls do nothing.
 */
#include "flow/progress_window.h"

#include <spdlog/spdlog.h>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QWidget>

#include <exception>
#include <utility>

#include "flow/status_placement.h"
#include "flow/window_geometry.h"
#include "login/retry_button.h"
#include "platform/window_focus.h"

namespace flow {

namespace {

// The visible window: its close button ends the program instead of hiding it.
class ClosingWindow : public QWidget {
  public:
    // Qt::Window makes this a top-level window although it has a parent, so it shows while the
    // root stays hidden and is still deleted with it.
    ClosingWindow(QWidget* root, std::function<void()> on_close)
        : QWidget(root, Qt::Window), on_close_(std::move(on_close)) {}

  protected:
    void closeEvent(QCloseEvent* event) override {
        // Ignored first, because neither the window nor its members may be touched once on_close_
        // has run.
        event->ignore();
        on_close_();  // may delete this window
    }

  private:
    std::function<void()> on_close_;
};

// Without the auto-fill a child widget such as the label would not paint its own palette colour.
void paint_background(QWidget* widget) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, QColor(window_colour));
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

}  // namespace

ProgressWindow::ProgressWindow(const std::atomic<bool>& quit, ErrorDialog show_error)
    : quit_(quit), show_error_(std::move(show_error)) {}

ProgressWindow::~ProgressWindow() {
    // Takes the window and its child widgets along. After destroy the pointer is null and this
    // does nothing.
    delete root_;
}

// Work is queued even when the caller is on the GUI thread, so it has not run when this returns.
// It is dropped silently once quit_ is set or while there is no application.
void ProgressWindow::post(std::function<void()> fn) {
    if (quit_ || application_ == nullptr) {
        return;
    }
    // Checked again when it runs: shutdown may begin while the post waits in the queue.
    auto guarded = [this, fn = std::move(fn)] {
        if (quit_) {
            return;
        }
        // Qt does not support exceptions that leave a handler through its event loop, so one
        // failed update is logged and the later ones still run.
        try {
            fn();
        } catch (const std::exception& error) {
            spdlog::error("A window update failed: {}", error.what());
        } catch (...) {
            spdlog::error("A window update failed.");
        }
    };
    // Queued calls to one receiver run in posting order, from any thread.
    QMetaObject::invokeMethod(application_, std::move(guarded), Qt::QueuedConnection);
}

void ProgressWindow::show_error_dialog(const std::string& title, const std::string& text) {
    if (show_error_) {
        show_error_(title, text);
        return;
    }
    auto show = [this, title, text] {
        // Over the raised window when there is one; the run-file dialogs come before it.
        raise_window();
        QMessageBox::critical(mainwindow_, QString::fromStdString(title),
                              QString::fromStdString(text));
    };
    // A blocking queued call to the caller's own thread would wait for itself for ever, so on the
    // GUI thread the dialog opens directly.
    if (application_ == nullptr || QThread::currentThread() == application_->thread()) {
        show();
        return;
    }
    // The calling thread is held until the dialog is closed, so a flow step goes on only after the
    // person has seen the error.
    QMetaObject::invokeMethod(application_, show, Qt::BlockingQueuedConnection);
}

void ProgressWindow::build(const std::string& title, std::function<void()> on_close) {
    // This root is never shown; it serves as the owner through which the destructor and destroy
    // free the whole tree.
    root_ = new QWidget();
    root_->hide();

    mainwindow_ = new ClosingWindow(root_, std::move(on_close));
    paint_background(mainwindow_);
    mainwindow_->setWindowTitle(QString::fromStdString(title));
    set_window_position();
    mainwindow_->setFixedSize(window_width, window_height);

    progressBar_ = new QProgressBar(mainwindow_);
    progressBar_->setObjectName("progressBar");
    progressBar_->setOrientation(Qt::Horizontal);
    progressBar_->setRange(0, 100);
    progressBar_->setTextVisible(false);
    progressBar_->setValue(0);

    processingLabel_ = new QLabel(QStringLiteral("Initializing..."), mainwindow_);
    processingLabel_->setObjectName("processingLabel");
    paint_background(processingLabel_);
    processingLabel_->setAlignment(Qt::AlignCenter);
    processingLabel_->setFont(QFont(QStringLiteral("Helvetica"), 11));
    processingLabel_->setWordWrap(false);

    // Has to follow the creation of both the bar and the label, which it dereferences.
    set_idle_layout();
    mainwindow_->show();
}

// The pointers are cleared before the tree is deleted, so nothing that checks them can reach a
// widget on its way out.
void ProgressWindow::destroy() {
    QWidget* root = std::exchange(root_, nullptr);
    mainwindow_ = nullptr;
    progressBar_ = nullptr;
    processingLabel_ = nullptr;
    delete root;
}

void ProgressWindow::raise_window() {
    if (mainwindow_ == nullptr) {
        return;
    }
    // Removes only the minimised bit; other states, such as maximised, are kept.
    mainwindow_->setWindowState(mainwindow_->windowState() & ~Qt::WindowMinimized);
    mainwindow_->raise();
    mainwindow_->activateWindow();
    // Without a window manager the X server may refuse the toolkit's request; see there.
    if (QGuiApplication::platformName() == QStringLiteral("xcb")) {
        platform::give_keyboard_to(mainwindow_->winId());
    }
    // A window manager that keeps the focus where it is shows the window as wanting attention.
    QApplication::alert(mainwindow_);
}

void ProgressWindow::set_window_position() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // With no screen the empty QRect gives a width and height of 0, and centred_origin is asked
    // with those.
    const QRect area = screen != nullptr ? screen->geometry() : QRect();
    const Point origin = centred_origin(area.width(), area.height());
    mainwindow_->resize(window_width, window_height);
    mainwindow_->move(origin.x, origin.y);
}

void ProgressWindow::show_status_text(const std::string& text) {
    if (processingLabel_ == nullptr) {
        return;
    }
    processingLabel_->setText(QString::fromStdString(text));
    // The bar's position tells which layout is in force, so no separate flag has to be kept in
    // step. The label is placed again after each new text, in that same layout.
    const bool panel = progressBar_ != nullptr && progressBar_->y() == panel_layout.bar.y;
    place_status_label(panel ? panel_layout : idle_layout, *processingLabel_);
}

void ProgressWindow::show_progress(int value) {
    if (progressBar_ != nullptr) {
        // QProgressBar ignores a value outside the 0 to 100 set in build: 40 moves the bar, 120
        // leaves it where it was.
        progressBar_->setValue(value);
    }
}

void ProgressWindow::set_idle_layout() {
    place_status(idle_layout, *progressBar_, *processingLabel_);
}

void ProgressWindow::set_panel_layout() {
    place_status(panel_layout, *progressBar_, *processingLabel_);
}

void ProgressWindow::show_captcha_panel(const QImage& picture, std::function<void()> on_refresh,
                                        login::TextSubmit on_submit) {
    set_panel_layout();
    captcha_ = login::show_captcha_panel(mainwindow_, picture, std::move(on_refresh),
                                         std::move(on_submit));
}

void ProgressWindow::update_captcha_image(const QImage& picture) {
    // The new picture's screenshot may have brought the browser forward with the keyboard.
    if (captcha_.show_new_picture(picture)) {
        raise_window();
    }
}

void ProgressWindow::clear_captcha_panel() {
    captcha_.clear();
    set_idle_layout();
}

void ProgressWindow::show_otp_panel(login::TextSubmit on_submit) {
    set_panel_layout();
    otp_ = login::show_otp_panel(mainwindow_, std::move(on_submit));
}

void ProgressWindow::clear_otp_panel() {
    otp_.clear();
    set_idle_layout();
}

void ProgressWindow::show_password_panel(const std::string& username, const std::string& notice,
                                         bool can_remember, login::PasswordSubmit on_submit) {
    set_panel_layout();
    password_ = login::show_password_panel(mainwindow_, username, notice, std::move(on_submit));
    // A keyring out of reach can keep nothing: the box does not offer it.
    if (!can_remember && password_.remember != nullptr) {
        // Unticked as well as disabled, since a disabled box keeps its tick and could still be
        // read as a wish to remember.
        password_.remember->setChecked(false);
        password_.remember->setEnabled(false);
    }
}

void ProgressWindow::clear_password_panel() {
    password_.clear();
    set_idle_layout();
}

void ProgressWindow::show_retry_button(std::function<void()> on_press) {
    // A button already there stays with its first handler, and the new on_press is dropped.
    if (retryButton_ != nullptr) {
        return;
    }
    retryButton_ = login::show_retry_button(mainwindow_, std::move(on_press));
    raise_window();  // the keyboard comes to the button
}

QPushButton* ProgressWindow::retryButton() const {
    return retryButton_;
}

void ProgressWindow::clear_retry_button() {
    // Deleting a null pointer does nothing, so this may be called when no button is shown.
    delete retryButton_.data();
}

}  // namespace flow
