/*
 * Turns a command line into a reconciliation of recorded e-way bills with books files.
 * run_reconcile_command parses the arguments and maps exceptions to exit statuses; reconcile_range
 * does the work between. It checks the arguments and file names first, then opens the record,
 * settles the account, reads the bills and writes the workbook and the CSV file. Helpers report a
 * mistake in the arguments by throwing UsageError, or std::invalid_argument that reconcile_range
 * converts, so that the user sees the usage text as well.
 */
#include "reconcile_cli/reconcile_command.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <stdexcept>
#include <string_view>

#include "books/register_reader.h"
#include "harvest/output/date_text.h"
#include "reconcile/books_reconciliation.h"
#include "reconcile/books_settings.h"
#include "reconcile/files_apart.h"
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

// The option names must match those asked for by option() and values() below. The usage text
// repeats limits and defaults that the code holds elsewhere: the tolerance of 1.00 and the ranges
// 0 to 31 and 0 to 60 stand in books_options, so change them together.
const store_cli::Command kCommand = {
    "ewaybill-reconcile",
    {},
    {"--family", "--books", "--from", "--to", "--account", "--sheet", "--map", "--ewb-map",
     "--tolerance", "--margin-days", "--date-window-days", "--db"},
    1,
    "usage: ewaybill-reconcile --family outward|inward|others --books FILE [--books FILE...]\n"
    "                          --from DD/MM/YYYY --to DD/MM/YYYY [--account USER] OUT.xlsx\n"
    "Matches the e-way bills of the range, as the record of what was fetched holds them\n"
    "(~/Orvane/ewaybill.db, or --db PATH), with the books: a register exported as CSV or\n"
    "xlsx, or a return downloaded from the GST portal as JSON; outward with the sales\n"
    "register or GSTR-1, inward and others with the purchase register or GSTR-2B. Several\n"
    "--books (the months of a quarter) are read as one.\n"
    "Writes OUT.xlsx (a Summary sheet, one sheet per bucket and a By party sheet) and\n"
    "OUT.csv beside it; neither may be one of the books files or the record.\n"
    "Options:\n"
    "  --account USER         the account; needed when the record holds several\n"
    "  --sheet NAME           the register's sheet (xlsx); the first one otherwise\n"
    "  --map doc=COLUMN,...   the register's columns by header: doc, date, gstin, taxable,\n"
    "                         total; the usual names are found without it\n"
    "  --ewb-map ewb=COLUMN,... the report's columns, the same way: ewb, doc, date, gstin,\n"
    "                         taxable, total, status, generated\n"
    "  --tolerance 1.00|0.5%  how far values may differ and still match: rupees, or a\n"
    "                         percentage of the books' value (default 1.00)\n"
    "  --margin-days N        books dated up to N days outside the range are matched too\n"
    "                         (0 to 31, default 3); the rest are left out\n"
    "  --date-window-days N   no e-way bill dated more than N days from a document is\n"
    "                         matched with it (0 to 60, default 10)\n"
    "Exit status: 0 done, 1 failed, 2 bad arguments, 3 range not wholly in the record.\n"};

// An option given with an empty value counts as missing, so callers get a non-empty text.
std::string required(const Arguments& arguments, std::string_view name) {
    const auto value = arguments.option(name);
    if (!value || value->empty()) {
        throw UsageError(std::string(name) + " is required");
    }
    return *value;
}

// Answers one of exactly three lower-case names, so "Outward" becomes "outward" and "other"
// becomes "others". Later code compares the family by plain equality, in books_options and against
// the record's chunks in only_account, and relies on this form.
std::string family_of(const Arguments& arguments) {
    std::string family = required(arguments, "--family");
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char can hold for bytes outside ASCII.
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

// The family's side, its books files and how to read and match them.
reconcile::BooksOptions books_options(const Arguments& arguments, const std::string& family) {
    reconcile::BooksOptions options;
    // Each --books adds one file, in the order given. An empty name is refused on its own, apart
    // from the case of no --books at all.
    for (const auto& file : arguments.values("--books")) {
        if (file.empty()) {
            throw UsageError("--books names no file");
        }
        options.register_files.emplace_back(file);
    }
    if (options.register_files.empty()) {
        throw UsageError("--books is required");
    }
    options.register_options.sheet = arguments.option("--sheet").value_or("");
    // Both inward and others are read as purchases; only outward is the sales side.
    options.register_options.side =
        family == "outward" ? books::Side::sales : books::Side::purchase;
    reconcile::Settings& settings = options.settings;
    settings.tolerance =
        reconcile::parse_tolerance(arguments.option("--tolerance").value_or("1.00"));
    // Without the option, the default that Settings carries stays in place. The same holds for the
    // date window below.
    if (const auto margin = arguments.option("--margin-days")) {
        settings.margin_days = reconcile::parse_days("--margin-days", *margin, 0, 31);
    }
    if (const auto window = arguments.option("--date-window-days")) {
        settings.date_window_days = reconcile::parse_days("--date-window-days", *window, 0, 60);
    }
    options.register_options.map = books::parse_named_column_map(
        "--map", arguments.option("--map").value_or(""), books::kRegisterColumnKeys);
    return options;
}

// Nothing of the user's is written over: not a books file, not the record.
void check_outputs(const std::filesystem::path& workbook, const reconcile::BooksOptions& options,
                   const std::filesystem::path& record) {
    std::vector<reconcile::RoleFile> inputs;
    for (const auto& file : options.register_files) {
        inputs.push_back({file, "a books file given with --books"});
    }
    // An empty path names no file, so it is not among those compared.
    if (!record.empty()) {
        inputs.push_back({record, "the record"});
    }
    // The CSV file is checked along with the workbook: its name is derived from OUT, so the user
    // never typed it and might not expect it to meet an input.
    reconcile::check_files_apart(
        {{workbook, "OUT"},
         {reconcile::reconciliation_csv_path(workbook), "the CSV file written beside OUT"}},
        inputs);
}

// Writing the CSV file beside the workbook needs a name that cannot be the CSV file's own.
std::filesystem::path workbook_path(const std::string& out) {
    std::string extension = std::filesystem::path(out).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Only the copy of the extension is lower-cased, so "Q1.XLSX" is accepted and keeps its
    // spelling. A name without an extension is refused, and so is a bare ".xlsx", which
    // std::filesystem treats as a name with no extension.
    if (extension != ".xlsx") {
        throw UsageError("the workbook's name ends in .xlsx, not: " + out);
    }
    return out;
}

// The one account of the record that has the family, when none is named.
std::string only_account(const store::RecordStore& record, const std::string& family) {
    // A set, because one account can have many fetches in the record; it also lists the names in
    // sorted order in the message below. Accounts that hold only other families do not count, so
    // they never force the user to give --account.
    std::set<std::string> accounts;
    for (const auto& fetch : record.list()) {
        if (fetch.chunk.family == family) {
            accounts.insert(fetch.chunk.account);
        }
    }
    if (accounts.empty()) {
        // A record without the family is a failure (status 1), while several accounts are a usage
        // error (status 2), because naming one with --account settles it.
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
    // The account may still be empty here; it is filled in from the record once that is open.
    store_cli::Range range{arguments.option("--account").value_or(""), family_of(arguments),
                           required(arguments, "--from"), required(arguments, "--to")};
    reconcile::BooksOptions options;
    books::ColumnMap ewb_map;
    const std::filesystem::path workbook = workbook_path(arguments.positional[0]);
    try {
        // The result is not used; the call stands here for the std::invalid_argument it may throw.
        // It has to come before the dates are parsed and dereferenced below, as nothing else
        // checks them there.
        store_cli::range_chunks(range);
        options = books_options(arguments, range.family);
        ewb_map = books::parse_named_column_map(
            "--ewb-map", arguments.option("--ewb-map").value_or(""), reconcile::kBillColumnKeys);
    } catch (const std::invalid_argument& error) {
        throw UsageError(error.what());
    }
    const auto record_path = store_cli::existing_record(arguments.option("--db"));
    try {
        // Has to pass before anything is written, since either output could otherwise replace a
        // file that is still to be read.
        check_outputs(workbook, options, record_path.file());
    } catch (const reconcile::SameFileError& error) {
        throw UsageError(error.what());
    }
    // The last field stays empty here; the books files travel in options.register_files. The same
    // two dates also go into options.settings.range, so the range shown on the Summary sheet and
    // the range matched agree.
    const reconcile::SummarySettings summary{range.family,
                                             *harvest::parse_date_text(range.from),
                                             *harvest::parse_date_text(range.to),
                                             {}};
    options.settings.range = reconcile::DateRange{summary.from, summary.to};

    const store::RecordStore record(record_path);
    // An account named by the user is taken as it is. Otherwise the choice must be made before
    // record_bills, which receives the completed range.
    if (range.account.empty()) {
        range.account = only_account(record, range.family);
    }
    std::vector<reconcile::EwayBill> bills = record_bills(record, range, ewb_map);
    // The inner call does the matching and writes the files; its result is then only counted.
    // Since the message follows, a run that throws on the way reports nothing on `out`.
    const std::size_t to_look_at = reconcile::documents_needing_a_look(
        write_books_reconciliation(std::move(bills), options, summary, workbook));
    out << workbook.string() << " written, and "
        << reconcile::reconciliation_csv_path(workbook).string() << ": " << to_look_at
        << (to_look_at == 1 ? " document needs" : " documents need") << " a look\n";
    // Documents that need a look do not change the status: 0 says that the files were written.
    return 0;
}

}  // namespace

int run_reconcile_command(const std::vector<std::string>& args, std::ostream& out,
                          std::ostream& err) {
    try {
        const Arguments arguments = store_cli::parse_arguments(kCommand, args, 0);
        // Help is answered before the required options and the positional name are read, so --help
        // works alone.
        if (arguments.help) {
            out << kCommand.usage;
            return 0;
        }
        return reconcile_range(arguments, out);
    } catch (const UsageError& error) {
        // Only this handler prints the usage text after the message; the ones below concern the
        // record or the run, not how the command was typed.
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
