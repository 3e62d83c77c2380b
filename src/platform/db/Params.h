#pragma once

#include <string>
#include <vector>

#include "platform/data/Value.h"

namespace platform::db {

using data::DateTime;
using data::Value;

enum class ParamDirection { Input, Output };

class Param {
  public:
    Param(std::string name, ParamDirection dir = ParamDirection::Input)
        : name_(std::move(name)), direction_(dir) {}
    const std::string& Name() const { return name_; }
    ParamDirection Direction() const { return direction_; }

    const Value& AsValue() const { return value_; }
    bool IsNull() const { return data::IsNull(value_); }
    int32_t AsInteger() const { return static_cast<int32_t>(data::ValueToInt(value_)); }
    int64_t AsLargeInt() const { return data::ValueToInt(value_); }
    double AsFloat() const { return data::ValueToFloat(value_); }
    std::string AsString() const { return data::ValueToString(value_); }
    DateTime AsDateTime() const { return data::ValueToDateTime(value_); }

    void SetValue(Value v) { value_ = std::move(v); }
    void SetAsInteger(int64_t v) { value_ = v; }
    void SetAsFloat(double v) { value_ = v; }
    void SetAsString(std::string v) { value_ = std::move(v); }
    void SetAsDateTime(DateTime v) { value_ = v; }
    void Clear() { value_ = Value{}; }

  private:
    std::string name_;
    ParamDirection direction_;
    Value value_;
};

// Parameters by name, matched without regard to case.
class Params {
  public:
    Param& ByName(const std::string& name);
    Param* Find(const std::string& name);
    int Count() const { return static_cast<int>(items_.size()); }
    Param& operator[](int i) { return items_.at(static_cast<size_t>(i)); }
    int IndexOf(const std::string& name) const;
    int Add(const std::string& name, ParamDirection dir = ParamDirection::Input);
    void Clear() { items_.clear(); }
    // Keeps the values of parameters whose names survive a change of text.
    void Reset(const std::vector<std::string>& names);

  private:
    std::vector<Param> items_;
    mutable size_t next_ = 0;  // where the next search by name starts
};

// ":NAME" outside quoted text and comments becomes "?"; names lists each occurrence in order
// (a name may repeat).
std::string ParseNamedParams(const std::string& sql, std::vector<std::string>& names);

}  // namespace platform::db
