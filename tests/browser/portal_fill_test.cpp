/*
 * Checks in a real browser how portal::safe_fill sets text inputs and date inputs. The
 * parameterized tests open a fresh page, fill one input, then read the value and the page's own
 * event counters, because the counters show by which route the value got there. The typing cases
 * tell real keystrokes from the fallback script, and the date cases run the same call against one
 * page with different sets of scripts.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "portal/page_primitives.h"
#include "portal_browser_env.h"

namespace {

using webdriver::Locator;

// The text is placed after "return", so it must be a single JavaScript expression. The result
// arrives as JSON and can be compared directly with C++ numbers and strings.
nlohmann::json page_value(const std::string& expression) {
    return PortalBrowserEnv::session().execute_script("return " + expression + ";");
}

struct TypingCase {
    const char* id;
    bool typed;  // false: the keystrokes failed and the fallback script set the value
};

std::ostream& operator<<(std::ostream& out, const TypingCase& row) {
    return out << row.id;
}

class SafeFillTyping : public testing::TestWithParam<TypingCase> {};

TEST_P(SafeFillTyping, ReplacesTheValue) {
    const auto& row = GetParam();
    auto& session = PortalBrowserEnv::session();
    PortalBrowserEnv::open("/pages/portal_fill.html");
    const auto input = session.find(Locator::id(row.id));

    portal::safe_fill(session, PortalBrowserEnv::pauser(), input, "user@42");

    const std::string id = row.id;
    EXPECT_EQ(page_value("document.getElementById('" + id + "').value"), "user@42");
    if (row.typed) {
        // Key events show that the driver really typed: a script that assigns the value causes
        // none.
        EXPECT_GT(page_value("window.keydowns['" + id + "']").get<int>(), 0);
        // Typing alone does not commit the value; "change" comes with the blur.
        EXPECT_EQ(page_value("window.changes['" + id + "']"), 0);
    } else {
        EXPECT_EQ(page_value("window.keydowns['" + id + "']"), 0);
        // Assigning a value by script raises no "change" of its own, so a count of one means that
        // the fallback sent the event itself, and only once.
        EXPECT_EQ(page_value("window.changes['" + id + "']"), 1);
        EXPECT_EQ(page_value("window.bubbled"), 0) << "the fallback's event must not bubble";
    }
}

// For the covered, hidden and disabled inputs safe_fill does not refuse; the value must still be
// set there.
INSTANTIATE_TEST_SUITE_P(Inputs, SafeFillTyping,
                         testing::Values(TypingCase{"plain", true}, TypingCase{"covered", false},
                                         TypingCase{"hidden", false},
                                         TypingCase{"disabled", false}),
                         [](const testing::TestParamInfo<TypingCase>& info) {
                             return std::string(info.param.id);
                         });

// The empty string is a legal value: the call must go through and the input must read empty
// afterwards.
TEST(SafeFillTypingEdge, EmptyValueEmptiesTheInput) {
    auto& session = PortalBrowserEnv::session();
    PortalBrowserEnv::open("/pages/portal_fill.html");
    portal::safe_fill(session, PortalBrowserEnv::pauser(), session.find(Locator::id("plain")), "");
    EXPECT_EQ(page_value("document.getElementById('plain').value"), "");
}

// The two counters tell the kinds of event apart. A native "change" reaches listeners of both
// sorts, which gives 1 and 1, while one triggered through jQuery reaches only the handlers bound
// through jQuery, which gives 0 and 1.
struct DateCase {
    const char* name;
    const char* page;    // the date page's variant
    int native_changes;  // listeners added with addEventListener
    int jquery_changes;  // handlers bound through jQuery (-1: no jQuery on the page)
    const char* picker;  // the datepicker's own date, year-month-day; nullptr: none
};

std::ostream& operator<<(std::ostream& out, const DateCase& row) {
    return out << row.name;
}

class SafeFillDate : public testing::TestWithParam<DateCase> {};

TEST_P(SafeFillDate, SetsTheDateText) {
    const auto& row = GetParam();
    auto& session = PortalBrowserEnv::session();
    PortalBrowserEnv::open(std::string("/date/") + row.page);

    portal::safe_fill(session, PortalBrowserEnv::pauser(), session.find(Locator::id("date")),
                      "05/03/2024", true);

    EXPECT_EQ(page_value("document.getElementById('date').value"), "05/03/2024");
    EXPECT_EQ(page_value("window.changes"), row.native_changes);
    EXPECT_EQ(page_value("window.bubbled"), 0);
    // Without jQuery on the page there is no such count to compare, so -1 skips the check.
    if (row.jquery_changes >= 0) {
        EXPECT_EQ(page_value("window.jquery_changes"), row.jquery_changes);
    }
    if (row.picker != nullptr) {
        // Day first: 5 March, not 3 May.
        EXPECT_EQ(page_value("(function (d) { return d && [d.getFullYear(), d.getMonth() + 1, "
                             "d.getDate()].join('-'); })(jQuery('#date').datepicker('getDate'))"),
                  row.picker);
    }
}

// A datepicker that throws must end with the same counts as a page without one: the error stays
// inside safe_fill and the ordinary event is sent instead.
INSTANTIATE_TEST_SUITE_P(Pages, SafeFillDate,
                         testing::Values(
                             // setDate, then "change" through jQuery only.
                             DateCase{"jquery_ui_datepicker", "ui", 0, 1, "2024-3-5"},
                             DateCase{"jquery_without_datepicker", "jquery", 1, 1, nullptr},
                             DateCase{"datepicker_throws", "broken", 1, 1, nullptr},
                             DateCase{"no_jquery", "plain", 1, -1, nullptr}),
                         [](const testing::TestParamInfo<DateCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
