#pragma once

#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "harvest/table/table_result.h"
#include "store/record_store.h"
#include "store/store_location.h"
#include "store_server.h"

// A folder of the test's own holding the record file, gone after the test.
class StoreScratch : public testing::Test {
  protected:
    void SetUp() override {
        const auto* unit = testing::UnitTest::GetInstance();
        dir_ = std::filesystem::temp_directory_path() /
               ("store_" + std::to_string(unit->random_seed()) + "_" +
                unit->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        path_ = dir_ / "ewaybill.db";
        ASSERT_TRUE(store::RecordStore::load_driver());
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    static std::string read(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // Runs one statement on the file through a connection apart from the store's, and answers
    // its first value as text.
    std::string raw(const std::string& statement) const {
        const QString name = QStringLiteral("raw");
        std::string answer;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(QString::fromStdString(path_.string()));
            EXPECT_TRUE(db.open());
            QSqlQuery query(db);
            EXPECT_TRUE(query.exec(QString::fromStdString(statement))) << statement;
            if (query.next()) {
                answer = query.value(0).toString().toStdString();
            }
        }
        QSqlDatabase::removeDatabase(name);
        return answer;
    }

    std::filesystem::path dir_;
    std::filesystem::path path_;
};

// The same cases against a SQLite file and against a database of their own on the test
// server (run under tests/with_postgresql.sh).
enum class Backend { sqlite, postgresql };

inline std::string backend_name(const testing::TestParamInfo<Backend>& info) {
    return info.param == Backend::sqlite ? "Sqlite" : "Postgresql";
}

class StoreBackends : public StoreScratch, public testing::WithParamInterface<Backend> {
  protected:
    void SetUp() override {
        StoreScratch::SetUp();
        location_ = store::StoreLocation(path_);
        if (GetParam() == Backend::postgresql) {
            ASSERT_NE(test_server_port(), 0) << "run under tests/with_postgresql.sh";
            server_database_.emplace();
            location_ = store::StoreLocation(test_server(server_database_->name()));
            ASSERT_TRUE(store::RecordStore::load_driver(location_));
        }
    }
    void TearDown() override {
        server_database_.reset();
        StoreScratch::TearDown();
    }

    std::string raw(const std::string& statement) const {
        return server_database_ ? run_on_server(server_database_->name(), statement)
                                : StoreScratch::raw(statement);
    }

    // Whether a fetch recorded with the machine's stamp `given` has the stamp it should: that
    // one on SQLite, the server's of a moment ago on PostgreSQL (which runs on this machine).
    bool stamped(std::chrono::sys_seconds actual, std::chrono::sys_seconds given) const {
        if (!server_database_) {
            return actual == given;
        }
        const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
        return actual > now - std::chrono::minutes{5} && actual <= now + std::chrono::seconds{1};
    }

    std::optional<ServerDatabase> server_database_;
    store::StoreLocation location_{std::filesystem::path()};
};

using Cells = std::vector<std::vector<std::string>>;

inline harvest::TableRows to_rows(const Cells& cells) {
    harvest::TableRows rows;
    for (const auto& row : cells) {
        for (const std::string& cell : row) {
            rows.start_cell();
            rows.append_to_cell(cell);
            rows.end_cell(0, cell.size());
        }
        rows.end_row();
    }
    return rows;
}

inline Cells to_cells(const harvest::TableRows& rows) {
    Cells cells;
    for (const harvest::RowView row : rows) {
        cells.emplace_back(row.begin(), row.end());
    }
    return cells;
}

inline harvest::TableResult answer(harvest::TableResult::Kind kind, const Cells& header,
                                   const Cells& rows) {
    return {kind, to_rows(header), to_rows(rows)};
}
