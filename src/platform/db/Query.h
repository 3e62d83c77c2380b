#pragma once

#include <string>

#include "platform/data/DataSet.h"
#include "platform/db/Statement.h"

namespace platform::db {

// A select whose rows are all fetched into memory when it opens.
class Query : public data::DataSet, public Statement {
  public:
    Query(Database* db = nullptr, Transaction* tr = nullptr) : Statement(db, tr) {}
    ~Query() override;

    // Changing the text closes the query and drops its preparation.
    void SetSql(const std::string& text);
    // Runs a statement that returns no rows.
    void ExecSQL();

  protected:
    void InternalOpen() override;
    void InternalClose() override;

  private:
    bool counted_ = false;
};

}  // namespace platform::db
