#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace platform::data {

// A date and a time as the database keeps them: days since 1858-11-17 and ten-thousandths of a
// second since midnight.
struct DateTime {
    int32_t date = 0;
    uint32_t time = 0;

    static DateTime FromYmd(int year, int month, int day, int hour = 0, int minute = 0,
                            int second = 0, int tenThousandths = 0);
    static DateTime Now();
    // "YYYY-MM-DD" or "YYYY-MM-DD HH:MM:SS"; throws platform::Exception when malformed.
    static DateTime Parse(const std::string& text);
    void Decode(int& year, int& month, int& day) const;
    void DecodeTime(int& hour, int& minute, int& second, int& tenThousandths) const;
    DateTime DateOnly() const { return DateTime{date, 0}; }
    std::string DateText() const;  // YYYY-MM-DD
    std::string Text() const;      // YYYY-MM-DD, plus HH:MM:SS when the time is not 0
    bool operator==(const DateTime&) const = default;
};

// A field or parameter value. Texts are 8-bit bytes as stored (ANSI); blobs are bytes too.
// Rows (Row.cpp) pack each alternative under a tag of their own, found by type, not by order.
using Value = std::variant<std::monostate, int64_t, double, std::string, DateTime>;

inline bool IsNull(const Value& v) {
    return std::holds_alternative<std::monostate>(v);
}

// Conversions used by fields and parameters; a text that is not a number throws.
int64_t ValueToInt(const Value& v);
double ValueToFloat(const Value& v);
std::string ValueToString(const Value& v);
DateTime ValueToDateTime(const Value& v);
// Shortest text that reads back as the same double.
std::string FloatToText(double d);

}  // namespace platform::data
