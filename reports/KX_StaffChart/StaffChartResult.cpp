// KX_StaffChart: drawing the chosen projects of a page and writing their
// images. The projects of the page are read in a fixed number of statements;
// each chart keeps within the chart module's bounds (a coarser calendar for a
// long period, its rows in several images), and a chart that needs more than
// one image is written as palette PNG.
#include <algorithm>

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

struct Output {
    std::string folder, user, stamp;
    int counter = 0;
};

// Writes one image (a screen image or a print page) and lists it.
void writeImage(StaffChartRequest& req, Output& out, gdImagePtr image, const ProjectInfo& p, bool png,
                bool& firstListed) {
    const GanttFormat format = png ? GanttFormat::Png : req.format;
    const char* extension = png ? "png" : req.extension;
    std::string name = strPrintf("%s_UserGantt_%s_%d.%s", out.user.c_str(), out.stamp.c_str(), out.counter++, extension);
    if (writeGanttFile(image, joinGanttPath(out.folder, name), format, req.quality))
        listImage(req, p, name, firstListed);
    else
        req.imageFailed = true;
}

// The rows of one project, drawn into as many images as its rows need.
void drawProject(StaffChartRequest& req, Output& out, GanttImage& image, const ProjectInfo& p,
                 const PlannedMinutes& planned, const std::string& displayName) {
    const bool period = !req.DateFrom.empty() && !req.DateTo.empty();
    const long long start = tmToSeconds(period ? parseDate(req.DateFrom) : p.ProjectStart);
    const long long end = tmToSeconds(period ? parseDate(req.DateTo) : p.ProjectEnd);
    const long long chartStart = ganttChartStart(start, req.FirstWeekDay);
    req.weeks = ganttWeeks(chartStart, end);
    const int viewType = ganttBoundedView(req.ViewType, req.weeks * 7);
    initGanttImage(image, viewType, "UserGantt");
    image.hoursWidth = image.lineWidth + 10 * kGanttCharWidth + 2 * image.margin;
    buildStaffRowsFrom(image, p, planned, req.UserName, displayName, req.DateFrom, req.DateTo, req.ShowPhase,
                       req.ShowActivity);
    image.days = ganttBoundedDays(viewType, req.weeks * 7);
    req.maxTextLength = std::max(req.maxTextLength, image.maxLabelLength);
    const std::vector<GanttRow> rows = std::move(image.rows);
    const int images = ganttRowImages(static_cast<int>(rows.size()));
    const bool png = images > 1;
    bool firstListed = false;
    for (int k = 0; k < images; ++k) {
        selectGanttRows(image, rows, k);
        if (createGanttImage(image, viewType) != 0) return;
        drawGanttRows(image, req.FirstWeekDay, req.MinimalDaysInWeek1, chartStart, viewType, req.ShowPhase,
                      req.ShowActivity);
        if (req.PrintMode == "screen") {
            writeImage(req, out, image.image.get(), p, png, firstListed);
        } else {
            GanttPages pages = ganttPages(image, req.PrintFormat);
            for (int page = 0; page < static_cast<int>(pages.widths.size()); ++page) {
                GdImage printPage = makeGanttPrintPage(image, pages, page);
                writeImage(req, out, printPage.get(), p, png, firstListed);
            }
        }
        image.image.reset();
    }
    image.rows.clear();
}
}  // namespace

bool drawStaffCharts(StaffChartRequest& req) {
    std::vector<ProjectInfo> projects;
    if (getProjectInfo({.projectId = req.ProjectID, .projectGroup = static_cast<ProjectGroupCode>(req.ProjectGroup),
                        .projectType = req.ProjectType, .customerId = req.CustomerID, .resultUnit = req.ResultUnit,
                        .rightsKind = req.rightsKind, .userName = req.rightsName, .dateFrom = req.DateFrom,
                        .dateTo = req.DateTo},
                       projects)
            .failed()) {
        req.readFailed = true;
        return false;
    }
    if (projects.empty()) return false;
    req.projectCount = static_cast<int>(projects.size());
    req.pages = (req.projectCount + kChartProjectsPerPage - 1) / kChartProjectsPerPage;
    req.Page = std::clamp(req.Page, 1, req.pages);
    const size_t first = static_cast<size_t>(req.Page - 1) * kChartProjectsPerPage;
    std::vector<ProjectInfo*> shown;
    std::vector<int> ids;
    for (size_t i = first; i < projects.size() && shown.size() < static_cast<size_t>(kChartProjectsPerPage); ++i) {
        shown.push_back(&projects[i]);
        ids.push_back(projects[i].ProjectID);
    }
    const bool allUsers = req.UserName == "-1";
    // The members only for the rows of all users.
    if (!loadGanttProjects(shown, allUsers)) {
        req.readFailed = true;
        return false;
    }
    std::map<int, PlannedMinutes> planned;
    std::string displayName;
    if (PlannedMinutes::loadOf(ids, req.ProjectGroup, req.ProjectType, req.CustomerID, req.ResultUnit,
                               allUsers ? std::string_view("X") : std::string_view(req.UserName), req.DateFrom,
                               req.DateTo, planned)
            .failed() ||
        (!allUsers && !req.UserName.empty() && getGanttUserName(req.UserName, displayName).failed())) {
        req.readFailed = true;
        return false;
    }

    req.FirstWeekDay = getSettingInt("FirstWeekDay");
    req.MinimalDaysInWeek1 = getSettingInt("MinimalDaysInWeek1");

    Output out;
    out.user = sessionUser().UserName;
    getProductConfig("EXCELPATH", out.folder);
    removeGanttFiles(out.folder, out.user + "_UserGantt_", "");
    out.stamp = ganttStamp();

    const PlannedMinutes none;
    GanttImage image;
    for (const ProjectInfo* p : shown) {
        auto it = planned.find(p->ProjectID);
        drawProject(req, out, image, *p, it == planned.end() ? none : it->second, displayName);
    }
    return true;
}
