// Small writers that go with time: work started, last project, plan saved.
#include <ctime>

#include "LoadersSql.h"
#include "Session.h"
#include "TimeLoaders.h"

using namespace loaders;

int markWorkStarted(int projectId, int phaseId, int partId) {
    int r = exec(sqlf("UPDATE KX_Project SET State = 2 WHERE ProjectID = ? AND State = 1", projectId));
    if (standAloneMode()) return r;
    r = exec(sqlf("UPDATE KX_Project_Phase SET State = 2 WHERE ProjectID = ? AND PhaseID = ? AND State = 1", projectId,
                  phaseId));
    r = exec(sqlf("UPDATE KX_Project_Phase_Part SET State = 2"
                  " WHERE ProjectID = ? AND PhaseID = ? AND PartID = ? AND State = 1",
                  projectId, phaseId, partId));
    return r;
}

int touchLastProject(int projectId) {
    const std::string& user = sessionUser().UserName;
    // Delete and insert together, so a failed insert never loses the row.
    bool own = !dbInTransaction() && dbBegin() == 0;
    int r = exec(sqlf("DELETE FROM KX_LastProjects WHERE UserName = ? AND ProjectID = ?", user, projectId));
    if (r != -1)
        r = exec(sqlf("INSERT INTO KX_LastProjects (UserName, ProjectID, LastEdited) VALUES (?, ?, ?)", user, projectId,
                      sqlNow(currentDbms())));
    if (own) {
        if (r == -1)
            dbRollback();
        else if (dbCommit() != 0)
            r = -1;
    }
    return r;
}

int setPlanSavedTime(std::string_view userName) {
    long long now = static_cast<long long>(std::time(nullptr));
    return exec(sqlf("UPDATE KX_Users SET PlanSavedTime = ? WHERE UserName = ?", now, userName));
}
