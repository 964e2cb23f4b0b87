// KX_BarPlanner: entry and dispatcher of the planning page. The page, the
// plan data, the calendar labels, the plan save and the view settings live
// in the files named after them.
#include <cctype>
#include <climits>

#include "BarPlanner.h"

int projectIdFromCookie(std::string_view cookie) {
    size_t pos = 0;
    while (pos <= cookie.size()) {
        size_t end = cookie.find(';', pos);
        if (end == std::string_view::npos) end = cookie.size();
        std::string_view item = cookie.substr(pos, end - pos);
        while (!item.empty() && (item.front() == ' ' || item.front() == '\t')) item.remove_prefix(1);
        if (item.starts_with("ProjectID=")) {
            std::string_view digits = item.substr(10);
            while (!digits.empty() && (digits.back() == ' ' || digits.back() == '\t')) digits.remove_suffix(1);
            if (digits.empty() || digits.size() > 9) return -1;
            int value = 0;
            for (char c : digits) {
                if (c < '0' || c > '9') return -1;
                value = value * 10 + (c - '0');
            }
            return value;
        }
        pos = end + 1;
    }
    return -1;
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
                   count) != 0)
        return false;
    return count > 0;
}

bool maySavePlan(const PlannerRequest& req) { return req.haveProject && isProjectLeaderOrAdmin(req.projectId); }

void reportProtocolError() {
    outWrite("$error$\n");
    outWrite(protocolField(getWord(kRefusalWord)));
    outWrite("\n$end$\n");
}

void sendNoProject() { outWrite("$new$\n$error$\nNo projectinfo\n$end$\n"); }

namespace {

// Only a ProjectID above 0 names a project: the loader reads every project
// for an id of 0 or less.
void loadProject(PlannerRequest& req) {
    if (req.projectId <= 0) return;
    std::vector<ProjectInfo> list =
        getProjectInfo(req.projectId, 0, 0, 0, 0, "", 0, "", 0, false, 0, 0, false, "", "");
    for (ProjectInfo& p : list) {
        if (p.ProjectID == req.projectId) {
            req.project = std::move(p);
            req.haveProject = true;
            break;
        }
    }
}

int handleRequest() {
    PlannerRequest req;
    frameNames().helpKey = "KX_Reports";
    getFormString("Template", req.templateName, 51);
    getFormInteger("Code", req.code, 0);
    getFormInteger("IsPopup", req.isPopup, 0);
    getFormInteger("ProjectID", req.projectId, -1);
    getFormInteger("PhaseID", req.phaseId, -1);

    if (req.projectId < 0) req.projectId = projectIdFromCookie(cgiEnv().HTTP_COOKIE);
    if (req.projectId < 0) req.errorText = "Missing projectID";

    req.firstWeekDay = getSettingInt("FirstWeekDay");
    req.minimalDaysInWeek1 = getSettingInt("MinimalDaysInWeek1");
    loadViewSettings(req);
    loadProject(req);

    switch (req.code) {
    case 0:
        fillPlannerPage(req);
        break;
    case 1:
        sendPlanData(req);
        break;
    case 2:
        savePlan(req);
        break;
    case 3:
        sendCalendarLabels(req);
        break;
    case 4:
        saveViewSettings(req);
        fillPlannerPage(req);
        break;
    default:
        break;
    }
    return 0;
}
}  // namespace

int main(int argc, char** argv) {
    return runCgi(argc, argv, [] {
        RequestOptions o;
        o.cookieFromForm = true;
        return runRequest("KX_BarPlanner", handleRequest, o);
    });
}
