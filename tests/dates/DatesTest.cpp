// Dates, weeks and time values: calendar rules, week placement at year ends
// and time texts, each run under time zones with and without daylight saving.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "Dates.h"
#include "Output.h"

namespace {

class DatesInZone : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        const char* old = std::getenv("TZ");
        saved_ = old ? old : "";
        hadTz_ = old != nullptr;
        setenv("TZ", GetParam(), 1);
        tzset();
    }
    void TearDown() override {
        if (hadTz_)
            setenv("TZ", saved_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::string saved_;
    bool hadTz_ = false;
};

int isoWeek(const char* date) { return weekOfYear(dateTextToTime(date), 1, 4); }

}  // namespace

TEST(Dates, DaysInMonth) {
    EXPECT_EQ(daysInMonth(1900, 2), 28);
    EXPECT_EQ(daysInMonth(2000, 2), 29);
    EXPECT_EQ(daysInMonth(2004, 2), 29);
    EXPECT_EQ(daysInMonth(2003, 2), 28);
    EXPECT_EQ(daysInMonth(2003, 4), 30);
    EXPECT_EQ(daysInMonth(2003, 12), 31);
    EXPECT_EQ(daysInMonth(2003, 13), -1);
    EXPECT_EQ(daysInMonth(2003, 0), -1);
}

TEST(Dates, TimeTexts) {
    struct Case {
        int minutes, format;
        const char* text;
    } cases[] = {
        {90, 0, "1.50"},  {100, 0, "1.67"}, {0, 0, "0.00"},    {-30, 0, "-0.50"},
        {90, 1, "1:30"},  {5, 1, "0:05"},   {-30, 1, "-0:30"}, {-90, 1, "-1:30"},
        {0, 1, "0:00"},   {-60, 1, "-1:00"}, {600, 2, "10:00"},
    };
    for (const auto& c : cases) EXPECT_EQ(formatTimeValue(c.minutes, c.format), c.text) << c.minutes;
    // Hours in whole-number arithmetic print what "%.2f" prints for the
    // hours as a double, over a wide range and at the ends of int.
    std::vector<int> range = {INT_MAX, INT_MIN, INT_MAX - 1, INT_MIN + 1};
    for (int m = -200000; m <= 200000; ++m) range.push_back(m);
    for (int m : range) {
        char expected[48];
        std::snprintf(expected, sizeof expected, "%.2f", m / 60.0);
        ASSERT_EQ(formatTimeValue(m, 0), expected) << m;
    }

    EXPECT_EQ(parseTimeValue("7:30"), 450);
    EXPECT_EQ(parseTimeValue("7,5"), 450);
    EXPECT_EQ(parseTimeValue("7.5"), 450);
    EXPECT_EQ(parseTimeValue("1.26"), 76);
    EXPECT_EQ(parseTimeValue("0:05"), 5);
    EXPECT_EQ(parseTimeValue("8"), 480);
    EXPECT_EQ(parseTimeValue(""), 0);
    // Minutes that do not fit an int are refused, never wrapped.
    int minutes = 7;
    EXPECT_FALSE(tryParseTimeValue("99999999:00", minutes));
    EXPECT_FALSE(tryParseTimeValue("1:99999999999", minutes));
    EXPECT_FALSE(tryParseTimeValue("99999999999", minutes));
    EXPECT_EQ(minutes, 7);
    EXPECT_EQ(parseTimeValue("99999999:00"), 0);
    EXPECT_TRUE(tryParseTimeValue("35791394:07", minutes));
    EXPECT_EQ(minutes, 2147483647);

    outCapture(true);
    printTimeValue(75, 1);
    EXPECT_EQ(outTakeBuffer(), "1:15");
    outCapture(false);
}

// Out-of-range week settings (read from the database) are kept to their
// ranges; extreme weeks and dates compute without overflow.
TEST(Dates, WeekSettingsAndExtremes) {
    std::int64_t t = dateTextToTime("2005-01-03");
    EXPECT_EQ(weekOfYear(t, 1000000, 4), weekOfYear(t, 6, 4));
    EXPECT_EQ(weekOfYear(t, -5, 4), weekOfYear(t, 0, 4));
    EXPECT_EQ(weekOfYear(t, 1, 2147483647), weekOfYear(t, 1, 7));
    EXPECT_EQ(weekOfYear(t, 1, -2147483647 - 1), weekOfYear(t, 1, 0));
    EXPECT_EQ(weekStartTime(2005, 2147483647, 1, 4) - weekStartTime(2005, 1, 1, 4), 2147483646LL * 7 * 86400);
    EXPECT_EQ(timeToDateText(dateTextToTime("0405-10-02")), "0405-10-02");
}

// The day number texts of the pages that print many dates are those of the
// day values, across leap days, centuries and the ends of the 4-digit years.
TEST(Dates, DayNumberTexts) {
    std::vector<long long> days = {0, -1, 59, 60, 11016, 11017, -719468, -719469, -719528, 2932896, 2932897};
    for (long long d = -720000; d < 2940000; d += 997) days.push_back(d);
    for (long long d : days) {
        std::string text = "x";
        appendDayDate(text, d);
        EXPECT_EQ(text, "x" + timeToDateText(d * 86400)) << d;
    }
}

TEST(Dates, TextHelpers) {
    EXPECT_EQ(formatTimestampDate("0405-10-02 00:00:00"), "0405-10-02");
    EXPECT_EQ(compactDate("2003-03-30"), "20030330");
    EXPECT_EQ(formatTimestampDate("2003-03-05 14:10:00"), "2003-03-05");
    SQL_TIMESTAMP_STRUCT ts{};
    ts.year = 2004;
    ts.month = 2;
    ts.day = 29;
    ts.hour = 23;
    EXPECT_EQ(formatTimestampDate(ts), "2004-02-29");
    EXPECT_EQ(timestampToTime(ts), dateTextToTime("2004-02-29") + 23 * 3600);
}

TEST_P(DatesInZone, DayValuesIgnoreTheZone) {
    // A daylight-saving change day (in Europe) and the days around it.
    EXPECT_EQ(dateTextToTime("2003-03-30"), 1048982400);
    EXPECT_EQ(dateTextToTime("2003-03-31") - dateTextToTime("2003-03-30"), 86400);
    EXPECT_EQ(dateTextToTime("1970-01-01"), 0);
    EXPECT_EQ(timestampToTime("2003-10-26 02:30:00"), dateTextToTime("2003-10-26") + 9000);
    EXPECT_EQ(timeToDateText(1048982400), "2003-03-30");

    std::tm t = parseDate("2003-03-30");
    EXPECT_EQ(t.tm_hour, 0);
    EXPECT_EQ(t.tm_wday, 0);  // a Sunday
    EXPECT_EQ(t.tm_yday, 88);
    EXPECT_EQ(tmToSeconds(t), 1048982400);

    // Normalising rolls over month and year ends as calendar arithmetic.
    std::tm raw{};
    raw.tm_year = 103;
    raw.tm_mon = 11;
    raw.tm_mday = 32;
    std::tm norm{};
    normalizeTm(norm, raw);
    EXPECT_EQ(norm.tm_year, 104);
    EXPECT_EQ(norm.tm_mon, 0);
    EXPECT_EQ(norm.tm_mday, 1);
    std::tm ts = timestampToTm("2004-02-30 25:00:00");
    EXPECT_EQ(ts.tm_mon, 2);
    EXPECT_EQ(ts.tm_mday, 2);
    EXPECT_EQ(ts.tm_hour, 1);
}

TEST_P(DatesInZone, IsoWeeksAtYearEnds) {
    struct Case {
        const char* date;
        int week, weekYear;
    } cases[] = {
        {"2004-12-31", 53, 2004}, {"2005-01-01", 53, 2004}, {"2005-01-02", 53, 2004}, {"2005-01-03", 1, 2005},
        {"2007-12-30", 52, 2007}, {"2007-12-31", 1, 2008},  {"2008-01-01", 1, 2008},  {"2009-12-31", 53, 2009},
        {"2010-01-03", 53, 2009}, {"2010-01-04", 1, 2010},  {"2026-12-14", 51, 2026}, {"2027-01-01", 53, 2026},
        {"2000-02-29", 9, 2000},  {"2100-12-31", 52, 2100},
    };
    for (const auto& c : cases) {
        std::int64_t t = dateTextToTime(c.date);
        int w = weekOfYear(t, 1, 4);
        EXPECT_EQ(w, c.week) << c.date;
        EXPECT_EQ(weekYear(t, w, 1, 4), c.weekYear) << c.date;
    }
    // Week starts are Mondays, and the days of a week share its number.
    EXPECT_EQ(timeToDateText(weekStartTime(2005, 1, 1, 4)), "2005-01-03");
    EXPECT_EQ(timeToDateText(weekStartTime(2008, 1, 1, 4)), "2007-12-31");
    EXPECT_EQ(timeToDateText(weekStartTime(2004, 53, 1, 4)), "2004-12-27");
    EXPECT_EQ(isoWeek("2004-12-27"), 53);
}

TEST_P(DatesInZone, SundayWeeksWithOneDay) {
    // Weeks start on Sunday and 1 January is always in week 1.
    for (int year = 1999; year <= 2012; ++year) {
        std::int64_t jan1 = static_cast<std::int64_t>(yearStartDay(year)) * 86400;
        EXPECT_EQ(weekOfYear(jan1, 0, 1), 1) << year;
        EXPECT_EQ(timeToTm(weekStartTime(year, 1, 0, 1)).tm_wday, 0) << year;
        EXPECT_EQ(weekYear(jan1, 1, 0, 1), year);
    }
    // Sunday 2006-12-31 starts the week that holds 2007-01-01: week 1 of 2007.
    std::int64_t t = dateTextToTime("2006-12-31");
    EXPECT_EQ(weekOfYear(t, 0, 1), 1);
    EXPECT_EQ(weekYear(t, 1, 0, 1), 2007);
    EXPECT_EQ(weekOfYear(dateTextToTime("2006-12-30"), 0, 1), 52);
    // 2006-01-01 is a Sunday: Saturday 2005-12-31 stays in 2005's last week.
    EXPECT_EQ(weekOfYear(dateTextToTime("2005-12-31"), 0, 1), 53);
}

TEST_P(DatesInZone, MonthPeriodsAsWholeWeeks) {
    struct Case {
        int year, month, firstWeekDay, minimalDays;
        int firstWeek, weeks;
        const char *from, *to;
        int lastWeekNumber;  // weekOfYear of the last shown day
    } cases[] = {
        {2026, 1, 1, 4, 1, 5, "2025-12-29", "2026-02-01", 5},
        {2021, 1, 1, 4, 0, 5, "2020-12-28", "2021-01-31", 4},   // the 1st in week 53 of 2020
        {2027, 1, 1, 4, 0, 5, "2026-12-28", "2027-01-31", 4},
        {2025, 12, 1, 4, 49, 5, "2025-12-01", "2026-01-04", 1},  // the last column is week 1 of 2026
        {2024, 12, 1, 4, 48, 6, "2024-11-25", "2025-01-05", 1},
        {2021, 3, 1, 4, 9, 5, "2021-03-01", "2021-04-04", 13},
        {2021, 8, 1, 4, 30, 6, "2021-07-26", "2021-09-05", 35},
        {2024, 2, 1, 4, 5, 5, "2024-01-29", "2024-03-03", 9},
        {2022, 1, 0, 1, 1, 6, "2021-12-26", "2022-02-05", 6},   // Sunday weeks, 1 January in week 1
        {2021, 1, 6, 1, 1, 6, "2020-12-26", "2021-02-05", 6},   // Saturday weeks
    };
    for (const auto& c : cases) {
        MonthPeriod p = monthPeriod(c.year, c.month, c.firstWeekDay, c.minimalDays);
        std::string what = std::to_string(c.year) + "-" + std::to_string(c.month);
        EXPECT_EQ(p.firstWeek, c.firstWeek) << what;
        EXPECT_EQ(p.weeks, c.weeks) << what;
        EXPECT_EQ(p.dateFrom, c.from) << what;
        EXPECT_EQ(p.dateTo, c.to) << what;
        EXPECT_EQ(weekOfYear(p.lastDay, c.firstWeekDay, c.minimalDays), c.lastWeekNumber) << what;
        // The shown days hold the month, start on the first weekday and
        // every day's key is its column's, counting up from firstWeek.
        EXPECT_LE(p.firstDay, p.monthFirst) << what;
        EXPECT_GE(p.lastDay, p.monthLast) << what;
        EXPECT_LT(p.monthFirst - p.firstDay, 7 * 86400) << what;
        EXPECT_LT(p.lastDay - p.monthLast, 7 * 86400) << what;
        EXPECT_EQ(timeToTm(p.firstDay).tm_wday, c.firstWeekDay) << what;
        for (int col = 0; col < p.weeks; ++col)
            for (int d = 0; d < 7; ++d)
                EXPECT_EQ(p.weekKey(p.columnStart(col) + d * 86400), p.firstWeek + col) << what;
    }
    EXPECT_EQ(monthPeriod(2026, 2, 1, 4).monthTo, "2026-02-28");
    EXPECT_EQ(monthPeriod(2024, 2, 1, 4).monthTo, "2024-02-29");
    EXPECT_EQ(monthPeriod(2026, 13, 1, 4).weeks, 0);
}

TEST_P(DatesInZone, DateRecords) {
    DateRecord d;
    ASSERT_NE(fillDate(d, 2003, 1, 30), 0);
    addDays(d, 3);
    EXPECT_EQ(d.date, "2003-02-02");
    EXPECT_EQ(d.weekday, 0);
    EXPECT_EQ(d.yearDay, 33);
    EXPECT_EQ(d.week, 4);  // Monday-based, 0 before the first Monday
    EXPECT_EQ(d.dateTime.substr(0, 10), "2003-02-02");

    fillDate(d, 2003, 12, 31);
    addDays(d, 1);
    EXPECT_EQ(d.date, "2004-01-01");
    EXPECT_EQ(d.week, 0);
    EXPECT_EQ(d.year, 2004);

    fillDate(d, 2004, 2, 28);
    addDays(d, 2);
    EXPECT_EQ(d.date, "2004-03-01");
    fillDate(d, 2003, 12, 25);
    addDays(d, 40);
    EXPECT_EQ(d.date, "2004-02-03");

    // Out-of-range days roll over; a zero field leaves the record as it was.
    fillDate(d, 2003, 2, 30);
    EXPECT_EQ(d.date, "2003-03-02");
    EXPECT_EQ(fillDate(d, 0, 5, 5), 0);
    EXPECT_EQ(fillDate(d, 2003, 0, 5), 0);
    EXPECT_EQ(d.date, "2003-03-02");

    DateRecord now;
    std::time_t t = fillCurrentDate(now);
    EXPECT_EQ(now.time, static_cast<std::int64_t>(t));
    EXPECT_EQ(now.date.size(), 10u);
}

INSTANTIATE_TEST_SUITE_P(Zones, DatesInZone, ::testing::Values("UTC", "Europe/Stockholm", "America/Los_Angeles"));
