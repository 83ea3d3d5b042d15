#pragma once

#include <memory>
#include <string>

#include "store/store_location.h"

namespace store {

// One account fetched by one run at a time, on any machine that shares the record.
// On PostgreSQL it is the lock on the account's own row of the table account_locks, in a
// transaction held open by a connection of its own, so two names never share a lock; on SQLite
// an exclusive lock on a file beside the database ("ewaybill.db.lock-GSTUSER01"). Both go when
// the object goes, when its connection is lost and when the process dies. The object may be
// made on one thread and used or destroyed on others, one at a time.
class AccountLock {
  public:
    // Takes the account's lock without waiting: the lock, or nullptr when another run holds
    // it. A StoreError naming the place when it cannot be asked for (a server that cannot be
    // reached, a folder that cannot be written). For a server, load the driver first (see
    // RecordStore::load_driver).
    static std::unique_ptr<AccountLock> try_take(const StoreLocation& location,
                                                 const std::string& account);
    virtual ~AccountLock() = default;
    // Whether the lock is still held: its connection answers, or its file is still there.
    virtual bool held() = 0;
    AccountLock(const AccountLock&) = delete;
    AccountLock& operator=(const AccountLock&) = delete;

  protected:
    AccountLock() = default;
};

}  // namespace store
