#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>

#include "books/register_rows.h"

namespace books {

// Streams the rows of one sheet of an xlsx workbook to `sink`: the first sheet when `sheet` is
// empty, else the sheet of that name. Cells go to the column their reference names; shared and
// inline strings as their text, booleans as TRUE or FALSE, numbers (dates too, as serials) as
// written. `rows_hint` hears the sheet's own count of its rows first, when it gives one.
// Throws RegisterError for a damaged zip, a zip that holds no workbook, a workbook without
// sheets and a sheet name that is not there.
void read_xlsx_rows(const std::filesystem::path& file, const std::string& sheet,
                    const RowSink& sink, const std::function<void(std::size_t)>& rows_hint);

}  // namespace books
