// Dates, weeks and time values.
//
// Day arithmetic runs on day values (UTC wall-clock seconds) through the
// proleptic Gregorian day count below, never through the local time zone, so
// week numbers and day numbers are the same on every machine. Only the
// DateRecord fillers read the local clock.
#include "Dates.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "Html.h"
#include "Output.h"

namespace {

// Rounds the quotient down instead of toward zero, so day counts before 1970 fall into the right
// era and week. For example, floorDiv(-1, 7) is -1 where plain division gives 0.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// Days since 1970-01-01 of a civil date (month 1-12; any year).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // January and February count as the last months of the previous year, so a leap day ends the
    // shifted year. doy is then the day's number from 1 March. For example, 1970-01-01 gives y
    // 1969, era 4, yoe 369, doy 306 and doe 135080; adding 4 * 146097 and subtracting 719468 gives
    // 0.
    y -= m <= 2;
    const std::int64_t era = floorDiv(y, 400);
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Calendar fields as UTC seconds, month and day allowed out of range.
std::int64_t civilSeconds(const std::tm& t) {
    // Out-of-range months move whole years through floorDiv: tm_mon 13 becomes February of the
    // next year, and -1 becomes December of the year before. Extra or missing days are simply
    // added, so tm_mday 0 is the last day of the previous month. tm_isdst and any time zone are
    // ignored.
    std::int64_t year = static_cast<std::int64_t>(t.tm_year) + 1900;
    std::int64_t mon = t.tm_mon;
    year += floorDiv(mon, 12);
    mon = mon - floorDiv(mon, 12) * 12;
    std::int64_t days = daysFromCivil(year, static_cast<unsigned>(mon + 1), 1) + (t.tm_mday - 1);
    return days * 86400 + static_cast<std::int64_t>(t.tm_hour) * 3600 + static_cast<std::int64_t>(t.tm_min) * 60 +
           t.tm_sec;
}

std::tm utcTm(std::int64_t seconds) {
    std::tm out{};
    std::time_t s = static_cast<std::time_t>(seconds);
    gmtime_r(&s, &out);
    return out;
}

// Reads the local time zone, unlike the day arithmetic. "%W" numbers weeks from the first Monday,
// with earlier January days in week 0. yearDay is 1-based.
void fillFromLocal(DateRecord& d, std::time_t when) {
    std::tm t{};
    localtime_r(&when, &t);
    char buf[64];
    std::strftime(buf, sizeof buf, "%Y-%m-%d", &t);
    d.date = buf;
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &t);
    d.dateTime = buf;
    std::strftime(buf, sizeof buf, "%W", &t);
    d.week = std::atoi(buf);
    d.year = t.tm_year + 1900;
    d.month = t.tm_mon + 1;
    d.day = t.tm_mday;
    d.hour = t.tm_hour;
    d.minute = t.tm_min;
    d.second = t.tm_sec;
    d.weekday = t.tm_wday;
    d.yearDay = t.tm_yday + 1;
    d.time = static_cast<std::int64_t>(when);
}

std::tm timestampFields(int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
}

// A field that starts past the end of the text reads as 0, and atoi stops at the first non-digit.
// For example, digitsAt("2024-05", 8, 2) is 0.
int digitsAt(std::string_view text, size_t pos, size_t len) {
    if (pos >= text.size()) return 0;
    return std::atoi(std::string(text.substr(pos, len)).c_str());
}

}  // namespace

std::time_t fillCurrentDate(DateRecord& d) {
    std::time_t now = std::time(nullptr);
    fillFromLocal(d, now);
    return now;
}

// Any zero field returns 0 and leaves d unchanged. The other fields come from the current local
// time, so the resulting time keeps today's clock time. tm_isdst -1 lets mktime choose daylight
// saving, and mktime normalizes an overflowing day.
std::time_t fillDate(DateRecord& d, int year, int month, int day) {
    if (year == 0 || month == 0 || day == 0) return 0;
    std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_isdst = -1;
    std::time_t when = std::mktime(&t);
    fillFromLocal(d, when);
    return when;
}

// Only walks forward through months. For example, 2024-01-30 plus 35 gives day 65, then 34 after
// January and 5 after February (29 days in 2024), so the result is 2024-03-05.
void addDays(DateRecord& d, int days) {
    int year = d.year, month = d.month, day = d.day + days;
    if (month < 1 || month > 12) return;
    while (day > daysInMonth(year, month)) {
        day -= daysInMonth(year, month);
        if (++month > 12) {
            month = 1;
            ++year;
        }
    }
    fillDate(d, year, month, day);
}

int daysInMonth(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return -1;
    // 1900 is not a leap year but 2000 is. Months outside 1 to 12 return -1.
    if (month == 2 && (year % 400 == 0 || (year % 4 == 0 && year % 100 != 0))) return 29;
    return days[month - 1];
}

// Fixed positions of "YYYY-MM-DD HH:MM:SS". Going through civilSeconds and utcTm normalizes the
// fields and fills tm_wday and tm_yday. A missing day reads as 0, so "2024-03" becomes 2024-02-29.
std::tm timestampToTm(std::string_view ts) {
    std::tm t = timestampFields(digitsAt(ts, 0, 4), digitsAt(ts, 5, 2), digitsAt(ts, 8, 2), digitsAt(ts, 11, 2),
                                digitsAt(ts, 14, 2), digitsAt(ts, 17, 2));
    return utcTm(civilSeconds(t));
}

std::tm timestampToTm(const SQL_TIMESTAMP_STRUCT& ts) {
    return utcTm(civilSeconds(timestampFields(ts.year, ts.month, ts.day, ts.hour, ts.minute, ts.second)));
}

std::int64_t timestampToTime(std::string_view ts) { return tmToSeconds(timestampToTm(ts)); }
std::int64_t timestampToTime(const SQL_TIMESTAMP_STRUCT& ts) { return tmToSeconds(timestampToTm(ts)); }

std::int64_t tmToSeconds(const std::tm& t) { return civilSeconds(t); }

// Only the date part is read; the time is midnight UTC.
std::tm parseDate(std::string_view text) {
    return utcTm(civilSeconds(timestampFields(digitsAt(text, 0, 4), digitsAt(text, 5, 2), digitsAt(text, 8, 2), 0, 0, 0)));
}

std::int64_t dateTextToTime(std::string_view text) { return tmToSeconds(parseDate(text)); }

std::tm timeToTm(std::int64_t dayValue) { return utcTm(dayValue); }

// Dates print with four-digit years ("0405-10-02", never "405-10-02").
static std::string dateText(int year, int month, int day) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", year, month, day);
    return buf;
}

std::string timeToDateText(std::int64_t dayValue) {
    std::tm t = utcTm(dayValue);
    return dateText(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
}

// The reverse of daysFromCivil. For example, day 0 gives era 4, doe 135080, yoe 369, doy 306 and
// mp 10, which is 1970-01-01. Years outside 0 to 9999 fall back to dateText through gmtime,
// because the fixed ten characters only hold four year digits.
void appendDayDate(std::string& out, std::int64_t dayNumber) {
    // The civil date of the day count above, run backwards.
    const std::int64_t z = dayNumber + 719468;
    const std::int64_t era = floorDiv(z, 146097);
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned day = doy - (153 * mp + 2) / 5 + 1;
    const unsigned month = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t year = static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2);
    if (year < 0 || year > 9999) {
        out += timeToDateText(dayNumber * 86400);
        return;
    }
    const unsigned y = static_cast<unsigned>(year);
    const char text[10] = {static_cast<char>('0' + y / 1000),      static_cast<char>('0' + y / 100 % 10),
                           static_cast<char>('0' + y / 10 % 10),   static_cast<char>('0' + y % 10),
                           '-',
                           static_cast<char>('0' + month / 10),    static_cast<char>('0' + month % 10),
                           '-',
                           static_cast<char>('0' + day / 10),      static_cast<char>('0' + day % 10)};
    out.append(text, sizeof text);
}

std::string formatTimestampDate(std::string_view ts) {
    return dateText(digitsAt(ts, 0, 4), digitsAt(ts, 5, 2), digitsAt(ts, 8, 2));
}

std::string formatTimestampDate(const SQL_TIMESTAMP_STRUCT& ts) {
    return dateText(ts.year, ts.month, ts.day);
}

// Keeps only the digit positions, so "2024-05-17" becomes "20240517". Shorter text yields fewer
// characters.
std::string compactDate(std::string_view text) {
    std::string out;
    for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (i < text.size()) out.push_back(text[i]);
    return out;
}

std::string tmDateText(const std::tm& t) {
    // A tm whose year, month and day fields are all 0, as a zero-initialized one is, prints as an
    // empty string.
    if (t.tm_year == 0 && t.tm_mon == 0 && t.tm_mday == 0) return {};
    return dateText(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
}

void printDate(const std::tm& t) { outHtml(htmlf("?", dateText(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday))); }

// Recomputes every field through UTC, including weekday and year day, but keeps the caller's
// daylight-saving flag.
void normalizeTm(std::tm& target, const std::tm& source) {
    target = utcTm(civilSeconds(source));
    target.tm_isdst = source.tm_isdst;
}

int yearStartDay(int year) { return static_cast<int>(daysFromCivil(year, 1, 1)); }

namespace {
// The week settings come from the database: kept to their ranges (FirstWeekDay
// 0 to 6, MinimalDaysInWeek1 0 to 7; 0 counts as 1), so no sum can overflow.
int clampTo(int value, int low, int high) { return value < low ? low : value > high ? high : value; }

// w is the weekday of 1 January, with 0 as Sunday. s is the last firstWeekDay on or before that
// day, and s - januaryFirst + 7 is how many days of that week fall in the new year. Too few moves
// week one a week later. For example, with Monday first and at least four days, 2021-01-01 (a
// Friday) gives s 2020-12-28 with 3 days, so week one starts 2021-01-04.
std::int64_t weekOneStart(std::int64_t januaryFirst, int firstWeekDay, int minimalDaysInWeek1) {
    firstWeekDay = clampTo(firstWeekDay, 0, 6);
    minimalDaysInWeek1 = clampTo(minimalDaysInWeek1, 0, 7);
    std::int64_t w = floorDiv(januaryFirst - 3, 7);
    w = januaryFirst - 3 - 7 * w;  // weekday of 1 January; 1970-01-04 was a Sunday
    std::int64_t s = januaryFirst + firstWeekDay - w;
    if (w < firstWeekDay) s -= 7;
    if (s - januaryFirst + 7 < minimalDaysInWeek1) s += 7;
    return s;
}

std::int64_t yearStart(std::int64_t year) { return daysFromCivil(year, 1, 1); }
}  // namespace

int firstWeekStart(int januaryFirst, int firstWeekDay, int minimalDaysInWeek1) {
    return static_cast<int>(weekOneStart(januaryFirst, firstWeekDay, minimalDaysInWeek1));
}

// A day before its year's week one belongs to the previous year's last week, and a day on or after
// next year's week one is week 1. For example, with Monday first and four minimal days, 2021-01-01
// counts from 2019-12-30, which is 368 days earlier, so it is in week 53.
int weekOfYear(std::int64_t dayValue, int firstWeekDay, int minimalDaysInWeek1) {
    std::int64_t year = static_cast<std::int64_t>(timeToTm(dayValue).tm_year) + 1900;
    std::int64_t d = floorDiv(dayValue, 86400);
    std::int64_t s = weekOneStart(yearStart(year), firstWeekDay, minimalDaysInWeek1);
    if (d < s) {
        s = weekOneStart(yearStart(year - 1), firstWeekDay, minimalDaysInWeek1);
    } else {
        std::int64_t next = weekOneStart(yearStart(year + 1), firstWeekDay, minimalDaysInWeek1);
        if (d >= next) s = next;
    }
    return static_cast<int>((d - s) / 7 + 1);
}

std::int64_t weekStartTime(int year, int week, int firstWeekDay, int minimalDaysInWeek1) {
    std::int64_t day = weekOneStart(yearStart(year), firstWeekDay, minimalDaysInWeek1) +
                       7 * (static_cast<std::int64_t>(week) - 1);
    return day * 86400;
}

// Uses the week already computed. With the settings above, 2024-12-30 in week 1 lies after 2024's
// week 2 start and so belongs to 2025, and 2021-01-01 in week 53 lies before 2021's week 53 and so
// belongs to 2020.
int weekYear(std::int64_t dayValue, int week, int firstWeekDay, int minimalDaysInWeek1) {
    int year = timeToTm(dayValue).tm_year + 1900;
    if (week == 1 && dayValue >= weekStartTime(year, 2, firstWeekDay, minimalDaysInWeek1)) return year + 1;
    if (week >= 51 && dayValue < weekStartTime(year, week, firstWeekDay, minimalDaysInWeek1)) return year - 1;
    return year;
}

// An invalid month returns only year and month set. The grid runs from the week holding the 1st to
// the week holding the last day. last is taken 7 days early, so December's end never reads as week
// 1, and the + 2 adds that week back. A first week above 50 becomes 0: one week before week one.
// For example, ISO December 2024 gives weeks 48 to 52, so 6 weeks from 2024-11-25 to 2025-01-05.
MonthPeriod monthPeriod(int year, int month, int firstWeekDay, int minimalDaysInWeek1) {
    MonthPeriod p;
    p.year = year;
    p.month = month;
    int days = daysInMonth(year, month);
    if (days < 0) return p;
    p.monthFirst = daysFromCivil(year, static_cast<unsigned>(month), 1) * 86400;
    p.monthLast = p.monthFirst + static_cast<std::int64_t>(days - 1) * 86400;
    int first = weekOfYear(p.monthFirst, firstWeekDay, minimalDaysInWeek1);
    int last = weekOfYear(p.monthLast - 7 * 86400, firstWeekDay, minimalDaysInWeek1);
    if (first > 50) first = 0;
    p.firstWeek = first;
    p.weeks = last - first + 2;
    p.firstDay = weekStartTime(year, first, firstWeekDay, minimalDaysInWeek1);
    p.lastDay = p.firstDay + (static_cast<std::int64_t>(p.weeks) * 7 - 1) * 86400;
    p.dateFrom = timeToDateText(p.firstDay);
    p.dateTo = timeToDateText(p.lastDay);
    p.monthFrom = timeToDateText(p.monthFirst);
    p.monthTo = timeToDateText(p.monthLast);
    return p;
}

// floorDiv gives days before firstDay smaller keys instead of rounding them toward firstWeek.
int MonthPeriod::weekKey(std::int64_t dayValue) const {
    return firstWeek + static_cast<int>(floorDiv(dayValue - firstDay, 7 * 86400));
}

// Hours with two decimals are whole-number arithmetic: minutes / 60 in
// hundredths is 5m / 3, whose fraction is never a half, so rounding to the
// nearest hundredth gives what "%.2f" prints for minutes / 60.0.
std::string formatTimeValue(int minutes, int timeFormat) {
    // The magnitude is taken in long long, so INT_MIN does not overflow. For example, 50 minutes
    // gives (500 + 3) / 6 = 83, printed "0.83"; with a nonzero timeFormat, -90 prints "-1:30".
    const long long m = minutes;
    const unsigned long long a = static_cast<unsigned long long>(m < 0 ? -m : m);
    // At most 12 characters: the string's own buffer holds them.
    std::string out;
    char digits[24];
    if (timeFormat == 0) {
        const unsigned long long hundredths = (10 * a + 3) / 6;
        if (m < 0) out.push_back('-');
        out.append(digits, std::to_chars(digits, digits + sizeof digits, hundredths / 100).ptr);
        out.push_back('.');
        out.push_back(static_cast<char>('0' + hundredths % 100 / 10));
        out.push_back(static_cast<char>('0' + hundredths % 10));
    } else {
        // "-0:30" for less than an hour below zero; "-1:30" carries its sign in the hours.
        if (m < 0) out.push_back('-');
        out.append(digits, std::to_chars(digits, digits + sizeof digits, a / 60).ptr);
        out.push_back(':');
        out.push_back(static_cast<char>('0' + a % 60 / 10));
        out.push_back(static_cast<char>('0' + a % 10));
    }
    return out;
}

void printTimeValue(int minutes, int timeFormat) { outHtml(htmlf("?", formatTimeValue(minutes, timeFormat))); }

bool tryParseTimeValue(std::string_view text, int& minutes) {
    std::string t(text);
    size_t colon = t.find(':');
    if (colon != std::string::npos) {
        // A '-' anywhere before the colon makes the whole value negative, so "-1:30" is -90
        // minutes. On overflow it returns false without changing minutes.
        bool negative = t.find('-') < colon;
        errno = 0;
        long long hours = std::llabs(std::strtoll(t.substr(0, colon).c_str(), nullptr, 10));
        long long mins = std::strtoll(t.substr(colon + 1).c_str(), nullptr, 10);
        if (errno == ERANGE || hours > INT_MAX / 60 || mins > INT_MAX || mins < INT_MIN) return false;
        long long total = hours * 60 + mins;
        if (total > INT_MAX || total < INT_MIN) return false;
        minutes = static_cast<int>(negative ? -total : total);
        return true;
    }
    // A comma is accepted as the decimal point, so "1,5" is 90 minutes. Text with no number reads
    // as 0 and still succeeds.
    for (char& c : t)
        if (c == ',') c = '.';
    double value = std::strtod(t.c_str(), nullptr) * 60.0;
    if (!std::isfinite(value) || value > INT_MAX || value < INT_MIN) return false;
    minutes = static_cast<int>(std::lround(value));
    return true;
}

// Failure and "0" both give 0.
int parseTimeValue(std::string_view text) {
    int minutes = 0;
    return tryParseTimeValue(text, minutes) ? minutes : 0;
}
