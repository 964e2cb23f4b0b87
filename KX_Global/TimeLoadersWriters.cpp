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
    // One statement: two parallel requests of the user never both insert.
    return exec(sqlf("INSERT INTO KX_LastProjects (UserName, ProjectID, LastEdited) VALUES (?, ?, ?) "
                     "ON CONFLICT (UserName, ProjectID) DO UPDATE SET LastEdited = EXCLUDED.LastEdited",
                     sessionUser().UserName, projectId, sqlNow(currentDbms())));
}

int setPlanSavedTime(std::string_view userName) {
    long long now = static_cast<long long>(std::time(nullptr));
    return exec(sqlf("UPDATE KX_Users SET PlanSavedTime = ? WHERE UserName = ?", now, userName));
}
