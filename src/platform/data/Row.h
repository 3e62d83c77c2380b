#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/data/Value.h"

namespace platform::data {

// A stored record packed into one block, each field taking only the bytes its value needs: a
// set of many rows holds a fraction of the memory of plain values. Reading one field walks the
// fields before it.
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
