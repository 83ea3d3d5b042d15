#include "reconcile_cli/reconcile_command.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <stdexcept>
#include <string_view>

#include "books/register_reader.h"
#include "harvest/output/date_text.h"
#include "reconcile/books_reconciliation.h"
#include "reconcile/report_bills.h"
#include "reconcile/tolerance.h"
#include "reconcile_cli/record_bills.h"
#include "store/record_store.h"
#include "store_cli/command_line.h"
#include "store_cli/range_files.h"
#include "store_cli/record_location.h"
#include "store_cli/store_command.h"

namespace reconcile_cli {

namespace {

using store_cli::Arguments;
using store_cli::UsageError;

const store_cli::Command kCommand = {
    "ewaybill-reconcile",
    {},
    {"--family", "--books", "--from", "--to", "--account", "--sheet", "--map", "--ewb-map",
     "--tolerance", "--db"},
    1,
    "usage: ewaybill-reconcile --family outward|inward|others --books REGISTER\n"
    "                          --from DD/MM/YYYY --to DD/MM/YYYY [--account USER] OUT.xlsx\n"
    "Matches the e-way bills of the range, as the record of what was fetched holds them\n"
    "(~/Orvane/ewaybill.db, or --db PATH), with a books register exported as CSV or xlsx:\n"
    "outward with the sales register, inward and others with the purchase register.\n"
    "Writes OUT.xlsx (a Summary sheet and one sheet per bucket) and OUT.csv beside it.\n"
    "Options:\n"
    "  --account USER         the account; needed when the record holds several\n"
    "  --sheet NAME           the register's sheet (xlsx); the first one otherwise\n"
    "  --map doc=COLUMN,...   the register's columns by header: doc, date, gstin, taxable,\n"
    "                         total; the usual names are found without it\n"
    "  --ewb-map ewb=COLUMN,... the report's columns, the same way: ewb, doc, date, gstin,\n"
    "                         taxable, total, status, generated\n"
    "  --tolerance 1.00|0.5%  how far values may differ and still match: rupees, or a\n"
    "                         percentage of the books' value (default 1.00)\n"
    "Exit status: 0 done, 1 failed, 2 bad arguments, 3 range not wholly in the record.\n"};

std::string required(const Arguments& arguments, std::string_view name) {
    const auto value = arguments.option(name);
    if (!value || value->empty()) {
        throw UsageError(std::string(name) + " is required");
    }
    return *value;
}

std::string family_of(const Arguments& arguments) {
    std::string family = required(arguments, "--family");
    std::transform(family.begin(), family.end(), family.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (family == "other") {
        family = "others";
    }
    if (family != "outward" && family != "inward" && family != "others") {
        throw UsageError("--family is outward, inward or others, not " + family);
    }
    return family;
}

books::ColumnMap column_map(const Arguments& arguments, std::string_view name,
                            std::span<const std::string_view> keys) {
    try {
        return books::parse_column_map(arguments.option(name).value_or(""), keys);
    } catch (const std::invalid_argument& error) {
        throw UsageError(std::string(name) + ": " + error.what());
    }
}

// Writing the CSV file beside the workbook needs a name that cannot be the CSV file's own.
std::filesystem::path workbook_path(const std::string& out) {
    std::string extension = std::filesystem::path(out).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension != ".xlsx") {
        throw UsageError("the workbook's name ends in .xlsx, not: " + out);
    }
    return out;
}

// The one account of the record that has the family, when none is named.
std::string only_account(const store::RecordStore& record, const std::string& family) {
    std::set<std::string> accounts;
    for (const auto& fetch : record.list()) {
        if (fetch.chunk.family == family) {
            accounts.insert(fetch.chunk.account);
        }
    }
    if (accounts.empty()) {
        throw std::runtime_error("the record holds no " + family + " report");
    }
    if (accounts.size() > 1) {
        std::string names;
        for (const auto& account : accounts) {
            names += (names.empty() ? "" : ", ") + account;
        }
        throw UsageError("the record holds the " + family + " reports of several accounts (" +
                         names + "); name one with --account");
    }
    return *accounts.begin();
}

int reconcile_range(const Arguments& arguments, std::ostream& out) {
    store_cli::Range range{arguments.option("--account").value_or(""), family_of(arguments),
                           required(arguments, "--from"), required(arguments, "--to")};
    reconcile::BooksOptions options;
    options.register_file = required(arguments, "--books");
    options.register_options.sheet = arguments.option("--sheet").value_or("");
    options.register_options.map = column_map(arguments, "--map", books::kRegisterColumnKeys);
    const books::ColumnMap ewb_map = column_map(arguments, "--ewb-map", reconcile::kBillColumnKeys);
    try {
        store_cli::range_chunks(range);
        options.settings.tolerance =
            reconcile::parse_tolerance(arguments.option("--tolerance").value_or("1.00"));
    } catch (const std::invalid_argument& error) {
        throw UsageError(error.what());
    }
    const std::filesystem::path workbook = workbook_path(arguments.positional[0]);

    const store::RecordStore record(store_cli::existing_record(arguments.option("--db")));
    if (range.account.empty()) {
        range.account = only_account(record, range.family);
    }
    std::vector<reconcile::EwayBill> bills = record_bills(record, range, ewb_map);
    const reconcile::SummarySettings summary{range.family,
                                             *harvest::parse_date_text(range.from),
                                             *harvest::parse_date_text(range.to),
                                             {}};
    const std::size_t to_look_at =
        write_books_reconciliation(std::move(bills), options, summary, workbook);
    out << workbook.string() << " written, and "
        << reconcile::reconciliation_csv_path(workbook).string() << ": " << to_look_at
        << (to_look_at == 1 ? " document needs" : " documents need") << " a look\n";
    return 0;
}

}  // namespace

int run_reconcile_command(const std::vector<std::string>& args, std::ostream& out,
                          std::ostream& err) {
    try {
        const Arguments arguments = store_cli::parse_arguments(kCommand, args, 0);
        if (arguments.help) {
            out << kCommand.usage;
            return 0;
        }
        return reconcile_range(arguments, out);
    } catch (const UsageError& error) {
        err << "ewaybill-reconcile: " << error.what() << '\n' << kCommand.usage;
        return store_cli::kExitUsage;
    } catch (const store_cli::MissingChunks& error) {
        err << "ewaybill-reconcile: " << error.what() << '\n';
        return store_cli::kExitNotInRecord;
    } catch (const std::exception& error) {
        err << "ewaybill-reconcile: " << error.what() << '\n';
        return store_cli::kExitFailed;
    }
}

}  // namespace reconcile_cli
