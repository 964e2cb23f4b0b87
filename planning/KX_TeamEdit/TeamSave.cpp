// KX_TeamEdit save: the leader or responsible, the members of the level and,
// from above, members of every phase or part. Whoever leaves a level leaves
// everything below it, plan rows included; the plan stamps of the project
// and of those users move on, so an open planning page cannot save over it.
// Every name must be one the page offers; the project's leader is always
// one of its members. Every field is read first; on any fault nothing is
// stored. The save is one transaction.
#include <algorithm>
#include <climits>

#include "FormFaults.h"
#include "FormRead.h"
#include "TeamEdit.h"

namespace {

// A user name is at most 15 characters.
constexpr size_t kUserNameWidth = 15;

// Names of a posted list, once each, in their posted order. A name that is
// no user name is a fault of the list.
std::vector<std::string> postedNames(FormCheck& check, const std::string& field) {
    std::vector<std::string> values, names;
    getFormStringMultiple(field, values);
    for (std::string& v : values) {
        std::string name;
        FieldState s = parseText(v, kUserNameWidth, false, name);
        if (s != FieldState::Good) check.fault(field, s == FieldState::Absent ? FieldState::Malformed : s);
        else if (std::find(names.begin(), names.end(), v) == names.end()) names.push_back(std::move(v));
    }
    return names;
}

// "'a', 'b'" or "''" (an empty name) when none.
Sql nameList(const std::vector<std::string>& names) {
    Sql s;
    for (const std::string& n : names) {
        if (!s.empty()) s.append(", ");
        s.append("?", n);
    }
    if (s.empty()) s.append("?", "");
    return s;
}

// "('a'), ('b')" for a VALUES list.
Sql nameRows(const std::vector<std::string>& names) {
    Sql s;
    for (const std::string& n : names) {
        if (!s.empty()) s.append(", ");
        s.append("(?)", n);
    }
    return s;
}

// The level's rows below the project: " AND PhaseID = p [AND PartID = q]".
Sql levelRows(const TeamRequest& req, const char* alias = "") {
    Sql s;
    SqlIdent phase = sqlIdent(std::string(alias) + "PhaseID"), part = sqlIdent(std::string(alias) + "PartID");
    if (req.level >= kPhaseLevel) s.append(" AND ? = ?", phase, req.phaseId);
    if (req.level == kPartLevel) s.append(" AND ? = ?", part, req.partId);
    return s;
}

// Every name of a list is one the page offers at this level.
void checkOffered(const TeamRequest& req, FormCheck& check, const char* field, const std::vector<std::string>& names) {
    if (!std::all_of(names.begin(), names.end(), [&](const std::string& n) { return isOffered(req, n); }))
        check.fault(field, FieldState::OutOfRange);
}

bool storeLeader(const TeamRequest& req, const std::string& leader) {
    if (leader.empty()) return true;  // an empty choice keeps the current one
    Sql s;
    if (req.level == kProjectLevel)
        s = sqlf("UPDATE KX_Project SET ProjectLeader_UserName = ? WHERE ProjectID = ?", leader, req.projectId);
    else if (req.level == kPhaseLevel)
        s = sqlf("UPDATE KX_Project_Phase SET Responsible_UserName = ? WHERE ProjectID = ? AND PhaseID = ?", leader,
                 req.projectId, req.phaseId);
    else
        s = sqlf("UPDATE KX_Project_Phase_Part SET Responsible_UserName = ? WHERE ProjectID = ? AND PhaseID = ? AND "
                 "PartID = ?",
                 leader, req.projectId, req.phaseId, req.partId);
    return !dbExec(s).failed();
}

// Members who leave lose their rows below; the plan of those who stay stays.
bool removeLeavers(const TeamRequest& req, const Sql& chosen) {
    int p = req.projectId;
    Sql below = levelRows(req);
    Sql leavers = sqlf("SELECT UserName FROM KX_Project_Phase_Part_Members WHERE ProjectID = ?? AND UserName NOT IN "
                       "(?) UNION SELECT UserName FROM KX_PlannedTime WHERE ProjectID = ?? AND UserName NOT IN (?)",
                       p, below, chosen, p, below, chosen);
    int leaving = 0;
    if (!dbQueryInt(sqlf("SELECT COUNT(*) FROM (?) x", leavers), leaving).done()) return false;
    // A part's save gives its staying users the part's dates again, so it
    // changes the plan's assignments even when nobody leaves.
    if ((leaving > 0 || req.level == kPartLevel) && advancePlanStamps(p, leavers) < 0) return false;
    if (dbExec(sqlf("DELETE FROM KX_PlannedTime WHERE ProjectID = ?? AND UserName NOT IN (?)", p, below, chosen)).failed())
        return false;
    if (req.level == kProjectLevel)
        return !dbExec(sqlf("DELETE FROM KX_Project_Members WHERE ProjectID = ?", p)).failed() &&
               !dbExec(sqlf("DELETE FROM KX_Project_Phase_Members WHERE ProjectID = ? AND UserName NOT IN (?)", p,
                           chosen)).failed() &&
               !dbExec(sqlf("DELETE FROM KX_Project_Phase_Part_Members WHERE ProjectID = ? AND UserName NOT IN (?)", p,
                           chosen)).failed();
    if (req.level == kPhaseLevel)
        return !dbExec(sqlf("DELETE FROM KX_Project_Phase_Members WHERE ProjectID = ? AND PhaseID = ?", p,
                           req.phaseId)).failed() &&
               !dbExec(sqlf("DELETE FROM KX_Project_Phase_Part_Members WHERE ProjectID = ? AND PhaseID = ? AND "
                           "UserName NOT IN (?)",
                           p, req.phaseId, chosen)).failed();
    return !dbExec(sqlf("DELETE FROM KX_Project_Phase_Part_Members WHERE ProjectID = ? AND PhaseID = ? AND "
                       "PartID = ?",
                       p, req.phaseId, req.partId)).failed();
}

bool insertMembers(const TeamRequest& req, const std::vector<std::string>& members) {
    if (members.empty()) return true;
    Sql rows = nameRows(members);
    Sql s;
    if (req.level == kProjectLevel)
        s = sqlf("INSERT INTO KX_Project_Members (ProjectID, UserName) SELECT ?, v.u FROM (VALUES ?) AS v(u)",
                 req.projectId, rows);
    else if (req.level == kPhaseLevel)
        s = sqlf("INSERT INTO KX_Project_Phase_Members (ProjectID, PhaseID, UserName) SELECT ?, ?, v.u "
                 "FROM (VALUES ?) AS v(u)",
                 req.projectId, req.phaseId, rows);
    else
        s = sqlf("INSERT INTO KX_Project_Phase_Part_Members (ProjectID, PhaseID, PartID, UserName, StartDate, "
                 "EndDate) SELECT a.ProjectID, a.PhaseID, a.PartID, v.u, a.StartDate, a.EndDate "
                 "FROM KX_Project_Phase_Part a, (VALUES ?) AS v(u) WHERE a.ProjectID = ? AND a.PhaseID = ? "
                 "AND a.PartID = ?",
                 rows, req.projectId, req.phaseId, req.partId);
    return !dbExec(s).failed();
}

// Rows that exist already are left alone, without a failing statement.
bool insertEverywhere(const TeamRequest& req, const std::vector<std::string>& allPhases,
                      const std::vector<std::string>& allParts) {
    if (req.level == kProjectLevel && !allPhases.empty() &&
        dbExec(sqlf("INSERT INTO KX_Project_Phase_Members (ProjectID, PhaseID, UserName) SELECT p.ProjectID, "
                    "p.PhaseID, v.u FROM KX_Project_Phase p, (VALUES ?) AS v(u) WHERE p.ProjectID = ? AND NOT EXISTS "
                    "(SELECT 1 FROM KX_Project_Phase_Members m WHERE m.ProjectID = p.ProjectID AND m.PhaseID = "
                    "p.PhaseID AND m.UserName = v.u)",
                    nameRows(allPhases), req.projectId)).failed())
        return false;
    if (req.level <= kPhaseLevel && !allParts.empty() &&
        dbExec(sqlf("INSERT INTO KX_Project_Phase_Part_Members (ProjectID, PhaseID, PartID, UserName, StartDate, "
                    "EndDate) SELECT a.ProjectID, a.PhaseID, a.PartID, v.u, a.StartDate, a.EndDate "
                    "FROM KX_Project_Phase_Part a JOIN KX_Project_Phase p ON p.ProjectID = a.ProjectID AND "
                    "p.PhaseID = a.PhaseID, (VALUES ?) AS v(u) WHERE a.ProjectID = ?? AND NOT EXISTS (SELECT 1 "
                    "FROM KX_Project_Phase_Part_Members m WHERE m.ProjectID = a.ProjectID AND m.PhaseID = a.PhaseID "
                    "AND m.PartID = a.PartID AND m.UserName = v.u)",
                    nameRows(allParts), req.projectId, levelRows(req, "a."))).failed())
        return false;
    return true;
}

}  // namespace

DbResult teamStamp(const TeamRequest& req, bool lock, RowStamp& stamp) {
    Sql query;
    if (req.level == kProjectLevel)
        query = sqlf("SELECT md5(COALESCE(ProjectLeader_UserName, '') || '|' || COALESCE((SELECT string_agg(m.UserName, "
                     "',' ORDER BY m.UserName) FROM KX_Project_Members m WHERE m.ProjectID = t.ProjectID), '')) "
                     "FROM KX_Project t WHERE t.ProjectID = ?",
                     req.projectId);
    else if (req.level == kPhaseLevel)
        query = sqlf("SELECT md5(COALESCE(Responsible_UserName, '') || '|' || COALESCE((SELECT string_agg(m.UserName, "
                     "',' ORDER BY m.UserName) FROM KX_Project_Phase_Members m WHERE m.ProjectID = t.ProjectID AND "
                     "m.PhaseID = t.PhaseID), '')) FROM KX_Project_Phase t WHERE t.ProjectID = ? AND t.PhaseID = ?",
                     req.projectId, req.phaseId);
    else
        query = sqlf("SELECT md5(COALESCE(Responsible_UserName, '') || '|' || COALESCE((SELECT string_agg(m.UserName, "
                     "',' ORDER BY m.UserName) FROM KX_Project_Phase_Part_Members m WHERE m.ProjectID = t.ProjectID "
                     "AND m.PhaseID = t.PhaseID AND m.PartID = t.PartID), '')) FROM KX_Project_Phase_Part t "
                     "WHERE t.ProjectID = ? AND t.PhaseID = ? AND t.PartID = ?",
                     req.projectId, req.phaseId, req.partId);
    if (lock) query.append(" FOR UPDATE OF t");
    stamp.reset();
    DbResult r = dbQuery(query, [&](const DbRow& row) { stamp = row.text(1, 32); });
    if (r.failed()) return r;
    return stamp ? DbResult(DbOutcome::Done) : DbResult(DbOutcome::NoRow);
}

void makeStaleNotice(TeamRequest& req) {
    auto joined = [](std::vector<std::string> names) {
        std::sort(names.begin(), names.end());
        std::string text;
        for (const std::string& n : names) text += (text.empty() ? "" : ", ") + n;
        return text;
    };
    std::vector<std::string> stored;
    for (const MemberInfo& m : req.current) stored.push_back(m.UserName);
    StaleRow row;
    row.current = req.form.stamp;
    row.fields.push_back({getWord(req.level == kProjectLevel ? 8 : 1), req.leader,
                          req.typedLeader.empty() ? req.leader : req.typedLeader, {"Leader"}});
    row.fields.push_back({getWord(2), joined(stored), joined(req.typedMembers), {"Member"}});
    req.staleHtml = staleNotice(row);
}

void saveMemberLists(TeamRequest& req) {
    FormCheck check;
    check.integer("ProjectID", 1, INT_MAX);
    check.integer("PhaseID", 0, INT_MAX, Need::Optional);
    check.integer("PartID", 0, INT_MAX, Need::Optional);
    std::string leader = check.text("Leader", kUserNameWidth, Need::Optional).value_or("");
    RowStamp posted = readRowStamp(check);
    std::vector<std::string> members = postedNames(check, "Member");
    std::vector<std::string> allPhases =
        req.level == kProjectLevel ? postedNames(check, "AllPhases") : std::vector<std::string>{};
    std::vector<std::string> allParts =
        req.level <= kPhaseLevel ? postedNames(check, "AllParts") : std::vector<std::string>{};
    if (check.ok() && !req.found) {
        // A save from a page of a level deleted since.
        req.errorHtml = posted ? htmlf("?", rowDeletedText()) : htmlf("?", failureText(kWordNotFound));
        req.keepInput = true;
        return;
    }
    checkOffered(req, check, "Member", members);
    checkOffered(req, check, "AllPhases", allPhases);
    checkOffered(req, check, "AllParts", allParts);
    if (!leader.empty()) {
        bool offered = true;
        if (req.level > kProjectLevel) {
            offered = isOffered(req, leader);
        } else if (leader != req.leader) {
            // A new project leader is an active user who may lead projects.
            const MemberInfo* m = findMember(req.candidates, leader);
            offered = m && m->Active_Status != 0 && leadsProjects(m->User_Role);
        }
        if (!offered) check.fault("Leader", FieldState::OutOfRange);
    }
    if (!check.ok()) {
        FieldLabels labels = {{"ProjectID", 9},  {"PhaseID", 10},  {"PartID", 11},   {"Member", 2},
                              {"AllPhases", 13}, {"AllParts", 14}, {"Leader", req.level == kProjectLevel ? 8u : 1u}};
        req.errorHtml = htmlf("?", formFaultText(check, kRefusalWord, labels));
        req.keepInput = true;
        return;
    }
    // The project's leader (an empty choice keeps the current one) is one of
    // its members.
    std::vector<std::string> typedMembers = members;
    const std::string& projectLeader = leader.empty() ? req.leader : leader;
    if (req.level == kProjectLevel && !projectLeader.empty() &&
        std::find(members.begin(), members.end(), projectLeader) == members.end())
        members.push_back(projectLeader);

    Sql chosen = nameList(members);
    DbTransaction tx;
    // The team the page showed must still be stored: a page loaded before
    // another save would undo it. (A stale save comes merged by the
    // runtime, with the stamp of now, or refused as a conflict.)
    if (tx.started() && (posted || saveConflicts())) {
        RowStamp now;
        if (!teamStamp(req, true, now).done()) {
            req.errorHtml = trustedHtml(getWord(kRefusalWord));
            return;
        }
        if (saveConflicts() || *now != *posted) {
            tx.rollback();
            req.stale = true;
            req.keepInput = true;
            req.typedLeader = leader;
            req.typedMembers = std::move(typedMembers);
            return;
        }
    }
    if (!tx.started() || !storeLeader(req, leader) || !removeLeavers(req, chosen) || !insertMembers(req, members) ||
        !insertEverywhere(req, allPhases, allParts) || tx.commit().failed())
        req.errorHtml = trustedHtml(getWord(kRefusalWord));
    else
        noteMergedSave();
}
