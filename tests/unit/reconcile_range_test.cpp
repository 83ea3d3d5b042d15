// The right bucket on the registers people have: a year's register against a short run, a
// number used again in a new series, notes, several books files and statuses not known.
#include <gtest/gtest.h>

#include <chrono>

#include "reconcile/party_totals.h"
#include "reconcile/reconciliation_sheets.h"
#include "reconcile_cases.h"

namespace reconcile {
namespace {

using namespace std::chrono;
using namespace reconcile::test;

// An ordinary document inside the April run used below, so cases that need a plain match can rely
// on the range not leaving it out.
const Document kBook = doc("INV/001", april(10), kBuyer, 100000, 118000);

// Party and values are the same for every document made here, so that only number, date and books
// file can decide a case. The file is a position, and 0 means documents belong to the same file
// unless a case says otherwise.
Document numbered(std::string number, year_month_day date, std::uint32_t file = 0) {
    return doc(std::move(number), date, kBuyer, 100000, 118000, file);
}

// The run of 01/04/2024 to 12/04/2024, with the default margin of three days.
Settings april_run() {
    Settings settings;
    // Both ends belong to the range. With the margin, documents from 29 March to 15 April take
    // part.
    settings.range = DateRange{april(1), april(12)};
    return settings;
}

// The margin treats the two sides differently. A document dated in the margin after the range
// still gets a row when it has no bill, as C does. A bill in the margin is there only to find its
// document: bill 4 pairs with B, but bills 2 and 3 have none and are only counted as left out.
TEST(Reconcile, OnlyDocumentsOfTheRangeAndItsMarginAreReconciled) {
    const auto result =
        check({"a year's register against twelve days",
               {numbered("A", 2024y / March / 28), numbered("B", 2024y / March / 29),
                numbered("C", april(15)), numbered("D", april(16)), numbered("E", 2024y / May / 20),
                numbered("F", april(5))},
               {bill("1", numbered("F", april(5))), bill("2", numbered("G", 2024y / March / 30)),
                bill("3", numbered("H", april(13))), bill("4", numbered("B", 2024y / March / 30)),
                bill("5", numbered("J", april(12)))},
               {{Bucket::date_differs, 1, {3}},  // in the margin, with its bill of the margin
                {Bucket::books_only, 2, {}},     // in the margin after the range
                {Bucket::matched, 5, {0}},
                {Bucket::ewaybills_only, std::nullopt, {4}}},
               april_run()});
    // The position in a row is that of the full input list. A is left out, and B is still reported
    // as document 1.
    EXPECT_EQ(result.left_out.books_before, 1u);  // 28 March
    EXPECT_EQ(result.left_out.books_after, 2u);   // 16 April, 20 May
    EXPECT_EQ(result.left_out.bills_before, 1u);  // a bill of 30 March with no document
    EXPECT_EQ(result.left_out.bills_after, 1u);   // and one of 13 April
    // The date difference, C without a bill and bill 5 without a document. What was left out is
    // not counted.
    EXPECT_EQ(documents_needing_a_look(result), 3u);
}

// Without a margin, 31 March falls out and 1 April, the first day of the range, stays in.
TEST(Reconcile, MarginIsASetting) {
    Settings no_margin = april_run();
    no_margin.margin_days = 0;
    const auto result = check({"no margin",
                               {numbered("A", 2024y / March / 31), numbered("B", april(1))},
                               {},
                               {{Bucket::books_only, 1, {}}},
                               no_margin});
    EXPECT_EQ(result.left_out.books_before, 1u);
}

// When a number occurs more than once in the books, the distance in days decides and not the order
// of the list, which is why the first two cases repeat the same input in both orders.
TEST(Reconcile, ANumberUsedAgainGoesToTheNearestDocument) {
    const Document last_year = numbered("INV/005", 2023y / April / 9);
    const Document this_year = numbered("INV/005", april(9));
    // In the third case the bill of 6 April is five days from one document and three from the
    // other. Both are inside the ten-day window, so only the nearer-first rule separates them. In
    // the fourth, the bills are listed in the opposite order to their documents, and each is one
    // day from its own. In the consignment case the third bill is 15 days off, so it stays apart
    // but still causes the flag on both rows.
    const Case cases[] = {
        {"a new series each April",
         {last_year, this_year},
         {bill("1", this_year)},
         {{Bucket::books_only, 0, {}}, {Bucket::matched, 1, {0}}}},
        {"the same, the books in the other order",
         {this_year, last_year},
         {bill("1", this_year)},
         {{Bucket::matched, 0, {0}}, {Bucket::books_only, 1, {}}}},
        {"a bill between two documents goes to the nearer",
         {numbered("X", april(1)), numbered("X", april(9))},
         {bill("1", numbered("X", april(6)))},
         {{Bucket::books_only, 0, {}}, {Bucket::date_differs, 1, {0}, kBillBeforeInvoice}}},
        {"each of two bills to its own document",
         {numbered("X", april(1)), numbered("X", april(20))},
         {bill("1", numbered("X", april(21))), bill("2", numbered("X", april(2)))},
         {{Bucket::date_differs, 0, {1}, kNumberOnSeveralBills},
          {Bucket::date_differs, 1, {0}, kNumberOnSeveralBills}}},
        {"a consignment within the window, a bill beyond it apart",
         {kBook},
         {bill("1", valued(kBook, 50000, 59000)),
          bill("2", valued(with(kBook, "INV/001", april(12), kBuyer), 50000, 59000)),
          bill("3", with(kBook, "INV/001", april(25), kBuyer))},
         {{Bucket::date_differs, 0, {0, 1}, kSplitConsignment | kNumberOnSeveralBills},
          {Bucket::ewaybills_only, std::nullopt, {2}, kNumberOnSeveralBills}}},
        {"the number alone takes the nearer of two documents",
         {numbered("Y", april(2)), numbered("Y", april(8))},
         {bill("1", with(numbered("Y", april(7)), "Y", april(7), kOther))},
         {{Bucket::books_only, 0, {}}, {Bucket::gstin_differs, 1, {0}, kBillBeforeInvoice}}},
        {"digit runs stay apart: 1 December is not 11 February",
         {numbered("INV/1/12", april(3))},
         {bill("1", numbered("INV/11/2", april(3)))},
         {{Bucket::books_only, 0, {}}, {Bucket::ewaybills_only, std::nullopt, {0}}}},
    };
    for (const auto& c : cases) {
        check(c);
    }
}

TEST(Reconcile, NotesAreListedApartAndNeverMatched) {
    // The note shares number, party, date and values with bill 1, so nothing but its type keeps
    // the two from matching.
    const Document credit = note(numbered("CN/1", april(5)), books::DocumentType::credit_note);
    // Notes come after the other rows, even though this one is first in the books.
    const auto result = check({"a credit note and a bill of its number",
                               {credit, kBook},
                               {bill("1", numbered("CN/1", april(5))), bill("2", kBook)},
                               {{Bucket::matched, 1, {1}},
                                {Bucket::ewaybills_only, std::nullopt, {0}},
                                {Bucket::notes, 0, {}}},
                               april_run()});
    // Only the bill left alone counts, a listed note does not.
    EXPECT_EQ(documents_needing_a_look(result), 1u);

    // The range applies to notes as well: those of 20 March and 20 May are counted as left out,
    // and only the one of 5 April is listed.
    const auto quarter =
        check({"a quarter's notes against twelve days of April",
               {note(numbered("CN/2", 2024y / March / 20), books::DocumentType::credit_note),
                credit, note(numbered("DN/3", 2024y / May / 20), books::DocumentType::debit_note)},
               {},
               {{Bucket::notes, 1, {}}},
               april_run()});
    EXPECT_EQ(quarter.left_out.books_before, 1u);
    EXPECT_EQ(quarter.left_out.books_after, 1u);
}

TEST(Reconcile, FlagsANumberFoundInSeveralBooksFiles) {
    // The file positions 0 and 1 are what raise the flag, and it goes on both INV/7 rows, matched
    // or not. The bill itself goes to the second document, which has its exact date, while the
    // first is two days away.
    check({"March's and April's returns both hold INV/7",
           {numbered("INV/7", 2024y / March / 31, 0), numbered("INV/7", april(2), 1),
            numbered("INV/8", april(2), 1)},
           {bill("1", numbered("INV/7", april(2))), bill("2", numbered("INV/8", april(2)))},
           {{Bucket::books_only, 0, {}, kNumberInSeveralFiles},
            {Bucket::matched, 1, {0}, kNumberInSeveralFiles},
            {Bucket::matched, 2, {1}}}});
    // Both documents have file position 0, so the repeated number alone does not raise the flag.
    check({"one file's own repeats are not flagged",
           {numbered("INV/7", april(1)), numbered("INV/7", april(2))},
           {},
           {{Bucket::books_only, 0, {}}, {Bucket::books_only, 1, {}}}});
}

// An unknown status must not hide a bill: such bills are reconciled like active ones, and their
// texts are counted so that a user can see them.
TEST(Reconcile, CountsStatusesItDoesNotKnowAndMatchesTheirBills) {
    const auto result =
        check({"statuses of every kind",
               {kBook},
               {bill("1", kBook, "Blocked"), bill("2", numbered("Z", april(3)), "CNL"),
                bill("3", numbered("Y", april(3)), " Blocked "),
                bill("4", numbered("X", april(3)), "Under review")},
               {{Bucket::matched, 0, {0}},
                {Bucket::ewaybills_only, std::nullopt, {2}},
                {Bucket::ewaybills_only, std::nullopt, {3}},
                {Bucket::cancelled_or_rejected, std::nullopt, {1}}}});
    // The text is trimmed before counting, so "Blocked" and " Blocked " make one entry of 2. CNL
    // is a known code and does not appear.
    EXPECT_EQ(result.unknown_statuses,
              (std::map<std::string, std::size_t>{{"Blocked", 2}, {"Under review", 1}}));
}

// The README's worked example: a year's sales register against a twelve-day run.
TEST(Reconcile, TheWorkedExampleOfTheReadme) {
    const std::string party = "27AAACH7409R1ZZ";
    const std::string other = "29ABCDE1234F1Z5";
    // Four of the six documents and the five bills show one rule each. INV/1/12 and INV/11/2 stay
    // apart although party and values agree. INV/006 differs by 50000 paise in its total only.
    // INV/007 lies in the margin before the range and is kept because its bill is a day later. The
    // INV/005 of 2023 is left out, so the bill of that number goes to this year's document.
    const auto result =
        check({"a year's register, 01/04/2024 to 12/04/2024",
               {doc("INV/005", 2023y / April / 9, party, 500000, 590000),
                doc("INV/005", april(9), party, 1000000, 1180000),
                doc("INV/1/12", april(1), other, 200000, 236000),
                doc("INV/006", april(10), party, 100000, 118000),
                doc("INV/007", 2024y / March / 30, party, 300000, 354000),
                doc("INV/099", 2024y / May / 20, party, 900000, 1062000)},
               {bill("341100000001", doc("INV-005", april(9), party, 1000000, 1180000)),
                bill("341100000002", doc("INV/11/2", april(2), other, 200000, 236000)),
                bill("341100000003", doc("INV/006", april(10), party, 100000, 168000), "ACT"),
                bill("341100000004", doc("INV/007", 2024y / March / 31, party, 300000, 354000)),
                bill("341100000005", doc("INV/008", april(11), party, 50000, 59000), "CNL")},
               {{Bucket::matched, 1, {0}},
                {Bucket::books_only, 2, {}},
                {Bucket::value_differs, 3, {2}},
                {Bucket::date_differs, 4, {3}},
                {Bucket::ewaybills_only, std::nullopt, {1}},
                {Bucket::cancelled_or_rejected, std::nullopt, {4}}},
               april_run()});
    EXPECT_EQ(result.left_out.books_before, 1u);
    EXPECT_EQ(result.left_out.books_after, 1u);
    // The rows that are neither matched nor cancelled: one books only, one value difference, one
    // date difference and one bill alone.
    EXPECT_EQ(documents_needing_a_look(result), 4u);
    const auto parties = party_totals(result);
    // Totals are kept per party and month. The check stops the test here if there are fewer
    // entries than the lines below read.
    ASSERT_EQ(parties.size(), 3u);
    EXPECT_EQ(parties[0].gstin, party);
    EXPECT_EQ(month_text(parties[0].month), "Apr 2024");
    // Bills 1 and 3 against INV/005 and INV/006 of April. The cancelled bill is not counted, and
    // the March pair of INV/007 belongs to another month.
    EXPECT_EQ(parties[0].bills, 2u);
    EXPECT_EQ(parties[0].books, 2u);
    // From INV/006 alone: 168000 on the bill against 118000 in the books.
    EXPECT_EQ(parties[0].total_difference(), 50000);
    // A zero difference does not mean matched documents. INV/1/12 and INV/11/2 were not paired,
    // but both come to 236000 for the same party and month.
    EXPECT_EQ(parties[1].total_difference(), 0);
    EXPECT_EQ(parties[2].total_difference(), 0);
}

}  // namespace
}  // namespace reconcile
