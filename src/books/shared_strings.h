#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "books/zip_xml.h"

namespace books {

// A workbook's shared strings back to back in one buffer: a register's strings are mostly
// unique document numbers and GSTINs, and a std::string each would cost more than the file.
class SharedStrings {
  public:
    // Far above a register's strings: a full sheet of a million rows with 32 text columns.
    static constexpr std::size_t kMostStrings = std::size_t{1} << 25;

    // Reads the member `name` of `zip`; none when it is not there. Throws RegisterError for
    // more than `most` strings.
    static SharedStrings read(const ZipArchive& zip, const std::string& name,
                              std::size_t most = kMostStrings);

    std::size_t size() const { return starts_.size(); }
    std::string_view operator[](std::size_t i) const;

  private:
    void start_string(const ZipArchive& zip, const std::string& name, std::size_t most);
    void append(std::string_view text) { text_ += text; }

    std::string text_;
    std::vector<std::uint32_t> starts_;
};

}  // namespace books
