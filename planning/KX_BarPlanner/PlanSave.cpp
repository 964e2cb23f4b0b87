// The plan save (Code 2): dates of phases, parts and assignments, the
// planned minutes per day, and the plan-saved time of the project and the
// users, checked against the time stamp the planner loaded its data with.
//
// Every field is read first: numbers, real dates (an end not before its
// start), user names, minutes of a day, and keys of the project's phases,
// parts and assignments that exist. A fault answers the error lines with
// the field and stores nothing.
//
// The whole save runs in one transaction and the project's row stays locked
// from the stamp check to the new stamp, so two saves of one project never
// interleave and a failure leaves the previous plan as it was.
#include <algorithm>
#include <climits>
#include <ctime>
#include <set>
#include <tuple>

#include "BarPlanner.h"
#include "FormFaults.h"

namespace {

struct DateEntry {
    int phaseId = 0, partId = 0;
    std::string user, start, end;
};

struct MinuteEntry {
    int phaseId = 0, partId = 0, minutes = 0;
    std::string user, date;
};

// The labels of the save's fields: words of the page.
const FieldLabels kSaveLabels = {{"Phase", 11}, {"Part", 12},  {"User", 13},  {"Start", 9},  {"End", 10},
                                 {"MPhase", 11}, {"MPart", 12}, {"MUser", 13}, {"MDate", 15}, {"MTime", 14}};

// A user's plan of one day holds at most the day.
constexpr int kDayMinutes = 24 * 60;
// KX_Users.UserName.
constexpr size_t kUserWidth = 15;

// A whole number of one of the lists, from low up; a fault otherwise.
int listNumber(FormCheck& check, const char* field, const std::string& text, long long low) {
    long long n = 0;
    FieldState state = parseWhole(text, low, INT_MAX, n);
    if (state != FieldState::Good) check.fault(field, state == FieldState::Absent ? FieldState::Malformed : state);
    return static_cast<int>(n);
}

std::string listDate(FormCheck& check, const char* field, const std::string& text) {
    std::string date;
    FieldState state = parseDate(text, date);
    if (state != FieldState::Good) check.fault(field, FieldState::Malformed);
    return date;
}

// A user name as the plan data lists it; empty where it may be left out.
std::string listUser(FormCheck& check, const char* field, const std::string& text, bool required) {
    std::string user;
    FieldState state = parseText(text, kUserWidth, false, user);
    if (state == FieldState::Absent && !required && text.empty()) return "";
    if (state == FieldState::Good && text.find('\t') != std::string::npos) state = FieldState::Malformed;
    if (state != FieldState::Good) check.fault(field, state == FieldState::Absent ? FieldState::Malformed : state);
    return user;
}

// The posted lists. Lists that do not line up are a fault of their first
// field.
void readLists(FormCheck& check, std::vector<DateEntry>& dates, std::vector<MinuteEntry>& minutes) {
    std::vector<std::string> phase, part, user, start, end;
    getFormStringMultiple("Phase", phase);
    getFormStringMultiple("Part", part);
    getFormStringMultiple("User", user);
    getFormStringMultiple("Start", start);
    getFormStringMultiple("End", end);
    size_t n = phase.size();
    // Phase and part entries may leave out their empty User: the users
    // listed belong to the first entries, the rest have none.
    if (part.size() != n || user.size() > n || start.size() != n || end.size() != n) {
        check.fault("Phase", FieldState::Malformed);
        return;
    }
    user.resize(n);
    for (size_t i = 0; i < n; ++i) {
        DateEntry e;
        e.phaseId = listNumber(check, "Phase", phase[i], 1);
        // -1 is the phase's own entry.
        e.partId = part[i] == "-1" ? -1 : listNumber(check, "Part", part[i], 1);
        e.user = listUser(check, "User", user[i], false);
        e.start = listDate(check, "Start", start[i]);
        e.end = listDate(check, "End", end[i]);
        if (!e.start.empty() && !e.end.empty() && e.end < e.start) check.fault("End", FieldState::OutOfRange);
        dates.push_back(std::move(e));
    }

    std::vector<std::string> mPhase, mPart, mUser, mDate, mTime;
    getFormStringMultiple("MPhase", mPhase);
    getFormStringMultiple("MPart", mPart);
    getFormStringMultiple("MUser", mUser);
    getFormStringMultiple("MDate", mDate);
    getFormStringMultiple("MTime", mTime);
    n = mPhase.size();
    if (mPart.size() != n || mUser.size() != n || mDate.size() != n || mTime.size() != n) {
        check.fault("MPhase", FieldState::Malformed);
        return;
    }
    for (size_t i = 0; i < n; ++i) {
        MinuteEntry e;
        e.phaseId = listNumber(check, "MPhase", mPhase[i], 1);
        e.partId = listNumber(check, "MPart", mPart[i], 1);
        e.user = listUser(check, "MUser", mUser[i], true);
        e.date = listDate(check, "MDate", mDate[i]);
        long long m = 0;
        FieldState state = parseWhole(mTime[i], 1, kDayMinutes, m);
        if (state != FieldState::Good) check.fault("MTime", state == FieldState::Absent ? FieldState::Malformed : state);
        e.minutes = static_cast<int>(m);
        minutes.push_back(std::move(e));
    }
}

// Whether the count of the keys found is the count of the keys sent.
bool allRows(size_t count, const Sql& countQuery) {
    int found = 0;
    return dbQueryInt(countQuery, found).done() && found == static_cast<int>(count);
}

// The phases, parts and assignments the entries name must be the project's.
// Phases and parts must be the project's. Assignments must exist too,
// unless the user chose to overwrite a plan changed since his page was
// loaded: its removed assignments are then left out, never revived.
void checkKeys(FormCheck& check, int projectId, const std::vector<DateEntry>& dates,
               const std::vector<MinuteEntry>& minutes, bool overwriting) {
    std::set<int> phases;
    std::set<std::pair<int, int>> parts;
    std::set<std::tuple<int, int, std::string>> assignments, planned;
    for (const DateEntry& e : dates) {
        if (e.partId == -1) phases.insert(e.phaseId);
        else if (e.user.empty()) parts.insert({e.phaseId, e.partId});
        else assignments.insert({e.phaseId, e.partId, e.user});
    }
    for (const MinuteEntry& e : minutes) planned.insert({e.phaseId, e.partId, e.user});

    Sql partRows;
    for (const auto& [phase, part] : parts) {
        if (!partRows.empty()) partRows.append(", ");
        partRows.append("(?, ?)", phase, part);
    }
    auto userRows = [](const std::set<std::tuple<int, int, std::string>>& keys) {
        Sql rows;
        for (const auto& [phase, part, user] : keys) {
            if (!rows.empty()) rows.append(", ");
            rows.append("(?, ?, ?)", phase, part, user);
        }
        return rows;
    };
    auto countMembers = [projectId](const Sql& rows) {
        return sqlf("SELECT COUNT(*) FROM (VALUES ?) AS v(phase, part, usr) WHERE EXISTS (SELECT 1 FROM "
                    "KX_Project_Phase_Part_Members m WHERE m.ProjectID = ? AND m.PhaseID = v.phase AND "
                    "m.PartID = v.part AND m.UserName = v.usr)",
                    rows, projectId);
    };
    if (!phases.empty() &&
        !allRows(phases.size(),
                 sqlf("SELECT COUNT(*) FROM KX_Project_Phase WHERE ProjectID = ? AND PhaseID IN (?)", projectId,
                      sqlJoinNumbers(phases))))
        check.fault("Phase", FieldState::OutOfRange);
    if (!parts.empty() &&
        !allRows(parts.size(),
                 sqlf("SELECT COUNT(*) FROM (VALUES ?) AS v(phase, part) WHERE EXISTS (SELECT 1 FROM "
                      "KX_Project_Phase_Part t WHERE t.ProjectID = ? AND t.PhaseID = v.phase AND t.PartID = v.part)",
                      partRows, projectId)))
        check.fault("Part", FieldState::OutOfRange);
    if (overwriting) return;
    if (!assignments.empty()) {
        Sql rows = userRows(assignments);
        if (!allRows(assignments.size(), countMembers(rows))) check.fault("User", FieldState::OutOfRange);
    }
    if (!planned.empty()) {
        Sql rows = userRows(planned);
        if (!allRows(planned.size(), countMembers(rows))) check.fault("MUser", FieldState::OutOfRange);
    }
}

void reportFaults(const FormCheck& check) { protocolError(formFaultText(check, kRefusalWord, kSaveLabels)); }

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
        if (dbExec(make(values)).failed()) return false;  // 100 (no row changed) is no failure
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

// Minutes go only to assignments that exist (checked before, and again
// here): a save from a page loaded before a part or member was removed
// cannot bring its plan back.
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
    protocolBegin();
    FormCheck check;
    // A save without its stamp, or with an empty or malformed one, is never
    // taken as fresh: it gets the overwrite question.
    FormCheck stampCheck;
    std::optional<int> stamp = stampCheck.integer("TimeStamp", 0, INT_MAX);
    const bool stampKnown = stamp.has_value() && stampCheck.ok();
    std::optional<int> overwriting = check.integer("Overwrite", 0, 1, Need::Optional);
    std::vector<DateEntry> dates;
    std::vector<MinuteEntry> minutes;
    readLists(check, dates, minutes);
    if (!check.ok()) {
        reportFaults(check);
        return;
    }
    const int timeStamp = stampKnown ? *stamp : 0, overwrite = overwriting.value_or(0);

    DbTransaction tx;
    if (!tx.started()) {
        reportProtocolError();
        return;
    }
    // Locks the project's row until the save ends: a second save of the
    // project waits here and then sees this save's stamp.
    int savedTime = 0;
    int found = 0;
    if (!dbQuery(sqlf("SELECT PlanSavedTime FROM KX_Project WHERE ProjectID = ? FOR UPDATE", req.projectId),
                [&](const DbRow& r) {
                    savedTime = r.integer(1);
                    found = 1;
                }).done()) {
        reportProtocolError();
        return;
    }
    if (!found) {
        tx.rollback();
        protocolError("No projectinfo");
        return;
    }
    if (overwrite == 0 && (!stampKnown || timeStamp < savedTime)) {
        tx.rollback();
        outWrite("$confirm$\n");
        return;
    }
    checkKeys(check, req.projectId, dates, minutes, overwrite != 0);
    if (!check.ok()) {
        tx.rollback();
        reportFaults(check);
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
        if (!dbQuery(sqlf("SELECT User_FName, User_LName FROM vw_ELQ_KX_Users WHERE UserName IN ( ? ) "
                         "AND PlanSavedTime > ? ORDER BY User_LName, User_FName",
                         userList(users), timeStamp),
                    [&](const DbRow& r) { changedBy.push_back(r.text(1, 50) + " " + r.text(2, 50)); }).done()) {
            reportProtocolError();
            return;
        }
    }
    // The new stamp lies above the stored ones and the current second, so a
    // page loaded before this save (even in the same second) is refused.
    long long now = advancePlanStamps(req.projectId, users.empty() ? Sql() : userList(users));
    if (now < 0 || tx.commit().failed()) {
        reportProtocolError();
        return;
    }

    if (!changedBy.empty()) {
        outWrite("$check$\n");
        for (const std::string& name : changedBy) protocolLine(name);
        protocolEnd();
    }
    outPrintf("%lld\n", now);
}
