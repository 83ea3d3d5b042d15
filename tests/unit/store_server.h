#pragma once

#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <atomic>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "store/store_location.h"

// The PostgreSQL server that tests/with_postgresql.sh started, and databases of a test's own.

inline int test_server_port() {
    const char* port = std::getenv("EWAYBILL_TEST_PG_PORT");
    return port == nullptr ? 0 : std::atoi(port);
}

inline store::ServerAddress test_server(const std::string& database,
                                        const std::string& user = "postgres") {
    return {user, "127.0.0.1", test_server_port(), database};
}

// Runs one statement on the server's database as its superuser, through a connection apart
// from the store's, and answers its first value as text.
inline std::string run_on_server(const std::string& database, const std::string& statement) {
    static std::atomic<int> count{0};
    const QString name = QStringLiteral("raw-server-%1").arg(count++);
    std::string answer;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(QStringLiteral("127.0.0.1"));
        db.setPort(test_server_port());
        db.setUserName(QStringLiteral("postgres"));
        db.setDatabaseName(QString::fromStdString(database));
        EXPECT_TRUE(db.open()) << db.lastError().text().toStdString();
        QSqlQuery query(db);
        EXPECT_TRUE(query.exec(QString::fromStdString(statement)))
            << statement << ": " << query.lastError().text().toStdString();
        if (query.next()) {
            answer = query.value(0).toString().toStdString();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return answer;
}

// A new, empty database on the test server, dropped at the end of the scope.
class ServerDatabase {
  public:
    explicit ServerDatabase(const std::string& owner = "postgres") {
        static std::atomic<int> count{0};
        name_ = "store_test_" + std::to_string(::getpid()) + "_" + std::to_string(count++);
        run_on_server("postgres", "CREATE DATABASE " + name_ + " OWNER " + owner);
    }
    ~ServerDatabase() { run_on_server("postgres", "DROP DATABASE " + name_ + " WITH (FORCE)"); }
    ServerDatabase(const ServerDatabase&) = delete;
    ServerDatabase& operator=(const ServerDatabase&) = delete;

    const std::string& name() const { return name_; }

  private:
    std::string name_;
};
