// Time sums per date, day, period and user.
//
// Each loader runs one statement: a UNION ALL of one grouped part per asked
// source (working time of the calendars, planned time, registered time with
// its debitable share in the same pass), sorted by the grouping columns, and
// merges its rows into period nodes in memory.
#include <algorithm>
#include <climits>
#include <map>
#include <tuple>

#include "Dates.h"
#include "LoadersSql.h"
#include "TimeLoaders.h"

using namespace loaders;

namespace {

// The conditions of a selection on the summed table a.
Sql userCondition(const TimeSelection& f) {
    Sql s;
    // A single user wins over the group and result-unit conditions, which are then not added.
    if (!noSingleUser(f.userName)) {
        s.append(" AND a.UserName = ?", f.userName);
        return s;
    }
    // Group and result unit are ANDed, so both must match when both are set.
    if (f.userGroupId >= 0) s.append(" AND a.UserName IN (SELECT UserName FROM KX_Users WHERE UserGroupID = ?)", f.userGroupId);
    if (!f.userResultUnit.empty())
        s.append(" AND a.UserName IN (SELECT UserName FROM KX_Users WHERE ResultUnit = ?)", f.userResultUnit);
    return s;
}

Sql projectCondition(const TimeSelection& f) {
    Sql s;
    // Only positive IDs filter; zero or less means all.
    if (f.projectId > 0) s.append(" AND a.ProjectID = ?", f.projectId);
    if (f.phaseId > 0) s.append(" AND a.PhaseID = ?", f.phaseId);
    if (f.partId > 0) s.append(" AND a.PartID = ?", f.partId);
    Sql attrs;
    if (f.projectGroup > 0) attrs.append(" AND p.ProjectGroup = ?", f.projectGroup);
    if (f.projectType > 0) attrs.append(" AND p.ProjectType = ?", f.projectType);
    if (f.customerId > 0) attrs.append(" AND p.CustomerID = ?", f.customerId);
    if (!f.projectResultUnit.empty()) attrs.append(" AND p.ResultUnit = ?", f.projectResultUnit);
    // The project attributes share one subselect; "1 = 1" lets every condition begin with AND.
    if (!attrs.empty()) s.append(" AND a.ProjectID IN (SELECT p.ProjectID FROM KX_Project p WHERE 1 = 1?)", attrs);
    return s;
}

// The text goes into the statement as SQL, not as a bound value, so only constant text of this
// file is passed through it.
Sql trusted(std::string_view text) {
    Sql s;
    s.appendTrusted(text);
    return s;
}

// The shape of a time statement: the columns after a.RegDate in the parts of
// planned and registered time (keys) and of working time (workingKeys), the
// grouping after a.RegDate of each, a join added to every part and the order.
struct TimeShape {
    std::string_view keys, keyGroup, workingKeys, workingGroup, join, orderBy;
};

// The UNION ALL of the asked parts. Columns: RegDate, the keys, then working,
// planned, registered and debitable minutes.
Sql timeStatement(const TimeSelection& f, TimeSources sources, const TimeShape& shape) {
    // Every part must have the same column count and types, so a sum a part lacks is filled with
    // 0.0.
    const Sql z = trusted("0.0");  // a column this part does not fill
    Sql keys = trusted(shape.keys), keyGroup = trusted(shape.keyGroup);
    Sql workingKeys = trusted(shape.workingKeys), workingGroup = trusted(shape.workingGroup);
    Sql join = trusted(shape.join);
    Sql users = userCondition(f), projects = projectCondition(f);
    Sql dates = dateRange("a.RegDate", f.dateFrom, f.dateTo);
    Sql s;
    auto unionAll = [&] {
        if (!s.empty()) s.append(" UNION ALL ");
    };
    if (sources.working) {
        unionAll();
        // Calendar rows have no project, so no project condition is applied and the working keys
        // stand in for the key columns.
        s.append("SELECT a.RegDate, ?, SUM(a.WorkingTime), ?, ?, ? FROM KX_UserCalendar a? WHERE 1 = 1??"
                 " GROUP BY a.RegDate?",
                 workingKeys, z, z, z, join, users, dates, workingGroup);
    }
    if (sources.planned) {
        unionAll();
        s.append("SELECT a.RegDate, ?, ?, SUM(a.PlannedTime), ?, ? FROM KX_PlannedTime a? WHERE 1 = 1???"
                 " GROUP BY a.RegDate?",
                 keys, z, z, z, join, users, dates, projects, keyGroup);
    }
    if (sources.registered || sources.debitable) {
        unionAll();
        // Registered and debitable minutes come from one pass over NURV_TimeTable; when only
        // debitable minutes are asked for, the registered column is 0.0.
        Sql reg = sources.registered ? trusted("SUM(a.RegTime)") : z;
        Sql deb = z, typeJoin;
        if (sources.debitable) {
            deb = trusted("SUM(CASE WHEN t.IsDebitable = 1 THEN a.RegTime ELSE 0 END)");
            // The LEFT JOIN keeps rows without a time type; their IsDebitable is NULL, so they
            // count as registered but not as debitable.
            typeJoin = trusted(" LEFT JOIN KX_TimeTypes t ON t.TimeTypeID = a.TimeTypeID");
        }
        s.append("SELECT a.RegDate, ?, ?, ?, ?, ? FROM NURV_TimeTable a?? WHERE 1 = 1??? GROUP BY a.RegDate?", keys,
                 z, z, reg, deb, join, typeJoin, users, dates, projects, keyGroup);
    }
    // The ORDER BY applies to the whole union; the loaders rely on rows arriving in date order for
    // PeriodCache and for day grouping.
    s.append(" ORDER BY ?", trusted(shape.orderBy));
    return s;
}

void addBaseSums(TimeSums& sums, const DbRow& r, int firstSumColumn) {
    // The four sum columns follow the keys in the order working, planned, registered, debitable.
    sums[kWorkingTime] += r.integer(firstSumColumn);
    sums[kPlannedTime] += r.integer(firstSumColumn + 1);
    sums[kRegisteredTime] += r.integer(firstSumColumn + 2);
    sums[kDebitableTime] += r.integer(firstSumColumn + 3);
}

// The period of a day value by mode, and a key that sorts periods in time.
struct Period {
    long long key = 0;
    int yearDay = 0, weekYear = 0, year = 0, month = 0, week = 0, day = 0;
};

Period computePeriod(long long dayValue, const PeriodRule& rule);

// Rows come sorted by date, so the last day's period serves the next row too.
struct PeriodCache {
    // LLONG_MIN is never a real day, so the first call always computes.
    long long day = LLONG_MIN;
    Period period;
};

Period periodOf(long long dayValue, const PeriodRule& rule, PeriodCache& cache) {
    if (dayValue != cache.day) {
        cache.period = computePeriod(dayValue, rule);
        cache.day = dayValue;
    }
    return cache.period;
}

Period computePeriod(long long dayValue, const PeriodRule& rule) {
    const int firstWeekDay = rule.firstWeekDay, minimalDays = rule.minimalDaysInWeek1;
    Period p;
    std::tm t = timeToTm(dayValue);
    int year = t.tm_year + 1900, month = t.tm_mon + 1;
    switch (rule.mode) {
    case kPeriodDay:
        p.year = year;
        p.month = month;
        p.day = t.tm_mday;
        p.yearDay = t.tm_yday;
        p.week = weekOfYear(dayValue, firstWeekDay, minimalDays);
        p.weekYear = weekYear(dayValue, p.week, firstWeekDay, minimalDays);
        // In day mode the key is the number of days since 1970.
        p.key = dayValue / 86400;
        break;
    case kPeriodWeek:
        p.week = weekOfYear(dayValue, firstWeekDay, minimalDays);
        p.weekYear = weekYear(dayValue, p.week, firstWeekDay, minimalDays);
        // A week number is below 100, so weekYear * 100 + week sorts weeks in time across years;
        // the month key works the same way.
        p.key = p.weekYear * 100LL + p.week;
        break;
    case kPeriodMonth:
        p.year = year;
        p.month = month;
        p.key = year * 100LL + month;
        break;
    // Any other mode groups by year.
    default:
        p.year = year;
        p.key = year;
        break;
    }
    return p;
}

template <class Node>
void setPeriod(Node& n, const Period& p) {
    n.yearDay = p.yearDay;
    n.weekYear = p.weekYear;
    n.year = p.year;
    n.month = p.month;
    n.week = p.week;
    n.day = p.day;
}

}  // namespace

int percentOf(int a, int b) {
    // A zero base gives 0 when both values are 0 and 999 otherwise; a = 30, b = 120 gives 25, and
    // 64-bit math keeps a * 100 from overflowing.
    if (b == 0) return a == 0 ? 0 : 999;
    return static_cast<int>(static_cast<long long>(a) * 100 / b);
}

void computeDifferences(TimeSums& s) {
    // Slots 1, 2, 4 and 8 are the loaded sums; the other slots are computed from them.
    const int w = s[1], p = s[2], r = s[4], d = s[8];
    s[3] = w - p;
    s[5] = w - r;
    s[6] = p - r;
    s[7] = percentOf(p, w);
    s[9] = w - d;
    s[10] = p - d;
    s[11] = percentOf(r, p);
    s[12] = r - d;
    s[13] = percentOf(r, w);
    s[14] = percentOf(d, w);
    s[15] = percentOf(d, r);
    s[16] = percentOf(d, p);
    s[17] = r - p;
}

DbResult getTimePerDate(const TimeSelection& selection, TimeSources sources, const PeriodRule& periods,
                        std::vector<PeriodSums>& list) {
    list.clear();
    if (!sources.any()) return DbOutcome::Done;
    // Working rows get project 999999999 and phase and part 0; sorting by date, project, phase and
    // part puts them after the project rows of the same date.
    Sql q = timeStatement(selection, sources,
                          {"a.ProjectID, a.PhaseID, a.PartID", ", a.ProjectID, a.PhaseID, a.PartID", "999999999, 0, 0",
                           "", "", "1, 2, 3, 4"});

    using Key = std::tuple<long long, int, int, int>;
    std::map<Key, PeriodSums> nodes;
    auto nodeFor = [&](const Period& p, int projectId, int phaseId, int partId) -> PeriodSums& {
        // A node is made once per period and project, phase and part, and its period fields are
        // set only on creation.
        auto [it, added] = nodes.try_emplace(Key{p.key, projectId, phaseId, partId});
        if (added) {
            it->second.ProjectID = projectId;
            it->second.PhaseID = phaseId;
            it->second.PartID = partId;
            setPeriod(it->second, p);
        }
        return it->second;
    };
    PeriodCache cache;
    DbResult read = query(q, [&](const DbRow& r) {
        Period p = periodOf(r.dayValue(1), periods, cache);
        int project = r.integer(2);
        if (project == kWorkingTimeProjectID) {
            // The day's working time also goes to every node of the period
            // that precedes the period's own working-time node.
            int working = r.integer(5);
            // The nodes of this period are scanned from its smallest key up to, but not including,
            // nodes whose project is the working-time ID.
            for (auto it = nodes.lower_bound(Key{p.key, INT_MIN, INT_MIN, INT_MIN});
                 it != nodes.end() && std::get<0>(it->first) == p.key && std::get<1>(it->first) < project; ++it)
                it->second.sums[kWorkingTime] += working;
        }
        // The working row also adds to its own node, keyed by the working-time project.
        addBaseSums(nodeFor(p, project, r.integer(3), r.integer(4)).sums, r, 5);
    });
    if (read.failed()) return read;

    list.reserve(nodes.size());
    for (auto& [key, node] : nodes) {
        // Differences are computed only after every row is summed, because they depend on the
        // totals of the period.
        computeDifferences(node.sums);
        list.push_back(node);
    }
    return DbOutcome::Done;
}

DbResult getTimePerDay(const TimeSelection& selection, TimeSources sources, std::vector<DaySums>& list) {
    list.clear();
    if (!sources.any()) return DbOutcome::Done;
    // A constant keys column gives every part the same shape.
    Sql q = timeStatement(selection, sources, {"0", "", "0", "", "", "1"});
    long long lastDay = LLONG_MIN;
    DbResult read = query(q, [&](const DbRow& r) {
        long long day = r.dayValue(1) / 86400;
        // Rows come sorted by date, so a change of day starts a new entry and each date appears
        // once; the sums start at column 3, after date and key.
        if (list.empty() || day != lastDay) {
            list.emplace_back();
            list.back().date = timeToTm(day * 86400);
            lastDay = day;
        }
        addBaseSums(list.back().sums, r, 3);
    });
    if (read.failed()) {
        // A failed read leaves no partial list.
        list.clear();
        return read;
    }
    for (DaySums& d : list) computeDifferences(d.sums);
    return DbOutcome::Done;
}

DbResult getTimePerUserProjectDay(const TimeSelection& f, TimeSources sources,
                                  std::vector<UserProjectDayMinutes>& list) {
    list.clear();
    if (!sources.any()) return DbOutcome::Done;
    Sql users = userCondition(f), projects = projectCondition(f);
    Sql dates = dateRange("a.RegDate", f.dateFrom, f.dateTo);
    // One part per source, one row per user: his rows of the span as arrays
    // of day numbers, projects and minutes in one order. A row per sum costs
    // the driver far more than the sum, and grouping by the user alone costs
    // the server less than by date, user and project; the sums per day and
    // project are added up here.
    Sql s;
    // Column 2 holds the source ID, which tells which sum a row carries; working time has no
    // project, so its projects are 0 and the project condition is dropped.
    auto part = [&](int source, const char* minutes, const char* from, bool byProject) {
        if (!s.empty()) s.append(" UNION ALL ");
        // Dates become day numbers by subtracting the epoch date on the server.
        s.append("SELECT a.UserName, ?, array_agg(CAST(a.RegDate AS DATE) - DATE '1970-01-01'), array_agg(?),"
                 " array_agg(?) FROM ? WHERE 1 = 1??? GROUP BY a.UserName",
                 source, trusted(byProject ? "a.ProjectID" : "0"), trusted(minutes), trusted(from), users, dates,
                 byProject ? projects : Sql());
    };
    if (sources.working) part(kWorkingTime, "a.WorkingTime", "KX_UserCalendar a", false);
    if (sources.planned) part(kPlannedTime, "a.PlannedTime", "KX_PlannedTime a", true);
    if (sources.registered) part(kRegisteredTime, "a.RegTime", "NURV_TimeTable a", true);
    if (sources.debitable)
        part(kDebitableTime, "CASE WHEN t.IsDebitable = 1 THEN a.RegTime ELSE 0 END",
             "NURV_TimeTable a LEFT JOIN KX_TimeTypes t ON t.TimeTypeID = a.TimeTypeID", true);
    struct Entry {
        long long day = 0, projectId = 0, minutes = 0;  // NULL counts as 0, as in a sum
    };
    std::vector<Entry> entries;
    DbResult read = query(s, [&](const DbRow& r) {
        // The three arrays of a row are read as text in full; only the user name is cut to 15
        // characters.
        const std::string userName = r.text(1, 15), dayList = r.text(3, std::string::npos),
                          projectList = r.text(4, std::string::npos), minuteList = r.text(5, std::string::npos);
        const int source = r.integer(2);
        ArrayText days(dayList), projectIds(projectList), minutes(minuteList);
        entries.clear();
        // The three arrays are read in step and reading stops at the end of the shortest one.
        for (Entry e; days.nextInteger(e.day) && projectIds.nextInteger(e.projectId) && minutes.nextInteger(e.minutes);)
            entries.push_back(e);
        auto sameSum = [](const Entry& a, const Entry& b) { return a.day == b.day && a.projectId == b.projectId; };
        // Sorting by day and project puts equal pairs next to each other, so each run below
        // becomes one entry.
        std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
            return a.day != b.day ? a.day < b.day : a.projectId < b.projectId;
        });
        for (size_t i = 0; i < entries.size();) {
            UserProjectDayMinutes& n = list.emplace_back();
            n.UserName = userName;
            n.ProjectID = static_cast<int>(entries[i].projectId);
            n.source = source;
            // Day numbers are turned back into day values in seconds.
            n.dayValue = entries[i].day * 86400;
            long long sum = 0;
            const Entry& first = entries[i];
            // A run is summed in 64 bits and then stored as int.
            for (; i < entries.size() && sameSum(entries[i], first); ++i) sum += entries[i].minutes;
            n.minutes = static_cast<int>(sum);
        }
    });
    // A failed read clears whatever the earlier rows added.
    if (read.failed()) list.clear();
    return read.failed() ? DbResult(DbOutcome::Failed) : DbResult(DbOutcome::Done);
}

DbResult anyTimePerDay(const TimeSelection& f, TimeSources sources, bool& found) {
    found = false;
    if (!sources.any()) return DbOutcome::Done;
    Sql users = userCondition(f), projects = projectCondition(f);
    Sql dates = dateRange("a.RegDate", f.dateFrom, f.dateTo);
    Sql any;
    auto exists = [&](const char* table, const Sql& more) {
        if (!any.empty()) any.append(" OR ");
        any.append("EXISTS (SELECT 1 FROM ? a WHERE 1 = 1??" "?)", SqlIdent{table}, users, dates, more);
    };
    if (sources.working) exists("KX_UserCalendar", Sql());
    if (sources.planned) exists("KX_PlannedTime", projects);
    // Registered and debitable time live in the same table, so one EXISTS covers both.
    if (sources.registered || sources.debitable) exists("NURV_TimeTable", projects);
    // The statement yields a row only when one of the EXISTS holds, so one round trip answers for
    // every source.
    DbResult read = query(sqlf("SELECT 1 WHERE ?", any), [&](const DbRow&) { found = true; });
    if (read.failed()) found = false;
    return read.failed() ? DbResult(DbOutcome::Failed) : DbResult(DbOutcome::Done);
}

TimeSources timeSourcesOf(int dimensionId) {
    // The base DimensionIDs each slot is computed from.
    static const int sources[18] = {0, 1, 2, 3, 4, 5, 6, 3, 8, 9, 10, 6, 12, 5, 9, 12, 10, 6};
    // IDs outside 1 to 17 load every source.
    return dimensionId >= 1 && dimensionId <= 17 ? TimeSources::ofBaseIds(sources[dimensionId]) : TimeSources::all();
}

DbResult loadUserTimeSums(const TimeSelection& selection, TimeSources sources, const PeriodRule& periods,
                          std::vector<UserPeriodSums>& list) {
    list.clear();
    if (!sources.any()) return DbOutcome::Done;
    const char* names = "u.User_LName, u.User_FName, a.UserName";
    // The names are both selected and grouped, so the working part and the other parts have the
    // same key columns.
    const char* group = ", u.User_LName, u.User_FName, a.UserName";
    Sql q = timeStatement(selection, sources,
                          {names, group, names, group, " JOIN ELQ_Users u ON u.UserName = a.UserName", "1, 4"});

    using Key = std::pair<long long, std::string>;
    std::map<Key, UserPeriodSums> nodes;
    PeriodCache cache;
    DbResult read = query(q, [&](const DbRow& r) {
        Period p = periodOf(r.dayValue(1), periods, cache);
        std::string user = r.text(4, 15);
        // One node per period and user; name fields are read only from the row that creates the
        // node.
        auto [it, added] = nodes.try_emplace(Key{p.key, user});
        UserPeriodSums& n = it->second;
        if (added) {
            n.UserName = user;
            n.User_LName = r.text(2, 50);
            n.User_FName = r.text(3, 50);
            setPeriod(n, p);
        }
        addBaseSums(n.sums, r, 5);
    });
    if (read.failed()) return read;
    list.reserve(nodes.size());
    for (auto& [key, node] : nodes) {
        computeDifferences(node.sums);
        // The node is moved out because the map is discarded when the function returns.
        list.push_back(std::move(node));
    }
    return DbOutcome::Done;
}
