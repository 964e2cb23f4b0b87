// The read side of the plan protocol: plan data (Code 1) and calendar
// labels (Code 3). The plan data is read set-wise, in two statements
// whatever the size of the project: the members with their days, and the
// rows of the plan (phases, parts, assignments and planned sums). The
// answer's lines are built first and written at once.
#include <algorithm>
#include <charconv>
#include <ctime>
#include <tuple>

#include "BarPlanner.h"
#include "LoadersSql.h"

namespace {

struct UserDay {
    long long day = 0;
    int working = 0;
    int planned = 0;
};

Sql dateRange(std::string_view column, const std::string& from, const std::string& to) {
    Sql s;
    SqlIdent c = sqlIdent(column);
    if (!from.empty()) s.append(" AND ? >= ?", c, sqlDate(from));
    if (!to.empty()) s.append(" AND ? <= ?", c, sqlDate(to));
    return s;
}

// Adds the days of two arrays "{day,...}" (days since 1970) and "{minutes,...}"
// to list, the minutes as working or as planned time.
void readDays(std::string_view days, std::string_view minutes, bool planned, std::vector<UserDay>& list) {
    ArrayText day(days), minute(minutes);
    long long d = 0, m = 0;
    while (day.nextInteger(d) && minute.nextInteger(m)) {
        UserDay u;
        u.day = d;
        (planned ? u.planned : u.working) = static_cast<int>(m);
        list.push_back(u);
    }
}

bool byDay(const UserDay& a, const UserDay& b) { return a.day < b.day; }

// The member's days in the order of the days, the working and planned
// minutes of one day added up.
void appendDays(std::vector<UserDay>& working, std::vector<UserDay>& planned, ProtocolRow& out) {
    auto add = [&out](const UserDay& d) { out.number(d.day).number(d.working).number(d.planned); };
    if (!std::is_sorted(working.begin(), working.end(), byDay) ||
        !std::is_sorted(planned.begin(), planned.end(), byDay)) {
        working.insert(working.end(), planned.begin(), planned.end());
        planned.clear();
        std::stable_sort(working.begin(), working.end(), byDay);
    }
    // Both lists in order: merged by day, equal days added up.
    UserDay current;
    bool have = false;
    auto w = working.begin(), p = planned.begin();
    while (w != working.end() || p != planned.end()) {
        const bool takeWorking = p == planned.end() || (w != working.end() && w->day <= p->day);
        const UserDay& d = takeWorking ? *w++ : *p++;
        if (have && current.day == d.day) {
            current.working += d.working;
            current.planned += d.planned;
            continue;
        }
        if (have) add(current);
        current = d;
        have = true;
    }
    if (have) add(current);
}

// One "$user$" line per member of the level asked for, in the order of
// their names, with his working and planned minutes per day within the
// project's period (planned minutes of every project count). Each member's
// calendar and plan sums are read by his index ranges and come as arrays of
// days and of minutes, so that a year of 160 members is 160 rows and not
// 40,000; the two meet by day here.
bool appendMembers(const PlannerRequest& req, ProtocolLines& out) {
    std::string from = tmDateText(req.project.ProjectStart), to = tmDateText(req.project.ProjectEnd);
    Sql members;
    if (req.phaseId > 0)
        members.append("KX_Project_Phase_Members m ON m.UserName = v.UserName AND m.ProjectID = ? AND m.PhaseID = ?",
                       req.projectId, req.phaseId);
    else
        members.append("KX_Project_Members m ON m.UserName = v.UserName AND m.ProjectID = ?", req.projectId);
    Sql q = sqlf("SELECT v.UserName, c.days, c.minutes, p.days, p.minutes FROM vw_ELQ_KX_Users v JOIN ?,"
                 " LATERAL (SELECT array_agg(CAST(c.RegDate AS DATE) - DATE '1970-01-01') AS days,"
                 " array_agg(COALESCE(c.WorkingTime, 0)) AS minutes FROM KX_UserCalendar c"
                 " WHERE c.UserName = v.UserName?) c,"
                 " LATERAL (SELECT array_agg(CAST(t.RegDate AS DATE) - DATE '1970-01-01') AS days,"
                 " array_agg(t.P) AS minutes FROM (SELECT RegDate, COALESCE(SUM(PlannedTime), 0) AS P"
                 " FROM KX_PlannedTime WHERE UserName = v.UserName? GROUP BY RegDate) t) p"
                 " ORDER BY v.User_LName, v.User_FName, v.UserName",
                 members, dateRange("c.RegDate", from, to), dateRange("RegDate", from, to));
    std::vector<UserDay> working, planned;  // kept from member to member
    bool first = true;
    return dbQuery(q, [&](const DbRow& r) {
               // Room for every member's line, judged by the first one's
               // days: a line takes about twice its arrays of days.
               if (first) {
                   const size_t days = r.view(2, std::string::npos).size() + r.view(4, std::string::npos).size();
                   out.reserve(out.size() + r.resultRows() * (2 * days + 64));
                   first = false;
               }
               ProtocolRow line("\t", out);
               line.field("$user$").field(r.view(1, 15));
               working.clear();
               planned.clear();
               readDays(r.view(2, std::string::npos), r.view(3, std::string::npos), false, working);
               readDays(r.view(4, std::string::npos), r.view(5, std::string::npos), true, planned);
               appendDays(working, planned, line);
               line.empty().end();  // the line ends in a separator
           }).done();
}

// A plan row's date: "YYYY-MM-DD" of a day number, "" when not set.
std::string planDateText(const DbRow& r, int column) {
    std::string date;
    if (!r.isNull(column)) appendDayDate(date, r.integer(column));
    return date;
}

// A plan row's fields after its keys: the name, the start and the end.
struct RowTexts {
    std::string name, start, end;
};

struct PhaseRow {
    int phaseId = 0;
    RowTexts texts;
};

struct PartRow {
    int phaseId = 0, partId = 0;
    RowTexts texts;
};

struct AssignmentRow {
    int phaseId = 0, partId = 0;
    std::string userName;
    RowTexts texts;  // the name is "First Last"
};

struct PlanSum {
    int phaseId = 0, partId = 0;
    std::string userName;
    int minutes = 0;
};

// The rows of the plan: the phases (by Phase_Order), the parts of each
// phase (by Part_Order), the members on each part (by name) and the planned
// minutes per phase, part and member, each kind in its order. The lines
// are written with their sums when printed.
struct PlanRows {
    std::vector<PhaseRow> phases;
    std::vector<PartRow> parts;
    std::vector<AssignmentRow> assignments;
    std::vector<PlanSum> sums;
};

// A phase's or part's name as the plan shows it: read up to its width, then
// cut to 40 characters with "...".
std::string cutName(std::string_view name, size_t width) {
    std::string text(name.substr(0, width));
    return truncateText(text, 40);
}

// The kinds of the plan rows, the first column of their statement.
enum PlanRowKind : int { kPhaseRow = 0, kPartRow = 1, kMemberRow = 2, kSumRow = 3 };

// One statement for all four kinds, told apart by its first column, each
// kind with its own order keys.
bool loadPlanRows(const PlannerRequest& req, PlanRows& rows) {
    Sql phase, partPhase, memberPhase, sumPhase;
    if (req.phaseId > 0) {
        phase.append(" AND a.PhaseID = ?", req.phaseId);
        partPhase.append(" AND a.PhaseID = ?", req.phaseId);
        memberPhase.append(" AND m.PhaseID = ?", req.phaseId);
        sumPhase.append(" AND PhaseID = ?", req.phaseId);
    }
    Sql q = sqlf("SELECT 0, a.PhaseID, -1, NULL, NULL, NULL, ?, CAST(a.StartDate AS DATE) - DATE '1970-01-01',"
                 " CAST(a.EndDate AS DATE) - DATE '1970-01-01', CAST(NULL AS bigint), a.Phase_Order AS o1, a.PhaseID AS o2,"
                 " -1 AS o3 FROM KX_Project_Phase a LEFT JOIN KX_Phase k ON k.PhaseID = a.PhaseID"
                 " WHERE a.ProjectID = ??"
                 " UNION ALL SELECT 1, a.PhaseID, a.PartID, NULL, NULL, NULL, p.?,"
                 " CAST(a.StartDate AS DATE) - DATE '1970-01-01', CAST(a.EndDate AS DATE) - DATE '1970-01-01', NULL,"
                 " a.PhaseID, a.Part_Order, a.PartID FROM KX_Project_Phase_Part a"
                 " LEFT JOIN KX_Part p ON p.PartID = a.PartID WHERE a.ProjectID = ??"
                 " UNION ALL SELECT 2, m.PhaseID, m.PartID, m.UserName, u.User_FName, u.User_LName, NULL,"
                 " CAST(m.StartDate AS DATE) - DATE '1970-01-01', CAST(m.EndDate AS DATE) - DATE '1970-01-01', NULL,"
                 " m.PhaseID, m.PartID, -1 FROM KX_Project_Phase_Part_Members m"
                 " JOIN vw_ELQ_KX_Users u ON u.UserName = m.UserName WHERE m.ProjectID = ??"
                 " UNION ALL SELECT 3, PhaseID, PartID, UserName, NULL, NULL, NULL, NULL, NULL, SUM(PlannedTime),"
                 " NULL, NULL, NULL FROM KX_PlannedTime WHERE ProjectID = ?? GROUP BY PhaseID, PartID, UserName"
                 " ORDER BY 1, o1, o2, o3, 6, 5, 4",
                 loaders::nameColumn("k"), req.projectId, phase, languageColumn(), req.projectId, partPhase,
                 req.projectId, memberPhase, req.projectId, sumPhase);
    return dbQuery(q, [&](const DbRow& r) {
               const int kind = r.integer(1), phaseId = r.integer(2), partId = r.integer(3);
               switch (kind) {
               case kPhaseRow:
               case kPartRow: {
                   RowTexts texts{cutName(r.view(7, std::string::npos), kind == kPhaseRow ? 100 : 259), planDateText(r, 8),
                                  planDateText(r, 9)};
                   if (kind == kPhaseRow) rows.phases.push_back({phaseId, std::move(texts)});
                   else rows.parts.push_back({phaseId, partId, std::move(texts)});
                   break;
               }
               case kMemberRow: {
                   std::string name(r.view(5, 50));
                   name += ' ';
                   name += r.view(6, 50);
                   rows.assignments.push_back(
                       {phaseId, partId, std::string(r.view(4, 15)), {std::move(name), planDateText(r, 8), planDateText(r, 9)}});
                   break;
               }
               default:
                   rows.sums.push_back({phaseId, partId, std::string(r.view(4, 15)), r.integer(10)});
                   break;
               }
           }).done();
}

// The planned minutes of a phase, a part or a member on a part: the sums
// in order of phase, part and member, added up over the range that matches.
class PlanSums {
public:
    explicit PlanSums(std::vector<PlanSum>& sums) : sums_(sums) {
        std::sort(sums_.begin(), sums_.end(), [](const PlanSum& a, const PlanSum& b) {
            return std::tie(a.phaseId, a.partId, a.userName) < std::tie(b.phaseId, b.partId, b.userName);
        });
    }
    int phase(int phaseId) const {
        return add(std::equal_range(sums_.begin(), sums_.end(), phaseId, Less{}));
    }
    int part(int phaseId, int partId) const {
        return add(std::equal_range(sums_.begin(), sums_.end(), std::make_pair(phaseId, partId), Less{}));
    }
    int member(int phaseId, int partId, const std::string& user) const {
        return add(std::equal_range(sums_.begin(), sums_.end(), std::tie(phaseId, partId, user), Less{}));
    }

private:
    struct Less {
        bool operator()(const PlanSum& s, int phase) const { return s.phaseId < phase; }
        bool operator()(int phase, const PlanSum& s) const { return phase < s.phaseId; }
        bool operator()(const PlanSum& s, std::pair<int, int> k) const {
            return std::tie(s.phaseId, s.partId) < std::tie(k.first, k.second);
        }
        bool operator()(std::pair<int, int> k, const PlanSum& s) const {
            return std::tie(k.first, k.second) < std::tie(s.phaseId, s.partId);
        }
        using Key = std::tuple<const int&, const int&, const std::string&>;
        bool operator()(const PlanSum& s, const Key& k) const { return std::tie(s.phaseId, s.partId, s.userName) < k; }
        bool operator()(const Key& k, const PlanSum& s) const { return k < std::tie(s.phaseId, s.partId, s.userName); }
    };
    template <class Range>
    static int add(Range range) {
        int minutes = 0;
        for (auto it = range.first; it != range.second; ++it) minutes += it->minutes;
        return minutes;
    }
    std::vector<PlanSum>& sums_;
};
}  // namespace

void sendPlanData(const PlannerRequest& req) {
    if (!req.haveProject) {
        sendNoProject();
        return;
    }
    protocolBegin();
    if (!mayReadPlan(req)) {
        reportProtocolError();
        return;
    }
    // Never below the stored stamp: a save stamps above the current second.
    long long stamp = std::max(static_cast<long long>(std::time(nullptr)),
                               static_cast<long long>(req.project.PlanSavedTime));

    ProtocolLines out;
    ProtocolRow("\t", out).field("$timestamp$").number(stamp).end();
    PlanRows rows;
    if (!appendMembers(req, out) || !loadPlanRows(req, rows)) {
        reportProtocolError();
        return;
    }
    const PlanSums sums(rows.sums);
    // "$row$", the keys, the user (a phase's and a part's empty), the texts.
    auto line = [&out](int phaseId, int partId, std::string_view user, const RowTexts& t) {
        ProtocolRow row("\t", out);
        row.field("$row$").number(phaseId).number(partId).field(user).field(t.name).field(t.start).field(t.end);
        return row;
    };
    // Parts and members come in the order of their phase and part: each
    // phase's parts, and each part's members, are one run.
    for (const PhaseRow& ph : rows.phases) {
        line(ph.phaseId, -1, {}, ph.texts).number(sums.phase(ph.phaseId)).end();
        auto part = std::lower_bound(rows.parts.begin(), rows.parts.end(), ph.phaseId,
                                     [](const PartRow& p, int id) { return p.phaseId < id; });
        for (; part != rows.parts.end() && part->phaseId == ph.phaseId; ++part) {
            line(part->phaseId, part->partId, {}, part->texts).number(sums.part(part->phaseId, part->partId)).end();
            auto member = std::lower_bound(rows.assignments.begin(), rows.assignments.end(),
                                           std::make_pair(part->phaseId, part->partId),
                                           [](const AssignmentRow& a, const std::pair<int, int>& k) {
                                               return std::tie(a.phaseId, a.partId) < std::tie(k.first, k.second);
                                           });
            for (; member != rows.assignments.end() && member->phaseId == part->phaseId &&
                   member->partId == part->partId;
                 ++member) {
                line(member->phaseId, member->partId, member->userName, member->texts)
                    .number(sums.member(member->phaseId, member->partId, member->userName))
                    .empty()  // an assignment's line ends in a separator
                    .end();
            }
        }
    }
    protocolWrite(out);
    protocolEnd();
}

void sendCalendarLabels(const PlannerRequest& req) {
    if (!req.haveProject) {
        sendNoProject();
        return;
    }
    protocolBegin();
    if (!mayReadPlan(req)) {
        reportProtocolError();
        return;
    }
    protocolLine(std::to_string(req.projectId));
    protocolLine(tmDateText(req.project.ProjectStart));
    protocolLine(tmDateText(req.project.ProjectEnd));
    protocolLine(std::to_string(req.firstWeekDay));
    protocolLine(std::to_string(req.minimalDaysInWeek1));
    // Missing month or day names answer empty lines, so the count stays fixed.
    WordList months = getWords("Nurv_Months", false);
    for (size_t i = 0; i < 12; ++i) protocolLine(i < months.size() ? months[i].text : "");
    WordList dayNames = getWords("Nurv_Days", false);
    for (size_t i = 0; i < 7; ++i) protocolLine(i < dayNames.size() ? dayNames[i].text : "");
    for (unsigned id : {11u, 12u, 13u, 14u, 15u, 4u, 1u, 2u, 5u, 6u, 7u, 8u, 9u, 10u}) protocolLine(getWord(id));
    protocolEnd();
}
