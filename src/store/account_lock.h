#pragma once

#include <memory>
#include <string>

#include "store/store_location.h"

namespace store {

// One account fetched by one run at a time, on any machine that shares the record.
// On PostgreSQL it is a session advisory lock on a key made from the account's name, held by
// a connection of its own; on SQLite an exclusive lock on a file beside the database
// ("ewaybill.db.lock-GSTUSER01"). Both go when the object goes, and when the process dies.
//
// The object may be made on one thread and destroyed on another: Qt binds a database
// connection to the thread that opened it, so the PostgreSQL connection lives on a small
// thread of the lock's own, which ends with it.
class AccountLock {
  public:
    // Takes the account's lock without waiting: the lock, or nullptr when another run holds
    // it. A StoreError naming the place when it cannot be asked for (a server that cannot be
    // reached, a folder that cannot be written). For a server, load the driver first (see
    // RecordStore::load_driver).
    static std::unique_ptr<AccountLock> try_take(const StoreLocation& location,
                                                 const std::string& account);
    virtual ~AccountLock() = default;
    AccountLock(const AccountLock&) = delete;
    AccountLock& operator=(const AccountLock&) = delete;

  protected:
    AccountLock() = default;
};

}  // namespace store
