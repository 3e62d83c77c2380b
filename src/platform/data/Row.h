#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/data/Value.h"

namespace platform::data {

// A stored record in one compact block: an 8-byte slot and a type byte per field, texts after
// them. A set of many rows holds about a quarter of the memory of plain values.
class Row {
  public:
    Row() = default;
    explicit Row(const std::vector<Value>& values);

    size_t Size() const { return size_; }
    Value Get(size_t field) const;
    // Replaces out's contents with every value of the row.
    void Unpack(std::vector<Value>& out) const;

  private:
    std::unique_ptr<uint8_t[]> block_;
    uint32_t size_ = 0;
};

}  // namespace platform::data
