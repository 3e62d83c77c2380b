#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/db/Error.h"
#include "platform/db/Owned.h"

namespace platform::db {

class Transaction;

// Firebird's client closes every connection of the process when SIGINT or SIGTERM arrives. While
// a receiver is set, those signals call it instead (from the client's own thread) and the
// connections stay open; nullptr gives the client its behaviour back.
void InterceptShutdownSignals(void (*receiver)());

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
    // Rolls back what the default transaction left uncommitted, then disconnects.
    void Close();
    bool Connected() const { return static_cast<bool>(attachment_); }

    // Creates a new dialect-1 database file and leaves it connected.
    void CreateDatabase();

    Firebird::IAttachment* Attachment() const;

    // Prepared statements kept by SQL text, so reopening a query does not prepare it again. The
    // caller owns the statement it acquires until it hands it back.
    Firebird::IStatement* AcquireStatement(Transaction& tr, const std::string& sql);
    void ReleaseStatement(const std::string& sql, Firebird::IStatement* stmt);

  private:
    std::vector<unsigned char> BuildDpb(bool forCreate) const;
    void Attach(bool create);
    void DropCache();

    fb::Owned<Firebird::IAttachment> attachment_;
    std::unordered_multimap<std::string, fb::Owned<Firebird::IStatement>> cache_;
};

// Read committed, record versions, no wait, read-write (unless ReadOnlySnapshot). A scope:
// destroying an active transaction rolls it back, so only work committed on purpose is kept.
class Transaction {
  public:
    explicit Transaction(Database* db = nullptr) : DefaultDatabase(db) {}
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    Database* DefaultDatabase;
    // A reader's transaction: one consistent view of the books (snapshot), read only, so it
    // writes nothing and makes no writer wait. Takes effect at the next start.
    bool ReadOnlySnapshot = false;

    void StartTransaction();
    void Commit();
    void CommitRetaining();
    void Rollback();
    // Undoes the work since the last commit and keeps the transaction and what is open on it.
    void RollbackRetaining();
    bool InTransaction() const { return static_cast<bool>(handle_); }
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
    fb::Owned<Firebird::ITransaction> handle_;
    int openDataSets_ = 0;
};

}  // namespace platform::db
