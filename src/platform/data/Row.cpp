#include "platform/data/Row.h"

#include <cstring>
#include <limits>
#include <stdexcept>

namespace platform::data {

namespace {

enum Tag : uint8_t { kNull, kInt, kFloat, kText, kDateTime };

struct Texto {
    uint32_t offset;
    uint32_t length;
};

}  // namespace

Row::Row(const std::vector<Value>& values) : size_(static_cast<uint32_t>(values.size())) {
    const size_t head = values.size() * 9;
    size_t total = head;
    for (const Value& v : values)
        if (const auto* s = std::get_if<std::string>(&v)) total += s->size();
    if (total > std::numeric_limits<uint32_t>::max()) throw std::length_error("row too large");
    block_ = std::make_unique_for_overwrite<uint8_t[]>(total);
    uint8_t* slots = block_.get();
    uint8_t* tags = slots + values.size() * 8;
    size_t end = head;
    for (size_t i = 0; i < values.size(); ++i) {
        uint8_t* slot = slots + i * 8;
        std::memset(slot, 0, 8);
        switch (values[i].index()) {
            case 0:
                tags[i] = kNull;
                break;
            case 1:
                tags[i] = kInt;
                std::memcpy(slot, &std::get<int64_t>(values[i]), 8);
                break;
            case 2:
                tags[i] = kFloat;
                std::memcpy(slot, &std::get<double>(values[i]), 8);
                break;
            case 3: {
                const std::string& s = std::get<std::string>(values[i]);
                tags[i] = kText;
                const Texto t{static_cast<uint32_t>(end), static_cast<uint32_t>(s.size())};
                std::memcpy(slot, &t, 8);
                if (!s.empty()) std::memcpy(block_.get() + end, s.data(), s.size());
                end += s.size();
                break;
            }
            case 4: {
                const DateTime& d = std::get<DateTime>(values[i]);
                tags[i] = kDateTime;
                std::memcpy(slot, &d.date, 4);
                std::memcpy(slot + 4, &d.time, 4);
                break;
            }
        }
    }
}

Value Row::Get(size_t field) const {
    if (field >= size_) return Value{};
    const uint8_t* slot = block_.get() + field * 8;
    switch (block_[size_ * 8 + field]) {
        case kInt: {
            int64_t i;
            std::memcpy(&i, slot, 8);
            return Value{i};
        }
        case kFloat: {
            double d;
            std::memcpy(&d, slot, 8);
            return Value{d};
        }
        case kText: {
            Texto t;
            std::memcpy(&t, slot, 8);
            return Value{std::string(reinterpret_cast<const char*>(block_.get() + t.offset),
                                     t.length)};
        }
        case kDateTime: {
            DateTime d;
            std::memcpy(&d.date, slot, 4);
            std::memcpy(&d.time, slot + 4, 4);
            return Value{d};
        }
        default:
            return Value{};
    }
}

void Row::Unpack(std::vector<Value>& out) const {
    out.resize(size_);
    for (size_t i = 0; i < size_; ++i) out[i] = Get(i);
}

}  // namespace platform::data
