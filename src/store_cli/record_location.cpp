#include "store_cli/record_location.h"

#include "platform/home_folder.h"

namespace store_cli {

std::filesystem::path record_location(const std::optional<std::string>& db_option) {
    if (db_option) {
        return *db_option;
    }
    return platform::home_folder() / "Orvane" / "ewaybill.db";
}

}  // namespace store_cli
