// KX_Set_WorkDays: reads the request, settles its scope and period, runs the
// row's saving action and then fills the page it returns to.
#include <algorithm>
#include <climits>

#include "Actions.h"
#include "KX_GlobalPrint.h"
#include "WorkDays.h"

namespace {

// The page parameters; their faults are collected in check. Month or Year
// 0 (or absent) is the current month.
void readFields(WorkDaysRequest& r, FormCheck& check) {
    getFormString("Action", r.action, 30);
    getFormString("UserName", r.userName, 16);
    getFormString("HolidayFrom", r.holidayFrom, 15);
    getFormString("HolidayTo", r.holidayTo, 15);
    getFormString("UserText", r.userText, 51);
    getFormString("TopAction", r.topAction, 50);
    r.month = check.integer("Month", 0, 12, Need::Optional).value_or(0);
    r.year = check.integer("Year", 0, kLastYear, Need::Optional).value_or(0);
    if (r.year > 0 && r.year < kFirstYear) {
        check.fault("Year", FieldState::OutOfRange);
        r.year = 0;
    }
    r.userGroupId = check.integer("UserGroupID", -1, INT_MAX, Need::Optional).value_or(-1);
    r.timeFormat = check.integer("TimeFormat", 0, 1, Need::Optional).value_or(-1);
    r.dimensionId = check.integer("DimensionID", 0, INT_MAX, Need::Optional).value_or(1);
    r.userHolidayId = check.integer("UserHolidayID", -1, INT_MAX, Need::Optional).value_or(-1);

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
        DbResult read = dbQuery(sqlf("SELECT e.User_FName, e.User_LName, k.UserGroupID FROM ELQ_Users e"
                     " LEFT JOIN KX_Users k ON k.UserName = e.UserName WHERE e.UserName = ?",
                     r.userName),
                [&](const DbRow& row) {
                    r.fullName = row.text(1, 50) + " " + row.text(2, 50);
                    if (!row.isNull(3)) r.userGroupId = row.integer(3);
                });
        if (read.failed()) r.error = failureText(kWordFailed);
    } else {
        r.scope = r.userGroupId >= 0 ? Scope::Group : Scope::Everybody;
        if (r.userGroupId < 0) r.userGroupId = -1;
    }
    if (r.userGroupId >= 0 &&
        dbQuery(sqlf("SELECT ? FROM KX_UserGroups WHERE UserGroupID = ?", languageColumn(), r.userGroupId),
                [&](const DbRow& row) { r.groupName = row.text(1, 50); })
            .failed())
        r.error = failureText(kWordFailed);
    r.editable = r.scope == Scope::User && r.dimensionId == 1;
}

void settlePeriod(WorkDaysRequest& r) {
    r.firstWeekDay = getSettingInt("FirstWeekDay");
    r.minimalDays = getSettingInt("MinimalDaysInWeek1");
    r.period = monthPeriod(r.year, r.month, r.firstWeekDay, r.minimalDays);
}

// Field labels of the fault texts.
const FieldLabels kLabels = {
    {"UserName", kWordUser},         {"UserGroupID", kWordGroup},    {"Year", kWordYear},
    {"Month", kWordMonth},           {"HolidayFrom", kWordFrom},     {"HolidayTo", kWordTo},
    {"UserText", kWordDescription},  {"UserHolidayID", kWordAbsences}, {"AllGroups", kWordAllGroups},
    {"AllUsers", kWordAllUsers},
};

void noteWriteEnd(WorkDaysRequest& r, WriteEnd end, const FormCheck& check) {
    if (end == WriteEnd::Faults) r.error = formFaultText(check, kWordFailed, kLabels);
    else if (end == WriteEnd::NotFound) r.error = failureText(kWordNotFound);
    else if (end == WriteEnd::Changed && !r.staleNoticed) r.error = rowChangedText();
    else if (end == WriteEnd::Deleted) r.error = rowDeletedText();
    else if (end == WriteEnd::Failed) r.error = failureText(kWordFailed);
}

// Reads the request and settles its scope and period. False when a page
// parameter other than the write's own fields does not read.
bool readRequest(WorkDaysRequest& r, std::initializer_list<std::string_view> ownFields = {}) {
    FormCheck check;
    readFields(r, check);
    if (!std::ranges::all_of(check.faults(), [&](const FieldFault& f) {
            return std::ranges::find(ownFields, f.field) != ownFields.end();
        }))
        return false;
    settleScope(r);
    settlePeriod(r);
    return true;
}

// The forms' loaders (Writes::stamped): the request's scope and period as
// its page settles them.
DbResult loadCalendarForm(StampedForm& now) {
    WorkDaysRequest r;
    if (!readRequest(r, {"UserGroupID", "Year", "Month"})) return DbResult(DbOutcome::NoRow);
    if (!r.error.empty()) return DbResult(DbOutcome::Failed);
    return loadCalendarFormOf(r, now);
}

DbResult loadWeekForm(StampedForm& now) {
    WorkDaysRequest r;
    if (!readRequest(r, {"UserGroupID"})) return DbResult(DbOutcome::NoRow);
    if (!r.error.empty()) return DbResult(DbOutcome::Failed);
    return loadWeekFormOf(r, now);
}

DbResult loadAbsenceForm(StampedForm& now) {
    WorkDaysRequest r;
    if (!readRequest(r, {"UserGroupID", "UserHolidayID"})) return DbResult(DbOutcome::NoRow);
    if (!r.error.empty()) return DbResult(DbOutcome::Failed);
    return loadAbsenceFormOf(r, r.userHolidayId, now);
}

void printTopPage(WorkDaysRequest& r) { fillPage(r, "KX_Set_WorkDays_top.htm"); }

void printEditPage(WorkDaysRequest& r) { fillPage(r, "KX_Adm_UserHoliday_edit.htm"); }

void printHolidayPage(WorkDaysRequest& r) {
    r.dayNames = getWords("Nurv_Days", false);
    loadDefaultWeek(r);
    noteReadFailure(getUserHolidays(ownerGroup(r), ownerName(r), "", "", r.absences), r.error);
    loadAbsenceStamps(r);
    loadWeekStamp(r);
    fillPage(r, "KX_Adm_UserHoliday_main.htm");
}

void printCalendarPage(WorkDaysRequest& r) {
    r.dayNames = getWords("Nurv_ShortDay", false);
    loadCalendar(r);
    loadCalendarStamp(r);
    fillPage(r, "KX_Set_WorkDays_main.htm");
}

// A page that only reads.
template <void (*Page)(WorkDaysRequest&)>
int show() {
    WorkDaysRequest r;
    if (!readRequest(r)) return answerBadRequest();
    Page(r);
    return 0;
}

// A save or delete, then the page it returns to. The write checks ownFields
// itself and answers their faults on its page.
int store(WriteEnd (*write)(WorkDaysRequest&, FormCheck&), void (*page)(WorkDaysRequest&),
          std::initializer_list<std::string_view> ownFields) {
    WorkDaysRequest r;
    if (!readRequest(r, ownFields)) return answerBadRequest();
    // A scope that could not be read is not written to.
    FormCheck check;
    if (r.error.empty()) noteWriteEnd(r, write(r, check), check);
    page(r);
    return 0;
}

// The month filled from the default weeks, its progress on the page.
int insertDefault() {
    WorkDaysRequest r;
    if (!readRequest(r, {"UserGroupID", "Year", "Month"})) return answerBadRequest();
    FormCheck check;
    checkScope(check, r, false);
    checkMonth(check);
    fillPage(r, "KX_Set_WorkDays_insert.htm");
    outFlush();
    std::string failure;
    if (!check.ok()) failure = formFaultText(check, kWordFailed, kLabels);
    else if (!r.error.empty() || fillMonth(r) != 0) failure = failureText(kWordFailed);
    if (!failure.empty()) {
        outWrite("<script>alert('");
        outHtml(scriptString(failure));
        outWrite("')</script>\n");
    }
    outWrite("</BODY>\n</HTML>\n");
    return 0;
}

// Everybody works in his own scope (only the administrator names another
// user's); the pages read, the saves, deletes and the fill write.
const ActionTable kActions{"Action", {
    {"loadCalendarTop", Access::Read, Who::AnyUser, show<printTopPage>},
    {"loadCalendarMain", Access::Read, Who::AnyUser, show<printCalendarPage>},
    {"loadHolidayMain", Access::Read, Who::AnyUser, show<printHolidayPage>},
    {"editHoliday", Access::Read, Who::AnyUser, show<printEditPage>},
    {"saveCalendar", Writes::stamped("RowStamp", loadCalendarForm), Who::AnyUser,
     [] { return store(saveCalendar, printCalendarPage, {"UserGroupID", "Year", "Month"}); }},
    {"saveHoliday", Writes::stamped("RowStamp", loadAbsenceForm), Who::AnyUser,
     [] { return store(saveHoliday, printHolidayPage, {"UserGroupID", "UserHolidayID"}); }},
    {"deleteHoliday", Writes::noEdit("deletes an absence by key"), Who::AnyUser,
     [] { return store(deleteHoliday, printHolidayPage, {"UserGroupID", "UserHolidayID"}); }},
    {"saveDefault", Writes::stamped("WeekStamp", loadWeekForm), Who::AnyUser, [] { return store(saveDefault, printHolidayPage, {"UserGroupID"}); }},
    {"insertDefault", Writes::noEdit("fills the month from the default weeks, a command"), Who::AnyUser,
     insertDefault},
}};

}  // namespace

std::optional<int> readDayTime(FormCheck& check, const std::string& field, const std::string& label,
                               std::optional<std::string>& kept) {
    const FormEntry* e = findFirstEntry(field);
    if (!e) return std::nullopt;
    std::string text;
    for (char c : e->value.substr(0, 20))
        if (static_cast<unsigned char>(c) >= 0x20) text.push_back(c);
    kept = text;
    // Read alone, so that the fault carries the day's own label.
    FormCheck one;
    std::optional<int> minutes = one.duration(field, 0, kDayMinutes, Need::Optional);
    if (!one.ok()) {
        check.fault(label.empty() ? field : label, one.first()->state);
        return std::nullopt;
    }
    return minutes.value_or(0);
}

void checkScope(FormCheck& check, const WorkDaysRequest& r, bool needGroup) {
    check.integer("UserGroupID", -1, INT_MAX, Need::Optional);
    // Only an administrator names the user; the others always act for themselves.
    if (isAdministrator()) check.text("UserName", 15, Need::Optional);
    if (r.scope == Scope::User) {
        int group = -2;
        if (!dbQueryInt(sqlf("SELECT COALESCE(UserGroupID, -1) FROM KX_Users WHERE UserName = ?", r.userName), group).done())
            check.fault("UserName", FieldState::OutOfRange);
        // A user's row without a group would read as everybody's.
        else if (group == -2 || (needGroup && group < 0))
            check.fault("UserName", FieldState::OutOfRange);
    } else if (r.scope == Scope::Group) {
        int found = 0;
        if (!dbQueryInt(sqlf("SELECT COUNT(*) FROM KX_UserGroups WHERE UserGroupID = ?", r.userGroupId), found).done() ||
            found == 0)
            check.fault("UserGroupID", FieldState::OutOfRange);
    }
}

void checkMonth(FormCheck& check) {
    check.integer("Year", kFirstYear, kLastYear);
    check.integer("Month", 1, 12);
}

int main(int argc, char** argv) {
    return runCgi(argc, argv, [] { return runActions("KX_Set_WorkDays", kActions); });
}
