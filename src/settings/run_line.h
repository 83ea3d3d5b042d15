#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>

namespace settings {

// The fields of the run file in order: module name, user name, password,
// from date, to date. An empty field keeps its default.
struct RunLine {
    std::array<std::string, 5> fields;
    const std::string& module_name() const { return fields[0]; }
    const std::string& username() const { return fields[1]; }
    const std::string& password() const { return fields[2]; }
    const std::string& from_date() const { return fields[3]; }
    const std::string& to_date() const { return fields[4]; }
};

bool is_valid_utf8(std::string_view bytes);

// One line split at every comma, each field trimmed, fields after the fifth
// ignored. Throws std::runtime_error("File is empty") for nothing but white space.
RunLine parse_run_line(std::string_view text);

// The whole file as UTF-8 text; throws std::runtime_error with the reason
// when it cannot be opened, read or decoded.
std::string read_text_file(const std::filesystem::path& path);

}  // namespace settings
