/*
 * Runs the flow's own methods in-process against a scripted portal, launcher, keyring and clock,
 * and collects what they did for comparison. SetUp gives each test a temporary home and a known
 * environment, start() then writes the run file and builds the application on the fakes, and
 * TearDown checks the portal and keyring records before removing it all. The application reports
 * through callbacks that append to the fixture's lists, and trace() copies those together with the
 * log and the pauses. Portal and pauser share one fake time, so long waits cost no real time. The
 * free functions at the end build expected values.
 */
#include "flow_fixture.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace flowtest {

// Both lambdas capture `this`, so the object must stay at one address; the fixture holds it by
// shared_ptr. Sleeping only adds to `elapsed`, which `now` reads back: after a sleep of 200 ms the
// clock stands 200 ms later.
RecordingPauser::RecordingPauser() {
    const auto start = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    clock_.now = [this, start] { return start + elapsed; };
    clock_.sleep = [this](std::chrono::milliseconds length) { elapsed += length; };
}

void RecordingPauser::pause(double seconds) {
    pauses.push_back(seconds);
    // The cast drops fractions of a millisecond: 2.5 s moves the clock by 2500 ms.
    elapsed += std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
}

// With fixed pauses nothing is recorded here, and `pauses` then grows only through pause().
// Recording comes before the base call, so a wait that ends in an exception still shows in the
// trace.
void RecordingPauser::settle(double seconds, const portal::PageCondition& answered) {
    if (!fixed_pauses()) {
        pauses.push_back(seconds);
        waited_for.push_back(answered.what);
    }
    portal::Pauser::settle(seconds, answered);
}

// Without an application object there is no GUI thread to protect, so the call goes through.
// Otherwise the thread that owns the application object counts as the GUI thread.
bool MemoryKeyring::refused_on_gui_thread(const std::string& call) {
    const auto* application = QCoreApplication::instance();
    if (application == nullptr || QThread::currentThread() != application->thread()) {
        return false;
    }
    std::lock_guard lock(mutex_);
    gui_thread_calls.push_back(call);
    return true;
}

keyring::PasswordLookup MemoryKeyring::read(const std::string& username, const std::string& base) {
    if (refused_on_gui_thread("read " + keyring::password_key(username, base))) {
        return {.state = keyring::PasswordLookup::State::unreachable,
                .reason = "called on the GUI thread"};
    }
    // Counts lookups that passed the thread check, including those that then find the keyring out
    // of reach or hold no entry.
    ++reads;
    if (!reachable) {
        return {.state = keyring::PasswordLookup::State::unreachable,
                .reason = "no Secret Service on the bus"};
    }
    const auto entry = entries.find(keyring::password_key(username, base));
    if (entry == entries.end()) {
        return {};
    }
    return {.state = keyring::PasswordLookup::State::found, .password = entry->second};
}

// An empty optional means stored; a text is the reason for failure. Storing under an existing key
// replaces its password.
std::optional<std::string> MemoryKeyring::store(const std::string& username,
                                                const std::string& base,
                                                const std::string& password) {
    if (refused_on_gui_thread("store " + keyring::password_key(username, base))) {
        return "called on the GUI thread";
    }
    if (!reachable) {
        return "no Secret Service on the bus";
    }
    entries[keyring::password_key(username, base)] = password;
    return std::nullopt;
}

// Only the exact value "fixed" counts; unset or any other text gives false. The header's pause
// constants call this during static initialization, so the variable must be set before the program
// starts: changing it inside a test would switch the pauser but not those constants.
bool fixed_pauses_under_test() {
    const char* waits = std::getenv("FLOW_TEST_WAITS");
    return waits != nullptr && std::string(waits) == "fixed";
}

// Each call uses up one entry of `open_errors`. With {"", "boom"} the first open succeeds, the
// second throws "boom" and the third succeeds. A failed open is still recorded, with a null
// browser, so tests can check the driver path and options it was given.
std::shared_ptr<webdriver::Browser> ScriptedLauncher::open(
    const std::string& driver_path, const webdriver::ChromeOptions& options) {
    Opened record{driver_path, options, nullptr};
    if (!open_errors.empty()) {
        const std::string error = open_errors.front();
        open_errors.erase(open_errors.begin());
        if (!error.empty()) {
            opened.push_back(record);
            throw std::runtime_error(error);
        }
    }
    record.browser = std::make_shared<ScriptedBrowser>();
    portal_.serve(*record.browser, options.attaches() ? attached_page : "blank");
    // Runs after the portal has set the browser up, so a case can change what serve() left there.
    if (prepare) {
        prepare(*record.browser);
    }
    opened.push_back(record);
    return record.browser;
}

void FlowFixture::SetUp() {
    if (const char* home = std::getenv("HOME")) {
        saved_home_ = home;
    }
    std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
    // Names of parameterized tests contain '/', which would split the folder name into nested
    // folders. The process id in the path keeps test processes running at the same time apart.
    std::replace(name.begin(), name.end(), '/', '_');
    home_ = fs::temp_directory_path() / ("flow_" + std::to_string(getpid()) + "_" + name);
    fs::remove_all(home_);
    // Also creates the home folder itself, as its parent.
    fs::create_directories(data_folder());
    setenv("HOME", home_.c_str(), 1);
    // Read again at every start; a test's own values win over an earlier test's.
    setenv("EWAYBILL_HOME_URL", ScriptedPortal::base, 1);
    setenv("CHROME_DRIVER_PATH", "/opt/driver/chromedriver", 1);
    unsetenv("DEBUG_HEADLESS");
    unsetenv("SAVE_DIAGNOSTICS");
    unsetenv("PAGE_WAIT_SECONDS");
    unsetenv("DOWNLOAD_WAIT_SECONDS");
    if (fixed_pauses_under_test()) {
        setenv("FIXED_PAUSES", "true", 1);
    } else {
        unsetenv("FIXED_PAUSES");
    }

    portal_ = std::make_unique<ScriptedPortal>(downloads());
    pauser_ = std::make_shared<RecordingPauser>();
    // As start_flow sets it, for the cases that begin later in the flow.
    pauser_->use({fixed_pauses_under_test(), std::chrono::seconds(60)});
    // The portal reads and advances the pauser's own time, so time spent by the portal counts
    // against the flow's waits. The raw pointer relies on the fixture keeping `pauser_` while the
    // portal is in use.
    portal_->now = [pauser = pauser_.get()] { return pauser->elapsed; };
    portal_->spend = [pauser = pauser_.get()](std::chrono::milliseconds time) {
        pauser->elapsed += time;
    };
    launcher_ = std::make_shared<ScriptedLauncher>(*portal_);
    keyring_ = std::make_shared<MemoryKeyring>();
    log_ = std::make_unique<LogCapture>();
}

void FlowFixture::TearDown() {
    if (!portal_) {
        return;  // skipped before SetUp made anything
    }
    // A post left in the queue would outlive the object it calls.
    run_posts();
    // A page that the session could not open would make a run pass on a login the portal
    // refuses.
    EXPECT_EQ(portal_->refused_addresses, Lines{})
        << "pages the portal answered with its login page";
    EXPECT_EQ(keyring_->gui_thread_calls, Lines{}) << "keyring calls on the GUI thread";
    // The application goes first, while the log capture and the lists its callbacks write to still
    // exist.
    gui_.reset();
    log_.reset();
    setenv("HOME", saved_home_.c_str(), 1);
    // The error_code overload keeps a failed removal from throwing out of the teardown.
    std::error_code ignored;
    fs::remove_all(home_, ignored);
}

void FlowFixture::start(const std::string& run_line, bool headless) {
    // The temporary stream closes at the end of this statement, so the run line is on disk before
    // the application is built.
    std::ofstream(data_folder() / "login3.txt") << run_line;
    if (headless) {
        setenv("DEBUG_HEADLESS", "true", 1);
    }
    LaunchOptions options;
    options.start_worker = false;
    options.run_event_loop = false;
    // Exits are recorded instead of ending the test process. This and the callbacks below capture
    // the fixture, so the application must not outlive it.
    options.exit_process = [this](int status) { exits.push_back(status); };
    options.show_error = [this](const std::string& title, const std::string& text) {
        dialogs.push_back(title + ": " + text);
    };
    options.pauser = pauser_;
    options.password_store = keyring_;
    options.launcher = launcher_;
    options.on_status = [this](const std::string& text) { statuses.push_back(text); };
    options.on_progress = [this](int value) { progress.push_back(value); };
    options.wall_clock = [] { return saving_time(); };
    gui_ = std::make_unique<EWaybillGUI>(argc_, argv_, options);
    // Taken after construction, so records() leaves out whatever building the object logged.
    log_start_ = log_->text().size();
}

void FlowFixture::run_posts() {
    // A post may post again (a panel's status), so run until nothing is left.
    for (int round = 0; round < 5; ++round) {
        // sendPostedEvents delivers only posted events; processEvents also handles timers and
        // window-system events.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// This thread must keep handling events while the step runs: a step that waits for its post to be
// handled would never return if this thread went straight to join(). `step` must not let an
// exception escape, since that ends the process when it leaves a std::thread.
void FlowFixture::on_worker(const std::function<void()>& step) {
    std::atomic<bool> done{false};
    std::thread worker([&] {
        step();
        done = true;
    });
    while (!done) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    worker.join();
    // Posts made just before `done` was set may still be queued when the loop ends.
    run_posts();
}

std::string FlowFixture::home_text(const std::string& text) const {
    std::string result = text;
    const std::string home = home_.string();
    // Replaces every occurrence, so a record naming two paths is cleaned in both:
    // "/tmp/flow_7_X/Orvane/a.csv" becomes "~/Orvane/a.csv".
    for (std::size_t at; (at = result.find(home)) != std::string::npos;) {
        result.replace(at, home.size(), "~");
    }
    return result;
}

Lines FlowFixture::records() const {
    Lines lines;
    std::istringstream in(log_->text().substr(log_start_));
    for (std::string line; std::getline(in, line);) {
        // "[2024-04-30 10:15:02,123] [INFO] - text": drop the time stamp.
        const auto level = line.find("] [");
        // Skipping two characters passes "] " and keeps the bracket of the level, giving "[INFO] -
        // text". A line without the marker, such as the second line of a longer message, is kept
        // whole.
        const std::string record = level == std::string::npos ? line : line.substr(level + 2);
        // The toolkit's own notices (the off-screen platform cannot raise a window) are
        // not the flow's.
        if (record.find("] - Qt: ") == std::string::npos) {
            lines.push_back(home_text(record));
        }
    }
    return lines;
}

// The values fill Trace by position, so their order must follow its fields. They are copies: later
// events do not change a trace already taken.
Trace FlowFixture::trace() const {
    return {statuses, records(), progress, pauser_->pauses, exits, dialogs};
}

void FlowFixture::expect_trace(const Trace& expected) const {
    // EXPECT rather than ASSERT, so one run reports every part that differs.
    const Trace actual = trace();
    EXPECT_EQ(actual.statuses, expected.statuses) << "statuses";
    EXPECT_EQ(actual.records, expected.records) << "log records";
    EXPECT_EQ(actual.progress, expected.progress) << "progress values";
    EXPECT_EQ(actual.pauses, expected.pauses) << "pauses";
    EXPECT_EQ(actual.exits, expected.exits) << "exits";
    EXPECT_EQ(actual.dialogs, expected.dialogs) << "dialogs";
}

ScriptedBrowser& FlowFixture::opened_browser(std::size_t index) {
    std::size_t seen = 0;
    for (const auto& opened : launcher_->opened) {
        // Failed opens have no browser and do not advance `seen`: after a failure and two
        // successes, index 0 is the first success.
        if (opened.browser && seen++ == index) {
            return *opened.browser;
        }
    }
    throw std::runtime_error("no browser opened as number " + std::to_string(index));
}

// Call start() first, as the session is put into `gui_`. The browser bypasses the launcher, so
// opened_browser() does not find it; use the returned pointer or session_browser().
std::shared_ptr<ScriptedBrowser> FlowFixture::hold_session(const std::string& page) {
    auto held = std::make_shared<ScriptedBrowser>();
    portal_->serve(*held, page);
    gui_->browser().set(held);
    // As the start-up that obtained it left them.
    gui_->browser().set_addresses({ScriptedPortal::address("home"),
                                   ScriptedPortal::address("login"),
                                   ScriptedPortal::address("mainmenu")});
    return held;
}

ScriptedBrowser& FlowFixture::session_browser() {
    // The cast gives null both when no session is held and when the session is some other kind of
    // browser, so both reach the throw.
    auto* browser = dynamic_cast<ScriptedBrowser*>(gui_->browser().session().get());
    if (browser == nullptr) {
        throw std::runtime_error("the application holds no scripted session");
    }
    return *browser;
}

void FlowFixture::show_in_session(const std::string& page) {
    portal_->show(session_browser(), page);
}

namespace {

template <typename T>
std::vector<T> joined(std::initializer_list<std::vector<T>> parts) {
    std::vector<T> all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

}  // namespace

std::chrono::system_clock::time_point saving_time() {
    std::tm local{};
    // tm counts years from 1900 and months from 0, so 3 is April. With tm_isdst at -1, mktime
    // works out daylight saving itself, and the local reading stays 10:15:02 in the machine's time
    // zone.
    local.tm_year = 2024 - 1900;
    local.tm_mon = 3;
    local.tm_mday = 30;
    local.tm_hour = 10;
    local.tm_min = 15;
    local.tm_sec = 2;
    local.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&local));
}

// The stamp must agree with saving_time(). The first page of a step has no number: "menu" gives
// "-menu.html" for n = 1 and "-menu-2.html" for n = 2.
std::string saved_page(const std::string& step, int n) {
    return "[INFO] - Saved the page for diagnosis: ~/Orvane/diagnostics/20240430-101502-" + step +
           (n > 1 ? "-" + std::to_string(n) : "") + ".html";
}

Pauses cat(std::initializer_list<Pauses> parts) {
    return joined(parts);
}

Lines cat(std::initializer_list<Lines> parts) {
    return joined(parts);
}

std::string attempt_error(int n, const std::string& error) {
    return "[ERROR] - Error extracting table details (attempt " + std::to_string(n) + "): " + error;
}

std::vector<Chunk> april_chunks(const std::string& family, int last_day) {
    const auto day = [](int d) { return (d < 10 ? "0" : "") + std::to_string(d) + "/04/2024"; };
    std::vector<Chunk> chunks;
    // With last_day 12 the chunks are 01 to 05, 06 to 10 and 11 to 12, the last one cut short by
    // std::min. A last_day below 1 gives none.
    for (int first = 1; first <= last_day; first += 5) {
        chunks.push_back({family, day(first), day(std::min(first + 4, last_day))});
    }
    return chunks;
}

std::vector<std::vector<std::string>> rows_of(const ScriptedPortal& portal,
                                              const std::vector<Chunk>& chunks) {
    std::vector<std::vector<std::string>> all;
    for (const auto& chunk : chunks) {
        const auto rows = portal.rows(chunk);
        all.insert(all.end(), rows.begin(), rows.end());
    }
    return all;
}

Lines first_actions(const ScriptedBrowser& browser, std::size_t count) {
    const auto& actions = browser.actions;
    return Lines(actions.begin(), actions.begin() + std::min(count, actions.size()));
}

std::string csv_bytes(const std::vector<std::string>& header,
                      const std::vector<std::vector<std::string>>& rows) {
    const auto line = [](const std::vector<std::string>& cells) {
        std::string text;
        for (std::size_t i = 0; i < cells.size(); ++i) {
            std::string cell = cells[i];
            // Only a comma or a quote makes a cell quoted, and inner quotes are doubled: a "b", c
            // becomes "a ""b"", c".
            if (cell.find_first_of(",\"") != std::string::npos) {
                std::string quoted = "\"";
                for (const char c : cell) {
                    quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
                }
                cell = quoted + "\"";
            }
            text += (i > 0 ? "," : "") + cell;
        }
        return text + "\r\n";
    };
    // The UTF-8 byte order mark and the separator hint for Excel come first. The hint ends in a
    // bare \n while header and rows end in \r\n, and comparisons are byte for byte, so the
    // difference matters.
    std::string bytes = "\xEF\xBB\xBFsep=,\n" + line(header);
    for (const auto& row : rows) {
        bytes += line(row);
    }
    return bytes;
}

// Binary mode keeps line endings as they are on disk. A file that cannot be opened gives an empty
// string, the same as an empty file.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace flowtest
