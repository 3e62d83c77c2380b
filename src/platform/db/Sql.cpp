/*
 * Runs a statement and exposes one row at a time, with column names held apart from the values. A
 * select opens a cursor and has no current row until Next() succeeds, while any other statement
 * leaves its returned values readable at once. Running again or changing the text first closes an
 * open cursor.
 */
#include "platform/db/Sql.h"

#include "platform/db/Database.h"
#include "platform/text/Ansi.h"

namespace platform::db {

void Sql::SetSql(const std::string& text) {
    Close();
    ChangeText(text);
}

void Sql::ExecQuery() {
    Close();
    Prepare();
    Tr().EnsureStarted();
    row_.clear();
    if (command_.ReturnsRows()) {
        columns_.clear();
        for (auto& d : command_.OutputFields()) columns_.push_back(d.name);
        command_.OpenCursor(Tr(), params_);
        // Set after OpenCursor, so a failed open leaves nothing marked for closing. Eof() stays
        // false even for an empty result until Next() reaches the end.
        open_ = true;
        eof_ = false;
    } else {
        std::vector<Value> out;
        command_.Execute(Tr(), params_, &out);
        columns_.clear();
        if (!out.empty())
            for (auto& d : command_.OutputFields()) columns_.push_back(d.name);
        row_ = std::move(out);
        eof_ = row_.empty();
    }
}

bool Sql::Next() {
    if (!open_) return false;
    if (!command_.Fetch(row_)) {
        eof_ = true;
        command_.CloseCursor();
        open_ = false;
        return false;
    }
    return true;
}

void Sql::Close() {
    if (open_) command_.CloseCursor();
    open_ = false;
    eof_ = true;
}

// The first of several equal column names wins. The reference is into row_, which the next fetch
// or execution overwrites.
const Value& Sql::FieldByName(const std::string& name) const {
    for (size_t i = 0; i < columns_.size() && i < row_.size(); ++i)
        if (text::SameText(columns_[i], name)) return row_[i];
    throw Error(Name + ": Field '" + name + "' not found");
}

}  // namespace platform::db
