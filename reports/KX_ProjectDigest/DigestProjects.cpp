// KX_ProjectDigest: the project, phase and part loops of the report page.
//
// The page runs the same statements whatever the number of projects: the
// chosen projects, their phases and parts, one grouped statement of minutes
// and extras per part (the project and phase figures are its totals) and,
// with ActivityTime, their time rows, one statement per batch of projects.
#include <algorithm>
#include <cstdlib>
#include <set>

#include "Digest.h"
#include "ReportFile.h"

namespace {
using PartKey = std::tuple<int, int, int>;

struct Totals {
    int RegTime = 0, PlannedTime = 0;
    double ExtraPrice = 0;
};

// Up to this many keys the page reads only the rows of the projects they
// name, by their keys; above it, it reads every project of the chosen state
// (and the member's rights) in whole-table passes, which cost no more than
// the page of all projects, and keeps those the keys name.
constexpr size_t kKeyedProjects = 100;

bool manyKeys(const DigestRequest& r) { return r.posted.size() > kKeyedProjects; }

// With ActivityTime the time rows are read and printed this many projects at
// a time, in printing order, so that only one batch's rows are held at once.
// KX_DIGEST_ROW_BATCH (a positive number) overrides it.
constexpr size_t kRowBatch = 200;

size_t rowBatch() {
    const char* v = std::getenv("KX_DIGEST_ROW_BATCH");
    if (!v || !*v) return kRowBatch;
    char* end = nullptr;
    unsigned long n = std::strtoul(v, &end, 10);
    return *end || n == 0 ? kRowBatch : static_cast<size_t>(n);
}

// The key of a project as the posted keys spell it ("" names none).
std::string keyOf(const DigestRequest& r, const ProjectInfo& p) {
    if (r.UsersChoice == 3) return p.ResultUnit;
    int key = r.UsersChoice == 2 ? p.CustomerID : p.ProjectID;
    return key > 0 ? std::to_string(key) : std::string();
}

// The projects any posted key names, by ProjectID. A key of 0 or below (or
// an empty unit) names none.
std::vector<ProjectInfo> loadProjects(const DigestRequest& r) {
    const int state = stateCodeOfStatus(r.ProjStatus), rights = r.member ? 1 : 0;
    const std::string& user = sessionUser().UserName;
    if (manyKeys(r)) {
        std::vector<ProjectInfo> all = getProjectInfo(0, state, 0, 0, 0, "", rights, user, 0, false, 0, 0, false, "", "");
        std::set<std::string> keys(r.posted.begin(), r.posted.end());
        std::erase_if(all, [&](const ProjectInfo& p) {
            std::string key = keyOf(r, p);
            return key.empty() || !keys.count(key);
        });
        return all;
    }
    ProjectKeys keys;
    for (const std::string& key : r.posted) {
        if (r.UsersChoice == 3) keys.resultUnits.push_back(key);
        else if (r.UsersChoice == 2) keys.customerIds.push_back(std::atoi(key.c_str()));
        else keys.projectIds.push_back(std::atoi(key.c_str()));
    }
    return getProjectInfoOf(keys, state, rights, user, false, 0, 0, false, "", "");
}

// Registered, planned and chosen minutes and extras per part, one row per
// part, in one pass over each table. The project's and the phase's figures
// are the totals of all their rows (also rows of a part that is no longer in
// the structure); the chosen minutes are those of the chosen user and period.
void loadFigures(DigestRequest& r, std::vector<ProjectInfo>& projects, const std::vector<int>& ids) {
    Sql where;
    if (!manyKeys(r)) where.append(" WHERE b.ProjectID IN (?)", sqlJoinNumbers(ids));
    Sql z = sqlZeroColumn(currentDbms());
    Sql chosen;
    if (!r.UserName.empty()) chosen.append(" AND b.UserName = ?", r.UserName);
    if (!r.DateFrom.empty()) chosen.append(" AND b.RegDate >= ?", sqlDate(r.DateFrom));
    if (!r.DateTo.empty()) chosen.append(" AND b.RegDate <= ?", sqlDate(r.DateTo));
    Sql chosenSum = chosen.empty() ? sqlf("SUM(b.RegTime)")
                                   : sqlf("SUM(CASE WHEN 1 = 1? THEN b.RegTime ELSE 0 END)", chosen);
    // Whole-number zeros keep the minutes integers (a decimal zero would
    // make every minute column a slow decimal sum).
    Sql q = sqlf("SELECT s.ProjectID, s.PhaseID, s.PartID, SUM(s.reg), SUM(s.chosen), SUM(s.planned), SUM(s.extras)"
                 " FROM (SELECT b.ProjectID, b.PhaseID, b.PartID, SUM(b.RegTime) AS reg, ? AS chosen, 0 AS planned,"
                 " ? AS extras FROM NURV_TimeTable b? GROUP BY b.ProjectID, b.PhaseID, b.PartID"
                 " UNION ALL SELECT b.ProjectID, b.PhaseID, b.PartID, 0, 0, SUM(b.PlannedTime), ? FROM KX_PlannedTime b?"
                 " GROUP BY b.ProjectID, b.PhaseID, b.PartID"
                 " UNION ALL SELECT b.ProjectID, b.PhaseID, b.PartID, 0, 0, 0, SUM(b.Quantity * b.Price)"
                 " FROM NURV_Extra b? GROUP BY b.ProjectID, b.PhaseID, b.PartID) s"
                 " GROUP BY s.ProjectID, s.PhaseID, s.PartID",
                 chosenSum, z, where, z, where, where);
    std::map<int, Totals> byProject;
    std::map<std::pair<int, int>, Totals> byPhase;
    dbQuery(q, [&](const DbRow& row) {
        const int project = row.integer(1), phase = row.integer(2), part = row.integer(3);
        const int reg = row.integer(4), chosenTime = row.integer(5), planned = row.integer(6);
        const double extras = row.real(7);
        for (Totals* t : {&byProject[project], &byPhase[{project, phase}]}) {
            t->RegTime += reg;
            t->PlannedTime += planned;
            t->ExtraPrice += extras;
        }
        if (chosenTime) r.chosenTime[{project, phase, part}] += chosenTime;
    });
    for (ProjectInfo& p : projects) {
        const Totals& t = byProject[p.ProjectID];
        p.RegTime = t.RegTime;
        p.PlannedTime = t.PlannedTime;
        p.ExtraPrice = t.ExtraPrice;
    }
    for (PhaseInfo& p : r.phases) {
        const Totals& t = byPhase[{p.ProjectID, p.PhaseID}];
        p.RegTime = t.RegTime;
        p.PlannedTime = t.PlannedTime;
    }
}

void printProject(DigestRequest& r, const ProjectInfo& p) {
    r.project = &p;
    r.projectSum = 0;
    fillSubTemplate(r, "report_project_ex.htm", r.pageTable);
    r.project = nullptr;
}

// The time-row sub-template's markers.
MarkerTable rowMarkers(DigestRequest& r) {
    return {
        {"Datum",
         [&r](std::string_view) {
             std::string d = tmDateText(r.row->RegDate);
             outWrite(d);
             exportPrintf("\n%s", d.c_str());
         }},
        {"User",
         [&r](std::string_view) {
             printHtml(r.row->User_FName + " " + r.row->User_LName);
             exportPrintf("\t");
             exportText(r.row->User_FName + " " + r.row->User_LName);
         }},
        {"Comment",
         [&r](std::string_view) {
             printHtml(r.row->Comments);
             exportPrintf("\t");
             exportText(r.row->Comments);
         }},
        {"Time",
         [&r](std::string_view) {
             printHtml(pageTime(r.row->RegTime));
             exportPrintf("\t%.2f", hours(r.row->RegTime));
         }},
    };
}

MarkerTable partMarkers(DigestRequest& r) {
    return {
        {"PartName",
         [&r](std::string_view) {
             printHtml(r.part->name);
             exportPrintf("\n");
             exportText(r.part->name);
         }},
        {"PartTime", [&r](std::string_view) { if (r.UsedTime == 1) printHtml(pageTime(r.partSum)); }},
    };
}
}  // namespace

// The projects are loaded once and printed in the order of the posted keys;
// each key prints the projects it names by ProjectID. With ActivityTime the
// time rows are read per batch of printed projects (see kRowBatch).
void printProjects(DigestRequest& r) {
    if (r.UsersChoice < 0 || r.UsersChoice > 3) return;
    if (r.UsersChoice == 2 || r.UsersChoice == 3) r.ProjectID = 0;
    std::vector<ProjectInfo> all = loadProjects(r);
    if (all.empty()) return;
    std::vector<int> ids;
    ids.reserve(all.size());
    for (const ProjectInfo& p : all) ids.push_back(p.ProjectID);
    if (manyKeys(r)) {
        r.phases = getPhaseInfo(0, 0, 0, 0, false, 0, 0, "", "");
        r.parts = getPartInfo(0, 0, 0, 0, 0, false, 0, 0, "", "");
    } else {
        r.phases = getPhaseInfoOf(ids, 0, false, 0, 0, "", "");
        r.parts = getPartInfoOf(ids, 0, false, 0, 0, "", "");
    }
    loadFigures(r, all, ids);
    std::multimap<std::string, const ProjectInfo*> byKey;  // each key's projects by ProjectID
    for (const ProjectInfo& p : all) byKey.emplace(keyOf(r, p), &p);
    std::vector<const ProjectInfo*> order;  // the projects as printed
    for (const std::string& key : r.posted) {
        if (key.empty()) continue;
        auto [first, last] = byKey.equal_range(key);
        for (auto it = first; it != last; ++it) order.push_back(it->second);
    }
    const size_t batch = r.ActivityTime ? rowBatch() : order.size();
    for (size_t from = 0; from < order.size(); from += batch) {
        const size_t to = std::min(order.size(), from + batch);
        if (r.ActivityTime) {
            std::vector<int> batchIds;
            for (size_t i = from; i < to; ++i) batchIds.push_back(order[i]->ProjectID);
            std::sort(batchIds.begin(), batchIds.end());
            batchIds.erase(std::unique(batchIds.begin(), batchIds.end()), batchIds.end());
            r.rows = getTimeRowsOf(batchIds, r.DateFrom, r.DateTo, r.UserName);
        }
        for (size_t i = from; i < to; ++i) printProject(r, *order[i]);
        std::vector<TimeRow>().swap(r.rows);  // released before the next batch is read
    }
    r.phases.clear();
    r.parts.clear();
    r.chosenTime.clear();
}

void printPhases(DigestRequest& r) {
    if (!r.project) return;
    const int projectId = r.project->ProjectID;
    const std::string* text = subTemplate(r, "report_project_phase.htm");
    if (!text) return;
    MarkerTable t = phaseMarkers(r);
    auto first = std::lower_bound(r.phases.begin(), r.phases.end(), projectId,
                                  [](const PhaseInfo& p, int id) { return p.ProjectID < id; });
    for (auto it = first; it != r.phases.end() && it->ProjectID == projectId; ++it) {
        r.phase = &*it;
        r.phaseSum = 0;
        fillTemplateText(*text, t);
    }
    r.phase = nullptr;
}

void printParts(DigestRequest& r) {
    if (!r.phase) return;
    const std::pair<int, int> phaseKey{r.phase->ProjectID, r.phase->PhaseID};
    const std::string* partText = subTemplate(r, "report_project_parts.htm");
    if (!partText) return;
    MarkerTable partTable = partMarkers(r);
    MarkerTable rowTable = rowMarkers(r);
    auto partFirst = std::lower_bound(r.parts.begin(), r.parts.end(), phaseKey, [](const PartInfo& p, const auto& k) {
        return std::pair<int, int>{p.ProjectID, p.PhaseID} < k;
    });
    for (auto part = partFirst; part != r.parts.end() && part->ProjectID == phaseKey.first &&
                                part->PhaseID == phaseKey.second;
         ++part) {
        r.part = &*part;
        const PartKey key{part->ProjectID, part->PhaseID, part->PartID};
        auto chosen = r.chosenTime.find(key);
        r.partSum = chosen == r.chosenTime.end() ? 0 : chosen->second;
        r.phaseSum += r.partSum;
        r.projectSum += r.partSum;
        fillTemplateText(*partText, partTable);
        if (r.ActivityTime) {
            const std::string* rowText = subTemplate(r, "report_project_parts_ex.htm");
            if (!rowText) continue;
            auto rowKey = [](const TimeRow& t) { return PartKey{t.ProjectID, t.PhaseID, t.PartID}; };
            auto first = std::lower_bound(r.rows.begin(), r.rows.end(), key,
                                          [&](const TimeRow& t, const PartKey& k) { return rowKey(t) < k; });
            for (auto it = first; it != r.rows.end() && rowKey(*it) == key; ++it) {
                r.row = &*it;
                fillTemplateText(*rowText, rowTable);
            }
            r.row = nullptr;
        }
    }
    r.part = nullptr;
}
