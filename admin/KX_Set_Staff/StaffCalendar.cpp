// KX_Set_Staff: the working calendar a user starts with, and whether the
// shown user has one this month.
//
// A new, imported or reactivated user gets his calendar filled the way the
// working-days register fills a month for his group: his default week (his
// own row of his present group first, else his group's), less the common
// holidays (a half holiday halved) and the absences of everybody, of his
// group and his own. It runs from the given day to the end of the last month
// that anybody's calendar is filled for, at least to the end of this month.
// He has no assignments yet, so nothing is re-planned.
#include <array>

#include "Staff.h"

namespace {

constexpr std::int64_t kDay = 86400;
constexpr size_t kInsertBatch = 1000;

// The last day of the month of a day value.
std::int64_t monthEnd(std::int64_t day) {
    std::tm t = timeToTm(day);
    int year = t.tm_year + 1900, month = t.tm_mon + 2;
    if (month > 12) {
        month = 1;
        ++year;
    }
    return dateTextToTime(strPrintf("%04d-%02d-01", year, month)) - kDay;
}

std::int64_t today() {
    DateRecord now;
    getCurrentDate(now);
    return dateTextToTime(now.date);
}

// The user's group and default week (Sunday to Saturday); false when the
// statement failed. A user with no week of his own or of his group keeps
// zeros.
bool loadWeek(const std::string& user, int& group, std::array<int, 7>& week) {
    week.fill(0);
    bool first = true;
    return dbQuery(sqlf("SELECT k.UserGroupID, d.Sunday, d.Monday, d.Tuesday, d.Wednesday, d.Thursday, d.Friday,"
                        " d.Saturday, g.Sunday, g.Monday, g.Tuesday, g.Wednesday, g.Thursday, g.Friday, g.Saturday,"
                        " d.UserName FROM KX_Users k"
                        " LEFT JOIN KX_DefaultTimes d ON d.UserName = k.UserName"
                        " LEFT JOIN KX_DefaultTimes g ON g.UserGroupID = k.UserGroupID AND g.UserName = 'X'"
                        " WHERE k.UserName = ? ORDER BY CASE WHEN d.UserGroupID = k.UserGroupID THEN 0 ELSE 1 END",
                        user),
                   [&](const DbRow& row) {
                       if (!first) return;
                       first = false;
                       group = row.integer(1, -1);
                       int from = !row.isNull(16) ? 2 : !row.isNull(9) ? 9 : 0;
                       if (from)
                           for (int d = 0; d < 7; ++d) week[static_cast<size_t>(d)] = row.integer(from + d);
                   }) == 0;
}

}  // namespace

std::int64_t firstDayOfThisMonth() {
    std::tm t = timeToTm(today());
    return dateTextToTime(strPrintf("%04d-%02d-01", t.tm_year + 1900, t.tm_mon + 1));
}

std::int64_t firstDayFromToday() { return today(); }

int fillStartingCalendar(const std::string& userName, std::int64_t firstDay) {
    std::int64_t last = monthEnd(today());
    std::string filled;
    if (dbQuery(sqlf("SELECT MAX(RegDate) FROM KX_UserCalendar"),
                [&](const DbRow& row) { filled = row.timestamp(1); }) != 0)
        return 1;
    if (filled.size() >= 10) last = std::max(last, monthEnd(dateTextToTime(filled.substr(0, 10))));
    if (firstDay > last) return 0;
    const std::string from = timeToDateText(firstDay), to = timeToDateText(last);

    int group = -1;
    std::array<int, 7> week{};
    if (!loadWeek(userName, group, week)) return 1;
    std::vector<Holiday> holidays = getHolidays(sessionUser().Language, from, to);
    std::vector<UserHoliday> absences = getUserHolidays(group, userName, from, to);
    std::vector<std::pair<std::int64_t, int>> days;
    for (std::int64_t day = firstDay; day <= last; day += kDay) {
        std::tm t = timeToTm(day);
        const Holiday* holiday = findHoliday(t, holidays);
        if ((holiday && holiday->IsHalfHoliday != 1) || findUserHoliday(t, absences)) continue;
        int minutes = week[static_cast<size_t>(t.tm_wday)];
        if (holiday) minutes /= 2;
        if (minutes != 0) days.push_back({day, minutes});
    }

    if (dbExec(sqlf("DELETE FROM KX_UserCalendar WHERE UserName = ? AND RegDate >= ? AND RegDate <= ?", userName,
                    sqlDate(from), sqlDate(to))) == -1)
        return 1;
    for (size_t start = 0; start < days.size(); start += kInsertBatch) {
        Sql values;
        for (size_t i = start; i < days.size() && i < start + kInsertBatch; ++i) {
            if (i > start) values.append(", ");
            values.append("(?, ?, ?)", sqlDate(timeToDateText(days[i].first)), userName, days[i].second);
        }
        if (dbExec(sqlf("INSERT INTO KX_UserCalendar (RegDate, UserName, WorkingTime) VALUES ?", values)) != 0)
            return 1;
    }
    return 0;
}

bool hasWorkingTimeThisMonth(const std::string& userName) {
    std::int64_t first = firstDayOfThisMonth();
    int count = 0;
    dbQueryInt(sqlf("SELECT COUNT(*) FROM KX_UserCalendar WHERE UserName = ? AND WorkingTime > 0 AND RegDate >= ? "
                    "AND RegDate <= ?",
                    userName, sqlDate(timeToDateText(first)), sqlDate(timeToDateText(monthEnd(first)))),
               count);
    return count > 0;
}
