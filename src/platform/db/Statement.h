#pragma once

#include <string>

#include "platform/db/Command.h"
#include "platform/db/Params.h"

namespace platform::db {

class Database;
class Transaction;

// What statements and queries share: their connection, their SQL text with its named
// parameters, and its preparation.
class Statement {
  public:
    Statement(Database* db, Transaction* tr) : Database_(db), Transaction_(tr) {}

    Database* Database_;
    Transaction* Transaction_;

    const std::string& SqlText() const { return command_.Text(); }
    Params& GetParams() { return params_; }
    Param& ParamByName(const std::string& name) { return params_.ByName(name); }

    void Prepare();
    void Unprepare() { command_.Unprepare(); }
    bool Prepared() const { return command_.Prepared(); }

  protected:
    // Takes a new text; parameters whose names survive keep their values.
    void ChangeText(const std::string& text) { params_.Reset(command_.SetText(text)); }
    Transaction& Tr();

    Command command_;
    Params params_;
};

}  // namespace platform::db
