/*
 * Pins down which bucket reconcile() chooses for books documents and e-way bills, which flags it
 * adds to a row and which difference wins when several apply. The inputs are variants of one
 * constant base document with a few fields changed, so a failing case points at the field that was
 * varied. The cases go to check() together with the rows expected, in order. Where sums, the day
 * count or the number of rows needing a look matter, the test calls reconcile() itself and reads
 * the result. No state is changed between tests, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "reconcile/reconciliation.h"
#include "reconcile_cases.h"

namespace reconcile {
namespace {

using namespace reconcile::test;

// Amounts are in paise, taxable value first and then the total: 1000.00 and 1180.00 rupees. Limits
// in the cases below are worked from these two numbers and from 10 April, so changing any of them
// moves the edges being tested.
const Document kBook = doc("INV/001", april(10), kBuyer, 100000, 118000);

// Runs with the default settings, whose limits the cases bracket from both sides. A taxable value
// of 100100 still matches and 100101 does not, which is one rupee. With number and GSTIN equal, 20
// April is accepted and 21 April is not, which is ten days. On the number alone, three days are
// accepted and four are not.
TEST(Reconcile, PutsEachDocumentInItsBucket) {
    const std::string lower_buyer = "27aaacb1234c1z5";
    // An expected row holds the bucket, the position of the books document (nullopt when there is
    // none), the positions of its bills and, if given, the flags. Positions count from zero in the
    // input lists, so {Bucket::matched, 1, {2}} pairs the second document with the third bill.
    // Rows for books come first, then bills alone, then cancelled or rejected ones. That is why,
    // in the last case, the cancelled bill at position 1 is expected after the lone bill at
    // position 3.
    const Case cases[] = {
        {"same number written otherwise, GSTIN in other case, value within a rupee",
         {kBook},
         {bill("1001", valued(with(kBook, "inv-1", april(10), lower_buyer), 100100, 118000))},
         {{Bucket::matched, 0, {0}}}},
        {"taxable beyond a rupee",
         {kBook},
         {bill("1001", valued(kBook, 100101, 118000))},
         {{Bucket::value_differs, 0, {0}}}},
        {"total beyond a rupee",
         {kBook},
         {bill("1001", valued(kBook, 100000, 117899))},
         {{Bucket::value_differs, 0, {0}}}},
        {"number and GSTIN, ten days apart",
         {kBook},
         {bill("1001", with(kBook, "INV/001", april(20), kBuyer))},
         {{Bucket::date_differs, 0, {0}}}},
        {"number and GSTIN, beyond the date window, is no match",
         {kBook},
         {bill("1001", with(kBook, "INV/001", april(21), kBuyer))},
         {{Bucket::books_only, 0, {}}, {Bucket::ewaybills_only, std::nullopt, {0}}}},
        {"number alone, three days later",
         {kBook},
         {bill("1001", with(kBook, "INV/001", april(13), kOther))},
         {{Bucket::gstin_differs, 0, {0}}}},
        {"number alone, three days earlier",
         {kBook},
         {bill("1001", with(kBook, "INV/001", april(7), kOther))},
         {{Bucket::gstin_differs, 0, {0}, kBillBeforeInvoice}}},
        {"number alone, same day",
         {kBook},
         {bill("1001", with(kBook, "INV/001", april(10), kOther))},
         {{Bucket::gstin_differs, 0, {0}}}},
        {"number alone, four days apart, is no match",
         {kBook},
         {bill("1001", with(kBook, "INV/001", april(14), kOther))},
         {{Bucket::books_only, 0, {}}, {Bucket::ewaybills_only, std::nullopt, {0}}}},
        {"a value difference outranks a GSTIN difference",
         {kBook},
         {bill("1001", valued(with(kBook, "INV/001", april(10), kOther), 200000, 218000))},
         {{Bucket::value_differs, 0, {0}}}},
        {"a GSTIN difference outranks a date difference",
         {kBook},
         {bill("1001", with(kBook, "INV/001", april(12), kOther))},
         {{Bucket::gstin_differs, 0, {0}}}},
        {"other numbers do not match",
         {kBook},
         {bill("1001", with(kBook, "INV/002", april(10), kBuyer))},
         {{Bucket::books_only, 0, {}}, {Bucket::ewaybills_only, std::nullopt, {0}}}},
        {"documents without a number never match",
         {with(kBook, "", april(10), kBuyer)},
         {bill("1001", with(kBook, " / ", april(10), kBuyer))},
         {{Bucket::books_only, 0, {}}, {Bucket::ewaybills_only, std::nullopt, {0}}}},
        {"cancelled and rejected bills are set apart, in any case",
         {kBook},
         {bill("1001", kBook, "CANCELLED"), bill("1002", kBook, "Rejected"),
          bill("1003", kBook, "active")},
         {{Bucket::matched, 0, {2}},
          {Bucket::cancelled_or_rejected, std::nullopt, {0}},
          {Bucket::cancelled_or_rejected, std::nullopt, {1}}}},
        {"a cancelled bill alone leaves the book unmatched",
         {kBook},
         {bill("1001", kBook, "Cancelled")},
         {{Bucket::books_only, 0, {}}, {Bucket::cancelled_or_rejected, std::nullopt, {0}}}},
        {"books order, then bills order",
         {with(kBook, "B", april(10), kBuyer), with(kBook, "A", april(10), kBuyer)},
         {bill("1", with(kBook, "Z", april(10), kBuyer)), bill("2", kBook, "Cancelled"),
          bill("3", with(kBook, "A", april(10), kBuyer)),
          bill("4", with(kBook, "Y", april(10), kBuyer))},
         {{Bucket::books_only, 0, {}},
          {Bucket::matched, 1, {2}},
          {Bucket::ewaybills_only, std::nullopt, {0}},
          {Bucket::ewaybills_only, std::nullopt, {3}},
          {Bucket::cancelled_or_rejected, std::nullopt, {1}}}},
    };
    for (const auto& c : cases) {
        check(c);
    }
}

// Needs two passes over all the books: number with GSTIN first, number alone afterwards. A single
// pass would give the bill to the first document as gstin_differs and leave its true owner
// unmatched.
TEST(Reconcile, NumberAndGstinMatchesComeBeforeNumberAloneForEveryBook) {
    // The first book would take the bill on its number alone if it were matched before the
    // second book had been matched on number and GSTIN.
    check({"second book's GSTIN",
           {kBook, with(kBook, "INV/001", april(10), kOther)},
           {bill("1001", with(kBook, "INV/001", april(10), kOther))},
           {{Bucket::books_only, 0, {}}, {Bucket::matched, 1, {0}}}});
}

TEST(Reconcile, SplitConsignmentIsMatchedWithTheSumOfItsBills) {
    // The parts add up exactly: 50000 + 30000 + 20000 = 100000 taxable and 59000 + 35400 + 23600 =
    // 118000 in total. No single bill is within a rupee of the books, so the match depends on
    // summing before comparing.
    check({"three vehicles",
           {kBook},
           {bill("1001", valued(kBook, 50000, 59000)),
            bill("1002", valued(with(kBook, "INV-001", april(10), kBuyer), 30000, 35400)),
            bill("1003", valued(kBook, 20000, 23600))},
           {{Bucket::matched, 0, {0, 1, 2}, kSplitConsignment}}});
    // The tolerance applies once to the sum and not to each bill: 50000 + 50101 = 100101 is 101
    // paise over, one more than the rupee allowed.
    check({"sum beyond the tolerance",
           {kBook},
           {bill("1001", valued(kBook, 50000, 59000)), bill("1002", valued(kBook, 50101, 59000))},
           {{Bucket::value_differs, 0, {0, 1}, kSplitConsignment}}});
    // Once the first bill is taken on its number alone, only bills with that same GSTIN may join
    // it. Bills 0 and 2 sum to the books' values, and bill 1 has a third GSTIN and stays by
    // itself. Both rows carry kNumberOnSeveralBills because the number also occurs outside each
    // row's own bills.
    check({"number alone takes the first bill's GSTIN only",
           {kBook},
           {bill("1001", valued(with(kBook, "INV/001", april(10), kOther), 50000, 59000)),
            bill("1002", valued(with(kBook, "INV/001", april(11), "07AAAAA0000A1Z5"), 1, 1)),
            bill("1003", valued(with(kBook, "INV/001", april(11), kOther), 50000, 59000))},
           {{Bucket::gstin_differs, 0, {0, 2}, kSplitConsignment | kNumberOnSeveralBills},
            {Bucket::ewaybills_only, std::nullopt, {1}, kNumberOnSeveralBills}}});

    // The sums are read from the row directly because the bucket alone would hide a small error:
    // one or two paise over is still within the tolerance.
    const auto result = reconcile(
        {kBook},
        {bill("1001", valued(kBook, 50000, 59000)), bill("1002", valued(kBook, 50001, 59002))}, {});
    // 50000 + 50001 and, below, 59000 + 59002: the row keeps the exact sums, not the books'
    // values.
    EXPECT_EQ(result.rows[0].bills_taxable_paise, 100001);
    EXPECT_EQ(result.rows[0].bills_total_paise, 118002);
}

TEST(Reconcile, FlagsANumberOnSeveralBillsBeyondItsConsignment) {
    // The second bill is 18 days off and names another party, so it cannot join the consignment.
    // It still shares the number, and so both rows are flagged.
    check({"the same number for another party, far in time",
           {kBook},
           {bill("1001", kBook), bill("1002", with(kBook, "INV/001", april(28), kOther))},
           {{Bucket::matched, 0, {0}, kNumberOnSeveralBills},
            {Bucket::ewaybills_only, std::nullopt, {1}, kNumberOnSeveralBills}}});
    // Both numbers normalise to the same text, so the flag compares normalised numbers. It needs
    // no books document either.
    check({"two unmatched bills of one number",
           {},
           {bill("1001", kBook), bill("1002", with(kBook, "inv 1", april(10), kBuyer))},
           {{Bucket::ewaybills_only, std::nullopt, {0}, kNumberOnSeveralBills},
            {Bucket::ewaybills_only, std::nullopt, {1}, kNumberOnSeveralBills}}});
    check({"a cancelled bill of the number does not count",
           {kBook},
           {bill("1001", kBook, "Cancelled"), bill("1002", kBook)},
           {{Bucket::matched, 0, {1}}, {Bucket::cancelled_or_rejected, std::nullopt, {0}}}});
}

TEST(Reconcile, FlagsAnEwayBillDatedBeforeItsInvoice) {
    // Here the document dates agree and only the generation date, the last argument, is earlier.
    // The flag does not change the bucket, which stays matched.
    check({"generated the day before the invoice",
           {kBook},
           {bill("1001", kBook, "Active", april(9))},
           {{Bucket::matched, 0, {0}, kBillBeforeInvoice}}});
    check({"generated on the invoice's day",
           {kBook},
           {bill("1001", kBook, "Active", april(10))},
           {{Bucket::matched, 0, {0}}}});
    // The flag is also raised by the bill's document date, here two days before the date in the
    // books, in addition to the date_differs bucket.
    check({"document date before the books' date",
           {kBook},
           {bill("1001", with(kBook, "INV/001", april(8), kBuyer))},
           {{Bucket::date_differs, 0, {0}, kBillBeforeInvoice}}});
    // With no books document to compare with, the bill's own document date of 10 April takes its
    // place.
    check({"a lone bill generated before its own document date",
           {},
           {bill("1001", kBook, "Active", april(1))},
           {{Bucket::ewaybills_only, std::nullopt, {0}, kBillBeforeInvoice}}});
}

// Only the tolerance is changed, the other settings keep their defaults. The text goes through the
// real parser, so these cases also depend on parse_tolerance() accepting it.
Settings tolerating(std::string_view text) {
    Settings settings;
    settings.tolerance = parse_tolerance(text);
    return settings;
}

TEST(Reconcile, ToleranceInRupeesOrPercent) {
    const Settings two_rupees = tolerating("2.00");
    check({"two rupees: 2.00 more",
           {kBook},
           {bill("1", valued(kBook, 100200, 118000))},
           {{Bucket::matched, 0, {0}}},
           two_rupees});
    check({"two rupees: 2.01 more",
           {kBook},
           {bill("1", valued(kBook, 100201, 118000))},
           {{Bucket::value_differs, 0, {0}}},
           two_rupees});
    // The share is worked out for each value separately: 0.5% of 100000 is 500 and of 118000 is
    // 590. Both values here sit exactly on their limit.
    const Settings half_percent = tolerating("0.5%");
    check({"half a percent of 1000.00 taxable and of 1180.00 total",
           {kBook},
           {bill("1", valued(kBook, 100500, 118590))},
           {{Bucket::matched, 0, {0}}},
           half_percent});
    // The total is now 591 paise over where 590 are allowed. One value beyond its own limit is
    // enough for value_differs, although the taxable value still passes.
    check({"a paisa beyond half a percent of the total",
           {kBook},
           {bill("1", valued(kBook, 100500, 118591))},
           {{Bucket::value_differs, 0, {0}}},
           half_percent});
}

// The bill has another GSTIN, so the setting under test is the window for matches on the number
// alone. Two days would pass with the default window and give gstin_differs.
TEST(Reconcile, WindowIsASetting) {
    Settings one_day;
    one_day.date_window_days = 1;
    check({"two days apart with a one-day window",
           {kBook},
           {bill("1001", with(kBook, "INV/001", april(12), kOther))},
           {{Bucket::books_only, 0, {}}, {Bucket::ewaybills_only, std::nullopt, {0}}},
           one_day});
}

TEST(Reconcile, CountsTheDocumentsNeedingALook) {
    // Being split is no reason for a look by itself: bills 4 and 5 sum to document C's values, and
    // that row is not counted. The cancelled bill 6 is not counted either.
    const auto result =
        reconcile({kBook, with(kBook, "A", april(10), kBuyer), with(kBook, "B", april(10), kBuyer),
                   with(kBook, "C", april(10), kBuyer)},
                  {bill("1", kBook),                                              // matched
                   bill("2", valued(with(kBook, "A", april(10), kBuyer), 1, 1)),  // value differs
                   bill("3", with(kBook, "B", april(10), kBuyer), "Active", april(9)),  // flagged
                   bill("4", with(kBook, "C", april(10), kBuyer)),  // split, matched
                   bill("5", valued(with(kBook, "C", april(10), kBuyer), 0, 0)),
                   bill("6", kBook, "Cancelled"), bill("7", with(kBook, "Z", april(10), kBuyer))},
                  {});
    // The value difference, the flagged match and the bill alone.
    EXPECT_EQ(documents_needing_a_look(result), 3u);
}

// Taking the day count from the first bill would give 0 here and contradict the date_differs
// bucket, since only the second bill is two days off.
TEST(Reconcile, DaysApartAreThoseOfTheBillWhoseDateDiffers) {
    const auto result =
        reconcile({kBook},
                  {bill("1", valued(kBook, 50000, 59000)),
                   bill("2", valued(with(kBook, "INV/001", april(12), kBuyer), 50000, 59000))},
                  {});
    // An ASSERT, so the test stops before rows[0] is read if there are no rows.
    ASSERT_EQ(result.rows.size(), 1u);
    EXPECT_EQ(result.rows[0].bucket, Bucket::date_differs);
    EXPECT_EQ(result.rows[0].days_apart, 2);
}

}  // namespace
}  // namespace reconcile
