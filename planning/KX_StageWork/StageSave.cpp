// KX_StageWork saves: the posted states of phases and parts (the project's
// leader or an administrator), and own time on a part the user is assigned to.
#include "StageWork.h"
#include "ParseInt.h"

namespace {

// The word shown for a malformed date.
constexpr unsigned kBadDateWord = 30;

void refuse(StageRequest& req, unsigned word = kRefusalWord) {
    if (req.errorHtml.empty()) req.errorHtml = getWord(word);
}

}  // namespace

void saveStates(StageRequest& req) {
    if (!isProjectLeaderOrAdmin(req.projectId)) {
        refuse(req);
        return;
    }
    std::vector<std::string> partValues, phaseValues;
    getFormStringMultiple("PartID", partValues);
    getFormStringMultiple("PhaseID", phaseValues);

    // A value whose state field is missing sets State 0; states are 0 to 3.
    auto stateOf = [](const std::string& field, int& state) {
        getFormInteger(field, state, 0);
        return state >= 0 && state <= 3;
    };
    Sql parts, phases;
    for (const std::string& v : partValues) {
        size_t cut = v.find('_');
        int phase = 0, part = 0, state = 0;
        if (cut == std::string::npos || !parseInt(v.substr(0, cut), phase) || !parseInt(v.substr(cut + 1), part) ||
            !stateOf(v, state))
            continue;
        if (!parts.empty()) parts.append(", ");
        parts.append("(?, ?, ?)", phase, part, state);
    }
    for (const std::string& v : phaseValues) {
        int phase = 0, state = 0;
        if (!parseInt(v, phase) || !stateOf(v, state)) continue;
        if (!phases.empty()) phases.append(", ");
        phases.append("(?, ?)", phase, state);
    }

    DbTransaction tx;
    bool ok = tx.started();
    if (ok && !parts.empty())
        ok = dbExec(sqlf("UPDATE KX_Project_Phase_Part t SET State = v.s FROM (VALUES ?) AS v(phase, part, s) "
                         "WHERE t.ProjectID = ? AND t.PhaseID = v.phase AND t.PartID = v.part",
                         parts, req.projectId)) >= 0;
    if (ok && !phases.empty())
        ok = dbExec(sqlf("UPDATE KX_Project_Phase t SET State = v.s FROM (VALUES ?) AS v(phase, s) "
                         "WHERE t.ProjectID = ? AND t.PhaseID = v.phase",
                         phases, req.projectId)) >= 0;
    if (!ok || tx.commit() != 0) {
        refuse(req);
        return;
    }
    touchLastProject(req.projectId);
}

void saveTimeRegistration(StageRequest& req) {
    const UserRecord& user = sessionUser();
    int assigned = 0;
    if (dbQueryInt(sqlf("SELECT COUNT(*) FROM KX_Project_Phase_Part_Members WHERE ProjectID = ? AND PhaseID = ? "
                        "AND PartID = ? AND UserName = ?",
                        req.projectId, req.phaseId, req.partId, user.UserName),
                   assigned) != 0 ||
        assigned == 0) {
        refuse(req);
        return;
    }
    NewTimeRow row;
    int hours = 0, minutes = 0;
    getFormInteger("TimeType", row.timeType, 0);
    getFormString("Comments", row.comments, 256);
    getFormInteger("Hours", hours, 0);
    getFormInteger("Minutes", minutes, 0);
    getFormString("Date", row.regDate, 30);
    if (row.regDate.size() != 10 || !isValidSqlDate(row.regDate)) {
        refuse(req, kBadDateWord);
        return;
    }
    row.userName = user.UserName;
    row.projectId = req.projectId;
    row.phaseId = req.phaseId;
    row.partId = req.partId;
    row.minutes = static_cast<long long>(hours) * 60 + minutes;

    DbTransaction tx;
    if (!tx.started() || insertTimeRow(row) != 0 || tx.commit() != 0) {
        refuse(req);
        return;
    }
    touchLastProject(req.projectId);
    markWorkStarted(req.projectId, req.phaseId, req.partId);
}
