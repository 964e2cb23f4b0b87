// Dates and weeks against a reference built on the standard calendar: the
// strict date check, day values and their texts, and week numbers for any
// week settings (out-of-range ones count as the nearest valid one).
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "Dates.h"
#include "FuzzCheck.h"
#include "Sql.h"

namespace {
namespace chr = std::chrono;

bool allDigits(std::string_view s) {
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return !s.empty();
}
int toInt(std::string_view s) {
    int v = 0;
    for (char c : s) v = v * 10 + (c - '0');
    return v;
}

// "YYYY-MM-DD" or "YYYY-MM-DD HH:MM:SS", a real date from 1753.
bool referenceValid(std::string_view t) {
    if (t.size() != 10 && t.size() != 19) return false;
    if (!allDigits(t.substr(0, 4)) || t[4] != '-' || !allDigits(t.substr(5, 2)) || t[7] != '-' ||
        !allDigits(t.substr(8, 2)))
        return false;
    chr::year_month_day ymd{chr::year{toInt(t.substr(0, 4))}, chr::month{unsigned(toInt(t.substr(5, 2)))},
                            chr::day{unsigned(toInt(t.substr(8, 2)))}};
    if (!ymd.ok() || int(ymd.year()) < 1753) return false;
    if (t.size() == 10) return true;
    return t[10] == ' ' && allDigits(t.substr(11, 2)) && t[13] == ':' && allDigits(t.substr(14, 2)) &&
           t[16] == ':' && allDigits(t.substr(17, 2)) && toInt(t.substr(11, 2)) < 24 &&
           toInt(t.substr(14, 2)) < 60 && toInt(t.substr(17, 2)) < 60;
}

std::int64_t dayNumber(chr::year_month_day ymd) { return chr::sys_days(ymd).time_since_epoch().count(); }

// The first day of week 1: the day of the week's first weekday on or before
// 1 January, or the one after when fewer than minimal days of the week fall
// in the new year.
std::int64_t referenceWeekOne(int year, int firstWeekDay, int minimal) {
    std::int64_t jan1 = dayNumber(chr::year{year} / 1 / 1);
    for (std::int64_t d = jan1 - 6;; ++d) {
        if (chr::weekday(chr::sys_days(chr::days(d))).c_encoding() != unsigned(firstWeekDay)) continue;
        return d + 7 - jan1 >= (minimal < 1 ? 1 : minimal) ? d : d + 7;
    }
}

int referenceWeek(std::int64_t day, int firstWeekDay, int minimal) {
    int year = int(chr::year_month_day(chr::sys_days(chr::days(day))).year());
    std::int64_t start = referenceWeekOne(year, firstWeekDay, minimal);
    if (day < start) start = referenceWeekOne(year - 1, firstWeekDay, minimal);
    else if (day >= referenceWeekOne(year + 1, firstWeekDay, minimal)) start = referenceWeekOne(year + 1, firstWeekDay, minimal);
    return int((day - start) / 7 + 1);
}

int clamp(int v, int low, int high) { return v < low ? low : v > high ? high : v; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Pieces in(data, size);
    int rawFirst = in.number(), rawMinimal = in.number(), rawWeek = in.number(), rawDay = in.number();
    std::string_view text = in.rest();

    bool valid = isValidSqlDate(text);
    FUZZ_CHECK(valid == referenceValid(text));
    if (valid) {
        chr::year_month_day ymd{chr::year{toInt(text.substr(0, 4))}, chr::month{unsigned(toInt(text.substr(5, 2)))},
                                chr::day{unsigned(toInt(text.substr(8, 2)))}};
        std::int64_t t = dateTextToTime(text);
        FUZZ_CHECK(t == dayNumber(ymd) * 86400);
        FUZZ_CHECK(timeToDateText(t) == text.substr(0, 10));
        FUZZ_CHECK(formatTimestampDate(text) == text.substr(0, 10));
        FUZZ_CHECK(sqlf("?", sqlDate(text)).text() == "'" + std::string(text) + "'");
    }

    // A day from year 1 to 9999, and settings as the database may hold them.
    const std::int64_t first = dayNumber(chr::year{1} / 1 / 1), last = dayNumber(chr::year{9999} / 12 / 31);
    std::int64_t day = first + static_cast<std::int64_t>(static_cast<std::uint32_t>(rawDay) % std::uint32_t(last - first + 1));
    int firstWeekDay = clamp(rawFirst, 0, 6), minimal = clamp(rawMinimal, 0, 7);
    chr::year_month_day ymd{chr::sys_days(chr::days(day))};
    FUZZ_CHECK(timeToDateText(day * 86400) == [&] {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", int(ymd.year()), unsigned(ymd.month()), unsigned(ymd.day()));
        return std::string(buf);
    }());
    FUZZ_CHECK(yearStartDay(int(ymd.year())) == dayNumber(ymd.year() / 1 / 1));
    FUZZ_CHECK(daysInMonth(int(ymd.year()), int(unsigned(ymd.month()))) ==
               int(unsigned((ymd.year() / ymd.month() / chr::last).day())));

    int week = weekOfYear(day * 86400, rawFirst, rawMinimal);
    FUZZ_CHECK(week == referenceWeek(day, firstWeekDay, minimal));
    FUZZ_CHECK(week >= 1 && week <= 53);
    FUZZ_CHECK(firstWeekStart(int(dayNumber(ymd.year() / 1 / 1)), rawFirst, rawMinimal) ==
               referenceWeekOne(int(ymd.year()), firstWeekDay, minimal));
    // The week's first day is within the six days before the day.
    std::int64_t wyear = weekYear(day * 86400, week, rawFirst, rawMinimal);
    std::int64_t start = weekStartTime(int(wyear), week, rawFirst, rawMinimal) / 86400;
    FUZZ_CHECK(start <= day && day - start < 7);

    // Any year and week: no overflow, and the days keep seven apart.
    int anyYear = clamp(rawDay, -1000000, 1000000);
    std::int64_t a = weekStartTime(anyYear, rawWeek, rawFirst, rawMinimal);
    std::int64_t b = weekStartTime(anyYear, rawWeek == INT32_MAX ? rawWeek : rawWeek + 1, rawFirst, rawMinimal);
    if (rawWeek != INT32_MAX) FUZZ_CHECK(b - a == 7 * 86400);
    int m = clamp(rawWeek, -100, 100);
    FUZZ_CHECK(daysInMonth(anyYear, m) == ((m >= 1 && m <= 12) ? int(unsigned((chr::year{clamp(anyYear, -32767, 32767)} / chr::month{unsigned(m)} / chr::last).day())) : -1) ||
               anyYear != clamp(anyYear, -32767, 32767));
    return 0;
}
