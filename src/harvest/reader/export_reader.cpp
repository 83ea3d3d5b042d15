#include "harvest/reader/export_reader.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <system_error>

namespace harvest {

namespace {

void feed_file(const std::filesystem::path& path, ExportReader& reader) {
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
    std::setvbuf(file.get(), nullptr, _IONBF, 0);  // the reads below are large already
    constexpr std::size_t kPiece = std::size_t{1} << 16;
    const auto buffer = std::make_unique_for_overwrite<char[]>(kPiece);
    while (true) {
        const std::size_t n = std::fread(buffer.get(), 1, kPiece, file.get());
        if (n > 0) {
            reader.feed({buffer.get(), n});
        }
        if (n < kPiece) {
            if (std::ferror(file.get())) {
                fail(errno ? errno : EIO);
            }
            break;
        }
    }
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
    // The parser keeps its rows cleaned and non-blank already: the first is the header.
    parser_.rows.drop_open_row();
    TableResult result;
    if (parser_.rows.empty()) {
        return result;
    }
    result.kind = TableResult::Kind::table;
    result.header.add_row(parser_.rows.front());
    parser_.rows.pop_front();
    result.rows = std::move(parser_.rows);
    return result;
}

TableResult read_export_file(const std::filesystem::path& path) {
    ExportReader reader;
    feed_file(path, reader);
    return reader.finish();
}

void read_export_file(const std::filesystem::path& path, RowSink& sink) {
    ExportReader reader(sink);
    feed_file(path, reader);
    reader.finish();
}

TableResult read_export_bytes(std::string_view bytes) {
    ExportReader reader;
    reader.feed(bytes);
    return reader.finish();
}

}  // namespace harvest
