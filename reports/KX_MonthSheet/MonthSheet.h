// KX_MonthSheet: the state of one request of the monthly calendar report.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "Dates.h"
#include "FormFaults.h"
#include "FormRead.h"
#include "KX_Global.h"

// One saved report definition (a row of KX_MonthSheet) as it is in force.
struct MonthSheetDefinition {
    std::string ReportTitle, ReportOwner;
    int ReportCode = 0;
    std::string UserResultUnit;  // empty = all
    int UserGroupID = -1;
    std::string UserName;        // "X" = all users
    int ProjectGroup = -1;
    std::string ResultUnit;      // the project result unit; empty = all
    int ProjectType = -1, CustomerID = -1, ProjectID = -1;
    int TimeFormat = -1;
    int PerUserResult = 0, PerUserGroup = 0, PerUserName = 0, PerProjectGroup = 0, PerResultUnit = 0,
        PerProjectType = 0, PerCustomer = 0, PerProject = 0;
    int DimensionID1 = 4, DimensionID2 = 0;
    int DepartmentID = -1, PerDepartment = 0;
};

// The combination of breakdown values a report block is printed for.
struct Combination {
    std::string userResultUnit, userResultName;
    int userGroupId = -1;
    std::string userGroupName;
    std::string userName, userFullName;
    int projectGroup = -1;
    int projectType = -1;
    std::string projectTypeName;
    std::string resultUnit, resultUnitName;
    int customerId = -1;
    std::string customerName;
    int projectId = -1;
    std::string projectTitle;
};

// The parts of a block's calendar that are the same in every block: the
// head of a week and the cells of a day up to its value.
struct CalendarDay {
    std::int64_t t = 0;
    bool inMonth = false;
    std::string head;
};
struct CalendarWeek {
    std::string head;
    std::vector<CalendarDay> days;
};

struct MonthSheetRequest {
    std::string Action, MonthName, ErrorMsg;
    int Month = 0, Year = 0, ReportID = 0, DoEdit = 0;
    // How ReportID was sent: Good (ReportID holds it, sign dropped), Absent,
    // Malformed or OutOfRange (ReportID 0).
    FieldState reportIdState = FieldState::Absent;
    int savedNewId = 0;  // the key of a definition this request created
    MonthSheetDefinition def;
    bool refused = false;  // the definition may not be used (no values, no blocks), or a filter is bad (no blocks)

    // The preparation of the report.
    bool prepared = false;
    std::string projectGroupName;
    int FirstWeekDay = 0, MinimalDaysInWeek1 = 0;
    MonthPeriod period;
    WordList shortDays;
    std::vector<TimeDimension> dims;
    const TimeDimension* dim1 = nullptr;
    const TimeDimension* dim2 = nullptr;
    const TimeDimension* otherDim = nullptr;
    int base2 = 0;
    bool dimensionsValid = true;
    // Selection headings: cleared where a filter is shown as a select box.
    bool headUser = true, headUserGroup = true, headUserResult = true, headProject = true, headProjectType = true,
         headResultUnit = true, headCustomer = true;
    // Walk every key of a broken-down level, not only those with rows in the span.
    bool fullWalk = false;

    // The block being printed.
    Combination current;
    std::vector<DaySums> days;
    TimeSums monthSums{};
    std::vector<Holiday> holidays;
    std::vector<UserHoliday> absences;
    // Made at the report's first block.
    std::vector<CalendarWeek> calendarFrame;
    std::string calendarFoot1, calendarFoot2;
};

// The labels of the form fields: words of the program.
const FieldLabels& monthSheetLabels();

// The preparation of a loaded definition: month span, dimensions, filters.
// A filter posted from a select box that cannot be read is named in
// r.ErrorMsg, and the report prints no block.
void prepareReport(MonthSheetRequest& r);
// The report markers; each prints for r.current where it names a block.
void printReport(MonthSheetRequest& r, const MarkerTable& markers);
void printCalendar(MonthSheetRequest& r);
void printMonthTime(const MonthSheetRequest& r);
void printBottomLines(const MonthSheetRequest& r);
void printUserSelection(const MonthSheetRequest& r);
void printProjectSelection(const MonthSheetRequest& r);
void printSelectboxes(MonthSheetRequest& r);
