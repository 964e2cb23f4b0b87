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
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "KX_Global.h"

namespace {

std::string envOr(const char* name, const char* fallback) {
    const char* v = std::getenv(name);
    return v && *v ? v : fallback;
}

// The best of repeats runs, in milliseconds.
double timeIt(int repeats, const std::function<void()>& fn) {
    double best = 1e30;
    for (int i = 0; i < repeats; ++i) {
        auto t0 = std::chrono::steady_clock::now();
        fn();
        auto t1 = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    return best;
}

int queryInt(const char* sql) {
    int v = 0;
    Sql q;
    q.appendTrusted(sql);
    dbQueryInt(q, v);
    return v;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: kx_bench_loaders DBNAME [REPEATS]\n");
        return 2;
    }
    std::string db = argv[1];
    int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;

    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("kx_bench_loaders_" + std::to_string(::getpid()));
    fs::create_directories(dir / "log");
    std::ofstream(dir / "odbc.ini") << "[kxbench]\nDriver = "
                                    << envOr("KX_ODBC_DRIVER", "/usr/lib/x86_64-linux-gnu/odbc/psqlodbca.so")
                                    << "\nServername = " << envOr("PGHOST", "/var/run/postgresql")
                                    << "\nPort = " << envOr("PGPORT", "5432") << "\nDatabase = " << db
                                    << "\nUsername = " << envOr("PGUSER", "postgres")
                                    << "\nConnSettings = SET client_encoding TO 'WIN1252'\nUseServerSidePrepare = 0\n";
    std::ofstream(dir / "odbcinst.ini") << "";
    std::ofstream(dir / "config.ini") << "LOGDIR " << (dir / "log").string() << "/\n";
    setenv("ODBCINI", (dir / "odbc.ini").c_str(), 1);
    setenv("ODBCSYSINI", dir.c_str(), 1);
    fs::current_path(dir);
    if (dbOpen(envOr("PGUSER", "postgres"), "", "kxbench") != 0) {
        std::fprintf(stderr, "cannot connect to %s\n", db.c_str());
        return 1;
    }
    dbmsName() = dbName();
    UserRecord& user = sessionUser();
    user.Language = "EN";
    user.User_Role = 1;
    outCapture(true);

    int rows = queryInt("SELECT COUNT(*) FROM NURV_TimeTable");
    int projects = queryInt("SELECT COUNT(*) FROM KX_Project");
    int largest = queryInt("SELECT ProjectID FROM NURV_TimeTable GROUP BY ProjectID ORDER BY COUNT(*) DESC LIMIT 1");
    int largestRows = 0;
    {
        Sql q = sqlf("SELECT COUNT(*) FROM NURV_TimeTable WHERE ProjectID = ?", largest);
        dbQueryInt(q, largestRows);
    }
    std::string someUser;
    dbQuery(sqlf("SELECT UserName FROM NURV_TimeTable WHERE RegDate >= '2026-11-01' AND RegDate <= '2026-11-30'"
                 " GROUP BY UserName ORDER BY COUNT(*) DESC LIMIT 1"),
            [&](const DbRow& r) { someUser = r.text(1, 15); });
    std::printf("database %s: %d time rows, %d projects; largest project %d (%d time rows); user %s\n", db.c_str(),
                rows, projects, largest, largestRows, someUser.c_str());

    Sql plain = sqlf("SELECT SUM(RegTime) FROM NURV_TimeTable");
    auto plainSum = [&] {
        int v = 0;
        dbQueryInt(plain, v);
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
         [] { return getProjectInfo(0, 0, 0, 0, 0, "", 0, "", 0, true, -1, -1, true, "", "").size(); }},
        {"getProjectInfo all, time only", 2,
         [] { return getProjectInfo(0, 0, 0, 0, 0, "", 0, "", 0, true, 0, 0, false, "", "").size(); }},
        {"getPhaseInfo largest project, time + cost + price", 4,
         [&] { return getPhaseInfo(largest, 0, 0, 0, true, -1, -1, "", "").size(); }},
        {"getPartInfo largest project (all phases), time + cost + price", 4,
         [&] { return getPartInfo(largest, 0, 0, 0, 0, true, -1, -1, "", "").size(); }},
        {"getMemberInfo largest project, time + cost + price", 4,
         [&] { return getMemberInfo(largest, 0, 0, true, -1, -1, "", "").size(); }},
        {"getProjectInfo largest project, all sums", 5,
         [&] { return getProjectInfo(largest, 0, 0, 0, 0, "", 0, "", 0, true, -1, -1, true, "", "").size(); }},
        {"getTimePerDate 2026, week mode, flags 15", 1,
         [] { return getTimePerDate(0, 0, 0, 0, "", "", -1, "X", "2026-01-01", "2026-12-31", 1, 15, 1, 4).size(); }},
        {"getTimePerDay one user 2026, flags 3", 1,
         [&] { return getTimePerDay(0, 0, 0, "", 0, 0, 0, "", -1, someUser, "2026-01-01", "2026-12-31", 3).size(); }},
        {"getTimeRows one user, 2026-11", 1,
         [&] { return getTimeRows(0, 0, 0, "2026-11-01", "2026-11-30", someUser).size(); }},
    };
    for (const Case& c : cases) {
        size_t n = 0;
        double t = timeIt(repeats, [&] { n = c.run(); });
        double tp = timeIt(repeats, plainSum);
        std::printf("%-62s %10.1f %8.1f %d (%zu records)\n", c.name, t, tp, c.statements, n);
    }
    outTakeBuffer();
    std::string errors;
    std::ifstream log(dir / "log" / "KX_sqllog.log");
    if (log) std::getline(log, errors, '\0');
    dbClose();
    fs::remove_all(dir);
    if (!errors.empty()) {
        std::fprintf(stderr, "SQL errors:\n%s\n", errors.c_str());
        return 1;
    }
    return 0;
}
