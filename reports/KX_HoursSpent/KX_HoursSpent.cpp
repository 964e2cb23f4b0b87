// KX_HoursSpent: the time-use report. One or two time dimensions summed per
// day, week or month over a range of dates and shown as a bar chart drawn by
// the chart program; four frame pages.
#include "HoursSpent.h"
#include "KX_Global.h"

namespace {
bool isDate(const std::string& text) { return text.size() == 10 && isValidSqlDate(text); }

std::string resultUnitName(const std::string& resultUnit) {
    std::string name;
    dbQuery(sqlf("SELECT ? FROM KX_ResultUnit WHERE ResultUnit = ?", languageColumn(), resultUnit),
            [&](const DbRow& row) { name = row.text(1, 50); });
    return name;
}

void readFields(HoursSpentRequest& r) {
    getFormString("Action", r.Action, 20);
    getFormString("DateFrom", r.DateFrom, 11);
    getFormString("DateTo", r.DateTo, 11);
    getFormString("ResultUnit", r.ResultUnit, 9);
    getFormString("UserName", r.UserName, 16);
    getFormString("UserResultUnit", r.UserResultUnit, 9);
    getFormString("ResultUnitText", r.ResultUnitText, 51);
    getFormString("UserGroupText", r.UserGroupText, 51);
    getFormString("ProjectTypeName", r.ProjectTypeName, 51);
    getFormString("CustomerName", r.CustomerName, 51);
    getFormString("DimensionText1", r.DimensionText1, 51);
    getFormString("DimensionText2", r.DimensionText2, 51);
    getFormString("UserResultUnitText", r.UserResultUnitText, 51);
    getFormString("UserNameText", r.UserNameText, 101);
    getFormInteger("ViewType", r.ViewType, 2);
    getFormInteger("UserGroupID", r.UserGroupID, sessionUser().UserGroupID);
    getFormInteger("ReportType", r.ReportType, 0);
    getFormInteger("DimensionIDValue1", r.DimensionIDValue1, 0);
    getFormInteger("DimensionIDValue2", r.DimensionIDValue2, 0);
    getFormInteger("SingleSearch", r.SingleSearch, 0);
    getFormInteger("ComplexSearch", r.ComplexSearch, 0);
    getFormInteger("ProjectGroup", r.ProjectGroup, 0);
    getFormInteger("ProjectType", r.ProjectType, 0);
    getFormInteger("CustomerID", r.CustomerID, 0);
}

void applyDefaults(HoursSpentRequest& r) {
    const UserRecord& user = sessionUser();
    if (r.DateFrom.empty()) {
        DateRecord today;
        getCurrentDate(today);
        r.DateFrom = r.DateTo = today.date;
    }
    if (r.DateTo.empty()) r.DateTo = r.DateFrom;
    r.datesValid = isDate(r.DateFrom) && isDate(r.DateTo);
    r.FirstWeekDay = getSettingInt("FirstWeekDay");
    r.MinimalDaysInWeek1 = getSettingInt("MinimalDaysInWeek1");
    if (r.UserName.empty() || user.User_Role >= 3) {
        r.UserName = user.UserName;
        r.UserNameText = user.User_FName + " " + user.User_LName;
        r.UserResultUnit = user.ResultUnit;
        r.UserResultUnitText = resultUnitName(user.ResultUnit);
        r.ownUser = true;
    }
    r.leader = user.User_Role < 3;
}

// "<tr>\n<td>label:</td>\n<td>value</td>\n</tr>\n"
void criteriaRow(unsigned label, const std::string& valueHtml) {
    outWrite("<tr>\n<td>");
    printWord(label);
    outWrite(":</td>\n<td>");
    outWrite(valueHtml);
    outWrite("</td>\n</tr>\n");
}

MarkerTable pageMarkers(const HoursSpentRequest& r) {
    auto text = [](const std::string& value) { return [&value](std::string_view) { printHtml(value); }; };
    auto number = [](const int& value) { return [&value](std::string_view) { outPrintf("%d", value); }; };
    auto check = [](const int& value) {
        return [&value](std::string_view arg) {
            if (std::atoi(std::string(arg).c_str()) == value) outWrite(" checked");
        };
    };
    return {
        {"MonthOptions", [](std::string_view) { printMonthOptions("Nurv_Months", 0); }},
        {"ResultUnitOptions", [&r](std::string_view) { printResultUnitOptions(r.ResultUnit, 0, false); }},
        {"UserResultUnitOptions", [&r](std::string_view) { printResultUnitOptions(r.UserResultUnit, 40, false); }},
        {"CustomerOptions", [&r](std::string_view) { printCompanyOptions(r.CustomerID, 50); }},
        {"ProjectTypeOptions", [&r](std::string_view) { printProjectTypeOptions(r.ProjectType, 50); }},
        {"UserGroupOptions", [&r](std::string_view) { printUserGroupOptions(r.UserGroupID, 50, false); }},
        {"ReportTypes1", [&r](std::string_view) { printTimeDimensionOptions(r.ReportType, 3, true); }},
        {"ReportTypes2", [&r](std::string_view) { printTimeDimensionOptions(r.ReportType, 1, true); }},
        {"UserOptionX",
         [&r](std::string_view) {
             if (!r.leader) return;
             outWrite("<select name=\"UserName\" onChange=\"changeUser(this)\">\n<option value=\"X\">");
             printWord(40011);
             outWrite("</option>\n");
             for (int i = 0; i < 10; ++i) outWrite("<option value=\"0\">___________________</option>\n");
             outWrite("</select>\n");
         }},
        {"FirstWeekDay", number(r.FirstWeekDay)},
        {"MinimalDaysInWeek1", number(r.MinimalDaysInWeek1)},
        {"UserGroupID", number(r.UserGroupID)},
        {"CustomerID", number(r.CustomerID)},
        {"ProjectGroup", number(r.ProjectGroup)},
        {"ProjectType", number(r.ProjectType)},
        {"ViewType", number(r.ViewType)},
        {"DimensionIDValue1", number(r.DimensionIDValue1)},
        {"DimensionIDValue2", number(r.DimensionIDValue2)},
        {"UserResultUnit", text(r.UserResultUnit)},
        {"DateFrom", text(r.DateFrom)},
        {"DateTo", text(r.DateTo)},
        {"UserName", text(r.UserName)},
        {"ResultUnit", text(r.ResultUnit)},
        {"DimensionText1", text(r.DimensionText1)},
        {"IsLeader", [&r](std::string_view) { outWrite(r.leader ? "1" : "0"); }},
        {"CheckProjectGroup", check(r.ProjectGroup)},
        {"CheckViewType", check(r.ViewType)},
        {"UserArray", [&r](std::string_view) { if (r.leader) printUserArray(); }},
        {"DimensionArray",
         [](std::string_view) {
             int i = 0;
             for (const TimeDimension& d : getTimeDimensions(-1))
                 if (d.DimensionType == 2) outPrintf("dimensionArray[%d] = \"%d\"\n", i++, d.DimensionID);
         }},
        {"PrintTimeUseChart", [&r](std::string_view) { printTimeUseChart(r); }},
        {"SearchCriteria",
         [&r](std::string_view) {
             outWrite("<tr> \n<td width=\"12%\">");
             if (r.ownUser) {
                 printWord(7);
                 outWrite(":</td> \n<td width=\"100%\">");
                 printHtml(r.UserNameText);
             } else if (r.UserGroupID < 0) {
                 printWord(5);
                 outWrite(":</td> \n<td width=\"100%\">");
                 printWord(40011);
             } else {
                 printWord(5);
                 outWrite(":</td> \n<td width=\"100%\">");
                 printHtml(r.UserGroupText);
                 outWrite(" / ");
                 if (r.UserName == "X") printWord(40011);
                 else printHtml(r.UserNameText);
             }
             outWrite("</td>\n</tr> \n");
         }},
        {"TimeSpan",
         [&r](std::string_view) {
             printHtml(r.DateFrom);
             outWrite(" - ");
             printHtml(r.DateTo);
         }},
        {"DimensionText2",
         [&r](std::string_view) {
             if (!r.DimensionText2.empty()) {
                 outWrite(" ");
                 printWord(18);
                 outWrite(" ");
                 printHtml(r.DimensionText2);
             }
             outWrite(" / ");
             printWord(r.ViewType == 0 ? 10 : r.ViewType == 1 ? 11 : 12);
         }},
        {"ProjectGroupText",
         [&r](std::string_view) {
             if (r.ProjectGroup == 1 || r.ProjectGroup == 2) criteriaRow(22, getWord(r.ProjectGroup == 1 ? 40021 : 40022));
         }},
        {"ProjectTypeText",
         [&r](std::string_view) { if (r.ProjectType >= 1) criteriaRow(23, htmlQuote(r.ProjectTypeName)); }},
        {"ResultUnitText",
         [&r](std::string_view) { if (!r.ResultUnit.empty()) criteriaRow(27, htmlQuote(r.ResultUnitText)); }},
        {"CustomerName",
         [&r](std::string_view) { if (r.CustomerID >= 1) criteriaRow(24, htmlQuote(r.CustomerName)); }},
        {"UserResultUnitText",
         [&r](std::string_view) { if (!r.UserResultUnit.empty()) criteriaRow(26, htmlQuote(r.UserResultUnitText)); }},
        {"COMMENT1", [&r](std::string_view) { if (!r.leader) outWrite("<!--"); }},
        {"COMMENT2", [&r](std::string_view) { if (!r.leader) outWrite("-->"); }},
    };
}

int hoursSpentDispatch() {
    HoursSpentRequest r;
    readFields(r);
    applyDefaults(r);
    const char* page = nullptr;
    if (r.Action == "loadTop") page = "KX_HoursSpent_top.htm";
    else if (r.Action == "loadBack") page = "KX_HoursSpent_back.htm";
    else if (r.Action == "loadMain") page = "KX_HoursSpent_main.htm";
    else if (r.Action == "loadReport") {
        getFormInteger("DimensionID1", r.DimensionID1, 0);
        getFormInteger("DimensionID2", r.DimensionID2, 0);
        page = "KX_HoursSpent_report.htm";
    }
    if (page) fillTemplate(page, pageMarkers(r));
    return 0;
}
}  // namespace

int main(int argc, char** argv) {
    return runCgi(argc, argv, [] { return runRequest("KX_HoursSpent", readOnlyRequests(), hoursSpentDispatch); });
}
