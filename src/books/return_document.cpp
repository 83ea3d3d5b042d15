/*
 * Reads one invoice or note object of a return into a Document, taking the field names from the
 * caller's ReturnFields so that one path serves every kind of document. Small readers fetch a
 * field as text, amount or note type, and each throws std::invalid_argument quoting the field's
 * name, which the caller can complete with a place. Amounts become whole paise at once, so sums
 * over items are exact.
 */
#include "books/return_document.h"

#include <cmath>
#include <optional>
#include <stdexcept>

#include "books/amount_paise.h"
#include "books/document_date.h"
#include "platform/ascii_case.h"

namespace books {

namespace {

using nlohmann::json;

// Far above any invoice; keeps the paise well inside 64 bits.
constexpr double kMostRupees = 1e13;

// A null counts as missing. The reference points into `object`, so it lasts only as long as that
// does.
const json& field(const json& object, std::string_view name) {
    const auto found = object.find(name);
    if (found == object.end() || found->is_null()) {
        throw std::invalid_argument("no \"" + std::string(name) + "\"");
    }
    return *found;
}

// A number is accepted too, since a document number may come without quotes: 17 becomes "17".
std::string text(const json& object, std::string_view name) {
    const json& value = field(object, name);
    if (value.is_string()) {
        return value.get<std::string>();
    }
    if (value.is_number()) {
        return value.dump();
    }
    throw std::invalid_argument("\"" + std::string(name) + "\" is not a text");
}

// The portal writes amounts as numbers in rupees, with at most two decimals.
std::optional<std::int64_t> paise_of(const json& value) {
    if (value.is_number_integer()) {
        const double rupees = value.get<double>();
        // The range is checked on the double before multiplying, so the product by 100 stays
        // within 1e15 and cannot overflow.
        return std::abs(rupees) < kMostRupees ? std::optional(value.get<std::int64_t>() * 100)
                                              : std::nullopt;
    }
    if (value.is_number_float()) {
        const double rupees = value.get<double>();
        if (!std::isfinite(rupees) || std::abs(rupees) >= kMostRupees) {
            return std::nullopt;
        }
        // Rounded, not truncated: 1.15 * 100 comes out just under 115 as a double, and a cast
        // alone would give 114 paise.
        return static_cast<std::int64_t>(std::llround(rupees * 100));
    }
    return value.is_string() ? parse_amount_paise(value.get<std::string>()) : std::nullopt;
}

// Negative amounts pass; only an unreadable or too large one throws.
std::int64_t amount(const json& object, std::string_view name) {
    const json& value = field(object, name);
    const auto paise = paise_of(value);
    if (!paise) {
        throw std::invalid_argument("\"" + std::string(name) + "\" is " + value.dump(-1) +
                                    ", not an amount in rupees");
    }
    return *paise;
}

// Each item's taxable value, in itm_det as GSTR-1 writes most items, or in the item itself as
// it writes those of exports.
std::int64_t items_taxable(const json& object) {
    const json& items = field(object, "itms");
    if (!items.is_array()) {
        throw std::invalid_argument("\"itms\" is not a list");
    }
    // An empty list sums to 0. An item that is not an object has no "txval" to find and so throws.
    std::int64_t paise = 0;
    for (const json& item : items) {
        const auto detail = item.find("itm_det");
        paise += amount(detail != item.end() ? *detail : item, "txval");
    }
    return paise;
}

// Either case is accepted, and the message shows the letter in upper case.
DocumentType note_type(const json& object, std::string_view name) {
    const std::string type = platform::ascii_upper(text(object, name));
    if (type == "C") {
        return DocumentType::credit_note;
    }
    if (type == "D") {
        return DocumentType::debit_note;
    }
    throw std::invalid_argument("\"" + std::string(name) + "\" is \"" + type +
                                "\"; expected C (credit note) or D (debit note)");
}

}  // namespace

// Stops at the first field that fails, so the message names one field even when several are wrong.
Document return_document(const json& object, const ReturnFields& fields) {
    if (!object.is_object()) {
        throw std::invalid_argument("not an object");
    }
    Document document;
    document.number = text(object, fields.number);
    if (document.number.empty()) {
        throw std::invalid_argument("\"" + std::string(fields.number) + "\" is empty");
    }
    const std::string date = text(object, fields.date);
    const auto day = parse_document_date(date);
    if (!day) {
        throw std::invalid_argument("\"" + std::string(fields.date) + "\" is \"" + date +
                                    "\", not a date such as 05-04-2024");
    }
    document.date = *day;
    // Without a type field the document keeps the type that Document starts with.
    if (!fields.type.empty()) {
        document.type = note_type(object, fields.type);
    }
    document.total_paise = amount(object, "val");
    document.taxable_paise =
        fields.taxable_in_items ? items_taxable(object) : amount(object, "txval");
    return document;
}

}  // namespace books
