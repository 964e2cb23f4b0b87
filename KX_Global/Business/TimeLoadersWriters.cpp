// Small writers that go with time: a new time row, work started, last
// project, plan saved.
#include <climits>
#include <ctime>

#include "LoadersSql.h"
#include "Session.h"
#include "TimeLoaders.h"

using namespace loaders;

namespace {
// A write that may find nothing to change: Done then too.
DbResult written(DbResult r) { return r.failed() ? r : DbResult(DbOutcome::Done); }
}  // namespace

DbResult markWorkStarted(int projectId, int phaseId, int partId) {
    bool failed = exec(sqlf("UPDATE KX_Project SET State = 2 WHERE ProjectID = ? AND State = 1", projectId)).failed();
    if (!standAloneMode()) {
        failed = exec(sqlf("UPDATE KX_Project_Phase SET State = 2 WHERE ProjectID = ? AND PhaseID = ? AND State = 1",
                           projectId, phaseId))
                     .failed() ||
                 failed;
        failed = exec(sqlf("UPDATE KX_Project_Phase_Part SET State = 2"
                           " WHERE ProjectID = ? AND PhaseID = ? AND PartID = ? AND State = 1",
                           projectId, phaseId, partId))
                     .failed() ||
                 failed;
    }
    return failed ? DbOutcome::Failed : DbOutcome::Done;
}

DbResult touchLastProject(int projectId) {
    // One statement: two parallel requests of the user never both insert.
    return written(exec(sqlf("INSERT INTO KX_LastProjects (UserName, ProjectID, LastEdited) VALUES (?, ?, Now()) "
                             "ON CONFLICT (UserName, ProjectID) DO UPDATE SET LastEdited = EXCLUDED.LastEdited",
                             sessionUser().UserName, projectId)));
}

DbResult setPlanSavedTime(std::string_view userName) {
    long long now = static_cast<long long>(std::time(nullptr));
    return written(exec(sqlf("UPDATE KX_Users SET PlanSavedTime = ? WHERE UserName = ?", now, userName)));
}

DbResult insertTimeRow(const NewTimeRow& row) {
    if (row.minutes < INT_MIN || row.minutes > INT_MAX) return DbOutcome::Failed;
    int dayPos = row.dayPos;
    if (dayPos == 0 && dbNextKey(sqlIdent("NURV_TimeTable"), sqlIdent("DayPos"),
                                 sqlf("UserName = ? AND RegDate = ?", row.userName, sqlDate(row.regDate)), dayPos)
                           .failed())
        return DbOutcome::Failed;
    Sql insert = sqlf(
        "INSERT INTO NURV_TimeTable ( UserName, DayPos, RegDate, RegTime, ProjectID, PhaseID, PartID, Comments, "
        "LastEdited, InvoiceStatus, InvoiceNumber, ExportStatus, InvoiceBaseNumber, TimeTypeID ) "
        "VALUES ( ?, ?, ?, ?, ?, ?, ?, ?, Now(), 0, 0, 0, 0, ? )",
        row.userName, dayPos, sqlDate(row.regDate), static_cast<int>(row.minutes), row.projectId, row.phaseId,
        row.partId, row.comments.substr(0, 255), row.timeType);
    return written(dbExec(insert));
}
