#include <array>
#include <string_view>

#include "harvest/output/date_text.h"
#include "harvest/output/replacing_file.h"
#include "reconcile/reconciliation_files.h"
#include "reconcile/row_cells.h"
#include "reconcile/summary_totals.h"
#include "reconcile/typed_workbook.h"

namespace reconcile {

namespace {

constexpr std::array<std::string_view, 12> kMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string month_text(int key) {
    if (key < 0) {
        return "No date";
    }
    return std::string(kMonthNames[static_cast<std::size_t>(key % 12)]) + " " +
           std::to_string(key / 12);
}

std::string date_text(std::chrono::year_month_day date) {
    return date.ok() ? harvest::format_date_text(date) : std::string();
}

double rupees(std::int64_t paise) {
    return static_cast<double>(paise) / 100.0;
}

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

void write_flag(TypedWorkbook& book, std::string_view name, std::size_t documents) {
    book.next_row();
    book.add_text(name);
    book.skip_cell();
    book.add_count(static_cast<double>(documents));
}

void write_setting(TypedWorkbook& book, std::string_view name, std::string_view value) {
    book.next_row();
    book.add_text(name);
    book.add_text(value);
}

void write_summary(TypedWorkbook& book, const Reconciliation& r, const SummarySettings& settings) {
    book.add_free_sheet("Summary", {22, 24, 12, 20, 20, 20, 20});
    book.next_row();
    for (std::string_view title : {"Month", "Bucket", "Documents", "Books Taxable", "Books Total",
                                   "EWB Taxable", "EWB Total"}) {
        book.add_text(title, true);
    }
    const auto totals = summary_totals(r);
    write_totals(book, "All months", totals.all, false);
    for (const auto& [month, row] : totals.months) {
        write_totals(book, month_text(month), row, true);
    }
    book.next_row();
    book.next_row();
    book.add_text("Flag", true);
    book.skip_cell();
    book.add_text("Documents", true);
    write_flag(book, "Split consignment", totals.split_consignments);
    write_flag(book, "E-way bill dated before the invoice", totals.bills_before_invoice);
    write_flag(book, "Document number on several e-way bills", totals.numbers_on_several_bills);
    book.next_row();
    book.next_row();
    book.add_text("Setting", true);
    book.add_text("Value", true);
    write_setting(book, "Family", settings.family);
    write_setting(book, "From", date_text(settings.from));
    write_setting(book, "To", date_text(settings.to));
    write_setting(book, "Tolerance", tolerance_text(r.settings.tolerance));
    write_setting(book, "Date window", "\u00B1" + std::to_string(r.settings.window_days) + " days");
    write_setting(book, "Register", settings.register_file.string());
}

void write_bucket(TypedWorkbook& book, const Reconciliation& r, Bucket bucket,
                  const std::vector<const ReconciledRow*>& rows) {
    TypedWorkbook::check_table_rows(bucket_name(bucket), rows.size());
    harvest::ColumnTyping typing;
    for (std::size_t c = 0; c < kRowColumns; ++c) {
        typing.add_header_cell(c, kRowHeader[c]);
    }
    RowCells cells;
    for (const auto* row : rows) {
        fill_row_cells(r, *row, cells);
        for (std::size_t c = 0; c < kRowColumns; ++c) {
            typing.add_cell(c, cells[c]);
        }
    }
    book.add_table_sheet(bucket_name(bucket), typing, rows.size());
    book.next_row();
    for (auto title : kRowHeader) {
        book.add_cell(title);
    }
    for (const auto* row : rows) {
        fill_row_cells(r, *row, cells);
        book.next_row();
        for (const auto& cell : cells) {
            book.add_cell(cell);
        }
    }
}

}  // namespace

void write_reconciliation_workbook(const std::filesystem::path& path, const Reconciliation& r,
                                   const SummarySettings& settings) {
    std::array<std::vector<const ReconciledRow*>, kBucketCount> by_bucket;
    for (const auto& row : r.rows) {
        by_bucket[static_cast<std::size_t>(row.bucket)].push_back(&row);
    }
    harvest::ReplacingFile file(path);
    TypedWorkbook book(file.temporary());
    write_summary(book, r, settings);
    for (std::size_t b = 0; b < kBucketCount; ++b) {
        write_bucket(book, r, static_cast<Bucket>(b), by_bucket[b]);
    }
    book.close();
    file.commit();
}

}  // namespace reconcile
