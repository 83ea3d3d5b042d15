/*
 * Wraps libzip and libxml2 so that a zip member can be read as a stream of XML nodes. XmlEntry
 * opens a member of a ZipArchive and gives libxml2 a callback that unpacks bytes on demand, so
 * each call of next may pull more of the member. The callback cannot throw through C code: it sets
 * flags and returns -1, and next turns them into a RegisterError. The other queries look at the
 * node next last moved to, so next comes first. The archive must outlive its entries, which keep a
 * reference to it.
 */
#include "books/zip_xml.h"

#include <libxml/xmlreader.h>
#include <zip.h>

#include <algorithm>
#include <system_error>

#include "books/register_error.h"

namespace books {

namespace {

// libxml2 returns null for a missing name or value, and a string_view must not be built from a
// null pointer.
std::string_view as_view(const xmlChar* text) {
    return text == nullptr ? std::string_view{}
                           : std::string_view(reinterpret_cast<const char*>(text));
}

void keep_first_error(void* context, const char* message, xmlParserSeverities severity,
                      xmlTextReaderLocatorPtr) {
    auto* first = static_cast<std::string*>(context);
    // Later errors often only follow from the first, so that one is kept; warnings rank below
    // XML_PARSER_SEVERITY_ERROR and are dropped.
    if (first->empty() && severity >= XML_PARSER_SEVERITY_ERROR && message != nullptr) {
        *first = message;
        while (!first->empty() && first->back() == '\n') {
            first->pop_back();
        }
    }
}

constexpr std::uint64_t kLeastMemberLimit = std::uint64_t{16} << 20;
constexpr std::uint64_t kMostMemberLimit = std::uint64_t{2} << 30;
constexpr std::uint64_t kMemberLimitTimesFile = 100;

std::uint64_t member_limit_for(const std::filesystem::path& file) {
    std::error_code ignored;
    const std::uintmax_t size = std::filesystem::file_size(file, ignored);
    // A size that cannot be read counts as 0 and so gets the least limit. A file of 50,000 bytes
    // scales to 5,000,000 and is raised to 16,777,216; one of 1,000,000 bytes gets 100,000,000;
    // from 21,474,837 bytes on, the limit stays at 2 GiB.
    const std::uint64_t scaled =
        size == static_cast<std::uintmax_t>(-1) ? 0 : size * kMemberLimitTimesFile;
    return std::clamp(scaled, kLeastMemberLimit, kMostMemberLimit);
}

}  // namespace

ZipArchive::ZipArchive(const std::filesystem::path& file)
    : file_(file), member_limit_(member_limit_for(file)) {
    int error = 0;
    archive_ = zip_open(file.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (archive_ == nullptr) {
        zip_error_t why;
        zip_error_init_with_code(&why, error);
        // Copied before zip_error_fini, which frees the text that zip_error_strerror returned.
        const std::string reason = zip_error_strerror(&why);
        zip_error_fini(&why);
        throw RegisterError(file, "a damaged zip, not a readable xlsx workbook (" + reason + ")");
    }
}

ZipArchive::~ZipArchive() {
    // Closes without writing anything back, unlike zip_close.
    zip_discard(archive_);
}

bool ZipArchive::has(const std::string& name) const {
    return zip_name_locate(archive_, name.c_str(), 0) >= 0;
}

XmlEntry::XmlEntry(const ZipArchive& archive, const std::string& name)
    : archive_(archive), name_(name) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    // A failed stat is passed over here, because zip_fopen below fails too and reports the reason.
    // A member of exactly the limit is let through.
    if (zip_stat(archive.handle(), name.c_str(), 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE) &&
        stat.size > archive.member_limit()) {
        too_large();
    }
    member_ = zip_fopen(archive.handle(), name.c_str(), 0);
    if (member_ == nullptr) {
        throw RegisterError(archive.file(), name + " cannot be read from the zip: " +
                                                zip_strerror(archive.handle()));
    }
    // The close callback is null, so the member stays this object's to close. `this` is the read
    // context, which is one reason the class cannot be copied.
    reader_ = xmlReaderForIO(&XmlEntry::read_callback, nullptr, this, name.c_str(), nullptr,
                             XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (reader_ == nullptr) {
        // The destructor does not run when a constructor throws, so the member is closed by hand.
        zip_fclose(member_);
        throw RegisterError(archive.file(), name + " cannot be parsed");
    }
    xmlTextReaderSetErrorHandler(reader_, &keep_first_error, &xml_error_);
}

XmlEntry::~XmlEntry() {
    // The reader goes first, as its callback reads from the member.
    xmlFreeTextReader(reader_);
    zip_fclose(member_);
}

int XmlEntry::read_callback(void* context, char* buffer, int length) {
    auto* self = static_cast<XmlEntry*>(context);
    const zip_int64_t got = zip_fread(self->member_, buffer, static_cast<zip_uint64_t>(length));
    if (got < 0) {
        self->member_failed_ = true;
        return -1;
    }
    // The size in the zip's directory may lie: what comes out is counted too.
    self->unpacked_ += static_cast<std::uint64_t>(got);
    // Compared after adding, so the total may pass the limit by at most one buffer before reading
    // stops.
    if (self->unpacked_ > self->archive_.member_limit()) {
        self->member_too_large_ = true;
        return -1;
    }
    return static_cast<int>(got);
}

void XmlEntry::too_large() const {
    throw RegisterError(archive_.file(), name_ + " unpacks to more than " +
                                             std::to_string(archive_.member_limit()) +
                                             " bytes, the most a workbook of this size may "
                                             "hold (100 times the file, at most 2 GiB)");
}

bool XmlEntry::next() {
    const int result = xmlTextReaderRead(reader_);
    if (result == 1 && xmlTextReaderNodeType(reader_) == XML_READER_TYPE_DOCUMENT_TYPE) {
        throw RegisterError(archive_.file(),
                            name_ +
                                " has a document type declaration (DOCTYPE), which no "
                                "workbook part has; refused");
    }
    // Nodes parsed before a failed read are still handed out; the flags are looked at only once
    // the reader has no more to give.
    if (result == 1) {
        return true;
    }
    if (member_too_large_) {
        too_large();
    }
    // An end of input counts as the end only when no read failed, or a damaged member could pass
    // for a short one.
    if (result == 0 && !member_failed_) {
        return false;
    }
    if (member_failed_) {
        throw RegisterError(archive_.file(), "a damaged zip: " + name_ + " cannot be read (" +
                                                 zip_file_strerror(member_) + ")");
    }
    throw RegisterError(archive_.file(), name_ + " is not well-formed XML" +
                                             (xml_error_.empty() ? "" : " (" + xml_error_ + ")"));
}

bool XmlEntry::is_start(std::string_view local_name) const {
    // An empty element such as <c/> matches too, but no end node follows it, so a caller waiting
    // for is_end must ask is_empty_element first.
    return xmlTextReaderNodeType(reader_) == XML_READER_TYPE_ELEMENT &&
           as_view(xmlTextReaderConstLocalName(reader_)) == local_name;
}

bool XmlEntry::is_end(std::string_view local_name) const {
    return xmlTextReaderNodeType(reader_) == XML_READER_TYPE_END_ELEMENT &&
           as_view(xmlTextReaderConstLocalName(reader_)) == local_name;
}

bool XmlEntry::is_empty_element() const {
    return xmlTextReaderIsEmptyElement(reader_) == 1;
}

bool XmlEntry::is_text() const {
    const int type = xmlTextReaderNodeType(reader_);
    // Whitespace nodes count as text, so a string made only of spaces is not lost.
    return type == XML_READER_TYPE_TEXT || type == XML_READER_TYPE_CDATA ||
           type == XML_READER_TYPE_SIGNIFICANT_WHITESPACE || type == XML_READER_TYPE_WHITESPACE;
}

std::string XmlEntry::text() const {
    return std::string(as_view(xmlTextReaderConstValue(reader_)));
}

std::string XmlEntry::attribute(std::string_view local_name) const {
    std::string value;
    if (xmlTextReaderMoveToFirstAttribute(reader_) != 1) {
        return value;
    }
    do {
        if (as_view(xmlTextReaderConstLocalName(reader_)) == local_name) {
            // Copied before the reader moves on, since the pointer belongs to the reader.
            value = as_view(xmlTextReaderConstValue(reader_));
            break;
        }
    } while (xmlTextReaderMoveToNextAttribute(reader_) == 1);
    // Back to the element, or is_start and further attribute calls would look at the attribute
    // node instead.
    xmlTextReaderMoveToElement(reader_);
    return value;
}

}  // namespace books
