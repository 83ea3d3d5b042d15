#pragma once

#include <QSqlDatabase>

namespace store {

// One unit of work: begun at construction, undone at destruction unless committed.
class Transaction {
  public:
    enum class Mode { read, write };
    Transaction(const QSqlDatabase& database, Mode mode);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit();

  private:
    QSqlDatabase database_;
    bool open_ = true;
};

}  // namespace store
