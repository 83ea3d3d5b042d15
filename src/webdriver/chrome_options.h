#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace webdriver {

// goog:chromeOptions: command-line arguments in order, experimental options by name.
class ChromeOptions {
  public:
    void add_argument(const std::string& argument);
    void set_experimental_option(const std::string& name, nlohmann::json value);
    const std::vector<std::string>& arguments() const { return arguments_; }
    // True when the options attach to a running Chrome ("debuggerAddress").
    bool attaches() const;
    // The capabilities object of a W3C new-session request.
    nlohmann::json to_capabilities() const;
    // The same, as if the effective user were (or were not) root.
    nlohmann::json to_capabilities(bool as_root) const;

  private:
    std::vector<std::string> arguments_;
    nlohmann::json experimental_ = nlohmann::json::object();
};

}  // namespace webdriver
