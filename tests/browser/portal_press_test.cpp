/*
 * Checks in a real browser the portal functions that fill inputs and press a button with one
 * script, and the page state that tells afterwards whether the press replaced something. A test
 * loads a page, adds its own button where it needs one, makes the call, then reads the traces that
 * the click handlers left in window. The cases pin that a refusal clicks nothing and names its
 * reason, and that dates are in place before the click.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "portal/one_script_press.h"
#include "portal/page_answer.h"
#include "portal_browser_env.h"

namespace {

nlohmann::json page_value(const std::string& expression) {
    return PortalBrowserEnv::session().execute_script("return " + expression + ";");
}

// Adds a button to the page shown, with `on_click` as its handler's body.
void add_button(const std::string& id, const std::string& on_click) {
    // The id and the handler's body travel as script arguments and are not pasted into the text,
    // so quotes inside on_click need no escaping here. new Function compiles the body when the
    // button is added, and it runs at the click.
    PortalBrowserEnv::session().execute_script(
        "var b = document.createElement('button'); b.id = arguments[0]; b.textContent = 'Go';"
        "b.onclick = new Function(arguments[1]); document.body.prepend(b);",
        nlohmann::json::array({id, on_click}));
}

struct PressCase {
    const char* name;
    const char* button;                // the button's id on the click page
    std::vector<std::string> clicked;  // window.clicks afterwards
    const char* refused;               // empty: pressed
};

std::ostream& operator<<(std::ostream& out, const PressCase& row) {
    return out << row.name;
}

class OneScriptPress : public testing::TestWithParam<PressCase> {};

// Where a click of the driver would fail, the script clicks nothing and says why.
TEST_P(OneScriptPress, ClicksOnlyWhatTheDriverCould) {
    const auto& row = GetParam();
    PortalBrowserEnv::open("/pages/portal_click.html");
    // The empty list means that there are no inputs to fill before the press.
    const portal::PressAnswer answer = portal::press_in_one_script(
        PortalBrowserEnv::session(), {}, std::string("//button[@id='") + row.button + "']");
    // An empty reason stands for success, so pressed must be true exactly when the row expects no
    // reason.
    EXPECT_EQ(answer.pressed, std::string(row.refused).empty());
    EXPECT_EQ(answer.refused, row.refused);
    EXPECT_EQ(page_value("window.clicks").get<std::vector<std::string>>(), row.clicked);
}

// Hidden and disabled buttons share one reason, while covered and missing ones have their own. The
// texts are compared word for word, so a change to them in the portal code has to be repeated
// here.
INSTANTIATE_TEST_SUITE_P(
    Cases, OneScriptPress,
    testing::Values(PressCase{"clickable", "first", {"first"}, ""},
                    PressCase{"covered", "covered", {}, "the button is covered"},
                    PressCase{"hidden", "hidden", {}, "the button is hidden or disabled"},
                    PressCase{"disabled", "disabled", {}, "the button is hidden or disabled"},
                    PressCase{"missing", "missing", {}, "no button"}),
    [](const testing::TestParamInfo<PressCase>& info) { return std::string(info.param.name); });

// The datepicker takes the date, so the click sees it, and the page hears "change" once.
TEST(OneScriptPressDates, FillsThroughTheDatepickerBeforeTheClick) {
    PortalBrowserEnv::open("/date/ui");
    // The handler copies the input's value at the moment of the click; a date filled in later
    // would not show up in window.pressed.
    add_button("go", "window.pressed = document.getElementById('date').value;");
    const portal::PressAnswer answer = portal::press_in_one_script(
        PortalBrowserEnv::session(), {{"//input[@id='date']", "09/04/2024"}}, "//button[@id='go']");
    EXPECT_TRUE(answer.pressed) << answer.refused;
    EXPECT_EQ(page_value("window.pressed"), "09/04/2024");
    // getMonth counts from zero, so 3 is April: "09/04/2024" was read as 9 April. Read month
    // first, it would be September and give 8.
    EXPECT_EQ(page_value("jQuery('#date').datepicker('getDate').getMonth()"), 3);
    EXPECT_EQ(page_value("window.jquery_changes"), 1);
}

TEST(OneScriptPressDates, MissingInputPressesNothing) {
    PortalBrowserEnv::open("/date/ui");
    add_button("go", "window.pressed = true;");
    // One input that cannot be found stops the whole call, although the button itself exists and
    // could be pressed.
    const portal::PressAnswer answer = portal::press_in_one_script(
        PortalBrowserEnv::session(), {{"//input[@id='nowhere']", "09/04/2024"}},
        "//button[@id='go']");
    EXPECT_FALSE(answer.pressed);
    EXPECT_EQ(answer.refused, "no input //input[@id='nowhere']");
    // Compared inside the page, because JSON has no undefined: the bare value would come back as
    // null.
    EXPECT_EQ(page_value("window.pressed === undefined"), true);
}

// The page state tells whether what the press replaces has gone: the whole page, or the part
// that a page script rewrites, or a part that was not there before.
struct GoneCase {
    const char* name;
    const char* replaced_xpath;
    const char* on_click;
    bool gone;
};

std::ostream& operator<<(std::ostream& out, const GoneCase& row) {
    return out << row.name;
}

class PressMark : public testing::TestWithParam<GoneCase> {};

TEST_P(PressMark, TellsWhenThePageHasGone) {
    const auto& row = GetParam();
    auto& session = PortalBrowserEnv::session();
    PortalBrowserEnv::open("/pages/portal_click.html");
    add_button("go", row.on_click);
    const portal::PressAnswer answer =
        portal::press_in_one_script(session, {}, "//button[@id='go']", row.replaced_xpath);
    // Without a press the state read below would say nothing about the handler, so the test stops
    // here and shows the reason for the refusal.
    ASSERT_TRUE(answer.pressed) << answer.refused;
    EXPECT_EQ(portal::read_page_state(session).gone, row.gone);
}

// In the_part_is_rewritten the handler puts an identical deep copy in place of the div, so gone
// must follow the node itself and not its markup. Where the XPath matched nothing before the
// press, gone turns true when a match appears and stays false otherwise. An empty on_click makes a
// handler that does nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, PressMark,
    testing::Values(
        GoneCase{"nothing_changes", "//div[@id='cover-holder']", "", false},
        GoneCase{"another_page_loads", "//div[@id='cover-holder']",
                 "location.href = '/plain/next';", true},
        GoneCase{"the_part_is_rewritten", "//div[@id='cover-holder']",
                 "var old = document.getElementById('cover-holder');"
                 "old.replaceWith(old.cloneNode(true));",
                 true},
        GoneCase{"a_missing_part_appears", "//p[@id='answer']",
                 "document.body.insertAdjacentHTML('beforeend', '<p id=\"answer\">ok</p>');", true},
        GoneCase{"a_missing_part_stays_missing", "//p[@id='answer']", "", false}),
    [](const testing::TestParamInfo<GoneCase>& info) { return std::string(info.param.name); });

// For the driver's own click: the button is answered only when it could be clicked.
TEST(ClickableInOneScript, AnswersTheButtonForTheDriversClick) {
    auto& session = PortalBrowserEnv::session();
    PortalBrowserEnv::open("/pages/portal_click.html");
    EXPECT_FALSE(portal::clickable_in_one_script(session, "//button[@id='covered']"));
    const auto button = portal::clickable_in_one_script(session, "//button[@id='second']");
    ASSERT_TRUE(button.has_value());
    // Finding the button must not press it: the list is still empty here, and the one click that
    // follows is the driver's own.
    EXPECT_EQ(page_value("window.clicks").get<std::vector<std::string>>(),
              std::vector<std::string>{});
    session.click(*button);
    EXPECT_EQ(page_value("window.clicks").get<std::vector<std::string>>(),
              std::vector<std::string>{"second"});
}

}  // namespace
