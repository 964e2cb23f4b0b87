// Re-planning of planned time (see Replan.h).
//
// The work is set-wise: one statement reads the assignments of all users,
// one their working minutes, one their planned minutes; the new plan rows
// are computed in memory, then one DELETE, batched INSERTs and one update of
// the users' PlanSavedTime write them.
#include "Replan.h"

#include <algorithm>
#include <ctime>
#include <map>
#include <optional>
#include <tuple>

#include "Dates.h"
#include "Db.h"
#include "LoadersSql.h"
#include "Output.h"
#include "Template.h"

using namespace loaders;

namespace {

constexpr size_t kInsertBatch = 1000;

struct Assignment {
    int ProjectID = 0, PhaseID = 0, PartID = 0;
    std::string UserName;
    long long first = 0, last = 0;  // days since 1970
    std::string title, phaseName, partName, firstName, lastName;
};

using Key = std::tuple<int, int, int, std::string>;

long long dayOf(const DbRow& r, int column) {
    long long v = r.dayValue(column);
    return v >= 0 ? v / 86400 : -((-v + 86399) / 86400);
}

Sql userList(const std::vector<std::string>& users) {
    Sql s;
    for (size_t i = 0; i < users.size(); ++i) {
        if (i) s.append(", ");
        s.append("?", users[i]);
    }
    return s;
}

// The tables of the assignments (m, with their project p, phase f and part t).
Sql assignmentTables() {
    return sqlf("KX_Project_Phase_Part_Members m"
                " JOIN KX_Project p ON p.ProjectID = m.ProjectID"
                " JOIN KX_Project_Phase f ON f.ProjectID = m.ProjectID AND f.PhaseID = m.PhaseID"
                " JOIN KX_Project_Phase_Part t ON t.ProjectID = m.ProjectID AND t.PhaseID = m.PhaseID"
                " AND t.PartID = m.PartID");
}

// The assignments to re-plan: the part memberships of the users whose span
// overlaps the period strictly and runs forward, in projects, phases and
// parts whose spans overlap the period.
Sql assignmentCondition(std::string_view dateFrom, std::string_view dateTo, const Sql& users) {
    return sqlf("m.UserName IN (?) AND m.StartDate < ? AND m.EndDate > ?"
                " AND CAST(m.EndDate AS DATE) >= CAST(m.StartDate AS DATE)"
                " AND p.ProjectStart <= ? AND p.ProjectEnd >= ?"
                " AND f.StartDate <= ? AND f.EndDate >= ?"
                " AND t.StartDate <= ? AND t.EndDate >= ?",
                users, sqlDate(dateTo), sqlDate(dateFrom), sqlDate(dateTo), sqlDate(dateFrom), sqlDate(dateTo),
                sqlDate(dateFrom), sqlDate(dateTo), sqlDate(dateFrom));
}

void progressLine(const char* function, std::string_view text) {
    outPrintf("<script>%s('", function);
    outWrite(scriptQuote(text));
    outWrite("')</script>\n");
}

}  // namespace

std::vector<PlanShare> spreadPlannedTime(long long first, long long last, int planned,
                                         const std::vector<PlanShare>& working) {
    std::vector<PlanShare> shares;
    if (last < first) return shares;
    long long w = 0;
    for (const PlanShare& d : working)
        if (d.day >= first && d.day <= last) w += d.minutes;
    long long sum = 0;
    if (w > 0) {
        for (const PlanShare& d : working) {
            if (d.day < first || d.day > last || d.minutes == 0) continue;
            int share = static_cast<int>(static_cast<long long>(d.minutes) * planned / w);
            sum += share;
            if (share != 0) shares.push_back({d.day, share});
        }
    } else {
        long long days = last - first + 1;
        int share = static_cast<int>(planned / days);
        if (share != 0)
            for (long long d = first; d <= last; ++d) shares.push_back({d, share});
        sum = static_cast<long long>(share) * days;
    }
    long long rest = planned - sum;
    if (rest != 0) {
        if (shares.empty()) shares.push_back({first, static_cast<int>(rest)});
        else shares.front().minutes += static_cast<int>(rest);
        if (shares.front().minutes == 0) shares.erase(shares.begin());
    }
    return shares;
}

int replanAssignments(std::string_view dateFrom, std::string_view dateTo, const std::vector<std::string>& users,
                      const ReplanProgress& progress) {
    if (progress.show) {
        progressLine("setText", progress.startText);
        outFlush();
    }
    if (users.empty()) return kReplanDone;
    std::optional<DbTransaction> own;
    if (!dbInTransaction()) {
        own.emplace();
        if (!own->started()) return kReplanDeleteFailed;
    }
    Sql userSql = userList(users);
    Sql tables = assignmentTables();
    Sql where = assignmentCondition(dateFrom, dateTo, userSql);

    // 1. The assignments, in the order of the project tree.
    std::vector<Assignment> list;
    if (query(sqlf("SELECT m.ProjectID, m.PhaseID, m.PartID, m.UserName, m.StartDate, m.EndDate, p.Project_Title,"
                   " ?, ?, u.User_FName, u.User_LName FROM ?"
                   " LEFT JOIN KX_Phase ph ON ph.PhaseID = m.PhaseID"
                   " LEFT JOIN KX_Part pa ON pa.PhaseID = m.PhaseID AND pa.PartID = m.PartID"
                   " LEFT JOIN ELQ_Users u ON u.UserName = m.UserName"
                   " WHERE ? ORDER BY m.ProjectID, f.Phase_Order, m.PhaseID, t.Part_Order, m.PartID, u.User_LName,"
                   " u.User_FName, m.UserName",
                   nameColumn("ph"), nameColumn("pa"), tables, where),
              [&](const DbRow& r) {
                  Assignment& a = list.emplace_back();
                  a.ProjectID = r.integer(1);
                  a.PhaseID = r.integer(2);
                  a.PartID = r.integer(3);
                  a.UserName = r.text(4, 15);
                  a.first = dayOf(r, 5);
                  a.last = dayOf(r, 6);
                  a.title = r.text(7, 150);
                  a.phaseName = r.text(8, 100);
                  a.partName = r.text(9, 259);
                  a.firstName = r.text(10, 50);
                  a.lastName = r.text(11, 50);
              }) != 0)
        return kReplanDeleteFailed;
    if (list.empty()) return own && own->commit() != 0 ? kReplanDeleteFailed : kReplanDone;

    // 2. Working minutes of the users over the assignments' days.
    long long lo = list.front().first, hi = list.front().last;
    for (const Assignment& a : list) {
        lo = std::min(lo, a.first);
        hi = std::max(hi, a.last);
    }
    std::map<std::string, std::vector<PlanShare>> working;
    if (query(sqlf("SELECT c.UserName, c.RegDate, c.WorkingTime FROM KX_UserCalendar c WHERE c.UserName IN (?)"
                   " AND c.RegDate >= ? AND c.RegDate < ? ORDER BY c.UserName, c.RegDate",
                   userSql, sqlDate(timeToDateText(lo * 86400)), sqlDate(timeToDateText((hi + 1) * 86400))),
              [&](const DbRow& r) {
                  working[r.text(1, 15)].push_back({dayOf(r, 2), r.integer(3)});
              }) != 0)
        return kReplanDeleteFailed;

    // 3. Planned minutes of the assignments (rows outside a span are read
    // too: they are deleted and not counted).
    std::map<Key, std::vector<PlanShare>> planned;
    if (query(sqlf("SELECT a.ProjectID, a.PhaseID, a.PartID, a.UserName, a.RegDate, a.PlannedTime"
                   " FROM KX_PlannedTime a WHERE (a.ProjectID, a.PhaseID, a.PartID, a.UserName) IN"
                   " (SELECT m.ProjectID, m.PhaseID, m.PartID, m.UserName FROM ? WHERE ?)",
                   tables, where),
              [&](const DbRow& r) {
                  planned[Key{r.integer(1), r.integer(2), r.integer(3), r.text(4, 15)}].push_back(
                      {dayOf(r, 5), r.integer(6)});
              }) != 0)
        return kReplanDeleteFailed;

    // The new rows, with the progress of each assignment.
    static const std::vector<PlanShare> kNone;
    std::vector<std::pair<const Assignment*, PlanShare>> rows;
    std::vector<std::string> replanned;
    const Assignment* previous = nullptr;
    for (const Assignment& a : list) {
        if (progress.show) {
            if (!previous || previous->ProjectID != a.ProjectID) progressLine("setProject", a.title);
            if (!previous || previous->ProjectID != a.ProjectID || previous->PhaseID != a.PhaseID)
                progressLine("setPhase", a.phaseName);
            if (!previous || previous->ProjectID != a.ProjectID || previous->PhaseID != a.PhaseID ||
                previous->PartID != a.PartID)
                progressLine("setPart", a.partName);
            progressLine("setUser", a.firstName + " " + a.lastName);
        }
        previous = &a;
        long long n = 0;
        auto p = planned.find(Key{a.ProjectID, a.PhaseID, a.PartID, a.UserName});
        if (p != planned.end())
            for (const PlanShare& d : p->second)
                if (d.day >= a.first && d.day <= a.last) n += d.minutes;
        auto w = working.find(a.UserName);
        for (const PlanShare& s : spreadPlannedTime(a.first, a.last, static_cast<int>(n),
                                                    w == working.end() ? kNone : w->second))
            rows.push_back({&a, s});
        if (std::find(replanned.begin(), replanned.end(), a.UserName) == replanned.end())
            replanned.push_back(a.UserName);
        outFlush();
    }

    // 4. Write: the old rows of every assignment go, the new ones come.
    if (exec(sqlf("DELETE FROM KX_PlannedTime WHERE (ProjectID, PhaseID, PartID, UserName) IN"
                  " (SELECT m.ProjectID, m.PhaseID, m.PartID, m.UserName FROM ? WHERE ?)",
                  tables, where)) < 0)
        return kReplanDeleteFailed;
    for (size_t start = 0; start < rows.size(); start += kInsertBatch) {
        Sql values;
        size_t end = std::min(rows.size(), start + kInsertBatch);
        for (size_t i = start; i < end; ++i) {
            const Assignment& a = *rows[i].first;
            if (i > start) values.append(", ");
            values.append("(?, ?, ?, ?, ?, ?)", sqlDate(timeToDateText(rows[i].second.day * 86400)), a.UserName, a.ProjectID, a.PhaseID,
                          a.PartID, rows[i].second.minutes);
        }
        if (exec(sqlf("INSERT INTO KX_PlannedTime (RegDate, UserName, ProjectID, PhaseID, PartID, PlannedTime)"
                      " VALUES ?",
                      values)) < 0)
            return kReplanInsertFailed;
    }
    long long now = static_cast<long long>(std::time(nullptr));
    if (exec(sqlf("UPDATE KX_Users SET PlanSavedTime = ? WHERE UserName IN (?)", now, userList(replanned))) < 0)
        return kReplanInsertFailed;
    if (own && own->commit() != 0) return kReplanInsertFailed;
    return kReplanDone;
}
