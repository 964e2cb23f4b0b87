// KX_HoursSpent: the time-use report. One or two time dimensions summed per
// day, week or month over a range of dates and shown as a bar chart drawn by
// the chart program; four frame pages.
#include <climits>

#include "Actions.h"
#include "FormFaults.h"
#include "HoursSpent.h"
#include "Html.h"
#include "KX_Global.h"

namespace {
bool isDate(const std::string& text) { return text.size() == 10 && isValidSqlDate(text); }

std::string resultUnitName(const std::string& resultUnit) {
    std::string name;
    dbQuery(sqlf("SELECT ? FROM KX_ResultUnit WHERE ResultUnit = ?", languageColumn(), resultUnit),
            [&](const DbRow& row) { name = row.text(1, 50); })
        .dropped("only the label of the criteria; the chart reads its own rows");
    return name;
}

// The page's error word and the labels of its fields.
constexpr unsigned kSelectionFault = 29;
const FieldLabels kLabels = {
    {"DateFrom", 30},     {"DateTo", 31},      {"ResultUnit", 27},        {"UserName", 7},
    {"UserResultUnit", 26}, {"ViewType", 13},  {"UserGroupID", 5},        {"ReportType", 17},
    {"DimensionIDValue1", 17}, {"DimensionIDValue2", 17}, {"SingleSearch", 15}, {"ComplexSearch", 15},
    {"ProjectGroup", 22}, {"ProjectType", 23}, {"CustomerID", 24},        {"DimensionID1", 17},
    {"DimensionID2", 17}};

// Reads the selection strictly: a value that cannot be read is a fault,
// never a default (an absent field keeps its default). The dates as sent are
// kept for the page. The names of the choices only label the report.
void readFields(HoursSpentRequest& r, FormCheck& check) {
    // A date that does not read is shown back as sent, cut to the field's width.
    FormCheck::Period period = check.period("DateFrom", "DateTo");
    r.DateFrom = period.from.substr(0, 10);
    r.DateTo = period.to.substr(0, 10);
    r.ResultUnit = check.text("ResultUnit", 8, Need::Optional).value_or("");
    r.UserName = check.text("UserName", 15, Need::Optional).value_or("");
    r.UserResultUnit = check.text("UserResultUnit", 8, Need::Optional).value_or("");
    getFormString("ResultUnitText", r.ResultUnitText, 51);
    getFormString("UserGroupText", r.UserGroupText, 51);
    getFormString("ProjectTypeName", r.ProjectTypeName, 51);
    getFormString("CustomerName", r.CustomerName, 51);
    getFormString("DimensionText1", r.DimensionText1, 51);
    getFormString("DimensionText2", r.DimensionText2, 51);
    getFormString("UserResultUnitText", r.UserResultUnitText, 51);
    getFormString("UserNameText", r.UserNameText, 101);
    auto number = [&check](const char* field, int low, int defaultValue) {
        return check.integer(field, low, INT_MAX, Need::Optional).value_or(defaultValue);
    };
    r.ViewType = check.integer("ViewType", kPeriodDay, kPeriodMonth, Need::Optional).value_or(kPeriodMonth);
    r.chartView = static_cast<PeriodMode>(r.ViewType);  // read within kPeriodDay to kPeriodMonth
    r.UserGroupID = number("UserGroupID", -1, sessionUser().UserGroupID);
    r.ReportType = number("ReportType", 0, 0);
    r.DimensionIDValue1 = number("DimensionIDValue1", 0, 0);
    r.DimensionIDValue2 = number("DimensionIDValue2", 0, 0);
    r.SingleSearch = check.integer("SingleSearch", 0, 1, Need::Optional).value_or(0);
    r.ComplexSearch = check.integer("ComplexSearch", 0, 1, Need::Optional).value_or(0);
    r.ProjectGroup = check.integer("ProjectGroup", kAnyGroup, kInternalGroup, Need::Optional).value_or(kAnyGroup);
    r.ProjectType = number("ProjectType", 0, 0);
    r.CustomerID = number("CustomerID", 0, 0);
}

// The chart's dimensions: 0 (none) or one of the register (a failed read
// finds none).
void readDimensions(HoursSpentRequest& r, FormCheck& check) {
    std::vector<TimeDimension> dims;
    if (getTimeDimensions(-1, dims).failed()) dims.clear();
    auto dimension = [&](const char* field) {
        std::optional<int> id = check.integer(field, 0, INT_MAX, Need::Optional);
        if (!id || *id == 0) return 0;
        if (*id >= static_cast<int>(TimeSums().size()) || !findTimeDimension(*id, dims)) {
            check.fault(field, FieldState::OutOfRange);
            return 0;
        }
        return *id;
    };
    r.DimensionID1 = dimension("DimensionID1");
    r.DimensionID2 = dimension("DimensionID2");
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
    if (r.UserName.empty() || !canLeadProjects()) {
        r.UserName = user.UserName;
        r.UserNameText = user.User_FName + " " + user.User_LName;
        r.UserResultUnit = user.ResultUnit;
        r.UserResultUnitText = resultUnitName(user.ResultUnit);
        r.ownUser = true;
    }
    r.leader = canLeadProjects();
}

// "<tr>\n<td>label:</td>\n<td>value</td>\n</tr>\n"; words are the page's own markup.
void criteriaRow(unsigned label, const Html& value) {
    outHtml(htmlf("<tr>\n<td>?:</td>\n<td>?</td>\n</tr>\n", trustedHtml(getWord(label)), value));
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
        {"ReportTypes1",
         [&r](std::string_view) {
             printTimeDimensionOptions(r.ReportType, kDimensionBase | kDimensionDifference, true);
         }},
        {"ReportTypes2", [&r](std::string_view) { printTimeDimensionOptions(r.ReportType, kDimensionBase, true); }},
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
        {"IsLeader", [&r](std::string_view) { outWrite(r.leader ? Literal("1") : Literal("0")); }},
        {"CheckProjectGroup", check(r.ProjectGroup)},
        {"CheckViewType", check(r.ViewType)},
        {"UserArray", [&r](std::string_view) { if (r.leader) printUserArray(); }},
        {"DimensionArray",
         [](std::string_view) {
             // Inside the page script: a failed read prints no entries; the
             // dimension lists of the form show the failure.
             std::vector<TimeDimension> dims;
             if (getTimeDimensions(-1, dims).failed()) return;
             int i = 0;
             for (const TimeDimension& d : dims)
                 if (d.DimensionType == kDimensionDifference)
                     outPrintf("dimensionArray[%d] = \"%d\"\n", i++, d.DimensionID);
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
             printWord(r.chartView == kPeriodDay ? 10 : r.chartView == kPeriodWeek ? 11 : 12);
         }},
        {"ProjectGroupText",
         [&r](std::string_view) {
             if (r.ProjectGroup == kExternalGroup || r.ProjectGroup == kInternalGroup)
                 criteriaRow(22, trustedHtml(getWord(r.ProjectGroup == kExternalGroup ? 40021 : 40022)));
         }},
        {"ProjectTypeText",
         [&r](std::string_view) { if (r.ProjectType >= 1) criteriaRow(23, htmlf("?", r.ProjectTypeName)); }},
        {"ResultUnitText",
         [&r](std::string_view) { if (!r.ResultUnit.empty()) criteriaRow(27, htmlf("?", r.ResultUnitText)); }},
        {"CustomerName",
         [&r](std::string_view) { if (r.CustomerID >= 1) criteriaRow(24, htmlf("?", r.CustomerName)); }},
        {"UserResultUnitText",
         [&r](std::string_view) { if (!r.UserResultUnit.empty()) criteriaRow(26, htmlf("?", r.UserResultUnitText)); }},
        {"COMMENT1", [&r](std::string_view) { if (!r.leader) outWrite("<!--"); }},
        {"COMMENT2", [&r](std::string_view) { if (!r.leader) outWrite("-->"); }},
    };
}

// The frame pages read no selection.
int showFrame(const char* page) {
    HoursSpentRequest r;
    applyDefaults(r);
    fillTemplate(page, pageMarkers(r));
    return 0;
}

// The selection page, or the report of the selection.
int showSelection(bool report) {
    HoursSpentRequest r;
    FormCheck check;
    readFields(r, check);
    if (report) readDimensions(r, check);
    applyDefaults(r);
    if (!check.ok()) {
        // The selection page again, with what was wrong on top.
        setPageNotice(htmlf("<p class=\"error\">?</p>\n", formFaultText(check, kSelectionFault, kLabels)));
        fillTemplate("KX_HoursSpent_main.htm", pageMarkers(r));
        return 0;
    }
    if (report && r.datesValid) r.chartView = chartViewOf(r);
    fillTemplate(report ? "KX_HoursSpent_report.htm" : "KX_HoursSpent_main.htm", pageMarkers(r));
    return 0;
}

int loadTop() { return showFrame("KX_HoursSpent_top.htm"); }
int loadBack() { return showFrame("KX_HoursSpent_back.htm"); }
int loadMain() { return showSelection(false); }
int loadReport() { return showSelection(true); }

// Every page only reads; a member's report is of himself (applyDefaults).
const ActionTable kActions("Action", {
    {"loadTop", Access::Read, Who::AnyUser, loadTop},
    {"loadBack", Access::Read, Who::AnyUser, loadBack},
    {"loadMain", Access::Read, Who::AnyUser, loadMain},
    {"loadReport", Access::Read, Who::AnyUser, loadReport},
});
}  // namespace

int main(int argc, char** argv) {
    return runCgi(argc, argv, [] { return runActions("KX_HoursSpent", kActions); });
}
