/*
 * Builds the application's window object inside a throwaway home folder and checks its start-up,
 * settings, layout, posting and shutdown. A fixture points HOME at that folder, and hooks passed
 * in at construction record exits and error dialogs in vectors. A test usually writes the run
 * file, calls build(), acts on gui_, and then runs a short event loop, because changes to the
 * window are queued and show up after the loop has turned. Log text is checked through LogCapture
 * objects, which are created just before the step whose records matter. HOME, the umask, signal
 * handlers and environment variables belong to the whole process, so tests that change them depend
 * on the restoring steps.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <QApplication>
#include <QDate>
#include <QEventLoop>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>

#include <atomic>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "flow/ewaybill_gui.h"
#include "log_capture.h"

namespace fs = std::filesystem;

namespace {

// Thrown by the exit hook in place of ending the process. It unwinds the constructor of the object
// under test, and build() turns it back into a status.
struct ProcessEnded {
    int status;
};

// A fresh home folder per test, the object built without worker, loop or real exit.
class AppFixture : public testing::Test {
  protected:
    void SetUp() override {
        if (const char* home = std::getenv("HOME")) {
            saved_home_ = home;
        }
        // The process id and the test name keep two runs at the same time out of each other's
        // folder.
        home_ = fs::temp_directory_path() /
                ("app_widget_" + std::to_string(getpid()) + "_" +
                 testing::UnitTest::GetInstance()->current_test_info()->name());
        // Removes what an interrupted run with the same process id may have left, so the test
        // starts from an empty folder.
        fs::remove_all(home_);
        fs::create_directories(home_);
        // Must come before build(): the object finds its data folder through HOME while it is
        // constructed.
        setenv("HOME", home_.c_str(), 1);
    }
    void TearDown() override {
        // The object goes first, while HOME and its folder are still the test's and the vectors
        // its hooks write to still exist.
        gui_.reset();
        setenv("HOME", saved_home_.c_str(), 1);
        fs::remove_all(home_);
    }
    // Makes the data folder as well, so after this call the object finds an existing one. Binary
    // mode keeps line ends and invalid UTF-8 bytes as given, and the temporary stream is closed by
    // the end of the statement, before build() reads the file.
    void write_run_file(const std::string& bytes) {
        fs::create_directories(home_ / "Orvane");
        std::ofstream(home_ / "Orvane" / "login3.txt", std::ios::binary) << bytes;
    }
    // The hooks capture the fixture, so an object built with these options must not outlive it.
    LaunchOptions options() {
        LaunchOptions o;
        o.start_worker = false;
        o.run_event_loop = false;
        o.exit_process = [this](int status) {
            exits_.push_back(status);
            // A real exit does not return, and the throw keeps that true for the caller. Tests
            // that end the run from a Qt event switch it off first, because an exception must not
            // pass through Qt's event dispatch; the hook then records the status and returns.
            if (throw_on_exit_) {
                throw ProcessEnded{status};
            }
        };
        o.show_error = [this](const std::string& title, const std::string& text) {
            dialogs_.emplace_back(title, text);
        };
        return o;
    }
    // Builds the object; answers the exit status when construction ended the process.
    std::optional<int> build() {
        // When the constructor throws, the assignment never happens and gui_ keeps its former
        // value, which is null on a first build. An empty answer therefore means that gui_ holds a
        // new object.
        try {
            gui_ = std::make_unique<EWaybillGUI>(argc_, argv_, options());
        } catch (const ProcessEnded& ended) {
            return ended.status;
        }
        return std::nullopt;
    }
    // Delivers what is already queued and then returns. The zero timer is started after those
    // posts, so they run before it ends the loop. Call it on the GUI thread.
    static void run_posts() {
        QEventLoop loop;
        QTimer::singleShot(0, &loop, &QEventLoop::quit);
        loop.exec();
    }

    fs::path home_;
    std::string saved_home_;
    int argc_ = 1;
    // A writable array, since argv takes char* and not const char*. The program folder expected in
    // a later test, /opt/tool/bin, is this path without its last part.
    char program_[32] = "/opt/tool/bin/ewaybill";
    char* argv_[2] = {program_, nullptr};
    bool throw_on_exit_ = true;
    std::vector<int> exits_;
    std::vector<std::pair<std::string, std::string>> dialogs_;
    // Declared last so that it is destroyed first: its hooks use the members above.
    std::unique_ptr<EWaybillGUI> gui_;
};

// --- the run file ---

TEST_F(AppFixture, MissingRunFileLogsShowsTheDialogAndEndsWithOne) {
    LogCapture log;
    EXPECT_EQ(build(), 1);
    const fs::path path = home_ / "Orvane" / "login3.txt";
    EXPECT_TRUE(fs::is_directory(home_ / "Orvane"));
    EXPECT_NE(log.text().find("[ERROR] - login3.txt not found at " + path.string() + "\n"),
              std::string::npos)
        << log.text();
    // ASSERT and not EXPECT, because the lines below index the first dialog and would read past
    // the end of an empty vector.
    ASSERT_EQ(dialogs_.size(), 1u);
    EXPECT_EQ(dialogs_[0].first, "Error");
    EXPECT_EQ(dialogs_[0].second,
              "Configuration file 'login3.txt' is missing!\n\nPlease make sure it exists at:\n" +
                  path.string());
}

TEST_F(AppFixture, UnreadableRunFilesTakeTheReadFailurePath) {
    struct Case {
        std::string bytes;
        std::string error;
    };
    // White space alone counts as empty. In the second case the byte E4 opens a three-byte UTF-8
    // sequence, but an ordinary letter follows it, so the text is invalid.
    const Case cases[] = {
        {" \n\t \r\n", "File is empty"},
        {"outward,user,p\xE4ss", "File is not valid UTF-8 text"},
    };
    for (const Case& c : cases) {
        write_run_file(c.bytes);
        // The vector keeps growing over the builds of one test; without this the second case would
        // find two dialogs.
        dialogs_.clear();
        LogCapture log;
        EXPECT_EQ(build(), 1);
        EXPECT_NE(log.text().find("[ERROR] - Error reading login3.txt: " + c.error + "\n"),
                  std::string::npos)
            << log.text();
        ASSERT_EQ(dialogs_.size(), 1u);
        EXPECT_EQ(dialogs_[0],
                  std::make_pair(std::string("Error"),
                                 "Failed to read 'login3.txt'!\n\nError details: " + c.error));
    }
}

TEST_F(AppFixture, DataFolderThatCannotBeCreatedEndsWithOne) {
    // A regular file takes the folder's name, so creating the folder fails even when the test runs
    // as root, where taking away permissions would not stop it.
    std::ofstream(home_ / "Orvane") << "a file in the way";
    LogCapture log;
    EXPECT_EQ(build(), 1);
    EXPECT_NE(log.text().find("[ERROR] - Cannot create data folder " + (home_ / "Orvane").string()),
              std::string::npos)
        << log.text();
    ASSERT_EQ(dialogs_.size(), 1u);
    EXPECT_EQ(dialogs_[0].first, "Error");
    EXPECT_NE(dialogs_[0].second.find((home_ / "Orvane").string()), std::string::npos);
    // The reason comes from the system, which may word it as a file that exists or as something
    // that is not a directory; either is accepted.
    EXPECT_TRUE(dialogs_[0].second.find("exists") != std::string::npos ||
                dialogs_[0].second.find("directory") != std::string::npos)
        << dialogs_[0].second;
}

TEST_F(AppFixture, DataFolderMadeHereIsTheOwnersAloneAndAnOlderOneKeepsItsMode) {
    struct Case {
        const char* name;
        std::optional<fs::perms> before;  // a folder made earlier, with this mode
        fs::perms after;
    };
    const Case cases[] = {
        {"made by the program", std::nullopt, fs::perms::owner_all},
        {"made earlier, open to others", fs::perms(0755), fs::perms(0755)},
    };
    // Nothing masked: the mode must come from the program, not from the umask.
    const mode_t saved_mask = ::umask(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(home_ / "Orvane");
        // Without an earlier mode the folder stays absent and the program has to create it, with
        // mode 0700 expected. With one, the program must leave 0755 alone.
        if (c.before) {
            fs::create_directory(home_ / "Orvane");
            fs::permissions(home_ / "Orvane", *c.before);
        }
        // Made before the run file is looked for, which here is missing.
        EXPECT_EQ(build(), 1);
        EXPECT_EQ(fs::status(home_ / "Orvane").permissions(), c.after);
    }
    ::umask(saved_mask);
}

TEST_F(AppFixture, LoadsTheRecordAndNeverLogsThePassword) {
    // Spaces around the fields and the final line end must go, while the dates stay as typed:
    // 1/3/2024 is not rewritten as 01/03/2024.
    write_run_file("  inward , gstuser ,S3cr3t!pw , 1/3/2024 , 05/03/2024 \n");
    LogCapture log;
    ASSERT_EQ(build(), std::nullopt);
    EXPECT_EQ(gui_->accounts().current().module_name, "inward");
    EXPECT_EQ(gui_->accounts().current().username, "gstuser");
    EXPECT_EQ(gui_->accounts().current().password, "S3cr3t!pw");
    EXPECT_EQ(gui_->accounts().current().from_date_str, "1/3/2024");
    EXPECT_EQ(gui_->accounts().current().to_date_str, "05/03/2024");
    EXPECT_EQ(gui_->output_dir, home_ / "Orvane");
    EXPECT_NE(log.text().find("[INFO] - Loaded from login3.txt: Module=inward, User=gstuser\n"),
              std::string::npos)
        << log.text();
    // Searches for the first part of the password, so a shortened or masked form that still shows
    // it fails too.
    EXPECT_EQ(log.text().find("S3cr3t"), std::string::npos);
    EXPECT_TRUE(dialogs_.empty());
    EXPECT_TRUE(exits_.empty());
}

TEST_F(AppFixture, AbsentFieldsTakeTheirDefaults) {
    // One field and no comma: user and password become empty, and both dates become today, written
    // with two-digit day and month.
    write_run_file("outward");
    LogCapture log;
    ASSERT_EQ(build(), std::nullopt);
    const std::string today = QDate::currentDate().toString("dd/MM/yyyy").toStdString();
    EXPECT_EQ(gui_->accounts().current().module_name, "outward");
    EXPECT_EQ(gui_->accounts().current().username, "");
    EXPECT_EQ(gui_->accounts().current().password, "");
    EXPECT_EQ(gui_->accounts().current().from_date_str, today);
    EXPECT_EQ(gui_->accounts().current().to_date_str, today);
    EXPECT_NE(log.text().find("[INFO] - Loaded from login3.txt: Module=outward, User=\n"),
              std::string::npos)
        << log.text();
}

TEST_F(AppFixture, DateCheckPostsTheStatusOnlyForBadDates) {
    write_run_file("outward,u,p");
    ASSERT_EQ(build(), std::nullopt);
    // The same text the label is set to before each case, so finding it afterwards shows that good
    // dates posted nothing.
    const std::string valid = "Initializing...";
    const std::string invalid = "Invalid Date Format in login3.txt! Use DD/MM/YYYY";
    const std::string reversed = "The first date is after the last date in login3.txt";
    struct Case {
        const char* from;
        const char* to;
        // A reference to one of the three strings above, so a case can be recognised by address:
        // the check must answer true exactly when this refers to valid.
        const std::string& status;
    };
    // One-digit days and months pass, and so do equal dates. The leap day passes in 2024 and fails
    // in 2023. Order is judged by date and not by text: 01/01/2025 sorts before 31/12/2024 as
    // text, yet that pair is reversed. Two-digit years and year-first forms are invalid.
    const Case cases[] = {
        {"01/03/2024", "05/03/2024", valid},    {"1/3/2024", "5/3/2024", valid},
        {"29/02/2024", "01/03/2024", valid},    {"01/03/2024", "01/03/2024", valid},
        {"10/03/2024", "01/03/2024", reversed}, {"01/01/2025", "31/12/2024", reversed},
        {"31/04/2024", "01/05/2024", invalid},  {"01/03/2024", "29/02/2023", invalid},
        {"2024-03-01", "05/03/2024", invalid},  {"01/03/24", "05/03/2024", invalid},
        {"2024/03/01", "05/03/2024", invalid},  {"ss", "01/03/2024", invalid},
    };
    for (const Case& c : cases) {
        // Puts the label back, or the message of the previous case would still stand there.
        gui_->window().processingLabel()->setText("Initializing...");
        gui_->accounts().current().from_date_str = c.from;
        gui_->accounts().current().to_date_str = c.to;
        EXPECT_EQ(gui_->check_run_dates(), &c.status == &valid) << c.from << " " << c.to;
        // The check queues its message; the label changes once the loop runs.
        run_posts();
        EXPECT_EQ(gui_->window().processingLabel()->text().toStdString(), c.status)
            << c.from << " " << c.to;
        EXPECT_EQ(gui_->window().progressBar()->value(), 0);
    }
}

TEST_F(AppFixture, StopsThatWaitForThePersonBringTheWindowForward) {
    write_run_file("outward,u,p,31/04/2024,01/05/2024");
    ASSERT_EQ(build(), std::nullopt);
    struct Case {
        const char* stop;
        std::function<void()> post;
        std::string status;
    };
    const Case cases[] = {
        {"bad run dates", [&] { EXPECT_FALSE(gui_->check_run_dates()); },
         "Invalid Date Format in login3.txt! Use DD/MM/YYYY"},
        {"any other stop", [&] { gui_->updateStatusAndRaise("Loading page failed!"); },
         "Loading page failed!"},
    };
    QWidget browser;  // stands for the browser's window, which took the focus meanwhile
    browser.show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stop);
        browser.activateWindow();
        gui_->window().mainwindow()->showMinimized();
        run_posts();
        // Proves the starting point. If the other window were not active here, the checks below
        // could pass without anything having been raised.
        ASSERT_EQ(QApplication::activeWindow(), &browser);

        // Posted from the flow's thread, as a flow step does.
        std::thread worker(c.post);
        // The worker can finish before any loop runs, because its post is queued and not waited
        // for.
        worker.join();
        run_posts();
        EXPECT_EQ(gui_->window().processingLabel()->text().toStdString(), c.status);
        EXPECT_EQ(QApplication::activeWindow(), gui_->window().mainwindow());
        EXPECT_FALSE(gui_->window().mainwindow()->isMinimized());
        // The window comes forward once and is not pinned above the others for good.
        EXPECT_FALSE(gui_->window().mainwindow()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    }
}

TEST_F(AppFixture, QtMessagesBecomeRecordsAndOnlyTheRuntimeFolderNoticeIsNoWarning) {
    write_run_file("outward");
    ASSERT_EQ(build(), std::nullopt);
    // Starts after construction, so the records searched below come from the four messages that
    // follow.
    LogCapture log;
    qWarning("QStandardPaths: XDG_RUNTIME_DIR not set, defaulting to '/tmp/runtime-root'");
    // Starts with the same QStandardPaths prefix as the message above but stays a warning, so the
    // milder level must not be chosen by the prefix alone.
    qWarning("QStandardPaths: wrong permissions on runtime directory /tmp, 0777 instead of 0700");
    qWarning("qt.qpa.xcb: could not connect to display");
    qCritical("Cannot load library");
    const std::string text = log.text();
    EXPECT_NE(text.find("[INFO] - Qt: QStandardPaths: XDG_RUNTIME_DIR not set, defaulting to "
                        "'/tmp/runtime-root'\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("[WARNING] - Qt: QStandardPaths: wrong permissions on runtime directory"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("[WARNING] - Qt: qt.qpa.xcb: could not connect to display\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("[ERROR] - Qt: Cannot load library\n"), std::string::npos) << text;
}

// --- browser settings ---

class BrowserSettings : public AppFixture {
  protected:
    void SetUp() override {
        AppFixture::SetUp();
        // Settings of the machine running the tests would otherwise win over the file. Only
        // variables that were set are saved, which lets TearDown tell an unset one from one set to
        // an empty value.
        for (const char* name : {"CHROME_DRIVER_PATH", "DEBUG_HEADLESS"}) {
            if (const char* value = std::getenv(name)) {
                saved_[name] = value;
            }
            unsetenv(name);
        }
        // Also creates the folder that write_config needs, since an output stream does not create
        // folders.
        write_run_file("outward");
    }
    void TearDown() override {
        for (const char* name : {"CHROME_DRIVER_PATH", "DEBUG_HEADLESS"}) {
            if (saved_.contains(name)) {
                setenv(name, saved_[name].c_str(), 1);
            } else {
                unsetenv(name);
            }
        }
        AppFixture::TearDown();
    }
    void write_config(const std::string& text) {
        std::ofstream(home_ / "Orvane" / "config.env") << text;
    }
    std::map<std::string, std::string> saved_;
};

TEST_F(BrowserSettings, FileValuesApplyWhenTheEnvironmentHasNone) {
    // The comment line is skipped, the quotes around the path are dropped, and TRUE counts in
    // capitals and with spaces around it.
    write_config(
        "# test\nCHROME_DRIVER_PATH=\"/srv/driver/chromedriver\"\nDEBUG_HEADLESS= TRUE \n");
    ASSERT_EQ(build(), std::nullopt);
    gui_->resolve_browser_settings();
    EXPECT_EQ(gui_->browser_start().chrome_driver_path(), "/srv/driver/chromedriver");
    EXPECT_TRUE(gui_->browser_start().headless());
}

TEST_F(BrowserSettings, EnvironmentWinsOverTheFile) {
    setenv("CHROME_DRIVER_PATH", "/env/chromedriver", 1);
    // This value does not count as true, yet it still hides the file's true, so headless ends up
    // off. The file is a fallback for a missing variable, not for an unrecognised value.
    setenv("DEBUG_HEADLESS", "yes", 1);
    write_config("CHROME_DRIVER_PATH=/file/chromedriver\nDEBUG_HEADLESS=true\n");
    ASSERT_EQ(build(), std::nullopt);
    gui_->resolve_browser_settings();
    EXPECT_EQ(gui_->browser_start().chrome_driver_path(), "/env/chromedriver");
    EXPECT_FALSE(gui_->browser_start().headless());
}

TEST_F(BrowserSettings, EmptyDriverPathSearchesFromTheProgramFolder) {
    // Empty is not the same as unset: the path in the file is passed over and the driver is
    // searched for instead.
    setenv("CHROME_DRIVER_PATH", "", 1);
    write_config("CHROME_DRIVER_PATH=/file/chromedriver\n");
    ASSERT_EQ(build(), std::nullopt);
    // Set after build(), which has already filled it from the command. The search must look above
    // the given folder, as the driver lies in tool and the program in tool/bin.
    gui_->program_folder = home_ / "tool" / "bin";
    fs::create_directories(home_ / "tool" / "bin");
    std::ofstream(home_ / "tool" / "chromedriver") << "";
    gui_->resolve_browser_settings();
    EXPECT_EQ(gui_->browser_start().chrome_driver_path(),
              (home_ / "tool" / "chromedriver").string());
    EXPECT_FALSE(gui_->browser_start().headless());
}

TEST_F(BrowserSettings, ProgramFolderComesFromTheCommand) {
    ASSERT_EQ(build(), std::nullopt);
    EXPECT_EQ(gui_->program_folder, "/opt/tool/bin");
}

// --- the window ---

TEST_F(AppFixture, WindowHasItsTitleSizeColourAndPlace) {
    write_run_file("others,user");
    ASSERT_EQ(build(), std::nullopt);
    QWidget* window = gui_->window().mainwindow();
    ASSERT_NE(window, nullptr);
    // The outer window stays hidden; the one people see is its child, yet a top-level window of
    // its own.
    EXPECT_FALSE(gui_->window().Window()->isVisible());
    EXPECT_TRUE(window->isWindow());
    EXPECT_EQ(window->parentWidget(), gui_->window().Window());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle().toStdString(), "E-Waybill - others");
    EXPECT_EQ(window->size(), QSize(600, 220));
    // Equal minimum and maximum sizes mean the window cannot be resized.
    EXPECT_EQ(window->minimumSize(), QSize(600, 220));
    EXPECT_EQ(window->maximumSize(), QSize(600, 220));
    EXPECT_EQ(window->palette().color(QPalette::Window), QColor(0xAD, 0xD8, 0xE6));
    EXPECT_TRUE(window->autoFillBackground());
    // Centres the 600 by 220 window by taking off half its size, 300 and 110, and cutting the
    // fraction. On a screen 1365 wide, 682.5 - 300 = 382.5 gives x = 382.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(window->pos(), QPoint(static_cast<int>(std::trunc(screen.width() / 2.0 - 300)),
                                    static_cast<int>(std::trunc(screen.height() / 2.0 - 110))));
}

TEST_F(AppFixture, EmptyModuleNameLeavesTheTitleOpen) {
    // The leading comma makes the first field present but empty, so the title ends after its dash.
    write_run_file(",user");
    ASSERT_EQ(build(), std::nullopt);
    EXPECT_EQ(gui_->window().mainwindow()->windowTitle().toStdString(), "E-Waybill - ");
}

TEST_F(AppFixture, StatusAndBarStandWhereEachLayoutPutsThem) {
    write_run_file("outward");
    ASSERT_EQ(build(), std::nullopt);
    QLabel* label = gui_->window().processingLabel();
    QProgressBar* bar = gui_->window().progressBar();
    EXPECT_EQ(label->text().toStdString(), "Initializing...");
    EXPECT_EQ(label->alignment(), Qt::AlignCenter);
    EXPECT_FALSE(label->wordWrap());
    EXPECT_EQ(label->font().family().toStdString(), "Helvetica");
    EXPECT_EQ(label->font().pointSize(), 11);
    EXPECT_EQ(label->palette().color(QPalette::Window), QColor(0xAD, 0xD8, 0xE6));
    EXPECT_EQ(bar->orientation(), Qt::Horizontal);
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 100);
    EXPECT_EQ(bar->value(), 0);

    // Both widgets are 420 wide at x = 90, which leaves 90 on the right of the 600. The label's
    // height comes from its size hint because it depends on the font.
    const auto check = [&](QPoint bar_at, QPoint label_at) {
        EXPECT_EQ(bar->geometry().topLeft(), bar_at);
        EXPECT_EQ(bar->width(), 420);
        EXPECT_EQ(label->geometry(), QRect(label_at, QSize(420, label->sizeHint().height())));
    };
    check({90, 95}, {90, 45});

    bar->setValue(40);
    label->setText("Enter the OTP...");
    // The panel layout moves the bar down from 95 to 155 and puts the label below it instead of
    // above. Moving must not reset the bar's value or the text.
    gui_->window().set_panel_layout();
    check({90, 155}, {90, 185});
    EXPECT_EQ(bar->value(), 40);
    EXPECT_EQ(label->text().toStdString(), "Enter the OTP...");

    gui_->window().set_idle_layout();
    check({90, 95}, {90, 45});
    EXPECT_EQ(bar->value(), 40);
}

TEST_F(AppFixture, LongStatusWidensTheLineInsideTheWindow) {
    write_run_file("outward");
    ASSERT_EQ(build(), std::nullopt);
    QLabel* label = gui_->window().processingLabel();
    const std::string long_status =
        "Download finished with errors: 12 date chunk(s) failed. See the log.";
    // Measured with the label's own font, since the width of the text differs with the fonts
    // installed.
    const int text_width =
        QFontMetrics(label->font()).horizontalAdvance(QString::fromStdString(long_status));
    ASSERT_GT(text_width, 420);  // wider than the line's usual width

    const auto check = [&](const std::string& status, QPoint at, int width) {
        SCOPED_TRACE(status);
        EXPECT_EQ(label->pos(), at);
        EXPECT_EQ(label->width(), width);
        // QRect's right edge is x + width - 1: a label at 90 that is 510 wide ends at 599, the
        // last column of the window.
        EXPECT_LE(label->geometry().right(), gui_->window().mainwindow()->width() - 1);
    };
    gui_->updateStatus(long_status);
    run_posts();
    check(long_status, {90, 45}, text_width);
    gui_->window().set_panel_layout();
    check(long_status, {90, 185}, text_width);

    // A short text must bring back the usual 420; the wider line must not stick.
    gui_->updateStatus("Submitting OTP...");
    run_posts();
    check("short", {90, 185}, 420);

    // Longer than the window allows: as wide as the window's inside lets it be.
    gui_->updateStatus("Login failed: " + std::string(120, 'W'));
    run_posts();
    check("too long", {90, 185}, 600 - 90);
}

TEST_F(AppFixture, StatusWiderThanTheWindowWrapsAndStaysClearOfTheBar) {
    write_run_file("outward");
    ASSERT_EQ(build(), std::nullopt);
    QLabel* label = gui_->window().processingLabel();
    const std::string stop =
        "Failed to reload login inputs.\nThe portal could not be reached "
        "(ERR_CONNECTION_REFUSED). Check the connection, or try again later.";
    const QFontMetrics metrics(label->font());
    // Measures the part after the line break alone. It is wider than 600 and the label gets 510,
    // so it needs at least two rows; with the first line that makes the three rows checked below.
    ASSERT_GT(metrics.horizontalAdvance(QString::fromStdString(stop.substr(stop.find('\n') + 1))),
              600);  // wider than the whole window
    gui_->updateStatus(stop);
    run_posts();
    EXPECT_EQ(label->x(), 90);
    EXPECT_EQ(label->width(), 600 - 90);
    // Every line shown, none under the bar.
    EXPECT_GE(label->height(), 3 * metrics.lineSpacing());
    EXPECT_EQ(label->height(), label->heightForWidth(label->width()));
    EXPECT_LT(label->geometry().bottom(), gui_->window().progressBar()->y());
    // The label has to grow upwards to stay clear of the bar, but not beyond the top of the
    // window.
    EXPECT_GE(label->y(), 0);

    gui_->updateStatus("Submitting OTP...");
    run_posts();
    EXPECT_EQ(label->pos(), QPoint(90, 45));
    EXPECT_EQ(label->width(), 420);
    EXPECT_LT(label->height(), 2 * metrics.lineSpacing());
}

// --- posting and shutdown ---

TEST_F(AppFixture, PostsFromManyThreadsRunOnTheGuiThreadInPostingOrder) {
    write_run_file("outward");
    ASSERT_EQ(build(), std::nullopt);
    constexpr int threads = 4;
    constexpr int posts = 200;
    // One list per worker. The posts fill them on the GUI thread, so they need no lock.
    std::vector<std::vector<int>> seen(threads);
    std::atomic<int> off_gui_thread{0};
    const std::thread::id gui_thread = std::this_thread::get_id();
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        // The worker number is copied, because the loop variable changes while the thread runs;
        // the post below copies its index for the same reason.
        workers.emplace_back([&, t] {
            for (int i = 0; i < posts; ++i) {
                gui_->safe_after([&, t, i] {
                    if (std::this_thread::get_id() != gui_thread) {
                        ++off_gui_thread;
                    }
                    seen[t].push_back(i);
                });
            }
            gui_->updateStatus("from worker " + std::to_string(t));
        });
    }
    for (auto& w : workers) {
        w.join();
    }
    // Posted before any loop ran: nothing has run yet.
    for (const auto& s : seen) {
        EXPECT_TRUE(s.empty());
    }
    // Queued after the workers have been joined, so these come last: the final text replaces the
    // workers' own, and the bar ends at 60, not 20.
    gui_->updateProgressBar(20);
    gui_->updateStatus("Opening portal...");
    gui_->updateProgressBar(60);
    run_posts();
    EXPECT_EQ(off_gui_thread, 0);
    // The numbers 0 to 199 in order. A lost, doubled or swapped post makes a list differ; the
    // order between different workers is left open.
    std::vector<int> expected(posts);
    std::iota(expected.begin(), expected.end(), 0);
    for (const auto& s : seen) {
        EXPECT_EQ(s, expected);
    }
    EXPECT_EQ(gui_->window().processingLabel()->text().toStdString(), "Opening portal...");
    EXPECT_EQ(gui_->window().progressBar()->value(), 60);
}

TEST_F(AppFixture, CloseWindowEndsOnceAndDropsEveryLaterPost) {
    write_run_file("outward");
    ASSERT_EQ(build(), std::nullopt);
    throw_on_exit_ = false;
    std::atomic<int> ran{0};
    // Queued before the shutdown, run after it: dropped all the same.
    gui_->safe_after([&] { ++ran; });
    gui_->updateStatus("too late");

    // Takes effect at once: the exit status is checked below without any loop having run.
    gui_->window().mainwindow()->close();  // the window's close request
    EXPECT_TRUE(gui_->is_quit);
    EXPECT_EQ(exits_, std::vector<int>{0});
    EXPECT_EQ(gui_->window().Window(), nullptr);

    std::vector<std::thread> workers;
    for (int t = 0; t < 3; ++t) {
        workers.emplace_back([&] {
            for (int i = 0; i < 50; ++i) {
                gui_->safe_after([&] { ++ran; });
                gui_->updateStatus("after quit");
                gui_->updateProgressBar(100);
                // Were this post to run, it could end the process a second time; the single 0 in
                // exits_ shows that it does not.
                gui_->safe_after([&] { gui_->close_window(); });
            }
        });
    }
    for (auto& w : workers) {
        w.join();
    }
    run_posts();
    // A direct second call must do nothing as well.
    gui_->close_window();
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(exits_, std::vector<int>{0});
}

TEST_F(AppFixture, PostThatThrowsIsRecordedAndTheNextOneRuns) {
    write_run_file("outward");
    ASSERT_EQ(build(), std::nullopt);
    LogCapture log;
    bool next_ran = false;
    // The exception has to be caught around each single post: let out, it would reach Qt's event
    // dispatch and the next post would be lost.
    gui_->safe_after([] { throw std::runtime_error("the label is gone"); });
    gui_->safe_after([&] { next_ran = true; });
    run_posts();
    EXPECT_NE(log.text().find("[ERROR] - A window update failed: the label is gone"),
              std::string::npos)
        << log.text();
    EXPECT_TRUE(next_ran);
}

TEST_F(AppFixture, SignalsThatEndTheRunCloseTheWindowAsItsCloseButtonDoes) {
    write_run_file("outward");
    throw_on_exit_ = false;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        const std::string name = signal == SIGINT    ? "SIGINT"
                                 : signal == SIGTERM ? "SIGTERM"
                                                     : "SIGHUP";
        SCOPED_TRACE(name);
        // The statuses of the previous signal would otherwise end the wait below at once.
        exits_.clear();
        ASSERT_EQ(build(), std::nullopt);
        gui_->close_window_on_signals();
        LogCapture log;
        // raise() returns after the handler has run, so the byte in the pipe is already waiting
        // when the loop starts.
        ASSERT_EQ(std::raise(signal), 0);
        // The handler only wrote to a pipe; the event loop takes it from there.
        for (int round = 0; round < 100 && exits_.empty(); ++round) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        // As a shell expects of a program that a signal ended: 130, 143, 129.
        EXPECT_EQ(exits_, std::vector<int>{128 + signal});
        EXPECT_TRUE(gui_->is_quit);
        EXPECT_EQ(gui_->window().Window(), nullptr);
        EXPECT_NE(log.text().find("[WARNING] - " + name +
                                  " received: ending the run as when the window is closed\n"),
                  std::string::npos)
            << log.text();
        // Destroyed before the handler is looked up, since giving the signal back is part of what
        // the destruction has to do.
        gui_.reset();
        // With the window gone the signal is the system's again.
        struct sigaction now = {};
        ::sigaction(signal, nullptr, &now);
        EXPECT_EQ(now.sa_handler, SIG_DFL);
    }
}

TEST_F(AppFixture, ErrorDialogFromAWorkerWaitsUntilDismissed) {
    write_run_file("outward");
    LaunchOptions o = options();
    // Without the hook the object shows its real message box, which is what this test is about.
    o.show_error = nullptr;
    gui_ = std::make_unique<EWaybillGUI>(argc_, argv_, std::move(o));

    QWidget browser;  // over the window when the dialog comes
    browser.show();
    browser.activateWindow();
    gui_->window().mainwindow()->showMinimized();

    std::atomic<bool> returned{false};
    QString title, text;
    // This flag and window_minimized start with the failing value, so the test cannot pass when no
    // dialog ever appears.
    bool returned_while_open = true;
    QWidget* owner = nullptr;
    bool window_minimized = true;
    QTimer poll;
    // The modal box blocks the worker, so a timer on the GUI thread has to find it, note its state
    // and dismiss it. Ticks before it opens do nothing.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) {
            return;
        }
        title = box->windowTitle();
        text = box->text();
        returned_while_open = returned;
        owner = box->parentWidget();
        window_minimized = gui_->window().mainwindow()->isMinimized();
        box->accept();
    });
    poll.start(10);
    QEventLoop loop;
    std::thread worker([&] {
        gui_->show_error_dialog("Error", "Chrome could not start");
        returned = true;
        // Queued, so that the loop is ended on the GUI thread and not from the worker.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    worker.join();
    EXPECT_TRUE(returned);
    EXPECT_FALSE(returned_while_open);
    EXPECT_EQ(title.toStdString(), "Error");
    EXPECT_EQ(text.toStdString(), "Chrome could not start");
    // It stands over the progress window, brought back from behind the others.
    EXPECT_EQ(owner, gui_->window().mainwindow());
    EXPECT_FALSE(window_minimized);
}

}  // namespace

int main(int argc, char** argv) {
    // Lets the tests run without a display, while a platform already chosen in the environment is
    // kept.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // Widgets need an application object, so it is made before the first test and outlives all of
    // them.
    QApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
