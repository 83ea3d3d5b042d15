/*
 * Checks how three optional texts, for days, hours and a switch, become one ReuseSettings value.
 * Tables pair a text with the result it must give, and -1 means that record_settings_from must
 * throw InvalidRecordSetting. In those tables the other two arguments stay unset, so that a
 * refusal can come from the setting under test alone. The last test pins the exact wording of the
 * refusals.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "settings/record_settings.h"

namespace {

using Value = std::optional<std::string>;

struct NumberCase {
    Value value;
    int wanted;  // -1: refused
};

TEST(RecordSettings, DefaultsWhenUnsetOrBlank) {
    // The same blank goes into all three arguments at once, so it must count as unset for the
    // numbers and the switch alike.
    for (const Value& value : {Value{}, Value{""}, Value{" \t\n"}}) {
        EXPECT_EQ(settings::record_settings_from(value, value, value), harvest::ReuseSettings{})
            << value.value_or("(absent)");
    }
    // The loop compares with a default-constructed value and would pass whatever the defaults
    // were; this line fixes their numbers.
    EXPECT_EQ(harvest::ReuseSettings{}, (harvest::ReuseSettings{15, 12, false}));
}

TEST(RecordSettings, SettledAfterDaysIsAWholeNumberFrom1To400) {
    // Blanks around the number are dropped and leading zeros are allowed, so "0007" gives 7. The
    // twenty-digit text is too large for 64 bits and must be refused, not wrapped into the range.
    const NumberCase cases[] = {
        {"1", 1},
        {" 400 ", 400},
        {"15", 15},
        {"0007", 7},
        {"0", -1},
        {"401", -1},
        {"-1", -1},
        {"+5", -1},
        {"7.5", -1},
        {"7 days", -1},
        {"ten", -1},
        {"1e2", -1},
        {"99999999999999999999", -1},
    };
    for (const auto& [value, wanted] : cases) {
        const std::string label = value.value_or("(absent)");
        if (wanted < 0) {
            EXPECT_THROW(settings::record_settings_from(value, {}, {}),
                         settings::InvalidRecordSetting)
                << label;
            continue;
        }
        EXPECT_EQ(settings::record_settings_from(value, {}, {}).settled_after_days, wanted)
            << label;
    }
}

TEST(RecordSettings, ReuseHoursIsAWholeNumberFrom0To168) {
    // Unlike the days, 0 is accepted here; 168 is the last value taken and 169 the first refused.
    const NumberCase cases[] = {
        {"0", 0},    {"168", 168}, {" 12\n", 12}, {"169", -1},     {"-1", -1},
        {"1.5", -1}, {"12h", -1},  {"x", -1},     {"1000000", -1},
    };
    for (const auto& [value, wanted] : cases) {
        const std::string label = value.value_or("(absent)");
        if (wanted < 0) {
            EXPECT_THROW(settings::record_settings_from({}, value, {}),
                         settings::InvalidRecordSetting)
                << label;
            continue;
        }
        EXPECT_EQ(settings::record_settings_from({}, value, {}).reuse_hours, wanted) << label;
    }
}

TEST(RecordSettings, FetchAllIsASwitch) {
    const std::pair<Value, int> cases[] = {
        {"true", 1}, {" TRUE ", 1}, {"1", 1}, {"Yes", 1}, {"on", 1},     {"false", 0},  {"0", 0},
        {"No", 0},   {"off", 0},    {"", 0},  {{}, 0},    {"truee", -1}, {"maybe", -1}, {"2", -1},
    };
    for (const auto& [value, wanted] : cases) {
        const std::string label = value.value_or("(absent)");
        if (wanted < 0) {
            EXPECT_THROW(settings::record_settings_from({}, {}, value),
                         settings::InvalidRecordSetting)
                << label;
            continue;
        }
        EXPECT_EQ(settings::record_settings_from({}, {}, value).fetch_all, wanted == 1) << label;
    }
}

TEST(RecordSettings, TheRefusalNamesTheSettingItsRangeAndTheValue) {
    const auto message = [](const Value& days, const Value& hours, const Value& all) {
        try {
            settings::record_settings_from(days, hours, all);
        } catch (const settings::InvalidRecordSetting& error) {
            return std::string(error.what());
        }
        return std::string("(accepted)");
    };
    // The message quotes the value without its outer blanks, so " 0 " shows as "0", but keeps its
    // letter case.
    EXPECT_EQ(message(" 0 ", {}, {}),
              "SETTLED_AFTER_DAYS must be a whole number of days from 1 to 400, not \"0\"");
    EXPECT_EQ(message({}, "169", {}),
              "REUSE_HOURS must be a whole number of hours from 0 to 168, not \"169\"");
    EXPECT_EQ(message({}, {}, "Maybe"), "FETCH_ALL must be true or false, not \"Maybe\"");
}

}  // namespace
