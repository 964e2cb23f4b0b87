// The planning page (Codes 0 and 4) and the user's view settings of the
// planner.
#include <cstdlib>

#include "BarPlanner.h"
#include "Config.h"
#include "FormFaults.h"
#include "Html.h"

namespace {

const char* flagText(int flag) { return flag ? "true" : "false"; }

void printInt(int value) { outPrintf("%d", value); }

int argNumber(std::string_view arg) { return std::atoi(std::string(arg).c_str()); }

// The largest day width of the settings.
constexpr int kMostDayWidth = 50;

// The labels of the settings form: words of the page.
const FieldLabels kSettingLabels = {{"GridX", 24},     {"GridY", 25},     {"GridWeek", 26},
                                    {"GridMonth", 27}, {"AdjustTop", 28}, {"AdjustSub", 29},
                                    {"TimePopup", 30}, {"TimeFormat", 31}, {"ViewType", 34},
                                    {"CalculateType", 35}};

void printMissingTemplateName(const std::string& name) {
    std::string folder;
    getProductConfig("MALLPATH", folder);
    printMissingTemplate(folder + name);
}
}  // namespace

void loadViewSettings(PlannerRequest& req) {
    ViewSettings& v = req.view;
    v = ViewSettings{};
    v.TimeFormat = sessionUser().TimeFormat;
    DbResult r = dbQuery(sqlf("SELECT TimeFormat, GridX, GridY, GridWeek, GridMonth, AdjustTop, AdjustSub, TimePopup, "
                         "ViewType, CalculateType FROM KX_UserSettings WHERE UserName = ?",
                         sessionUser().UserName),
                    [&](const DbRow& row) {
                        v.TimeFormat = row.integer(1);
                        v.GridX = row.integer(2);
                        v.GridY = row.integer(3);
                        v.GridWeek = row.integer(4);
                        v.GridMonth = row.integer(5);
                        v.AdjustTop = row.integer(6);
                        v.AdjustSub = row.integer(7);
                        v.TimePopup = row.integer(8);
                        v.ViewType = row.integer(9);
                        v.CalculateType = row.integer(10);
                    });
    if (!r.done()) req.errorText = failureText(kRefusalWord);
}

// The settings form: boxes and choices 0 or 1, the day width a whole number.
// An unchecked box posts nothing and reads as 0; a value that cannot be read
// stores nothing and the page shows the stored settings with the fault.
void saveViewSettings(PlannerRequest& req) {
    FormCheck check;
    auto flag = [&check](const char* field) { return check.integer(field, 0, 1, Need::Optional).value_or(0); };
    ViewSettings posted;
    posted.TimeFormat = flag("TimeFormat");
    posted.GridX = flag("GridX");
    posted.GridY = flag("GridY");
    posted.GridWeek = flag("GridWeek");
    posted.GridMonth = flag("GridMonth");
    posted.AdjustTop = flag("AdjustTop");
    posted.AdjustSub = flag("AdjustSub");
    posted.TimePopup = flag("TimePopup");
    posted.ViewType = check.integer("ViewType", 0, kMostDayWidth, Need::Optional).value_or(0);
    posted.CalculateType = flag("CalculateType");
    if (!check.ok()) {
        req.errorText = formFaultText(check, kRefusalWord, kSettingLabels);
        return;
    }
    ViewSettings& v = req.view;
    v = posted;

    // One statement: two saves at once leave one row.
    DbResult r = dbExec(sqlf("INSERT INTO KX_UserSettings (UserName, TimeFormat, GridX, GridY, GridWeek, GridMonth, "
                        "AdjustTop, AdjustSub, TimePopup, ViewType, CalculateType) "
                        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (UserName) DO UPDATE SET "
                        "TimeFormat = EXCLUDED.TimeFormat, GridX = EXCLUDED.GridX, GridY = EXCLUDED.GridY, "
                        "GridWeek = EXCLUDED.GridWeek, GridMonth = EXCLUDED.GridMonth, AdjustTop = EXCLUDED.AdjustTop, "
                        "AdjustSub = EXCLUDED.AdjustSub, TimePopup = EXCLUDED.TimePopup, ViewType = EXCLUDED.ViewType, "
                        "CalculateType = EXCLUDED.CalculateType",
                        sessionUser().UserName, v.TimeFormat, v.GridX, v.GridY, v.GridWeek, v.GridMonth, v.AdjustTop,
                        v.AdjustSub, v.TimePopup, v.ViewType, v.CalculateType));
    if (r.failed()) req.errorText = failureText(kRefusalWord);
}

void fillPlannerPage(PlannerRequest& req) {
    // The page shows the project's title and dates: the same readers as its plan.
    bool shown = req.haveProject && mayReadPlan(req);
    if (req.haveProject && !shown) req.errorText = failureText(kRefusalWord);
    const ViewSettings& v = req.view;
    std::string title = shown ? req.project.Project_Title : std::string();
    std::string start = shown ? tmDateText(req.project.ProjectStart) : std::string();
    std::string end = shown ? tmDateText(req.project.ProjectEnd) : std::string();
    int projectId = shown ? req.project.ProjectID : req.projectId;

    auto flag = [](int value) { return [value](std::string_view) { outHtml(htmlf("?", flagText(value))); }; };
    auto checked = [](int value) {
        return [value](std::string_view) {
            if (value) outWrite(" checked");
        };
    };
    auto checkedIf = [](int value) {
        return [value](std::string_view arg) {
            if (!arg.empty() && argNumber(arg) == value) outWrite(" checked");
        };
    };
    auto number = [](int value) { return [value](std::string_view) { printInt(value); }; };

    MarkerTable markers = {
        {"PhaseID", number(req.phaseId)},
        {"Leader",
         [](std::string_view) {
             if (isAdministrator()) outWrite("-1");
             else outHtml(htmlf("?", scriptQuote(sessionUser().UserName)));
         }},
        {"Month_Options", [](std::string_view) { printMonthOptions("Nurv_Months", 0); }},
        {"Month_Array", [](std::string_view) { printMonthNames(0); }},
        {"Day_Array", [](std::string_view) { printDayNames(); }},
        {"FirstWeekDay", number(req.firstWeekDay)},
        {"MinimalDaysInWeek1", number(req.minimalDaysInWeek1)},
        {"ViewType", number(v.ViewType)},
        {"CalculateType", number(v.CalculateType)},
        {"TimeFormat", number(v.TimeFormat)},
        {"GridX", flag(v.GridX)},
        {"GridY", flag(v.GridY)},
        {"GridWeek", flag(v.GridWeek)},
        {"GridMonth", flag(v.GridMonth)},
        {"TimePopup", flag(v.TimePopup)},
        {"AdjustTop", flag(v.AdjustTop)},
        {"AdjustSub", flag(v.AdjustSub)},
        {"CheckCalculateType", checkedIf(v.CalculateType)},
        {"CheckTimeFormat", checkedIf(v.TimeFormat)},
        {"CheckGridX", checked(v.GridX)},
        {"CheckGridY", checked(v.GridY)},
        {"CheckGridWeek", checked(v.GridWeek)},
        {"CheckGridMonth", checked(v.GridMonth)},
        {"CheckTimePopup", checked(v.TimePopup)},
        {"CheckAdjustTop", checked(v.AdjustTop)},
        {"CheckAdjustSub", checked(v.AdjustSub)},
        {"PopupTitle",
         [&](std::string_view) {
             if (!req.isPopup) return;
             if (browserFlags().internetExplorer) outWrite("<br>");
             outWrite("<font class=\"listTitle\">");
             printHtml(title);
             outWrite("</font>");
         }},
        {"PopupDiff", number(req.isPopup * 2)},
        {"IsPopup", number(req.isPopup)},
        {"IsFullScreen", number(req.isPopup && req.phaseId < 0 ? 1 : 0)},
        {"DoClose", number(req.doClose)},
        {"FullScreenButton",
         [&](std::string_view) {
             if (req.isPopup) {
                 outWrite("<input type=\"button\" value=\"");
                 printHtml(getWord(40003));
                 outWrite("\" onClick=\"closeFullScreen()\">");
                 outWrite("<input type=\"button\" value=\"");
                 printHtml(getWord(40007));
                 outWrite("\" onClick=\"saveAndCloseFullScreen()\">");
             } else {
                 outWrite("<input type=\"button\" value=\"");
                 printHtml(getWord(20));
                 outWrite("\" onClick=\"openFullScreen()\">");
             }
         }},
        {"ErrorMsg", [&](std::string_view) { printHtml(req.errorText); }},
        {"HelpPage", [](std::string_view) { outWrite("KX_Reports"); }},
        {"ProjectID", number(projectId)},
        {"Project_Title",
         [&](std::string_view) {
             std::string t = title;
             printHtml(truncateText(t, 40));
         }},
        {"Project_Start", [&](std::string_view) { outHtml(htmlf("?", start)); }},
        {"Project_End", [&](std::string_view) { outHtml(htmlf("?", end)); }},
    };
    if (!isTemplateFileName(req.templateName)) {
        printMissingTemplateName(req.templateName);
        return;
    }
    fillTemplate(req.templateName, markers);
}
