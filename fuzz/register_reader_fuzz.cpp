// Any bytes, as a CSV or xlsx register or a return's JSON, either read into documents that
// hold together or are refused with a RegisterError: nothing else escapes, nothing crashes, and
// no file holds the reader past its limits. The first byte chooses the side, the sheet and a
// column map.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "books/register_error.h"
#include "books/register_reader.h"

namespace {

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

const std::filesystem::path& register_file() {
    static const std::filesystem::path path = [] {
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove(register_file(), ignored);
        });
        return std::filesystem::temp_directory_path() /
               ("fuzz_register_" + std::to_string(getpid()));
    }();
    return path;
}

books::RegisterOptions options_from(std::uint8_t choice) {
    books::RegisterOptions options;
    options.side = (choice & 1) ? books::Side::purchase : books::Side::sales;
    if (choice & 2) {
        options.sheet = "Sheet1";
    }
    if (choice & 4) {
        options.map =
            books::parse_column_map("doc=Bill Ref,total=Gross", books::kRegisterColumnKeys);
    }
    return options;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const books::RegisterOptions options = options_from(data[0]);
    {
        std::ofstream out(register_file(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    }
    try {
        for (const books::Document& document : books::read_register(register_file(), options)) {
            require(!document.number.empty());
            require(document.date.ok());
            require(document.source_row > 0);
        }
    } catch (const books::RegisterError&) {
        // A refusal with its reason is an answer.
    }
    return 0;
}
