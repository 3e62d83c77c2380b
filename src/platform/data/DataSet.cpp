/*
 * Holds a table's rows in memory with a cursor, a buffer for the record being edited and notices
 * to listeners. Open fills the rows through InternalOpen and builds the Field objects. A Field
 * reads the edit buffer while inserting or editing and the unpacked current row otherwise, and it
 * writes to the buffer alone until Post packs that into rows_. Moving the cursor posts a pending
 * record first. Code that changes rows_ must call RowsChanged, or reads return the old row.
 */
#include "platform/data/DataSet.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "platform/text/Ansi.h"

namespace platform::data {

using text::SameText;

// ---------------------------------------------------------------- Field

Field::Field(DataSet& owner, int index, FieldDef def)
    : DisplayLabel(def.name), owner_(owner), index_(index), def_(std::move(def)) {
    if (IsNumeric()) Align = Alignment::Right;
}

bool Field::IsNumeric() const {
    switch (def_.type) {
        case FieldType::SmallInt:
        case FieldType::Integer:
        case FieldType::LargeInt:
        case FieldType::Float:
        case FieldType::Numeric:
            return true;
        default:
            return false;
    }
}

const Value& Field::AsValue() const {
    // The reference points into the edit buffer or the unpacked row, so copy the value before
    // moving the cursor or posting.
    return owner_.CurrentValue(index_);
}

bool Field::IsNull() const {
    return data::IsNull(AsValue());
}

Value Field::Convert(const Value& v) const {
    // Null passes for every type, which is how Clear empties a field.
    if (data::IsNull(v)) return v;
    switch (def_.type) {
        case FieldType::SmallInt: {
            int64_t i = ValueToInt(v);
            // Checked before storing, so 40000 in a 16-bit field throws instead of wrapping round.
            if (i < -32768 || i > 32767)
                throw DataError(std::to_string(i) + " is not a valid value for field '" +
                                def_.name + "'");
            return Value{i};
        }
        case FieldType::Integer: {
            int64_t i = ValueToInt(v);
            if (i < INT32_MIN || i > INT32_MAX)
                throw DataError(std::to_string(i) + " is not a valid value for field '" +
                                def_.name + "'");
            return Value{i};
        }
        case FieldType::LargeInt:
        case FieldType::Boolean:
            return Value{ValueToInt(v)};
        case FieldType::Float:
        case FieldType::Numeric:
            return Value{ValueToFloat(v)};
        case FieldType::DateTime:
        case FieldType::Date:
        case FieldType::Time:
            return Value{ValueToDateTime(v)};
        case FieldType::String: {
            std::string s = ValueToString(v);
            // Size 3 turns "Madrid" into "Mad"; size 0 means no limit.
            if (def_.size > 0 && static_cast<int>(s.size()) > def_.size)
                s.resize(static_cast<size_t>(def_.size));
            return Value{std::move(s)};
        }
        case FieldType::Blob:
            return Value{ValueToString(v)};
    }
    return v;
}

void Field::SetValue(const Value& v) {
    if (owner_.State() != DataSetState::Insert && owner_.State() != DataSetState::Edit)
        throw DataError("Dataset not in edit or insert mode");
    // Conversion comes first: if it throws, the buffer keeps its old value and no listener is
    // told.
    owner_.SetCurrentValue(index_, Convert(v));
    owner_.NotifyRecordChanged(this);
}

// ---------------------------------------------------------------- DataSource

DataSource::~DataSource() {
    // Takes this source off the data set's list, which would otherwise keep a pointer to a
    // destroyed object.
    SetDataSet(nullptr);
}

void DataSource::SetDataSet(DataSet* ds) {
    if (ds == dataSet_) return;
    // Both sides hold plain pointers to each other, so the old set must forget this source before
    // the new one learns of it.
    if (dataSet_) {
        auto& v = dataSet_->sources_;
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
    }
    dataSet_ = ds;
    if (dataSet_) dataSet_->sources_.push_back(this);
    // Links are told even when the new set is null, so that they can show themselves empty.
    Notify([](DataLink& l) { l.ActiveChanged(); });
}

void DataSource::AddLink(DataLink* link) {
    if (std::find(links_.begin(), links_.end(), link) == links_.end()) links_.push_back(link);
}

void DataSource::RemoveLink(DataLink* link) {
    links_.erase(std::remove(links_.begin(), links_.end(), link), links_.end());
}

// ---------------------------------------------------------------- DataSet

namespace {
// One atomic counter serves all sets, so a remembered number never matches a different set, even
// with sets made on several threads.
uint64_t NewLayout() {
    static std::atomic<uint64_t> next{1};
    return next++;
}
}  // namespace

DataSet::DataSet() : layout_(NewLayout()) {}

DataSet::~DataSet() {
    // Sources may outlive the set; their pointer is cleared directly, without notifying their
    // links.
    for (DataSource* s : sources_) s->dataSet_ = nullptr;
}

void DataSet::AddFieldDef(const std::string& name, FieldType type, int size) {
    fieldDefs_.push_back(FieldDef{name, type, size, false});
}

void DataSet::CreateFields() {
    // Keep existing Field objects (and their display settings) when the layout is unchanged.
    bool same = fields_.size() == fieldDefs_.size();
    for (size_t i = 0; same && i < fields_.size(); ++i)
        same = fields_[i]->FieldName() == fieldDefs_[i].name &&
               fields_[i]->DataType() == fieldDefs_[i].type;
    if (same) return;
    // Pointers and references to the old Field objects die here, including those in porNombre_,
    // which is why both are emptied together.
    fields_.clear();
    porNombre_.clear();
    layout_ = NewLayout();
    for (size_t i = 0; i < fieldDefs_.size(); ++i) {
        fields_.push_back(std::make_unique<Field>(*this, static_cast<int>(i), fieldDefs_[i]));
        // emplace keeps the first entry: with two columns of the same name, a search by name finds
        // the first and the second is reached by index.
        porNombre_.emplace(text::UpperCase(fieldDefs_[i].name), fields_.back().get());
    }
}

void DataSet::Open() {
    if (Active()) return;
    DoBeforeOpen();
    rows_.clear();
    RowsChanged();
    // InternalOpen may supply the field definitions, so the fields are built after it. The state
    // changes only afterwards: if reading throws, the set stays inactive.
    InternalOpen();
    CreateFields();
    state_ = DataSetState::Browse;
    current_ = rows_.empty() ? -1 : 0;
    bof_ = true;
    eof_ = rows_.empty();
    NotifyLinks(&DataLink::ActiveChanged);
    DoAfterOpen();
}

void DataSet::Close() {
    if (!Active()) return;
    DoBeforeClose();
    // Closing discards a record being edited; it does not post it.
    if (state_ == DataSetState::Insert || state_ == DataSetState::Edit) buffer_.clear();
    InternalClose();
    rows_.clear();
    RowsChanged();
    current_ = -1;
    eof_ = bof_ = true;
    state_ = DataSetState::Inactive;
    NotifyLinks(&DataLink::ActiveChanged);
    DoAfterClose();
}

void DataSet::CheckActive() const {
    if (!Active()) throw DataError("Cannot perform this operation on a closed dataset");
}

void DataSet::Scrolled() {
    NotifyLinks(&DataLink::DataSetScrolled);
    // Raised even while controls are disabled, since only the links are held back.
    Raise(AfterScroll);
}

void DataSet::First() {
    CheckActive();
    if (state_ != DataSetState::Browse) Post();
    current_ = rows_.empty() ? -1 : 0;
    bof_ = true;
    eof_ = rows_.empty();
    Scrolled();
}

void DataSet::Last() {
    CheckActive();
    if (state_ != DataSetState::Browse) Post();
    current_ = static_cast<int>(rows_.size()) - 1;
    eof_ = true;
    bof_ = rows_.empty();
    Scrolled();
}

void DataSet::Next() {
    CheckActive();
    if (state_ != DataSetState::Browse) Post();
    // With three rows, starting at the first, the third Next stays on the last row and just sets
    // Eof. That ends a loop that runs until Eof, and no scroll is announced.
    if (current_ + 1 < static_cast<int>(rows_.size())) {
        ++current_;
        bof_ = false;
        eof_ = false;
        Scrolled();
    } else {
        eof_ = true;
    }
}

void DataSet::Prior() {
    CheckActive();
    if (state_ != DataSetState::Browse) Post();
    if (current_ > 0) {
        --current_;
        eof_ = false;
        bof_ = false;
        Scrolled();
    } else {
        bof_ = true;
    }
}

void DataSet::SetRecNo(int recNo) {
    CheckActive();
    if (state_ != DataSetState::Browse) Post();
    if (rows_.empty()) return;
    // recNo counts from 1 and is brought into range: with five rows, 0 goes to the first and 9 to
    // the last.
    current_ = std::clamp(recNo - 1, 0, static_cast<int>(rows_.size()) - 1);
    eof_ = bof_ = false;
    Scrolled();
}

void DataSet::BeginNewRecord(bool append) {
    CheckActive();
    if (state_ != DataSetState::Browse) Post();
    DoBeforeInsert();
    buffer_.assign(fields_.size(), Value{});
    // A new record goes before the current row, or at the end when appending or when there is no
    // row. current_ is left alone, so Cancel returns to the row it was on.
    insertAt_ = append || current_ < 0 ? static_cast<int>(rows_.size()) : current_;
    // The state must be Insert before OnNewRecord runs, because its handlers fill in defaults
    // through SetValue, which refuses other states.
    SetState(DataSetState::Insert);
    DoOnNewRecord();
    NotifyLinks(&DataLink::DataSetChanged);
    DoAfterInsert();
}

void DataSet::Append() {
    BeginNewRecord(true);
}
void DataSet::Insert() {
    BeginNewRecord(false);
}

void DataSet::Edit() {
    CheckActive();
    if (state_ == DataSetState::Edit || state_ == DataSetState::Insert) return;
    if (rows_.empty()) {
        Append();
        return;
    }
    DoBeforeEdit();
    // Editing works on a copy; the stored row stays as it was until Post, so Cancel has nothing to
    // restore.
    rows_[static_cast<size_t>(current_)].Unpack(buffer_);
    SetState(DataSetState::Edit);
    DoAfterEdit();
}

void DataSet::Post() {
    CheckActive();
    if (state_ != DataSetState::Insert && state_ != DataSetState::Edit) return;
    // Runs while the record is still being edited: a handler can adjust values, and an exception
    // from it leaves the edit pending.
    DoBeforePost();
    if (state_ == DataSetState::Insert) {
        rows_.insert(rows_.begin() + insertAt_, Row(buffer_));
        current_ = insertAt_;
    } else {
        rows_[static_cast<size_t>(current_)] = Row(buffer_);
    }
    RowsChanged();
    buffer_.clear();
    eof_ = bof_ = false;
    SetState(DataSetState::Browse);
    NotifyLinks(&DataLink::DataSetChanged);
    DoAfterPost();
}

void DataSet::Cancel() {
    // Does nothing in other states, so Delete and EmptyTable can call it without losing anything
    // else.
    if (state_ != DataSetState::Insert && state_ != DataSetState::Edit) return;
    DoBeforeCancel();
    buffer_.clear();
    SetState(DataSetState::Browse);
    NotifyLinks(&DataLink::DataSetChanged);
    DoAfterCancel();
}

void DataSet::Delete() {
    CheckActive();
    // A record being inserted is not in rows_ yet, so deleting it means dropping the buffer,
    // without the delete events.
    if (state_ == DataSetState::Insert) {
        Cancel();
        return;
    }
    if (rows_.empty()) throw DataError("Cannot perform this operation on an empty dataset");
    DoBeforeDelete();
    if (state_ == DataSetState::Edit) Cancel();
    // The handlers called above may have removed rows, so this is tested again before erasing.
    if (rows_.empty()) return;
    rows_.erase(rows_.begin() + current_);
    RowsChanged();
    // The following row slides into the gap and becomes current. Deleting the last of three moves
    // current_ from 2 to 1; deleting the only row gives -1.
    if (current_ >= static_cast<int>(rows_.size())) current_ = static_cast<int>(rows_.size()) - 1;
    eof_ = rows_.empty();
    bof_ = rows_.empty();
    NotifyLinks(&DataLink::DataSetChanged);
    DoAfterDelete();
}

bool DataSet::Locate(const std::string& fieldName, const Value& value, bool caseInsensitive) {
    CheckActive();
    Field& f = FieldByName(fieldName);
    // Brought to the field's type first, because values of different kinds do not compare equal.
    Value want = f.Convert(value);
    for (size_t i = 0; i < rows_.size(); ++i) {
        const Value have = rows_[i].Get(static_cast<size_t>(f.Index()));
        bool match;
        if (caseInsensitive && std::holds_alternative<std::string>(have) &&
            std::holds_alternative<std::string>(want))
            match = SameText(std::get<std::string>(have), std::get<std::string>(want));
        else
            match = have == want;
        if (match) {
            // Moving this way posts a pending record; a search without a match leaves cursor and
            // state untouched.
            SetRecNo(static_cast<int>(i) + 1);
            return true;
        }
    }
    return false;
}

Field* DataSet::FindField(const std::string& name) {
    // Names are stored in upper case, so the search ignores case.
    auto it = porNombre_.find(text::UpperCase(name));
    return it == porNombre_.end() ? nullptr : it->second;
}

Field& DataSet::FieldByName(const std::string& name) {
    if (Field* f = FindField(name)) return *f;
    throw DataError((Name.empty() ? std::string() : Name + ": ") + "Field '" + name +
                    "' not found");
}

const Value& DataSet::CurrentValue(int field) const {
    // Static, because a reference is returned and has to outlive the call.
    static const Value kNull;
    if (state_ == DataSetState::Insert || state_ == DataSetState::Edit)
        return buffer_[static_cast<size_t>(field)];
    if (current_ < 0 || current_ >= static_cast<int>(rows_.size())) return kNull;
    // The row is unpacked once and kept, so reading twenty fields of it costs one unpacking.
    if (cursorRow_ != current_) {
        rows_[static_cast<size_t>(current_)].Unpack(cursor_);
        cursorRow_ = current_;
    }
    if (static_cast<size_t>(field) >= cursor_.size()) return kNull;
    return cursor_[static_cast<size_t>(field)];
}

void DataSet::SetCurrentValue(int field, Value v) {
    buffer_[static_cast<size_t>(field)] = std::move(v);
}

Value DataSet::RowValue(int row, int field) const {
    // The row being edited shows its unsaved values. Other rows are read without touching the
    // unpacked current row, and one out of range gives null.
    if (state_ == DataSetState::Edit && row == current_) return buffer_[static_cast<size_t>(field)];
    if (row < 0 || row >= static_cast<int>(rows_.size())) return Value{};
    return rows_[static_cast<size_t>(row)].Get(static_cast<size_t>(field));
}

void DataSet::SetState(DataSetState s) {
    // Listeners hear only of real changes. Open and Close set state_ directly and send
    // ActiveChanged instead.
    if (state_ == s) return;
    state_ = s;
    NotifyLinks(&DataLink::EditingChanged);
}

void DataSet::DisableControls() {
    // Calls nest: each DisableControls needs its own EnableControls before notices flow again.
    ++disableCount_;
}

void DataSet::EnableControls() {
    if (disableCount_ == 0) return;
    // However many notices were held back, and of whatever kind, the last call sends a single
    // DataSetChanged.
    if (--disableCount_ == 0 && changedWhileDisabled_) {
        changedWhileDisabled_ = false;
        for (DataSource* s : sources_) s->Notify([](DataLink& l) { l.DataSetChanged(); });
    }
}

void DataSet::NotifyLinks(void (DataLink::*fn)()) {
    if (disableCount_ > 0) {
        changedWhileDisabled_ = true;
        return;
    }
    // Works on a copy, since a listener may attach or detach a source and change the list during
    // the loop.
    auto sources = sources_;
    for (DataSource* s : sources) s->Notify([fn](DataLink& l) { (l.*fn)(); });
}

void DataSet::NotifyRecordChanged(Field* f) {
    if (disableCount_ > 0) {
        changedWhileDisabled_ = true;
        return;
    }
    auto sources = sources_;
    for (DataSource* s : sources) s->Notify([f](DataLink& l) { l.RecordChanged(f); });
}

// ---------------------------------------------------------------- MemoryDataSet

void MemoryDataSet::EmptyTable() {
    CheckActive();
    // Must come before First, which would otherwise post the pending record into the emptied
    // table.
    Cancel();
    rows_.clear();
    RowsChanged();
    First();
    NotifyLinks(&DataLink::DataSetChanged);
}

}  // namespace platform::data
