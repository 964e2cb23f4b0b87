// Rights of the logged-in user (see Rights.h).
#include "Rights.h"

#include "Db.h"
#include "Output.h"
#include "Session.h"
#include "Template.h"
#include "Words.h"

bool isAdministrator() { return sessionUser().User_Role == RoleAdministrator; }

bool canLeadProjects() { return leadsProjects(sessionUser().User_Role); }

bool isProjectLeaderOrAdmin(int projectId) {
    if (isAdministrator()) return true;
    const std::string& user = sessionUser().UserName;
    if (user.empty()) return false;
    int count = 0;
    if (!dbQueryInt(sqlf("SELECT COUNT(*) FROM KX_Project WHERE ProjectID = ? AND ProjectLeader_UserName = ?",
                        projectId, user),
                   count).done())
        return false;
    return count > 0;
}

namespace {
bool countsAny(const Sql& query) {
    int count = 0;
    return dbQueryInt(query, count).done() && count > 0;
}
}  // namespace

Sql offeredPartCondition(std::string_view alias) {
    const std::string a(alias);
    return sqlf("EXISTS (SELECT 1 FROM KX_Project_Phase_Part_Members m, KX_Project p, KX_Project_Phase f, "
                "KX_Project_Phase_Part t WHERE m.ProjectID = ? AND m.PhaseID = ? AND m.PartID = ? "
                "AND m.UserName = ? AND p.ProjectID = m.ProjectID AND p.State IN (1, 2) "
                "AND f.ProjectID = m.ProjectID AND f.PhaseID = m.PhaseID AND f.State > 0 "
                "AND t.ProjectID = m.ProjectID AND t.PhaseID = m.PhaseID AND t.PartID = m.PartID "
                "AND t.State > 0)",
                sqlIdent(a + ".ProjectID"), sqlIdent(a + ".PhaseID"), sqlIdent(a + ".PartID"),
                sqlIdent(a + ".UserName"));
}

// The posted values stand as a row, so that a new row and a stored one meet
// the same condition.
bool isOfferedPart(const std::string& userName, int projectId, int phaseId, int partId) {
    if (userName.empty()) return false;
    return countsAny(sqlf("SELECT COUNT(*) FROM (SELECT CAST(? AS VARCHAR) AS UserName, ? AS ProjectID, "
                          "? AS PhaseID, ? AS PartID) r WHERE ?",
                          userName, projectId, phaseId, partId, offeredPartCondition("r")));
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

Sql offeredActivityCondition(std::string_view alias) {
    const std::string a(alias);
    return sqlf("EXISTS (SELECT 1 FROM KX_Project p, NURV_Activity v WHERE p.ProjectID = ? AND p.State IN (1, 2) "
                "AND v.ActivityID = ? AND v.State > 0)",
                sqlIdent(a + ".ProjectID"), sqlIdent(a + ".PhaseID"));
}

bool isOfferedActivity(int projectId, int activityId) {
    return countsAny(sqlf("SELECT COUNT(*) FROM (SELECT ? AS ProjectID, ? AS PhaseID) r WHERE ?", projectId,
                          activityId, offeredActivityCondition("r")));
}

void printRefusal() {
    outWrite("<p class=\"error\">");
    printHtml(failureText(kRefusalWord));
    outWrite("</p>\n");
}

void printFailure() { printHtml(failureText(kRefusalWord)); }

void printRefusalDocument() {
    outWrite("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\">"
             "<link rel=\"stylesheet\" type=\"text/css\" href=\"../OVS_StyleSheet.css\"></head>"
             "<body class=\"main\">\n");
    printRefusal();
    outWrite("</body></html>\n");
}
