// KX_PlanChart: one project's plan, every phase and part with its dates, as
// a Gantt chart image or cut into print pages; with the project list and the
// selection pages. The chart keeps within the chart module's bounds: a
// coarser calendar for a long project, and the rows of a large one in several
// images, written as palette PNG.
#include <climits>

#include "Actions.h"
#include "FormFaults.h"
#include "GanttImage.h"
#include "Html.h"
#include "KX_Global.h"
#include "ReportFile.h"

namespace {
// Words: choose a project, the no-project line, the page's error word, and
// the labels of the fields.
constexpr unsigned kChooseProject = 39, kNoProject = 40, kSelectionFault = 41;
const FieldLabels kLabels = {{"ProjectID", 2},   {"CustomerID", 3},   {"PrintFormat", 21},
                             {"TimeFormat", 9}, {"ImageQuality", 22}};

// TimeFormat is the GanttView of the chart.
struct PlanChartRequest {
    int ProjectID = 0, CustomerID = 0, PrintFormat = 0, TimeFormat = kGanttWeeks, Printed = 0, IsPopUp = 0;
    int ImageQuality = 0;
    bool search = false;
    std::string Top;

    int quality = -1;
    ProjectRights rightsKind = kAllProjects;
    std::string rightsName;
    std::vector<ProjectInfo> projects;
    const ProjectInfo* current = nullptr;
    std::vector<std::string> images;  // the written chart, an image a block of rows
    std::vector<std::string> pages;   // the written print pages
    bool imageFailed = false;         // an image could not be written: the page says so
    int weeks = 0;
    bool refused = false;
    unsigned notice = 0;  // a word shown above the selection: no project chosen or found
};

// Reads the selection strictly: a value that cannot be read is a fault,
// never a default (an absent field keeps its default).
void readFields(PlanChartRequest& r, FormCheck& check) {
    r.ProjectID = check.integer("ProjectID", 0, INT_MAX, Need::Optional).value_or(0);
    r.CustomerID = check.integer("CustomerID", 0, INT_MAX, Need::Optional).value_or(0);
    r.PrintFormat = check.integer("PrintFormat", 0, 1, Need::Optional).value_or(0);
    r.TimeFormat = check.integer("TimeFormat", kGanttDays, kGanttMonths, Need::Optional).value_or(kGanttWeeks);
    r.Printed = check.integer("Printed", 0, 1, Need::Optional).value_or(0);
    r.IsPopUp = check.integer("IsPopUp", 0, 1, Need::Optional).value_or(0);
    r.ImageQuality = check.integer("ImageQuality", 0, 1, Need::Optional).value_or(0);
    std::string search;
    r.search = getFormString("Search", search, 20) == FORM_OK && !search.empty();
    getFormString("Top", r.Top, 7);
    r.quality = r.ImageQuality != 0 ? 95 : -1;
    const UserRecord& user = sessionUser();
    // A member sees only the projects he is a member of.
    if (!canLeadProjects()) {
        r.rightsKind = kMemberProjects;
        r.rightsName = user.UserName;
    }
}

// Draws the chosen project and writes its images (pages with print). False,
// with the notice or refusal to show, when no project is chosen, the user
// may not see it, or no file name can be made.
bool drawPlanChart(PlanChartRequest& r, bool print) {
    const std::string& user = sessionUser().UserName;
    if (r.ProjectID <= 0) {
        r.notice = kChooseProject;
        return false;
    }
    if (!isPlainFileName(user)) {
        r.refused = true;
        return false;
    }
    if (getProjectInfo({.projectId = r.ProjectID, .rightsKind = r.rightsKind, .userName = r.rightsName}, r.projects)
            .failed()) {
        r.refused = true;
        return false;
    }
    if (r.projects.empty()) {
        r.notice = kNoProject;
        return false;
    }
    ProjectInfo& p = r.projects.front();
    r.current = &p;
    const int firstWeekDay = getSettingInt("FirstWeekDay");
    const int minimalDays = getSettingInt("MinimalDaysInWeek1");
    const long long chartStart = ganttChartStart(tmToSeconds(p.ProjectStart), firstWeekDay);
    r.weeks = ganttWeeks(chartStart, tmToSeconds(p.ProjectEnd));
    if (!loadGanttProject(p, false)) {
        r.refused = true;
        return false;
    }

    std::string folder;
    getProductConfig("EXCELPATH", folder);
    removeGanttFiles(folder, user + "_ProjPlan_", "");
    const std::string stamp = ganttStamp();

    // A long project in a coarser calendar, a large one in several images of
    // at most kGanttRowsPerImage rows with the same columns.
    const int viewType = ganttBoundedView(r.TimeFormat, r.weeks * 7);
    GanttImage image;
    initGanttImage(image, viewType, "ProjectPlan");
    buildPlanGanttRows(image, p, ganttBoundedDays(viewType, r.weeks * 7));
    const std::vector<GanttRow> rows = std::move(image.rows);
    const int images = ganttRowImages(static_cast<int>(rows.size()));
    // One image keeps its JPEG and name; the images of a chart cut by rows
    // are numbered palette PNG.
    const bool png = images > 1;
    const GanttFormat format = png ? GanttFormat::Png : GanttFormat::Jpeg;
    const char* extension = png ? "png" : "jpg";
    int counter = 0;
    for (int k = 0; k < images; ++k) {
        selectGanttRows(image, rows, k);
        if (createGanttImage(image, viewType) != 0) return true;
        drawGanttRows(image, firstWeekDay, minimalDays, chartStart, viewType, 1, 1);
        if (!print) {
            std::string name = png ? strPrintf("%s_ProjPlan_%s_%d.png", user.c_str(), stamp.c_str(), k)
                                   : strPrintf("%s_ProjPlan_%s.jpg", user.c_str(), stamp.c_str());
            if (writeGanttFile(image.image.get(), joinGanttPath(folder, name), format, r.quality))
                r.images.push_back(name);
            else
                r.imageFailed = true;
            continue;
        }
        GanttPages pages = ganttPages(image, r.PrintFormat);
        for (int page = 0; page < static_cast<int>(pages.widths.size()); ++page) {
            std::string name = strPrintf("%s_ProjPlan_%s_%d.%s", user.c_str(), stamp.c_str(), counter++, extension);
            GdImage printPage = makeGanttPrintPage(image, pages, page);
            if (writeGanttFile(printPage.get(), joinGanttPath(folder, name), format, r.quality))
                r.pages.push_back(name);
            else
                r.imageFailed = true;
        }
    }
    return true;
}

void printProjects(const PlanChartRequest& r) {
    if (r.projects.empty()) {
        outWrite("<tr><td colspan=\"5\">");
        printWord(kNoProject);
        outWrite("</td></tr>\n");
        return;
    }
    int line = 1;
    for (const ProjectInfo& p : r.projects) {
        outPrintf("<tr class=\"listLine%d\"> \n", line);
        line = line == 1 ? 2 : 1;
        outPrintf("<td valign=\"top\">%d</td> \n", p.ProjectID);
        outPrintf("<td valign=\"top\"><a href=\"javascript:void(0)\" onClick=\"return showProject(%d,%d)\">",
                  p.ProjectID, p.CustomerID);
        printHtml(p.Project_Title);
        outWrite("</a></td> \n <td valign=\"top\" nowrap>");
        printDate(p.ProjectStart);
        outWrite("</td> \n<td valign=\"top\" nowrap>");
        printDate(p.ProjectEnd);
        outWrite("</td> \n<td valign=\"top\">");
        printHtml(p.Company);
        outWrite("</td>\n</tr> \n ");
    }
}

// A row that says an image of the chart could not be written (the
// images that were written are shown).
void printImageFailure(const PlanChartRequest& r) {
    if (r.imageFailed)
        outHtml(htmlf("<tr> \n<td class=\"error\">?</td>\n</tr> \n", getWord(kWordFileNotWritten)));
}

MarkerTable planChartMarkers(const PlanChartRequest& r) {
    auto number = [](const int& value) { return [&value](std::string_view) { outPrintf("%d", value); }; };
    return {
        {"ExcelPath", [](std::string_view) { printHtml(sessionUser().UserName + "_report_projectplan.xls"); }},
        {"ProjectTitle",
         [&r](std::string_view) {
             if (!r.current) return;
             std::string title = r.current->Project_Title;
             printHtml(truncateText(title, 60));
         }},
        {"GantProjectTitle", [&r](std::string_view) { if (r.current) printHtml(r.current->Project_Title); }},
        {"ProjectStart", [&r](std::string_view) { if (r.current) printDate(r.current->ProjectStart); }},
        {"ProjectEnd", [&r](std::string_view) { if (r.current) printDate(r.current->ProjectEnd); }},
        {"ProjectID", number(r.ProjectID)},
        {"CustomerID", number(r.CustomerID)},
        {"Project_Options",
         [&r](std::string_view) {
             printProjectOptions({.allFor = kAllForLeaders, .rights = kMemberProjects, .order = usersProjectOrder(),
                                  .selectedProjectId = r.ProjectID, .maximum = 28});
         }},
        {"Customer_Options", [&r](std::string_view) { printCompanyOptions(r.CustomerID, 28); }},
        {"PrintProjects", [&r](std::string_view) { printProjects(r); }},
        {"PrintGanttImage",
         [&r](std::string_view) {
             for (size_t k = 0; k < r.images.size(); ++k) {
                 if (k > 0) outWrite("<tr><td>&nbsp;</td></tr> \n");
                 outWrite("<tr> \n<td> <img src=\"../excelfiles/");
                 printHtml(r.images[k]);
                 outWrite("\" border=\"0\"> </td>\n</tr> \n");
             }
             printImageFailure(r);
         }},
        {"PrintGanttImagesPrint",
         [&r](std::string_view) {
             for (const std::string& page : r.pages) {
                 outWrite("<tr> \n<td> <img src=\"../excelfiles/");
                 printHtml(page);
                 outWrite("\" border=\"1\"> </td>\n</tr> \n<tr> \n<td>&nbsp;</td></tr> \n");
             }
             printImageFailure(r);
         }},
        {"PrintFormat", number(r.PrintFormat)},
        {"TimeFormat", number(r.TimeFormat)},
        {"IsPopUp", number(r.IsPopUp)},
        {"Printed", number(r.Printed)},
        {"COMMENT1", [&r](std::string_view) { if (r.IsPopUp == 0) outWrite("<!--"); }},
        {"COMMENT2", [&r](std::string_view) { if (r.IsPopUp == 0) outWrite("-->"); }},
        {"ImageQuality", [&r](std::string_view) { outWrite(r.quality == -1 ? Literal("0") : Literal("1")); }},
        {"TableWidth", [&r](std::string_view) { outPrintf("%d", r.weeks * 14 + 204); }},
        {"ErrorMsg",
         [&r](std::string_view) {
             if (r.refused) {
                 printRefusal();
             } else if (r.notice) {
                 outWrite("<p>");
                 printWord(r.notice);
                 outWrite("</p>\n");
             }
         }},
    };
}

const char* selectionPage(const PlanChartRequest& r, bool printVariant) {
    if (r.Top == "excel") return "report_projectplan_excel.htm";
    if (printVariant && r.Top == "image") return "searchpage_report_projectplan_print_image.htm";
    return "searchpage_report_projectplan.htm";
}

// Reads the request; false, with the selection page and what was wrong on
// top, when a field cannot be read.
bool readRequest(PlanChartRequest& r) {
    FormCheck check;
    readFields(r, check);
    if (check.ok()) return true;
    setPageNotice(htmlf("<p class=\"error\">?</p>\n", formFaultText(check, kSelectionFault, kLabels)));
    fillTemplate("searchpage_report_projectplan.htm", planChartMarkers(r));
    return false;
}

// The ToDo values.
enum PlanChartToDo : int { kToDoSelection = 0, kToDoProjects = 1, kToDoChart = 2, kToDoPrintChart = 3 };

// ToDo 0: the selection page (or by Top the excel or print-image one).
int showSelection() {
    PlanChartRequest r;
    if (readRequest(r)) fillTemplate(selectionPage(r, true), planChartMarkers(r));
    return 0;
}

// ToDo 1: the projects of the selection.
int showProjectList() {
    PlanChartRequest r;
    if (!readRequest(r)) return 0;
    if (getProjectInfo({.projectId = r.ProjectID, .customerId = r.CustomerID, .rightsKind = r.rightsKind,
                        .userName = r.rightsName},
                       r.projects)
            .failed()) {
        printRefusalDocument();
        return 0;
    }
    if (!r.projects.empty()) r.current = &r.projects.front();
    fillTemplate("report_projectplan_list.htm", planChartMarkers(r));
    return 0;
}

// ToDo 2 (the chart) and 3 (its print pages), drawn when searched.
int showChart(bool print) {
    PlanChartRequest r;
    if (!readRequest(r)) return 0;
    const char* page = nullptr;
    if (!r.search) {
        page = selectionPage(r, print);
    } else if (drawPlanChart(r, print)) {
        page = print ? "report_projectplan_gantt_print.htm" : "report_projectplan_gantt.htm";
    } else {
        // No project chosen, or one the user may not see: nothing drawn or written.
        r.projects.clear();
        r.current = nullptr;
        page = "searchpage_report_projectplan.htm";
    }
    fillTemplate(page, planChartMarkers(r));
    return 0;
}

int showScreenChart() { return showChart(false); }
int showPrintChart() { return showChart(true); }

// Every page only reads; a member sees only his projects (readFields).
const ActionTable kActions("ToDo", {
    {"", Access::Read, Who::AnyUser, showSelection},
    {codeText(kToDoSelection), Access::Read, Who::AnyUser, showSelection},
    {codeText(kToDoProjects), Access::Read, Who::AnyUser, showProjectList},
    {codeText(kToDoChart), Access::Read, Who::AnyUser, showScreenChart},
    {codeText(kToDoPrintChart), Access::Read, Who::AnyUser, showPrintChart},
});
}  // namespace

int main(int argc, char** argv) {
    return runCgi(argc, argv, [] { return runActions("KX_PlanChart", kActions); });
}
