#pragma once

#include <QPointer>

#include <atomic>
#include <functional>
#include <string>

#include "login/captcha_panel.h"
#include "login/otp_panel.h"
#include "login/password_panel.h"

class QApplication;
class QImage;
class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;

namespace flow {

// The window part: the hidden root window, the progress window with its bar and status line,
// and the panels. It owns every widget. post() may be called from any thread; every other
// method runs on the GUI thread.
class ProgressWindow {
  public:
    using ErrorDialog = std::function<void(const std::string& title, const std::string& text)>;

    // Nothing is posted once `quit` is set. `show_error`, when given, answers the error
    // dialogs instead of showing them (tests).
    ProgressWindow(const std::atomic<bool>& quit, ErrorDialog show_error);
    ~ProgressWindow();
    ProgressWindow(const ProgressWindow&) = delete;
    ProgressWindow& operator=(const ProgressWindow&) = delete;

    // The toolkit's application object; posts run on its thread.
    void use_application(QApplication* application) { application_ = application; }
    // `fn` runs on the GUI thread as soon as the event loop is free, unless shutdown has
    // begun by then; what it throws is logged.
    void post(std::function<void()> fn);
    // The modal error dialog, on the GUI thread; a worker waits until it is dismissed.
    void show_error_dialog(const std::string& title, const std::string& text);

    // Builds and shows the window; its close button calls `on_close`.
    void build(const std::string& title, std::function<void()> on_close);
    // At shutdown: every widget goes.
    void destroy();
    void set_window_position();
    // The line widens (rightwards, inside the window) for a text longer than its usual width.
    void show_status_text(const std::string& text);
    void show_progress(int value);
    void set_idle_layout();
    void set_panel_layout();
    // Puts the window above the others and gives it the keyboard, once (it does not stay on
    // top); the widget that has the window's focus takes the keys.
    void raise_window();

    void show_captcha_panel(const QImage& picture, std::function<void()> on_refresh,
                            login::TextSubmit on_submit);
    // A new picture in the panel, the entry emptied; nothing once the panel has gone.
    void update_captcha_image(const QImage& picture);
    void clear_captcha_panel();
    void show_otp_panel(login::TextSubmit on_submit);
    void clear_otp_panel();
    // `can_remember` false: the "Remember in the keyring" box is off and cannot be ticked.
    void show_password_panel(const std::string& username, const std::string& notice,
                             bool can_remember, login::PasswordSubmit on_submit);
    void clear_password_panel();
    // Nothing when the button is shown already.
    void show_retry_button(std::function<void()> on_press);
    void clear_retry_button();

    // The widgets, for the in-process tests; each is null once it has gone.
    QWidget* Window() const { return root_; }
    QWidget* mainwindow() const { return mainwindow_; }
    QProgressBar* progressBar() const { return progressBar_; }
    QLabel* processingLabel() const { return processingLabel_; }
    const login::CaptchaPanel& captcha_panel() const { return captcha_; }
    const login::OtpPanel& otp_panel() const { return otp_; }
    const login::PasswordPanel& password_panel() const { return password_; }
    QPushButton* retryButton() const;

  private:
    const std::atomic<bool>& quit_;
    ErrorDialog show_error_;
    QApplication* application_ = nullptr;
    QWidget* root_ = nullptr;
    QWidget* mainwindow_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
    QLabel* processingLabel_ = nullptr;
    login::CaptchaPanel captcha_;
    login::OtpPanel otp_;
    login::PasswordPanel password_;
    QPointer<QPushButton> retryButton_;
};

}  // namespace flow
