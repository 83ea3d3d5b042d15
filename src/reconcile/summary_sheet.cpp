/*
 * Writes the Summary sheet: bucket totals for the whole run and then month by month, counts of
 * flagged and left-out documents, and the settings used. write_summary_sheet fixes the order from
 * top to bottom, takes its totals from summary_totals and hands them to the helpers, which share
 * nothing but the TypedWorkbook. The workbook keeps a row and column cursor, so each helper opens
 * its own rows with next_row and adds the cells strictly from left to right.
 */
#include <array>
#include <string_view>

#include "harvest/output/date_text.h"
#include "reconcile/reconciliation_sheets.h"
#include "reconcile/summary_totals.h"

namespace reconcile {

namespace {

constexpr std::array<std::string_view, 12> kMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string date_text(std::chrono::year_month_day date) {
    return date.ok() ? harvest::format_date_text(date) : std::string();
}

// Writes a line per bucket; the index into the row is the Bucket value itself. With skip_empty a
// bucket without documents gets no line. The test is on the count, not the amounts, so documents
// worth zero still show.
void write_totals(TypedWorkbook& book, std::string_view month, const BucketTotalsRow& row,
                  bool skip_empty) {
    for (std::size_t b = 0; b < kBucketCount; ++b) {
        const auto& t = row[b];
        if (skip_empty && t.documents == 0) {
            continue;
        }
        book.next_row();
        book.add_text(month);
        book.add_text(bucket_name(static_cast<Bucket>(b)));
        book.add_count(static_cast<double>(t.documents));
        book.add_amount(rupees(t.books_taxable_paise));
        book.add_amount(rupees(t.books_total_paise));
        book.add_amount(rupees(t.bills_taxable_paise));
        book.add_amount(rupees(t.bills_total_paise));
    }
}

// A name, nothing, and a count: the lines under "Flag" and "Left out".
void write_count(TypedWorkbook& book, std::string_view name, std::size_t documents) {
    book.next_row();
    book.add_text(name);
    // The second column stays blank so that the count lands in the third, under the "Documents"
    // heading.
    book.skip_cell();
    book.add_count(static_cast<double>(documents));
}

void write_setting(TypedWorkbook& book, std::string_view name, std::string_view value) {
    book.next_row();
    book.add_text(name);
    book.add_text(value);
}

// The first next_row moves to a row that stays blank, the second to the title's own row. An empty
// `second` must still advance the column, or `third` would land one column too far left; an empty
// `third` comes last and is simply dropped.
void write_title(TypedWorkbook& book, std::string_view first, std::string_view second,
                 std::string_view third) {
    book.next_row();
    book.next_row();
    book.add_text(first, true);
    if (second.empty()) {
        book.skip_cell();
    } else {
        book.add_text(second, true);
    }
    if (!third.empty()) {
        book.add_text(third, true);
    }
}

void write_flags_and_left_out(TypedWorkbook& book, const Reconciliation& r,
                              const SummaryTotals& totals) {
    write_title(book, "Flag", "", "Documents");
    write_count(book, "Split consignment", totals.split_consignments);
    write_count(book, "E-way bill dated before the invoice", totals.bills_before_invoice);
    write_count(book, "Document number on several e-way bills", totals.numbers_on_several_bills);
    write_count(book, "Document number in several books files", totals.numbers_in_several_files);
    write_title(book, "Left out, dated outside the range", "", "Documents");
    write_count(book, "Books, before the range", r.left_out.books_before);
    write_count(book, "Books, after the range", r.left_out.books_after);
    write_count(book, "E-way bills, before the range", r.left_out.bills_before);
    write_count(book, "E-way bills, after the range", r.left_out.bills_after);
    // The section appears only when there is something to list. The quotes show where a status
    // begins and ends, blanks included.
    if (!r.unknown_statuses.empty()) {
        write_title(book, "E-way bill status not known", "", "E-way bills");
        for (const auto& [status, count] : r.unknown_statuses) {
            write_count(book, "\"" + status + "\"", count);
        }
    }
}

void write_settings(TypedWorkbook& book, const Reconciliation& r, const SummarySettings& settings) {
    write_title(book, "Setting", "Value", "");
    write_setting(book, "Family", settings.family);
    write_setting(book, "From", date_text(settings.from));
    write_setting(book, "To", date_text(settings.to));
    write_setting(book, "Tolerance", tolerance_text(r.settings.tolerance));
    write_setting(book, "Date window",
                  "\u00B1" + std::to_string(r.settings.date_window_days) + " days");
    write_setting(book, "Number alone",
                  "\u00B1" + std::to_string(r.settings.number_alone_days) + " days");
    write_setting(book, "Margin", std::to_string(r.settings.margin_days) + " days");
    for (const auto& file : settings.register_files) {
        write_setting(book, "Books", file.string());
    }
}

}  // namespace

// Undoes month_key: 24303 gives 24303 % 12 = 3, "Apr", and 24303 / 12 = 2025, so "Apr 2025".
// Negative keys are answered first, as their remainder cast to std::size_t would index far outside
// the names.
std::string month_text(int key) {
    if (key < 0) {
        return "No date";
    }
    return std::string(kMonthNames[static_cast<std::size_t>(key % 12)]) + " " +
           std::to_string(key / 12);
}

void write_summary_sheet(TypedWorkbook& book, const Reconciliation& r,
                         const SummarySettings& settings) {
    book.add_free_sheet("Summary", {40, 24, 12, 20, 20, 20, 20});
    book.next_row();
    for (std::string_view title : {"Month", "Bucket", "Documents", "Books Taxable", "Books Total",
                                   "EWB Taxable", "EWB Total"}) {
        book.add_text(title, true);
    }
    const auto totals = summary_totals(r);
    // The overall block shows every bucket, empty ones too. The months follow in the map's key
    // order, so "No date" (-1) comes before the dated months.
    write_totals(book, "All months", totals.all, false);
    for (const auto& [month, row] : totals.months) {
        write_totals(book, month_text(month), row, true);
    }
    write_flags_and_left_out(book, r, totals);
    write_settings(book, r, settings);
}

}  // namespace reconcile
