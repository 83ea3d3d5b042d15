/*
 * Checks in a real browser which button portal::find_and_click presses when it gets several
 * XPaths, and how it fails when none can be clicked. Each case loads the click page afresh, makes
 * the call, then compares the clicks the page recorded with the debug records held by LogCapture.
 * Together the cases pin two passes: a combined search in document order, then the XPaths one by
 * one in list order.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "portal/page_primitives.h"
#include "portal_browser_env.h"
#include "portal_log_capture.h"

namespace {

const std::string debug_record = "[debug] Failed to find combined xpaths: ";

struct ClickCase {
    const char* name;
    std::vector<std::string> xpaths;
    std::vector<std::string> clicked;  // window.clicks afterwards; empty: nothing could be clicked
    bool union_failed;                 // the DEBUG record of the first pass is expected
};

// GoogleTest prints a failing case's parameter with this operator; without it the row would appear
// as raw bytes.
std::ostream& operator<<(std::ostream& out, const ClickCase& row) {
    return out << row.name;
}

class FindAndClick : public testing::TestWithParam<ClickCase> {};

TEST_P(FindAndClick, ClicksTheRightElementOrFails) {
    const auto& row = GetParam();
    auto& session = PortalBrowserEnv::session();
    PortalBrowserEnv::open("/pages/portal_click.html");
    LogCapture log;

    if (row.clicked.empty()) {
        try {
            portal::find_and_click(session, PortalBrowserEnv::pauser(), row.xpaths, 1);
            // FAIL throws nothing: it records the failure and returns from the test, so the
            // handler below cannot mistake it for the expected error.
            FAIL() << "find_and_click returned";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "None of the elements matching XPaths were found.");
        }
    } else {
        EXPECT_TRUE(portal::find_and_click(session, PortalBrowserEnv::pauser(), row.xpaths, 1));
    }

    const auto clicks = session.execute_script("return window.clicks;");
    // Checked after a failed call too, where the empty list shows that nothing was clicked on the
    // way to the error.
    EXPECT_EQ(clicks.get<std::vector<std::string>>(), row.clicked);
    EXPECT_EQ(log.count(debug_record), row.union_failed ? 1 : 0) << log.text();
    if (row.union_failed) {
        // The record carries the first pass's error after the fixed words.
        const auto line = log.text().substr(log.text().find(debug_record));
        // The line starts with the 40 characters of debug_record, so a line break at position 40
        // would mean a record without an error text.
        EXPECT_GT(line.find('\n'), debug_record.size()) << line;
    }
}

// The first case lists second before first and still expects first, the earlier one in the page.
// In second_pass_keeps_list_order the hidden button spoils the combined pass, and second wins
// because the list names it before first.
INSTANTIATE_TEST_SUITE_P(
    Cases, FindAndClick,
    testing::Values(
        ClickCase{"union_takes_document_order",
                  {"//button[@id='second']", "//button[@id='first']"},
                  {"first"},
                  false},
        ClickCase{"hidden_first_match_then_list",
                  {"//button[@id='second']", "//button[@id='hidden']"},
                  {"second"},
                  true},
        ClickCase{"second_pass_keeps_list_order",
                  {"//button[@id='hidden']", "//button[@id='second']", "//button[@id='first']"},
                  {"second"},
                  true},
        ClickCase{"click_intercepted_by_overlay",
                  {"//button[@id='covered']", "//button[@id='second']"},
                  {"second"},
                  true},
        ClickCase{"nothing_clickable",
                  {"//button[@id='hidden']", "//button[@id='disabled']", "//button[@id='missing']"},
                  {},
                  true},
        ClickCase{"nothing_matches", {"//button[@id='missing']"}, {}, true}),
    [](const testing::TestParamInfo<ClickCase>& info) { return std::string(info.param.name); });

}  // namespace
