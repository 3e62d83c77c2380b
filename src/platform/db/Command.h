#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/data/DataSet.h"
#include "platform/db/Owned.h"
#include "platform/db/Params.h"

namespace platform::db {

class Database;
class Transaction;

// One SQL text prepared on a connection: binds values to its "?" positions, converting them to
// what the statement declares, and reads result rows into values.
class Command {
  public:
    Command() = default;
    ~Command();
    Command(const Command&) = delete;
    Command& operator=(const Command&) = delete;

    // The text with ":NAME" parameters; returns the parameter names in order of first use.
    std::vector<std::string> SetText(const std::string& sql);
    // A text whose inputs are "?" only, run with ExecutePositional: its colons (a block's
    // variables) are left as they are.
    void SetPositionalText(const std::string& sql);
    const std::string& Text() const { return text_; }

    void Prepare(Database& db, Transaction& tr);
    void Unprepare();
    bool Prepared() const { return static_cast<bool>(stmt_); }
    bool ReturnsRows() const;
    bool IsProcedureCall() const;

    // The result columns, read once per preparation.
    const std::vector<data::FieldDef>& OutputFields() const;
    std::vector<std::string> InputNames() const { return names_; }
    // The SQL type of each input as the prepared statement declares it ("VARCHAR(40)",
    // "NUMERIC(9,2)", "DATE"...), to declare a block's inputs alike.
    std::vector<std::string> InputTypes() const;

    // Runs a statement without a cursor; output values (procedure results, singleton selects
    // by EXECUTE PROCEDURE) land in out when given.
    void Execute(Transaction& tr, Params& params, std::vector<Value>* out = nullptr);
    // Runs the positional inputs as given, for callers without named parameters.
    void ExecutePositional(Transaction& tr, const std::vector<Value>& inputs,
                           std::vector<Value>* out = nullptr);
    void OpenCursor(Transaction& tr, Params& params);
    bool Fetch(std::vector<Value>& row);
    void CloseCursor();
    // The rows the last execute changed, asked of the server now: a round trip.
    unsigned RowsAffected() const;

  private:
    // The input message for the values, laid out by cachedMeta_.
    std::vector<unsigned char> BuildInput(Transaction& tr, const std::vector<const Value*>& values);
    std::vector<const Value*> Collect(Params& params) const;
    void Run(Transaction& tr, const std::vector<const Value*>& values, std::vector<Value>* out);
    void Decode(Transaction& tr, const unsigned char* buf, std::vector<Value>& row) const;

    std::string text_;
    std::string parsed_;
    std::vector<std::string> names_;
    Database* db_ = nullptr;
    fb::Owned<Firebird::IStatement> stmt_;
    fb::Owned<Firebird::IMessageMetadata> inMeta_;
    fb::Owned<Firebird::IMessageMetadata> outMeta_;
    fb::Owned<Firebird::IResultSet> cursor_;
    // The input layout of the last run, reused while the values travel alike.
    fb::Owned<Firebird::IMessageMetadata> cachedMeta_;
    std::vector<uint64_t> cachedSig_;
    mutable std::vector<data::FieldDef> outputFields_;
    mutable bool outputFieldsRead_ = false;
    Transaction* cursorTr_ = nullptr;
    std::vector<unsigned char> outBuf_;
    unsigned type_ = 0;
};

}  // namespace platform::db
