#include "store_cli/record_location.h"

#include "app/config_env.h"
#include "platform/home_folder.h"

namespace store_cli {

store::StoreLocation record_location(const std::optional<std::string>& db_option) {
    if (db_option) {
        return store::StoreLocation(*db_option);
    }
    const auto data_folder = platform::home_folder() / "Orvane";
    return store::store_location(app::config_env_value(data_folder / "config.env", "STORE_URL"),
                                 data_folder / "ewaybill.db");
}

}  // namespace store_cli
