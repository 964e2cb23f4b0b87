// Small writers that go with time: a new time row, work started, last
// project, plan saved.
#include <climits>
#include <ctime>

#include "LoadersSql.h"
#include "Session.h"
#include "TimeLoaders.h"

using namespace loaders;

namespace {
// The older code of a result: 0 done, 100 no row, -1 failed.
int codeOf(DbResult r) { return r.done() ? 0 : r.noRow() ? 100 : -1; }
}  // namespace

int markWorkStarted(int projectId, int phaseId, int partId) {
    int r = codeOf(exec(sqlf("UPDATE KX_Project SET State = 2 WHERE ProjectID = ? AND State = 1", projectId)));
    if (standAloneMode()) return r;
    r = codeOf(exec(sqlf("UPDATE KX_Project_Phase SET State = 2 WHERE ProjectID = ? AND PhaseID = ? AND State = 1", projectId,
                  phaseId)));
    r = codeOf(exec(sqlf("UPDATE KX_Project_Phase_Part SET State = 2"
                  " WHERE ProjectID = ? AND PhaseID = ? AND PartID = ? AND State = 1",
                  projectId, phaseId, partId)));
    return r;
}

int touchLastProject(int projectId) {
    // One statement: two parallel requests of the user never both insert.
    return codeOf(exec(sqlf("INSERT INTO KX_LastProjects (UserName, ProjectID, LastEdited) VALUES (?, ?, Now()) "
                     "ON CONFLICT (UserName, ProjectID) DO UPDATE SET LastEdited = EXCLUDED.LastEdited",
                     sessionUser().UserName, projectId)));
}

int setPlanSavedTime(std::string_view userName) {
    long long now = static_cast<long long>(std::time(nullptr));
    return codeOf(exec(sqlf("UPDATE KX_Users SET PlanSavedTime = ? WHERE UserName = ?", now, userName)));
}

int insertTimeRow(const NewTimeRow& row) {
    if (row.minutes < INT_MIN || row.minutes > INT_MAX) return -1;
    int dayPos = row.dayPos;
    if (dayPos == 0 && dbNextKey(sqlIdent("NURV_TimeTable"), sqlIdent("DayPos"),
                                 sqlf("UserName = ? AND RegDate = ?", row.userName, sqlDate(row.regDate)), dayPos)
                           .failed())
        return -1;
    Sql insert = sqlf(
        "INSERT INTO NURV_TimeTable ( UserName, DayPos, RegDate, RegTime, ProjectID, PhaseID, PartID, Comments, "
        "LastEdited, InvoiceStatus, InvoiceNumber, ExportStatus, InvoiceBaseNumber, TimeTypeID ) "
        "VALUES ( ?, ?, ?, ?, ?, ?, ?, ?, Now(), 0, 0, 0, 0, ? )",
        row.userName, dayPos, sqlDate(row.regDate), static_cast<int>(row.minutes), row.projectId, row.phaseId,
        row.partId, row.comments.substr(0, 255), row.timeType);
    return dbExec(insert).done() ? 0 : -1;
}
