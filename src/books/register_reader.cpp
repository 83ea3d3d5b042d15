/*
 * Reads registers into documents, choosing the path by the kind register_kind finds in the
 * content. JSON goes straight to read_return_json, while CSV and xlsx rows are pushed into a
 * RegisterBuilder, whose finish gives the documents. An error in one of several files throws away
 * what the others gave.
 */
#include "books/register_reader.h"

#include "books/csv_rows.h"
#include "books/register_builder.h"
#include "books/register_kind.h"
#include "books/return_json.h"
#include "books/xlsx_workbook.h"

namespace books {

std::vector<Document> read_register(const std::filesystem::path& file,
                                    const RegisterOptions& options) {
    const RegisterKind kind = register_kind(file);
    if (kind == RegisterKind::json) {
        return read_return_json(file, options.side);
    }
    if (kind == RegisterKind::csv) {
        RegisterBuilder builder(file, kind, options, std::nullopt);
        // The file is gone through once to count lines and again for its rows, so that room is set
        // aside beforehand.
        builder.reserve(count_csv_lines(file));
        read_csv_rows(file, [&](const RegisterRow& row) { builder.row(row); });
        return builder.finish();
    }
    // Opened before the builder, which needs the date system at construction.
    const XlsxWorkbook workbook(file);
    RegisterBuilder builder(file, kind, options, workbook.date_system());
    workbook.read_rows(
        options.sheet, [&](const RegisterRow& row) { builder.row(row); },
        [&](std::size_t rows) { builder.reserve(rows); });
    return builder.finish();
}

std::vector<Document> read_registers(const std::vector<std::filesystem::path>& files,
                                     const RegisterOptions& options) {
    // A single file's list is returned as it is, without moving each document.
    if (files.size() == 1) {
        return read_register(files.front(), options);
    }
    std::vector<Document> all;
    for (std::size_t f = 0; f < files.size(); ++f) {
        std::vector<Document> documents = read_register(files[f], options);
        all.reserve(all.size() + documents.size());
        for (Document& document : documents) {
            // The index in `files`, from 0; documents keep the order of the files.
            document.source_file = static_cast<std::uint32_t>(f);
            all.push_back(std::move(document));
        }
    }
    return all;
}

}  // namespace books
