#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "books/document_date.h"
#include "books/register_rows.h"
#include "books/zip_xml.h"

namespace books {

// An xlsx workbook opened to read a sheet's rows: its workbook part read for the sheets, their
// parts and the date system.
class XlsxWorkbook {
  public:
    // Throws RegisterError for a damaged zip, a zip that holds no workbook and a workbook
    // without sheets.
    explicit XlsxWorkbook(const std::filesystem::path& file);

    DateSystem date_system() const { return date_system_; }

    // Streams the rows of the first sheet when `sheet` is empty, else of the sheet of that
    // name (see SheetRows). Throws RegisterError for a sheet name that is not there.
    void read_rows(const std::string& sheet, const RowSink& sink,
                   const std::function<void(std::size_t)>& rows_hint) const;

  private:
    struct SheetEntry {
        std::string name;
        std::string relationship;
    };
    struct Relationship {
        std::string id;
        std::string target;
        std::string type;
    };

    void read_workbook_part();
    void read_relationships();
    std::string sheet_member(const std::string& wanted) const;
    std::string shared_strings_member() const;

    ZipArchive zip_;
    std::vector<SheetEntry> sheets_;
    std::vector<Relationship> relationships_;
    DateSystem date_system_ = DateSystem::from_1900;
};

}  // namespace books
