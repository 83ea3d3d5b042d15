#pragma once

#include <span>
#include <string>
#include <string_view>

namespace platform {

// Names for a message, each in double quotes: "A", "B", "C".
class QuotedList {
  public:
    void add(std::string_view name) {
        text_ += text_.empty() ? "\"" : ", \"";
        text_ += name;
        text_ += '"';
    }
    bool empty() const { return text_.empty(); }
    const std::string& text() const { return text_; }

  private:
    std::string text_;
};

// The cells of a row that hold more than blanks, trimmed of them and quoted; "none" when no
// cell does.
std::string quoted_cells(std::span<const std::string> cells);

}  // namespace platform
