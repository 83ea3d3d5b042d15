#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace harvest {

// Turns bytes into text: valid UTF-8 is kept, every byte that does not form valid UTF-8 is
// dropped, and each CR LF pair and each lone CR becomes one LF. Bytes may come in pieces.
class Utf8TextDecoder {
  public:
    void append(std::string_view bytes, std::string& out);
    // Drops a sequence left unfinished by the last piece.
    void finish(std::string& out);

  private:
    std::size_t decode(std::string_view bytes, bool at_end, std::string& out);

    std::string carry_;  // the start of a sequence cut by the end of a piece
    bool after_cr_ = false;
};

}  // namespace harvest
