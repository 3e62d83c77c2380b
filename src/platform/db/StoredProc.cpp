/*
 * Calls a stored procedure by first reading its parameter list from the system tables, then
 * building an EXECUTE PROCEDURE text from the inputs. The list is loaded once per procedure name,
 * on first use, and needs both the database and the transaction. After a run the returned values
 * are stored in the output parameters.
 */
#include "platform/db/StoredProc.h"

#include "platform/db/Database.h"
#include "platform/db/Sql.h"
#include "platform/text/Ansi.h"

namespace platform::db {

void StoredProc::SetStoredProcName(const std::string& name) {
    if (name == procName_) return;
    command_.Unprepare();
    procName_ = name;
    params_.Clear();
    inputs_.clear();
    outputs_.clear();
    loaded_ = false;
}

Transaction& StoredProc::Tr() {
    if (!Transaction_) throw Error(Name + ": no transaction");
    return *Transaction_;
}

Params& StoredProc::GetParams() {
    if (!loaded_) LoadParams();
    return params_;
}

void StoredProc::LoadParams() {
    if (!Database_) throw Error(Name + ": no database");
    Sql q(Database_, Transaction_);
    q.SetSql(
        "SELECT RDB$PARAMETER_NAME, RDB$PARAMETER_TYPE FROM RDB$PROCEDURE_PARAMETERS "
        "WHERE RDB$PROCEDURE_NAME = :NAME ORDER BY RDB$PARAMETER_TYPE, RDB$PARAMETER_NUMBER");
    // Firebird stores unquoted names in upper case, so the lookup folds the name to match.
    q.ParamByName("NAME").SetAsString(text::UpperCase(procName_));
    q.ExecQuery();
    params_.Clear();
    inputs_.clear();
    outputs_.clear();
    while (q.Next()) {
        // System table names can come padded with blanks.
        std::string name = text::Trim(data::ValueToString(q.FieldByName("RDB$PARAMETER_NAME")));
        bool output = data::ValueToInt(q.FieldByName("RDB$PARAMETER_TYPE")) == 1;
        params_.Add(name, output ? ParamDirection::Output : ParamDirection::Input);
        (output ? outputs_ : inputs_).push_back(name);
    }
    // Reached only when the whole list was read, so a failed load is tried again on next use.
    loaded_ = true;
    std::string sql = "EXECUTE PROCEDURE " + procName_;
    // Inputs A and B give "EXECUTE PROCEDURE P :A, :B"; without inputs no list follows the name.
    for (size_t i = 0; i < inputs_.size(); ++i) sql += (i ? ", :" : " :") + inputs_[i];
    command_.SetText(sql);
}

void StoredProc::Prepare() {
    if (!loaded_) LoadParams();
    command_.Prepare(*Database_, Tr());
}

void StoredProc::ExecProc() {
    Prepare();
    std::vector<Value> out;
    command_.Execute(Tr(), params_, &out);
    // Values are matched by position, which relies on the query's order by parameter number.
    for (size_t i = 0; i < outputs_.size() && i < out.size(); ++i)
        params_.ByName(outputs_[i]).SetValue(out[i]);
}

}  // namespace platform::db
