// Dates, weeks and time values.
//
// Calendars and reports count in whole days through the "day value": a date
// read as wall-clock time in UTC (seconds since 1970-01-01 00:00 of the same
// calendar fields, no time-zone or daylight-saving shift), so that a date at
// midnight is a multiple of 86400 on every machine. Weeks are numbered by
// the company's FirstWeekDay and MinimalDaysInWeek1 settings.
#pragma once
#include <cstdint>
#include <ctime>
#include <sql.h>
#include <sqlext.h>
#include <string>
#include <string_view>

#include "Sql.h"  // sqlDate, isValidSqlDate

// A local point in time broken down for printing and arithmetic.
struct DateRecord {
    std::string date;      // "%Y-%m-%d"
    std::string dateTime;  // "%Y-%m-%d %H:%M:%S"
    int year = 0;
    int week = 0;          // "%W": Monday-based, 0 before the first Monday
    int month = 0;         // 1 to 12
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int weekday = 0;       // 0 Sunday to 6 Saturday
    int yearDay = 0;       // 1 to 366
    std::int64_t time = 0; // seconds since 1970
};

// Fills the record from the current local time; returns the time.
std::time_t fillCurrentDate(DateRecord& d);
inline std::time_t getCurrentDate(DateRecord& d) { return fillCurrentDate(d); }
// Fills the record for that date at the current local time of day; days and
// months out of range roll over. A year, month or day of 0 leaves the record
// untouched and returns 0.
std::time_t fillDate(DateRecord& d, int year, int month, int day);
inline std::time_t getDate(DateRecord& d, int year, int month, int day) { return fillDate(d, year, month, day); }
// Moves the record days (0 or more) forward and fills it again.
void addDays(DateRecord& d, int days);
inline void dateAddDays(DateRecord& d, int days) { addDays(d, days); }

// 28 to 31 by the Gregorian rule; -1 for a month outside 1 to 12.
int daysInMonth(int year, int month);
inline int getDaysInMonth(int year, int month) { return daysInMonth(year, month); }

// Broken-down time of a timestamp ("YYYY-MM-DD[ HH:MM:SS]" or the ODBC
// struct), normalised as wall-clock time.
std::tm timestampToTm(std::string_view timestamp);
std::tm timestampToTm(const SQL_TIMESTAMP_STRUCT& ts);
// Day value of a timestamp.
std::int64_t timestampToTime(std::string_view timestamp);
std::int64_t timestampToTime(const SQL_TIMESTAMP_STRUCT& ts);
// Day value of a broken-down time (its calendar fields read as UTC).
std::int64_t tmToSeconds(const std::tm& t);
// Broken-down time at midnight of "YYYY-MM-DD" (positions 1-4, 6-7, 9-10).
std::tm parseDate(std::string_view text);
// Day value of "YYYY-MM-DD".
std::int64_t dateTextToTime(std::string_view text);
// The day value read as UTC, normalised.
std::tm timeToTm(std::int64_t dayValue);
// "%Y-%m-%d" of a day value.
std::string timeToDateText(std::int64_t dayValue);
// The same text of a day number (days since 1970-01-01), appended to out:
// for pages that print many dates.
void appendDayDate(std::string& out, std::int64_t dayNumber);
// "%d-%02d-%02d" of a timestamp's year, month and day.
std::string formatTimestampDate(std::string_view timestamp);
std::string formatTimestampDate(const SQL_TIMESTAMP_STRUCT& ts);
// "YYYYMMDD" of "YYYY-MM-DD".
std::string compactDate(std::string_view text);
// Prints "%Y-%m-%d" to the page.
// "%Y-%m-%d" of a broken-down date; "" for the empty date a NULL column leaves.
std::string tmDateText(const std::tm& t);
void printDate(const std::tm& t);
// Copies the calendar fields and the daylight-saving flag; normalises the copy.
void normalizeTm(std::tm& target, const std::tm& source);

// Day number (days since 1970-01-01) of 1 January of the year.
int yearStartDay(int year);
// Day number on which week 1 starts, given the day number of 1 January.
int firstWeekStart(int januaryFirst, int firstWeekDay, int minimalDaysInWeek1);
// Week number (1 to 53) of a day value.
int weekOfYear(std::int64_t dayValue, int firstWeekDay, int minimalDaysInWeek1);
// Day value of the first day of the week.
std::int64_t weekStartTime(int year, int week, int firstWeekDay, int minimalDaysInWeek1);
// The year that week (weekOfYear of the same day value) belongs to: a late
// December day in week 1 belongs to the next year, an early January day in
// week 51 or more to the previous one.
int weekYear(std::int64_t dayValue, int week, int firstWeekDay, int minimalDaysInWeek1);

// A month shown as whole weeks, as calendars and month reports show it: week
// columns (or rows) from the week that holds the 1st to the week that holds
// the last day. A 1st that still lies in the previous year's last week starts
// at week key 0 (the week before week 1), so the keys of one month always
// count up from firstWeek: key firstWeek + i is column i. The key of a day
// names its input fields; the printed week number is weekOfYear of the day.
struct MonthPeriod {
    int year = 0, month = 0;
    int firstWeek = 0;            // key of the first column
    int weeks = 0;                // number of columns
    std::int64_t firstDay = 0;    // day value of the first shown day
    std::int64_t lastDay = 0;     // day value of the last shown day
    std::int64_t monthFirst = 0;  // day value of the 1st
    std::int64_t monthLast = 0;   // day value of the month's last day
    std::string dateFrom, dateTo;    // the shown days, "YYYY-MM-DD"
    std::string monthFrom, monthTo;  // the month's days, "YYYY-MM-DD"

    // Week key of a shown day (firstWeek to firstWeek + weeks - 1).
    int weekKey(std::int64_t dayValue) const;
    // Day value of the first day of column i (0 to weeks - 1).
    std::int64_t columnStart(int column) const { return firstDay + static_cast<std::int64_t>(column) * 7 * 86400; }
    bool inMonth(std::int64_t dayValue) const { return dayValue >= monthFirst && dayValue <= monthLast; }
};
// The period of month 1 to 12 of year (a month outside 1 to 12 gives an
// empty period, weeks 0).
MonthPeriod monthPeriod(int year, int month, int firstWeekDay, int minimalDaysInWeek1);

// Minutes as text: TimeFormat 0 decimal hours "1.50", else "1:30".
std::string formatTimeValue(int minutes, int timeFormat);
void printTimeValue(int minutes, int timeFormat);
// "7:30" or decimal hours "7,5" / "7.5" as minutes; a text whose minutes do
// not fit an int is refused (false, minutes unchanged).
bool tryParseTimeValue(std::string_view text, int& minutes);
// The same, 0 for a refused text.
int parseTimeValue(std::string_view text);
