// KX_BarPlanner: entry and dispatcher of the planning page. The page, the
// plan data, the calendar labels, the plan save and the view settings live
// in the files named after them.
#include <cctype>
#include <climits>

#include "Actions.h"
#include "BarPlanner.h"
#include "FormFaults.h"
#include "FormRead.h"
#include "LoadersSql.h"

int projectIdFromCookie(std::string_view cookie) {
    size_t at = cookie.find("ProjectID=");
    if (at == std::string_view::npos) return -1;
    std::string_view value = cookie.substr(at + 10);
    value = value.substr(0, value.find(';'));
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    if (value.empty() || value.size() > 9) return -1;
    int id = 0;
    for (char c : value) {
        if (c < '0' || c > '9') return -1;
        id = id * 10 + (c - '0');
    }
    return id;
}

bool isTemplateFileName(std::string_view name) {
    if (name.empty() || name.find("..") != std::string_view::npos) return false;
    for (char c : name) {
        unsigned char u = static_cast<unsigned char>(c);
        if (!(std::isalnum(u) || c == '_' || c == '-' || c == '.')) return false;
    }
    return true;
}

bool mayReadPlan(const PlannerRequest& req) {
    if (!req.haveProject) return false;
    if (canLeadProjects()) return true;
    const std::string& user = sessionUser().UserName;
    if (user.empty()) return false;
    int count = 0;
    if (dbQueryInt(sqlf("SELECT COUNT(*) FROM KX_Project p WHERE p.ProjectID = ? AND (p.ProjectLeader_UserName = ? "
                        "OR EXISTS (SELECT 1 FROM KX_Project_Members m WHERE m.ProjectID = p.ProjectID "
                        "AND m.UserName = ?))",
                        req.projectId, user, user),
                   count)
            .failed())
        return false;
    return count > 0;
}

void reportProtocolError() { protocolError(failureText(kRefusalWord)); }

void sendNoProject() {
    protocolBegin();
    protocolError("No projectinfo");
}

namespace {

// Only a ProjectID above 0 names a project. The planner needs its title,
// its dates and its plan stamp only, read without the joins of the full
// project head (whose planning alone costs more than the reading). A failed
// read is the page's error, and the protocol's.
void loadProject(PlannerRequest& req) {
    if (req.projectId <= 0) return;
    DbResult read = dbQuery(sqlf("SELECT ProjectID, Project_Title, ProjectStart, ProjectEnd, PlanSavedTime FROM KX_Project"
                 " WHERE ProjectID = ?",
                 req.projectId),
            [&](const DbRow& r) {
                ProjectInfo& p = req.project;
                p.ProjectID = r.integer(1);
                p.Project_Title = r.text(2, 150);
                p.ProjectStart = loaders::dateOf(r, 3);
                p.ProjectEnd = loaders::dateOf(r, 4);
                p.PlanSavedTime = r.integer(5);
                req.haveProject = true;
            });
    if (read.failed()) {
        req.haveProject = false;
        req.projectUnread = true;
        req.errorText = failureText(kRefusalWord);
    }
}

// Codes 1 to 3 answer in the line protocol, Codes 0 and 4 with the page
// (the table's rows say which).
bool answersProtocol() { return currentAnswer() == Answer::Protocol; }

// The Code read whole: "25:61" is no code (0, the page).
int requestCode() {
    FormCheck check;
    return check.integer("Code", INT_MIN, INT_MAX, Need::Optional).value_or(kShowPage);
}

void printAnswerHeader() {
    if (answersProtocol()) printProtocolContentType();
    else printContentType("text/html");
}

// What every Code reads first: false when the request's numbers cannot be
// read (its answer is then given).
bool prepare(PlannerRequest& req) {
    frameNames().helpKey = "KX_Reports";
    getFormString("Template", req.templateName, 51);
    // Numbers are read whole: "31abc" is no project.
    FormCheck check;
    req.code = requestCode();
    req.isPopup = check.integer("IsPopup", 0, 1, Need::Optional).value_or(0);
    req.doClose = check.integer("DoClose", 0, 1, Need::Optional).value_or(0);
    // Below 0: the project of the cookie; a phase below 0 is the whole
    // project.
    req.projectId = check.integer("ProjectID", INT_MIN, INT_MAX, Need::Optional).value_or(-1);
    req.phaseId = check.integer("PhaseID", INT_MIN, INT_MAX, Need::Optional).value_or(-1);
    if (!check.ok()) {
        answerBadRequest();
        return false;
    }

    if (req.projectId < 0) req.projectId = projectIdFromCookie(cgiEnv().HTTP_COOKIE);
    if (req.projectId < 0) req.errorText = failureText(kWordNotFound);
    printAnswerHeader();

    // The week settings serve the page and the calendar labels, the view
    // settings the page alone.
    if (req.code != kPlanData && req.code != kPlanSave) {
        req.firstWeekDay = getSettingInt("FirstWeekDay");
        req.minimalDaysInWeek1 = getSettingInt("MinimalDaysInWeek1");
    }
    if (!answersProtocol()) loadViewSettings(req);
    loadProject(req);
    return true;
}

// A protocol answer needs its project read.
bool prepareProtocol(PlannerRequest& req) {
    if (!prepare(req)) return false;
    if (!req.projectUnread) return true;
    protocolBegin();
    reportProtocolError();
    return false;
}

// A plan save's or a view-settings save's fields sent without its Code (or
// with an empty one): no request the program serves (the page would store
// nothing and say nothing).
bool isSaveWithoutCode() {
    if (const FormEntry* code = findFormEntry("Code"); code && !code->value.empty()) return false;
    for (const char* field : {"TimeStamp", "Overwrite", "Phase", "MPhase", "GridX", "GridY", "GridWeek", "GridMonth",
                              "AdjustTop", "AdjustSub", "TimePopup", "TimeFormat", "ViewType", "CalculateType"})
        if (findFormEntry(field)) return true;
    return false;
}

int showPage() {
    if (isSaveWithoutCode()) return answerBadRequest();
    PlannerRequest req;
    if (prepare(req)) fillPlannerPage(req);
    return 0;
}

int planData() {
    PlannerRequest req;
    if (prepareProtocol(req)) sendPlanData(req);
    return 0;
}

int planSave() {
    PlannerRequest req;
    if (prepareProtocol(req)) savePlan(req);
    return 0;
}

int calendarLabels() {
    PlannerRequest req;
    if (prepareProtocol(req)) sendCalendarLabels(req);
    return 0;
}

int viewSave() {
    PlannerRequest req;
    if (!prepare(req)) return 0;
    saveViewSettings(req);
    fillPlannerPage(req);
    return 0;
}

// The page, the plan and its calendar read, for every user (the plan and
// the page's project only for its readers); the plan save is its leader's,
// and each user saves his own view settings. Refused, a page row gets the
// refusal page, a protocol row the protocol's error lines.
const ActionTable kActions{"Code", {
    {"", Access::Read, Who::AnyUser, showPage},
    {codeText(kShowPage), Access::Read, Who::AnyUser, showPage},
    {codeText(kPlanData), Access::Read, Who::AnyUser, planData, Answer::Protocol},
    {codeText(kCalendarLabels), Access::Read, Who::AnyUser, calendarLabels, Answer::Protocol},
    {codeText(kPlanSave), Writes::stamped("TimeStamp"), Who::ProjectLeader, planSave, Answer::Protocol},
    {codeText(kViewSave), Writes::noEdit("the user's own view settings, sent whole by each save"), Who::AnyUser, viewSave},
// A big project re-planned whole sends five fields a planned day (about
// 210,000): the plan save takes the configured request size and field count.
}, BodyLimit::configured()};
}  // namespace

int main(int argc, char** argv) {
    return runCgi(argc, argv, [] {
        RequestOptions o;
        o.cookieFromForm = true;
        o.ownHeader = true;
        return runActions("KX_BarPlanner", kActions, o);
    });
}
