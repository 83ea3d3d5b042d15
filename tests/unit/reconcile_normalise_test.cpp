/*
 * Checks the small text and amount rules that matching rests on: when two document numbers or
 * GSTINs count as equal, what a status text means, and which differences a tolerance allows. These
 * are plain functions called without any reconciliation, so a failure here can explain wrong
 * buckets elsewhere. The tests are tables of input and expected result, and each entry is traced
 * by its name or text so that a failure names its case.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "reconcile/document_number.h"
#include "reconcile/eway_bill.h"
#include "reconcile/tolerance.h"

namespace reconcile {
namespace {

// Letters are lowered, separators dropped and leading zeros cut from each run of digits. Where
// only separators stood between two runs of digits, one slash is put in. Without it INV/1/12 and
// INV/11/2 would both become inv112. Letters or kept signs already part the runs, so 1A02 gives
// 1a2 with no slash.
TEST(DocumentNumber, NormalisesCaseSeparatorsAndLeadingZeros) {
    // A slash in the expected text is that boundary mark, not a slash kept from the input:
    // inv-12-24-25 has none and still gives inv12/24/25.
    const struct {
        const char* name;
        std::string number;
        std::string expected;
    } cases[] = {
        {"separators and zeros", "INV/0012/24-25", "inv12/24/25"},
        {"written another way", "inv-12-24-25", "inv12/24/25"},
        {"the year's series written another way", "INV/24-25/0042", "inv24/25/42"},
        {"and once more", "inv-24-25-42", "inv24/25/42"},
        {"the first of December", "INV/1/12", "inv1/12"},
        {"the eleventh of February", "INV/11/2", "inv11/2"},
        {"blank and tab", "INV 0012\t7", "inv12/7"},
        {"underscore and point", "A_b.C", "abc"},
        {"zeros alone stay one zero", "0000", "0"},
        {"each run keeps one zero", "00/00", "0/0"},
        {"zero inside a run kept", "A0B", "a0b"},
        {"zeros after letters dropped", "ab007cd010", "ab7cd10"},
        {"separators keep runs apart", "1/02", "1/2"},
        {"letters part runs without a mark", "1A02", "1a2"},
        {"as does a kept sign", "1#02", "1#2"},
        {"other signs kept", "#12\\3", "#12\\3"},
        {"only separators", " /-_. ", ""},
        {"empty", "", ""},
        {"letters outside ASCII kept", "Bill\u00C9-01", "bill\u00C91"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(normalise_document_number(c.number), c.expected);
    }
}

// URP stands for the same as an empty GSTIN, after trimming and in any case, but only as the whole
// text: URPX equals nothing but itself here.
TEST(Gstin, ComparedWithoutCaseOrSurroundingBlanks) {
    const struct {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"27AAACB1234C1Z5", "27aaacb1234c1z5", true},
        {" 27AAACB1234C1Z5\t", "27AAACB1234C1Z5", true},
        {"27AAACB1234C1Z5", "27AAACB1234C1Z6", false},
        {"27AAACB1234C1Z5", "27AAACB1234C1Z", false},
        {"", "", true},
        {"", "27AAACB1234C1Z5", false},
        {"URP", "", true},
        {" urp ", "", true},
        {"URP", "27AAACB1234C1Z5", false},
        {"URPX", "", false},
    };
    for (const auto& c : cases) {
        // One side must be a std::string, since two char pointers cannot be joined with +.
        SCOPED_TRACE(std::string(c.a) + " | " + c.b);
        EXPECT_EQ(same_gstin(c.a, c.b), c.same);
    }
}

// Words are recognised by how they begin, so "Rejected by recipient" counts, while short codes
// must be the whole text once blanks are removed: CNL counts and CNLX does not. "Deactivated"
// shows that finding a known word in the middle is not enough. An empty status means active, not
// unknown.
TEST(Status, ByThePortalsWordsAndShortCodes) {
    const struct {
        const char* status;
        BillStatus kind;
    } cases[] = {
        {"CANCELLED", BillStatus::cancelled_or_rejected},
        {"Cancel", BillStatus::cancelled_or_rejected},
        {"Rejected by recipient", BillStatus::cancelled_or_rejected},
        {"CNL", BillStatus::cancelled_or_rejected},
        {" c n l ", BillStatus::cancelled_or_rejected},
        {"rej", BillStatus::cancelled_or_rejected},
        {"CAN", BillStatus::cancelled_or_rejected},
        {"Active", BillStatus::active},
        {"ACT", BillStatus::active},
        {" a c t ", BillStatus::active},
        {"Generated", BillStatus::active},
        {"", BillStatus::active},
        {"  ", BillStatus::active},
        {"Blocked", BillStatus::unknown},
        {"CNLX", BillStatus::unknown},
        {"REJECT-ish", BillStatus::cancelled_or_rejected},
        {"Deactivated", BillStatus::unknown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        EXPECT_EQ(bill_status(c.status), c.kind);
    }
}

TEST(Tolerance, ReadsRupeesOrAPercentage) {
    // Short names for the two static factories. rupees() takes paise and share() takes millionths,
    // so 0.5% is 5000 and 100% is 1000000.
    const auto rupees = &Tolerance::rupees;
    const auto share = &Tolerance::share;
    const struct {
        const char* text;
        Tolerance expected;
        const char* shown;
    } cases[] = {
        {"1.00", rupees(100), "\u20B91.00"}, {"1", rupees(100), "\u20B91.00"},
        {"0.5", rupees(50), "\u20B90.50"},   {"0", rupees(0), "\u20B90.00"},
        {"0.5%", share(5000), "0.5%"},       {"2.25%", share(22500), "2.25%"},
        {"0.0001%", share(1), "0.0001%"},    {"100%", share(1000000), "100%"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto tolerance = parse_tolerance(c.text);
        EXPECT_EQ(tolerance, c.expected);
        EXPECT_EQ(tolerance_text(tolerance), c.shown);
    }
    // Refused are signs, thousands separators, a missing digit on either side of the point, a
    // blank before the percent sign, more than 100%, and digits finer than the unit held: a third
    // decimal for rupees, a fifth for percentages.
    for (const char* bad :
         {"", "-1", "1.001", "abc", "1,000", "101%", "0.00001%", "%", "1.%", "1 %", ".5"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(parse_tolerance(bad), std::invalid_argument);
    }
}

// The limit itself is allowed, in both directions.
TEST(Tolerance, AllowsDifferencesUpToItsAmountOrShare) {
    const Tolerance rupee = Tolerance::rupees(100);
    const Tolerance half_percent = Tolerance::share(5000);
    // A share is taken of the books' value, not the bill's. For 100000 against 100501 the limit is
    // 500 and the difference 501, so it fails, while 0.5% of 100501 would have let it pass. The
    // sign of the books' value is ignored. The last two entries need care with 64-bit arithmetic:
    // INT64_MAX times a million, and INT64_MAX minus INT64_MIN, do not fit.
    const struct {
        const char* name;
        Tolerance tolerance;
        std::int64_t books;
        std::int64_t ewb;
        bool allowed;
    } cases[] = {
        {"one rupee more", rupee, 10000, 10100, true},
        {"a paisa beyond", rupee, 10000, 10101, false},
        {"one rupee less", rupee, 10000, 9900, true},
        {"a paisa beyond, less", rupee, 10000, 9899, false},
        {"half percent of 1000", half_percent, 100000, 100500, true},
        {"a paisa beyond the share", half_percent, 100000, 100501, false},
        {"share of a negative value", half_percent, -100000, -100500, true},
        {"share of zero allows nothing", half_percent, 0, 1, false},
        {"zero and zero", half_percent, 0, 0, true},
        {"a share of a large value does not overflow", Tolerance::share(1000000), INT64_MAX, 0,
         true},
        {"extremes apart", rupee, INT64_MAX, INT64_MIN, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.tolerance.allows(c.books, c.ewb), c.allowed);
    }
}

}  // namespace
}  // namespace reconcile
