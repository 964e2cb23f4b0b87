// KX_LoadPlan: the time-plan report. For a range of dates, period by period
// (day, week, month or year), the chosen time dimensions per project, phase
// and part or per user, with a sum row per period and a total; four frame
// pages.
#include "KX_Global.h"
#include "LoadPlan.h"

namespace {
bool isDate(const std::string& text) { return text.size() == 10 && isValidSqlDate(text); }

void readFields(LoadPlanRequest& r) {
    const UserRecord& user = sessionUser();
    getFormString("Action", r.Action, 50);
    getFormString("DateFrom", r.DateFrom, 11);
    getFormString("DateTo", r.DateTo, 11);
    getFormString("UserName", r.UserName, 16);
    getFormString("UserResultUnit", r.UserResultUnit, 9);
    getFormString("ResultUnit", r.ResultUnit, 9);
    getFormString("UserResultName", r.UserResultName, 51);
    getFormString("ResultUnitName", r.ResultUnitName, 51);
    getFormString("ProjectTypeName", r.ProjectTypeName, 51);
    getFormString("CustomerName", r.CustomerName, 51);
    getFormString("UserFullName", r.UserFullName, 101);
    getFormString("UserGroupName", r.UserGroupName, 100);
    getFormString("DimensionString", r.DimensionString, 100);
    getFormInteger("ReportType", r.ReportType, -1);
    getFormInteger("ViewType", r.ViewType, 2);
    getFormInteger("ProjectGroup", r.ProjectGroup, 0);
    getFormInteger("ProjectType", r.ProjectType, 0);
    getFormInteger("CustomerID", r.CustomerID, 0);
    getFormInteger("UserGroupID", r.UserGroupID, user.UserGroupID);
    getFormInteger("TimeFormat", r.TimeFormat, user.TimeFormat);
    std::vector<std::string> ids;
    getFormStringMultiple("DimensionID", ids);
    for (const std::string& id : ids)
        if (!id.empty() && std::isdigit(static_cast<unsigned char>(id[0]))) r.dimensionIds.push_back(std::atoi(id.c_str()));
}

void applyDefaults(LoadPlanRequest& r) {
    const UserRecord& user = sessionUser();
    r.leader = user.User_Role < 3;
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
    if (r.ReportType < 0) r.ReportType = r.leader ? 1 : 0;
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
        {"IsLeader", [&r](std::string_view) { outWrite(r.leader ? "1" : "0"); }},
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

int loadPlanDispatch() {
    LoadPlanRequest r;
    readFields(r);
    applyDefaults(r);
    const char* page = nullptr;
    if (r.Action == "loadTop") page = "KX_LoadPlan_top.htm";
    else if (r.Action == "loadBack") page = "KX_LoadPlan_back.htm";
    else if (r.Action == "loadMain") page = "KX_LoadPlan_main.htm";
    else if (r.Action == "loadReport") page = "KX_LoadPlan_report.htm";
    if (!page) return 0;
    if (r.Action == "loadReport") r.dims = chosenDimensions(r);
    MarkerTable markers;
    markers = pageMarkers(r, markers);
    fillTemplate(page, markers);
    return 0;
}
}  // namespace

int main(int argc, char** argv) {
    return runCgi(argc, argv, [] { return runRequest("KX_LoadPlan", readOnlyRequests(), loadPlanDispatch); });
}
