// Rights of the logged-in user (see Rights.h).
#include "Rights.h"

#include "Db.h"
#include "Output.h"
#include "Session.h"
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

void printRefusal() {
    outWrite("<p class=\"error\">");
    printWord(kRefusalWord);
    outWrite("</p>\n");
}
