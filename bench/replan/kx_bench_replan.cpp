// Times the re-planning of one user group's year on a large database and
// counts its statements; each run is rolled back, so the data stays as it was.
//
// Usage: kx_bench_replan DBNAME [YEAR] [REPEATS]
// Connects through the PostgreSQL ODBC driver (KX_ODBC_DRIVER, default the
// Debian path) with PGHOST, PGPORT and PGUSER, from a scratch folder that
// holds odbc.ini and config.ini.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "BenchSession.h"
#include "KX_Global.h"
#include "Replan.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: kx_bench_replan DBNAME [YEAR] [REPEATS]\n");
        return 2;
    }
    std::string db = argv[1];
    int year = argc > 2 ? std::atoi(argv[2]) : 2026;
    int repeats = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;

    BenchSession session("kx_bench_replan");
    if (!session.open(db)) return 1;

    // The group with the most users.
    int group = -1;
    must(dbQuery(sqlf("SELECT UserGroupID FROM KX_Users GROUP BY UserGroupID ORDER BY COUNT(*) DESC LIMIT 1"),
                 [&](const DbRow& r) { group = r.integer(1); }));
    std::vector<std::string> users;
    must(dbQuery(sqlf("SELECT UserName FROM KX_Users WHERE UserGroupID = ? ORDER BY UserName", group),
                 [&](const DbRow& r) { users.push_back(r.text(1, 15)); }));
    std::string from = std::to_string(year) + "-01-01", to = std::to_string(year) + "-12-31";
    int assignments = 0, planRows = 0;
    must(dbQueryInt(sqlf("SELECT COUNT(*) FROM KX_Project_Phase_Part_Members m JOIN KX_Users u ON u.UserName = m.UserName"
                         " WHERE u.UserGroupID = ? AND m.StartDate < ? AND m.EndDate > ?",
                         group, sqlDate(to), sqlDate(from)),
                    assignments));
    must(dbQueryInt(sqlf("SELECT COUNT(*) FROM KX_PlannedTime a JOIN KX_Users u ON u.UserName = a.UserName"
                         " WHERE u.UserGroupID = ?",
                         group),
                    planRows));
    std::printf("database %s: group %d with %zu users, %d assignments touching %d, %d plan rows of the group\n",
                db.c_str(), group, users.size(), assignments, year, planRows);

    double best = 1e30;
    long long statements = 0;
    int result = 0;
    for (int i = 0; i < repeats; ++i) {
        DbTransaction tx;
        long long before = dbStatementCount();
        auto t0 = std::chrono::steady_clock::now();
        result = replanAssignments(from, to, users);
        auto t1 = std::chrono::steady_clock::now();
        statements = dbStatementCount() - before;
        best = std::min(best, std::chrono::duration<double, std::milli>(t1 - t0).count());
        tx.rollback();
    }
    int newRows = 0;
    {
        DbTransaction tx;
        replanAssignments(from, to, users);
        must(dbQueryInt(sqlf("SELECT COUNT(*) FROM KX_PlannedTime a JOIN KX_Users u ON u.UserName = a.UserName"
                             " WHERE u.UserGroupID = ?",
                             group),
                        newRows));
        tx.rollback();
    }
    std::printf("replanAssignments %s..%s: result %d, %lld statements, best of %d: %.1f ms, %d plan rows after\n",
                from.c_str(), to.c_str(), result, statements, repeats, best, newRows);
    return session.finish();
}
