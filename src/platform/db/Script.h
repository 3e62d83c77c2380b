#pragma once

#include <string>
#include <vector>

namespace platform::db {

class Database;
class Transaction;

// Splits an isql-style script into statements: honours SET TERM, skips comments, SET SQL
// DIALECT, CREATE DATABASE, COMMIT and CONNECT lines (the caller owns the connection).
std::vector<std::string> SplitScript(const std::string& script);

// Runs each statement of the script, committing after each one so that later statements see
// the tables of earlier ones.
void ExecuteScript(Database& db, Transaction& tr, const std::string& script);

}  // namespace platform::db
