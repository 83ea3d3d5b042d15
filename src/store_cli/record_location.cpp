#include "store_cli/record_location.h"

#include <exception>
#include <filesystem>
#include <future>

#include "keyring/password_store.h"
#include "platform/home_folder.h"
#include "settings/config_env.h"
#include "store/record_store.h"
#include "store/store_error.h"

namespace store_cli {

store::StoreLocation record_location(const std::optional<std::string>& db_option) {
    if (db_option) {
        return store::StoreLocation(*db_option);
    }
    const auto data_folder = platform::home_folder() / "Orvane";
    store::StoreLocation location =
        store::store_location(settings::config_env_value(data_folder / "config.env", "STORE_URL"),
                              data_folder / "ewaybill.db");
    if (location.is_server()) {
        // The program's own entry; a keyring out of reach leaves libpq's ~/.pgpass.
        try {
            // The keyring is never asked on the application's thread, which it could block.
            const keyring::PasswordLookup lookup = std::async(std::launch::async, [] {
                                                       return keyring::read_entry("STORE_URL");
                                                   }).get();
            if (lookup.state == keyring::PasswordLookup::State::found) {
                location.set_password(lookup.password);
            }
        } catch (const std::exception&) {
            // No keyring here (no application object or no session bus): ~/.pgpass alone.
        }
    }
    return location;
}

store::StoreLocation existing_record(const std::optional<std::string>& db_option) {
    const store::StoreLocation location = record_location(db_option);
    if (!location.is_server() && !std::filesystem::exists(location.file())) {
        throw store::StoreError("there is no record at " + location.place());
    }
    if (!store::RecordStore::load_driver(location)) {
        throw store::StoreError("the database driver for " + location.place() + " is missing");
    }
    return location;
}

}  // namespace store_cli
