#include "platform/db/Query.h"

#include "platform/db/Database.h"

namespace platform::db {

Query::~Query() {
    try {
        Close();
    } catch (...) {
        // Closing commits retaining; a failure here has nobody to report to.
    }
}

void Query::SetSql(const std::string& text) {
    if (text == command_.Text()) return;
    Close();
    ChangeText(text);
}

void Query::ExecSQL() {
    Prepare();
    command_.Execute(Tr(), params_);
}

void Query::InternalOpen() {
    Prepare();
    Tr().EnsureStarted();
    fieldDefs_ = command_.OutputFields();
    command_.OpenCursor(Tr(), params_);
    std::vector<Value> row;
    // A fetch that fails lets its cursor go; the cursor of a query that could not keep its rows
    // is closed on its next open or with the statement.
    while (command_.Fetch(row)) rows_.emplace_back(row);
    command_.CloseCursor();
    Tr().DataSetOpened();
    counted_ = true;
}

void Query::InternalClose() {
    if (counted_ && Transaction_) {
        counted_ = false;
        Transaction_->DataSetClosed();
    }
}

}  // namespace platform::db
