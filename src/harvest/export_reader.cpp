#include "harvest/export_reader.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <system_error>

#include "harvest/white_space.h"

namespace harvest {

namespace {

// Takes the first of the cleaned, non-blank rows as the header.
TableResult split_header(std::vector<Row> rows) {
    if (rows.empty()) {
        return {};
    }
    TableResult result;
    result.kind = TableResult::Kind::table;
    result.header = std::move(rows.front());
    rows.erase(rows.begin());
    result.rows = std::move(rows);
    return result;
}

}  // namespace

void ExportReader::feed(std::string_view bytes) {
    decoder_.append(bytes, text_);
    // A construct that spans pieces is tokenized again from its start, so wait until the
    // held text has doubled: a huge comment or tag then costs linear time, not quadratic.
    if (text_.size() < next_feed_size_) {
        return;
    }
    text_.erase(0, tokenizer_.feed(text_, false));
    next_feed_size_ = 2 * text_.size();
}

TableResult ExportReader::finish() {
    decoder_.finish(text_);
    tokenizer_.feed(text_, true);
    text_.clear();
    // Only cells and rows closed by an end tag count; nothing is closed at the end of input.
    // The parser keeps its rows cleaned and non-blank already.
    return split_header(std::move(parser_.rows));
}

TableResult clean_and_split(std::vector<Row> rows) {
    std::size_t kept = 0;
    for (auto& row : rows) {
        bool any = false;
        for (auto& cell : row) {
            for (char& c : cell) {
                if (c == '\n' || c == '\r' || c == '\t') {
                    c = ' ';
                }
            }
            trim_white_space_in_place(cell);
            any = any || !cell.empty();
        }
        if (any) {
            if (&rows[kept] != &row) {
                rows[kept] = std::move(row);
            }
            ++kept;
        }
    }
    rows.resize(kept);
    return split_header(std::move(rows));
}

TableResult read_export_file(const std::filesystem::path& path) {
    auto fail = [&](int error) {
        throw std::runtime_error("Cannot read " + path.string() + ": " +
                                 std::system_category().message(error));
    };
    errno = 0;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.string().c_str(), "rb"),
                                                         &std::fclose);
    if (!file) {
        fail(errno ? errno : EIO);
    }
    ExportReader reader;
    std::string buffer(1 << 18, '\0');
    while (true) {
        const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), file.get());
        if (n > 0) {
            reader.feed({buffer.data(), n});
        }
        if (n < buffer.size()) {
            if (std::ferror(file.get())) {
                fail(errno ? errno : EIO);
            }
            break;
        }
    }
    return reader.finish();
}

TableResult read_export_bytes(std::string_view bytes) {
    ExportReader reader;
    reader.feed(bytes);
    return reader.finish();
}

}  // namespace harvest
