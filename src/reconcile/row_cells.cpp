/*
 * Makes the text of a reconciliation row for the CSV and the workbook. fill_row_cells clears the
 * cells, fills 0 to 4 from the books document and 5 to 11 from the e-way bills where the row has
 * them, then 12 with the differences and 13 with the flags. These positions must match kRowHeader.
 * Amounts come in as paise and go through rupee_text.
 */
#include "reconcile/row_cells.h"

#include "harvest/output/date_text.h"

namespace reconcile {

namespace {

// DD/MM/YYYY, as harvest::format_date_text writes it, without printf's cost.
std::string date_cell(std::chrono::year_month_day date) {
    const int year = static_cast<int>(date.year());
    // The fixed text below has room for four digits of year; a valid date outside that goes to
    // format_date_text, and an invalid one gives an empty cell.
    if (!date.ok() || year < 0 || year > 9999) {
        return date.ok() ? harvest::format_date_text(date) : std::string();
    }
    const auto day = static_cast<unsigned>(date.day());
    const auto month = static_cast<unsigned>(date.month());
    std::string text = "00/00/0000";
    text[0] = static_cast<char>('0' + day / 10);
    text[1] = static_cast<char>('0' + day % 10);
    text[3] = static_cast<char>('0' + month / 10);
    text[4] = static_cast<char>('0' + month % 10);
    // Fills the year from its last digit at position 9 back to 6, so a short year keeps its
    // leading zeros.
    for (int i = 9, rest = year; i >= 6; --i, rest /= 10) {
        text[static_cast<std::size_t>(i)] = static_cast<char>('0' + rest % 10);
    }
    return text;
}

std::string signed_rupees(std::int64_t paise) {
    std::string text = rupee_text(paise);
    // A negative amount has its minus from rupee_text already, and zero gets no sign.
    if (paise > 0) {
        text.insert(text.begin(), '+');
    }
    return text;
}

// Adds `text` to a blank-separated list unless it is there already.
void add_distinct(std::string& list, std::string_view text, std::string_view separator) {
    if (text.empty()) {
        return;
    }
    std::size_t at = 0;
    // Only a whole entry counts as present. Adding "12" to "112 3" finds it at position 1, but no
    // separator stands before it, so the search goes on and "12" is added.
    while ((at = list.find(text, at)) != std::string::npos) {
        const bool starts =
            at == 0 || list.compare(at - separator.size(), separator.size(), separator) == 0;
        const std::size_t end = at + text.size();
        const bool ends = end == list.size() || list.compare(end, separator.size(), separator) == 0;
        if (starts && ends) {
            return;
        }
        ++at;
    }
    if (!list.empty()) {
        list += separator;
    }
    list += text;
}

void join(std::string& list, std::string_view text) {
    if (!list.empty()) {
        list += "; ";
    }
    list += text;
}

void fill_book_side(const Document& book, RowCells& cells) {
    cells[0] = book.number;
    cells[1] = date_cell(book.date);
    cells[2] = book.gstin;
    cells[3] = rupee_text(book.taxable_paise);
    cells[4] = rupee_text(book.total_paise);
}

void fill_bills_side(const Reconciliation& r, const ReconciledRow& row, RowCells& cells) {
    // The date and GSTIN shown are the first bill's, even where the row has several bills. This
    // needs at least one bill, which fill_row_cells checks before the call.
    const auto& first = r.bills[row.bills.front()].document;
    for (const std::size_t b : row.bills) {
        const auto& bill = r.bills[b];
        add_distinct(cells[5], bill.ewb_no, " ");
        add_distinct(cells[6], bill.document.number, " ");
        add_distinct(cells[11], bill.status, " / ");
    }
    cells[7] = date_cell(first.date);
    cells[8] = first.gstin;
    cells[9] = rupee_text(row.bills_taxable_paise);
    cells[10] = rupee_text(row.bills_total_paise);
}

// E-way bills less books.
std::string differences(const Document& book, const ReconciledRow& row) {
    std::string text;
    if (row.taxable_differs) {
        // Bills of 118000 paise against books of 120000 give "Taxable value -20.00".
        join(text, "Taxable value " + signed_rupees(row.bills_taxable_paise - book.taxable_paise));
    }
    if (row.total_differs) {
        join(text, "Total value " + signed_rupees(row.bills_total_paise - book.total_paise));
    }
    if (row.date_differs) {
        // Only the plus is added by hand, since to_string writes the minus.
        join(text, "Date " + std::string(row.days_apart > 0 ? "+" : "") +
                       std::to_string(row.days_apart) + " days");
    }
    if (row.gstin_differs) {
        join(text, "GSTIN");
    }
    return text;
}

std::string flags(const ReconciledRow& row, books::DocumentType type) {
    std::string text;
    if (type != books::DocumentType::invoice) {
        join(text, type == books::DocumentType::credit_note ? "Credit note" : "Debit note");
    }
    // Each flag is its own bit and is tested separately, so one row can show several, parted by ";
    // ".
    if (row.flags & kSplitConsignment) {
        join(text, "Split over " + std::to_string(row.bills.size()) + " e-way bills");
    }
    if (row.flags & kBillBeforeInvoice) {
        join(text, "E-way bill dated before the invoice");
    }
    if (row.flags & kNumberOnSeveralBills) {
        join(text, "Document number on several e-way bills");
    }
    if (row.flags & kNumberInSeveralFiles) {
        join(text, "Document number in several books files");
    }
    return text;
}

}  // namespace

std::string rupee_text(std::int64_t paise) {
    // By hand rather than through printf: the workbook writes hundreds of thousands.
    const bool negative = paise < 0;
    // Negated as unsigned, because the lowest int64 value has no positive counterpart and negating
    // it as signed would overflow.
    auto magnitude =
        negative ? 0 - static_cast<std::uint64_t>(paise) : static_cast<std::uint64_t>(paise);
    char buffer[32];
    char* end = buffer + sizeof buffer;
    char* p = end;
    // Digits are written from the end backwards, at least three of them, so that 5 paise gives
    // "0.05" and 0 gives "0.00".
    for (int digit = 0; digit < 3 || magnitude > 0; ++digit) {
        if (digit == 2) {
            *--p = '.';
        }
        *--p = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    }
    if (negative) {
        *--p = '-';
    }
    return std::string(p, end);
}

void fill_row_cells(const Reconciliation& r, const ReconciledRow& row, RowCells& cells) {
    // Callers reuse the cells from row to row, and the lists of bills are appended to, so old text
    // would otherwise stay or mix in.
    for (auto& cell : cells) {
        cell.clear();
    }
    if (row.book) {
        fill_book_side(r.books[*row.book], cells);
    }
    if (!row.bills.empty()) {
        fill_bills_side(r, row, cells);
    }
    if (row.book && !row.bills.empty()) {
        cells[12] = differences(r.books[*row.book], row);
    }
    // A row without a books document passes as an invoice, which adds no note of its type.
    cells[13] = flags(row, row.book ? r.books[*row.book].type : books::DocumentType::invoice);
}

}  // namespace reconcile
