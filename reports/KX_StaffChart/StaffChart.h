// KX_StaffChart: the request of the users' Gantt chart report.
#pragma once
#include <string>
#include <vector>

#include "GanttImage.h"

struct StaffChartImage {
    std::string fileName;
    bool firstOfProject = false;
    int projectId = 0;
    std::string projectTitle;
};

struct StaffChartRequest {
    std::string ResultUnit, UserName, ProjectLeader, PrintMode, DateFrom, DateTo;
    std::string CustomerIDText, ResultUnitText, ProjectTypeText, ProjectLeaderText, UserNameText;
    int ProjectGroup = 0, ProjectID = 0, ProjectType = 0, CustomerID = 0;
    int PrintFormat = 0, ViewType = kGanttWeeks, ImageQuality = 0, ShowActivity = 1, ShowPhase = 1, UserOrLeader = 0;
    int Page = 1;  // of kChartProjectsPerPage projects

    // Derived.
    bool leader = false;
    GanttFormat format = GanttFormat::Jpeg;
    const char* extension = "jpg";
    int quality = -1;
    ProjectRights rightsKind = kAllProjects;
    std::string rightsName;

    // Result.
    bool refused = false;
    int FirstWeekDay = 0, MinimalDaysInWeek1 = 0;
    int weeks = 0;
    int maxTextLength = 0;
    std::vector<StaffChartImage> images;
    bool imageFailed = false;  // an image could not be written: the page says so
    bool readFailed = false;   // the projects could not be read: the page says so, without images
    int projectCount = 0;  // projects chosen
    int pages = 1;         // pages of them
};

// One request draws the projects of one page: a selection of many projects
// is drawn a page at a time.
inline constexpr int kChartProjectsPerPage = 20;

// Draws and writes the images of the chosen projects of page req.Page (the
// last page when it is past the end); false when no project was found or
// (readFailed) they could not be read.
bool drawStaffCharts(StaffChartRequest& req);
