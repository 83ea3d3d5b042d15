#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "books/document.h"

namespace books {

// The names a return gives one kind of document's fields.
struct ReturnFields {
    std::string_view number;  // "inum"
    std::string_view date;    // "idt"
    std::string_view type;    // "ntty" for notes; empty for invoices
    // The taxable value: a field of the document ("txval"), or the sum over its items.
    bool taxable_in_items = true;
};

// One invoice or note of a return, read into a Document (its GSTIN left for the caller).
// Throws std::invalid_argument saying which field is missing or unreadable.
Document return_document(const nlohmann::json& object, const ReturnFields& fields);

}  // namespace books
