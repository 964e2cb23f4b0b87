// KX_Set_WorkDays: absence periods and default weeks of the scope, and the
// absence list of the absence page.
#include "WorkDays.h"

namespace {

const char* const kWeekColumns = "Sunday, Monday, Tuesday, Wednesday, Thursday, Friday, Saturday";

Sql weekColumns() {
    Sql s;
    s.appendTrusted(kWeekColumns);
    return s;
}

// The scope's own default-week row(s).
Sql defaultWeekOwner(const WorkDaysRequest& r) {
    if (r.scope == Scope::User) return sqlf("UserName = ?", r.userName);
    return sqlf("UserGroupID = ? AND UserName = 'X'", ownerGroup(r));
}

// The scope's own absence rows: the user's, the group's or everybody's.
Sql absenceOwner(const WorkDaysRequest& r) {
    if (r.scope == Scope::User) return sqlf("UserName = ?", r.userName);
    if (r.scope == Scope::Group) return sqlf("UserGroupID = ? AND UserName = 'X'", r.userGroupId);
    return sqlf("UserGroupID < 0");
}

// An update or delete of an absence that changed no row: refused when the
// row exists (it belongs to another scope), nothing to do when it does not.
bool noRowChanged(int userHolidayId) {
    int count = 0;
    if (dbQueryInt(sqlf("SELECT COUNT(*) FROM KX_UserHolidays WHERE UserHolidayID = ?", userHolidayId), count) != 0)
        return false;
    return count == 0;
}

// "YYYY-MM-DD" of a loaded date.
std::string dateText(const std::tm& t) { return tmDateText(t); }

// A heading row; its text is made of words and quoted names.
void printHeading(const std::string& text) {
    outWrite("<tr><td width=\"100%\"><b>");
    outWrite(text);
    outWrite("</b></td></tr>\n");
}

// One period: its dates, and the links that edit and delete it.
void printPeriod(const UserHoliday& h, bool links) {
    std::string from = dateText(h.DateFrom), to = dateText(h.DateTo);
    outPrintf("<tr><td>%s - %s", from.c_str(), to.c_str());
    if (links) {
        outPrintf("&nbsp;&nbsp;<a href=\"javascript:void(0)\" onClick=\"return editHoliday(%d,'%s','%s','",
                  h.UserHolidayID, from.c_str(), to.c_str());
        outWrite(htmlQuote(scriptQuote(h.UserText)));
        outWrite("')\">");
        outWrite(getWord(kWordEdit));
        outPrintf("</a>&nbsp;&nbsp;<a href=\"javascript:void(0)\" onClick=\"return deleteHoliday(%d,'%s','%s')\">",
                  h.UserHolidayID, from.c_str(), to.c_str());
        outWrite(getWord(kWordDelete));
        outWrite("</a>");
    }
    outWrite("</td></tr>\n");
}

template <class Keep>
void printPeriods(const WorkDaysRequest& r, bool links, Keep keep) {
    bool any = false;
    for (const UserHoliday& h : r.absences)
        if (keep(h)) {
            printPeriod(h, links);
            any = true;
        }
    if (!any) {
        outWrite("<tr><td>");
        outWrite(getWord(kWordNoAbsence));
        outWrite("</td></tr>\n");
    }
}

}  // namespace

void loadDefaultWeek(WorkDaysRequest& r) {
    r.defaultWeek.fill(0);
    bool read = false;
    dbQuery(sqlf("SELECT ? FROM KX_DefaultTimes WHERE ?", weekColumns(), defaultWeekOwner(r)), [&](const DbRow& row) {
        if (read) return;
        for (int d = 0; d < 7; ++d) r.defaultWeek[static_cast<size_t>(d)] = row.integer(d + 1);
        read = true;
    });
}

bool saveHoliday(WorkDaysRequest& r) {
    if (!isValidSqlDate(r.holidayFrom) || !isValidSqlDate(r.holidayTo) || r.holidayFrom.size() != 10 ||
        r.holidayTo.size() != 10)
        return false;
    std::string text = r.userText.substr(0, 50);
    if (r.userHolidayId == 0) {
        DbTransaction tx;
        int key = 0;
        if (!tx.started() || dbNextKey(sqlIdent("KX_UserHolidays"), sqlIdent("UserHolidayID"), Sql(), key) != 0)
            return false;
        if (dbExec(sqlf("INSERT INTO KX_UserHolidays (UserHolidayID, UserGroupID, UserName, DateFrom, DateTo, UserText)"
                        " VALUES (?, ?, ?, ?, ?, ?)",
                        key, ownerGroup(r), ownerName(r), sqlDate(r.holidayFrom), sqlDate(r.holidayTo), text)) < 0)
            return false;
        return tx.commit() == 0;
    }
    int rc = dbExec(sqlf("UPDATE KX_UserHolidays SET UserGroupID = ?, UserName = ?, DateFrom = ?, DateTo = ?,"
                         " UserText = ? WHERE UserHolidayID = ? AND ?",
                         ownerGroup(r), ownerName(r), sqlDate(r.holidayFrom), sqlDate(r.holidayTo), text,
                         r.userHolidayId, absenceOwner(r)));
    if (rc < 0) return false;
    return rc == 0 || noRowChanged(r.userHolidayId);
}

bool deleteHoliday(WorkDaysRequest& r) {
    int rc = dbExec(
        sqlf("DELETE FROM KX_UserHolidays WHERE UserHolidayID = ? AND ?", r.userHolidayId, absenceOwner(r)));
    if (rc < 0) return false;
    return rc == 0 || noRowChanged(r.userHolidayId);
}

bool saveDefault(WorkDaysRequest& r) {
    // Posted positions run from the first weekday; the rows from Sunday.
    std::array<int, 7> week{};
    for (int n = 0; n < 7; ++n) {
        std::string text;
        getFormString(strPrintf("Day%d", n), text, 20);
        int weekday = ((r.firstWeekDay + n) % 7 + 7) % 7;
        week[static_cast<size_t>(weekday)] = postedMinutes(text);
    }
    Sql values;
    for (int d = 0; d < 7; ++d) {
        if (d) values.append(", ");
        values.append("?", week[static_cast<size_t>(d)]);
    }
    int allGroups = 0, allUsers = 0;
    getFormInteger("AllGroups", allGroups, 0);
    getFormInteger("AllUsers", allUsers, 0);
    // The spreading options exist only for an administrator, in the scopes
    // whose page offers them.
    bool toGroups = allGroups != 0 && isAdministrator() && r.scope == Scope::Everybody;
    bool toUsers = allUsers != 0 && isAdministrator() && r.scope != Scope::User;

    DbTransaction tx;
    if (!tx.started()) return false;
    if (dbExec(sqlf("DELETE FROM KX_DefaultTimes WHERE ?", defaultWeekOwner(r))) < 0) return false;
    if (dbExec(sqlf("INSERT INTO KX_DefaultTimes (UserGroupID, UserName, ?) VALUES (?, ?, ?)", weekColumns(),
                    ownerGroup(r), ownerName(r), values)) < 0)
        return false;
    if (toGroups) {
        if (dbExec(sqlf("DELETE FROM KX_DefaultTimes WHERE UserGroupID >= 0 AND UserName = 'X'")) < 0 ||
            dbExec(sqlf("INSERT INTO KX_DefaultTimes (UserGroupID, UserName, ?) SELECT UserGroupID, 'X', ?"
                        " FROM KX_UserGroups WHERE UserGroupID >= 0",
                        weekColumns(), values)) < 0)
            return false;
    }
    if (toUsers) {
        Sql groups = r.scope == Scope::Group ? sqlf("UserGroupID = ?", r.userGroupId) : sqlf("UserGroupID >= 0");
        if (dbExec(sqlf("DELETE FROM KX_DefaultTimes WHERE UserName <> 'X' AND ?", groups)) < 0 ||
            dbExec(sqlf("INSERT INTO KX_DefaultTimes (UserGroupID, UserName, ?) SELECT UserGroupID, UserName, ?"
                        " FROM KX_Users WHERE UserName <> 'X' AND ?",
                        weekColumns(), values, groups)) < 0)
            return false;
    }
    return tx.commit() == 0;
}

void printAbsenceList(const WorkDaysRequest& r) {
    printHeading(getWord(kWordAbsences));
    printHeading(getWord(kWordEverybody));
    printPeriods(r, r.scope == Scope::Everybody, [](const UserHoliday& h) { return h.UserGroupID < 0; });
    if (r.scope == Scope::Everybody) return;
    printHeading(getWord(kWordGroupOf) + ": " + htmlQuote(r.groupName));
    printPeriods(r, r.scope == Scope::Group,
                 [](const UserHoliday& h) { return h.UserGroupID >= 0 && h.UserName == "X"; });
    if (r.scope != Scope::User) return;
    printHeading(getWord(kWordUserOf) + ": " + htmlQuote(r.fullName));
    printPeriods(r, true, [&](const UserHoliday& h) { return h.UserName == r.userName; });
}
