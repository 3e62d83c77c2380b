#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/db/Error.h"

namespace Firebird {
class IAttachment;
class ITransaction;
class IStatement;
}  // namespace Firebird

namespace platform::db {

class Transaction;

// A connection. The name goes to the client unchanged: a plain path opens the file with the
// embedded engine, "host:/path" goes through a server. SQL dialect 1, no character set.
class Database {
public:
    Database();
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    std::string DatabaseName;
    // "name=value" lines: user_name, password, lc_ctype, sql_role_name.
    std::vector<std::string> Params;
    int SQLDialect = 1;
    Transaction* DefaultTransaction = nullptr;

    void Open();
    void Close();
    bool Connected() const { return attachment_ != nullptr; }

    // Creates a new dialect-1 database file and leaves it connected.
    void CreateDatabase();

    Firebird::IAttachment* Attachment() const;

    // Prepared statements kept by SQL text, so reopening a query does not prepare it again.
    Firebird::IStatement* AcquireStatement(Transaction& tr, const std::string& sql);
    void ReleaseStatement(const std::string& sql, Firebird::IStatement* stmt);

private:
    std::vector<unsigned char> BuildDpb(bool forCreate) const;
    void Attach(bool create);
    void DropCache();

    Firebird::IAttachment* attachment_ = nullptr;
    std::unordered_multimap<std::string, Firebird::IStatement*> cache_;
};

// Read committed, record versions, no wait, read-write.
class Transaction {
public:
    explicit Transaction(Database* db = nullptr) : DefaultDatabase(db) {}
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    Database* DefaultDatabase;

    void StartTransaction();
    void Commit();
    void CommitRetaining();
    void Rollback();
    // Undoes the work since the last commit and keeps the transaction and what is open on it.
    void RollbackRetaining();
    bool InTransaction() const { return handle_ != nullptr; }
    // Starts the transaction when it is not active; statements call it before running.
    void EnsureStarted() {
        if (!handle_) StartTransaction();
    }

    Firebird::ITransaction* Handle() const;

    // Data sets open on it; when the last one closes, pending work is committed (retaining).
    void DataSetOpened() { ++openDataSets_; }
    void DataSetClosed();

private:
    friend class Database;
    void Forget();
    Firebird::ITransaction* handle_ = nullptr;
    int openDataSets_ = 0;
};

}  // namespace platform::db
