// KX_BarPlanner: the Gantt planning page, its plan line protocol and the
// plan save. Shared state of one request and the steps of each Code.
#pragma once
#include <string>
#include <string_view>

#include "KX_Global.h"

// The planner's view settings of one user (KX_UserSettings).
struct ViewSettings {
    int TimeFormat = 0;
    int GridX = 1, GridY = 1, GridWeek = 1, GridMonth = 1;
    int AdjustTop = 0, AdjustSub = 0, TimePopup = 1;
    int ViewType = 1, CalculateType = 0;
};

// The request Codes.
enum PlannerCode : int {
    kShowPage = 0,
    kPlanData = 1,
    kPlanSave = 2,
    kCalendarLabels = 3,
    kViewSave = 4,
};

struct PlannerRequest {
    std::string templateName;
    int code = 0;
    int isPopup = 0;
    int doClose = 0;
    int projectId = -1;
    int phaseId = -1;
    int firstWeekDay = 0;
    int minimalDaysInWeek1 = 0;
    ViewSettings view;
    std::string errorText;
    bool haveProject = false;  // the project exists and was loaded
    bool projectUnread = false;  // reading the project failed
    ProjectInfo project;
};

// The ProjectID of the cookie text: the value after the first "ProjectID="
// up to the next ';' (trailing blanks dropped) when it is all digits, else -1.
int projectIdFromCookie(std::string_view cookie);
// True for a plain template file name: letters, digits, '_', '-', '.', no "..".
bool isTemplateFileName(std::string_view name);

// Reading a project's plan: its members, its leader, roles 1 and 2. Saving
// it (its leader or role 1) is the action table's check.
bool mayReadPlan(const PlannerRequest& req);

// Protocol answers.
void reportProtocolError();  // "$error$", word 40012, "$end$"
void sendNoProject();        // "$new$", "$error$", "No projectinfo", "$end$"
void sendPlanData(const PlannerRequest& req);        // Code 1
void sendCalendarLabels(const PlannerRequest& req);  // Code 3
void savePlan(const PlannerRequest& req);            // Code 2

// View settings and the page (Codes 0 and 4).
void loadViewSettings(PlannerRequest& req);
void saveViewSettings(PlannerRequest& req);
void fillPlannerPage(PlannerRequest& req);
