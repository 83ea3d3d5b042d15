/*
 * Builds the reconciliation workbook and gives the entry points that write it alone or along with
 * the CSV. write_sheets groups the rows by bucket, checks the counts, then adds the summary, a
 * sheet per bucket and the party totals to one TypedWorkbook. The table sheets here pass their
 * cells through a ColumnTyping first, since opening a sheet takes the finished typing, and only
 * then write the title row and the data.
 */
#include <array>
#include <string_view>

#include "harvest/output/replacing_file.h"
#include "reconcile/file_pair.h"
#include "reconcile/party_totals.h"
#include "reconcile/reconciliation_sheets.h"
#include "reconcile/row_cells.h"

namespace reconcile {

namespace {

constexpr std::array<std::string_view, 10> kPartyHeader = {
    "Party GSTIN",        "Month",           "E-way bills",         "EWB Taxable Value",
    "EWB Total Value",    "Books documents", "Books Taxable Value", "Books Total Value",
    "Taxable Difference", "Total Difference"};

void write_sheets(TypedWorkbook& book, const Reconciliation& r, const SummarySettings& settings) {
    std::array<std::vector<const ReconciledRow*>, kBucketCount> by_bucket;
    for (const auto& row : r.rows) {
        // Points into r.rows instead of copying, so r must stay alive and unchanged until the
        // sheets are written. The bucket's value is the index, which keeps the rows of a bucket in
        // the reconciliation's order.
        by_bucket[static_cast<std::size_t>(row.bucket)].push_back(&row);
    }
    // All bucket counts are checked before the first sheet is begun, not one by one between
    // sheets.
    for (std::size_t b = 0; b < kBucketCount; ++b) {
        TypedWorkbook::check_table_rows(bucket_name(static_cast<Bucket>(b)), by_bucket[b].size());
    }
    write_summary_sheet(book, r, settings);
    for (std::size_t b = 0; b < kBucketCount; ++b) {
        write_bucket_sheet(book, r, static_cast<Bucket>(b), by_bucket[b]);
    }
    write_party_sheet(book, r);
}

}  // namespace

void write_bucket_sheet(TypedWorkbook& book, const Reconciliation& r, Bucket bucket,
                        const std::vector<const ReconciledRow*>& rows) {
    harvest::ColumnTyping typing;
    for (std::size_t c = 0; c < kRowColumns; ++c) {
        typing.add_header_cell(c, kRowHeader[c]);
    }
    // The cells are made twice, once to type the columns and once to write them, so that the text
    // of a whole bucket is never held at the same time.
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

void write_party_sheet(TypedWorkbook& book, const Reconciliation& r) {
    const auto parties = party_totals(r);
    TypedWorkbook::check_table_rows("By party", parties.size());
    harvest::ColumnTyping typing;  // for the widths: counts and amounts go in as numbers
    for (std::size_t c = 0; c < kPartyHeader.size(); ++c) {
        typing.add_header_cell(c, kPartyHeader[c]);
    }
    for (const auto& party : parties) {
        // The numbers are column positions in kPartyHeader: 0 is the GSTIN, 4 and 7 the two total
        // values. They must move along with the header.
        typing.add_cell(0, party.gstin);
        typing.add_cell(4, rupee_text(party.bills_total_paise));
        typing.add_cell(7, rupee_text(party.books_total_paise));
    }
    book.add_table_sheet("By party", typing, parties.size());
    book.next_row();
    for (auto title : kPartyHeader) {
        book.add_cell(title);
    }
    for (const auto& party : parties) {
        book.next_row();
        // The cells below go in by position, so their order must be that of kPartyHeader.
        book.add_text(party.gstin.empty() ? "No GSTIN" : party.gstin);
        book.add_text(month_text(party.month));
        book.add_count(static_cast<double>(party.bills));
        book.add_amount(rupees(party.bills_taxable_paise));
        book.add_amount(rupees(party.bills_total_paise));
        book.add_count(static_cast<double>(party.books));
        book.add_amount(rupees(party.books_taxable_paise));
        book.add_amount(rupees(party.books_total_paise));
        book.add_amount(rupees(party.taxable_difference()));
        book.add_amount(rupees(party.total_difference()));
    }
}

void write_reconciliation_workbook(const std::filesystem::path& path, const Reconciliation& r,
                                   const SummarySettings& settings) {
    harvest::ReplacingFile file(path);
    TypedWorkbook book(file.temporary());
    write_sheets(book, r, settings);
    // The book is closed before the commit, so that the file renamed into place is the finished
    // one.
    book.close();
    file.commit();
}

void write_reconciliation_files(const std::filesystem::path& workbook,
                                const std::filesystem::path& csv, const Reconciliation& r,
                                const SummarySettings& settings) {
    // The CSV goes first here but second in this function's own parameters. Both are paths, so a
    // swap would still compile.
    write_file_pair(
        csv, [&r](harvest::CsvWriter& writer) { write_reconciliation_rows(writer, r); }, workbook,
        [&](TypedWorkbook& book) { write_sheets(book, r, settings); });
}

}  // namespace reconcile
