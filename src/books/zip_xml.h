#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

struct zip;
struct zip_file;
struct _xmlTextReader;

namespace books {

// A zip file opened for reading; a file that is no zip or a damaged one is a RegisterError.
class ZipArchive {
  public:
    explicit ZipArchive(const std::filesystem::path& file);
    // How large a member may unpack: 100 times the file, at least 16 MiB and at most 2 GiB,
    // far above any register's, and far below what a zip made to unpack without end holds.
    std::uint64_t member_limit() const { return member_limit_; }
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    bool has(const std::string& name) const;
    const std::filesystem::path& file() const { return file_; }
    zip* handle() const { return archive_; }

  private:
    std::filesystem::path file_;
    zip* archive_ = nullptr;
    std::uint64_t member_limit_ = 0;
};

// Streams one XML member of a zip through libxml2's xmlTextReader, never holding it whole.
// A damaged member, malformed XML, a document type declaration (no workbook part has one, and
// its entities could grow without end) and a member larger than the archive's limit, before
// or while it is read, are each a RegisterError naming the member.
class XmlEntry {
  public:
    XmlEntry(const ZipArchive& archive, const std::string& name);
    ~XmlEntry();
    XmlEntry(const XmlEntry&) = delete;
    XmlEntry& operator=(const XmlEntry&) = delete;

    // The next node; false at the end.
    bool next();
    bool is_start(std::string_view local_name) const;
    bool is_end(std::string_view local_name) const;
    bool is_empty_element() const;
    bool is_text() const;
    std::string text() const;
    // The attribute by its local name, whatever its namespace; empty when absent.
    std::string attribute(std::string_view local_name) const;

  private:
    static int read_callback(void* context, char* buffer, int length);

    [[noreturn]] void too_large() const;

    const ZipArchive& archive_;
    std::string name_;
    zip_file* member_ = nullptr;
    std::uint64_t unpacked_ = 0;
    bool member_too_large_ = false;
    _xmlTextReader* reader_ = nullptr;
    bool member_failed_ = false;
    std::string xml_error_;
};

}  // namespace books
