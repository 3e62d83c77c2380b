#pragma once

#include <string>

#include "platform/db/Command.h"
#include "platform/db/Params.h"

namespace platform::db {

class Database;
class Transaction;

// A stored procedure called with input and output parameters by name.
class StoredProc {
  public:
    StoredProc(Database* db = nullptr, Transaction* tr = nullptr)
        : Database_(db), Transaction_(tr) {}
    virtual ~StoredProc() = default;

    Database* Database_;
    Transaction* Transaction_;
    std::string Name;

    void SetStoredProcName(const std::string& name);
    const std::string& StoredProcName() const { return procName_; }
    // Reading the list loads the procedure's parameters from the database when it has none.
    Params& GetParams();
    Param& ParamByName(const std::string& name) { return GetParams().ByName(name); }

    void Prepare();
    void Unprepare() { command_.Unprepare(); }
    bool Prepared() const { return command_.Prepared(); }
    void ExecProc();

  protected:
    Transaction& Tr();

  private:
    void LoadParams();
    std::string procName_;
    Command command_;
    Params params_;
    std::vector<std::string> inputs_, outputs_;
    bool loaded_ = false;
};

}  // namespace platform::db
