// KX_LoadPlan: the time-plan report. For a range of dates, period by period
// (day, week, month or year), the chosen time dimensions per project, phase
// and part or per user, with a sum row per period and a total; four frame
// pages.
#include <climits>

#include "Actions.h"
#include "FormFaults.h"
#include "Html.h"
#include "KX_Global.h"
#include "LoadPlan.h"

namespace {
bool isDate(const std::string& text) { return text.size() == 10 && isValidSqlDate(text); }

// The page's error word and the labels of its fields.
constexpr unsigned kSelectionFault = 30;
const FieldLabels kLabels = {
    {"DateFrom", 31},     {"DateTo", 32},       {"UserName", 2},     {"UserResultUnit", 26}, {"ResultUnit", 9},
    {"ReportType", 27},   {"ViewType", 7},      {"ProjectGroup", 11}, {"ProjectType", 12},   {"CustomerID", 13},
    {"UserGroupID", 33},  {"TimeFormat", 8},    {"DimensionID", 10}};

// Reads the selection strictly: a value that cannot be read is a fault,
// never a default (an absent field keeps its default). The dates as sent are
// kept for the page. The names of the choices only label the report.
void readFields(LoadPlanRequest& r, FormCheck& check) {
    const UserRecord& user = sessionUser();
    // A date that does not read is shown back as sent, cut to the field's width.
    FormCheck::Period period = check.period("DateFrom", "DateTo");
    r.DateFrom = period.from.substr(0, 10);
    r.DateTo = period.to.substr(0, 10);
    r.UserName = check.text("UserName", 15, Need::Optional).value_or("");
    r.UserResultUnit = check.text("UserResultUnit", 8, Need::Optional).value_or("");
    r.ResultUnit = check.text("ResultUnit", 8, Need::Optional).value_or("");
    getFormString("UserResultName", r.UserResultName, 51);
    getFormString("ResultUnitName", r.ResultUnitName, 51);
    getFormString("ProjectTypeName", r.ProjectTypeName, 51);
    getFormString("CustomerName", r.CustomerName, 51);
    getFormString("UserFullName", r.UserFullName, 101);
    getFormString("UserGroupName", r.UserGroupName, 100);
    getFormString("DimensionString", r.DimensionString, 100);
    r.ReportType = check.integer("ReportType", kByProject, kByUser, Need::Optional).value_or(kLayoutUnchosen);
    r.ViewType = check.integer("ViewType", kPeriodDay, kPeriodYear, Need::Optional).value_or(kPeriodMonth);
    r.ProjectGroup = check.integer("ProjectGroup", kAnyGroup, kInternalGroup, Need::Optional).value_or(kAnyGroup);
    r.ProjectType = check.integer("ProjectType", 0, INT_MAX, Need::Optional).value_or(0);
    r.CustomerID = check.integer("CustomerID", 0, INT_MAX, Need::Optional).value_or(0);
    r.UserGroupID = check.integer("UserGroupID", -1, INT_MAX, Need::Optional).value_or(user.UserGroupID);
    r.TimeFormat = check.integer("TimeFormat", 0, 1, Need::Optional).value_or(user.TimeFormat);
    // Dimensions the register does not hold are left out (chosenDimensions).
    for (const FormEntry* e = findFirstEntry("DimensionID"); e; e = findNextEntry()) {
        long long id = 0;
        FieldState state = parseWhole(e->value, 0, INT_MAX, id);
        if (state == FieldState::Good) r.dimensionIds.push_back(static_cast<int>(id));
        else if (state != FieldState::Absent) check.fault("DimensionID", state);
    }
}

void applyDefaults(LoadPlanRequest& r) {
    const UserRecord& user = sessionUser();
    r.leader = canLeadProjects();
    if (!r.leader || r.UserName.empty()) {
        r.UserName = user.UserName;
        r.UserFullName = user.User_FName + " " + user.User_LName;
        r.UserResultUnit = user.ResultUnit;
    }
    if (r.DateFrom.empty()) {
        DateRecord today;
        getCurrentDate(today);
        r.DateFrom = r.DateTo = today.date;
    }
    if (r.DateTo.empty()) r.DateTo = r.DateFrom;
    r.datesValid = isDate(r.DateFrom) && isDate(r.DateTo);
    if (r.ReportType == kLayoutUnchosen) r.ReportType = r.leader ? kByUser : kByProject;
    r.FirstWeekDay = getSettingInt("FirstWeekDay");
    r.MinimalDaysInWeek1 = getSettingInt("MinimalDaysInWeek1");
}

MarkerTable pageMarkers(const LoadPlanRequest& r, MarkerTable& self) {
    auto text = [](const std::string& value) { return [&value](std::string_view) { printHtml(value); }; };
    auto number = [](const int& value) { return [&value](std::string_view) { outPrintf("%d", value); }; };
    auto check = [](const int& value) {
        return [&value](std::string_view arg) {
            if (std::atoi(std::string(arg).c_str()) == value) outWrite(" checked");
        };
    };
    auto labelRow = [](unsigned word, const std::string& value) {
        return [word, &value](std::string_view) {
            if (value.empty()) return;
            outWrite("<tr><td>");
            printWord(word);
            outWrite(":</td><td>");
            printHtml(value);
            outWrite("</td></tr>");
        };
    };
    auto leaderPage = [&r, &self](const char* page) {
        return [&r, &self, page](std::string_view) {
            if (r.leader) fillTemplate(page, self);
        };
    };
    return {
        {"UserName", text(r.UserName)},
        {"UserResultUnit", text(r.UserResultUnit)},
        {"ResultUnit", text(r.ResultUnit)},
        {"DateFrom", text(r.DateFrom)},
        {"DateTo", text(r.DateTo)},
        {"Year",
         [&r](std::string_view) {
             // The year of the range's start, for the month picker.
             if (isDate(r.DateFrom)) outHtml(htmlf("?", std::string_view(r.DateFrom).substr(0, 4)));
         }},
        {"UserFullName", labelRow(2, r.UserFullName)},
        {"UserGroupName", labelRow(1, r.UserGroupName)},
        {"UserResultName", labelRow(9, r.UserResultName)},
        {"ResultUnitName", labelRow(9, r.ResultUnitName)},
        {"ProjectTypeName", labelRow(12, r.ProjectTypeName)},
        {"CustomerName", labelRow(13, r.CustomerName)},
        {"ProjectGroupName",
         [&r](std::string_view) {
             outWrite("<tr><td>");
             printWord(11);
             outWrite(":</td><td>");
             printWord(r.ProjectGroup < 1 ? 40011u : 40020u + static_cast<unsigned>(r.ProjectGroup));
             outWrite("</td></tr>");
         }},
        {"ReportType", number(r.ReportType)},
        {"ViewType", number(r.ViewType)},
        {"TimeFormat", number(r.TimeFormat)},
        {"ProjectGroup", number(r.ProjectGroup)},
        {"FirstWeekDay", number(r.FirstWeekDay)},
        {"MinimalDaysInWeek1", number(r.MinimalDaysInWeek1)},
        {"UserGroupID", number(r.UserGroupID)},
        {"ProjectType", number(r.ProjectType)},
        {"CustomerID", number(r.CustomerID)},
        {"IsLeader", [&r](std::string_view) { outWrite(r.leader ? Literal("1") : Literal("0")); }},
        {"CheckViewType", check(r.ViewType)},
        {"CheckTimeFormat", check(r.TimeFormat)},
        {"CheckProjectGroup", check(r.ProjectGroup)},
        {"CheckReportType", check(r.ReportType)},
        {"MonthOptions", [](std::string_view) { printMonthOptions("Nurv_Months", 0); }},
        {"CustomerOptions", [&r](std::string_view) { printCompanyOptions(r.CustomerID, 30); }},
        {"ProjectTypeOptions", [&r](std::string_view) { printProjectTypeOptions(r.ProjectType, 30); }},
        {"UserGroupOptions", [&r](std::string_view) { printUserGroupOptions(r.UserGroupID, 50, false); }},
        {"UserResultUnitOptions", [&r](std::string_view) { printResultUnitOptions(r.UserResultUnit, 40, false); }},
        {"ResultUnitOptions", [&r](std::string_view) { printResultUnitOptions(r.ResultUnit, 0, false); }},
        {"TimeDimensionOptions", [](std::string_view) { printTimeDimensionOptions(0, 0, true); }},
        {"TimeExplanations",
         [&r](std::string_view) {
             for (const TimeDimension& d : r.dims) {
                 outWrite("<tr><td>");
                 printHtml(d.tinyName);
                 outWrite(":</td><td>");
                 printHtml(d.shortName);
                 outWrite("</td></tr>\n");
             }
         }},
        {"DimensionString", text(r.DimensionString)},
        {"UserArray", [&r](std::string_view) { if (r.leader) printUserArray(); }},
        {"TimePlan", [&r](std::string_view) { printTimePlan(r); }},
        {"LeaderTemplate1", leaderPage("KX_LoadPlan_leader1.htm")},
        {"LeaderTemplate2", leaderPage("KX_LoadPlan_leader2.htm")},
        {"HelpPage", [](std::string_view) { printHtml(frameNames().helpKey); }},
    };
}

// One page; the selection is read for the selection page and the report
// only, the frame pages read none.
int showPage(const char* page, bool selection, bool report) {
    LoadPlanRequest r;
    FormCheck check;
    if (selection) readFields(r, check);
    applyDefaults(r);
    MarkerTable markers;
    markers = pageMarkers(r, markers);
    if (!check.ok()) {
        // The selection page again, with what was wrong on top.
        setPageNotice(htmlf("<p class=\"error\">?</p>\n", formFaultText(check, kSelectionFault, kLabels)));
        fillTemplate("KX_LoadPlan_main.htm", markers);
        return 0;
    }
    if (report) r.dimsRead = !chosenDimensions(r, r.dims).failed();
    fillTemplate(page, markers);
    return 0;
}

int loadTop() { return showPage("KX_LoadPlan_top.htm", false, false); }
int loadBack() { return showPage("KX_LoadPlan_back.htm", false, false); }
int loadMain() { return showPage("KX_LoadPlan_main.htm", true, false); }
int loadReport() { return showPage("KX_LoadPlan_report.htm", true, true); }

// Every page only reads; a member's plan is his own (applyDefaults).
const ActionTable kActions("Action", {
    {"loadTop", Access::Read, Who::AnyUser, loadTop},
    {"loadBack", Access::Read, Who::AnyUser, loadBack},
    {"loadMain", Access::Read, Who::AnyUser, loadMain},
    {"loadReport", Access::Read, Who::AnyUser, loadReport},
});
}  // namespace

int main(int argc, char** argv) {
    return runCgi(argc, argv, [] { return runActions("KX_LoadPlan", kActions); });
}
