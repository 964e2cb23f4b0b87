// Re-planning of planned time (see Replan.h).
//
// The work is set-wise: one statement reads the assignments of all users
// with their planned rows, one their working minutes; the new plan rows are
// computed in memory and compared with the stored ones, and only the days
// that differ are written: one DELETE of the days that go, one INSERT that
// adds or updates the days that come or change, and one update of the users'
// PlanSavedTime. The rows travel as number arrays, so the statements stay
// the same however many days change.
#include "Replan.h"

#include <algorithm>
#include <charconv>
#include <ctime>
#include <map>
#include <optional>
#include <set>
#include <tuple>

#include "Dates.h"
#include "Db.h"
#include "LoadersSql.h"
#include "Output.h"
#include "Template.h"

using namespace loaders;

namespace {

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

// Whole numbers as an array literal, "{1,2,3}".
class NumberArray {
public:
    void add(long long v) {
        text_ += text_.size() > 1 ? "," : "";
        text_ += std::to_string(v);
    }
    bool empty() const { return text_.size() == 1; }
    std::string literal() const { return text_ + "}"; }

private:
    std::string text_ = "{";
};

// Plan rows as columns of arrays: the assignment's keys, the user as an
// index (from 1) into the request's users, the day and the minutes.
struct PlanRows {
    NumberArray project, phase, part, user, day, minutes;
    bool empty() const { return project.empty(); }
    void add(const Assignment& a, int userIndex, long long d, int m) {
        project.add(a.ProjectID);
        phase.add(a.PhaseID);
        part.add(a.PartID);
        user.add(userIndex);
        day.add(d);
        minutes.add(m);
    }
};

void progressLine(const char* function, std::string_view text) {
    outHtml(htmlf("<script>?('", function));
    outHtml(scriptString(text));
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

    // 1. The assignments, in the order of the project tree, each with its
    // planned rows as "day:minutes,..." (days since 1970; rows outside its
    // span too: they are deleted and not counted). An assignment with a row
    // that is not at midnight (or has NULL minutes) is written anew as a
    // whole.
    std::vector<Assignment> list;
    std::map<Key, std::vector<PlanShare>> planned;
    std::set<Key> rewrite;
    if (!query(sqlf("SELECT m.ProjectID, m.PhaseID, m.PartID, m.UserName, m.StartDate, m.EndDate, p.Project_Title,"
                   " ?, ?, u.User_FName, u.User_LName, x.regular, x.days FROM ?"
                   " LEFT JOIN KX_Phase ph ON ph.PhaseID = m.PhaseID"
                   " LEFT JOIN KX_Part pa ON pa.PhaseID = m.PhaseID AND pa.PartID = m.PartID"
                   " LEFT JOIN ELQ_Users u ON u.UserName = m.UserName"
                   " CROSS JOIN LATERAL (SELECT MIN(CASE WHEN a.RegDate = CAST(a.RegDate AS DATE) AND a.PlannedTime IS"
                   " NOT NULL THEN 1 ELSE 0 END) AS regular, string_agg((CAST(a.RegDate AS DATE) - DATE '1970-01-01')"
                   " || ':' || COALESCE(a.PlannedTime, 0), ',') AS days FROM KX_PlannedTime a WHERE a.ProjectID ="
                   " m.ProjectID AND a.PhaseID = m.PhaseID AND a.PartID = m.PartID AND a.UserName = m.UserName) x"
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
                  if (r.isNull(13)) return;
                  Key key{a.ProjectID, a.PhaseID, a.PartID, a.UserName};
                  if (r.integer(12) != 1) rewrite.insert(key);
                  std::vector<PlanShare>& rows = planned[key];
                  std::string days = r.text(13, std::string::npos);
                  const char* p = days.data();
                  const char* end = p + days.size();
                  while (p < end) {
                      PlanShare d;
                      auto [colon, e1] = std::from_chars(p, end, d.day);
                      if (e1 != std::errc() || colon >= end || *colon != ':') break;
                      auto [next, e2] = std::from_chars(colon + 1, end, d.minutes);
                      if (e2 != std::errc()) break;
                      rows.push_back(d);
                      p = next + 1;
                  }
              }).done())
        return kReplanDeleteFailed;
    if (list.empty()) return own && own->commit().failed() ? kReplanDeleteFailed : kReplanDone;

    // 2. Working minutes of the users over the assignments' days.
    long long lo = list.front().first, hi = list.front().last;
    for (const Assignment& a : list) {
        lo = std::min(lo, a.first);
        hi = std::max(hi, a.last);
    }
    std::map<std::string, std::vector<PlanShare>> working;
    if (!query(sqlf("SELECT c.UserName, c.RegDate, c.WorkingTime FROM KX_UserCalendar c WHERE c.UserName IN (?)"
                   " AND c.RegDate >= ? AND c.RegDate < ? ORDER BY c.UserName, c.RegDate",
                   userSql, sqlDate(timeToDateText(lo * 86400)), sqlDate(timeToDateText((hi + 1) * 86400))),
              [&](const DbRow& r) {
                  working[r.text(1, 15)].push_back({dayOf(r, 2), r.integer(3)});
              }).done())
        return kReplanDeleteFailed;

    std::map<std::string, int> userIndex;  // from 1, in the order of users
    Sql userArray;
    for (const std::string& u : users)
        if (userIndex.emplace(u, static_cast<int>(userIndex.size()) + 1).second) {
            if (!userArray.empty()) userArray.append(", ");
            userArray.append("?", u);
        }

    // The new rows of each assignment against its stored ones, with the
    // progress of each assignment.
    static const std::vector<PlanShare> kNone;
    PlanRows gone, come;
    NumberArray rewriteProject, rewritePhase, rewritePart, rewriteUser;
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
        Key key{a.ProjectID, a.PhaseID, a.PartID, a.UserName};
        long long n = 0;
        auto p = planned.find(key);
        if (p != planned.end())
            for (const PlanShare& d : p->second)
                if (d.day >= a.first && d.day <= a.last) n += d.minutes;
        auto w = working.find(a.UserName);
        std::vector<PlanShare> shares = spreadPlannedTime(a.first, a.last, static_cast<int>(n),
                                                          w == working.end() ? kNone : w->second);
        int u = userIndex[a.UserName];
        if (rewrite.count(key)) {
            rewriteProject.add(a.ProjectID);
            rewritePhase.add(a.PhaseID);
            rewritePart.add(a.PartID);
            rewriteUser.add(u);
            for (const PlanShare& s : shares) come.add(a, u, s.day, s.minutes);
        } else {
            std::map<long long, int> stored;
            if (p != planned.end())
                for (const PlanShare& d : p->second) stored[d.day] = d.minutes;
            for (const PlanShare& s : shares) {
                auto old = stored.find(s.day);
                if (old == stored.end() || old->second != s.minutes) come.add(a, u, s.day, s.minutes);
                if (old != stored.end()) stored.erase(old);
            }
            for (const auto& [day, minutes] : stored) gone.add(a, u, day, minutes);
        }
        if (std::find(replanned.begin(), replanned.end(), a.UserName) == replanned.end())
            replanned.push_back(a.UserName);
        outFlush();
    }

    // 3. Write the difference: the days that go, then the days that come or
    // change (the assignments written anew lose all their rows first).
    if (!rewriteProject.empty() &&
        exec(sqlf("DELETE FROM KX_PlannedTime WHERE (ProjectID, PhaseID, PartID, UserName) IN (SELECT r.p, r.ph, "
                  "r.pa, (ARRAY[?])[r.u] FROM unnest(CAST(? AS integer[]), CAST(? AS integer[]), CAST(? AS "
                  "integer[]), CAST(? AS integer[])) AS r (p, ph, pa, u))",
                  userArray, rewriteProject.literal(), rewritePhase.literal(), rewritePart.literal(),
                  rewriteUser.literal())).failed())
        return kReplanDeleteFailed;
    if (!gone.empty() &&
        exec(sqlf("DELETE FROM KX_PlannedTime t USING unnest(CAST(? AS integer[]), CAST(? AS integer[]), CAST(? AS "
                  "integer[]), CAST(? AS integer[]), CAST(? AS integer[])) AS r (p, ph, pa, u, d) WHERE t.ProjectID "
                  "= r.p AND t.PhaseID = r.ph AND t.PartID = r.pa AND t.UserName = (ARRAY[?])[r.u] AND t.RegDate = "
                  "DATE '1970-01-01' + r.d",
                  gone.project.literal(), gone.phase.literal(), gone.part.literal(), gone.user.literal(),
                  gone.day.literal(), userArray)).failed())
        return kReplanDeleteFailed;
    if (!come.empty() &&
        exec(sqlf("INSERT INTO KX_PlannedTime (RegDate, UserName, ProjectID, PhaseID, PartID, PlannedTime) SELECT "
                  "DATE '1970-01-01' + r.d, (ARRAY[?])[r.u], r.p, r.ph, r.pa, r.m FROM unnest(CAST(? AS integer[]), "
                  "CAST(? AS integer[]), CAST(? AS integer[]), CAST(? AS integer[]), CAST(? AS integer[]), CAST(? AS "
                  "integer[])) AS r (p, ph, pa, u, d, m) ON CONFLICT (ProjectID, PhaseID, PartID, UserName, RegDate) "
                  "DO UPDATE SET PlannedTime = EXCLUDED.PlannedTime",
                  userArray, come.project.literal(), come.phase.literal(), come.part.literal(), come.user.literal(),
                  come.day.literal(), come.minutes.literal())).failed())
        return kReplanInsertFailed;
    long long now = static_cast<long long>(std::time(nullptr));
    if (exec(sqlf("UPDATE KX_Users SET PlanSavedTime = ? WHERE UserName IN (?)", now, userList(replanned))).failed())
        return kReplanInsertFailed;
    if (own && own->commit().failed()) return kReplanInsertFailed;
    return kReplanDone;
}
