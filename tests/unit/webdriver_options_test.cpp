/*
 * Checks how ChromeOptions turns collected arguments and experimental options into the JSON
 * capabilities for a browser session. The tests fill an options object, call to_capabilities with
 * a flag for a launch as root, and read the result under goog:chromeOptions. The sandbox cases
 * feed NoSandboxRule, which covers the argument that to_capabilities adds on its own, and also
 * checks that adding it leaves the options object unchanged.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "webdriver/chrome_options.h"

namespace webdriver {
namespace {

using nlohmann::json;

TEST(ChromeOptions, CarriesArgumentsInOrderAndExperimentalOptionsByName) {
    ChromeOptions options;
    options.add_argument("--disable-gpu");
    options.add_argument("--window-size=800,600");
    // Repeats the first argument on purpose: duplicates must survive, so the list keeps three
    // entries in call order.
    options.add_argument("--disable-gpu");
    options.set_experimental_option("excludeSwitches", json::array({"enable-automation"}));
    options.set_experimental_option("useAutomationExtension", false);
    options.set_experimental_option("prefs", {{"download.default_directory", "/tmp/x"}});

    const json caps = options.to_capabilities(false);
    EXPECT_EQ(caps.at("browserName"), "chrome");
    const json& chrome = caps.at("goog:chromeOptions");
    EXPECT_EQ(chrome.at("args"), json({"--disable-gpu", "--window-size=800,600", "--disable-gpu"}));
    EXPECT_EQ(chrome.at("excludeSwitches"), json::array({"enable-automation"}));
    EXPECT_EQ(chrome.at("useAutomationExtension"), false);
    EXPECT_EQ(chrome.at("prefs").at("download.default_directory"), "/tmp/x");
    // Checked at both levels, so that a prompt setting nobody asked for can appear neither at the
    // top nor among the Chrome options.
    EXPECT_FALSE(caps.contains("unhandledPromptBehavior"));
    EXPECT_FALSE(chrome.contains("unhandledPromptBehavior"));
    EXPECT_EQ(options.arguments().size(), 3U);
}

TEST(ChromeOptions, LaterValueOfAnExperimentalOptionWins) {
    ChromeOptions options;
    options.set_experimental_option("debuggerAddress", "127.0.0.1:1");
    options.set_experimental_option("debuggerAddress", "127.0.0.1:2");
    // A missing key reads as null through operator[], so a lost option shows up as a mismatch and
    // not as an exception.
    EXPECT_EQ(options.to_capabilities(false)["goog:chromeOptions"]["debuggerAddress"],
              "127.0.0.1:2");
}

struct SandboxCase {
    const char* name;
    bool as_root;
    bool attach;
    std::vector<std::string> arguments;
    std::vector<std::string> expected;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name in a
// failure instead of the raw bytes.
void PrintTo(const SandboxCase& c, std::ostream* out) {
    *out << c.name;
}

class NoSandboxRule : public testing::TestWithParam<SandboxCase> {};

TEST_P(NoSandboxRule, AddedOnlyForALaunchAsRoot) {
    const SandboxCase& c = GetParam();
    ChromeOptions options;
    for (const std::string& argument : c.arguments) {
        options.add_argument(argument);
    }
    if (c.attach) {
        options.set_experimental_option("debuggerAddress", "127.0.0.1:9222");
    }
    EXPECT_EQ(options.attaches(), c.attach);
    // The args key must exist even with nothing in it: UserAttach expects an empty array, and a
    // missing key would read as null, which does not equal it.
    EXPECT_EQ(options.to_capabilities(c.as_root)["goog:chromeOptions"]["args"], json(c.expected));
    // The options themselves are left as the caller made them.
    EXPECT_EQ(options.arguments(), c.arguments);
}

// The switch is appended last, and only if as_root is set, attach is not and the list lacks it:
// --a becomes --a --no-sandbox, while --no-sandbox --b stays as it is. The names end up in the
// test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, NoSandboxRule,
    testing::Values(SandboxCase{"RootLaunch", true, false, {"--a"}, {"--a", "--no-sandbox"}},
                    SandboxCase{"RootLaunchNoArguments", true, false, {}, {"--no-sandbox"}},
                    SandboxCase{"RootLaunchAlreadyHasIt",
                                true,
                                false,
                                {"--no-sandbox", "--b"},
                                {"--no-sandbox", "--b"}},
                    SandboxCase{"RootAttach", true, true, {"--a"}, {"--a"}},
                    SandboxCase{"UserLaunch", false, false, {"--a"}, {"--a"}},
                    SandboxCase{"UserAttach", false, true, {}, {}}),
    [](const testing::TestParamInfo<SandboxCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace webdriver
