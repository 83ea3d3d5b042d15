/*
 * Wraps the life of a libxlsxwriter workbook so that failures come out as std::runtime_error, with
 * the system's message where errno gives one. start_workbook creates the file and the workbook,
 * add_worksheet adds its sheets, and close_workbook writes and frees it. DateTimeFormats keeps
 * pointers to formats that belong to the workbook, so one such object serves one workbook and must
 * not be used after the close.
 */
#include "harvest/output/workbook_parts.h"

#include <xlsxwriter.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <system_error>

#include "platform/private_files.h"

namespace harvest {

namespace {

std::string system_message(int error) {
    return std::system_category().message(error);
}

}  // namespace

// A file already at this path is deleted and an empty one left in its place, so the path must be
// one whose content may go.
void check_workbook_creatable(const std::filesystem::path& file) {
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    errno = 0;
    std::FILE* probe = platform::create_private_file(file);
    if (probe == nullptr) {
        const auto folder = file.parent_path().empty() ? "." : file.parent_path().string();
        throw std::runtime_error("cannot create a file in " + folder + ": " +
                                 system_message(errno ? errno : EIO));
    }
    std::fclose(probe);
}

lxw_workbook* start_workbook(const std::filesystem::path& file, std::string& temp_folder) {
    check_workbook_creatable(file);
    // Row data waits in temporary files until close; keep them beside the target.
    temp_folder = file.parent_path().empty() ? "." : file.parent_path().string();
    lxw_workbook_options options{};
    // In this mode libxlsxwriter keeps only the current row in memory, so cells have to be written
    // in row order.
    options.constant_memory = LXW_TRUE;
    // The option takes a raw pointer into the string, which is why the caller owns temp_folder
    // rather than this function.
    options.tmpdir = temp_folder.data();
    const std::string name = file.string();
    lxw_workbook* workbook = workbook_new_opt(name.c_str(), &options);
    if (workbook == nullptr) {
        throw std::runtime_error("out of memory starting the workbook");
    }
    return workbook;
}

lxw_worksheet* add_worksheet(lxw_workbook* workbook, const std::string& name,
                             const std::string& temp_folder) {
    errno = 0;
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, name.c_str());
    if (sheet == nullptr) {
        throw std::runtime_error("cannot create a temporary file in " + temp_folder + ": " +
                                 system_message(errno ? errno : EIO));
    }
    return sheet;
}

void close_workbook(lxw_workbook* workbook) {
    errno = 0;
    const auto error = workbook_close(workbook);
    // errno is saved at once, because the calls that build the message may change it.
    const int system_error = errno;
    if (error != LXW_NO_ERROR) {
        std::string reason = lxw_strerror(error);
        if (system_error != 0) {
            reason += " (" + system_message(system_error) + ")";
        }
        throw std::runtime_error(reason);
    }
}

lxw_format* DateTimeFormats::format_for(lxw_workbook* workbook, DateTimeShape shape) {
    // The clock picks a group of four slots, seconds add 2 and a one-digit hour adds 1: a
    // twelve-hour time with seconds and a two-digit hour gets 4 + 2 = 6. The highest slot is 2 * 4
    // + 3 = 11, so another clock value would need a larger array.
    const std::size_t slot = static_cast<std::size_t>(shape.clock) * 4 + (shape.seconds ? 2 : 0) +
                             (shape.one_digit_hour ? 1 : 0);
    auto& format = formats_.at(slot);
    if (format == nullptr) {
        format = workbook_add_format(workbook);
        format_set_num_format(format, date_time_format(shape).c_str());
    }
    return format;
}

}  // namespace harvest
