// Times the loaders on a large database beside a plain full-table sum of
// NURV_TimeTable measured in the same run.
//
// Usage: kx_bench_loaders DBNAME [REPEATS]
// Connects through the PostgreSQL ODBC driver (KX_ODBC_DRIVER, default the
// Debian path) with PGHOST, PGPORT and PGUSER, from a scratch folder that
// holds odbc.ini and config.ini. run.sh makes and fills the database.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "BenchSession.h"
#include "KX_Global.h"

namespace {

int queryInt(const char* sql) {
    int v = 0;
    Sql q;
    q.appendTrusted(sql);
    must(dbQueryInt(q, v));
    return v;
}

// The size of the list a loader read; a failed read ends the run.
template <class Row, class Load>
size_t sized(Load load) {
    std::vector<Row> rows;
    must(load(rows));
    return rows.size();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: kx_bench_loaders DBNAME [REPEATS]\n");
        return 2;
    }
    std::string db = argv[1];
    int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;

    BenchSession session("kx_bench_loaders");
    if (!session.open(db)) return 1;

    int rows = queryInt("SELECT COUNT(*) FROM NURV_TimeTable");
    int projects = queryInt("SELECT COUNT(*) FROM KX_Project");
    int largest = queryInt("SELECT ProjectID FROM NURV_TimeTable GROUP BY ProjectID ORDER BY COUNT(*) DESC LIMIT 1");
    int largestRows = 0;
    {
        Sql q = sqlf("SELECT COUNT(*) FROM NURV_TimeTable WHERE ProjectID = ?", largest);
        must(dbQueryInt(q, largestRows));
    }
    std::string someUser;
    must(dbQuery(sqlf("SELECT UserName FROM NURV_TimeTable WHERE RegDate >= '2026-11-01' AND RegDate <= '2026-11-30'"
                      " GROUP BY UserName ORDER BY COUNT(*) DESC LIMIT 1"),
                 [&](const DbRow& r) { someUser = r.text(1, 15); }));
    std::printf("database %s: %d time rows, %d projects; largest project %d (%d time rows); user %s\n", db.c_str(),
                rows, projects, largest, largestRows, someUser.c_str());

    Sql plain = sqlf("SELECT SUM(RegTime) FROM NURV_TimeTable");
    auto plainSum = [&] {
        int v = 0;
        must(dbQueryInt(plain, v));
    };
    timeIt(1, plainSum);  // warm the cache
    double tPlain = timeIt(repeats, plainSum);
    std::printf("\n%-62s %10s %8s %s\n", "call", "ms", "sum ms", "statements");
    std::printf("%-62s %10.1f %8s %s\n", "plain SELECT SUM(RegTime) FROM NURV_TimeTable", tPlain, "", "1");

    struct Case {
        const char* name;
        int statements;
        std::function<size_t()> run;
    };
    std::vector<Case> cases = {
        {"getProjectInfo all, time + cost -1 + price -1 + invoices", 5,
         [] {
             return sized<ProjectInfo>([](auto& out) {
                 return getProjectInfo({.withTime = true, .costKind = kRateOwn, .priceKind = kRateOwn,
                                        .withInvoices = true},
                                       out);
             });
         }},
        {"getProjectInfo all, time only", 2,
         [] { return sized<ProjectInfo>([](auto& out) { return getProjectInfo({.withTime = true}, out); }); }},
        {"getPhaseInfo largest project, time + cost + price", 4,
         [&] {
             return sized<PhaseInfo>([&](auto& out) {
                 return getPhaseInfo(
                     {.projectId = largest, .withTime = true, .costKind = kRateOwn, .priceKind = kRateOwn}, out);
             });
         }},
        {"getPartInfo largest project (all phases), time + cost + price", 4,
         [&] {
             return sized<PartInfo>([&](auto& out) {
                 return getPartInfo(
                     {.projectId = largest, .withTime = true, .costKind = kRateOwn, .priceKind = kRateOwn}, out);
             });
         }},
        {"getMemberInfo largest project, time + cost + price", 4,
         [&] {
             return sized<MemberInfo>([&](auto& out) {
                 return getMemberInfo(
                     {.projectId = largest, .withTime = true, .costKind = kRateOwn, .priceKind = kRateOwn}, out);
             });
         }},
        {"getProjectInfo largest project, all sums", 5,
         [&] {
             return sized<ProjectInfo>([&](auto& out) {
                 return getProjectInfo({.projectId = largest, .withTime = true, .costKind = kRateOwn,
                                        .priceKind = kRateOwn, .withInvoices = true},
                                       out);
             });
         }},
        {"getTimePerDate 2026, week mode, all sources", 1,
         [] {
             return sized<PeriodSums>([](auto& out) {
                 return getTimePerDate({.userName = "X", .dateFrom = "2026-01-01", .dateTo = "2026-12-31"},
                                       TimeSources::all(),
                                       {.mode = kPeriodWeek, .firstWeekDay = 1, .minimalDaysInWeek1 = 4}, out);
             });
         }},
        {"getTimePerDay one user 2026, working and planned", 1,
         [&] {
             return sized<DaySums>([&](auto& out) {
                 return getTimePerDay({.userName = someUser, .dateFrom = "2026-01-01", .dateTo = "2026-12-31"},
                                      {.working = true, .planned = true}, out);
             });
         }},
        {"getTimeRows one user, 2026-11", 1,
         [&] {
             std::vector<TimeRow> rows;
             getTimeRows(0, 0, 0, "2026-11-01", "2026-11-30", someUser, rows).dropped("the bench counts rows");
             return rows.size();
         }},
    };
    for (const Case& c : cases) {
        size_t n = 0;
        double t = timeIt(repeats, [&] { n = c.run(); });
        double tp = timeIt(repeats, plainSum);
        std::printf("%-62s %10.1f %8.1f %d (%zu records)\n", c.name, t, tp, c.statements, n);
    }
    return session.finish();
}
