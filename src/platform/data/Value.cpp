/*
 * Builds, splits and prints dates and times, and converts a Value to the plain type a caller asks
 * for. Calendar dates pass through a day count from 1970-01-01, which kMjdEpoch shifts to the
 * stored count and back. Parse relies on that round trip to refuse impossible days. The ValueTo
 * functions go by the alternative held: null gives zero, an empty text or a default date, and what
 * cannot be converted throws.
 */
#include "platform/data/Value.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/Exception.h"
#include "platform/text/Ansi.h"

namespace platform::data {
namespace {

// Days from civil date, proleptic Gregorian (H. Hinnant's algorithm).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    // January and February count as the end of the year before, so a leap day is the last day of
    // its year.
    y -= m <= 2;
    // Division truncates towards zero, so negative years are shifted first to round down: -1
    // belongs to era -1, not 0.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Months count from March as 0, and (153 * month + 2) / 5 is the days before each: 31 for
    // April, 61 for May.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int& y, int& m, int& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days passed so far, so that dividing by 365 cannot run into the next
    // year.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t yy = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yy + (m <= 2));
}

// 1858-11-17 counted from 1970-01-01.
constexpr int64_t kMjdEpoch = -40587;

}  // namespace

// Does not check ranges: a day past the end of the month runs into the next, so 2023-02-30 gives
// 2023-03-02. 1970-01-01 is stored as 40587.
DateTime DateTime::FromYmd(int year, int month, int day, int hour, int minute, int second,
                           int tenThousandths) {
    DateTime r;
    r.date = static_cast<int32_t>(
        DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) - kMjdEpoch);
    // 12:30:00 is 750 minutes, 45000 seconds and so 450000000.
    r.time = static_cast<uint32_t>(((hour * 60 + minute) * 60 + second) * 10000 + tenThousandths);
    return r;
}

DateTime DateTime::Now() {
    auto now = std::chrono::system_clock::now();
    std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&t, &tm);
    auto frac = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()) %
                std::chrono::seconds(1);
    return FromYmd(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                   static_cast<int>(frac.count() / 100));
}

DateTime DateTime::Parse(const std::string& text) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    char extra = 0;
    int n =
        std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &s, &extra);
    // Only a bare date (3 items) or a full time (6) passes; a character after the seconds fills
    // extra and makes 7.
    if ((n != 3 && n != 6) || mo < 1 || mo > 12 || d < 1 || h > 23 || mi > 59 || s > 59)
        throw Exception("Fecha no válida: " + text);
    DateTime r = FromYmd(y, mo, d, h, mi, s);
    int cy, cm, cd;
    // Catches days the month does not have, since FromYmd has moved them to another date.
    r.Decode(cy, cm, cd);
    if (cy != y || cm != mo || cd != d) throw Exception("Fecha no válida: " + text);
    return r;
}

void DateTime::Decode(int& year, int& month, int& day) const {
    CivilFromDays(static_cast<int64_t>(date) + kMjdEpoch, year, month, day);
}

void DateTime::DecodeTime(int& hour, int& minute, int& second, int& tenThousandths) const {
    uint32_t t = time;
    // Peels off the smallest unit first, undoing the sum in FromYmd.
    tenThousandths = static_cast<int>(t % 10000);
    t /= 10000;
    second = static_cast<int>(t % 60);
    t /= 60;
    minute = static_cast<int>(t % 60);
    hour = static_cast<int>(t / 60);
}

std::string DateTime::DateText() const {
    int y, m, d;
    Decode(y, m, d);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
    return buf;
}

std::string DateTime::Text() const {
    // Midnight prints as a bare date. Fractions of a second are not printed, so a time of 5 gives
    // 00:00:00.
    if (time == 0) return DateText();
    int h, mi, s, f;
    DecodeTime(h, mi, s, f);
    char buf[32];
    std::snprintf(buf, sizeof buf, " %02d:%02d:%02d", h, mi, s);
    return DateText() + buf;
}

std::string FloatToText(double d) {
    char buf[64];
    // 15 digits keep 0.1 as "0.1"; 17 are enough for any finite double. NaN never equals itself
    // and simply leaves with the last text.
    for (int prec = 15; prec <= 17; ++prec) {
        std::snprintf(buf, sizeof buf, "%.*g", prec, d);
        if (std::strtod(buf, nullptr) == d) break;
    }
    return buf;
}

int64_t ValueToInt(const Value& v) {
    if (auto p = std::get_if<int64_t>(&v)) return *p;
    // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
    if (auto p = std::get_if<double>(&v)) return static_cast<int64_t>(std::llround(*p));
    if (auto p = std::get_if<std::string>(&v)) {
        std::string t = text::Trim(*p);
        if (t.empty()) return 0;
        char* end = nullptr;
        // strtoll sets errno on overflow but never clears it, so an older error would look like
        // one of ours.
        errno = 0;
        long long r = std::strtoll(t.c_str(), &end, 10);
        if (*end != 0 || errno) throw Exception("'" + t + "' is not a valid integer value");
        return r;
    }
    if (auto p = std::get_if<DateTime>(&v)) return p->date;
    return 0;
}

double ValueToFloat(const Value& v) {
    if (auto p = std::get_if<int64_t>(&v)) return static_cast<double>(*p);
    if (auto p = std::get_if<double>(&v)) return *p;
    if (auto p = std::get_if<std::string>(&v)) {
        std::string t = text::Trim(*p);
        if (t.empty()) return 0;
        char* end = nullptr;
        double r = std::strtod(t.c_str(), &end);
        if (*end != 0) throw Exception("'" + t + "' is not a valid floating point value");
        return r;
    }
    // A day has 864000000 ten-thousandths of a second, so noon adds 0.5.
    if (auto p = std::get_if<DateTime>(&v)) return p->date + p->time / 864000000.0;
    return 0;
}

std::string ValueToString(const Value& v) {
    if (auto p = std::get_if<int64_t>(&v)) return std::to_string(*p);
    if (auto p = std::get_if<double>(&v)) return FloatToText(*p);
    if (auto p = std::get_if<std::string>(&v)) return *p;
    if (auto p = std::get_if<DateTime>(&v)) return p->Text();
    return {};
}

// Numbers are refused, and so is an empty text, which Parse rejects; only null gives the default
// date.
DateTime ValueToDateTime(const Value& v) {
    if (auto p = std::get_if<DateTime>(&v)) return *p;
    if (auto p = std::get_if<std::string>(&v)) return DateTime::Parse(text::Trim(*p));
    if (IsNull(v)) return {};
    throw Exception("Value is not a date");
}

}  // namespace platform::data
