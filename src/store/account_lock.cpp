#include "store/account_lock.h"

#include <QSqlDatabase>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <future>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/file_lock.h"
#include "store/server_database.h"
#include "store/sql_query.h"
#include "store/store_error.h"

namespace store {

namespace {

class FileAccountLock final : public AccountLock {
  public:
    explicit FileAccountLock(platform::FileLock lock) : lock_(std::move(lock)) {}

  private:
    platform::FileLock lock_;
};

// The lock file's name keeps only plain characters of the account's name, writing any other
// byte as %XX, so no name can reach another folder.
std::filesystem::path lock_file(const std::filesystem::path& database, const std::string& account) {
    std::string name = database.filename().string() + ".lock-";
    for (const char c : account) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
        if (plain) {
            name += c;
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(c));
            name += escaped;
        }
    }
    return database.parent_path() / name;
}

// The same on every machine and build (std::hash is not): 32-bit FNV-1a. Two accounts whose
// names share a key only wait for each other.
std::int32_t account_key(const std::string& account) {
    std::uint32_t hash = 2166136261u;
    for (const char c : account) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    }
    return static_cast<std::int32_t>(hash);
}

QString next_connection_name() {
    static std::atomic<unsigned> count{0};
    return QStringLiteral("ewaybill-account-lock-%1").arg(count.fetch_add(1));
}

class ServerAccountLock final : public AccountLock {
  public:
    // Starts the holder thread; `taken` answers whether it got the lock, or its error.
    ServerAccountLock(const StoreLocation& location, const std::string& account,
                      std::promise<bool> taken)
        : holder_(&ServerAccountLock::hold, this, location, account, std::move(taken)) {}

    ~ServerAccountLock() override {
        {
            const std::lock_guard<std::mutex> guard(mutex_);
            released_ = true;
        }
        wake_.notify_one();
        holder_.join();
    }

  private:
    void hold(StoreLocation location, std::string account, std::promise<bool> taken) {
        const QString connection = next_connection_name();
        try {
            QSqlDatabase db = connect_to_server(connection, location);
            bool got = false;
            {
                SqlQuery query(db, "SELECT pg_try_advisory_lock(:class, :key)",
                               "cannot lock the account");
                query.bind(QStringLiteral(":class"), kLockClassAccount)
                    .bind(QStringLiteral(":key"), account_key(account))
                    .exec();
                got = query.next() && query.value(0).toBool();
            }
            taken.set_value(got);
            if (got) {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [this] { return released_; });
            }
            db.close();  // the session's end drops its advisory locks
        } catch (...) {
            taken.set_exception(std::current_exception());
        }
        QSqlDatabase::removeDatabase(connection);
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    bool released_ = false;
    std::thread holder_;  // last, so that it starts after the members it uses
};

std::unique_ptr<AccountLock> try_take_on_server(const StoreLocation& location,
                                                const std::string& account) {
    std::promise<bool> taken;
    std::future<bool> answer = taken.get_future();
    auto lock = std::make_unique<ServerAccountLock>(location, account, std::move(taken));
    if (!answer.get()) {  // an error is thrown here, and the holder thread has ended
        return nullptr;
    }
    return lock;
}

}  // namespace

std::unique_ptr<AccountLock> AccountLock::try_take(const StoreLocation& location,
                                                   const std::string& account) {
    try {
        if (location.is_server()) {
            return try_take_on_server(location, account);
        }
        auto lock = platform::FileLock::try_lock(lock_file(location.file(), account));
        if (!lock) {
            return nullptr;
        }
        return std::make_unique<FileAccountLock>(std::move(*lock));
    } catch (const StoreError& error) {
        throw StoreError("the record " + location.place() + ": " + error.what());
    } catch (const std::system_error& error) {
        throw StoreError("the record " + location.place() + ": " + error.what());
    }
}

}  // namespace store
