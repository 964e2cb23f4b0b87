// KX_StaffChart: drawing the chosen projects and writing their images.
#include "KX_Global.h"
#include "StaffChart.h"

namespace {
// Adds the written file to the list; the first listed file of a project
// carries its title.
void listImage(StaffChartRequest& req, const ProjectInfo& project, const std::string& name, bool& firstListed) {
    StaffChartImage& entry = req.images.emplace_back();
    entry.fileName = name;
    entry.firstOfProject = !firstListed;
    entry.projectId = project.ProjectID;
    entry.projectTitle = project.Project_Title;
    firstListed = true;
}
}  // namespace

bool drawStaffCharts(StaffChartRequest& req) {
    std::vector<ProjectInfo> projects =
        getProjectInfo(req.ProjectID, 0, req.ProjectGroup, req.ProjectType, req.CustomerID, req.ResultUnit,
                       req.rightsKind, req.rightsName, 0, false, 0, 0, false, req.DateFrom, req.DateTo);
    if (projects.empty()) return false;
    const bool allUsers = req.UserName == "-1";
    for (ProjectInfo& p : projects) loadGanttProject(p, allUsers);

    req.FirstWeekDay = getSettingInt("FirstWeekDay");
    req.MinimalDaysInWeek1 = getSettingInt("MinimalDaysInWeek1");

    const std::string& user = sessionUser().UserName;
    std::string folder;
    getProductConfig("EXCELPATH", folder);
    removeGanttFiles(folder, user + "_UserGantt_", "");
    const std::string stamp = ganttStamp();

    GanttImage image;
    initGanttImage(image, req.ViewType, "UserGantt");
    const bool period = !req.DateFrom.empty() && !req.DateTo.empty();
    int counter = 0;
    for (const ProjectInfo& p : projects) {
        const long long start = tmToSeconds(period ? parseDate(req.DateFrom) : p.ProjectStart);
        const long long end = tmToSeconds(period ? parseDate(req.DateTo) : p.ProjectEnd);
        const long long chartStart = ganttChartStart(start, req.FirstWeekDay);
        req.weeks = ganttWeeks(chartStart, end);
        const int days = req.weeks * 7;
        int made = layoutStaffChart(image, p, days, req.ViewType, p.ProjectID, req.ProjectGroup, req.ProjectType,
                                    req.CustomerID, req.ResultUnit, req.UserName, req.DateFrom, req.DateTo,
                                    req.ShowPhase, req.ShowActivity);
        req.maxTextLength = std::max(req.maxTextLength, image.maxLabelLength);
        if (made != 0) continue;
        drawGanttRows(image, req.FirstWeekDay, req.MinimalDaysInWeek1, chartStart, req.ViewType, req.ShowPhase,
                      req.ShowActivity);
        bool firstListed = false;
        if (req.PrintMode == "screen") {
            std::string name = strPrintf("%s_UserGantt_%s_%d.%s", user.c_str(), stamp.c_str(), counter++, req.extension);
            if (writeGanttFile(image.image, joinGanttPath(folder, name), req.format, req.quality))
                listImage(req, p, name, firstListed);
            else
                logSqlError(__FILE__, __LINE__, "Error when opening file writing GANTT image.");
        } else {
            GanttPages pages = ganttPages(image, req.PrintFormat);
            for (int k = 0; k < static_cast<int>(pages.widths.size()); ++k) {
                std::string name =
                    strPrintf("%s_UserGantt_%s_%d.%s", user.c_str(), stamp.c_str(), counter++, req.extension);
                gdImagePtr page = makeGanttPrintPage(image, pages, k);
                if (writeGanttFile(page, joinGanttPath(folder, name), req.format, req.quality))
                    listImage(req, p, name, firstListed);
                else
                    logSqlError(__FILE__, __LINE__, "Error when opening file writing GANTT image Print function.");
                if (page) gdImageDestroy(page);
            }
        }
        gdImageDestroy(image.image);
        image.image = nullptr;
        image.rows.clear();
    }
    return true;
}
