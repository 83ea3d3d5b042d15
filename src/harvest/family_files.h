#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "harvest/chunk_answers.h"
#include "harvest/output/csv_writer.h"
#include "harvest/output/workbook_sheet.h"

namespace harvest {

// "ewaybill_{direction}.partial.csv": the rows of a harvest that ended early.
std::string partial_file_name(const std::string& direction);

// A family's header and rows, chunks in date order, as a CSV file or a workbook whose one
// sheet is named after the family. Both replace the file whole; failures throw.
void write_family_csv(const ChunkAnswers& answers, std::size_t family,
                      const std::filesystem::path& path);
// What write_family_csv writes after the preamble, for the chunks with data rows whose
// headers are `headers`, in date order: the file's header made of theirs, then each chunk's
// rows under it. rows_of(i) is asked for the i-th chunk's rows once, in order, and only while
// they are written, so a caller may hold one chunk's rows at a time.
void write_family_rows(CsvWriter& writer, std::span<const RowView> headers,
                       const std::function<const TableRows&(std::size_t part)>& rows_of);
std::vector<RefusedCell> write_family_workbook(const ChunkAnswers& answers, std::size_t family,
                                               const std::filesystem::path& path);

}  // namespace harvest
