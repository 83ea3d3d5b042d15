/*
 * Takes an account's lock in one of two ways, chosen by whether the record is on a server. The
 * file way locks a file named after the database and the account. The server way opens a new
 * connection, commits the account's row in a short transaction, then locks that row in a second
 * one that stays open as long as the returned object. On failure the connection is removed again,
 * and try_take adds the record's place to the error.
 */
#include "store/account_lock.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <atomic>
#include <cstdio>
#include <system_error>
#include <utility>

#include "platform/file_lock.h"
#include "store/server_database.h"
#include "store/sql_query.h"
#include "store/store_error.h"
#include "store/transaction.h"

namespace store {

namespace {

class FileAccountLock final : public AccountLock {
  public:
    FileAccountLock(platform::FileLock lock, std::filesystem::path file)
        : lock_(std::move(lock)), file_(std::move(file)) {}
    bool held() override { return lock_.still_at(file_); }

  private:
    platform::FileLock lock_;
    std::filesystem::path file_;
};

// The lock file's name keeps only plain characters of the account's name, writing any other
// byte as %XX, so no name can reach another folder.
std::filesystem::path lock_file(const std::filesystem::path& database, const std::string& account) {
    std::string name = database.filename().string() + ".lock-";
    // A % in the account is escaped too, so different accounts give different names: "A/B" becomes
    // "A%2FB", and "A%2FB" becomes "A%252FB".
    for (const char c : account) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
        if (plain) {
            name += c;
        } else {
            // Room for the percent sign, two hex digits and the closing zero. Without the unsigned
            // char cast a negative char would print as more than two digits and be cut short.
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(c));
            name += escaped;
        }
    }
    return database.parent_path() / name;
}

QString next_connection_name() {
    // Qt's connection names are shared by the whole process, and adding a name in use replaces
    // that connection, so each call needs a fresh number.
    static std::atomic<unsigned> count{0};
    return QStringLiteral("ewaybill-account-lock-%1").arg(count.fetch_add(1));
}

// PostgreSQL's answer to a row lock taken with NOWAIT that another transaction holds.
const QString kLockNotAvailable = QStringLiteral("55P03");

// The connection goes with its name; no handle of it may be left.
void drop_connection(const QString& connection) {
    {
        QSqlDatabase db = QSqlDatabase::database(connection, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
}

class ServerAccountLock final : public AccountLock {
  public:
    ServerAccountLock(QString connection, QSqlDatabase db, std::string account)
        : connection_(std::move(connection)), db_(std::move(db)), account_(std::move(account)) {}
    ~ServerAccountLock() override {
        db_.close();  // the transaction's end releases the row
        // Qt wants no handle left when the name is removed, and this member would otherwise
        // outlive the call below.
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(connection_);
    }
    // A lost connection, or a transaction the server ended, fails here.
    bool held() override {
        QSqlQuery query(db_);
        query.prepare(QStringLiteral("SELECT account FROM account_locks WHERE account = :account"));
        query.bindValue(QStringLiteral(":account"), QString::fromStdString(account_));
        // Runs inside the transaction that holds the row, so an answer shows that this transaction
        // is still alive.
        return query.exec() && query.next();
    }

  private:
    QString connection_;
    QSqlDatabase db_;
    std::string account_;
};

// The account's row, made once by whichever run comes first; the tables' lock keeps two runs
// from making the table at once.
void make_account_row(const QSqlDatabase& db, const QString& account) {
    Transaction transaction(db, Transaction::Mode::write);
    SqlQuery(db, "SELECT pg_advisory_xact_lock(:class, 0)", "cannot lock the account")
        .bind(QStringLiteral(":class"), kLockClassMigration)
        .exec();
    run_statement(db, "CREATE TABLE IF NOT EXISTS account_locks (account TEXT PRIMARY KEY)",
                  "cannot lock the account");
    SqlQuery(db, "INSERT INTO account_locks (account) VALUES (:account) ON CONFLICT DO NOTHING",
             "cannot lock the account")
        .bind(QStringLiteral(":account"), account)
        .exec();
    // The commit also ends the advisory lock. Held as long as the account lock, it would make
    // other runs wait instead of being refused at once.
    transaction.commit();
}

std::unique_ptr<AccountLock> try_take_on_server(const StoreLocation& location,
                                                const std::string& account) {
    const QString connection = next_connection_name();
    const QString name = QString::fromStdString(account);
    try {
        QSqlDatabase db = connect_to_server(connection, location);
        make_account_row(db, name);
        // This transaction must outlive the function, so no Transaction object guards it; it ends
        // when the lock object closes the connection. FOR UPDATE can lock only a row that exists,
        // so make_account_row comes first.
        run_statement(db, "BEGIN", "cannot lock the account");
        QSqlQuery lock(db);
        lock.prepare(QStringLiteral(
            "SELECT account FROM account_locks WHERE account = :account FOR UPDATE NOWAIT"));
        lock.bindValue(QStringLiteral(":account"), name);
        if (lock.exec() && lock.next()) {
            // Frees the result only; the row lock belongs to the transaction and stays.
            lock.finish();
            return std::make_unique<ServerAccountLock>(connection, std::move(db), account);
        }
        // Copied before the query is replaced; both handles must then be let go before the name is
        // removed.
        const QSqlError error = lock.lastError();
        lock = QSqlQuery();
        db = QSqlDatabase();
        drop_connection(connection);
        if (error.nativeErrorCode() == kLockNotAvailable) {
            return nullptr;
        }
        throw StoreError("cannot lock the account: " + error.text().toStdString());
    } catch (const StoreError&) {
        // Unwinding has destroyed db and lock by now, so they no longer hold the connection. The
        // throw above passes through here too.
        drop_connection(connection);
        throw;
    }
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
        return std::make_unique<FileAccountLock>(std::move(*lock),
                                                 lock_file(location.file(), account));
    } catch (const StoreError& error) {
        throw StoreError("the record " + location.place() + ": " + error.what());
    } catch (const std::system_error& error) {
        throw StoreError("the record " + location.place() + ": " + error.what());
    }
}

}  // namespace store
