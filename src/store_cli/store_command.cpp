/*
 * Turns an argument list into one of three commands and the outcome into an exit status.
 * run_store_command looks the first argument up in kCommands, has the rest parsed against that
 * entry, and run passes the result to list, csv or changes. Those functions write their reports to
 * `out` and signal failure by throwing; run_store_command alone turns exceptions into messages on
 * `err` and exit codes. Dates are checked before the record is opened, so a mistyped one is
 * reported as a usage error even where there is no record.
 */
#include "store_cli/store_command.h"

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "harvest/output/date_text.h"
#include "platform/local_time.h"
#include "store/record_store.h"
#include "store/store_error.h"
#include "store_cli/changes_file.h"
#include "store_cli/command_line.h"
#include "store_cli/fetch_list.h"
#include "store_cli/range_files.h"
#include "store_cli/record_location.h"

namespace store_cli {

namespace {

constexpr std::string_view kUsage =
    "usage: ewaybill-store COMMAND [--db PATH] ...\n"
    "Reads the record of what the harvest fetched (~/Orvane/ewaybill.db, or --db PATH).\n"
    "Commands:\n"
    "  list                                     what the record holds\n"
    "  csv [--xlsx] ACCOUNT FAMILY FROM TO OUT  a family's file for a range of dates\n"
    "  changes [--account A] [--since DATE] OUT  the history of changes as a CSV file\n"
    "Dates are DD/MM/YYYY. 'ewaybill-store COMMAND --help' tells more.\n"
    "Exit status: 0 done, 1 failed, 2 bad arguments, 3 range not wholly in the record.\n";

// csv reads p[0] to p[4] and changes reads positional[0] with no size check of their own, so the 5
// and the 1 here must keep up with what those functions index. A new entry also needs its own
// branch in run.
const Command kCommands[] = {
    {"list",
     {},
     {"--db"},
     0,
     "usage: ewaybill-store list [--db PATH]\n"
     "Prints, for each account and family, the date ranges in the record: each run of\n"
     "consecutive date chunks last fetched on the same day, with that day, the number of\n"
     "chunks and the rows of their latest fetches.\n"},
    {"csv",
     {"--xlsx"},
     {"--db"},
     5,
     "usage: ewaybill-store csv [--xlsx] [--db PATH] ACCOUNT FAMILY FROM TO OUT\n"
     "Writes the file the harvest writes for FAMILY (outward, inward or others) of ACCOUNT\n"
     "from FROM to TO (DD/MM/YYYY), from the latest fetch of each date chunk: a CSV file, or\n"
     "with --xlsx the typed workbook. OUT is replaced only once complete. When a date chunk\n"
     "of the range was never fetched, names it, writes nothing and exits with 3.\n"},
    {"changes",
     {},
     {"--db", "--account", "--since"},
     1,
     "usage: ewaybill-store changes [--account A] [--since DD/MM/YYYY] [--db PATH] OUT\n"
     "Writes every change kept in the record, oldest fetch first, as a changes file: only\n"
     "those of account A, and of fetches on or after the given day, when asked.\n"},
};

int list(const Arguments& arguments, std::ostream& out, std::ostream&) {
    const store::RecordStore record(existing_record(arguments.option("--db")));
    write_fetch_list(record, out);
    return 0;
}

int csv(const Arguments& arguments, std::ostream& out, std::ostream& err) {
    const auto& p = arguments.positional;
    const Range range{p[0], p[1], p[2], p[3]};
    try {
        // Called only for its checks; the chunks are dropped. Rethrowing as UsageError makes a bad
        // date exit with 2 and the command's usage, where a plain std::invalid_argument would end
        // as 1.
        range_chunks(range);
    } catch (const std::invalid_argument& error) {
        throw UsageError(error.what());
    }
    const store::RecordStore record(existing_record(arguments.option("--db")));
    if (arguments.option("--xlsx")) {
        // A refused cell is only a warning: the workbook is already written, so the command still
        // reports it and exits with 0.
        for (const auto& cell : write_range_workbook(record, range, p[4])) {
            err << "ewaybill-store: warning: cell " << cell.reference() << " of " << p[4] << ": "
                << cell.reason << '\n';
        }
    } else {
        write_range_csv(record, range, p[4]);
    }
    out << p[4] << " written\n";
    return 0;
}

int changes(const Arguments& arguments, std::ostream& out, std::ostream&) {
    std::optional<std::chrono::sys_seconds> since;
    if (const auto text = arguments.option("--since")) {
        const auto day = harvest::parse_date_text(*text);
        if (!day) {
            throw UsageError("--since is not a date (DD/MM/YYYY): " + *text);
        }
        // The typed day is a local one, while sys_seconds counts in UTC: at UTC+05:30, 01/04/2024
        // becomes 31/03/2024 18:30 UTC.
        since = platform::start_of_local_day(*day);
    }
    const store::RecordStore record(existing_record(arguments.option("--db")));
    const std::string& path = arguments.positional[0];
    const std::size_t count = write_changes_csv(record, arguments.option("--account"), since, path);
    out << path << " written: " << count << (count == 1 ? " change\n" : " changes\n");
    return 0;
}

// Any name not tested here runs changes, which is sound only because the caller passes nothing but
// entries of kCommands.
int run(const Command& command, const Arguments& arguments, std::ostream& out, std::ostream& err) {
    if (command.name == "list") {
        return list(arguments, out, err);
    }
    if (command.name == "csv") {
        return csv(arguments, out, err);
    }
    return changes(arguments, out, err);
}

}  // namespace

int run_store_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    // Help that was asked for goes to `out` with status 0; the same text after a missing or
    // unknown command goes to `err` with kExitUsage.
    if (!args.empty() && (args[0] == "--help" || args[0] == "-h" || args[0] == "help")) {
        out << kUsage;
        return 0;
    }
    const Command* command = nullptr;
    for (const Command& known : kCommands) {
        if (!args.empty() && args[0] == known.name) {
            command = &known;
        }
    }
    if (command == nullptr) {
        err << "ewaybill-store: "
            << (args.empty() ? std::string("no command given") : "unknown command: " + args[0])
            << '\n'
            << kUsage;
        return kExitUsage;
    }
    // Handlers are tried in order: MissingChunks is a std::runtime_error, so it must stay ahead of
    // std::exception or a gap in the range would exit with 1 instead of 3.
    try {
        // The 1 skips the command's own name in args.
        const Arguments arguments = parse_arguments(*command, args, 1);
        // Answered before run, so asking for help never opens the record.
        if (arguments.help) {
            out << command->usage;
            return 0;
        }
        return run(*command, arguments, out, err);
    } catch (const UsageError& error) {
        err << "ewaybill-store " << command->name << ": " << error.what() << '\n' << command->usage;
        return kExitUsage;
    } catch (const MissingChunks& error) {
        err << "ewaybill-store " << command->name << ": " << error.what() << '\n';
        return kExitNotInRecord;
    } catch (const std::exception& error) {
        err << "ewaybill-store " << command->name << ": " << error.what() << '\n';
        return kExitFailed;
    }
}

}  // namespace store_cli
