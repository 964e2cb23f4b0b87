// The read side of the plan protocol: plan data (Code 1) and calendar
// labels (Code 3). The plan data is read set-wise: one statement each for
// the members, their days, the phases, the parts, the assignments and the
// planned sums, whatever the size of the project.
#include <algorithm>
#include <charconv>
#include <map>
#include <tuple>
#include <ctime>

#include "BarPlanner.h"

namespace {

struct UserDay {
    long long day = 0;
    int working = 0;
    int planned = 0;
};

struct PartRow {
    int phaseId = 0, partId = 0;
    std::string name, start, end;
};

struct Assignment {
    int phaseId = 0, partId = 0;
    std::string userName, firstName, lastName, start, end;
};

// The members' rows come from the member table of the level asked for.
Sql memberNames(const PlannerRequest& req) {
    if (req.phaseId > 0)
        return sqlf("SELECT UserName FROM KX_Project_Phase_Members WHERE ProjectID = ? AND PhaseID = ?", req.projectId,
                    req.phaseId);
    return sqlf("SELECT UserName FROM KX_Project_Members WHERE ProjectID = ?", req.projectId);
}

Sql dateRange(std::string_view column, const std::string& from, const std::string& to) {
    Sql s;
    SqlIdent c = sqlIdent(column);
    if (!from.empty()) s.append(" AND ? >= ?", c, sqlDate(from));
    if (!to.empty()) s.append(" AND ? <= ?", c, sqlDate(to));
    return s;
}

// Adds the pairs of an array text "{{day,minutes},...}" (days since 1970) to
// list, the minutes as working or as planned time.
void readDays(const std::string& text, bool planned, std::vector<UserDay>& list) {
    const char* p = text.data();
    const char* end = p + text.size();
    long long pair[2];
    int n = 0;
    while (p < end) {
        if (*p == '{' || *p == '}' || *p == ',') {
            ++p;
            continue;
        }
        auto [next, ec] = std::from_chars(p, end, pair[n]);
        if (ec != std::errc()) break;
        p = next;
        if (++n < 2) continue;
        n = 0;
        UserDay d;
        d.day = pair[0];
        (planned ? d.planned : d.working) = static_cast<int>(pair[1]);
        list.push_back(d);
    }
}

// Working and planned minutes per member and day within the project's
// period, in the order of the days; planned minutes of every project count.
// Each member's calendar and plan sums are read by his index ranges and come
// as arrays of (day, minutes), so that a year of 160 members is 160 rows and
// not 40,000; the two meet by day here.
bool loadUserDays(const PlannerRequest& req, std::map<std::string, std::vector<UserDay>>& days) {
    std::string from = tmDateText(req.project.ProjectStart), to = tmDateText(req.project.ProjectEnd);
    Sql q = sqlf("SELECT m.UserName, (SELECT array_agg(ARRAY[CAST(c.RegDate AS DATE) - DATE '1970-01-01',"
                 " COALESCE(c.WorkingTime, 0)]) FROM KX_UserCalendar c WHERE c.UserName = m.UserName?),"
                 " (SELECT array_agg(ARRAY[CAST(t.RegDate AS DATE) - DATE '1970-01-01', t.P]) FROM"
                 " (SELECT RegDate, COALESCE(SUM(PlannedTime), 0) AS P FROM KX_PlannedTime"
                 " WHERE UserName = m.UserName? GROUP BY RegDate) t) FROM (?) m",
                 dateRange("c.RegDate", from, to), dateRange("RegDate", from, to), memberNames(req));
    return dbQuery(q, [&](const DbRow& r) {
               std::vector<UserDay> list;
               readDays(r.text(2, std::string::npos), false, list);
               readDays(r.text(3, std::string::npos), true, list);
               if (list.empty()) return;
               std::stable_sort(list.begin(), list.end(),
                                [](const UserDay& a, const UserDay& b) { return a.day < b.day; });
               std::vector<UserDay>& merged = days[r.text(1, 15)];
               for (const UserDay& d : list) {
                   if (!merged.empty() && merged.back().day == d.day) {
                       merged.back().working += d.working;
                       merged.back().planned += d.planned;
                   } else {
                       merged.push_back(d);
                   }
               }
           }) == 0;
}

using PlanKey = std::tuple<int, int, std::string>;  // PhaseID, PartID, UserName

struct PlanSums {
    std::map<int, int> phase;
    std::map<std::pair<int, int>, int> part;
    std::map<PlanKey, int> assignment;
};

bool loadPlanSums(const PlannerRequest& req, PlanSums& sums) {
    Sql q = sqlf("SELECT PhaseID, PartID, UserName, SUM(PlannedTime) FROM KX_PlannedTime WHERE ProjectID = ?",
                 req.projectId);
    if (req.phaseId > 0) q.append(" AND PhaseID = ?", req.phaseId);
    q.append(" GROUP BY PhaseID, PartID, UserName");
    return dbQuery(q, [&](const DbRow& r) {
               int phase = r.integer(1), part = r.integer(2), minutes = r.integer(4);
               sums.phase[phase] += minutes;
               sums.part[{phase, part}] += minutes;
               sums.assignment[{phase, part, r.text(3, 15)}] += minutes;
           }) == 0;
}

std::string dateOf(const DbRow& r, int column) { return r.timestamp(column).substr(0, 10); }

bool loadParts(const PlannerRequest& req, std::map<int, std::vector<PartRow>>& parts) {
    Sql q = sqlf("SELECT a.PhaseID, a.PartID, p.?, a.StartDate, a.EndDate FROM KX_Project_Phase_Part a "
                 "LEFT JOIN KX_Part p ON p.PartID = a.PartID WHERE a.ProjectID = ?",
                 languageColumn(), req.projectId);
    if (req.phaseId > 0) q.append(" AND a.PhaseID = ?", req.phaseId);
    q.append(" ORDER BY a.PhaseID, a.Part_Order, a.PartID");
    return dbQuery(q, [&](const DbRow& r) {
               PartRow p;
               p.phaseId = r.integer(1);
               p.partId = r.integer(2);
               p.name = r.text(3, 259);
               p.start = dateOf(r, 4);
               p.end = dateOf(r, 5);
               parts[p.phaseId].push_back(std::move(p));
           }) == 0;
}

bool loadAssignments(const PlannerRequest& req, std::map<std::pair<int, int>, std::vector<Assignment>>& list) {
    Sql q = sqlf("SELECT m.PhaseID, m.PartID, m.UserName, u.User_FName, u.User_LName, m.StartDate, m.EndDate "
                 "FROM KX_Project_Phase_Part_Members m JOIN vw_ELQ_KX_Users u ON u.UserName = m.UserName "
                 "WHERE m.ProjectID = ?",
                 req.projectId);
    if (req.phaseId > 0) q.append(" AND m.PhaseID = ?", req.phaseId);
    q.append(" ORDER BY m.PhaseID, m.PartID, u.User_LName, u.User_FName, m.UserName");
    return dbQuery(q, [&](const DbRow& r) {
               Assignment a;
               a.phaseId = r.integer(1);
               a.partId = r.integer(2);
               a.userName = r.text(3, 15);
               a.firstName = r.text(4, 50);
               a.lastName = r.text(5, 50);
               a.start = dateOf(r, 6);
               a.end = dateOf(r, 7);
               list[{a.phaseId, a.partId}].push_back(std::move(a));
           }) == 0;
}

// A number and a tab, as the plan lines separate their fields.
void appendField(std::string& line, long long value) {
    char buf[24];
    line.append(buf, std::to_chars(buf, buf + sizeof buf, value).ptr);
    line += '\t';
}

std::string cutName(std::string name) { return protocolField(truncateText(name, 40)); }

template <class Map, class Key>
int valueOr0(const Map& m, const Key& k) {
    auto it = m.find(k);
    return it == m.end() ? 0 : it->second;
}
}  // namespace

void sendPlanData(const PlannerRequest& req) {
    if (!req.haveProject) {
        sendNoProject();
        return;
    }
    outWrite("$new$\n");
    if (!mayReadPlan(req)) {
        reportProtocolError();
        return;
    }
    // Never below the stored stamp: a save stamps above the current second.
    long long stamp = std::max(static_cast<long long>(std::time(nullptr)),
                               static_cast<long long>(req.project.PlanSavedTime));

    std::vector<MemberInfo> members = getMemberInfo(req.projectId, req.phaseId, 0, false, 0, 0, "", "");
    std::map<std::string, std::vector<UserDay>> days;
    std::vector<PhaseInfo> phases = getPhaseInfo(req.projectId, req.phaseId, 0, 0, false, 0, 0, "", "");
    std::map<int, std::vector<PartRow>> parts;
    std::map<std::pair<int, int>, std::vector<Assignment>> assignments;
    PlanSums sums;
    if (!loadUserDays(req, days) || !loadParts(req, parts) || !loadAssignments(req, assignments) ||
        !loadPlanSums(req, sums)) {
        reportProtocolError();
        return;
    }

    outPrintf("$timestamp$\t%lld\n", stamp);
    for (const MemberInfo& m : members) {
        std::string line = "$user$\t" + protocolField(m.UserName) + "\t";
        auto it = days.find(m.UserName);
        if (it != days.end()) {
            line.reserve(line.size() + 16 * it->second.size() + 1);
            for (const UserDay& d : it->second) {
                appendField(line, d.day);
                appendField(line, d.working);
                appendField(line, d.planned);
            }
        }
        line += '\n';
        outWrite(line);
    }
    static const std::vector<PartRow> kNoParts;
    static const std::vector<Assignment> kNoAssignments;
    for (const PhaseInfo& ph : phases) {
        outPrintf("$row$\t%d\t-1\t\t", ph.PhaseID);
        outWrite(cutName(ph.name));
        outPrintf("\t%s\t%s\t%d\n", tmDateText(ph.StartDate).c_str(), tmDateText(ph.EndDate).c_str(),
                  valueOr0(sums.phase, ph.PhaseID));
        auto pit = parts.find(ph.PhaseID);
        for (const PartRow& p : pit == parts.end() ? kNoParts : pit->second) {
            outPrintf("$row$\t%d\t%d\t\t", p.phaseId, p.partId);
            outWrite(cutName(p.name));
            outPrintf("\t%s\t%s\t%d\n", p.start.c_str(), p.end.c_str(),
                      valueOr0(sums.part, std::make_pair(p.phaseId, p.partId)));
            auto ait = assignments.find({p.phaseId, p.partId});
            for (const Assignment& a : ait == assignments.end() ? kNoAssignments : ait->second) {
                outPrintf("$row$\t%d\t%d\t", a.phaseId, a.partId);
                outWrite(protocolField(a.userName));
                outWrite("\t");
                outWrite(protocolField(a.firstName));
                outWrite(" ");
                outWrite(protocolField(a.lastName));
                outPrintf("\t%s\t%s\t%d\t\n", a.start.c_str(), a.end.c_str(),
                          valueOr0(sums.assignment, PlanKey{a.phaseId, a.partId, a.userName}));
            }
        }
    }
    outWrite("$end$\n");
}

void sendCalendarLabels(const PlannerRequest& req) {
    if (!req.haveProject) {
        sendNoProject();
        return;
    }
    outWrite("$new$\n");
    if (!mayReadPlan(req)) {
        reportProtocolError();
        return;
    }
    outPrintf("%d\n", req.projectId);
    outWrite(tmDateText(req.project.ProjectStart) + "\n");
    outWrite(tmDateText(req.project.ProjectEnd) + "\n");
    outPrintf("%d\n%d\n", req.firstWeekDay, req.minimalDaysInWeek1);
    // Missing month or day names answer empty lines, so the count stays fixed.
    WordList months = getWords("Nurv_Months", false);
    for (size_t i = 0; i < 12; ++i) outWrite((i < months.size() ? protocolField(months[i].text) : "") + "\n");
    WordList dayNames = getWords("Nurv_Days", false);
    for (size_t i = 0; i < 7; ++i) outWrite((i < dayNames.size() ? protocolField(dayNames[i].text) : "") + "\n");
    for (unsigned id : {11u, 12u, 13u, 14u, 15u, 4u, 1u, 2u, 5u, 6u, 7u, 8u, 9u, 10u})
        outWrite(protocolField(getWord(id)) + "\n");
    outWrite("$end$\n");
}
