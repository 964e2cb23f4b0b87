// KX_LoadPlan: the request of the time-plan report.
#pragma once
#include <string>
#include <vector>

#include "TimeLoaders.h"

// ReportType: the table by project or by user.
enum PlanLayout : int {
    kLayoutUnchosen = -1,  // by user for a leader, else by project
    kByProject = 0,
    kByUser = 1,
};

// ViewType is the PeriodMode of the table's rows.
struct LoadPlanRequest {
    std::string DateFrom, DateTo, UserName, UserResultUnit, ResultUnit;
    std::string UserResultName, ResultUnitName, ProjectTypeName, CustomerName, UserFullName, UserGroupName;
    std::string DimensionString;
    int ReportType = kLayoutUnchosen, ViewType = kPeriodMonth, ProjectGroup = 0, ProjectType = 0, CustomerID = 0;
    int UserGroupID = 0, TimeFormat = 0;
    std::vector<int> dimensionIds;  // as posted

    bool leader = false;
    int FirstWeekDay = 0, MinimalDaysInWeek1 = 0;
    bool datesValid = true;
    std::vector<TimeDimension> dims;  // chosen, read for the report page
    bool dimsRead = true;
};

// The chosen dimensions that KX_TimeDimensions holds, in the posted order.
[[nodiscard]] DbResult chosenDimensions(const LoadPlanRequest& r, std::vector<TimeDimension>& chosen);
// The time-plan table: by user when ReportType is not kByProject, else by project.
void printTimePlan(const LoadPlanRequest& r);
