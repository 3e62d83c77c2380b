#pragma once

#include <string>

#include "platform/data/DataSet.h"
#include "platform/db/Command.h"
#include "platform/db/Params.h"

namespace platform::db {

class Database;
class Transaction;

// A select whose rows are all fetched into memory when it opens.
class Query : public data::DataSet {
public:
    Query(Database* db = nullptr, Transaction* tr = nullptr) : Database_(db), Transaction_(tr) {}
    ~Query() override;

    Database* Database_;
    Transaction* Transaction_;

    // Changing the text closes the query and drops its preparation.
    void SetSql(const std::string& text);
    const std::string& SqlText() const { return command_.Text(); }
    Params& GetParams() { return params_; }
    Param& ParamByName(const std::string& name) { return params_.ByName(name); }

    void Prepare();
    void Unprepare() { command_.Unprepare(); }
    bool Prepared() const { return command_.Prepared(); }
    // Runs a statement that returns no rows.
    void ExecSQL();

protected:
    void InternalOpen() override;
    void InternalClose() override;
    Transaction& Tr();

private:
    Command command_;
    Params params_;
    bool counted_ = false;
};

}  // namespace platform::db
