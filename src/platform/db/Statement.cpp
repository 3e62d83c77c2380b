/*
 * Guards the pointers to database and transaction, throwing Error when one needed for preparing or
 * running is null.
 */
#include "platform/db/Statement.h"

#include "platform/db/Database.h"

namespace platform::db {

Transaction& Statement::Tr() {
    if (!Transaction_) throw Error("Statement has no transaction");
    return *Transaction_;
}

void Statement::Prepare() {
    if (!Database_) throw Error("Statement has no database");
    command_.Prepare(*Database_, Tr());
}

}  // namespace platform::db
