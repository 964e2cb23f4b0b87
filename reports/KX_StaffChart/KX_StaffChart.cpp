// KX_StaffChart: the users' Gantt chart report. Planned time per project,
// phase, part and user as images per project, or cut into print pages;
// a frame set of selection, top and back pages and the result page listing
// the written images, a page of projects at a time.
#include <algorithm>
#include <climits>

#include "Actions.h"
#include "FormFaults.h"
#include "Html.h"
#include "KX_Global.h"
#include "ReportFile.h"
#include "StaffChart.h"

namespace {
// The page's error word and the labels of its fields.
constexpr unsigned kSelectionFault = 50;
// Passed with kSelectionFault to formFaultText in showPage, so each faulty field is named by its
// word on the error notice; several fields share a word, for example UserName and UserOrLeader.
const FieldLabels kLabels = {
    {"DateFrom", 9},      {"DateTo", 10},       {"ProjectID", 7},     {"ProjectGroup", 2}, {"ProjectType", 4},
    {"ResultUnit", 3},    {"CustomerID", 1},    {"UserName", 5},      {"ProjectLeader", 21}, {"UserOrLeader", 5},
    {"ViewType", 11},     {"ShowPhase", 24},    {"ShowActivity", 25}, {"PrintMode", 12},   {"PrintFormat", 13},
    {"ImageQuality", 43}, {"Page", 7}};

// Reads the selection strictly: a value that cannot be read is a fault,
// never a default (an absent field keeps its default). The dates as sent are
// kept for the page. The names of the choices only label the result.
void readFields(StaffChartRequest& r, FormCheck& check) {
    // An absent field reads as empty; a value the check rejects is recorded in check, and showPage
    // tests it before anything is drawn.
    r.ResultUnit = check.text("ResultUnit", 8, Need::Optional).value_or("");
    r.UserName = check.text("UserName", 15, Need::Optional).value_or("");
    r.ProjectLeader = check.text("ProjectLeader", 15, Need::Optional).value_or("");
    // An empty PrintMode is not "screen", so drawProject cuts the charts into print pages and
    // BODYTAGG adds the onload call, just as for "print".
    r.PrintMode = check.choice("PrintMode", {"screen", "print"}, Need::Optional).value_or("");
    // A date that does not read is shown back as sent, cut to the field's width.
    FormCheck::Period period = check.period("DateFrom", "DateTo");
    // A date longer than ten characters is cut to ten before it is echoed or sent on in page
    // links.
    r.DateFrom = period.from.substr(0, 10);
    r.DateTo = period.to.substr(0, 10);
    // The display texts bypass check, so they never raise a fault; they are only echoed into the
    // page and carried in the pager links.
    getFormString("CustomerIDText", r.CustomerIDText, 76);
    getFormString("ResultUnitText", r.ResultUnitText, 51);
    getFormString("ProjectTypeText", r.ProjectTypeText, 256);
    getFormString("ProjectLeaderText", r.ProjectLeaderText, 101);
    getFormString("UserNameText", r.UserNameText, 101);
    // Any non-negative integer, 0 when absent; 0 means no choice, since ProjectTypeSel and
    // CustomerSel print a row only from 1 up.
    auto key = [&check](const char* field) { return check.integer(field, 0, INT_MAX, Need::Optional).value_or(0); };
    // Bounded to 0..high, with a default of the field's own when absent.
    auto within = [&check](const char* field, int high, int defaultValue) {
        return check.integer(field, 0, high, Need::Optional).value_or(defaultValue);
    };
    // A group above kInternalGroup is a fault, not a fallback to kAnyGroup.
    r.ProjectGroup = within("ProjectGroup", kInternalGroup, kAnyGroup);
    r.ProjectID = key("ProjectID");
    r.ProjectType = key("ProjectType");
    r.CustomerID = key("CustomerID");
    // PrintFormat, ImageQuality, ShowActivity, ShowPhase and UserOrLeader are 0/1 flags; the two
    // Show flags default to on.
    r.PrintFormat = within("PrintFormat", 1, 0);
    r.ViewType = within("ViewType", kGanttMonths, kGanttWeeks);
    r.ImageQuality = within("ImageQuality", 1, 0);
    r.ShowActivity = within("ShowActivity", 1, 1);
    r.ShowPhase = within("ShowPhase", 1, 1);
    r.UserOrLeader = within("UserOrLeader", 1, 0);
    // Pages count from 1. drawStaffCharts clamps a page past the end to the last page, so Page=99
    // with 45 projects shows page 3.
    r.Page = check.integer("Page", 1, INT_MAX, Need::Optional).value_or(1);
}

// Runs for every page, frame pages included, because the markers need leader, quality and rights
// whether or not a selection was read.
void deriveValues(StaffChartRequest& r) {
    const UserRecord& user = sessionUser();
    r.leader = canLeadProjects();
    // Only a user agent containing "MSIE" switches to PNG; all others keep the request's JPEG
    // default.
    if (cgiEnv().HTTP_USER_AGENT.find("MSIE") != std::string::npos) {
        r.format = GanttFormat::Png;
        r.extension = "png";
    }
    // -1 is the quality used when ImageQuality is off; the ImageQuality marker turns it back into
    // 0.
    r.quality = r.ImageQuality != 0 ? 95 : -1;
    // A non-leader's posted user and leader choices are overwritten, so he can only chart projects
    // he is a member of, under his own name.
    if (!r.leader) {
        r.UserName = user.UserName;
        r.UserNameText = user.User_FName + " " + user.User_LName;
        r.UserOrLeader = 0;
        r.ProjectLeader.clear();
        r.rightsKind = kMemberProjects;
        r.rightsName = user.UserName;
    } else if (r.UserOrLeader == 0) {
        // "-1" is the all-users option of the UserOption list; for a leader it lifts the member
        // restriction.
        r.rightsKind = r.UserName == "-1" ? kAllProjects : kMemberProjects;
        r.rightsName = r.UserName;
    } else {
        // UserOrLeader 1 charts the projects led by the chosen leader.
        r.rightsKind = kLedProjects;
        r.rightsName = r.ProjectLeader;
    }
}

// One label/value row of the selection summary; the label is a word number and the value goes
// through printHtml.
void selectionRow(unsigned label, const std::string& value) {
    outWrite("<tr>");
    outWrite("<td width=\"12%\"><font>");
    printWord(label);
    outWrite(":</font></td>\n<td width=\"100%\"><font>");
    printHtml(value);
    outWrite("</font></td>\n</tr>\n");
}

// The link to page `page` of the same selection.
std::string pageLink(const StaffChartRequest& r, int page) {
    // Rebuilds the whole selection as a loadResult request with every value URL-encoded, so a
    // pager link repeats the same selection with only Page changed. The display texts travel too,
    // because they are not looked up again.
    std::string link = "KX_StaffChart.exe?Action=loadResult";
    auto add = [&link](const char* name, const std::string& value) {
        link += std::string("&") + name + "=" + urlEncode(value);
    };
    add("FrameSet", frameNames().FrameSet);
    add("ProjectID", std::to_string(r.ProjectID));
    add("ProjectGroup", std::to_string(r.ProjectGroup));
    add("ProjectType", std::to_string(r.ProjectType));
    add("ProjectTypeText", r.ProjectTypeText);
    add("CustomerID", std::to_string(r.CustomerID));
    add("CustomerIDText", r.CustomerIDText);
    add("ResultUnit", r.ResultUnit);
    add("ResultUnitText", r.ResultUnitText);
    add("UserName", r.UserName);
    add("UserNameText", r.UserNameText);
    add("ProjectLeader", r.ProjectLeader);
    add("ProjectLeaderText", r.ProjectLeaderText);
    add("UserOrLeader", std::to_string(r.UserOrLeader));
    add("DateFrom", r.DateFrom);
    add("DateTo", r.DateTo);
    add("ViewType", std::to_string(r.ViewType));
    add("ShowPhase", std::to_string(r.ShowPhase));
    add("ShowActivity", std::to_string(r.ShowActivity));
    add("PrintMode", r.PrintMode);
    add("PrintFormat", std::to_string(r.PrintFormat));
    add("ImageQuality", std::to_string(r.ImageQuality));
    add("Page", std::to_string(page));
    return link;
}

// "Project 21 - 40 / 5001" and the links to the first, previous, next and
// last page, when the projects take more than one page.
void printPager(const StaffChartRequest& r) {
    // pages stays 1 unless drawStaffCharts found projects, so a failed or empty result prints no
    // pager.
    if (r.pages <= 1) return;
    // With 20 per page, Page 2 of 25 projects gives first 21 and last min(25, 40) = 25.
    const int first = (r.Page - 1) * kChartProjectsPerPage + 1;
    const int last = std::min(r.projectCount, r.Page * kChartProjectsPerPage);
    outWrite("<tr><td><font>");
    printWord(7);
    outPrintf(" %d - %d / %d</font>", first, last, r.projectCount);
    // text: an entity of the pager's own.
    auto link = [&r](int page, const char* text) {
        // The link text is one of the constant entities below, hence trustedHtml; the URL fills
        // the placeholder.
        outHtml(htmlf(" <a href=\"?\">?</a>", pageLink(r, page), trustedHtml(text)));
    };
    // First and previous appear only from page 2 on; next and last only before the last page.
    if (r.Page > 1) {
        link(1, "&laquo;");
        link(r.Page - 1, "&lsaquo;");
    }
    if (r.Page < r.pages) {
        link(r.Page + 1, "&rsaquo;");
        link(r.pages, "&raquo;");
    }
    outWrite("</td></tr>\n");
}

// Lists the written images of the page between two pagers.
void printImages(const StaffChartRequest& r) {
    printPager(r);
    for (const StaffChartImage& img : r.images) {
        outWrite("<tr>\n");
        // Only the first listed image of a project gets the id-and-title cell; later images of the
        // same project get an empty cell.
        if (img.firstOfProject) {
            outPrintf("<td><font class=\"listTitle\">%d - ", img.projectId);
            printHtml(img.projectTitle);
            outWrite("</font></td>");
        } else {
            outWrite("<td>&nbsp;</td>");
        }
        // Images are served from ../excelfiles/ under the name writeImage gave them.
        outWrite("<tr><td>\n <img src=\"../excelfiles/");
        printHtml(img.fileName);
        outWrite("\" border=\"1\"> </td>\n</tr> \n<tr><td>&nbsp;</td></tr> \n");
    }
    // The images that were written are shown; the page says one is missing.
    if (r.imageFailed)
        outHtml(htmlf("<tr><td class=\"error\">?</td></tr>\n", getWord(kWordFileNotWritten)));
    // The pager repeats below so long lists can be paged from either end.
    printPager(r);
}

// Every entry captures r or its fields by reference, so the table is only valid while r lives;
// showPage uses it within fillTemplate.
MarkerTable staffChartMarkers(const StaffChartRequest& r) {
    // The value is read when the marker prints, so results set by loadResult before fillTemplate
    // are the ones shown.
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
             // The marker's argument is a group number; a non-numeric argument reads as 0.
             if (std::atoi(std::string(arg).c_str()) == r.ProjectGroup) outWrite(" checked");
         }},
        {"Project_Options",
         [&r](std::string_view) {
             printProjectOptions({.allFor = kAllForLeaders, .rights = kMemberProjects, .order = usersProjectOrder(),
                                  .selectedProjectId = r.ProjectID, .maximum = 28});
         }},
        {"ProjectType_Options", [&r](std::string_view) { printProjectTypeOptions(r.ProjectType, 28); }},
        {"ResultUnit_Options", [&r](std::string_view) { printResultUnitOptions(r.ResultUnit, 40, true); }},
        {"Customer_Options", [&r](std::string_view) { printCompanyOptions(r.CustomerID, 28); }},
        {"Month_Array", [](std::string_view) { printMonthNames(0); }},
        {"PrintGanttImages", [&r](std::string_view) { printImages(r); }},
        {"ImageQuality", [&r](std::string_view) { outWrite(r.quality == -1 ? Literal("0") : Literal("1")); }},
        {"TableWidth", [&r](std::string_view) { outPrintf("%d", r.weeks * 14 + 204); }},
        {"UserOption",
         [&r](std::string_view) {
             // Only leaders get a user list; its first option, -1, is the all-users value that
             // deriveValues and drawStaffCharts test for.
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
             // Only leaders get the leader list.
             if (!r.leader) return;
             outWrite("<select name=\"ProjectLeader\"> ");
             printLeaderOptions(r.ProjectLeader, 40, false);
             outWrite("</select>");
         }},
        {"COMMENT1", [&r](std::string_view) { if (!r.leader) outWrite("<!--"); }},
        {"COMMENT2", [&r](std::string_view) { if (!r.leader) outWrite("-->"); }},
        {"IsLeader", [&r](std::string_view) { outWrite(r.leader ? Literal("1") : Literal("0")); }},
        {"TimeIntervalSel",
         [&r](std::string_view) {
             outWrite("<tr><td width=\"12%\"><font>");
             printWord(45);
             outWrite(":</font></td>\n");
             // The period is shown only when both dates are set; otherwise the cell stays blank.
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
             // External and internal groups have their own words; any other group, kAnyGroup
             // included, gets the word of the all-users option.
             unsigned word = r.ProjectGroup == kExternalGroup   ? 40023
                             : r.ProjectGroup == kInternalGroup ? 40024
                                                                : 40011;
             selectionRow(2, getWord(word));
         }},
        {"ProjektTypeSel", [&r](std::string_view) { if (r.ProjectType >= 1) selectionRow(2, r.ProjectTypeText); }},
        {"ResultUnitSel", [&r](std::string_view) { if (!r.ResultUnit.empty()) selectionRow(3, r.ResultUnitText); }},
        {"CustomerSel", [&r](std::string_view) { if (r.CustomerID >= 1) selectionRow(1, r.CustomerIDText); }},
        {"UserNameSel",
         [&r](std::string_view) { if (!r.UserName.empty() && r.UserOrLeader == 0) selectionRow(5, r.UserNameText); }},
        {"ProjectLeaderSel",
         [&r](std::string_view) {
             // Only the side chosen by UserOrLeader is summarized: the user row for 0, the leader
             // row for 1.
             if (!r.ProjectLeader.empty() && r.UserOrLeader == 1) selectionRow(21, r.ProjectLeaderText);
         }},
        {"BODYTAGG",
         [&r](std::string_view) {
             // Any mode but "screen" adds the doOnLoad call to the body.
             outWrite(r.PrintMode == "screen"
                          ? Literal("<BODY bgcolor=\"white\" leftmargin=\"12\" topmargin=\"10\">")
                          : Literal("<BODY bgcolor=\"white\" leftmargin=\"12\" topmargin=\"10\" onload=\"doOnLoad()\">"));
         }},
        {"MaxTextLength", number(r.maxTextLength)},
        {"ErrorMsg", [&r](std::string_view) { if (r.refused || r.readFailed) printRefusal(); }},
    };
}

// The result: images drawn and listed, or the empty page; after a failed
// read the result page says so, without images. A user name that cannot
// start a file name draws nothing.
const char* loadResult(StaffChartRequest& r) {
    // Image file names begin with the session user's name, so a name that is not a plain file name
    // refuses drawing; ErrorMsg then prints the refusal on the empty page.
    if (!isPlainFileName(sessionUser().UserName)) {
        r.refused = true;
        return "KX_StaffChart_resultEmpty.htm";
    }
    // A failed read still gets the result page, so its ErrorMsg can report it; no project found
    // gives the empty page.
    return drawStaffCharts(r) || r.readFailed ? "KX_StaffChart_result.htm" : "KX_StaffChart_resultEmpty.htm";
}

// One page; the frame pages read no selection. The result's page is chosen
// when it is drawn.
int showPage(const char* page, bool selection) {
    // A fresh request per call: nothing carries over between pages except through the form.
    StaffChartRequest r;
    FormCheck check;
    // Frame pages skip readFields, so their check is always ok and they run on the request's
    // defaults.
    if (selection) readFields(r, check);
    deriveValues(r);
    // A faulty selection always falls back to the main page, whichever page was asked for, and
    // nothing is drawn.
    if (!check.ok()) {
        // The selection page again, with what was wrong on top.
        setPageNotice(htmlf("<p class=\"error\">?</p>\n", formFaultText(check, kSelectionFault, kLabels)));
        fillTemplate("KX_StaffChart_main.htm", staffChartMarkers(r));
        return 0;
    }
    // A null page means the result: loadResult draws first, so the markers see the images, counts
    // and flags it set.
    if (!page) page = loadResult(r);
    fillTemplate(page, staffChartMarkers(r));
    return 0;
}

// The main page reads the selection, so values sent back from a faulty search are echoed into its
// fields.
int loadMain() { return showPage("KX_StaffChart_main.htm", true); }
int loadTop() { return showPage("KX_StaffChart_top.htm", false); }
int loadBack() { return showPage("KX_StaffChart_back.htm", false); }
// The result reads the selection like the main page, and the pager links come back here with
// Action=loadResult.
int showResult() { return showPage(nullptr, true); }

// Every page only reads; a member's chart is his own (deriveValues).
const ActionTable kActions("Action", {
    {"loadMain", Access::Read, Who::AnyUser, loadMain},
    {"loadTop", Access::Read, Who::AnyUser, loadTop},
    {"loadBack", Access::Read, Who::AnyUser, loadBack},
    {"loadResult", Access::Read, Who::AnyUser, showResult},
});
}  // namespace

// runActions picks the handler from the Action field through kActions.
int main(int argc, char** argv) {
    return runCgi(argc, argv, [] { return runActions("KX_StaffChart", kActions); });
}
