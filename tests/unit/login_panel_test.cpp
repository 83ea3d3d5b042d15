/*
 * Drives the captcha and OTP panels of a real EWaybillGUI and checks where their widgets stand,
 * what they show and what a press sets off. A test shows a panel, lets the event queue run, types
 * or clicks, and reads the outcome from the widgets, the status line and the captured log. Panel
 * actions hold flow_lock and post their results to this thread, so a test that clicks calls
 * drain() before it looks. There is no browser session, so submissions and refreshes end in an
 * error, and counting those records tells how often an action ran.
 */
#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>
#include <unistd.h>

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>
#include <QTest>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "flow/ewaybill_gui.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// One colour all over, so a single pixel tells which picture is on show.
QImage solid(int width, int height, QColor colour) {
    QImage image(width, height, QImage::Format_RGBA8888);
    image.fill(colour);
    return image;
}

// Gives an empty string for other kinds of widget. A label that holds a pixmap has no text either,
// which is why the captcha image is listed with "" in the placement table.
std::string widget_text(const QWidget* widget) {
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        return label->text().toStdString();
    }
    if (const auto* entry = qobject_cast<const QLineEdit*>(widget)) {
        return entry->text().toStdString();
    }
    if (const auto* button = qobject_cast<const QPushButton*>(widget)) {
        return button->text().toStdString();
    }
    return {};
}

std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// A fresh home folder with a run file, the object built without worker, loop or real exit.
class LoginPanelTest : public testing::Test {
  protected:
    // The folder, the run file and HOME are in place before the object is built, so whatever it
    // looks up under HOME belongs to this test.
    void SetUp() override {
        if (const char* home = std::getenv("HOME")) {
            saved_home_ = home;
        }
        home_ = fs::temp_directory_path() /
                ("login_panel_" + std::to_string(getpid()) + "_" +
                 testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that was cut short may have left a folder of the same name, since process ids are
        // used again.
        fs::remove_all(home_);
        fs::create_directories(home_ / "Orvane");
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement.
        std::ofstream(home_ / "Orvane" / "login3.txt")
            << "outward,user,secret,01/03/2024,05/03/2024";
        setenv("HOME", home_.c_str(), 1);

        LaunchOptions options;
        options.start_worker = false;
        options.run_event_loop = false;
        // An attempt to end the process or to open a dialog becomes a test failure, where the real
        // thing would stop the run or wait for a click.
        options.exit_process = [](int status) { FAIL() << "process would end with " << status; };
        options.show_error = [](const std::string& title, const std::string& text) {
            ADD_FAILURE() << "dialog " << title << ": " << text;
        };
        gui_ = std::make_unique<EWaybillGUI>(argc_, argv_, options);
        ASSERT_NE(gui_->window().mainwindow(), nullptr);

        // Added after the object is built, so log_ starts with what the test itself causes. The
        // sink keeps spdlog's default pattern, which puts the level in brackets before the
        // message; the records expected below, such as "[error] Error during ...", rely on that.
        sink_ = std::make_shared<spdlog::sinks::ostream_sink_mt>(log_);
        spdlog::default_logger()->sinks().push_back(sink_);
    }

    // The order matters: actions finish first, then the sink leaves the logger, which outlives
    // log_, then the object goes, and only after that are HOME and the folder taken away.
    void TearDown() override {
        // Nothing may still run or wait to run against the object once it is gone.
        EXPECT_TRUE(drain());
        std::erase(spdlog::default_logger()->sinks(), sink_);
        gui_.reset();
        setenv("HOME", saved_home_.c_str(), 1);
        fs::remove_all(home_);
    }

    // Delivers what other threads posted to this one, then handles the window events still
    // waiting.
    static void run_posts() {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

    // Lets every panel action end and runs what it posted.
    bool drain() {
        // After 10 seconds the answer is false instead of a hang, so callers assert on the result.
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!gui_->flow_lock.idle()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            // Events have to run inside the loop too, since an action may be waiting for something
            // it posted to this thread.
            run_posts();
            std::this_thread::sleep_for(2ms);
        }
        // The last action may have posted after the loop's last round, just before the lock became
        // idle.
        run_posts();
        return true;
    }

    std::string status() const { return gui_->window().processingLabel()->text().toStdString(); }
    std::string log() const { return log_.str(); }

    // Searches by object name and gives null when there is no such widget, which the tests use to
    // prove that a panel is gone.
    QWidget* child(const char* name) const {
        return gui_->window().mainwindow()->findChild<QWidget*>(name);
    }

    // With a panel up, the bar and the status line move below it, the bar above the line. In the
    // idle layout the line is above the bar. Left edge and width are the same in both.
    void expect_panel_layout() const {
        EXPECT_EQ(gui_->window().progressBar()->pos(), QPoint(90, 155));
        EXPECT_EQ(gui_->window().processingLabel()->pos(), QPoint(90, 185));
        EXPECT_EQ(gui_->window().processingLabel()->width(), 420);
    }
    void expect_idle_layout() const {
        EXPECT_EQ(gui_->window().progressBar()->pos(), QPoint(90, 95));
        EXPECT_EQ(gui_->window().processingLabel()->pos(), QPoint(90, 45));
        EXPECT_EQ(gui_->window().processingLabel()->width(), 420);
    }

    fs::path home_;
    std::string saved_home_;
    // The argument count and array are members declared before gui_, so they outlive the object
    // that was given them.
    int argc_ = 1;
    char program_[32] = "/opt/tool/bin/ewaybill";
    char* argv_[2] = {program_, nullptr};
    std::unique_ptr<EWaybillGUI> gui_;
    std::ostringstream log_;
    std::shared_ptr<spdlog::sinks::ostream_sink_mt> sink_;
};

// One row of the expected panel: name is the object name used for the lookup, and at is the top
// left corner in window coordinates.
struct Placement {
    const char* name;
    QPoint at;
    std::string text;
    int point_size;  // 0: no font of its own
    bool light_blue;
};

void expect_placements(QWidget* window, const std::vector<Placement>& table) {
    for (const Placement& p : table) {
        SCOPED_TRACE(p.name);
        auto* widget = window->findChild<QWidget*>(p.name);
        // A missing widget ends this helper but not the calling test, and leaves the rows after it
        // unchecked.
        ASSERT_NE(widget, nullptr);
        // pos() is relative to the parent, so the positions in the table hold only for direct
        // children of the window.
        EXPECT_EQ(widget->parentWidget(), window);
        EXPECT_EQ(widget->pos(), p.at);
        EXPECT_TRUE(widget->isVisible());
        EXPECT_EQ(widget_text(widget), p.text);
        if (p.point_size > 0) {
            // QFont reports the family that was asked for, not the face in use;
            // PanelTextsFitAndNothingOverlaps checks the latter through QFontInfo.
            EXPECT_EQ(widget->font().family(), "Helvetica");
            EXPECT_EQ(widget->font().pointSize(), p.point_size);
        }
        if (p.light_blue) {
            // Qt paints the palette's window colour behind a child widget only when
            // autoFillBackground is on, so the colour alone would prove little.
            EXPECT_TRUE(widget->autoFillBackground());
            EXPECT_EQ(widget->palette().color(QPalette::Window), QColor("#ADD8E6"));
        }
        // Nothing is cut off: each widget gets at least the height it asks for, and the
        // width its text needs (see PanelTextsFitAndNothingOverlaps). Buttons are narrower
        // than the style's minimum width on purpose: that minimum made Refresh cover Submit.
        EXPECT_GE(widget->height(), widget->minimumSizeHint().height());
        if (qobject_cast<QPushButton*>(widget) == nullptr) {
            EXPECT_GE(widget->width(), widget->minimumSizeHint().width());
        }
    }
}

TEST_F(LoginPanelTest, CaptchaPanelStandsWhereItBelongsWithFocusInTheEntry) {
    gui_->show_captcha_ui(solid(200, 60, Qt::darkGreen));
    run_posts();

    expect_placements(gui_->window().mainwindow(),
                      {
                          {"captchaImage", {200, 10}, "", 0, true},
                          {"centerTitle", {110, 90}, "Enter Captcha:", 11, true},
                          {"captchaInput", {215, 90}, "", 10, false},
                          {"refreshButton", {345, 87}, "Refresh", 9, false},
                          {"submitButton", {410, 87}, "Submit", 10, false},
                      });
    // The panel's pointers and the named children must be the same objects, because the tests
    // reach the widgets by either way.
    EXPECT_EQ(child("captchaImage"), gui_->window().captcha_panel().captchaImage.data());
    EXPECT_EQ(child("centerTitle"), gui_->window().captcha_panel().centerTitle.data());
    EXPECT_EQ(child("captchaInput"), gui_->window().captcha_panel().captchaInput.data());
    EXPECT_EQ(child("refreshButton"), gui_->window().captcha_panel().refreshButton.data());
    EXPECT_EQ(child("submitButton"), gui_->window().captcha_panel().submitButton.data());

    EXPECT_EQ(gui_->window().captcha_panel().captchaImage->size(), QSize(200, 60));
    EXPECT_EQ(gui_->window().captcha_panel().captchaImage->pixmap().toImage().pixelColor(100, 30),
              QColor(Qt::darkGreen));

    // Fifteen average characters fit, with room for the frame and little more.
    const int fifteen =
        QFontMetrics(gui_->window().captcha_panel().captchaInput->font()).averageCharWidth() * 15;
    EXPECT_GE(gui_->window().captcha_panel().captchaInput->width(), fifteen);
    EXPECT_LE(gui_->window().captcha_panel().captchaInput->width(), fifteen + 24);

    // The window's own focusWidget() is asked because it also answers while the window is not the
    // active one.
    EXPECT_EQ(gui_->window().mainwindow()->focusWidget(),
              gui_->window().captcha_panel().captchaInput.data());
    EXPECT_EQ(status(), "Please enter the captcha...");
    expect_panel_layout();
}

// Where a widget draws its text, as its style lays it out.
QRect text_area(const QWidget* widget) {
    if (const auto* button = qobject_cast<const QPushButton*>(widget)) {
        QStyleOptionButton option;
        // initFrom copies the size, state and font metrics of the widget, so the style computes
        // the area for this very button and not for a default one.
        option.initFrom(button);
        option.text = button->text();
        return button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    }
    if (const auto* entry = qobject_cast<const QLineEdit*>(widget)) {
        QStyleOptionFrame option;
        option.initFrom(entry);
        option.lineWidth =
            entry->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, entry);
        // The style gives the area inside the frame. With no text margins, an area 120 wide leaves
        // 116 for text, and one 24 high leaves 22.
        const QRect contents =
            entry->style()->subElementRect(QStyle::SE_LineEditContents, &option, entry);
        // QLineEdit keeps 2 pixels left and right and 1 above and below its text.
        return contents.marginsRemoved(entry->textMargins()).adjusted(2, 1, -2, -1);
    }
    return widget->contentsRect();
}

// A text widget and the width of what it must show: its own text, or for an entry
// what the person types into it.
struct TextNeed {
    const char* name;
    std::function<int(const QFontMetrics&)> typed;  // empty: the widget's own text
};

// Shows each panel in turn and measures in two steps: first each text against the area its widget
// draws in, then the widgets against the window and against each other.
TEST_F(LoginPanelTest, PanelTextsFitAndNothingOverlaps) {
    struct Case {
        const char* panel;
        std::function<void()> show;
        std::vector<TextNeed> texts;
        std::size_t widgets_on_window;  // the panel's, the status line and the bar
    };
    // The last number counts the widgets on the window: five of the captcha panel plus status line
    // and bar make 7, three of the OTP panel plus the same two make 5.
    const Case cases[] = {
        {"captcha",
         [&] { gui_->show_captcha_ui(solid(200, 60, Qt::gray)); },
         {{"centerTitle", {}},
          {"captchaInput", [](const QFontMetrics& m) { return m.averageCharWidth() * 15; }},
          {"refreshButton", {}},
          {"submitButton", {}}},
         7},
        {"otp",
         [&] { gui_->show_otp_ui(); },
         {{"centerTitle", {}},
          {"otpInput", [](const QFontMetrics& m) { return m.horizontalAdvance("000000"); }},
          {"submitButton", {}}},
         5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.panel);
        c.show();
        run_posts();
        for (const TextNeed& need : c.texts) {
            SCOPED_TRACE(need.name);
            QWidget* widget = child(need.name);
            ASSERT_NE(widget, nullptr);
            // Helvetica stands in as a face with its character widths, not Debian's wider default.
            EXPECT_EQ(QFontInfo(widget->font()).family().toStdString(), "Liberation Sans");
            const QFontMetrics metrics(widget->font());
            // An entry is empty when shown, so its own text would need no room; its rule gives the
            // width of what will be typed, fifteen average characters or six digits.
            const int width =
                need.typed ? need.typed(metrics)
                           : metrics.horizontalAdvance(QString::fromStdString(widget_text(widget)));
            const QRect area = text_area(widget);
            EXPECT_LE(width, area.width()) << "in " << widget->width() << " px";
            EXPECT_LE(metrics.height(), area.height()) << "in " << widget->height() << " px";
        }
        // Every widget on the window, the status line and the bar included.
        std::vector<QWidget*> shown;
        // Direct children only: a widget nested in another would always overlap its parent. Their
        // geometries share the window's coordinates, so they can be compared as they are.
        for (QWidget* widget : gui_->window().mainwindow()->findChildren<QWidget*>(
                 QString(), Qt::FindDirectChildrenOnly)) {
            if (widget->isVisible()) {
                shown.push_back(widget);
            }
        }
        // Without the exact count, a widget that was missing or hidden would let the overlap check
        // pass unnoticed.
        EXPECT_EQ(shown.size(), c.widgets_on_window);
        for (std::size_t i = 0; i < shown.size(); ++i) {
            EXPECT_TRUE(gui_->window().mainwindow()->rect().contains(shown[i]->geometry()))
                << shown[i]->objectName().toStdString();
            // Starting at i + 1 checks each pair once and no widget against itself: 21 pairs for 7
            // widgets, 10 for 5.
            for (std::size_t j = i + 1; j < shown.size(); ++j) {
                EXPECT_FALSE(shown[i]->geometry().intersects(shown[j]->geometry()))
                    << shown[i]->objectName().toStdString() << " and "
                    << shown[j]->objectName().toStdString();
            }
        }
        // Both clears run whichever panel is up, so clearing a panel that does not stand must do
        // no harm. The panels share object names such as centerTitle, and a leftover would be
        // found in the next round.
        gui_->clear_captcha_ui();
        gui_->clear_otp_ui();
    }
}

// The browser's window stands for any other window that took the focus meanwhile.
TEST_F(LoginPanelTest, EachPanelBringsTheWindowForwardOnce) {
    struct Case {
        const char* panel;
        std::function<void()> show;
    };
    const Case cases[] = {
        {"captcha", [&] { gui_->show_captcha_ui(solid(200, 60, Qt::gray)); }},
        {"otp", [&] { gui_->show_otp_ui(); }},
    };
    // A second top-level window of this process, so that QApplication::activeWindow() can tell
    // which of the two is in front.
    QWidget browser;
    browser.show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.panel);
        browser.activateWindow();
        gui_->window().mainwindow()->showMinimized();
        run_posts();
        // Makes sure the window really is in the background, or the check after show() would prove
        // nothing.
        ASSERT_EQ(QApplication::activeWindow(), &browser);

        c.show();
        run_posts();
        EXPECT_EQ(QApplication::activeWindow(), gui_->window().mainwindow());
        EXPECT_FALSE(gui_->window().mainwindow()->isMinimized());
        // The window comes forward but must not stay pinned above the others, or it would cover
        // the browser from then on.
        EXPECT_FALSE(gui_->window().mainwindow()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        gui_->clear_captcha_ui();
        gui_->clear_otp_ui();
    }
}

TEST_F(LoginPanelTest, CaptchaPictureIsAnchoredAtItsTopCentre) {
    struct Case {
        int width;
        int height;
        QPoint at;
    };
    // Both pictures have their centre at x = 300: 300 less half of 200 is 200, and 300 less half
    // of 120 is 240. The top stays at 10.
    for (const Case& c : {Case{200, 60, {200, 10}}, Case{120, 40, {240, 10}}}) {
        gui_->show_captcha_ui(solid(c.width, c.height, Qt::black));
        EXPECT_EQ(gui_->window().captcha_panel().captchaImage->geometry(),
                  QRect(c.at, QSize(c.width, c.height)));
        gui_->clear_captcha_ui();
    }
}

TEST_F(LoginPanelTest, OtpPanelStandsWhereItBelongsWithFocusInTheEntry) {
    gui_->show_otp_ui();
    run_posts();

    expect_placements(gui_->window().mainwindow(),
                      {
                          {"centerTitle", {150, 90}, "Enter OTP:", 11, true},
                          {"otpInput", {246, 90}, "", 10, false},
                          {"submitButton", {396, 85}, "Submit", 10, false},
                      });
    EXPECT_EQ(child("otpInput"), gui_->window().otp_panel().otpInput.data());
    EXPECT_EQ(child("centerTitle"), gui_->window().otp_panel().centerTitle.data());
    EXPECT_EQ(child("submitButton"), gui_->window().otp_panel().submitButton.data());
    // The two panels share the title and the submit button by name, so the widgets that only the
    // captcha panel has show that it is not up as well.
    EXPECT_EQ(child("captchaImage"), nullptr);
    EXPECT_EQ(child("refreshButton"), nullptr);
    // No width of its own: the toolkit's default.
    EXPECT_EQ(gui_->window().otp_panel().otpInput->width(),
              gui_->window().otp_panel().otpInput->sizeHint().width());
    EXPECT_EQ(gui_->window().mainwindow()->focusWidget(),
              gui_->window().otp_panel().otpInput.data());
    EXPECT_EQ(status(), "OTP has been sent. Please enter it to continue.");
    expect_panel_layout();
}

TEST_F(LoginPanelTest, ClearingAPanelRemovesItsWidgetsAndRestoresTheIdleLayout) {
    struct Case {
        const char* panel;
        std::function<void()> show;
        std::function<void()> clear;
        std::vector<const char*> widgets;
    };
    const Case cases[] = {
        {"captcha",
         [&] { gui_->show_captcha_ui(solid(200, 60, Qt::gray)); },
         [&] { gui_->clear_captcha_ui(); },
         {"captchaImage", "centerTitle", "captchaInput", "refreshButton", "submitButton"}},
        {"otp",
         [&] { gui_->show_otp_ui(); },
         [&] { gui_->clear_otp_ui(); },
         {"centerTitle", "otpInput", "submitButton"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.panel);
        c.show();
        run_posts();
        // Set after the panel is up, so that a clear which also reset the bar or the status line
        // would be noticed below.
        gui_->window().progressBar()->setValue(37);
        gui_->window().processingLabel()->setText("kept");
        expect_panel_layout();

        c.clear();
        // No events run between the clear and this loop, so the widgets have to be gone when the
        // call returns, not at some later turn of the event loop.
        for (const char* name : c.widgets) {
            EXPECT_EQ(child(name), nullptr) << name;
        }
        // The window's pointers have to be null too, since other code tells by them whether a
        // panel stands. Both panels are checked in both rounds.
        EXPECT_TRUE(gui_->window().captcha_panel().captchaImage.isNull());
        EXPECT_TRUE(gui_->window().captcha_panel().centerTitle.isNull());
        EXPECT_TRUE(gui_->window().captcha_panel().submitButton.isNull());
        EXPECT_TRUE(gui_->window().otp_panel().centerTitle.isNull());
        EXPECT_TRUE(gui_->window().otp_panel().submitButton.isNull());
        expect_idle_layout();
        // A layout change moves the two widgets and nothing else.
        EXPECT_EQ(gui_->window().progressBar()->value(), 37);
        EXPECT_EQ(status(), "kept");
    }
}

TEST_F(LoginPanelTest, RefreshedPictureReplacesTheOldOneOnlyWhileThePanelStands) {
    gui_->show_captcha_ui(solid(200, 60, Qt::black));
    QTest::keyClicks(gui_->window().captcha_panel().captchaInput, "wrong");
    // What was typed belonged to the old picture, so a new one empties the entry and puts the
    // focus back there.
    gui_->window().update_captcha_image(solid(200, 60, Qt::red));
    EXPECT_EQ(gui_->window().captcha_panel().captchaImage->pixmap().toImage().pixelColor(10, 10),
              QColor(Qt::red));
    EXPECT_EQ(gui_->window().captcha_panel().captchaInput->text(), "");
    EXPECT_EQ(gui_->window().mainwindow()->focusWidget(),
              gui_->window().captcha_panel().captchaInput.data());

    gui_->clear_captcha_ui();
    // A picture may arrive after its panel was cleared. It must then add no widget and leave the
    // layout alone, which the unchanged count of children shows.
    const auto children_before = gui_->window().mainwindow()->findChildren<QWidget*>().size();
    gui_->window().update_captcha_image(solid(200, 60, Qt::blue));
    EXPECT_EQ(gui_->window().mainwindow()->findChildren<QWidget*>().size(), children_before);
    EXPECT_TRUE(gui_->window().captcha_panel().captchaImage.isNull());
    expect_idle_layout();
}

// Without a browser every submission fails at once, which shows how often it ran.
TEST_F(LoginPanelTest, OnlyTheFirstSubmitOfEachPanelIsSent) {
    // The entry and the button are fetched through functions because each show creates them anew;
    // a pointer kept from the first panel would be stale for the second.
    struct Case {
        const char* panel;
        std::function<void()> show;
        std::function<QLineEdit*()> entry;
        std::function<QPushButton*()> submit;
        std::string record;
        std::string final_status;
    };
    const Case cases[] = {
        {"captcha", [&] { gui_->show_captcha_ui(solid(200, 60, Qt::gray)); },
         [&] { return gui_->window().captcha_panel().captchaInput.data(); },
         [&] { return gui_->window().captcha_panel().submitButton.data(); },
         "[error] Error during captcha submission: no browser session",
         "Error during login submit. Reloading..."},
        {"otp", [&] { gui_->show_otp_ui(); },
         [&] { return gui_->window().otp_panel().otpInput.data(); },
         [&] { return gui_->window().otp_panel().submitButton.data(); },
         "[error] Error during OTP submission: no browser session", "Error during OTP submit."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.panel);
        // The second round proves that the block on repeated submits ends with its panel. The log
        // is not emptied in between, so the count equals the round: 1 after the first panel, 2
        // after the second.
        for (int panel = 1; panel <= 2; ++panel) {
            c.show();
            run_posts();
            QTest::keyClicks(c.entry(), "12345");
            // Button, Return and button again, before the posted removal has run.
            QPushButton* const submit = c.submit();
            submit->click();
            QTest::keyClick(c.entry(), Qt::Key_Return);
            submit->click();
            ASSERT_TRUE(drain());
            EXPECT_EQ(count_of(log(), c.record), static_cast<std::size_t>(panel)) << log();
            EXPECT_EQ(status(), c.final_status);
            // Once drained, the posted removal has run and the panel's pointer is null, although
            // the submission failed.
            EXPECT_EQ(c.submit(), nullptr);
            expect_idle_layout();
        }
    }
}

TEST_F(LoginPanelTest, ReturnInTheEntrySubmitsLikeTheButton) {
    gui_->show_captcha_ui(solid(200, 60, Qt::gray));
    QTest::keyClicks(gui_->window().captcha_panel().captchaInput, "ab12");
    // The button is never touched here, so the one record in the log can come only from the Return
    // key.
    QTest::keyClick(gui_->window().captcha_panel().captchaInput, Qt::Key_Return);
    ASSERT_TRUE(drain());
    EXPECT_EQ(count_of(log(), "Error during captcha submission"), 1u) << log();
    EXPECT_TRUE(gui_->window().captcha_panel().captchaInput.isNull());
}

TEST_F(LoginPanelTest, PanelActionsRunInPressOrderAndRefreshKeepsThePanel) {
    gui_->show_captcha_ui(solid(200, 60, Qt::gray));
    // Three clicks without running events in between: the actions have to queue up, and a refresh
    // must neither close the panel nor drop the submit that follows.
    gui_->window().captcha_panel().refreshButton->click();
    gui_->window().captcha_panel().refreshButton->click();
    gui_->window().captcha_panel().submitButton->click();
    ASSERT_TRUE(drain());

    const std::string text = log();
    EXPECT_EQ(count_of(text, "Failed to refresh captcha: no browser session"), 2u) << text;
    // Comparing the last refresh with the first submission covers both refreshes at once.
    const auto last_refresh = text.rfind("Failed to refresh captcha");
    const auto submission = text.find("Error during captcha submission");
    ASSERT_NE(submission, std::string::npos) << text;
    EXPECT_LT(last_refresh, submission) << text;
}

// The counterpart of a refresh that succeeds, which empties the entry: after a failure the typed
// text, the old picture and the layout stay, and the status line tells what happened.
TEST_F(LoginPanelTest, FailedRefreshLeavesThePanelAsItWas) {
    gui_->show_captcha_ui(solid(200, 60, Qt::darkBlue));
    QTest::keyClicks(gui_->window().captcha_panel().captchaInput, "typed");
    gui_->window().captcha_panel().refreshButton->click();
    ASSERT_TRUE(drain());
    EXPECT_EQ(status(), "Failed to refresh captcha.");
    ASSERT_FALSE(gui_->window().captcha_panel().captchaInput.isNull());
    EXPECT_EQ(gui_->window().captcha_panel().captchaInput->text(), "typed");
    EXPECT_EQ(gui_->window().captcha_panel().captchaImage->pixmap().toImage().pixelColor(5, 5),
              QColor(Qt::darkBlue));
    expect_panel_layout();
}

}  // namespace
