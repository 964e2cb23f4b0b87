// KX_Set_WorkDays: reads the request, settles its scope and period, runs the
// saving action and then fills the page the action names.
#include "WorkDays.h"

namespace {

int formInt(const char* name, int defaultValue) {
    int v = defaultValue;
    getFormInteger(name, v, defaultValue);
    return v;
}

void readFields(WorkDaysRequest& r) {
    getFormString("Action", r.action, 30);
    getFormString("UserName", r.userName, 16);
    getFormString("HolidayFrom", r.holidayFrom, 15);
    getFormString("HolidayTo", r.holidayTo, 15);
    getFormString("UserText", r.userText, 51);
    getFormString("TopAction", r.topAction, 50);
    r.month = formInt("Month", 0);
    r.year = formInt("Year", 0);
    r.userGroupId = formInt("UserGroupID", -1);
    r.timeFormat = formInt("TimeFormat", -1);
    r.dimensionId = formInt("DimensionID", 1);
    r.userHolidayId = formInt("UserHolidayID", -1);

    if (r.month < 1 || r.month > 12) r.month = 0;
    if (r.year < 1901 || r.year > 2099) r.year = 0;
    if (r.month == 0 || r.year == 0) {
        std::time_t now = std::time(nullptr);
        std::tm t{};
        gmtime_r(&now, &t);
        r.month = t.tm_mon + 1;
        r.year = t.tm_year + 1900;
    }
    if (r.timeFormat < 0) r.timeFormat = sessionUser().TimeFormat;
    // The menus open the top page beside the calendar.
    if (r.action == "loadCalendarTop" && r.topAction.empty()) r.topAction = "loadCalendarMain";
}

// The scope: a user (his full name and always his own group), a group or
// everybody. Anyone but an administrator always gets his own user scope.
void settleScope(WorkDaysRequest& r) {
    if (!isAdministrator() || r.userName.empty()) r.userName = sessionUser().UserName;
    if (r.userName != "X") {
        r.scope = Scope::User;
        r.userGroupId = -1;
        dbQuery(sqlf("SELECT e.User_FName, e.User_LName, k.UserGroupID FROM ELQ_Users e"
                     " LEFT JOIN KX_Users k ON k.UserName = e.UserName WHERE e.UserName = ?",
                     r.userName),
                [&](const DbRow& row) {
                    r.fullName = row.text(1, 50) + " " + row.text(2, 50);
                    if (!row.isNull(3)) r.userGroupId = row.integer(3);
                });
    } else {
        r.scope = r.userGroupId >= 0 ? Scope::Group : Scope::Everybody;
        if (r.userGroupId < 0) r.userGroupId = -1;
    }
    if (r.userGroupId >= 0)
        dbQuery(sqlf("SELECT ? FROM KX_UserGroups WHERE UserGroupID = ?", languageColumn(), r.userGroupId),
                [&](const DbRow& row) { r.groupName = row.text(1, 50); });
    r.editable = r.scope == Scope::User && r.dimensionId == 1;
}

void settlePeriod(WorkDaysRequest& r) {
    r.firstWeekDay = getSettingInt("FirstWeekDay");
    r.minimalDays = getSettingInt("MinimalDaysInWeek1");
    r.period = monthPeriod(r.year, r.month, r.firstWeekDay, r.minimalDays);
}

const RequestKinds kRequests = {{{"Action",
                                   {"", "loadCalendarTop", "loadCalendarMain", "loadHolidayMain", "editHoliday"},
                                   {"saveCalendar", "saveHoliday", "deleteHoliday", "saveDefault", "insertDefault"}}}};

int workDaysRequest() {
    WorkDaysRequest r;
    readFields(r);
    settleScope(r);
    settlePeriod(r);

    std::string page = r.action;
    bool ok = true;
    if (r.action == "saveCalendar") {
        ok = saveCalendar(r);
        page = "loadCalendarMain";
    } else if (r.action == "saveHoliday") {
        ok = saveHoliday(r);
        page = "loadHolidayMain";
    } else if (r.action == "deleteHoliday") {
        ok = deleteHoliday(r);
        page = "loadHolidayMain";
    } else if (r.action == "saveDefault") {
        ok = saveDefault(r);
        page = "loadHolidayMain";
    }
    if (!ok) r.error = getWord(kWordFailed);

    if (page == "loadCalendarTop") {
        fillPage(r, "KX_Set_WorkDays_top.htm");
    } else if (page == "insertDefault") {
        fillPage(r, "KX_Set_WorkDays_insert.htm");
        outFlush();
        if (fillMonth(r) != 0) {
            outWrite("<script>alert('");
            outWrite(scriptQuote(getWord(kWordFailed)));
            outWrite("')</script>\n");
        }
        outWrite("</BODY>\n</HTML>\n");
    } else if (page == "editHoliday") {
        fillPage(r, "KX_Adm_UserHoliday_edit.htm");
    } else if (page == "loadHolidayMain") {
        r.dayNames = getWords("Nurv_Days", false);
        loadDefaultWeek(r);
        r.absences = getUserHolidays(ownerGroup(r), ownerName(r), "", "");
        fillPage(r, "KX_Adm_UserHoliday_main.htm");
    } else if (page == "loadCalendarMain") {
        r.dayNames = getWords("Nurv_ShortDay", false);
        loadCalendar(r);
        fillPage(r, "KX_Set_WorkDays_main.htm");
    }
    return 0;
}

}  // namespace

int postedMinutes(const std::string& text) {
    if (text.find_first_not_of(" \t") == std::string::npos) return 0;
    return parseTimeValue(text);
}

int main(int argc, char** argv) {
    return runCgi(argc, argv, [] { return runRequest("KX_Set_WorkDays", kRequests, workDaysRequest); });
}
