#pragma once

#include <optional>
#include <string>

#include "store/store_location.h"

namespace store_cli {

// The one place that chooses which record the command reads: the --db file when given, else
// the server STORE_URL names (the environment's, else ~/Orvane/config.env's), else the record
// in the data folder, ~/Orvane/ewaybill.db. A server's password is the keyring's entry of
// service ewaybill, key STORE_URL, as the program's, else libpq's ~/.pgpass.
// Throws store::StoreUrlError for a STORE_URL that cannot be used.
store::StoreLocation record_location(const std::optional<std::string>& db_option);

// The same, for a read, which never creates a record file where there is none: throws
// store::StoreError when there is no such file or its database driver is missing.
store::StoreLocation existing_record(const std::optional<std::string>& db_option);

}  // namespace store_cli
