// Rights of the logged-in user (see Rights.h).
#include "Rights.h"

#include "Db.h"
#include "Output.h"
#include "Session.h"
#include "Template.h"
#include "Words.h"

bool isAdministrator() { return sessionUser().User_Role == 1; }

bool canLeadProjects() {
    int role = sessionUser().User_Role;
    return role == 1 || role == 2;
}

bool isProjectLeaderOrAdmin(int projectId) {
    if (isAdministrator()) return true;
    const std::string& user = sessionUser().UserName;
    if (user.empty()) return false;
    int count = 0;
    if (dbQueryInt(sqlf("SELECT COUNT(*) FROM KX_Project WHERE ProjectID = ? AND ProjectLeader_UserName = ?",
                        projectId, user),
                   count) != 0)
        return false;
    return count > 0;
}

namespace {
bool countsAny(const Sql& query) {
    int count = 0;
    return dbQueryInt(query, count) == 0 && count > 0;
}
}  // namespace

bool isOfferedPart(const std::string& userName, int projectId, int phaseId, int partId) {
    if (userName.empty()) return false;
    return countsAny(sqlf("SELECT COUNT(*) FROM KX_Project_Phase_Part_Members m, KX_Project p, KX_Project_Phase f, "
                          "KX_Project_Phase_Part t WHERE m.ProjectID = ? AND m.PhaseID = ? AND m.PartID = ? "
                          "AND m.UserName = ? AND p.ProjectID = m.ProjectID AND p.State IN (1, 2) "
                          "AND f.ProjectID = m.ProjectID AND f.PhaseID = m.PhaseID AND f.State > 0 "
                          "AND t.ProjectID = m.ProjectID AND t.PhaseID = m.PhaseID AND t.PartID = m.PartID "
                          "AND t.State > 0",
                          projectId, phaseId, partId, userName));
}

bool isRegisterTimeType(int timeTypeId) {
    return countsAny(sqlf("SELECT COUNT(*) FROM KX_TimeTypes WHERE TimeTypeID = ?", timeTypeId));
}

bool mayRegisterOnPart(const std::string& userName, int projectId, int phaseId, int partId, int timeTypeId) {
    return isOfferedPart(userName, projectId, phaseId, partId) && isRegisterTimeType(timeTypeId);
}

bool maySeeProject(int projectId) {
    if (isAdministrator()) return true;
    const std::string& user = sessionUser().UserName;
    if (user.empty()) return false;
    return countsAny(sqlf("SELECT COUNT(*) FROM KX_Project p WHERE p.ProjectID = ? AND (p.ProjectLeader_UserName = ? "
                          "OR EXISTS (SELECT 1 FROM KX_Project_Members m WHERE m.ProjectID = p.ProjectID "
                          "AND m.UserName = ?) OR EXISTS (SELECT 1 FROM KX_Project_Phase_Part_Members t "
                          "WHERE t.ProjectID = p.ProjectID AND t.UserName = ?))",
                          projectId, user, user, user));
}

bool isOfferedActivity(int projectId, int activityId) {
    return countsAny(sqlf("SELECT COUNT(*) FROM KX_Project p, NURV_Activity a WHERE p.ProjectID = ? "
                          "AND p.State IN (1, 2) AND a.ActivityID = ? AND a.State > 0",
                          projectId, activityId));
}

void printRefusal() {
    outWrite("<p class=\"error\">");
    printHtml(failureText(kRefusalWord));
    outWrite("</p>\n");
}

void printRefusalDocument() {
    outWrite("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\">"
             "<link rel=\"stylesheet\" type=\"text/css\" href=\"../OVS_StyleSheet.css\"></head>"
             "<body class=\"main\">\n");
    printRefusal();
    outWrite("</body></html>\n");
}
