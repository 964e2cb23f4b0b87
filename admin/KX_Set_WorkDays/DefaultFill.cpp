// KX_Set_WorkDays: fills the shown month of the scope's users from their
// default weeks, the common holidays and the absences, then re-plans them.
// The whole fill is one transaction; progress lines go out as it runs.
#include <map>

#include "WorkDays.h"

namespace {


struct FillUser {
    std::string name;
    int group = -1;
    std::array<int, 7> week{};  // Sunday to Saturday
};

void progress(const char* function, std::string_view text) {
    outHtml(htmlf("<script>?('", function));
    outHtml(scriptString(text));
    outWrite("')</script>\n");
    outFlush();
}

// The users to fill, each with his default week: his own row (the one of
// his present group first), else his group's row, else zeros. A user scope
// fills the user alone; the others fill the active users of the group or of
// every group.
bool loadUsers(const WorkDaysRequest& r, std::vector<FillUser>& users) {
    Sql who;
    if (r.scope == Scope::User) who = sqlf("k.UserName = ?", r.userName);
    else if (r.scope == Scope::Group) who = sqlf("k.Active_Status = 1 AND k.UserGroupID = ?", r.userGroupId);
    else who = sqlf("k.Active_Status = 1");
    Sql q = sqlf("SELECT k.UserName, k.UserGroupID, d.Sunday, d.Monday, d.Tuesday, d.Wednesday, d.Thursday,"
                 " d.Friday, d.Saturday, g.Sunday, g.Monday, g.Tuesday, g.Wednesday, g.Thursday, g.Friday,"
                 " g.Saturday, d.UserName FROM KX_Users k"
                 " LEFT JOIN KX_DefaultTimes d ON d.UserName = k.UserName"
                 " LEFT JOIN KX_DefaultTimes g ON g.UserGroupID = k.UserGroupID AND g.UserName = 'X'"
                 " WHERE ? ORDER BY k.UserName, CASE WHEN d.UserGroupID = k.UserGroupID THEN 0 ELSE 1 END",
                 who);
    return dbQuery(q, [&](const DbRow& row) {
               std::string name = row.text(1, 15);
               if (!users.empty() && users.back().name == name) return;
               FillUser& u = users.emplace_back();
               u.name = name;
               u.group = row.integer(2, -1);
               int first = !row.isNull(17) ? 3 : !row.isNull(10) ? 10 : 0;
               if (first)
                   for (int d = 0; d < 7; ++d) u.week[static_cast<size_t>(d)] = row.integer(first + d);
           }).done();
}

bool applies(const UserHoliday& h, const FillUser& u) {
    return h.UserGroupID < 0 || (h.UserName == "X" && h.UserGroupID == u.group) || h.UserName == u.name;
}

// The new days in one statement: the user as an index (from 1) into names,
// the day in days since 1970, the minutes.
bool insertRows(const Sql& names, const std::vector<std::pair<size_t, std::pair<std::int64_t, int>>>& rows) {
    if (rows.empty()) return true;
    std::string users = "{", days = "{", minutes = "{";
    for (size_t i = 0; i < rows.size(); ++i) {
        const char* sep = i ? "," : "";
        users += sep + std::to_string(rows[i].first + 1);
        std::int64_t t = rows[i].second.first;
        days += sep + std::to_string(t >= 0 ? t / kDay : -((-t + kDay - 1) / kDay));
        minutes += sep + std::to_string(rows[i].second.second);
    }
    return !dbExec(sqlf("INSERT INTO KX_UserCalendar (RegDate, UserName, WorkingTime) SELECT DATE '1970-01-01' + r.d, "
                       "(ARRAY[?])[r.u], r.m FROM unnest(CAST(? AS integer[]), CAST(? AS integer[]), CAST(? AS "
                       "integer[])) AS r (u, d, m)",
                       names, users + "}", days + "}", minutes + "}")).failed();
}

}  // namespace

int fillMonth(WorkDaysRequest& r) {
    const MonthPeriod& p = r.period;
    progress("setText", getWord(kWordFillStart));
    DbTransaction tx;
    if (!tx.started()) return 1;
    std::vector<FillUser> users;
    if (!loadUsers(r, users)) return 2;
    if (users.empty()) return tx.commit().done() ? 0 : 3;

    // The month of exactly the users refilled.
    Sql names;
    for (size_t i = 0; i < users.size(); ++i) {
        if (i) names.append(", ");
        names.append("?", users[i].name);
    }
    if (dbExec(sqlf("DELETE FROM KX_UserCalendar WHERE UserName IN (?) AND RegDate >= ? AND RegDate < ?", names,
                    sqlDate(p.monthFrom), sqlDate(timeToDateText(p.monthLast + kDay)))).failed())
        return 3;

    progress("setText", getWord(kWordFillUsers));
    // Without the holidays the month would be filled over them.
    std::vector<Holiday> holidays;
    if (getHolidays(sessionUser().Language, p.monthFrom, p.monthTo, holidays).failed()) return 3;
    // Absences of the month for everybody, any group and the users; each
    // user keeps those that apply to him.
    std::vector<UserHoliday> absences;
    DbResult read = dbQuery(sqlf("SELECT UserHolidayID, UserGroupID, UserName, DateFrom, DateTo FROM KX_UserHolidays"
                 " WHERE (UserGroupID < 0 OR UserName = 'X' OR UserName IN (?)) AND DateTo >= ? AND DateFrom <= ?"
                 " ORDER BY DateFrom, DateTo",
                 names, sqlDate(p.monthFrom), sqlDate(p.monthTo)),
            [&](const DbRow& row) {
                UserHoliday& h = absences.emplace_back();
                h.UserHolidayID = row.integer(1);
                h.UserGroupID = row.integer(2, -1);
                h.UserName = row.text(3, 15);
                h.DateFrom = timestampToTm(row.timestamp(4));
                h.DateTo = timestampToTm(row.timestamp(5));
            });
    // Without them the month would be filled over the absences.
    if (read.failed()) return 3;

    std::vector<std::pair<size_t, std::pair<std::int64_t, int>>> rows;
    std::vector<std::string> names2;
    for (const FillUser& u : users) {
        progress("setUser", u.name);
        size_t index = names2.size();
        names2.push_back(u.name);
        std::vector<UserHoliday> own;
        for (const UserHoliday& h : absences)
            if (applies(h, u)) own.push_back(h);
        for (std::int64_t day = p.monthFirst; day <= p.monthLast; day += kDay) {
            std::tm t = timeToTm(day);
            const Holiday* holiday = findHoliday(t, holidays);
            if ((holiday && holiday->IsHalfHoliday != 1) || findUserHoliday(t, own)) continue;
            int minutes = u.week[static_cast<size_t>(t.tm_wday)];
            if (minutes == 0) continue;
            if (holiday) minutes /= 2;
            if (minutes != 0) rows.push_back({index, {day, minutes}});
        }
    }
    if (!insertRows(names, rows)) return 4;

    ReplanProgress replan{true, getWord(kWordReplanStart)};
    int rc = replanAssignments(p.monthFrom, p.monthTo, names2, replan);
    if (rc != kReplanDone) return 10 + rc;
    return tx.commit().done() ? 0 : 5;
}
