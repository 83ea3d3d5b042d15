#pragma once

#include <memory>
#include <string>

#include "webdriver/chrome_options.h"

namespace webdriver {
class Browser;
}

namespace portal {

// How start-up finds and opens a browser: the probe of Chrome's debugging port and a
// session through a ChromeDriver. A test can script both.
class BrowserLauncher {
  public:
    virtual ~BrowserLauncher() = default;
    // True when something accepts a connection on 127.0.0.1:9222 within 0.5 s.
    virtual bool debugger_port_open() = 0;
    // Starts the driver at `driver_path` and opens a session with `options`; throws when
    // the driver cannot start or cannot reach Chrome.
    virtual std::shared_ptr<webdriver::Browser> open(const std::string& driver_path,
                                                     const webdriver::ChromeOptions& options) = 0;
};

// The program's: the real probe, and ChromeDriver processes of our own.
class ChromeDriverLauncher final : public BrowserLauncher {
  public:
    bool debugger_port_open() override;
    std::shared_ptr<webdriver::Browser> open(const std::string& driver_path,
                                             const webdriver::ChromeOptions& options) override;
};

inline constexpr const char* debugger_address = "127.0.0.1:9222";

}  // namespace portal
