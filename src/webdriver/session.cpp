/*
 * Carries out browser operations as WebDriver commands on one driver session. open starts the
 * service if needed and creates the session; from then on the operations go through execute, which
 * builds the path, sends the request and unwraps the reply. Results are checked for their type
 * before they reach the caller. quit closes the HTTP client first, which ends the use of execute,
 * then deletes the session over a separate connection and stops the service.
 */
#include "webdriver/session.h"

#include <exception>

#include "webdriver/errors.h"
#include "webdriver/http_client.h"
#include "webdriver/protocol.h"
#include "webdriver/service.h"

namespace webdriver {

namespace {

// A quit that finds the driver busy with a long request does not wait for it.
constexpr std::chrono::seconds quit_limit(10);
// The polite limit handed to Service::stop when a request was in flight, shorter than the usual 5
// s because the driver is unlikely to answer in time.
constexpr std::chrono::seconds busy_driver_limit(1);

// The key must match the {elementId} placeholder in the command paths.
nlohmann::json element_parameters(const ElementRef& element) {
    return {{"elementId", element.id}};
}

// The driver's value as T; a value of another type is the driver's fault, not a crash.
template <typename T>
T value_as(const nlohmann::json& value, const char* command) {
    // Turns the JSON library's type exception into an Error that names the command, so callers
    // have one family of errors to handle.
    try {
        return value.get<T>();
    } catch (const nlohmann::json::exception&) {
        throw Error("unknown error",
                    std::string(command) + ": unexpected answer from the driver: " + value.dump());
    }
}

nlohmann::json locator_body(const Locator& locator) {
    return {{"using", locator.strategy}, {"value", locator.value}};
}

}  // namespace

// Private, so a Session comes only from open, with a session id the driver has already given.
Session::Session(std::shared_ptr<Service> service, std::unique_ptr<HttpClient> http,
                 std::string session_id)
    : service_(std::move(service)), http_(std::move(http)), session_id_(std::move(session_id)) {}

// Defined here because HttpClient is only declared in the header, and unique_ptr needs the full
// type to delete it. It sends no deleteSession; that is left to quit.
Session::~Session() = default;

std::unique_ptr<Session> Session::open(std::shared_ptr<Service> service,
                                       const ChromeOptions& options) {
    if (!service) {
        throw SessionNotCreated("session not created", "no driver service given");
    }
    // A service already running is used as it is. If a later step throws, open does not stop the
    // service; that falls to its owners.
    if (!service->running()) {
        service->start();
    }
    auto http = std::make_unique<HttpClient>(service->url());
    const protocol::Command& command = protocol::command("newSession");
    // alwaysMatch carries all the options; the single empty object in firstMatch adds no further
    // demands.
    const nlohmann::json body = {
        {"capabilities",
         {{"alwaysMatch", options.to_capabilities()},
          {"firstMatch", nlohmann::json::array({nlohmann::json::object()})}}}};
    const HttpResponse response = http->send(command.method, command.path, body.dump());
    const nlohmann::json value = protocol::unwrap_response(response.status, response.body);
    // A success answer can still lack a usable id, and without one no later path could be filled.
    if (!value.is_object() || !value.contains("sessionId") || !value["sessionId"].is_string()) {
        throw SessionNotCreated("session not created",
                                "the driver answered without a session id: " + value.dump());
    }
    // make_unique cannot reach the private constructor, hence the plain new.
    return std::unique_ptr<Session>(
        new Session(std::move(service), std::move(http), value["sessionId"].get<std::string>()));
}

nlohmann::json Session::execute(const std::string& command_name, const nlohmann::json& parameters,
                                const nlohmann::json& body) {
    const protocol::Command& command = protocol::command(command_name);
    // Omitted parameters arrive as JSON null and become an empty object, which can then take keys.
    // sessionId is set last, so a caller's own value for it is overwritten.
    nlohmann::json all = parameters.is_object() ? parameters : nlohmann::json::object();
    all["sessionId"] = session_id_;
    const std::string path = protocol::fill_path(command.path, all);
    // Gives a clear error for calls after quit. A quit that comes between this test and send is
    // caught by the client, which refuses requests once closed.
    if (http_->closed()) {
        throw InvalidSessionId("invalid session id",
                               command.method + " " + path + ": the session was quit");
    }
    // Only POST carries a body. The default body is an empty object, so a command without
    // arguments, such as elementClick, still sends "{}".
    const HttpResponse response =
        http_->send(command.method, path, command.method == "POST" ? body.dump() : std::string());
    return protocol::unwrap_response(response.status, response.body);
}

void Session::navigate(const std::string& url) {
    execute("navigateTo", {}, {{"url", url}});
}

std::string Session::current_url() {
    return value_as<std::string>(execute("getCurrentUrl"), "getCurrentUrl");
}

// Adds the locator to the message of a failed search, as in "... (By.id: txt_username)", and keeps
// the error code. Other errors pass unchanged.
ElementRef Session::find(const Locator& locator) {
    try {
        return protocol::to_element(execute("findElement", {}, locator_body(locator)));
    } catch (const NoSuchElement& error) {
        throw NoSuchElement(error.code(),
                            std::string(error.what()) + " (" + locator.describe() + ")");
    }
}

// No match gives an empty vector rather than an error. One item that is not an element reference
// fails the whole call, so a partial list is never returned.
std::vector<ElementRef> Session::find_all(const Locator& locator) {
    const nlohmann::json value = execute("findElements", {}, locator_body(locator));
    std::vector<ElementRef> elements;
    for (const nlohmann::json& item : value) {
        elements.push_back(protocol::to_element(item));
    }
    return elements;
}

void Session::click(const ElementRef& element) {
    execute("elementClick", element_parameters(element));
}

void Session::send_keys(const ElementRef& element, const std::string& text) {
    execute("elementSendKeys", element_parameters(element), {{"text", text}});
}

void Session::clear(const ElementRef& element) {
    execute("elementClear", element_parameters(element));
}

bool Session::is_displayed(const ElementRef& element) {
    return value_as<bool>(execute("isElementDisplayed", element_parameters(element)),
                          "isElementDisplayed");
}

bool Session::is_enabled(const ElementRef& element) {
    return value_as<bool>(execute("isElementEnabled", element_parameters(element)),
                          "isElementEnabled");
}

Size Session::size(const ElementRef& element) {
    const nlohmann::json rect = execute("getElementRect", element_parameters(element));
    // A missing field, or an answer that is no object, becomes null, which value_as then reports
    // as an unexpected answer instead of passing off as a size of 0.
    const auto field = [&rect](const char* name) {
        return rect.is_object() ? rect.value(name, nlohmann::json()) : nlohmann::json();
    };
    return Size{value_as<double>(field("width"), "getElementRect"),
                value_as<double>(field("height"), "getElementRect")};
}

// Flattens a property of whatever type to text: a string comes back without quotes, true as
// "true", 12 as "12" and null as an empty string. An absent property therefore looks the same as
// an empty one.
std::string Session::property(const ElementRef& element, const std::string& name) {
    nlohmann::json parameters = element_parameters(element);
    parameters["name"] = name;
    const nlohmann::json value = execute("getElementProperty", parameters);
    if (value.is_string()) {
        return value.get<std::string>();
    }
    return value.is_null() ? std::string() : value.dump();
}

// The reply is base64 text; the returned string holds the decoded bytes, which may include zeros.
std::string Session::screenshot_png(const ElementRef& element) {
    return protocol::base64_decode(value_as<std::string>(
        execute("takeElementScreenshot", element_parameters(element)), "takeElementScreenshot"));
}

std::string Session::page_source() {
    return value_as<std::string>(execute("getPageSource"), "getPageSource");
}

std::string Session::page_screenshot_png() {
    return protocol::base64_decode(
        value_as<std::string>(execute("takeScreenshot"), "takeScreenshot"));
}

nlohmann::json Session::execute_script(const std::string& script, const nlohmann::json& arguments) {
    // A braced single argument, {element_arg(e)}, reaches us as that value, not as a list.
    nlohmann::json args = arguments;
    // The command needs a list: null becomes [], and 5 becomes [5]. An array is taken as the
    // argument list itself, so [1,2] passes two arguments; to pass one array, wrap it in another.
    if (arguments.is_null()) {
        args = nlohmann::json::array();
    } else if (!arguments.is_array()) {
        args = nlohmann::json::array({arguments});
    }
    return execute("executeScript", {}, {{"script", script}, {"args", args}});
}

// Wraps the id under the W3C element key, by which the driver recognises it as an element among
// script arguments.
nlohmann::json Browser::element_arg(const ElementRef& element) {
    return protocol::from_element(element);
}

// A null value, or any other that is not a string, gives empty text here instead of the error
// value_as would throw.
std::string Session::alert_text() {
    const nlohmann::json value = execute("getAlertText");
    return value.is_string() ? value.get<std::string>() : std::string();
}

void Session::accept_alert() {
    execute("acceptAlert");
}

void Session::set_window_rect(int x, int y, int width, int height) {
    execute("setWindowRect", {}, {{"x", x}, {"y", y}, {"width", width}, {"height", height}});
}

// Both limits go out as plain millisecond counts: 30 s is sent as 30000.
void Session::set_timeouts(std::chrono::milliseconds page_load, std::chrono::milliseconds script) {
    execute("setTimeouts", {}, {{"pageLoad", page_load.count()}, {"script", script.count()}});
}

void Session::delete_all_cookies() {
    execute("deleteAllCookies");
}

// The busy state is read before close(), because a request that has been cut may no longer show as
// busy. Only the first call does the work; a later one returns at once, even while the first is
// still stopping the driver.
void Session::quit() {
    // The driver works through a session's commands one by one: while one is in
    // flight it would answer our DELETE only once that one is done.
    const bool driver_busy = http_->busy();
    // Cuts a request in flight on another thread and refuses every later call.
    if (!http_->close()) {
        return;
    }
    std::exception_ptr failure;
    try {
        // Thrown into the handler below, so the DELETE is skipped but the driver is still stopped
        // and the caller still learns of the cut.
        if (driver_busy) {
            throw TransportError("transport", "session ended while the driver was busy");
        }
        const protocol::Command& command = protocol::command("deleteSession");
        // The kept client refuses requests after close(), so the DELETE needs a connection of its
        // own.
        const HttpResponse response = HttpClient::send_once(
            command.method,
            http_->base_url() + protocol::fill_path(command.path, {{"sessionId", session_id_}}), {},
            quit_limit);
        // Called only for its throw when the driver reports an error; the value is not needed.
        protocol::unwrap_response(response.status, response.body);
    } catch (...) {
        // Kept rather than thrown on, so that the service is stopped first.
        failure = std::current_exception();
    }
    if (service_) {
        service_->stop(driver_busy ? busy_driver_limit : std::chrono::seconds(5));
    }
    // Rethrown last, with its original type, once the driver has been dealt with.
    if (failure) {
        std::rethrow_exception(failure);
    }
}

}  // namespace webdriver
