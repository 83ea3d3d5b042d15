/*
 * Checks how throw_for_code turns an error code from the driver into an exception class, and that
 * code and message survive in the thrown object. One parameterised test runs over a table of
 * cases, each pairing a code with a predicate on the exact type thrown. Separate tests cover a
 * message that decides the class in place of its code, and an error built without a message.
 */
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <typeinfo>

#include "webdriver/errors.h"

namespace webdriver {
namespace {

struct ErrorCase {
    std::string code;
    // A function object hides the class it tests for, so cases for different classes fit in one
    // table.
    std::function<bool(const Error&)> is_expected_class;
    // Becomes part of the test's name, so it must be unique and made of letters, digits or
    // underscores. This is why "script timeout", though it throws Timeout, is listed as
    // ScriptTimeout.
    std::string class_name;
};

// GoogleTest finds this by argument-dependent lookup and shows the code when a case fails.
void PrintTo(const ErrorCase& c, std::ostream* out) {
    *out << '"' << c.code << '"';
}

template <typename E>
std::function<bool(const Error&)> exactly() {
    // typeid on a reference gives the object's real class. A catch or dynamic_cast would accept
    // derived classes too, and the cases that expect plain Error would pass for any of them.
    return [](const Error& error) { return typeid(error) == typeid(E); };
}

class ErrorMapping : public testing::TestWithParam<ErrorCase> {};

TEST_P(ErrorMapping, ThrowsTheClassOfTheCodeWithCodeAndMessage) {
    const ErrorCase& c = GetParam();
    try {
        throw_for_code(c.code, "the driver's words");
        FAIL() << "nothing thrown";
    } catch (const Error& error) {
        EXPECT_TRUE(c.is_expected_class(error)) << "got " << typeid(error).name();
        EXPECT_EQ(error.code(), c.code);
        EXPECT_STREQ(error.what(), "the driver's words");
    }
}

INSTANTIATE_TEST_SUITE_P(
    W3CCodes, ErrorMapping,
    testing::Values(
        ErrorCase{"no such element", exactly<NoSuchElement>(), "NoSuchElement"},
        ErrorCase{"stale element reference", exactly<StaleElementReference>(),
                  "StaleElementReference"},
        ErrorCase{"no such alert", exactly<NoSuchAlert>(), "NoSuchAlert"},
        ErrorCase{"unexpected alert open", exactly<UnexpectedAlertOpen>(), "UnexpectedAlertOpen"},
        ErrorCase{"timeout", exactly<Timeout>(), "Timeout"},
        ErrorCase{"script timeout", exactly<Timeout>(), "ScriptTimeout"},
        ErrorCase{"session not created", exactly<SessionNotCreated>(), "SessionNotCreated"},
        ErrorCase{"invalid session id", exactly<InvalidSessionId>(), "InvalidSessionId"},
        ErrorCase{"transport", exactly<TransportError>(), "Transport"},
        ErrorCase{"element click intercepted", exactly<Error>(), "ClickIntercepted"},
        ErrorCase{"javascript error", exactly<Error>(), "JavascriptError"},
        ErrorCase{"No Such Element", exactly<Error>(), "CodesAreExact"},
        ErrorCase{"", exactly<Error>(), "EmptyCode"}),
    [](const testing::TestParamInfo<ErrorCase>& info) { return info.param.class_name; });

// ChromeDriver's word for an element of a document just replaced: stale, whatever its code.
TEST(Error, NodeOfAReplacedDocumentIsStale) {
    const std::string replaced =
        "unknown error: unhandled inspector error: {\"code\":-32000,\"message\":\"Node with "
        "given id does not belong to the document\"}";
    EXPECT_THROW(throw_for_code("unknown error", replaced), StaleElementReference);
    try {
        // Same code as above, other message: this one must stay a plain Error, so the code alone
        // does not make an error stale.
        throw_for_code("unknown error", "unknown error: cannot determine loading status");
        FAIL() << "nothing thrown";
    } catch (const Error& error) {
        EXPECT_EQ(typeid(error), typeid(Error));
    }
}

TEST(Error, WithoutMessageReadsAsItsCode) {
    const Error error("no such alert", "");
    EXPECT_STREQ(error.what(), "no such alert");
}

}  // namespace
}  // namespace webdriver
