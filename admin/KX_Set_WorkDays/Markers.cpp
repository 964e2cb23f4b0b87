// KX_Set_WorkDays: the one marker table of the program's pages.
#include <cstdlib>

#include "KX_GlobalPrint.h"
#include "WorkDays.h"

namespace {

int argNumber(std::string_view arg) { return std::atoi(std::string(arg).c_str()); }

// Weekday of page position n (0 to 6) counted from the first weekday.
int weekdayAt(const WorkDaysRequest& r, int n) { return ((r.firstWeekDay + n) % 7 + 7) % 7; }

// "word: name" of the scope, for the labels.
void printScopeLabel(const WorkDaysRequest& r, unsigned userWord, unsigned everybodyWord, unsigned groupWord,
                     const char* separator) {
    if (r.scope == Scope::User) {
        printWord(userWord);
        outHtml(htmlf("?", separator));
        printHtml(r.fullName);
    } else if (r.scope == Scope::Everybody) {
        printWord(everybodyWord);
    } else {
        printWord(groupWord);
        outHtml(htmlf("?", separator));
        printHtml(r.groupName);
    }
}

void printUserOptionX(const WorkDaysRequest& r) {
    if (!isAdministrator()) {
        outWrite("<b>");
        printHtml(r.fullName);
        outWrite("</b>");
        return;
    }
    outWrite("<select name=\"UserName\" onChange=\"changeUser(this)\">");
    outWrite("<option value=\"X\">");
    printWord(kWordAll);
    outWrite("</option>\n");
    for (int i = 0; i < 10; ++i) outWrite("<option value=\"0\">___________________</option>\n");
    outWrite("</select>");
}

void printUserGroupSelect(const WorkDaysRequest& r) {
    if (!isAdministrator()) return;
    outWrite("<select name=\"UserGroupID\" onChange=\"changeGroup(this)\">");
    outWrite("<option value=\"-1\">");
    printWord(kWordAll);
    outWrite("</option>\n");
    printUserGroupOptions(r.scope == Scope::User || r.scope == Scope::Group ? r.userGroupId : -1, 0, false);
    outWrite("</select>\n");
}

void printCheckbox(const char* name, const Html& label) {
    outHtml(htmlf("<tr><td colspan=\"7\"><input type=\"checkbox\" name=\"?\" value=\"1\">&nbsp;?</td></tr>\n", name,
                  label));
}

void printAllCheckbox(const WorkDaysRequest& r) {
    if (!isAdministrator()) return;
    if (r.scope == Scope::Everybody) {
        printCheckbox("AllGroups", trustedHtml(getWord(kWordAllGroups)));
        printCheckbox("AllUsers", trustedHtml(getWord(kWordAllUsers)));
    } else if (r.scope == Scope::Group) {
        printCheckbox("AllUsers", htmlf("? ?", trustedHtml(getWord(kWordAllUsersOfGroup)), r.groupName));
    }
}

void printMonthTime(const WorkDaysRequest& r) {
    std::string sum = formatTimeValue(monthTime(r), r.timeFormat);
    if (r.editable)
        outHtml(htmlf("<input class=\"bold\" type=\"text\" name=\"MonthTime\" value=\"?\" size=3\tonchange=\"recalcAll(false)\">", sum));
    else
        outHtml(htmlf("<b>?</b><input type=\"hidden\" name=\"MonthTime\" value=\"?\">", sum, sum));
}

void printDimensionName(const WorkDaysRequest& r) {
    std::vector<TimeDimension> list;
    if (getTimeDimensions(r.dimensionId, list).failed()) return printReadFailure();
    if (const TimeDimension* d = findTimeDimension(r.dimensionId, list)) printHtml(d->longName);
}

}  // namespace

void fillPage(const WorkDaysRequest& r, const std::string& fileName) {
    auto number = [](int value) { return [value](std::string_view) { outPrintf("%d", value); }; };
    auto text = [](const std::string& value) { return [&value](std::string_view) { printHtml(value); }; };
    const bool admin = isAdministrator();
    MarkerTable markers = {
        {"ErrorMsg", [&](std::string_view) { printHtml(r.error); }},
        {kRowStampField, stampedFormMarker(r.calendarForm)},
        {kWeekStampField, stampedFormMarker(r.weekForm, kWeekStampField)},
        {"TopAction", text(r.topAction)},
        {"UserName", text(r.userName)},
        {"HolidayFrom", text(r.holidayFrom)},
        {"HolidayTo", text(r.holidayTo)},
        {"UserText", text(r.userText)},
        {"UserGroupID", number(r.userGroupId)},
        {"TimeFormat", number(r.timeFormat)},
        {"DimensionID", number(r.dimensionId)},
        {"Year", number(r.year)},
        {"Month", number(r.month)},
        {"UserHolidayID", number(r.userHolidayId)},
        {"FirstWeekDay", number(r.firstWeekDay)},
        {"MinimalDaysInWeek1", number(r.minimalDays)},
        {"IsAdmin", number(admin ? 1 : 0)},
        {"IsEditable", number(r.editable ? 1 : 0)},
        {"TimeDimensionName", [&](std::string_view) { printDimensionName(r); }},
        {"Calendar", [&](std::string_view) { printCalendar(r); }},
        {"UserHolidays", [&](std::string_view) { printAbsenceList(r); }},
        {"AbsenceRetry", [&](std::string_view) { printAbsenceRetry(r); }},
        {"DayName",
         [&](std::string_view arg) {
             size_t d = static_cast<size_t>(weekdayAt(r, argNumber(arg)));
             if (d < r.dayNames.size()) printHtml(r.dayNames[d].text);
         }},
        {"DayValue",
         [&](std::string_view arg) {
             int n = argNumber(arg);
             if (n >= 0 && n < 7 && r.keptWeek[static_cast<size_t>(n)])
                 printHtml(*r.keptWeek[static_cast<size_t>(n)]);
             else
                 printTimeValue(r.defaultWeek[static_cast<size_t>(weekdayAt(r, n))], r.timeFormat);
         }},
        {"DefaultLabel",
         [&](std::string_view) {
             outWrite("<b>");
             printWord(kWordDefaultWeek);
             outWrite("</b><br>");
             printScopeLabel(r, kWordDefaultUser, kWordDefaultEverybody, kWordDefaultGroup, " ");
         }},
        {"UserLabel", [&](std::string_view) { if (admin) printWord(kWordUser); }},
        {"UserGroupLabel", [&](std::string_view) { if (admin) printWord(kWordGroup); }},
        {"UserArray", [&](std::string_view) { if (admin) printUserArray(); }},
        {"UserOptionX", [&](std::string_view) { printUserOptionX(r); }},
        {"UserGroupOptions", [&](std::string_view) { printUserGroupSelect(r); }},
        {"TimeDimensionOptions",
         [&](std::string_view) {
             printTimeDimensionOptions(r.dimensionId, kDimensionBase | kDimensionDifference, false);
         }},
        {"YearOptions", [&](std::string_view) { printYearOptions(r.year); }},
        {"MonthOptions", [&](std::string_view) { printMonthOptions("KX_Months", r.month); }},
        {"CheckTimeFormat", [&](std::string_view arg) { if (argNumber(arg) == r.timeFormat) outWrite(" checked"); }},
        {"MonthTime", [&](std::string_view) { printMonthTime(r); }},
        {"InsertButton",
         [&](std::string_view) {
             if (r.topAction == "loadCalendarMain")
                 outHtml(htmlf("<input type=\"button\" value=\"?\" onClick=\"insertDefault()\">", trustedHtml(getWord(kWordInsertDefault))));
             else
                 outWrite("&nbsp;");
         }},
        {"SaveButton",
         [&](std::string_view) {
             if (r.editable) outHtml(htmlf("<input type=\"submit\" value=\"?\">", trustedHtml(getWord(kWordSave))));
             else outWrite("&nbsp;");
         }},
        {"AllCheckbox", [&](std::string_view) { printAllCheckbox(r); }},
        {"PopupLabel",
         [&](std::string_view) {
             printWord(r.userHolidayId != 0 ? kWordEditAbsence : kWordNewAbsence);
             outWrite("<br>");
             printScopeLabel(r, kWordUserOf, kWordEverybody, kWordGroupOf, ": ");
         }},
        {"HelpPage", [](std::string_view) { outWrite("KX_Admin"); }},
    };
    fillTemplate(fileName, markers);
}
