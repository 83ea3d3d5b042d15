#pragma once

#include <string>

#include "books/column_names.h"
#include "books/register_fields.h"

namespace books {

struct RegisterOptions {
    std::string sheet;        // xlsx: the sheet's name; empty for the first sheet
    ColumnMap map;            // a key of kRegisterColumnKeys → the header of its column
    Side side = Side::sales;  // a purchase register prefers the supplier's document
};

}  // namespace books
