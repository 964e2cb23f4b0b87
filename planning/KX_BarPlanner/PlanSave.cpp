// The plan save (Code 2): dates of phases, parts and assignments, the
// planned minutes per day, and the plan-saved time of the project and the
// users, checked against the time stamp the planner loaded its data with.
//
// The whole save runs in one transaction and the project's row stays locked
// from the stamp check to the new stamp, so two saves of one project never
// interleave and a failure leaves the previous plan as it was.
#include <algorithm>
#include <ctime>
#include <tuple>

#include "BarPlanner.h"
#include "ParseInt.h"

namespace {

struct DateEntry {
    int phaseId = 0, partId = 0;
    std::string user, start, end;
};

struct MinuteEntry {
    int phaseId = 0, partId = 0, minutes = 0;
    std::string user, date;
};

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
    // Phase and part entries may leave out their empty User: the users
    // listed belong to the first entries, the rest have none.
    if (part.size() != n || user.size() > n || start.size() != n || end.size() != n) return false;
    user.resize(n);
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

// Rows per multi-row statement: long lists go in a few statements, never one
// per entry.
constexpr size_t kRowsPerStatement = 500;

// Runs make(values) for the rows in chunks; values is "(..), (..)".
template <class Row, class Format, class Make>
bool inChunks(const std::vector<Row>& rows, Format format, Make make) {
    for (size_t from = 0; from < rows.size(); from += kRowsPerStatement) {
        Sql values;
        size_t to = std::min(rows.size(), from + kRowsPerStatement);
        for (size_t i = from; i < to; ++i) {
            if (i > from) values.append(", ");
            values += format(rows[i]);
        }
        if (dbExec(make(values)) < 0) return false;  // 100 (no row changed) is no failure
    }
    return true;
}

// The entries of one kind, the last one of each key kept (a later entry for
// the same phase, part or assignment overrides an earlier one).
template <class Key>
std::vector<DateEntry> lastOfEach(const std::vector<DateEntry>& dates, bool (*ofKind)(const DateEntry&),
                                  Key (*keyOf)(const DateEntry&)) {
    std::vector<DateEntry> kept;
    std::vector<Key> keys;
    for (auto it = dates.rbegin(); it != dates.rend(); ++it) {
        if (!ofKind(*it)) continue;
        Key k = keyOf(*it);
        if (std::find(keys.begin(), keys.end(), k) != keys.end()) continue;
        keys.push_back(k);
        kept.push_back(*it);
    }
    return kept;
}

bool storeDates(int projectId, const std::vector<DateEntry>& dates) {
    using PartKey = std::pair<int, int>;
    using UserKey = std::tuple<int, int, std::string>;
    std::vector<DateEntry> phases = lastOfEach<int>(
        dates, [](const DateEntry& e) { return e.partId == -1; }, [](const DateEntry& e) { return e.phaseId; });
    std::vector<DateEntry> parts = lastOfEach<PartKey>(
        dates, [](const DateEntry& e) { return e.partId != -1 && e.user.empty(); },
        [](const DateEntry& e) { return PartKey{e.phaseId, e.partId}; });
    std::vector<DateEntry> assignments = lastOfEach<UserKey>(
        dates, [](const DateEntry& e) { return e.partId != -1 && !e.user.empty(); },
        [](const DateEntry& e) { return UserKey{e.phaseId, e.partId, e.user}; });

    auto dated = [](const DateEntry& e) {
        return sqlf("(?, ?, ?, CAST(? AS timestamp), CAST(? AS timestamp))", e.phaseId, e.partId, e.user,
                    sqlDate(e.start), sqlDate(e.end));
    };
    return inChunks(phases, dated,
                    [&](const Sql& v) {
                        return sqlf("UPDATE KX_Project_Phase SET StartDate = v.s, EndDate = v.e "
                                    "FROM (VALUES ?) AS v(phase, part, usr, s, e) "
                                    "WHERE ProjectID = ? AND PhaseID = v.phase",
                                    v, projectId);
                    }) &&
           inChunks(parts, dated,
                    [&](const Sql& v) {
                        return sqlf("UPDATE KX_Project_Phase_Part SET StartDate = v.s, EndDate = v.e "
                                    "FROM (VALUES ?) AS v(phase, part, usr, s, e) "
                                    "WHERE ProjectID = ? AND PhaseID = v.phase AND PartID = v.part",
                                    v, projectId);
                    }) &&
           inChunks(assignments, dated,
                    [&](const Sql& v) {
                        return sqlf("DELETE FROM KX_PlannedTime t USING (VALUES ?) AS v(phase, part, usr, s, e) "
                                    "WHERE t.ProjectID = ? AND t.PhaseID = v.phase AND t.PartID = v.part "
                                    "AND t.UserName = v.usr",
                                    v, projectId);
                    }) &&
           inChunks(assignments, dated, [&](const Sql& v) {
               return sqlf("UPDATE KX_Project_Phase_Part_Members SET StartDate = v.s, EndDate = v.e "
                           "FROM (VALUES ?) AS v(phase, part, usr, s, e) "
                           "WHERE ProjectID = ? AND PhaseID = v.phase AND PartID = v.part AND UserName = v.usr",
                           v, projectId);
           });
}

// Minutes go only to assignments that exist: a save from a page loaded
// before a part or member was removed cannot bring its plan back.
bool storeMinutes(int projectId, const std::vector<MinuteEntry>& minutes) {
    return inChunks(
        minutes,
        [&](const MinuteEntry& e) {
            return sqlf("(CAST(? AS timestamp), ?, ?, ?, ?, ?)", sqlDate(e.date), e.user, projectId, e.phaseId,
                        e.partId, e.minutes);
        },
        [](const Sql& v) {
            return sqlf("INSERT INTO KX_PlannedTime (RegDate, UserName, ProjectID, PhaseID, PartID, PlannedTime) "
                        "SELECT v.d, v.usr, v.proj, v.phase, v.part, v.m FROM (VALUES ?) AS v(d, usr, proj, phase, "
                        "part, m) WHERE EXISTS (SELECT 1 FROM KX_Project_Phase_Part_Members a WHERE a.ProjectID = "
                        "v.proj AND a.PhaseID = v.phase AND a.PartID = v.part AND a.UserName = v.usr)",
                        v);
        });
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

    std::vector<std::string> users;
    // Only assignments (part entries with a user) list their user.
    for (const DateEntry& e : dates)
        if (e.partId != -1 && !e.user.empty() && std::find(users.begin(), users.end(), e.user) == users.end())
            users.push_back(e.user);

    std::vector<std::string> changedBy;  // "first last" of users saved by others since the stamp
    if (!users.empty()) {
        if (dbQuery(sqlf("SELECT User_FName, User_LName FROM vw_ELQ_KX_Users WHERE UserName IN ( ? ) "
                         "AND PlanSavedTime > ? ORDER BY User_LName, User_FName",
                         userList(users), timeStamp),
                    [&](const DbRow& r) { changedBy.push_back(r.text(1, 50) + " " + r.text(2, 50)); }) != 0) {
            reportProtocolError();
            return;
        }
    }
    // The new stamp lies above the stored ones and the current second, so a
    // page loaded before this save (even in the same second) is refused.
    long long now = advancePlanStamps(req.projectId, users.empty() ? Sql() : userList(users));
    if (now < 0 || tx.commit() != 0) {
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
