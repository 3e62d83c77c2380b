#pragma once

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/Exception.h"
#include "platform/data/Row.h"
#include "platform/data/Value.h"

namespace platform::data {

enum class FieldType {
    String,    // variable or fixed text, 8-bit
    SmallInt,  // 16-bit
    Integer,   // 32-bit
    LargeInt,  // 64-bit
    Float,     // double
    Numeric,   // scaled NUMERIC/DECIMAL, held as double
    DateTime,
    Date,
    Time,
    Blob,
    Boolean,
};

enum class Alignment { Left, Right, Center };

class DataSet;

// Raised for misuse of a data set: unknown field, wrong state, bad conversion.
class DataError : public Exception {
  public:
    using Exception::Exception;
};

struct FieldDef {
    std::string name;
    FieldType type = FieldType::String;
    int size = 0;  // characters for texts; 0 elsewhere
    bool required = false;
};

// One column of a data set, reading and writing the current record.
class Field {
  public:
    Field(DataSet& owner, int index, FieldDef def);

    const std::string& FieldName() const { return def_.name; }
    FieldType DataType() const { return def_.type; }
    int Size() const { return def_.size; }
    int Index() const { return index_; }
    DataSet& Owner() const { return owner_; }
    bool IsNumeric() const;
    bool IsFloat() const {
        return def_.type == FieldType::Float || def_.type == FieldType::Numeric;
    }

    const Value& AsValue() const;
    bool IsNull() const;
    int64_t AsLargeInt() const { return ValueToInt(AsValue()); }
    int32_t AsInteger() const { return static_cast<int32_t>(AsLargeInt()); }
    double AsFloat() const { return ValueToFloat(AsValue()); }
    std::string AsString() const { return ValueToString(AsValue()); }
    DateTime AsDateTime() const { return ValueToDateTime(AsValue()); }

    // Converts to the field's type; texts longer than Size are cut, as the platform does.
    void SetValue(const Value& v);
    void SetAsInteger(int64_t v) { SetValue(Value{v}); }
    void SetAsFloat(double v) { SetValue(Value{v}); }
    void SetAsString(const std::string& v) { SetValue(Value{v}); }
    void SetAsDateTime(const DateTime& v) { SetValue(Value{v}); }
    void Clear() { SetValue(Value{}); }

    // Display properties that grids read.
    std::string DisplayLabel;
    std::string DisplayFormat;  // e.g. "#,###.##"
    int DisplayWidth = 0;       // characters; 0 = from Size
    Alignment Align = Alignment::Left;
    bool Visible = true;
    bool ReadOnly = false;

    Value Convert(const Value& v) const;

  private:
    DataSet& owner_;
    int index_;
    FieldDef def_;
};

// Something that listens to a data source: grids and data-aware controls.
class DataLink {
  public:
    virtual ~DataLink() = default;
    virtual void ActiveChanged() {}
    virtual void DataSetChanged() {}       // rows added, removed or replaced
    virtual void DataSetScrolled() {}      // current record moved
    virtual void RecordChanged(Field*) {}  // a value of the current record changed
    virtual void EditingChanged() {}       // state entered or left Insert/Edit
};

class DataSource {
  public:
    DataSource() = default;
    ~DataSource();
    DataSource(const DataSource&) = delete;
    DataSource& operator=(const DataSource&) = delete;

    DataSet* GetDataSet() const { return dataSet_; }
    void SetDataSet(DataSet* ds);
    bool AutoEdit = true;
    bool Enabled = true;
    std::string Name;

    void AddLink(DataLink* link);
    void RemoveLink(DataLink* link);

  private:
    friend class DataSet;
    template <class F>
    void Notify(F f) {
        if (!Enabled) return;
        auto copy = links_;
        for (DataLink* l : copy) f(*l);
    }
    DataSet* dataSet_ = nullptr;
    std::vector<DataLink*> links_;
};

enum class DataSetState { Inactive, Browse, Edit, Insert };

using DataSetEvent = std::function<void(DataSet&)>;

// A buffered data set: all rows are held in memory once open. Subclasses fill the rows in
// InternalOpen (queries) or start empty (in-memory sets).
class DataSet {
  public:
    DataSet();
    virtual ~DataSet();
    DataSet(const DataSet&) = delete;
    DataSet& operator=(const DataSet&) = delete;

    std::string Name;

    // Field definitions; in-memory sets declare them, queries take them from the result.
    std::vector<FieldDef>& FieldDefs() { return fieldDefs_; }
    void AddFieldDef(const std::string& name, FieldType type, int size = 0);

    void Open();
    void Close();
    bool Active() const { return state_ != DataSetState::Inactive; }
    void SetActive(bool active) { active ? Open() : Close(); }
    DataSetState State() const { return state_; }

    void First();
    void Next();
    void Prior();
    void Last();
    bool Eof() const { return eof_; }
    bool Bof() const { return bof_; }
    bool IsEmpty() const { return rows_.empty(); }
    int RecordCount() const { return static_cast<int>(rows_.size()); }
    int RecNo() const { return current_ + 1; }  // 1-based; 0 when empty
    void SetRecNo(int recNo);

    void Append();
    void Insert();
    void Edit();
    void Post();
    void Cancel();
    void Delete();
    // Locates the first row whose field equals the value (texts ignoring case when asked).
    bool Locate(const std::string& fieldName, const Value& value, bool caseInsensitive = false);

    Field& FieldByName(const std::string& name);
    Field* FindField(const std::string& name);
    Field& FieldByIndex(int i) { return *fields_.at(static_cast<size_t>(i)); }
    int FieldCount() const { return static_cast<int>(fields_.size()); }
    const std::vector<std::unique_ptr<Field>>& Fields() const { return fields_; }
    // Changes whenever the Field objects are rebuilt; unique among all sets of the process.
    uint64_t Layout() const { return layout_; }

    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return disableCount_ > 0; }

    // Values of row i (0-based), for grids drawing rows other than the current one.
    Value RowValue(int row, int field) const;

    DataSetEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose, BeforeInsert, AfterInsert,
        BeforeEdit, AfterEdit, BeforePost, AfterPost, BeforeCancel, AfterCancel, BeforeDelete,
        AfterDelete, OnNewRecord, AfterScroll;

  protected:
    // Life-cycle steps subclasses override; the base versions raise the events.
    virtual void DoBeforeOpen() { Raise(BeforeOpen); }
    virtual void DoAfterOpen() { Raise(AfterOpen); }
    virtual void DoBeforeClose() { Raise(BeforeClose); }
    virtual void DoAfterClose() { Raise(AfterClose); }
    virtual void DoBeforeInsert() { Raise(BeforeInsert); }
    virtual void DoAfterInsert() { Raise(AfterInsert); }
    virtual void DoBeforeEdit() { Raise(BeforeEdit); }
    virtual void DoAfterEdit() { Raise(AfterEdit); }
    virtual void DoBeforePost() { Raise(BeforePost); }
    virtual void DoAfterPost() { Raise(AfterPost); }
    virtual void DoBeforeCancel() { Raise(BeforeCancel); }
    virtual void DoAfterCancel() { Raise(AfterCancel); }
    virtual void DoBeforeDelete() { Raise(BeforeDelete); }
    virtual void DoAfterDelete() { Raise(AfterDelete); }
    virtual void DoOnNewRecord() { Raise(OnNewRecord); }

    // Fills fieldDefs_ (when it owns them) and rows_. Default: nothing to read.
    virtual void InternalOpen() {}
    virtual void InternalClose() {}

    void Raise(const DataSetEvent& e) {
        if (e) e(*this);
    }
    void CreateFields();
    void NotifyLinks(void (DataLink::*fn)());
    void CheckActive() const;

    std::vector<FieldDef> fieldDefs_;
    std::vector<Row> rows_;
    // Forgets the unpacked current row; call after changing rows_.
    void RowsChanged() { cursorRow_ = -1; }

  private:
    friend class Field;
    friend class DataSource;
    const Value& CurrentValue(int field) const;
    void SetCurrentValue(int field, Value v);
    void SetState(DataSetState s);
    void NotifyRecordChanged(Field* f);
    void Scrolled();
    void BeginNewRecord(bool append);

    DataSetState state_ = DataSetState::Inactive;
    std::vector<std::unique_ptr<Field>> fields_;
    std::unordered_map<std::string, Field*> porNombre_;  // upper-case name -> field
    uint64_t layout_;
    std::vector<Value> buffer_;
    mutable std::vector<Value> cursor_;  // the current row unpacked
    mutable int cursorRow_ = -1;
    int current_ = -1;
    int insertAt_ = -1;
    bool eof_ = true;
    bool bof_ = true;
    int disableCount_ = 0;
    bool changedWhileDisabled_ = false;
    std::vector<DataSource*> sources_;
};

// Rows that live only in memory; closing drops them.
class MemoryDataSet : public DataSet {
  public:
    // Removes every row, keeping the set open.
    void EmptyTable();
};

}  // namespace platform::data
