/*
 * Reads a GST return in one pass over the JSON parser's events and hands back its documents.
 * ReturnReader remembers the current key at each depth, which tells it the section it is in; a
 * finished document object goes through return_document into the party's list, and the end of the
 * party object stamps the GSTIN on that list and moves it to the result. The section keys also
 * reveal which return it is, and this is compared with the requested side once parsing is done.
 * Errors inside a document gain their place from two running counters.
 */
#include "books/return_json.h"

#include <array>
#include <fstream>
#include <optional>
#include <stdexcept>

#include "books/register_error.h"
#include "books/return_document.h"

namespace books {

namespace {

using nlohmann::json;
using Event = json::parse_event_t;

// Describes where one kind of document sits: `name` is the section's key, `list` the key of the
// documents inside each of its elements.
struct Section {
    std::string_view name;  // "b2b"
    std::string_view list;  // "inv"
    bool parties;           // each element is a party with a "ctin" and a list
    ReturnFields fields;
};

// In a GSTR-1 the taxable value is summed over the items; the GSTR-2B entries below take it from
// the document itself.
constexpr ReturnFields kGstr1Invoice{"inum", "idt", "", true};
constexpr ReturnFields kGstr1Note{"nt_num", "nt_dt", "ntty", true};
constexpr std::array<Section, 4> kGstr1 = {{{"b2b", "inv", true, kGstr1Invoice},
                                            {"b2cl", "inv", false, kGstr1Invoice},
                                            {"exp", "inv", false, kGstr1Invoice},
                                            {"cdnr", "nt", true, kGstr1Note}}};
constexpr std::array<Section, 2> kGstr2b = {{{"b2b", "inv", true, {"inum", "dt", "", false}},
                                             {"cdnr", "nt", true, {"ntnum", "dt", "typ", false}}}};

enum class Form { none, gstr1, gstr2b };

// Follows the parser's events, keeping only the documents: each one is read when its object
// ends and then dropped, with its party, so a large return never stands whole in memory.
class ReturnReader {
  public:
    // Keeps a reference to the path, so the path must outlive the reader.
    explicit ReturnReader(const std::filesystem::path& file) : file_(file) {}

    // The parser's callback: false makes the parser discard the value just finished, true keeps
    // it.
    bool event(int depth, Event event, json& parsed);
    Form form() const { return form_; }
    // Moves the result out, so it is for one call, after parsing.
    std::vector<Document> take() { return std::move(documents_); }

  private:
    // The section that the value at `depth` lies in, and the depth of the section's key.
    std::optional<std::pair<const Section*, int>> section_at(int depth) const;
    void end_document(const Section& section, const json& object);
    void end_party();
    std::string place(const Section& section) const;

    const std::filesystem::path& file_;
    // Eight levels reach the deepest key needed: in a GSTR-2B the section key is at depth 3, its
    // element at 4, the list key at 5, the document at 6 and its fields at 7.
    std::array<std::string, 8> keys_;  // the key being read at each depth
    Form form_ = Form::none;
    // Both counters go up when an element starts, so they are one ahead of the index that place()
    // prints.
    std::size_t party_index_ = 0;
    std::size_t document_index_ = 0;
    std::string ctin_;
    std::vector<Document> party_;  // the party's documents, until its GSTIN is sure
    std::vector<Document> documents_;
};

// Keys of outer levels stay in `keys_` while inner ones are read, so this works at any depth below
// the section's key.
std::optional<std::pair<const Section*, int>> ReturnReader::section_at(int depth) const {
    const auto find = [this](auto& sections, int key_depth) -> const Section* {
        for (const Section& s : sections) {
            if (keys_[static_cast<std::size_t>(key_depth)] == s.name) {
                return &s;
            }
        }
        return nullptr;
    };
    if (depth >= 1) {
        if (const Section* s = find(kGstr1, 1)) {
            return std::pair(s, 1);
        }
    }
    if (depth >= 3 && keys_[1] == "data" && keys_[2] == "docdata") {
        if (const Section* s = find(kGstr2b, 3)) {
            return std::pair(s, 3);
        }
    }
    return std::nullopt;
}

// Needs both counters to be at least 1, as they are while a document is being read: 3 and 6 in b2b
// give "b2b[2].inv[5]".
std::string ReturnReader::place(const Section& section) const {
    const std::string document =
        std::string(section.list) + "[" + std::to_string(document_index_ - 1) + "]";
    return std::string(section.name) + "[" + std::to_string(party_index_ - 1) + "]." + document;
}

void ReturnReader::end_document(const Section& section, const json& object) {
    try {
        Document document = return_document(object, section.fields);
        // The party's documents are not in `documents_` yet, so both lists count: 10 finished and
        // 2 waiting make this one 13.
        document.source_row = documents_.size() + party_.size() + 1;
        party_.push_back(std::move(document));
    } catch (const std::invalid_argument& error) {
        throw RegisterError(file_, place(section), error.what());
    }
}

// The GSTIN is set only here because "ctin" may follow the list in the object. Clearing it keeps
// it from passing to the next element, which may have none.
void ReturnReader::end_party() {
    for (Document& document : party_) {
        document.gstin = ctin_;
        documents_.push_back(std::move(document));
    }
    party_.clear();
    ctin_.clear();
}

bool ReturnReader::event(int depth, Event event, json& parsed) {
    const auto at = static_cast<std::size_t>(depth);
    // Keys deeper than the array are not recorded; they belong to values inside a document, which
    // return_document reads itself.
    if (event == Event::key && at < keys_.size()) {
        keys_[at] = parsed.get<std::string>();
        // Only the section's own key settles the form, so a return whose sections are empty lists
        // is still recognised.
        if (const auto found = section_at(depth); found && found->second == depth) {
            form_ = depth == 1 ? Form::gstr1 : Form::gstr2b;
        }
        return true;
    }
    const auto found = section_at(depth);
    if (!found || at >= keys_.size()) {
        return true;
    }
    const auto& [section, key_depth] = *found;
    const int element = key_depth + 1;  // a party, or a group of invoices without one
    // The key one level up must be the section's list, or objects in another list of the same
    // party would be taken for documents.
    const bool in_list = depth == element + 2 && keys_[at - 1] == section->list;
    if (event == Event::object_start && depth == element) {
        ++party_index_;
        document_index_ = 0;
    } else if (event == Event::object_start && in_list) {
        ++document_index_;
    } else if (event == Event::value && depth == element + 1 && keys_[at] == "ctin") {
        // A GSTIN that is not a string is kept as its JSON text.
        ctin_ = parsed.is_string() ? parsed.get<std::string>() : parsed.dump();
    } else if (event == Event::value && in_list) {
        // Counted first, so that the place names this element and not the one before.
        ++document_index_;
        throw RegisterError(file_, place(*section), "not an object; expected a document");
    } else if (event == Event::object_end && in_list) {
        // At its end the object is complete, with all its items; returning false then frees it.
        end_document(*section, parsed);
        return false;
    } else if (event == Event::object_end && depth == element) {
        end_party();
        return false;
    } else if (event == Event::array_end && depth == key_depth) {
        // The next section numbers its elements from 0 again.
        party_index_ = 0;
    }
    return true;
}

std::string side_mismatch(Form form) {
    return form == Form::gstr1
               ? "a GSTR-1 return, the taxpayer's own sales: it serves the outward bills, while "
                 "inward and others are matched with a purchase register or a GSTR-2B"
               : "a GSTR-2B return, the suppliers' sales to the taxpayer: it serves inward and "
                 "others, while the outward bills are matched with a sales register or a GSTR-1";
}

}  // namespace

// The side is checked after the parse, so an unreadable document is reported before a return of
// the wrong kind.
std::vector<Document> read_return_json(const std::filesystem::path& file, Side side) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw RegisterError(file, "the file cannot be opened");
    }
    ReturnReader reader(file);
    try {
        // What is left of the whole, the documents taken out, is of no further use.
        const json rest = json::parse(in, [&reader](int depth, Event event, json& parsed) {
            return reader.event(depth, event, parsed);
        });
    } catch (const json::parse_error& error) {
        throw RegisterError(file, "byte " + std::to_string(error.byte),
                            "not well-formed JSON (" + std::string(error.what()) + ")");
    }
    if (reader.form() == Form::none) {
        throw RegisterError(file,
                            "JSON that is neither a GSTR-1 return (b2b, b2cl, exp or cdnr) nor a "
                            "GSTR-2B return (data.docdata)");
    }
    if ((reader.form() == Form::gstr1) != (side == Side::sales)) {
        throw RegisterError(file, side_mismatch(reader.form()));
    }
    return reader.take();
}

}  // namespace books
