#pragma once

#include <string>
#include <vector>

#include "platform/db/Statement.h"

namespace platform::db {

// A statement without a kept result set. A select runs as a cursor walked with Next(); it
// does not step to the first row on execution.
class Sql : public Statement {
  public:
    Sql(Database* db = nullptr, Transaction* tr = nullptr) : Statement(db, tr) {}

    std::string Name;

    void SetSql(const std::string& text);
    void ExecQuery();
    bool Next();  // false at the end of the rows
    bool Eof() const { return eof_; }
    void Close();
    const Value& FieldByName(const std::string& name) const;
    unsigned RowsAffected() const { return command_.RowsAffected(); }

  private:
    std::vector<std::string> columns_;
    std::vector<Value> row_;
    bool eof_ = true;
    bool open_ = false;
};

}  // namespace platform::db
