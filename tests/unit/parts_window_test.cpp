// The window part on its own, with the reporter that posts to it: posting order and shutdown,
// the status with what surrounds it, and the panels it shows and takes away.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <atomic>
#include <string>
#include <vector>

#include "flow/progress_window.h"
#include "flow/reporter.h"
#include "flow/window_geometry.h"

namespace {

// Builds a real window for each test, so a QApplication must exist before SetUp runs; without one
// the cast there yields null.
class WindowPart : public testing::Test {
  protected:
    void SetUp() override {
        window_.use_application(qobject_cast<QApplication*>(QApplication::instance()));
        window_.build("E-Waybill - outward", [this] { ++closes_; });
    }
    // Runs what was posted to the window on the test's own thread, so a test decides exactly when
    // posts take effect.
    static void run_posts() {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

    // Declared before window_ because the window is constructed from it. An atomic cannot be
    // copied, so the window works with this very flag and sees a test change it.
    std::atomic<bool> quit_{false};
    flow::ProgressWindow window_{quit_, {}};
    int closes_ = 0;
};

TEST_F(WindowPart, PostsRunInOrderUntilShutdownBegins) {
    std::vector<int> ran;
    window_.post([&] { ran.push_back(1); });
    window_.post([&] { ran.push_back(2); });
    run_posts();
    window_.post([&] { ran.push_back(3); });
    // Step 3 was queued while the flag was still down and must be dropped all the same, so the
    // flag has to count when a step's turn comes. Step 4 covers a post made after shutdown began.
    quit_ = true;  // after the post, before it runs
    window_.post([&] { ran.push_back(4); });
    run_posts();
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

TEST_F(WindowPart, ReporterPutsTheAccountAboveTheStepAndTheRecordBelow) {
    std::vector<std::string> told;
    std::vector<int> bar;
    flow::Reporter reporter(
        window_, [&](const std::string& text) { told.push_back(text); },
        [&](int value) { bar.push_back(value); });
    std::string heading = "Account 2 of 2: u2";
    // The three functions supply the line above the status, the text below it and the bar's
    // conversion. They are asked at each report, so the reporter needs no word when the account
    // changes.
    reporter.read_from({[&] { return heading; },
                        [] { return std::string("\nTaken from the record: 1 of 3 date chunks"); },
                        [](int value) { return (100 + value) / 2; }});
    reporter.updateStatus("Preparing report extraction...");
    // Cleared before any post has run, yet the first expected text still has the heading: the text
    // is put together when the status is reported, not when the window shows it. An empty heading
    // leaves no blank line above "Done".
    heading.clear();
    reporter.updateStatus("Done");
    // The conversion gives (100 + 60) / 2 = 80, and both the listener and the bar get the
    // converted value.
    reporter.updateProgressBar(60);
    run_posts();
    const std::vector<std::string> expected = {
        "Account 2 of 2: u2\nPreparing report extraction...\nTaken from the record: 1 of 3 date "
        "chunks",
        "Done\nTaken from the record: 1 of 3 date chunks"};
    EXPECT_EQ(told, expected);
    EXPECT_EQ(window_.processingLabel()->text().toStdString(), expected.back());
    EXPECT_EQ(bar, std::vector<int>{80});
    EXPECT_EQ(window_.progressBar()->value(), 80);
}

TEST_F(WindowPart, CloseButtonAsksAndTheWindowStaysUntilDestroyed) {
    // Closing just calls the callback given to build; the window itself goes when destroy is
    // called.
    window_.mainwindow()->close();
    EXPECT_EQ(closes_, 1);
    ASSERT_NE(window_.mainwindow(), nullptr);
    window_.destroy();
    EXPECT_EQ(window_.Window(), nullptr);
    EXPECT_EQ(window_.mainwindow(), nullptr);
    window_.show_status_text("after the end");  // nothing left to change, and no fault
}

TEST_F(WindowPart, RetryButtonIsShownOnceAndTakesReturn) {
    int presses = 0;
    window_.show_retry_button([&] { ++presses; });
    QPushButton* button = window_.retryButton();
    ASSERT_NE(button, nullptr);
    // The second request changes nothing: the first button stays and so does its action. Had the
    // new action replaced it, the two presses below would add 200 instead of 2.
    window_.show_retry_button([&] { presses += 100; });
    EXPECT_EQ(window_.retryButton(), button);
    EXPECT_EQ(window_.mainwindow()->findChildren<QPushButton*>().size(), 1);
    // The button was raised with the window; the keyboard is on it once the window is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.mainwindow()));
    EXPECT_EQ(window_.mainwindow()->focusWidget(), button);
    // Return and the click must each press the button once, which makes the 2 expected below.
    QTest::keyClick(button, Qt::Key_Return);
    button->click();
    EXPECT_EQ(presses, 2);
    window_.clear_retry_button();
    EXPECT_EQ(window_.retryButton(), nullptr);
}

TEST_F(WindowPart, PasswordPanelOffersTheKeyringOnlyWhenItCanKeepThePassword) {
    for (const bool can_remember : {true, false}) {
        SCOPED_TRACE(can_remember);
        window_.show_password_panel("u1", "", can_remember, [](std::string, bool) {});
        QCheckBox* box = window_.password_panel().remember;
        ASSERT_NE(box, nullptr);
        // Without a keyring to store in, the box is both unticked and disabled, so the person
        // cannot ask for something that would not happen.
        EXPECT_EQ(box->isChecked(), can_remember);
        EXPECT_EQ(box->isEnabled(), can_remember);
        // The bar moves to make room for the panel and must return to its idle place when the
        // panel is cleared, as checked below.
        EXPECT_EQ(window_.progressBar()->y(), flow::panel_layout.bar.y);
        window_.clear_password_panel();
        EXPECT_EQ(window_.password_panel().entry, nullptr);
        EXPECT_EQ(window_.progressBar()->y(), flow::idle_layout.bar.y);
    }
}

TEST_F(WindowPart, NewCaptchaPictureOnlyWhileThePanelStands) {
    QImage black(200, 60, QImage::Format_RGB32);
    black.fill(Qt::black);
    // QImage shares its pixels between copies until one is written to, so filling red leaves black
    // as it was.
    QImage red = black;
    red.fill(Qt::red);
    window_.show_captcha_panel(
        black, [] {}, [](std::string) {});
    window_.update_captcha_image(red);
    // The picture has one colour throughout, so a single pixel tells which picture is shown.
    EXPECT_EQ(window_.captcha_panel().captchaImage->pixmap().toImage().pixelColor(5, 5),
              QColor(Qt::red));
    window_.clear_captcha_panel();
    // A picture may arrive after its panel has gone; it must be ignored and must not bring a label
    // back.
    window_.update_captcha_image(black);
    EXPECT_EQ(window_.mainwindow()->findChildren<QLabel*>().size(), 1) << "the status line only";
}

TEST(WindowGeometry, CentresByTruncatingTowardZero) {
    struct Case {
        int width, height;
        flow::Point origin;
    };
    // The origin is half of what the screen leaves beside a 600 by 220 window: (1920 - 600) / 2 =
    // 660 and (1080 - 220) / 2 = 430. The odd and the tiny sizes fix the rounding: 765 / 2 gives
    // 382, -1 / 2 gives 0 and -599 / 2 gives -299, where rounding down would give -1 and -300.
    const Case cases[] = {
        {1920, 1080, {660, 430}}, {1365, 768, {382, 274}}, {600, 220, {0, 0}},
        {599, 219, {0, 0}},       {500, 100, {-50, -60}},  {1, 1, {-299, -109}},
        {801, 601, {100, 190}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(flow::centred_origin(c.width, c.height), c.origin) << c.width << "x" << c.height;
    }
}

}  // namespace
