#include "harvest/output/csv_writer.h"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "harvest/output/replacement_file.h"

namespace harvest {

namespace {

constexpr std::string_view kPreamble = "\xEF\xBB\xBFsep=,\n";
// The buffer starts small for the many small files and grows to its full size before it is
// first handed over, so large outputs go out in pieces of at least that size.
constexpr std::size_t kFirstBufferSize = std::size_t{1} << 16;
constexpr std::size_t kBufferSize = std::size_t{1} << 20;

constexpr std::array<bool, 256> make_quote_bytes() {
    std::array<bool, 256> bytes{};
    bytes[','] = bytes['"'] = bytes['\r'] = bytes['\n'] = true;
    return bytes;
}
constexpr std::array<bool, 256> kQuoteBytes = make_quote_bytes();

// Whether the text holds a comma, a double quote, CR or LF. Rows are scanned whole first,
// sixteen bytes at a time where the target allows, since few rows hold any.
bool needs_quotes(std::string_view text) {
    const char* p = text.data();
    const char* const end = p + text.size();
#if defined(__SSE2__)
    const __m128i comma = _mm_set1_epi8(',');
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    for (; end - p >= 16; p += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i hits =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, comma), _mm_cmpeq_epi8(block, quote)),
                         _mm_or_si128(_mm_cmpeq_epi8(block, cr), _mm_cmpeq_epi8(block, lf)));
        if (_mm_movemask_epi8(hits) != 0) {
            return true;
        }
    }
#endif
    for (; p < end; ++p) {
        if (kQuoteBytes[static_cast<unsigned char>(*p)]) {
            return true;
        }
    }
    return false;
}

char* put(char* out, std::string_view text) {
    // An empty view may hold no pointer at all, which memcpy must not get.
    if (!text.empty()) {
        std::memcpy(out, text.data(), text.size());
    }
    return out + text.size();
}

char* put_quoted(char* out, std::string_view cell) {
    *out++ = '"';
    for (const char c : cell) {
        *out++ = c;
        if (c == '"') {
            *out++ = '"';
        }
    }
    *out++ = '"';
    return out;
}

// Every cell quoted, every byte doubled, a comma or CR LF after each cell: the most a row of
// `cells` cells and `bytes` bytes of text can take.
std::size_t row_room(std::size_t bytes, std::size_t cells, bool quoting) {
    return quoting ? 2 * bytes + 3 * cells + 2 : bytes + cells + 2;
}

// Writes the cells joined by commas and ended by CR LF; answers where the row ends.
template <class Cells>
char* put_row(char* out, const Cells& cells, bool quoting) {
    char* const start = out;
    for (const std::string_view cell : cells) {
        out = quoting && needs_quotes(cell) ? put_quoted(out, cell) : put(out, cell);
        *out++ = ',';
    }
    if (out > start) {
        --out;  // the comma after the last cell
    }
    *out++ = '\r';
    *out++ = '\n';
    return out;
}

void write_table(CsvWriter& writer, RowView header, std::span<const TableRows* const> parts) {
    writer.write_preamble();
    if (!header.empty()) {
        writer.write_row(header);
    }
    for (const TableRows* rows : parts) {
        for (const RowView row : *rows) {
            writer.write_row(row);
        }
    }
    writer.flush();
}

}  // namespace

CsvWriter::CsvWriter(Output output)
    : output_(std::move(output)),
      buffer_(std::make_unique_for_overwrite<char[]>(kFirstBufferSize)),
      capacity_(kFirstBufferSize) {}

void CsvWriter::write_preamble() {
    reserve(kPreamble.size());
    used_ = static_cast<std::size_t>(put(buffer_.get() + used_, kPreamble) - buffer_.get());
}

void CsvWriter::write_row(RowView row) {
    const std::string_view text = row.text();
    const bool quoting = needs_quotes(text);
    reserve(row_room(text.size(), row.size(), quoting));
    char* const start = buffer_.get() + used_;
    used_ += static_cast<std::size_t>(put_row(start, row, quoting) - start);
}

void CsvWriter::write_cells(std::span<const std::string_view> cells) {
    std::size_t bytes = 0;
    bool quoting = false;
    for (const std::string_view cell : cells) {
        bytes += cell.size();
        quoting = quoting || needs_quotes(cell);
    }
    reserve(row_room(bytes, cells.size(), quoting));
    char* const start = buffer_.get() + used_;
    used_ += static_cast<std::size_t>(put_row(start, cells, quoting) - start);
}

void CsvWriter::flush() {
    if (used_ > 0) {
        output_({buffer_.get(), used_});
        used_ = 0;
    }
}

void CsvWriter::reserve(std::size_t bytes) {
    if (bytes <= capacity_ - used_) {
        return;
    }
    if (capacity_ >= kBufferSize) {
        flush();
        if (bytes <= capacity_) {
            return;
        }
    }
    // Grows to the full size, or beyond for a row larger than that.
    const std::size_t capacity = std::max(std::min(2 * capacity_, kBufferSize), used_ + bytes);
    auto buffer = std::make_unique_for_overwrite<char[]>(capacity);
    std::memcpy(buffer.get(), buffer_.get(), used_);
    buffer_ = std::move(buffer);
    capacity_ = capacity;
}

void write_csv(std::ostream& out, RowView header, const TableRows& rows) {
    CsvWriter writer([&out](std::string_view bytes) {
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    });
    const TableRows* parts[] = {&rows};
    write_table(writer, header, parts);
}

std::string csv_file_name(const std::string& direction) {
    return "ewaybill_" + direction + ".csv";
}

void write_csv_file(const std::filesystem::path& path, RowView header, const TableRows& rows) {
    const TableRows* parts[] = {&rows};
    write_csv_file(path, header, parts);
}

void write_csv_file(const std::filesystem::path& path, RowView header,
                    std::span<const TableRows* const> parts) {
    ReplacementFile file(path);
    CsvWriter writer([&file](std::string_view bytes) { file.write(bytes); });
    write_table(writer, header, parts);
    file.commit();
}

void write_csv_file(const std::filesystem::path& path,
                    const std::function<void(CsvWriter&)>& rows) {
    ReplacementFile file(path);
    CsvWriter writer([&file](std::string_view bytes) { file.write(bytes); });
    writer.write_preamble();
    rows(writer);
    writer.flush();
    file.commit();
}

}  // namespace harvest
