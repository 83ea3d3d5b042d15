#pragma once

#include <filesystem>
#include <string>

#include "harvest/table/table_result.h"

namespace portal {
class Pauser;
}

namespace flow {

class BrowserHolder;
class DiagnosisPages;

// The browser can no longer be reached: the chunk's attempts stop, and the program ends.
struct BrowserLost {};

// One date chunk of a report page: the dates typed, Go, the export downloaded and read, in up
// to three attempts. Flow threads only; it keeps no state of its own.
class ChunkExport {
  public:
    ChunkExport(BrowserHolder& browser, portal::Pauser& pauser, DiagnosisPages& diagnosis);

    // The table, the no-record answer, or a failure once every attempt failed or had its date
    // range refused. Throws harvest::SessionEnded when the portal shows its login page, and
    // BrowserLost. The export is looked for in `data_folder` and ~/Downloads.
    harvest::TableResult fetch(const std::string& start_dt, const std::string& end_dt,
                               const std::filesystem::path& data_folder);

  private:
    BrowserHolder& browser_;
    portal::Pauser& pauser_;
    DiagnosisPages& diagnosis_;
};

}  // namespace flow
