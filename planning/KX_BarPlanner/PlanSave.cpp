// The plan save (Code 2): dates of phases, parts and assignments, the
// planned minutes per day, and the plan-saved time of the project and the
// users, checked against the time stamp the planner loaded its data with.
//
// The whole save runs in one transaction and the project's row stays locked
// from the stamp check to the new stamp, so two saves of one project never
// interleave and a failure leaves the previous plan as it was.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>

#include "BarPlanner.h"

namespace {

struct DateEntry {
    int phaseId = 0, partId = 0;
    std::string user, start, end;
};

struct MinuteEntry {
    int phaseId = 0, partId = 0, minutes = 0;
    std::string user, date;
};

bool parseInt(const std::string& text, int& out) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    if (*end != '\0' || errno != 0 || v < INT_MIN || v > INT_MAX) return false;
    out = static_cast<int>(v);
    return true;
}

// The posted lists; false when they do not line up or hold a malformed
// number or date, in which case nothing may be stored.
bool readLists(std::vector<DateEntry>& dates, std::vector<MinuteEntry>& minutes) {
    std::vector<std::string> phase, part, user, start, end;
    getFormStringMultiple("Phase", phase);
    getFormStringMultiple("Part", part);
    getFormStringMultiple("User", user);
    getFormStringMultiple("Start", start);
    getFormStringMultiple("End", end);
    size_t n = phase.size();
    if (part.size() != n || user.size() != n || start.size() != n || end.size() != n) return false;
    for (size_t i = 0; i < n; ++i) {
        DateEntry e;
        if (!parseInt(phase[i], e.phaseId) || !parseInt(part[i], e.partId)) return false;
        if (!isValidSqlDate(start[i]) || !isValidSqlDate(end[i])) return false;
        if (user[i].size() > 15) return false;
        e.user = user[i];
        e.start = start[i];
        e.end = end[i];
        dates.push_back(std::move(e));
    }

    std::vector<std::string> mPhase, mPart, mUser, mDate, mTime;
    getFormStringMultiple("MPhase", mPhase);
    getFormStringMultiple("MPart", mPart);
    getFormStringMultiple("MUser", mUser);
    getFormStringMultiple("MDate", mDate);
    getFormStringMultiple("MTime", mTime);
    n = mPhase.size();
    if (mPart.size() != n || mUser.size() != n || mDate.size() != n || mTime.size() != n) return false;
    for (size_t i = 0; i < n; ++i) {
        MinuteEntry e;
        if (!parseInt(mPhase[i], e.phaseId) || !parseInt(mPart[i], e.partId) || !parseInt(mTime[i], e.minutes))
            return false;
        if (!isValidSqlDate(mDate[i]) || mUser[i].empty() || mUser[i].size() > 15) return false;
        e.user = mUser[i];
        e.date = mDate[i];
        minutes.push_back(std::move(e));
    }
    return true;
}

bool storeDates(int projectId, const std::vector<DateEntry>& dates) {
    for (const DateEntry& e : dates) {
        int r;
        if (e.partId == -1) {
            r = dbExec(sqlf("UPDATE KX_Project_Phase SET StartDate = ?, EndDate = ? WHERE ProjectID = ? AND PhaseID = ?",
                            sqlDate(e.start), sqlDate(e.end), projectId, e.phaseId));
        } else if (e.user.empty()) {
            r = dbExec(sqlf("UPDATE KX_Project_Phase_Part SET StartDate = ?, EndDate = ? "
                            "WHERE ProjectID = ? AND PhaseID = ? AND PartID = ?",
                            sqlDate(e.start), sqlDate(e.end), projectId, e.phaseId, e.partId));
        } else {
            r = dbExec(sqlf("DELETE FROM KX_PlannedTime WHERE ProjectID = ? AND PhaseID = ? AND PartID = ? AND UserName = ?",
                            projectId, e.phaseId, e.partId, e.user));
            if (r >= 0)
                r = dbExec(sqlf("UPDATE KX_Project_Phase_Part_Members SET StartDate = ?, EndDate = ? "
                                "WHERE ProjectID = ? AND PhaseID = ? AND PartID = ? AND UserName = ?",
                                sqlDate(e.start), sqlDate(e.end), projectId, e.phaseId, e.partId, e.user));
        }
        if (r < 0) return false;  // 100 (no row changed) is no failure
    }
    return true;
}

bool storeMinutes(int projectId, const std::vector<MinuteEntry>& minutes) {
    for (const MinuteEntry& e : minutes) {
        if (dbExec(sqlf("INSERT INTO KX_PlannedTime (RegDate, UserName, ProjectID, PhaseID, PartID, PlannedTime) "
                        "VALUES (?, ?, ?, ?, ?, ?)",
                        sqlDate(e.date), e.user, projectId, e.phaseId, e.partId, e.minutes)) < 0)
            return false;
    }
    return true;
}

Sql userList(const std::vector<std::string>& users) {
    Sql s;
    for (size_t i = 0; i < users.size(); ++i) {
        if (i) s.append(", ");
        s.append("?", users[i]);
    }
    return s;
}
}  // namespace

void savePlan(const PlannerRequest& req) {
    if (!req.haveProject) {
        sendNoProject();
        return;
    }
    outWrite("$new$\n");
    int timeStamp = 0, overwrite = 0;
    getFormInteger("TimeStamp", timeStamp, 0);
    getFormInteger("Overwrite", overwrite, 0);

    std::vector<DateEntry> dates;
    std::vector<MinuteEntry> minutes;
    if (!maySavePlan(req) || !readLists(dates, minutes)) {
        reportProtocolError();
        return;
    }

    DbTransaction tx;
    if (!tx.started()) {
        reportProtocolError();
        return;
    }
    // Locks the project's row until the save ends: a second save of the
    // project waits here and then sees this save's stamp.
    int savedTime = 0;
    int found = 0;
    if (dbQuery(sqlf("SELECT PlanSavedTime FROM KX_Project WHERE ProjectID = ? FOR UPDATE", req.projectId),
                [&](const DbRow& r) {
                    savedTime = r.integer(1);
                    found = 1;
                }) != 0) {
        reportProtocolError();
        return;
    }
    if (!found) {
        tx.rollback();
        outWrite("$error$\nNo projectinfo\n$end$\n");
        return;
    }
    if (overwrite == 0 && timeStamp < savedTime) {
        tx.rollback();
        outWrite("$confirm$\n");
        return;
    }

    if (!storeDates(req.projectId, dates) || !storeMinutes(req.projectId, minutes)) {
        reportProtocolError();
        return;
    }

    long long now = static_cast<long long>(std::time(nullptr));
    std::vector<std::string> users;
    for (const DateEntry& e : dates)
        if (!e.user.empty() && std::find(users.begin(), users.end(), e.user) == users.end()) users.push_back(e.user);

    std::vector<std::string> changedBy;  // "first last" of users saved by others since the stamp
    if (!users.empty()) {
        if (dbQuery(sqlf("SELECT User_FName, User_LName FROM vw_ELQ_KX_Users WHERE UserName IN ( ? ) "
                         "AND PlanSavedTime > ? ORDER BY User_LName, User_FName",
                         userList(users), timeStamp),
                    [&](const DbRow& r) { changedBy.push_back(r.text(1, 50) + " " + r.text(2, 50)); }) != 0 ||
            dbExec(sqlf("UPDATE KX_Users SET PlanSavedTime = ? WHERE UserName IN ( ? )", now, userList(users))) < 0) {
            reportProtocolError();
            return;
        }
    }
    if (dbExec(sqlf("UPDATE KX_Project SET PlanSavedTime = ? WHERE ProjectID = ?", now, req.projectId)) < 0 ||
        tx.commit() != 0) {
        reportProtocolError();
        return;
    }

    if (!changedBy.empty()) {
        outWrite("$check$\n");
        for (const std::string& name : changedBy) outWrite(protocolField(name) + "\n");
        outWrite("$end$\n");
    }
    outPrintf("%lld\n", now);
}
