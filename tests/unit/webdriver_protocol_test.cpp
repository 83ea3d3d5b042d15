/*
 * Pins down the wire side of the WebDriver client without a browser or a driver. The tests follow
 * a request from the command table through fill_path, which completes the URL path, to
 * unwrap_response, which yields the answer's value or throws an exception class chosen by the
 * reported error. Further tables cover the helpers around that path: element references, base64
 * decoding and locators. The functions are called directly with literal input, so the tests share
 * no state.
 */
#include <gtest/gtest.h>

#include <string>

#include "webdriver/errors.h"
#include "webdriver/locator.h"
#include "webdriver/protocol.h"

namespace webdriver::protocol {
namespace {

using nlohmann::json;

TEST(CommandTable, NamesMethodAndPathOfEachOperation) {
    struct Row {
        const char* name;
        const char* method;
        const char* path;
    };
    const Row rows[] = {
        {"newSession", "POST", "/session"},
        {"deleteSession", "DELETE", "/session/{sessionId}"},
        {"navigateTo", "POST", "/session/{sessionId}/url"},
        {"getCurrentUrl", "GET", "/session/{sessionId}/url"},
        {"findElement", "POST", "/session/{sessionId}/element"},
        {"findElements", "POST", "/session/{sessionId}/elements"},
        {"elementClick", "POST", "/session/{sessionId}/element/{elementId}/click"},
        {"elementSendKeys", "POST", "/session/{sessionId}/element/{elementId}/value"},
        {"elementClear", "POST", "/session/{sessionId}/element/{elementId}/clear"},
        {"isElementDisplayed", "GET", "/session/{sessionId}/element/{elementId}/displayed"},
        {"isElementEnabled", "GET", "/session/{sessionId}/element/{elementId}/enabled"},
        {"getElementRect", "GET", "/session/{sessionId}/element/{elementId}/rect"},
        {"takeElementScreenshot", "GET", "/session/{sessionId}/element/{elementId}/screenshot"},
        {"getPageSource", "GET", "/session/{sessionId}/source"},
        {"takeScreenshot", "GET", "/session/{sessionId}/screenshot"},
        {"executeScript", "POST", "/session/{sessionId}/execute/sync"},
        {"getAlertText", "GET", "/session/{sessionId}/alert/text"},
        {"acceptAlert", "POST", "/session/{sessionId}/alert/accept"},
        {"setWindowRect", "POST", "/session/{sessionId}/window/rect"},
        {"getElementProperty", "GET", "/session/{sessionId}/element/{elementId}/property/{name}"},
        {"deleteAllCookies", "DELETE", "/session/{sessionId}/cookie"},
        {"status", "GET", "/status"},
        {"shutdown", "GET", "/shutdown"},
    };
    // The trace adds the command name to a failure, since the expectations below would otherwise
    // not tell which row broke.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(command(row.name).method, row.method);
        EXPECT_EQ(command(row.name).path, row.path);
    }
    // An unknown name must throw and not answer an empty command, which would turn a typing error
    // into a request to a wrong path.
    EXPECT_THROW(command("noSuchCommand"), Error);
}

TEST(FillPath, PutsEncodedParametersIntoTheTemplate) {
    struct Row {
        const char* path;
        json parameters;
        const char* expected;
    };
    // Values are percent-encoded as a single path segment: a/b c? becomes a%2Fb%20c%3F, so a slash
    // in an id cannot add a segment. The characters . - _ and ~ pass through unchanged. A
    // parameter that the template does not mention is ignored, as the last row shows.
    const Row rows[] = {
        {"/status", json::object(), "/status"},
        {"/session/{sessionId}/url", {{"sessionId", "abc123"}}, "/session/abc123/url"},
        {"/session/{sessionId}/element/{elementId}/click",
         {{"sessionId", "s1"}, {"elementId", "f.1-2_3~"}},
         "/session/s1/element/f.1-2_3~/click"},
        {"/session/{sessionId}/element/{elementId}/rect",
         {{"sessionId", "s"}, {"elementId", "a/b c?"}},
         "/session/s/element/a%2Fb%20c%3F/rect"},
        {"/session/{sessionId}", {{"sessionId", "s"}, {"unused", "x"}}, "/session/s"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(fill_path(row.path, row.parameters), row.expected) << row.path;
    }
}

TEST(FillPath, MissingOrBadParameterIsAnError) {
    // Three ways to fail: the parameter is absent, its value is a number and not a string, and the
    // placeholder has no closing brace.
    EXPECT_THROW(fill_path("/session/{sessionId}/url", json::object()), Error);
    EXPECT_THROW(fill_path("/session/{sessionId}/url", {{"sessionId", 5}}), Error);
    EXPECT_THROW(fill_path("/session/{sessionId", {{"sessionId", "s"}}), Error);
}

TEST(UnwrapResponse, AnswersTheValue) {
    EXPECT_EQ(unwrap_response(200, R"({"value": "http://x/"})"), "http://x/");
    // A null value is a valid answer and comes back as JSON null; only a missing value key counts
    // as an error.
    EXPECT_EQ(unwrap_response(200, R"({"value": null})"), json());
    EXPECT_EQ(unwrap_response(200, R"({"value": {"ready": true}})"), json({{"ready", true}}));
}

TEST(UnwrapResponse, MapsAReportedErrorToItsClass) {
    // Uses try and catch, not EXPECT_THROW, because the code and the message of the caught object
    // are checked too. Any other exception type passes this handler and fails the test.
    try {
        unwrap_response(404, R"({"value": {"error": "no such element",
                                 "message": "no such element: Unable to locate element",
                                 "stacktrace": ""}})");
        FAIL() << "nothing thrown";
    } catch (const NoSuchElement& error) {
        EXPECT_EQ(error.code(), "no such element");
        EXPECT_STREQ(error.what(), "no such element: Unable to locate element");
    }
    // The class follows from the error string; an empty message and the extra data member must not
    // get in the way.
    EXPECT_THROW(unwrap_response(500, R"({"value": {"error": "unexpected alert open",
                                          "message": "", "data": {"text": "Hi"}}})"),
                 UnexpectedAlertOpen);
}

TEST(UnwrapResponse, UnreadableAnswerIsAnError) {
    // In turn: an empty body, text that is not JSON, JSON that is not an object, and an object
    // without a value key. Status 200 does not make up for any of them.
    for (const char* body : {"", "not json", "[1,2]", R"({"status": 0})"}) {
        EXPECT_THROW(unwrap_response(200, body), Error) << body;
    }
    // A failure status whose value is a plain string has no error member to map, so it must still
    // end in an Error.
    EXPECT_THROW(unwrap_response(500, R"({"value": "odd"})"), Error);
}

TEST(ElementReferences, AreUnwrappedFromTheW3CKey) {
    // The long key is the constant that the W3C WebDriver standard sets for element references.
    // The same object is used in both directions, so reading and writing have to agree on it.
    const json reference = {{"element-6066-11e4-a52e-4f735466cecf", "f.ABC.d.1"}};
    ASSERT_TRUE(as_element(reference).has_value());
    EXPECT_EQ(as_element(reference)->id, "f.ABC.d.1");
    EXPECT_EQ(to_element(reference), ElementRef{"f.ABC.d.1"});
    EXPECT_EQ(from_element(ElementRef{"f.ABC.d.1"}), reference);

    // None of these is a reference: a bare string, an object with a different key, null, and the
    // right key with a number as its id. as_element answers empty for them, while to_element
    // throws.
    for (const json& other : {json("f.ABC"), json({{"ELEMENT", "x"}}), json(),
                              json({{"element-6066-11e4-a52e-4f735466cecf", 3}})}) {
        EXPECT_FALSE(as_element(other).has_value()) << other.dump();
        EXPECT_THROW(to_element(other), Error) << other.dump();
    }
}

TEST(Base64, DecodesWithAndWithoutPadding) {
    struct Row {
        const char* text;
        // A std::string and not a char pointer, because decoded bytes may include a zero byte.
        std::string bytes;
    };
    // Without padding, Zg== style input is still accepted: Zm9vYg gives foob. A line break inside
    // the text is skipped. The binary rows pass an explicit length, since the bytes 00 ff would
    // otherwise end at the zero and compare as empty.
    const Row rows[] = {
        {"", ""},
        {"Zg==", "f"},
        {"Zm8=", "fo"},
        {"Zm9v", "foo"},
        {"Zm9vYg", "foob"},
        {"iVBORw0KGgo=", std::string("\x89PNG\r\n\x1a\n", 8)},
        {"AP8=", std::string("\x00\xff", 2)},
        {"Zm9v\nYmFy", "foobar"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(base64_decode(row.text), row.bytes) << row.text;
    }
    // In turn: one character holds just 6 bits and cannot make a byte, ! is outside the alphabet,
    // data follows the padding, and there is one padding sign too many.
    for (const char* bad : {"Z", "Zm9v!", "Zg==Zg", "Zg==="}) {
        EXPECT_THROW(base64_decode(bad), Error) << bad;
    }
}

TEST(Locator, IdBecomesAQuotedCssAttributeSelector) {
    struct Row {
        const char* id;
        const char* selector;
    };
    // The attribute form takes ids that a #id selector would need escapes for, such as ctl00$body
    // 1. Inside the quotes a double quote and a backslash each get a backslash in front; the
    // dollar sign and the space stay as they are.
    const Row rows[] = {
        {"txt_username", R"([id="txt_username"])"},
        {R"(say "hi")", R"([id="say \"hi\""])"},
        {R"(back\slash)", R"([id="back\\slash"])"},
        {"ctl00$body 1", R"([id="ctl00$body 1"])"},
    };
    for (const Row& row : rows) {
        const Locator locator = Locator::id(row.id);
        EXPECT_EQ(locator.strategy, "css selector");
        EXPECT_EQ(locator.value, row.selector);
        // The description shows the id as the caller gave it, not the selector made from it, so
        // messages name what was asked for.
        EXPECT_EQ(locator.describe(), std::string("By.id: ") + row.id);
    }
    // A locator built straight from strategy and value has no id to show, so it is described by
    // its strategy.
    EXPECT_EQ((Locator{"css selector", "[id=\"x\"] p"}.describe()),
              "By.css selector: [id=\"x\"] p");
    const Locator xpath = Locator::xpath("//a[@x='1']");
    EXPECT_EQ(xpath.strategy, "xpath");
    EXPECT_EQ(xpath.value, "//a[@x='1']");
    EXPECT_EQ(xpath.describe(), "By.xpath: //a[@x='1']");
}

}  // namespace
}  // namespace webdriver::protocol
