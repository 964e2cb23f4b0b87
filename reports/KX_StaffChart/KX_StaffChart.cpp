// KX_StaffChart: the users' Gantt chart report. Planned time per project,
// phase, part and user as one image per project, or cut into print pages;
// a frame set of selection, top and back pages and the result page listing
// the written images.
#include "KX_Global.h"
#include "StaffChart.h"

namespace {
bool isDateOrEmpty(const std::string& text) { return text.empty() || (text.size() == 10 && isValidSqlDate(text)); }

void readFields(StaffChartRequest& r) {
    getFormString("Action", r.Action, 21);
    getFormString("ResultUnit", r.ResultUnit, 9);
    getFormString("UserName", r.UserName, 16);
    getFormString("ProjectLeader", r.ProjectLeader, 16);
    getFormString("PrintMode", r.PrintMode, 21);
    getFormString("DateFrom", r.DateFrom, 11);
    getFormString("DateTo", r.DateTo, 11);
    getFormString("CustomerIDText", r.CustomerIDText, 76);
    getFormString("ResultUnitText", r.ResultUnitText, 51);
    getFormString("ProjectTypeText", r.ProjectTypeText, 256);
    getFormString("ProjectLeaderText", r.ProjectLeaderText, 101);
    getFormString("UserNameText", r.UserNameText, 101);
    getFormInteger("ProjectGroup", r.ProjectGroup, 0);
    getFormInteger("ProjectID", r.ProjectID, 0);
    getFormInteger("ProjectType", r.ProjectType, 0);
    getFormInteger("CustomerID", r.CustomerID, 0);
    getFormInteger("PrintFormat", r.PrintFormat, 0);
    getFormInteger("ViewType", r.ViewType, 1);
    getFormInteger("ImageQuality", r.ImageQuality, 0);
    getFormInteger("ShowActivity", r.ShowActivity, 1);
    getFormInteger("ShowPhase", r.ShowPhase, 1);
    getFormInteger("UserOrLeader", r.UserOrLeader, 0);
}

void deriveValues(StaffChartRequest& r) {
    const UserRecord& user = sessionUser();
    r.leader = user.User_Role < 3;
    if (cgiEnv().HTTP_USER_AGENT.find("MSIE") != std::string::npos) {
        r.format = GanttFormat::Png;
        r.extension = "png";
    }
    r.quality = r.ImageQuality != 0 ? 95 : -1;
    if (!r.leader) {
        r.UserName = user.UserName;
        r.UserNameText = user.User_FName + " " + user.User_LName;
        r.UserOrLeader = 0;
        r.ProjectLeader.clear();
        r.rightsKind = 1;
        r.rightsName = user.UserName;
    } else if (r.UserOrLeader == 0) {
        r.rightsKind = r.UserName == "-1" ? 0 : 1;
        r.rightsName = r.UserName;
    } else {
        r.rightsKind = 2;
        r.rightsName = r.ProjectLeader;
    }
}

void selectionRow(unsigned label, const std::string& value) {
    outWrite("<tr>");
    outWrite("<td width=\"12%\"><font>");
    printWord(label);
    outWrite(":</font></td>\n<td width=\"100%\"><font>");
    printHtml(value);
    outWrite("</font></td>\n</tr>\n");
}

void printImages(const StaffChartRequest& r) {
    for (const StaffChartImage& img : r.images) {
        outWrite("<tr>\n");
        if (img.firstOfProject) {
            outPrintf("<td><font class=\"listTitle\">%d - ", img.projectId);
            printHtml(img.projectTitle);
            outWrite("</font></td>");
        } else {
            outWrite("<td>&nbsp;</td>");
        }
        outWrite("<tr><td>\n <img src=\"../excelfiles/");
        printHtml(img.fileName);
        outWrite("\" border=\"1\"> </td>\n</tr> \n<tr><td>&nbsp;</td></tr> \n");
    }
}

MarkerTable staffChartMarkers(const StaffChartRequest& r) {
    auto text = [](const std::string& value) { return [&value](std::string_view) { printHtml(value); }; };
    auto number = [](const int& value) { return [&value](std::string_view) { outPrintf("%d", value); }; };
    auto nothing = [](std::string_view) {};
    return {
        {"FirstWeekDay", number(r.FirstWeekDay)},
        {"MinimalDaysInWeek1", number(r.MinimalDaysInWeek1)},
        {"ExcelPath", [](std::string_view) { printHtml(sessionUser().UserName + "_report_projectplan.xls"); }},
        {"ProjectTitle", nothing},
        {"GantProjectTitle", nothing},
        {"ProjectStart", nothing},
        {"ProjectEnd", nothing},
        {"ResultUnit", text(r.ResultUnit)},
        {"ResultUnitText", text(r.ResultUnitText)},
        {"CustomerIDText", text(r.CustomerIDText)},
        {"ProjectTypeText", text(r.ProjectTypeText)},
        {"UserName", text(r.UserName)},
        {"UserNameText", text(r.UserNameText)},
        {"ProjectLeader", text(r.ProjectLeader)},
        {"ProjectLeaderText", text(r.ProjectLeaderText)},
        {"DateFrom", text(r.DateFrom)},
        {"DateTo", text(r.DateTo)},
        {"ProjectID", number(r.ProjectID)},
        {"CustomerID", number(r.CustomerID)},
        {"ProjectGroup", number(r.ProjectGroup)},
        {"ProjectType", number(r.ProjectType)},
        {"PrintFormat", number(r.PrintFormat)},
        {"ViewType", number(r.ViewType)},
        {"ShowPhase", number(r.ShowPhase)},
        {"ShowActivity", number(r.ShowActivity)},
        {"UserOrLeader", number(r.UserOrLeader)},
        {"CheckProjectGroup",
         [&r](std::string_view arg) {
             if (std::atoi(std::string(arg).c_str()) == r.ProjectGroup) outWrite(" checked");
         }},
        {"Project_Options",
         [&r](std::string_view) { printProjectOptions(2, 1, 0, 0, sessionUser().ProjectOrder, r.ProjectID, 28); }},
        {"ProjectType_Options", [&r](std::string_view) { printProjectTypeOptions(r.ProjectType, 28); }},
        {"ResultUnit_Options", [&r](std::string_view) { printResultUnitOptions(r.ResultUnit, 40, true); }},
        {"Customer_Options", [](std::string_view) { printCompanyOptions(0, 28); }},
        {"Month_Array", [](std::string_view) { printMonthNames(0); }},
        {"PrintGanttImages", [&r](std::string_view) { printImages(r); }},
        {"ImageQuality", [&r](std::string_view) { outWrite(r.quality == -1 ? "0" : "1"); }},
        {"TableWidth", [&r](std::string_view) { outPrintf("%d", r.weeks * 14 + 204); }},
        {"UserOption",
         [&r](std::string_view) {
             if (!r.leader) return;
             outWrite("<select name=\"UserName\"> ");
             outWrite("<option value=\"-1\">");
             printWord(40011);
             outWrite("</option>");
             printUserOptions(r.UserName, 40, false);
             outWrite("</select>");
         }},
        {"ProjectLeaderOption",
         [&r](std::string_view) {
             if (!r.leader) return;
             outWrite("<select name=\"ProjectLeader\"> ");
             printLeaderOptions(r.ProjectLeader, 40, false);
             outWrite("</select>");
         }},
        {"COMMENT1", [&r](std::string_view) { if (!r.leader) outWrite("<!--"); }},
        {"COMMENT2", [&r](std::string_view) { if (!r.leader) outWrite("-->"); }},
        {"IsLeader", [&r](std::string_view) { outWrite(r.leader ? "1" : "0"); }},
        {"TimeIntervalSel",
         [&r](std::string_view) {
             outWrite("<tr><td width=\"12%\"><font>");
             printWord(45);
             outWrite(":</font></td>\n");
             if (!r.DateFrom.empty() && !r.DateTo.empty()) {
                 outWrite("<td width=\"100%\"><font>");
                 printHtml(r.DateFrom);
                 outWrite(" - ");
                 printHtml(r.DateTo);
                 outWrite("</font></td>\n");
             } else {
                 outWrite("<td width=\"100%\">&nbsp;</td>\n");
             }
             outWrite("</tr>\n");
         }},
        {"ProjectGroupSel",
         [&r](std::string_view) {
             unsigned word = r.ProjectGroup == 1 ? 40023 : r.ProjectGroup == 2 ? 40024 : 40011;
             selectionRow(2, getWord(word));
         }},
        {"ProjektTypeSel", [&r](std::string_view) { if (r.ProjectType >= 1) selectionRow(2, r.ProjectTypeText); }},
        {"ResultUnitSel", [&r](std::string_view) { if (!r.ResultUnit.empty()) selectionRow(3, r.ResultUnitText); }},
        {"CustomerSel", [&r](std::string_view) { if (r.CustomerID >= 1) selectionRow(1, r.CustomerIDText); }},
        {"UserNameSel",
         [&r](std::string_view) { if (!r.UserName.empty() && r.UserOrLeader == 0) selectionRow(5, r.UserNameText); }},
        {"ProjectLeaderSel",
         [&r](std::string_view) {
             if (!r.ProjectLeader.empty() && r.UserOrLeader == 1) selectionRow(21, r.ProjectLeaderText);
         }},
        {"BODYTAGG",
         [&r](std::string_view) {
             outWrite(r.PrintMode == "screen"
                          ? "<BODY bgcolor=\"white\" leftmargin=\"12\" topmargin=\"10\">"
                          : "<BODY bgcolor=\"white\" leftmargin=\"12\" topmargin=\"10\" onload=\"doOnLoad()\">");
         }},
        {"MaxTextLength", number(r.maxTextLength)},
        {"ErrorMsg", [&r](std::string_view) { if (r.refused) printRefusal(); }},
    };
}

// The result: images drawn and listed, or the empty page. A malformed date
// or a user name that cannot start a file name draws nothing.
const char* loadResult(StaffChartRequest& r) {
    if (!isDateOrEmpty(r.DateFrom) || !isDateOrEmpty(r.DateTo) || !isPlainFileName(sessionUser().UserName)) {
        r.refused = true;
        return "KX_StaffChart_resultEmpty.htm";
    }
    return drawStaffCharts(r) ? "KX_StaffChart_result.htm" : "KX_StaffChart_resultEmpty.htm";
}

int staffChartDispatch() {
    StaffChartRequest r;
    readFields(r);
    deriveValues(r);
    const char* page = nullptr;
    if (r.Action == "loadMain") page = "KX_StaffChart_main.htm";
    else if (r.Action == "loadTop") page = "KX_StaffChart_top.htm";
    else if (r.Action == "loadBack") page = "KX_StaffChart_back.htm";
    else if (r.Action == "loadResult") page = loadResult(r);
    if (page) fillTemplate(page, staffChartMarkers(r));
    return 0;
}
}  // namespace

int main(int argc, char** argv) {
    return runCgi(argc, argv, [] { return runRequest("KX_StaffChart", readOnlyRequests(), staffChartDispatch); });
}
