/*
 * Writes a workbook and then a CSV file under temporary names and puts both in place only at the
 * end, so an exception from either callback comes before any commit.
 */
#include "reconcile/file_pair.h"

#include "harvest/output/replacement_file.h"
#include "harvest/output/replacing_file.h"

namespace reconcile {

void write_file_pair(const std::filesystem::path& csv,
                     const std::function<void(harvest::CsvWriter&)>& rows,
                     const std::filesystem::path& workbook,
                     const std::function<void(TypedWorkbook&)>& sheets) {
    harvest::ReplacingFile workbook_file(workbook);
    {
        // The block ends the workbook object's life before its file is committed.
        TypedWorkbook book(workbook_file.temporary());
        sheets(book);
        book.close();
    }
    harvest::ReplacementFile csv_file(csv);
    harvest::CsvWriter writer([&csv_file](std::string_view bytes) { csv_file.write(bytes); });
    writer.write_preamble();
    rows(writer);
    writer.flush();
    csv_file.finish();
    workbook_file.commit();
    csv_file.commit();
}

}  // namespace reconcile
