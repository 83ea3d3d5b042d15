/*
 * Runs the WebDriver client against a real chromedriver and headless Chromium. A global
 * environment provides the HOME folder and the page server for the whole run, while the fixture
 * opens a new browser for each test. The tests load the small pages and check what commands
 * return, which error type a failure becomes, and how waits, quitting and several threads behave
 * together. The last test works on driver processes alone, without a browser.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "platform/port_probe.h"
#include "webdriver/chrome_options.h"
#include "webdriver/errors.h"
#include "webdriver/locator.h"
#include "webdriver/protocol.h"
#include "webdriver/service.h"
#include "webdriver/session.h"
#include "webdriver/wait.h"
#include "webdriver_pages.h"

namespace webdriver {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

const char* const driver_path = "/usr/bin/chromedriver";

// Pages on loopback and a HOME of its own for the browsers of this process.
class BrowserEnvironment : public testing::Environment {
  public:
    // Runs once before the first test, so HOME is in place before any browser starts and page()
    // has a server to point to.
    void SetUp() override {
        home_ = std::filesystem::temp_directory_path() /
                ("webdriver-test-home-" + std::to_string(::getpid()));
        std::filesystem::create_directories(home_);
        ::setenv("HOME", home_.c_str(), 1);
        pages = std::make_unique<testing_pages::PageServer>();
    }
    // The drivers go first, so no browser is still loading when the page server shuts down or
    // writing to its profile when HOME is removed. The error code keeps a leftover file from
    // throwing.
    void TearDown() override {
        Service::stop_all_started();
        pages.reset();
        std::error_code ignored;
        std::filesystem::remove_all(home_, ignored);
    }
    // Static, so that tests can reach the server without a pointer to the environment. Null before
    // SetUp and after TearDown.
    static inline std::unique_ptr<testing_pages::PageServer> pages;

  private:
    std::filesystem::path home_;
};

std::string page(const std::string& path) {
    return BrowserEnvironment::pages->url(path);
}

ChromeOptions headless_options() {
    ChromeOptions options;
    // Chromium runs without a display, and --disable-dev-shm-usage keeps its shared memory out of
    // /dev/shm, which is often small in containers.
    for (const char* argument :
         {"--headless=new", "--disable-gpu", "--disable-dev-shm-usage", "--no-first-run",
          "--disable-background-networking", "--disable-component-update", "--disable-sync",
          "--window-size=1000,800"}) {
        options.add_argument(argument);
    }
    return options;
}

// Each call starts a driver of its own, so stopping one session's driver leaves the others alone.
std::unique_ptr<Session> launch(ChromeOptions options = headless_options()) {
    return Session::open(std::make_shared<Service>(driver_path), options);
}

// Checks the eight signature bytes and the name of the first chunk, which sits at byte 12 after a
// four-byte length. More than 24 bytes also guarantees that png_size can read up to byte 23.
bool is_png(const std::string& bytes) {
    return bytes.size() > 24 && bytes.substr(0, 8) == std::string("\x89PNG\r\n\x1a\n", 8) &&
           bytes.substr(12, 4) == "IHDR";
}

// Width and height from the PNG's header.
std::pair<unsigned, unsigned> png_size(const std::string& png) {
    // Reads four bytes, highest first: 00 00 00 7B gives 123. The cast to unsigned char comes
    // first, because a plain char of 0x80 or more may be negative and would fill the upper bits.
    const auto be32 = [&](std::size_t at) {
        return (static_cast<unsigned>(static_cast<unsigned char>(png[at])) << 24) |
               (static_cast<unsigned>(static_cast<unsigned char>(png[at + 1])) << 16) |
               (static_cast<unsigned>(static_cast<unsigned char>(png[at + 2])) << 8) |
               static_cast<unsigned>(static_cast<unsigned char>(png[at + 3]));
    };
    // The width follows the signature, length and chunk name, 8 + 4 + 4 = 16 bytes in, and the
    // height comes 4 bytes later. Call is_png first.
    return {be32(16), be32(20)};
}

class ChromiumSession : public testing::Test {
  protected:
    void SetUp() override { session = launch(); }
    void TearDown() override {
        // Some tests end the session or replace it themselves, so a quit that fails here is not a
        // test failure.
        if (session) {
            try {
                session->quit();
            } catch (const Error&) {
            }
        }
    }
    // The script has to return text; any other result, null included, makes get throw.
    std::string script_text(const std::string& script, const json& arguments = json::array()) {
        return session->execute_script(script, arguments).get<std::string>();
    }
    std::string value_of(const ElementRef& element) {
        return script_text("return arguments[0].value;",
                           json::array({Session::element_arg(element)}));
    }
    void wait_for_alert() {
        // The pages open their alerts from a timer, so one may appear just after the command that
        // caused it. Reading its text is the probe, and that leaves it open for the test.
        WebDriverWait(*session, 5000ms).until([](Browser& s) {
            try {
                s.alert_text();
                return true;
            } catch (const NoSuchAlert&) {
                return false;
            }
        });
    }
    std::unique_ptr<Session> session;
};

TEST_F(ChromiumSession, NavigateThenCurrentUrl) {
    session->navigate(page("/form"));
    EXPECT_EQ(session->current_url(), page("/form"));
    session->navigate(page("/box"));
    EXPECT_EQ(session->current_url(), page("/box"));
}

TEST_F(ChromiumSession, FindsByIdAndByXpath) {
    session->navigate(page("/form"));
    const ElementRef by_id = session->find(Locator::id("name"));
    const ElementRef by_xpath = session->find(Locator::xpath("//input[@value='old']"));
    // The same element found in two ways must give equal references, which later tests rely on
    // when they compare elements.
    EXPECT_EQ(by_id, by_xpath);
    // This id holds a space and double quotes, so it is found only if the locator passes them
    // through intact.
    EXPECT_EQ(value_of(session->find(Locator::id(R"(say "hi")"))), "quoted");

    const std::vector<ElementRef> items = session->find_all(Locator::xpath("//li"));
    ASSERT_EQ(items.size(), 3U);
    std::string texts;
    for (const ElementRef& item : items) {
        texts += script_text("return arguments[0].textContent;",
                             json::array({Session::element_arg(item)}));
    }
    EXPECT_EQ(texts, "onetwothree");
    // Two items have this class; find returns the first in document order, "two", which is
    // items[1].
    EXPECT_EQ(session->find(Locator::xpath("//li[@class='x']")), items[1]);
    // No match is an empty list for find_all, whereas find throws NoSuchElement.
    EXPECT_TRUE(session->find_all(Locator::xpath("//table")).empty());
    EXPECT_TRUE(session->find_all(Locator::id("nothing")).empty());
}

TEST_F(ChromiumSession, DisplayedAndEnabled) {
    session->navigate(page("/form"));
    EXPECT_TRUE(session->is_displayed(session->find(Locator::id("shown"))));
    EXPECT_FALSE(session->is_displayed(session->find(Locator::id("hidden"))));
    EXPECT_TRUE(session->is_enabled(session->find(Locator::id("name"))));
    EXPECT_FALSE(session->is_enabled(session->find(Locator::id("off"))));
}

TEST_F(ChromiumSession, ClickRunsTheHandler) {
    session->navigate(page("/form"));
    session->click(session->find(Locator::id("go")));
    EXPECT_EQ(script_text("return document.getElementById('out').textContent;"), "clicked");
}

TEST_F(ChromiumSession, TypingSelectAllDeleteAndClear) {
    session->navigate(page("/form"));
    const ElementRef input = session->find(Locator::id("name"));
    session->click(input);
    // Select all comes first, because Delete alone would take away at most one character of "old".
    session->send_keys(input, std::string(keys::control) + "a");
    session->send_keys(input, keys::del);
    EXPECT_EQ(value_of(input), "");
    session->send_keys(input, "new text");
    EXPECT_EQ(value_of(input), "new text");
    // Typing adds to what the field holds, which is why a field has to be emptied before it is
    // refilled.
    session->send_keys(input, "!");
    EXPECT_EQ(value_of(input), "new text!");
    session->clear(input);
    EXPECT_EQ(value_of(input), "");
}

TEST_F(ChromiumSession, ScriptSeesElementAndTextArgumentsAndReturnsValues) {
    session->navigate(page("/form"));
    const ElementRef input = session->find(Locator::id("name"));
    EXPECT_EQ(script_text("arguments[0].value = arguments[1]; return arguments[0].id + '=' + "
                          "arguments[0].value;",
                          json::array({Session::element_arg(input), "set by script"})),
              "name=set by script");
    EXPECT_EQ(session->execute_script("return [1, 'two', null, {a: true}];"),
              json({1, "two", nullptr, {{"a", true}}}));
    // A script without a return statement gives JSON null, which is what a default json is.
    EXPECT_EQ(session->execute_script("arguments[0].focus();",
                                      json::array({Session::element_arg(input)})),
              json());
    // The argument is passed in plain braces here, without json::array, and has to reach the
    // script just the same.
    EXPECT_EQ(session->execute_script("return arguments[0].id;", {Session::element_arg(input)}),
              "name");
    // An element returned by a script arrives as JSON; as_element turns it into a reference equal
    // to the one find gives.
    const json returned = session->execute_script("return document.getElementById('go');");
    EXPECT_EQ(protocol::as_element(returned), session->find(Locator::id("go")));
}

TEST_F(ChromiumSession, ElementScreenshotIsAPngOfTheElementsSize) {
    session->navigate(page("/box"));
    const ElementRef box = session->find(Locator::id("box"));
    const Size size = session->size(box);
    EXPECT_EQ(size.width, 123);
    EXPECT_EQ(size.height, 45);

    const std::string png = session->screenshot_png(box);
    ASSERT_TRUE(is_png(png));
    // Compares pixels in the picture with the CSS size of the box, so it holds at a device pixel
    // ratio of 1.
    EXPECT_EQ(png_size(png), (std::pair{123U, 45U}));
}

TEST_F(ChromiumSession, PageSourceHoldsTheDocumentAsItIsNow) {
    session->navigate(page("/form"));
    session->execute_script("document.getElementById('out').textContent = 'a < b & \"c\"';");
    const std::string source = session->page_source();
    EXPECT_NE(source.find("<title>form</title>"), std::string::npos) << source;
    // Changed by a script after the load, and written with character references.
    EXPECT_NE(source.find("a &lt; b &amp; \"c\""), std::string::npos) << source;
}

TEST_F(ChromiumSession, PageScreenshotIsAPngOfTheViewport) {
    session->navigate(page("/box"));
    // The viewport is measured in the page, because the window size in the options need not equal
    // the inner area. The ratio turns CSS pixels into picture pixels.
    const json viewport = session->execute_script(
        "return [Math.round(innerWidth * devicePixelRatio),"
        " Math.round(innerHeight * devicePixelRatio)];");
    const std::string png = session->page_screenshot_png();
    ASSERT_TRUE(is_png(png));
    const auto [width, height] = png_size(png);
    EXPECT_EQ(json({width, height}), viewport);
}

TEST_F(ChromiumSession, PageSourceWhileAnAlertIsOpenIsUnexpectedAlertOpen) {
    session->navigate(page("/alert"));
    // The timer lets execute_script return before the alert opens, so it is the later command that
    // meets it.
    session->execute_script("setTimeout(() => alert('in the way'), 0);");
    wait_for_alert();
    EXPECT_THROW(session->page_source(), UnexpectedAlertOpen);
}

TEST_F(ChromiumSession, AlertTextAcceptAndNoAlert) {
    session->navigate(page("/alert"));
    // Asking for an alert when none is open is an error of its own type, for reading and accepting
    // alike.
    EXPECT_THROW(session->alert_text(), NoSuchAlert);
    EXPECT_THROW(session->accept_alert(), NoSuchAlert);
    session->click(session->find(Locator::id("open")));
    wait_for_alert();
    EXPECT_EQ(session->alert_text(), "Hello alert");
    session->accept_alert();
    EXPECT_THROW(session->alert_text(), NoSuchAlert);
}

TEST_F(ChromiumSession, CommandWhileAnAlertIsOpenIsUnexpectedAlertOpen) {
    session->navigate(page("/alert"));
    session->execute_script("setTimeout(() => alert('in the way'), 0);");
    wait_for_alert();
    try {
        // The failing command has a side effect: the driver dismisses the alert while reporting
        // its text, so the check at the end finds none.
        session->find(Locator::id("open"));
        FAIL() << "no error";
    } catch (const UnexpectedAlertOpen& error) {
        EXPECT_EQ(error.code(), "unexpected alert open");
        EXPECT_NE(std::string(error.what()).find("in the way"), std::string::npos) << error.what();
    }
    // The default prompt handling dismissed it.
    EXPECT_THROW(session->alert_text(), NoSuchAlert);
}

TEST_F(ChromiumSession, SetWindowRect) {
    session->navigate(page("/form"));
    session->set_window_rect(10, 20, 700, 500);
    EXPECT_EQ(session->execute_script("return [window.outerWidth, window.outerHeight];"),
              json({700, 500}));
    // Off-screen positions are allowed.
    EXPECT_NO_THROW(session->set_window_rect(-3000, -3000, 640, 480));
}

TEST_F(ChromiumSession, MissingAndStaleElementsMapToTheirErrors) {
    session->navigate(page("/form"));
    try {
        session->find(Locator::id("nothing"));
        FAIL() << "no error";
    } catch (const NoSuchElement& error) {
        // The message has to name the locator, so that a log shows which element was missing.
        EXPECT_NE(std::string(error.what()).find("By.id: nothing"), std::string::npos);
    }
    EXPECT_THROW(session->find(Locator::xpath("//table")), NoSuchElement);

    const ElementRef doomed = session->find(Locator::id("doomed"));
    // The reference outlives its element, so using it gives the stale error and not NoSuchElement.
    // Loading another page, further down, does the same to references from the old one.
    session->execute_script("arguments[0].remove();", json::array({Session::element_arg(doomed)}));
    EXPECT_THROW(session->click(doomed), StaleElementReference);

    const ElementRef input = session->find(Locator::id("name"));
    session->navigate(page("/box"));
    EXPECT_THROW(session->send_keys(input, "x"), StaleElementReference);
    // A malformed XPath is a failure of the request and not an empty result, and is checked
    // against the base error type.
    EXPECT_THROW(session->find(Locator::xpath("//[")), Error);
}

TEST_F(ChromiumSession, WaitsForPresenceClickabilityAndConditions) {
    session->navigate(page("/late"));
    // The page adds its button 700 ms after the script runs, so a plain find right after navigate
    // could miss it; the 5 s limit leaves ample room.
    const ElementRef late = WebDriverWait(*session, 5000ms)
                                .until(presence_of_element_located(Locator::id("late")), "late");
    EXPECT_EQ(late, session->find(Locator::id("late")));

    session->navigate(page("/form"));
    EXPECT_EQ(WebDriverWait(*session, 5000ms).until(element_to_be_clickable(Locator::id("go"))),
              session->find(Locator::id("go")));
    // Only the first match in document order counts: the hidden span comes first.
    EXPECT_THROW(
        WebDriverWait(*session, 1000ms).until(element_to_be_clickable(Locator::xpath("//span"))),
        Timeout);
    // The input is there but disabled, so being present is not enough to count as clickable.
    EXPECT_THROW(WebDriverWait(*session, 1000ms).until(element_to_be_clickable(Locator::id("off"))),
                 Timeout);
    EXPECT_THROW(
        WebDriverWait(*session, 1000ms).until(presence_of_element_located(Locator::id("none"))),
        Timeout);
    // Any callable that takes a Browser can serve as the condition; the wait ends when it returns
    // true.
    WebDriverWait(*session, 1000ms).until([](Browser& s) {
        return s.current_url().find("/form") != std::string::npos;
    });
}

TEST_F(ChromiumSession, RefusedConnectionOnceTheDriverIsGone) {
    // Uses a driver of its own, so the fixture's session still has a live one for TearDown.
    std::shared_ptr<Service> service = std::make_shared<Service>(driver_path);
    std::unique_ptr<Session> own = Session::open(service, headless_options());
    own->navigate(page("/form"));
    service->stop();
    EXPECT_FALSE(service->running());
    try {
        own->current_url();
        FAIL() << "no error";
    } catch (const TransportError& error) {
        EXPECT_NE(std::string(error.what()).find("Connection refused"), std::string::npos)
            << error.what();
    }
    // A quit that can't reach the driver reports that, yet the session counts as ended: the next
    // call fails with InvalidSessionId and no longer with TransportError.
    EXPECT_THROW(own->quit(), TransportError);
    EXPECT_THROW(own->current_url(), InvalidSessionId);
}

TEST_F(ChromiumSession, QuitFromAnotherThreadEndsARequestInFlight) {
    // The /slow page doesn't answer by itself for about a minute, so this navigate is still
    // waiting while the second thread quits.
    auto worker = std::async(std::launch::async, [&] { session->navigate(page("/slow")); });
    while (BrowserEnvironment::pages->slow_requests == 0) {
        ASSERT_NE(worker.wait_for(10ms), std::future_status::ready) << "navigate returned early";
    }
    auto quitter = std::async(std::launch::async, [&] {
        try {
            session->quit();
        } catch (const Error&) {
            // the driver may be too busy to end the session politely
        }
    });
    // The timed waits turn a hang into a failure with a message of its own, where get() alone
    // would just block.
    ASSERT_EQ(worker.wait_for(60s), std::future_status::ready) << "request in flight hangs";
    // get() rethrows what navigate threw in the other thread: the interrupted load must end in an
    // error and not look like a finished page.
    EXPECT_THROW(worker.get(), Error);
    ASSERT_EQ(quitter.wait_for(60s), std::future_status::ready) << "quit hangs";
    quitter.get();
    EXPECT_THROW(session->current_url(), Error);
    EXPECT_THROW(session->find(Locator::id("x")), Error);
}

// The driver's default page-load limit is 300 s; the one set is what ends the load.
TEST_F(ChromiumSession, PageLoadLimitEndsALoadThatNeverFinishes) {
    session->set_timeouts(2000ms, 2000ms);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_THROW(session->navigate(page("/slow")), Timeout);
    // Far more than the 2 s limit, to allow for a slow machine, but well below the minute for
    // which the page server holds the answer.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 30s);
}

// A look that waits behind another thread's load that never finishes ends at the wait's limit.
TEST_F(ChromiumSession, WaitEndsAtItsLimitBehindAnotherThreadsRequest) {
    // Catches its own error, because the quit below breaks this load off on purpose and
    // loading.get() would rethrow it.
    auto loading = std::async(std::launch::async, [&] {
        try {
            session->navigate(page("/slow"));
        } catch (const Error&) {
        }
    });
    while (BrowserEnvironment::pages->slow_requests == 0) {
        std::this_thread::sleep_for(10ms);
    }
    const auto started = std::chrono::steady_clock::now();
    // The condition would be true as soon as it got an answer. A Timeout therefore shows that the
    // look was stuck behind the load and that the 500 ms limit still applied.
    EXPECT_THROW(
        WebDriverWait(*session, 500ms).until([](Browser& s) { return !s.current_url().empty(); }),
        Timeout);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 30s);
    try {
        // Ends the load in the other thread, so that get() below needn't wait for the page.
        session->quit();
    } catch (const Error&) {
        // the driver may be too busy to end the session politely
    }
    loading.get();
}

TEST_F(ChromiumSession, SecondThreadWaitsItsTurn) {
    session->navigate(page("/form"));
    std::vector<std::future<std::string>> readers;
    // Four threads read the address ten times each through one session. The requests must take
    // turns, and an answer mixed up between threads would show as a wrong address or an exception
    // from get().
    for (int i = 0; i < 4; ++i) {
        readers.push_back(std::async(std::launch::async, [&] {
            std::string last;
            for (int j = 0; j < 10; ++j) {
                last = session->current_url();
            }
            return last;
        }));
    }
    for (auto& reader : readers) {
        EXPECT_EQ(reader.get(), page("/form"));
    }
}

TEST_F(ChromiumSession, AttachesThroughDebuggerAddressWithoutLaunching) {
    // Replaces the fixture's browser with one that listens on a known debugging port. It is stored
    // in session, so TearDown ends it as usual.
    session->quit();
    ChromeOptions launched = headless_options();
    const int debug_port = platform::free_loopback_port();
    launched.add_argument("--remote-debugging-port=" + std::to_string(debug_port));
    session = launch(launched);
    session->navigate(page("/form"));

    ChromeOptions attach;
    attach.set_experimental_option("debuggerAddress", "127.0.0.1:" + std::to_string(debug_port));
    // Attach options must carry no browser arguments, since nothing is launched that could take
    // them.
    EXPECT_EQ(attach.to_capabilities()["goog:chromeOptions"]["args"], json::array());
    // A second driver connects to the running browser and must see the page the first one opened.
    std::unique_ptr<Session> attached = launch(attach);
    EXPECT_EQ(attached->current_url(), page("/form"));
    attached->quit();
    // Ending the attached session leaves the browser to its owner.
    EXPECT_EQ(session->current_url(), page("/form"));
}

TEST(BrowserService, StopAllStartedEndsEveryRunningService) {
    Service first(driver_path);
    Service second(driver_path);
    // Included so that stopping everything is also tried with a service that has no process.
    Service never_started(driver_path);
    first.start();
    second.start();
    EXPECT_NE(first.port(), second.port());
    EXPECT_TRUE(first.running());
    EXPECT_TRUE(second.running());
    // A service that was stopped and started again must still be found by stop_all_started.
    second.stop();
    second.start();
    // Each driver's output file, which nothing may leave behind in the temporary folder.
    const auto output_of = [](const Service& service) {
        // The file name holds this process's id and the service's port, so it is worked out after
        // the restart, when second has its current port.
        return std::filesystem::temp_directory_path() /
               ("chromedriver-" + std::to_string(::getpid()) + "-" +
                std::to_string(service.port()) + ".log");
    };
    EXPECT_TRUE(std::filesystem::exists(output_of(first)));
    EXPECT_TRUE(std::filesystem::exists(output_of(second)));
    Service::stop_all_started();
    EXPECT_FALSE(first.running());
    EXPECT_FALSE(second.running());
    EXPECT_FALSE(never_started.running());
    // The files existed while the drivers ran, as checked above, so their absence now shows that
    // stopping removed them.
    EXPECT_FALSE(std::filesystem::exists(output_of(first)));
    EXPECT_FALSE(std::filesystem::exists(output_of(second)));
}

}  // namespace
}  // namespace webdriver

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // The test library takes ownership of the environment and deletes it. It must be registered
    // before RUN_ALL_TESTS, which runs its SetUp and TearDown around all the tests.
    testing::AddGlobalTestEnvironment(new webdriver::BrowserEnvironment);
    return RUN_ALL_TESTS();
}
