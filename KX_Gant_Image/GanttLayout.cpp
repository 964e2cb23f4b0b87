// Gantt rows, sizes and palette; the planned minutes behind the users' rows.
#include <algorithm>
#include <climits>
#include <functional>
#include <tuple>

#include "ChartFont.h"
#include "Dates.h"
#include "Db.h"
#include "GanttImage.h"
#include "Template.h"
#include "TimeLoaders.h"
#include "Words.h"

bool isEmptyDate(const std::tm& t) { return tmDateText(t).empty(); }

namespace {
long long secondsOf(const std::tm& t) { return isEmptyDate(t) ? 0 : tmToSeconds(t); }

int daysBetween(const std::tm& start, const std::tm& end) {
    return static_cast<int>((secondsOf(end) - secondsOf(start)) / 86400);
}

GanttRow makeRow(std::string name, GanttRowType type, const std::tm& start, const std::tm& end, int minutes, int show) {
    GanttRow r;
    r.name = std::move(name);
    r.type = type;
    r.start = start;
    r.end = end;
    r.days = daysBetween(start, end);
    r.minutes = minutes;
    r.show = show;
    return r;
}

void finishRows(GanttImage& g, bool emptyLabelCell) {
    g.rowCount = static_cast<int>(g.rows.size());
    g.maxLabelLength = 0;
    for (const GanttRow& r : g.rows) g.maxLabelLength = std::max(g.maxLabelLength, static_cast<int>(r.name.size()));
    if (g.rows.empty() && emptyLabelCell) g.maxLabelLength = 3 * kGanttCharWidth + 2 * g.margin + g.lineWidth;
}

// Day value of a window limit; open limits as the extremes.
long long limitOf(std::string_view date, long long open) {
    return date.empty() ? open : dateTextToTime(date);
}
}  // namespace

int pixelsPerDayOf(int viewType) {
    switch (viewType) {
    case kGanttDays: return 14;
    case kGanttWeeks: return 2;
    case kGanttMonths: return 1;
    default: return 2;
    }
}

void initGanttImage(GanttImage& g, int viewType, std::string_view kind) {
    g.image.reset();
    g.width = g.height = 300;
    g.transparentBackground = 0;
    g.headerHeight = 30;
    g.fontName = "arial";
    g.fontFile = findChartFont(g.fontName);
    g.fontSize = 8.0;
    g.calendarFontSize = 7.5;
    const bool plan = kind == "ProjectPlan";
    auto set = [](GanttColor& c, int r, int gr, int b) { c = GanttColor{0, r, gr, b}; };
    set(g.background, 255, 255, 255);
    set(g.header, 184, 184, 184);
    plan ? set(g.phaseBand, 224, 224, 224) : set(g.phaseBand, 200, 200, 200);
    set(g.phaseBar, 154, 154, 154);
    plan ? set(g.partBand, 255, 255, 255) : set(g.partBand, 224, 224, 224);
    set(g.partBar, 184, 184, 184);
    set(g.gridLine, 184, 184, 184);
    set(g.black, 0, 0, 0);
    set(g.text, 0, 0, 0);
    set(g.red, 244, 0, 0);
    set(g.userBand, 255, 255, 255);
    set(g.userBar, 181, 13, 55);
    g.rows.clear();
    g.rowCount = 0;
    g.maxLabelLength = 0;
    g.labelLimit = 50;
    g.margin = 1;
    g.lineWidth = 1;
    g.labelWidth = g.dateWidth = g.endDateWidth = g.chartWidth = 0;
    g.days = 0;
    g.pixelsPerDay = pixelsPerDayOf(viewType);
    g.rightSpace = 0;
    g.hoursWidth = 0;
    g.start = std::tm{};
    g.end = std::tm{};
}

// --- planned minutes ---------------------------------------------------------

namespace {
// The planned minutes of the projects a condition on a (KX_PlannedTime)
// chooses, summed per project, phase, part, user and day.
DbResult loadPlanned(Sql where, int projectGroup, int projectType, int customerId, std::string_view resultUnit,
                 std::string_view userName, std::string_view dateFrom, std::string_view dateTo,
                 const std::function<void(int projectId, int phaseId, int partId, PlannedMinutes::Entry)>& add) {
    if (!userName.empty() && userName != "X") where.append(" AND a.UserName = ?", userName);
    if (!dateFrom.empty() && !dateTo.empty())
        where.append(" AND a.RegDate >= ? AND a.RegDate <= ?", sqlDate(dateFrom), sqlDate(dateTo));
    Sql attrs;
    if (projectGroup > 0) attrs.append(" AND p.ProjectGroup = ?", projectGroup);
    if (projectType > 0) attrs.append(" AND p.ProjectType = ?", projectType);
    if (customerId > 0) attrs.append(" AND p.CustomerID = ?", customerId);
    if (!resultUnit.empty()) attrs.append(" AND p.ResultUnit = ?", resultUnit);
    if (!attrs.empty()) where.append(" AND a.ProjectID IN (SELECT p.ProjectID FROM KX_Project p WHERE 1 = 1?)", attrs);
    return dbQuery(sqlf("SELECT a.ProjectID, a.PhaseID, a.PartID, a.UserName, a.RegDate, SUM(a.PlannedTime)"
                        " FROM KX_PlannedTime a? GROUP BY a.ProjectID, a.PhaseID, a.PartID, a.UserName, a.RegDate",
                        where),
                   [&](const DbRow& r) {
                       add(r.integer(1), r.integer(2), r.integer(3),
                           PlannedMinutes::Entry{r.dayValue(5), r.text(4, 15), r.integer(6)});
                   });
}
}  // namespace

DbResult PlannedMinutes::load(int projectId, int projectGroup, int projectType, int customerId,
                              std::string_view resultUnit, std::string_view userName, std::string_view dateFrom,
                              std::string_view dateTo, PlannedMinutes& out) {
    out = PlannedMinutes();
    DbResult r = loadPlanned(sqlf(" WHERE a.ProjectID = ?", projectId), projectGroup, projectType, customerId,
                             resultUnit, userName, dateFrom, dateTo,
                             [&](int, int phaseId, int partId, Entry entry) { out.add(phaseId, partId, std::move(entry)); });
    if (r.failed()) out = PlannedMinutes();
    return r;
}

DbResult PlannedMinutes::loadOf(const std::vector<int>& projectIds, int projectGroup, int projectType, int customerId,
                                std::string_view resultUnit, std::string_view userName, std::string_view dateFrom,
                                std::string_view dateTo, std::map<int, PlannedMinutes>& out) {
    out.clear();
    if (projectIds.empty()) return DbResult(DbOutcome::Done);
    PlannedMinutes* last = nullptr;
    int lastId = 0;
    DbResult r = loadPlanned(sqlf(" WHERE a.ProjectID IN (?)", sqlJoinNumbers(projectIds)), projectGroup, projectType,
                             customerId, resultUnit, userName, dateFrom, dateTo,
                             [&](int projectId, int phaseId, int partId, Entry entry) {
                                 if (!last || projectId != lastId) {
                                     last = &out[projectId];
                                     lastId = projectId;
                                 }
                                 last->add(phaseId, partId, std::move(entry));
                             });
    if (r.failed()) out.clear();
    return r;
}

int PlannedMinutes::sum(int phaseId, int partId, std::string_view userName, std::string_view dateFrom,
                        std::string_view dateTo) const {
    const long long from = limitOf(dateFrom, LLONG_MIN), to = limitOf(dateTo, LLONG_MAX);
    const bool anyUser = userName.empty() || userName == "X";
    int total = 0;
    auto first = byPart_.lower_bound({phaseId, partId > 0 ? partId : INT_MIN});
    for (auto it = first; it != byPart_.end() && it->first.first == phaseId; ++it) {
        if (partId > 0 && it->first.second != partId) break;
        for (const Entry& e : it->second)
            if (e.day >= from && e.day <= to && (anyUser || e.userName == userName)) total += e.minutes;
    }
    return total;
}

std::optional<std::pair<long long, long long>> PlannedMinutes::plannedDays(int phaseId, int partId,
                                                                           std::string_view userName,
                                                                           std::string_view dateFrom,
                                                                           std::string_view dateTo) const {
    auto it = byPart_.find({phaseId, partId});
    if (it == byPart_.end()) return std::nullopt;
    const long long from = limitOf(dateFrom, LLONG_MIN), to = limitOf(dateTo, LLONG_MAX);
    std::optional<std::pair<long long, long long>> days;
    for (const Entry& e : it->second) {
        if (e.minutes <= 0 || e.day < from || e.day > to || e.userName != userName) continue;
        if (!days) days = std::pair<long long, long long>(e.day, e.day);
        days->first = std::min(days->first, e.day);
        days->second = std::max(days->second, e.day);
    }
    return days;
}

int sumRowTime(const TimeSelection& projects, const PeriodRule& periods, int phaseId, int partId) {
    int total = 0;
    std::vector<PeriodSums> sums;
    if (getTimePerDate(projects, {.planned = true}, periods, sums).failed()) return -1;
    for (const PeriodSums& p : sums)
        if (p.PhaseID == phaseId && (partId == 0 || p.PartID == partId)) total += p.sums[kPlannedTime];
    return total;
}

// --- project tree ------------------------------------------------------------

bool loadGanttProject(ProjectInfo& project, bool withMembers) { return loadGanttProjects({&project}, withMembers); }

bool loadGanttProjects(const std::vector<ProjectInfo*>& projects, bool withMembers) {
    if (projects.empty()) return true;
    std::vector<int> ids;
    std::map<int, ProjectInfo*> byId;
    for (ProjectInfo* p : projects) {
        ids.push_back(p->ProjectID);
        byId[p->ProjectID] = p;
        p->phases.clear();
    }
    std::map<std::pair<int, int>, PhaseInfo*> phases;
    std::vector<PhaseInfo> phaseList;
    std::vector<PartInfo> partList;
    if (getPhaseInfoOf(ids, {}, phaseList).failed() || getPartInfoOf(ids, {}, partList).failed()) return false;
    for (PhaseInfo& ph : phaseList) {
        auto it = byId.find(ph.ProjectID);
        if (it == byId.end()) continue;
        it->second->phases.push_back(std::move(ph));
    }
    // The phases stay where they are from here on.
    for (ProjectInfo* p : projects)
        for (PhaseInfo& ph : p->phases) phases[{p->ProjectID, ph.PhaseID}] = &ph;
    for (PartInfo& part : partList)
        if (auto it = phases.find({part.ProjectID, part.PhaseID}); it != phases.end())
            it->second->parts.push_back(std::move(part));
    if (!withMembers) return true;
    std::map<std::tuple<int, int, int>, PartInfo*> byPart;
    for (ProjectInfo* p : projects)
        for (PhaseInfo& ph : p->phases)
            for (PartInfo& part : ph.parts) byPart[{p->ProjectID, part.PhaseID, part.PartID}] = &part;
    return dbQuery(sqlf("SELECT m.ProjectID, m.PhaseID, m.PartID, m.UserName, v.User_FName, v.User_LName, m.StartDate,"
                 " m.EndDate FROM KX_Project_Phase_Part_Members m JOIN vw_ELQ_KX_Users v ON v.UserName = m.UserName"
                 " WHERE m.ProjectID IN (?) ORDER BY m.ProjectID, m.PhaseID, m.PartID, v.User_LName, v.User_FName",
                 sqlJoinNumbers(ids)),
            [&](const DbRow& r) {
                auto it = byPart.find({r.integer(1), r.integer(2), r.integer(3)});
                if (it == byPart.end()) return;
                MemberInfo& m = it->second->members.emplace_back();
                m.UserName = r.text(4, 15);
                m.User_FName = r.text(5, 50);
                m.User_LName = r.text(6, 50);
                if (!r.isNull(7)) m.StartDate = timestampToTm(r.timestamp(7));
                if (!r.isNull(8)) m.EndDate = timestampToTm(r.timestamp(8));
            }).done();
}

// --- rows --------------------------------------------------------------------

void buildStaffRowsFrom(GanttImage& g, const ProjectInfo& project, const PlannedMinutes& planned,
                        std::string_view userName, const std::string& displayName, std::string_view dateFrom,
                        std::string_view dateTo, int showPhase, int showActivity) {
    const bool period = !dateFrom.empty() && !dateTo.empty();
    g.start = period ? parseDate(dateFrom) : project.ProjectStart;
    g.end = period ? parseDate(dateTo) : project.ProjectEnd;
    const bool allUsers = userName == "-1";
    const std::string_view sumUser = allUsers ? std::string_view("X") : userName;
    g.rows.clear();
    auto cut = [&](std::string text) { return truncateText(text, g.labelLimit); };
    auto window = [&](const std::tm& start, const std::tm& end) {
        return period ? std::pair<std::string, std::string>(dateFrom, dateTo)
                      : std::pair<std::string, std::string>(tmDateText(start), tmDateText(end));
    };
    for (const PhaseInfo& phase : project.phases) {
        auto [from, to] = window(phase.StartDate, phase.EndDate);
        int minutes = planned.sum(phase.PhaseID, 0, sumUser, from, to);
        if (showPhase == 1 || minutes > 0)
            g.rows.push_back(makeRow(cut(phase.name), kGanttPhaseRow, phase.StartDate, phase.EndDate, minutes,
                                     minutes == 0 && showPhase == 0 ? 0 : 1));
        for (const PartInfo& part : phase.parts) {
            auto [pFrom, pTo] = window(part.StartDate, part.EndDate);
            minutes = planned.sum(phase.PhaseID, part.PartID, sumUser, pFrom, pTo);
            if (showActivity != 1 && minutes <= 0) continue;
            const int show = minutes == 0 && showActivity == 0 ? 0 : 1;
            g.rows.push_back(makeRow(cut(part.name), kGanttPartRow, part.StartDate, part.EndDate, minutes, show));
            // A user's bar covers his own planned days on the part, not the
            // part's span; without planned minutes there he has no bar.
            auto ownDays = [&](std::string_view user, std::tm& start, std::tm& end) {
                start = end = std::tm{};
                if (auto days = planned.plannedDays(phase.PhaseID, part.PartID, user, pFrom, pTo)) {
                    start = timeToTm(days->first);
                    end = timeToTm(days->second);
                }
            };
            std::tm start{}, end{};
            if (!allUsers) {
                ownDays(userName, start, end);
                g.rows.push_back(makeRow(cut(displayName), kGanttUserRow, start, end, minutes, show));
                continue;
            }
            for (const MemberInfo& m : part.members) {
                int userMinutes = planned.sum(phase.PhaseID, part.PartID, m.UserName, pFrom, pTo);
                if (showActivity != 1 && userMinutes <= 0) continue;
                std::string name = m.User_FName.empty() && m.User_LName.empty()
                                       ? std::string()
                                       : m.User_FName + " " + m.User_LName;
                ownDays(m.UserName, start, end);
                GanttRow r = makeRow(cut(name), kGanttUserRow, start, end, userMinutes,
                                     userMinutes == 0 && showActivity == 0 ? 0 : 1);
                r.userName = m.UserName;
                r.firstName = m.User_FName;
                r.lastName = m.User_LName;
                g.rows.push_back(std::move(r));
            }
        }
    }
    finishRows(g, true);
}

int buildPlanGanttRows(GanttImage& g, const ProjectInfo& project, int days) {
    g.days = days;
    g.start = project.ProjectStart;
    g.end = project.ProjectEnd;
    g.rows.clear();
    for (const PhaseInfo& phase : project.phases) {
        g.rows.push_back(makeRow(phase.name, kGanttPhaseRow, phase.StartDate, phase.EndDate, 0, 0));
        for (const PartInfo& part : phase.parts)
            g.rows.push_back(makeRow(part.name, kGanttPartRow, part.StartDate, part.EndDate, 0, 0));
    }
    finishRows(g, false);
    return g.rowCount;
}

// --- bounds ------------------------------------------------------------------

int ganttBoundedView(int viewType, int days) {
    while (viewType >= kGanttDays && viewType < kGanttMonths &&
           static_cast<long long>(days) * pixelsPerDayOf(viewType) > kGanttChartWidth)
        ++viewType;
    return viewType;
}

int ganttBoundedDays(int viewType, int days) {
    return std::min(days, std::max(1, kGanttMonthsWidth / pixelsPerDayOf(viewType)));
}

int ganttRowImages(int rowCount) { return std::max(1, (rowCount + kGanttRowsPerImage - 1) / kGanttRowsPerImage); }

void selectGanttRows(GanttImage& g, const std::vector<GanttRow>& all, int k) {
    const size_t first = std::min(all.size(), static_cast<size_t>(std::max(k, 0)) * kGanttRowsPerImage);
    const size_t last = std::min(all.size(), first + kGanttRowsPerImage);
    const int labelLength = g.maxLabelLength;
    g.rows.assign(all.begin() + static_cast<std::ptrdiff_t>(first), all.begin() + static_cast<std::ptrdiff_t>(last));
    g.rowCount = static_cast<int>(g.rows.size());
    g.maxLabelLength = labelLength;
}

// --- size and palette --------------------------------------------------------

void sizeGanttImage(GanttImage& g, int viewType) {
    const int rowHeight = kGanttCharHeight + 2 * g.margin;
    g.height = g.headerHeight + g.rowCount * rowHeight;
    if (g.rowCount > 0) g.height += (g.rowCount + 1) * g.lineWidth;
    // Every image gets its own widths, also one without rows.
    g.labelWidth = (g.maxLabelLength + 3) * kGanttCharWidth + (g.lineWidth + g.margin) * 2;
    g.dateWidth = g.endDateWidth = g.lineWidth + 2 * g.margin + 10 * kGanttCharWidth;
    g.chartWidth = g.days * g.pixelsPerDay;
    g.rightSpace = 0;
    const int endDay = g.end.tm_mday;
    if (endDay > 23 || endDay < 5) {
        if (viewType == kGanttWeeks) g.rightSpace = 5 * kGanttCharWidth - 2;
        else if (viewType == kGanttMonths) g.rightSpace = 20 * g.pixelsPerDay;
    }
    g.width = g.labelWidth + g.hoursWidth + g.dateWidth + g.endDateWidth + g.chartWidth + g.rightSpace;
}

void allocGanttColor(gdImagePtr image, GanttColor& c) { c.index = gdImageColorAllocate(image, c.red, c.green, c.blue); }

void allocGanttPalette(gdImagePtr image, GanttImage& g) {
    for (GanttColor* c : {&g.background, &g.header, &g.phaseBand, &g.phaseBar, &g.partBand, &g.partBar, &g.gridLine,
                          &g.black, &g.text, &g.red, &g.userBand, &g.userBar})
        allocGanttColor(image, *c);
}

int createGanttImage(GanttImage& g, int viewType) {
    sizeGanttImage(g, viewType);
    g.image.reset(g.width > 0 && g.height > 0 ? gdImageCreate(g.width, g.height) : nullptr);
    if (!g.image) return -1;
    allocGanttPalette(g.image.get(), g);
    if (g.transparentBackground == 1) gdImageColorTransparent(g.image.get(), g.background.index);
    return 0;
}

// --- names -------------------------------------------------------------------

const std::string& getGanttMonthName(int month) {
    static const std::string none;
    if (month < 0 || month > 11) return none;
    return getWord(static_cast<unsigned>(26 + month));
}

DbResult getGanttUserName(std::string_view userName, std::string& name) {
    name.clear();
    return dbQuery(sqlf("SELECT User_FName, User_LName FROM vw_ELQ_KX_Users WHERE UserName = ?", userName),
                   [&](const DbRow& r) {
                       if (name.empty()) name = r.text(1, 50) + " " + r.text(2, 50);
                   });
}

// --- weeks -------------------------------------------------------------------

long long ganttChartStart(long long start, int firstWeekDay) {
    std::tm t = timeToTm(start);
    int back = ((t.tm_wday - firstWeekDay) % 7 + 7) % 7;
    return start - back * 86400LL;
}

int ganttWeeks(long long chartStart, long long end) {
    long long weeks = (end - chartStart) / 604800 + 1;
    return weeks < 1 ? 1 : static_cast<int>(std::min<long long>(weeks, 100000));
}
