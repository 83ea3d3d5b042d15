/*
 * Collects Chrome's start arguments and named options and turns them into the capabilities JSON,
 * adding --no-sandbox when root starts a new Chrome.
 */
#include "webdriver/chrome_options.h"

#include <algorithm>

#include "platform/home_folder.h"

namespace webdriver {

void ChromeOptions::add_argument(const std::string& argument) {
    arguments_.push_back(argument);
}

void ChromeOptions::set_experimental_option(const std::string& name, nlohmann::json value) {
    experimental_[name] = std::move(value);
}

bool ChromeOptions::attaches() const {
    return experimental_.contains("debuggerAddress");
}

nlohmann::json ChromeOptions::to_capabilities() const {
    return to_capabilities(platform::running_as_root());
}

nlohmann::json ChromeOptions::to_capabilities(bool as_root) const {
    // Works on a copy, so the added flag never shows up in arguments().
    std::vector<std::string> args = arguments_;
    // Chromium refuses to start as root without it, and says only "Chrome instance exited".
    if (as_root && !attaches() &&
        std::find(args.begin(), args.end(), "--no-sandbox") == args.end()) {
        args.push_back("--no-sandbox");
    }
    nlohmann::json chrome = experimental_;
    // Set after the copy, so arguments_ wins over an experimental option named "args".
    chrome["args"] = args;
    return {{"browserName", "chrome"}, {"goog:chromeOptions", chrome}};
}

}  // namespace webdriver
