#pragma once

#include <string>
#include <vector>

#include "platform/db/Command.h"
#include "platform/db/Params.h"

namespace platform::db {

class Database;
class Transaction;

// A statement without a kept result set. A select runs as a cursor walked with Next(); it
// does not step to the first row on execution.
class Sql {
public:
    Sql(Database* db = nullptr, Transaction* tr = nullptr) : Database_(db), Transaction_(tr) {}

    Database* Database_;
    Transaction* Transaction_;
    std::string Name;

    void SetSql(const std::string& text);
    const std::string& SqlText() const { return command_.Text(); }
    Params& GetParams() { return params_; }
    Param& ParamByName(const std::string& name) { return params_.ByName(name); }

    void Prepare();
    void Unprepare() { command_.Unprepare(); }
    bool Prepared() const { return command_.Prepared(); }

    void ExecQuery();
    bool Next();  // false at the end of the rows
    bool Eof() const { return eof_; }
    void Close();
    const Value& FieldByName(const std::string& name) const;
    unsigned RowsAffected() const { return command_.RowsAffected(); }

private:
    Transaction& Tr();
    Command command_;
    Params params_;
    std::vector<std::string> columns_;
    std::vector<Value> row_;
    bool eof_ = true;
    bool open_ = false;
};

}  // namespace platform::db
