/*
 * Passes the port probe to the platform code and opens each session through a newly created
 * ChromeDriver service, which must be started first because the session is opened through it.
 */
#include "portal/browser_launcher.h"

#include <chrono>

#include "platform/port_probe.h"
#include "webdriver/service.h"
#include "webdriver/session.h"

namespace portal {

bool ChromeDriverLauncher::debugger_port_open() {
    return platform::tcp_port_open("127.0.0.1", 9222, std::chrono::milliseconds(500));
}

std::shared_ptr<webdriver::Browser> ChromeDriverLauncher::open(
    const std::string& driver_path, const webdriver::ChromeOptions& options) {
    auto service = std::make_shared<webdriver::Service>(driver_path);
    service->start();
    return webdriver::Session::open(service, options);
}

}  // namespace portal
