/*
 * Sets up what the browser tests run against: a loopback HTTP server on its own thread that serves
 * the test pages, and one Chromium session that the tests share. SetUp registers the routes,
 * starts the server, redirects HOME and opens the session, in that order; TearDown ends the
 * session first, then the server, then removes the directory. The static accessors reach this
 * state through instance_, so they may be used only once SetUp has run.
 */
#include "portal_browser_env.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "webdriver/service.h"

PortalBrowserEnv* PortalBrowserEnv::instance_ = nullptr;

namespace {

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string, not an error, which is why serve_file looks for the file first.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void serve_file(httplib::Response& response, const std::filesystem::path& path, const char* type) {
    if (!std::filesystem::is_regular_file(path)) {
        response.status = 404;
        return;
    }
    response.set_content(read_file(path), type);
}

// The date page's scripts: jQuery UI's datepicker, jQuery alone, a datepicker that throws,
// or no jQuery at all.
std::string date_page_scripts(const std::string& variant) {
    const std::string jquery = "<script src=\"/js/jquery.min.js\"></script>\n";
    if (variant == "ui") {
        return jquery + "<script src=\"/js/jquery-ui.min.js\"></script>\n";
    }
    if (variant == "jquery") {
        return jquery;
    }
    if (variant == "broken") {
        return jquery +
               "<script>jQuery.fn.datepicker = function () { throw new Error(\"datepicker "
               "failed\"); };</script>\n";
    }
    // Reached for "plain", the one other variant that the route's pattern lets through.
    return "";
}

std::string page_with(const std::string& body_text) {
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>page</title></head><body>" +
           body_text + "</body></html>";
}

}  // namespace

void PortalBrowserEnv::SetUp() {
    instance_ = this;
    const std::filesystem::path pages = PORTAL_PAGES_DIR;
    // The pattern has no slash, so a request can name only an entry directly in the pages
    // directory. The handlers copy the path because they run long after SetUp's local variable is
    // gone.
    server_.Get("/pages/([A-Za-z0-9_.]+)",
                [pages](const httplib::Request& request, httplib::Response& response) {
                    serve_file(response, pages / request.matches[1].str(), "text/html");
                });
    server_.Get("/date/(ui|jquery|broken|plain)", [pages](const httplib::Request& request,
                                                          httplib::Response& response) {
        std::string page = read_file(pages / "portal_date.html");
        const std::string slot = "<!-- scripts -->\n";
        // The template must contain the slot, line break included: when find has no match, replace
        // throws std::out_of_range.
        page.replace(page.find(slot), slot.size(), date_page_scripts(request.matches[1].str()));
        response.set_content(page, "text/html");
    });
    server_.Get("/js/jquery.min.js", [](const httplib::Request&, httplib::Response& response) {
        serve_file(response, "/usr/share/javascript/jquery/jquery.min.js", "text/javascript");
    });
    server_.Get("/js/jquery-ui.min.js", [](const httplib::Request&, httplib::Response& response) {
        serve_file(response, "/usr/share/javascript/jquery-ui/jquery-ui.min.js", "text/javascript");
    });
    server_.Get("/plain/.*", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(page_with("<p>Welcome</p>"), "text/html");
    });
    server_.Get("/probe/.*", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(page_with("<ul><li><a href=\"#\">Reports</a></li></ul>"), "text/html");
    });
    server_.Get("/lowercase/.*", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(page_with("<p>reports</p>"), "text/html");
    });
    // The inline script runs while the page loads, so document.evaluate is already replaced when a
    // test starts its search.
    server_.Get("/broken/.*", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(page_with("<p>Reports</p><script>document.evaluate = function () {"
                                       " throw new Error('xpath search broken'); };</script>"),
                             "text/html");
    });
    // The system picks a free port. Binding before the thread starts means that port_ is known
    // before url() builds an address from it.
    port_ = server_.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port_, 0);
    server_thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    // Chromium writes its profile and downloads under HOME; keep them out of the user's.
    std::string home_template =
        (std::filesystem::temp_directory_path() / "portal-browser-XXXXXX").string();
    // mkdtemp overwrites the six X's in the string's own buffer, so home_template names the real
    // directory only after this call.
    ASSERT_NE(mkdtemp(home_template.data()), nullptr);
    home_ = home_template;
    // Must come before the service starts, because a child process gets the environment as it is
    // at its launch.
    setenv("HOME", home_.c_str(), 1);

    webdriver::ChromeOptions options;
    for (const char* argument : {"--headless=new", "--disable-gpu", "--disable-dev-shm-usage",
                                 "--disable-background-networking", "--disable-component-update",
                                 "--no-first-run", "--disable-sync", "--window-size=1280,900"}) {
        options.add_argument(argument);
    }
    auto service = std::make_shared<webdriver::Service>("/usr/bin/chromedriver");
    service->start();
    session_ = webdriver::Session::open(service, options);
}

void PortalBrowserEnv::TearDown() {
    // The session is null when SetUp stopped at a failed assertion. An error from quit is recorded
    // as a failure but goes no further, so the server thread is still joined below.
    if (session_) {
        try {
            session_->quit();
        } catch (const std::exception& error) {
            ADD_FAILURE() << "quit: " << error.what();
        }
        session_.reset();
    }
    server_.stop();
    // Destroying a thread that is still joinable would terminate the program; stop() lets
    // listen_after_bind return, so that the join can end.
    if (server_thread_.joinable()) {
        server_thread_.join();
    }
    std::error_code ignored;
    std::filesystem::remove_all(home_, ignored);
}

webdriver::Session& PortalBrowserEnv::session() {
    return *instance_->session_;
}

portal::Pauser& PortalBrowserEnv::pauser() {
    return instance_->pauser_;
}

std::string PortalBrowserEnv::url(const std::string& path) {
    return "http://127.0.0.1:" + std::to_string(instance_->port_) + path;
}

// The addresses must match exactly, so a redirect counts as a failure. ASSERT_EQ returns from this
// function only: the calling test is marked as failed but runs on.
void PortalBrowserEnv::open(const std::string& path) {
    session().navigate(url(path));
    ASSERT_EQ(session().current_url(), url(path));
}

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // GoogleTest takes ownership of the environment and deletes it, so it must not be deleted
    // here.
    testing::AddGlobalTestEnvironment(new PortalBrowserEnv);
    return RUN_ALL_TESTS();
}
