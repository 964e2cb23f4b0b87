// The working calendar a user starts with (see StartingCalendar.h). He has
// no assignments in the filled days yet, or keeps those he has, so nothing
// is re-planned.
#include "StartingCalendar.h"

#include <algorithm>
#include <array>
#include <map>
#include <vector>

#include "Dates.h"
#include "Db.h"
#include "Output.h"
#include "Session.h"
#include "TimeLoaders.h"

namespace {

// Day values are in seconds, so the next day is one kDay later and the day before a first of the
// month is one kDay earlier.
constexpr std::int64_t kDay = 86400;
// Rows per INSERT statement, so a large fill is split into several statements.
constexpr size_t kInsertBatch = 1000;

std::int64_t today() {
    DateRecord now;
    getCurrentDate(now);
    return dateTextToTime(now.date);
}

struct UserWeek {
    // -1 until the user's first row is read; only that first row sets the group and the week.
    int group = -1;
    std::array<int, 7> minutes{};  // Sunday to Saturday; zeros without a week
    bool read = false;
};

// An absence as day values, both ends included.
struct Absence {
    int group = 0;
    std::string user;
    std::int64_t from = 0, to = 0;
};

// An absence applies when its group is negative (everybody), when it names the user, or when it is
// a group row (user "X") of his group; both ends of the span count.
bool covers(const Absence& a, const std::string& user, int group, std::int64_t day) {
    bool theirs = a.group < 0 || a.user == user || (a.user == "X" && a.group == group);
    return theirs && a.from <= day && day <= a.to;
}

}  // namespace

std::int64_t firstDayFromToday() { return today(); }

std::int64_t firstDayOfThisMonth() {
    std::tm t = timeToTm(today());
    return dateTextToTime(strPrintf("%04d-%02d-01", t.tm_year + 1900, t.tm_mon + 1));
}

std::int64_t lastDayOfMonth(std::int64_t day) {
    std::tm t = timeToTm(day);
    // tm_mon counts from 0, so +2 gives the next month counted from 1; month 12 becomes 13 and
    // rolls over to month 1 of the next year, and one day before that month's first is the last
    // day.
    int year = t.tm_year + 1900, month = t.tm_mon + 2;
    if (month > 12) {
        month = 1;
        ++year;
    }
    return dateTextToTime(strPrintf("%04d-%02d-01", year, month)) - kDay;
}

int fillStartingCalendars(const Sql& userNames, std::int64_t firstDay) {
    std::int64_t last = lastDayOfMonth(today());
    std::string filled;
    // The maximum is taken over every user's calendar, so this user's fill reaches as far as the
    // furthest-filled calendar.
    if (!dbQuery(sqlf("SELECT MAX(RegDate) FROM KX_UserCalendar"),
                [&](const DbRow& row) { filled = row.timestamp(1); }).done())
        return 1;
    // A NULL maximum (an empty table) gives a short text and leaves the end at the end of this
    // month.
    if (filled.size() >= 10) last = std::max(last, lastDayOfMonth(dateTextToTime(filled.substr(0, 10))));
    // A first day after the end is not a failure: nothing is filled and 0 is returned.
    if (firstDay > last) return 0;
    const std::string from = timeToDateText(firstDay), to = timeToDateText(last);

    // Each user's first row: his own week of his present group first.
    std::map<std::string, UserWeek> weeks;
    if (!dbQuery(sqlf("SELECT k.UserName, k.UserGroupID, d.Sunday, d.Monday, d.Tuesday, d.Wednesday, d.Thursday, "
                     "d.Friday, d.Saturday, g.Sunday, g.Monday, g.Tuesday, g.Wednesday, g.Thursday, g.Friday, "
                     "g.Saturday, d.UserName FROM KX_Users k"
                     " LEFT JOIN KX_DefaultTimes d ON d.UserName = k.UserName"
                     " LEFT JOIN KX_DefaultTimes g ON g.UserGroupID = k.UserGroupID AND g.UserName = 'X'"
                     " WHERE k.UserName IN (?)"
                     " ORDER BY k.UserName, CASE WHEN d.UserGroupID = k.UserGroupID THEN 0 ELSE 1 END",
                     userNames),
                [&](const DbRow& row) {
                    // Rows come sorted by user with his row of his present group first, so the
                    // first row per user wins and later rows are skipped.
                    UserWeek& w = weeks[row.text(1, 15)];
                    if (w.read) return;
                    w.read = true;
                    w.group = row.integer(2, -1);
                    // Column 17 (d.UserName) not NULL means he has a row of his own, whose week
                    // starts at column 3; else the group's week at column 10 is used if it exists;
                    // with neither, the week stays all zeros and he gets no days.
                    int col = !row.isNull(17) ? 3 : !row.isNull(10) ? 10 : 0;
                    if (col)
                        for (int d = 0; d < 7; ++d) w.minutes[static_cast<size_t>(d)] = row.integer(col + d);
                }).done())
        return 1;
    // None of the named users exists, so there is nothing to delete or fill.
    if (weeks.empty()) return 0;

    // Without the holidays the calendar would be filled over them.
    std::vector<Holiday> holidays;
    if (getHolidays(sessionUser().Language, from, to, holidays).failed()) return 1;
    std::vector<Absence> absences;
    if (!dbQuery(sqlf("SELECT h.UserGroupID, h.UserName, h.DateFrom, h.DateTo FROM KX_UserHolidays h "
                     "WHERE (h.UserGroupID < 0 OR h.UserName IN (?) OR (h.UserName = 'X' AND h.UserGroupID IN "
                     "(SELECT UserGroupID FROM KX_Users WHERE UserName IN (?)))) AND h.DateTo >= ? AND "
                     "h.DateFrom <= ?",
                     userNames, userNames, sqlDate(from), sqlDate(to)),
                [&](const DbRow& row) {
                    std::string f = row.timestamp(3), t = row.timestamp(4);
                    // Absences whose dates cannot be read are left out rather than failing the
                    // fill.
                    if (f.size() < 10 || t.size() < 10) return;
                    absences.push_back({row.integer(1), row.text(2, 15), dateTextToTime(f.substr(0, 10)),
                                        dateTextToTime(t.substr(0, 10))});
                }).done())
        return 1;

    struct Day {
        std::int64_t day;
        const std::string* user;
        int minutes;
    };
    std::vector<Day> days;
    for (std::int64_t day = firstDay; day <= last; day += kDay) {
        std::tm t = timeToTm(day);
        const Holiday* holiday = findHoliday(t, holidays);
        // A full holiday is skipped for every user; a half holiday falls through and halves the
        // minutes with integer division, so 465 minutes become 232.
        if (holiday && holiday->IsHalfHoliday != 1) continue;
        for (const auto& [user, week] : weeks) {
            int minutes = week.minutes[static_cast<size_t>(t.tm_wday)];
            if (holiday) minutes /= 2;
            // Days with no working time get no row at all.
            if (minutes == 0) continue;
            bool away = std::any_of(absences.begin(), absences.end(),
                                    [&](const Absence& a) { return covers(a, user, week.group, day); });
            // The pointer goes to a key of weeks, which is not changed after it is read, so it
            // stays valid until the inserts.
            if (!away) days.push_back({day, &user, minutes});
        }
    }

    // The span is deleted for every named user before inserting, so running the fill again
    // replaces his days instead of doubling them; days before firstDay are kept.
    if (dbExec(sqlf("DELETE FROM KX_UserCalendar WHERE UserName IN (?) AND RegDate >= ? AND RegDate <= ?", userNames,
                    sqlDate(from), sqlDate(to))).failed())
        return 1;
    // When no day has working time, the delete still runs and no INSERT is sent.
    for (size_t start = 0; start < days.size(); start += kInsertBatch) {
        Sql values;
        for (size_t i = start; i < days.size() && i < start + kInsertBatch; ++i) {
            if (i > start) values.append(", ");
            values.append("(?, ?, ?)", sqlDate(timeToDateText(days[i].day)), *days[i].user, days[i].minutes);
        }
        if (!dbExec(sqlf("INSERT INTO KX_UserCalendar (RegDate, UserName, WorkingTime) VALUES ?", values)).done())
            return 1;
    }
    return 0;
}

int fillStartingCalendar(const std::string& userName, std::int64_t firstDay) {
    // The one name is passed as a list of one quoted value.
    return fillStartingCalendars(sqlf("?", userName), firstDay);
}

int startGroupCalendars(const Sql& userNames, std::int64_t firstDay) {
    // A user's own week is removed first; when his group has no week, the insert adds nothing and
    // the fill gives him no working days.
    if (dbExec(sqlf("DELETE FROM KX_DefaultTimes WHERE UserName IN (?)", userNames)).failed()) return 1;
    if (dbExec(sqlf("INSERT INTO KX_DefaultTimes (UserGroupID, UserName, Sunday, Monday, Tuesday, Wednesday, "
                    "Thursday, Friday, Saturday) SELECT k.UserGroupID, k.UserName, g.Sunday, g.Monday, g.Tuesday, "
                    "g.Wednesday, g.Thursday, g.Friday, g.Saturday FROM KX_Users k JOIN KX_DefaultTimes g ON "
                    "g.UserGroupID = k.UserGroupID AND g.UserName = 'X' WHERE k.UserName IN (?)",
                    userNames)).failed())
        return 1;
    return fillStartingCalendars(userNames, firstDay);
}
