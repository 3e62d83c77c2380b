/*
 * Packs a list of values into one heap block of exactly the needed size and reads them back. The
 * constructor goes over the values twice, first adding up EncodedSize and then writing, so both
 * passes must agree on the bytes of each value. No offsets are kept: Get steps over the earlier
 * fields with Skip and decodes one, while Unpack decodes them in order. The type bytes are the
 * only guide for Skip and Decode, so a change of format has to reach all four places.
 */
#include "platform/data/Row.h"

#include <cmath>
#include <cstring>
#include <optional>
#include <type_traits>

namespace platform::data {

// Each field is a type byte followed by its payload: nothing for null, a variable-length
// integer for whole numbers and for floats that are a whole number of hundredths (amounts),
// 8 bytes for other floats and for dates, a length and the bytes for texts.
namespace {

enum Tag : uint8_t { kNull, kInt, kFloat, kText, kDateTime, kCents };

// The position of T among Value's alternatives: the switches below go by type, so reordering
// the variant cannot change what a row holds, and a type it no longer has fails to compile.
template <class T, size_t I = 0>
constexpr size_t IndexOf() {
    if constexpr (std::is_same_v<std::variant_alternative_t<I, Value>, T>)
        return I;
    else
        return IndexOf<T, I + 1>();
}
constexpr size_t kIntIndex = IndexOf<int64_t>();
constexpr size_t kFloatIndex = IndexOf<double>();
constexpr size_t kTextIndex = IndexOf<std::string>();
constexpr size_t kDateTimeIndex = IndexOf<DateTime>();
// Without this check a new alternative would fall into the default cases and be stored as null.
static_assert(std::variant_size_v<Value> == 5, "a new alternative of Value needs a tag in Row");

size_t VarintSize(uint64_t v) {
    size_t n = 1;
    while (v >= 0x80) {
        v >>= 7;
        ++n;
    }
    return n;
}

// The low seven bits go first and a set high bit means more follow: 300 becomes 0xAC 0x02.
// VarintSize has to count the same bytes, here two.
uint8_t* PutVarint(uint8_t* p, uint64_t v) {
    while (v >= 0x80) {
        *p++ = static_cast<uint8_t>(v | 0x80);
        v >>= 7;
    }
    *p++ = static_cast<uint8_t>(v);
    return p;
}

// Expects p on a number written by PutVarint, since the clear high bit is the only end mark.
const uint8_t* GetVarint(const uint8_t* p, uint64_t& v) {
    v = 0;
    for (int shift = 0;; shift += 7) {
        const uint8_t b = *p++;
        v |= static_cast<uint64_t>(b & 0x7f) << shift;
        if (!(b & 0x80)) return p;
    }
}

// Interleaves the signs so that small negatives stay short: 0, -1, 1, -2 become 0, 1, 2, 3. Cast
// directly, -1 would take ten bytes.
uint64_t ZigZag(int64_t i) {
    return (static_cast<uint64_t>(i) << 1) ^ static_cast<uint64_t>(i >> 63);
}

int64_t UnZigZag(uint64_t u) {
    return static_cast<int64_t>(u >> 1) ^ -static_cast<int64_t>(u & 1);
}

// The float as hundredths when they give back the very same bits.
std::optional<int64_t> Cents(double d) {
    // Written as a negated less-than so that NaN is refused too; the limit keeps d * 100 well
    // inside int64_t.
    if (!(std::fabs(d) < 1e15)) return std::nullopt;
    const int64_t c = std::llround(d * 100);
    const double back = static_cast<double>(c) / 100;
    // Bits are compared because -0.0 equals 0.0 as a number and would lose its sign. 0.125 also
    // stops here: it rounds to 13, which gives back 0.13.
    if (std::memcmp(&back, &d, sizeof d) != 0) return std::nullopt;
    return c;
}

size_t EncodedSize(const Value& v) {
    switch (v.index()) {
        case kIntIndex:
            return 1 + VarintSize(ZigZag(std::get<int64_t>(v)));
        case kFloatIndex:
            // 19.99 becomes 1999, then 3998 after ZigZag, so it takes three bytes with its tag
            // instead of nine.
            if (auto c = Cents(std::get<double>(v))) return 1 + VarintSize(ZigZag(*c));
            return 9;
        case kDateTimeIndex:
            return 9;
        case kTextIndex: {
            const size_t n = std::get<std::string>(v).size();
            return 1 + VarintSize(n) + n;
        }
        default:
            return 1;
    }
}

const uint8_t* Skip(const uint8_t* p) {
    uint64_t n = 0;
    switch (*p++) {
        case kInt:
        case kCents:
            return GetVarint(p, n);
        case kFloat:
        case kDateTime:
            return p + 8;
        case kText:
            p = GetVarint(p, n);
            return p + n;
        default:
            return p;
    }
}

const uint8_t* Decode(const uint8_t* p, Value& out) {
    uint64_t n = 0;
    switch (*p++) {
        case kInt:
            p = GetVarint(p, n);
            out = UnZigZag(n);
            return p;
        case kFloat: {
            double d;
            std::memcpy(&d, p, 8);
            out = d;
            return p + 8;
        }
        case kCents:
            p = GetVarint(p, n);
            // The same division that Cents tested, so the original bits come back.
            out = static_cast<double>(UnZigZag(n)) / 100;
            return p;
        case kText: {
            p = GetVarint(p, n);
            const char* s = reinterpret_cast<const char*>(p);
            // A string already in out can reuse its buffer, which saves allocations when Unpack
            // fills the same vector row after row.
            if (auto* t = std::get_if<std::string>(&out))
                t->assign(s, n);
            else
                out = std::string(s, n);
            return p + n;
        }
        case kDateTime: {
            DateTime d;
            std::memcpy(&d.date, p, 4);
            std::memcpy(&d.time, p + 4, 4);
            out = d;
            return p + 8;
        }
        default:
            out = std::monostate{};
            return p;
    }
}

}  // namespace

Row::Row(const std::vector<Value>& values) : size_(static_cast<uint32_t>(values.size())) {
    size_t total = 0;
    for (const Value& v : values) total += EncodedSize(v);
    // The zero fill can be skipped because the second pass writes every byte.
    block_ = std::make_unique_for_overwrite<uint8_t[]>(total);
    uint8_t* p = block_.get();
    for (const Value& v : values) {
        switch (v.index()) {
            case kIntIndex:
                *p++ = kInt;
                p = PutVarint(p, ZigZag(std::get<int64_t>(v)));
                break;
            case kFloatIndex:
                if (auto c = Cents(std::get<double>(v))) {
                    *p++ = kCents;
                    p = PutVarint(p, ZigZag(*c));
                } else {
                    *p++ = kFloat;
                    std::memcpy(p, &std::get<double>(v), 8);
                    p += 8;
                }
                break;
            case kTextIndex: {
                const std::string& s = std::get<std::string>(v);
                *p++ = kText;
                p = PutVarint(p, s.size());
                if (!s.empty()) std::memcpy(p, s.data(), s.size());
                p += s.size();
                break;
            }
            case kDateTimeIndex: {
                const DateTime& d = std::get<DateTime>(v);
                *p++ = kDateTime;
                std::memcpy(p, &d.date, 4);
                std::memcpy(p + 4, &d.time, 4);
                p += 8;
                break;
            }
            default:
                *p++ = kNull;
        }
    }
}

Value Row::Get(size_t field) const {
    Value v;
    // Also covers a default Row, which has no block. A field out of range looks the same as a
    // stored null.
    if (field >= size_) return v;
    const uint8_t* p = block_.get();
    for (size_t i = 0; i < field; ++i) p = Skip(p);
    Decode(p, v);
    return v;
}

void Row::Unpack(std::vector<Value>& out) const {
    out.resize(size_);
    const uint8_t* p = block_.get();
    for (size_t i = 0; i < size_; ++i) p = Decode(p, out[i]);
}

}  // namespace platform::data
