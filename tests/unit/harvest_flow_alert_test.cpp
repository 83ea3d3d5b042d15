/*
 * Checks how the text of an alert is sorted into no record, a range to retry, or other. Each case
 * is one text with its expected verdict, run as a test of its own under the case's name.
 */
#include <gtest/gtest.h>

#include <ostream>

#include "harvest/alert_verdict.h"

namespace {

using harvest::AlertVerdict;

struct AlertCase {
    const char* name;
    const char* text;
    AlertVerdict expected;
    // GoogleTest finds this by argument lookup and prints the name instead of the raw bytes of the
    // case.
    friend void PrintTo(const AlertCase& c, std::ostream* os) { *os << c.name; }
};

class AlertAfterGo : public testing::TestWithParam<AlertCase> {};

TEST_P(AlertAfterGo, Classifies) {
    EXPECT_EQ(harvest::classify_alert_after_go(GetParam().text), GetParam().expected);
}

// Letter case does not matter, but the blank in "no record" does. No-record wording wins over
// range wording whichever comes first, as the two cases holding both show. A text that matches
// neither, the empty one included, is other.
INSTANTIATE_TEST_SUITE_P(
    Texts, AlertAfterGo,
    testing::Values(
        AlertCase{"NoRecordPlain", "no record found", AlertVerdict::no_record},
        AlertCase{"NoRecordCapitals", "NO RECORD FOUND FOR THE PERIOD", AlertVerdict::no_record},
        AlertCase{"NoRecordMixedCase", "There are No Records", AlertVerdict::no_record},
        AlertCase{"NoData", "No Data available", AlertVerdict::no_record},
        AlertCase{"NoEntry", "no entry exists", AlertVerdict::no_record},
        AlertCase{"NoDataBeforeMoreThan", "No data: range more than allowed",
                  AlertVerdict::no_record},
        AlertCase{"MoreThanBeforeNoRecord", "more than 5 days, or no record",
                  AlertVerdict::no_record},
        AlertCase{"FiveDays", "Date range cannot exceed 5 days", AlertVerdict::retry_range},
        AlertCase{"FiveDaysCapitals", "SELECT UP TO 5 DAYS", AlertVerdict::retry_range},
        AlertCase{"MoreThan", "Period is More Than allowed", AlertVerdict::retry_range},
        AlertCase{"SixDaysIsOther", "Range of 6 days", AlertVerdict::other},
        AlertCase{"NoRecordWithoutBlankIsOther", "norecord", AlertVerdict::other},
        AlertCase{"SessionNotice", "Your session will expire soon", AlertVerdict::other},
        AlertCase{"EmptyText", "", AlertVerdict::other}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
