// The BOOKS_* settings as config.env or the environment give them.
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>

#include "reconcile/books_settings.h"

namespace reconcile {
namespace {

using Values = std::map<std::string, std::string>;

// Reads settings from a map in place of the process environment. An absent key gives nullopt and a
// key with an empty value gives "", so the tests can tell unset from empty. The folder passed last
// is the one relative register paths are put under.
BooksSettings read(const Values& values) {
    return read_books_settings(
        [&values](const std::string& key) -> std::optional<std::string> {
            const auto found = values.find(key);
            return found == values.end() ? std::nullopt : std::optional(found->second);
        },
        "/home/me/Orvane");
}

// Gives the message of a refused setting, or "read" when the values were accepted; no case expects
// that word, so an accepted bad value fails. Exceptions other than std::invalid_argument are not
// caught.
std::string refusal(const Values& values) {
    try {
        read(values);
    } catch (const std::invalid_argument& error) {
        return error.what();
    }
    return "read";
}

TEST(BooksSettings, EachFamilyWithItsBooksAndHowToReadThem) {
    // The three families differ on purpose: outward has an empty sheet of its own, inward its own
    // map, and others its own sheet, so each way of falling back to the common value is met once.
    const auto settings = read({
        {"BOOKS_OUTWARD", "sales/q1-apr.csv; sales/q1-may.csv ;/abs/june.json;"},
        {"BOOKS_INWARD", "/books/purchases.xlsx"},
        {"BOOKS_OTHERS", "/books/purchases.xlsx"},
        {"BOOKS_MAP", "doc=Bill Ref"},
        {"BOOKS_INWARD_MAP", "doc=Supplier Bill,date=Bill Dt"},
        {"BOOKS_SHEET", "Register"},
        {"BOOKS_OTHERS_SHEET", "Others"},
        {"BOOKS_OUTWARD_SHEET", ""},  // empty: the common one
        {"BOOKS_TOLERANCE", " 0.5% "},
        {"BOOKS_MARGIN_DAYS", "5"},
        {"BOOKS_DATE_WINDOW_DAYS", "0"},
        {"BOOKS_EWB_MAP", "ewb=Bill No."},
    });
    ASSERT_EQ(settings.families.size(), 3u);
    const BooksOptions& outward = settings.families.at("outward");
    // The list is split at semicolons, blanks round each name are trimmed and the empty part after
    // the last semicolon is dropped. Relative names go under the given folder; /abs/june.json
    // stays as it is.
    EXPECT_EQ(outward.register_files, (std::vector<std::filesystem::path>{
                                          "/home/me/Orvane/sales/q1-apr.csv",
                                          "/home/me/Orvane/sales/q1-may.csv", "/abs/june.json"}));
    EXPECT_EQ(outward.register_options.side, books::Side::sales);
    EXPECT_EQ(outward.register_options.map, (books::ColumnMap{{"doc", "Bill Ref"}}));
    EXPECT_EQ(outward.register_options.sheet, "Register");
    // A share is counted in millionths: 0.5% is 0.005, and 0.005 x 1,000,000 = 5000.
    EXPECT_EQ(outward.settings.tolerance, Tolerance::share(5000));
    EXPECT_EQ(outward.settings.margin_days, 5);
    // Zero is a real window and not "unset", which would give the default of 10.
    EXPECT_EQ(outward.settings.date_window_days, 0);

    const BooksOptions& inward = settings.families.at("inward");
    EXPECT_EQ(inward.register_options.side, books::Side::purchase);
    // The common map also names a column for "doc"; the family's own name for it wins.
    EXPECT_EQ(inward.register_options.map,
              (books::ColumnMap{{"date", "Bill Dt"}, {"doc", "Supplier Bill"}}));
    EXPECT_EQ(inward.register_options.sheet, "Register");
    EXPECT_EQ(settings.families.at("others").register_options.sheet, "Others");
    EXPECT_EQ(settings.families.at("others").register_options.map,
              (books::ColumnMap{{"doc", "Bill Ref"}}));
    EXPECT_EQ(settings.ewb_map, (books::ColumnMap{{"ewb", "Bill No."}}));
}

TEST(BooksSettings, DefaultsWhenUnsetOrEmpty) {
    // A blank BOOKS_OUTWARD counts as unset, so just one family is left. The empty tolerance and
    // margin take their defaults in the same way and are not refused as bad numbers.
    const auto settings = read({{"BOOKS_INWARD", "p.csv"},
                                {"BOOKS_OUTWARD", " "},
                                {"BOOKS_TOLERANCE", ""},
                                {"BOOKS_MARGIN_DAYS", ""}});
    ASSERT_EQ(settings.families.size(), 1u);
    const Settings& matching = settings.families.at("inward").settings;
    EXPECT_EQ(matching.tolerance, Tolerance::rupees(100));
    EXPECT_EQ(matching.margin_days, 3);
    EXPECT_EQ(matching.date_window_days, 10);
    EXPECT_EQ(matching.number_alone_days, 3);
    EXPECT_FALSE(matching.range);
}

TEST(BooksSettings, ABadValueIsNamedByItsKey) {
    // Tolerance, margin, window and the report's map are checked even when no family has books, as
    // those cases set no register. The limits are 31 days for the margin and 60 for the window, so
    // 32 is the first margin refused. A register of " ; ;" is an error although a blank one is
    // merely unset: it has separators but no file between them.
    const struct {
        const char* name;
        Values values;
        std::string says;
    } cases[] = {
        {"tolerance", {{"BOOKS_TOLERANCE", "a little"}}, "BOOKS_TOLERANCE: tolerance \"a little\""},
        {"margin not a number",
         {{"BOOKS_MARGIN_DAYS", "three"}},
         "BOOKS_MARGIN_DAYS: \"three\" is not a whole number of days from 0 to 31"},
        {"margin too wide", {{"BOOKS_MARGIN_DAYS", "32"}}, "BOOKS_MARGIN_DAYS: \"32\""},
        {"negative window",
         {{"BOOKS_DATE_WINDOW_DAYS", "-1"}},
         "BOOKS_DATE_WINDOW_DAYS: \"-1\" is not a whole number of days from 0 to 60"},
        {"a family's map",
         {{"BOOKS_OUTWARD", "s.csv"}, {"BOOKS_OUTWARD_MAP", "invoice=No"}},
         "BOOKS_OUTWARD_MAP: \"invoice\" is not a column key"},
        {"the common map",
         {{"BOOKS_INWARD", "p.csv"}, {"BOOKS_MAP", "doc"}},
         "BOOKS_MAP: \"doc\" is not KEY=COLUMN"},
        {"the report's map", {{"BOOKS_EWB_MAP", "vehicle=V"}}, "BOOKS_EWB_MAP: \"vehicle\""},
        {"no file among the semicolons",
         {{"BOOKS_OTHERS", " ; ;"}},
         "BOOKS_OTHERS: \" ; ;\" names no file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string message = refusal(c.values);
        EXPECT_NE(message.find(c.says), std::string::npos) << message;
    }
}

TEST(BooksSettings, EachAccountItsOwnBooks) {
    BooksOptions options;
    // Every {account} in a path is replaced, also when it occurs twice, and a path without one is
    // left alone, so all accounts would share that file.
    options.register_files = {"/b/{account}/sales.csv", "/b/{account}-{account}.json", "/b/x.csv"};
    EXPECT_EQ(for_account(options, "alice").register_files,
              (std::vector<std::filesystem::path>{"/b/alice/sales.csv", "/b/alice-alice.json",
                                                  "/b/x.csv"}));
}

}  // namespace
}  // namespace reconcile
