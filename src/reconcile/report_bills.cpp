/*
 * Turns the rows of a report into EwayBill values. ReportBills::add makes a PartColumns from the
 * part's header, which settles the cell that holds each field, then hands each row to review_bill
 * or reconciliation_bill, depending on the use it was built with. Both return nothing for a row to
 * skip and throw ReportBillsError, through PartColumns::refuse, for a cell that must stop the
 * reading. The bills gather in bills_ over successive calls of add until take moves them out.
 */
#include "reconcile/report_bills.h"

#include <optional>
#include <span>

#include "books/amount_paise.h"
#include "books/document_date.h"
#include "platform/quoted_list.h"
#include "platform/text_trim.h"

namespace reconcile {

namespace {

// The values index kBillColumnKeys, the table from fields() and the arrays of PartColumns, so all
// of them must keep this one order.
enum Column : std::size_t { kEwb, kDoc, kDate, kGstin, kTaxable, kTotal, kStatus, kGenerated };
constexpr std::size_t kRequired = kStatus;  // the columns before status must be found

// The label is for messages; the names are the headings looked for when the column map has no
// entry for the field.
struct Field {
    std::string_view label;
    std::vector<std::string_view> names;
};

// The counterparty of an outward bill is its recipient, of an inward one its supplier, and of
// the others the bill's generator.
std::vector<std::string_view> gstin_names(std::string_view family) {
    if (family == "inward") {
        return {"Other Party GSTIN", "From GSTIN",        "Supplier GSTIN",
                "Generator GSTIN",   "GSTIN of Supplier", "GSTIN"};
    }
    if (family == "others") {
        return {"Generator GSTIN", "Other Party GSTIN", "From GSTIN", "To GSTIN", "GSTIN"};
    }
    // Any family other than "inward" and "others" gets the outward names, an unknown one too.
    return {"Other Party GSTIN", "To GSTIN",           "Recipient GSTIN",
            "Buyer GSTIN",       "GSTIN of Recipient", "GSTIN"};
}

std::array<Field, kBillColumnKeys.size()> fields(std::string_view family) {
    return {{
        {"e-way bill number",
         {"EWB No", "E-Way Bill No", "EWay Bill No", "EWB Number", "E-Way Bill Number"}},
        {"document number", {"Doc No", "Document No", "Document Number", "Invoice No", "Bill No"}},
        {"document date", {"Doc Date", "Document Date", "Invoice Date", "Bill Date"}},
        {"counterparty GSTIN", gstin_names(family)},
        {"taxable value",
         {"Assessable Value", "Assess Val", "Taxable Value", "Taxable Amount", "Assessable Amt"}},
        {"total value",
         {"Total Invoice Value", "Tot Inv Value", "Total Inv Value", "Invoice Value", "Total Value",
          "Total Amount"}},
        {"status", {"Status", "EWB Status", "Bill Status"}},
        {"e-way bill date", {"EWB Date", "EWB Generated Date", "Generated Date", "EWB Gen Date"}},
    }};
}

std::string in_quotes(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

// A review needs only the bill number and its time. A reconciliation needs fields 0 to 5, kEwb to
// kTotal, because kRequired is 6.
bool required(ReportUse use, std::size_t field) {
    return use == ReportUse::review ? field == kEwb || field == kGenerated : field < kRequired;
}

// The columns of one part, found once in its header and then used for each of its rows. It keeps a
// reference to the place, so that string must outlive it, but copies the headers for use in
// messages.
class PartColumns {
  public:
    PartColumns(const std::string& family, const books::ColumnMap& map, ReportUse use,
                const std::string& place, harvest::RowView header)
        : place_(place), headers_(header.begin(), header.end()) {
        const auto table = fields(family);
        for (std::size_t f = 0; f < table.size(); ++f) {
            const auto mapped = map.find(kBillColumnKeys[f]);
            if (mapped != map.end()) {
                // A mapped name replaces the built-in names altogether; they are not tried as a
                // fallback.
                const std::string_view name = mapped->second;
                columns_[f] = books::find_column(headers_, std::span(&name, 1));
            } else {
                columns_[f] = books::find_column(headers_, table[f].names);
            }
            // A mapped column that is not found is an error even where the field is optional:
            // mapping status to a heading the report lacks stops the part, while an unmapped
            // status may be missing.
            if (!columns_[f] && (required(use, f) || mapped != map.end())) {
                std::string expected;
                if (mapped != map.end()) {
                    expected = in_quotes(mapped->second) + " (as mapped)";
                } else {
                    platform::QuotedList names;
                    for (const auto name : table[f].names) {
                        names.add(name);
                    }
                    expected = "one of " + names.text();
                }
                throw ReportBillsError("the " + place_ + ": no " + std::string(table[f].label) +
                                       " column; expected " + expected + "; the headers are " +
                                       platform::quoted_cells(headers_));
            }
        }
        labels_ = table;
    }

    std::string_view cell(harvest::RowView row, Column column) const {
        const auto at = columns_[column];
        // A column that was not found and a row too short to reach it both read as an empty cell,
        // so callers need only test for empty text.
        return at && *at < row.size() ? platform::trim(row[*at], platform::Spaces::blanks)
                                      : std::string_view{};
    }

    // Reads the column's heading through columns_, so it may only be called for a column that was
    // found. The callers pass columns that are required for their use, which the constructor has
    // made sure of. For an empty text the message says "an empty cell" and leaves `expected` out.
    [[noreturn]] void refuse(std::size_t row, Column column, std::string_view text,
                             std::string_view expected) const {
        throw ReportBillsError(
            "the " + place_ + ", row " + std::to_string(row) + ", column " +
            in_quotes(platform::trim(headers_[*columns_[column]], platform::Spaces::blanks)) +
            ": " +
            (text.empty() ? std::string("an empty cell")
                          : in_quotes(text) + " is not " + std::string(expected)) +
            "; expected the " + std::string(labels_[column].label));
    }

  private:
    const std::string& place_;
    std::vector<std::string> headers_;
    std::array<std::optional<std::size_t>, kBillColumnKeys.size()> columns_;
    std::array<Field, kBillColumnKeys.size()> labels_;
};

// A bill to reconcile: rows without a document number and date are totals.
std::optional<EwayBill> reconciliation_bill(const PartColumns& columns, harvest::RowView row,
                                            std::size_t row_in_part) {
    const std::string_view number = columns.cell(row, kDoc);
    const std::string_view date_text = columns.cell(row, kDate);
    // Only a row that lacks both is skipped. One with a date but no number is refused just below.
    if (number.empty() && date_text.empty()) {
        return std::nullopt;
    }
    if (number.empty()) {
        columns.refuse(row_in_part, kDoc, number, "");
    }
    const auto date = books::parse_document_date(date_text);
    if (!date) {
        columns.refuse(row_in_part, kDate, date_text, "a date");
    }
    // Unlike a review, a reconciliation compares the amounts, so one that does not parse stops the
    // reading instead of counting as 0.
    const auto amount = [&](Column column) {
        const std::string_view text = columns.cell(row, column);
        const auto paise = books::parse_amount_paise(text);
        if (!paise) {
            columns.refuse(row_in_part, column, text, "an amount");
        }
        return *paise;
    };
    EwayBill bill;
    bill.document.number = number;
    bill.document.date = *date;
    bill.document.gstin = columns.cell(row, kGstin);
    bill.document.taxable_paise = amount(kTaxable);
    bill.document.total_paise = amount(kTotal);
    bill.ewb_no = columns.cell(row, kEwb);
    bill.status = columns.cell(row, kStatus);
    // Only informs the flag of a bill before its invoice: an odd cell is no reason to stop.
    bill.generated = books::parse_document_time(columns.cell(row, kGenerated));
    return bill;
}

// A bill to review: what is there of the document is kept, and its time must read.
std::optional<EwayBill> review_bill(const PartColumns& columns, harvest::RowView row,
                                    std::size_t row_in_part) {
    const std::string_view ewb = columns.cell(row, kEwb);
    // The bill number alone decides whether a row counts here; a missing document number or date
    // does not skip it.
    if (ewb.empty()) {
        return std::nullopt;
    }
    const std::string_view generated = columns.cell(row, kGenerated);
    EwayBill bill;
    bill.ewb_no = ewb;
    bill.generated = books::parse_document_time(generated);
    if (!bill.generated) {
        columns.refuse(row_in_part, kGenerated, generated, "a date and time");
    }
    bill.document.number = columns.cell(row, kDoc);
    // The fallback date has month 0 and day 0, so its ok() is false, and review_cells leaves the
    // cell empty for it.
    bill.document.date = books::parse_document_date(columns.cell(row, kDate))
                             .value_or(std::chrono::year_month_day{});
    bill.document.gstin = columns.cell(row, kGstin);
    // An amount that does not parse becomes 0, which the review files show as "0.00".
    bill.document.taxable_paise =
        books::parse_amount_paise(columns.cell(row, kTaxable)).value_or(0);
    bill.document.total_paise = books::parse_amount_paise(columns.cell(row, kTotal)).value_or(0);
    bill.status = columns.cell(row, kStatus);
    return bill;
}

}  // namespace

ReportBills::ReportBills(std::string family, books::ColumnMap map, ReportUse use)
    : family_(std::move(family)), map_(std::move(map)), use_(use) {}

void ReportBills::add(const std::string& place, harvest::RowView header,
                      const harvest::TableRows& rows) {
    // Made before any row is read, so a part with a missing column adds no bills. A cell refused
    // later leaves the bills of the rows before it in bills_.
    const PartColumns columns(family_, map_, use_, place, header);
    std::size_t row_in_part = 0;
    for (const harvest::RowView row : rows) {
        // Both counts start at 1 for the first data row and include skipped rows. With parts of
        // 100 and 50 rows, the third row of the second part is row 3 in messages and 103 in
        // source_row.
        ++row_;
        ++row_in_part;
        auto bill = use_ == ReportUse::review ? review_bill(columns, row, row_in_part)
                                              : reconciliation_bill(columns, row, row_in_part);
        if (bill) {
            bill->document.source_row = row_;
            bills_.push_back(std::move(*bill));
        }
    }
}

}  // namespace reconcile
