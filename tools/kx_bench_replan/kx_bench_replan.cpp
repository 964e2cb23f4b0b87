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
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "KX_Global.h"
#include "Replan.h"

namespace {

std::string envOr(const char* name, const char* fallback) {
    const char* v = std::getenv(name);
    return v && *v ? v : fallback;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: kx_bench_replan DBNAME [YEAR] [REPEATS]\n");
        return 2;
    }
    std::string db = argv[1];
    int year = argc > 2 ? std::atoi(argv[2]) : 2026;
    int repeats = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;

    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("kx_bench_replan_" + std::to_string(::getpid()));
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
    sessionUser().Language = "EN";
    sessionUser().User_Role = 1;
    outCapture(true);

    // The group with the most users.
    int group = -1;
    dbQuery(sqlf("SELECT UserGroupID FROM KX_Users GROUP BY UserGroupID ORDER BY COUNT(*) DESC LIMIT 1"),
            [&](const DbRow& r) { group = r.integer(1); });
    std::vector<std::string> users;
    dbQuery(sqlf("SELECT UserName FROM KX_Users WHERE UserGroupID = ? ORDER BY UserName", group),
            [&](const DbRow& r) { users.push_back(r.text(1, 15)); });
    std::string from = std::to_string(year) + "-01-01", to = std::to_string(year) + "-12-31";
    int assignments = 0, planRows = 0;
    dbQueryInt(sqlf("SELECT COUNT(*) FROM KX_Project_Phase_Part_Members m JOIN KX_Users u ON u.UserName = m.UserName"
                    " WHERE u.UserGroupID = ? AND m.StartDate < ? AND m.EndDate > ?",
                    group, sqlDate(to), sqlDate(from)),
               assignments);
    dbQueryInt(sqlf("SELECT COUNT(*) FROM KX_PlannedTime a JOIN KX_Users u ON u.UserName = a.UserName"
                    " WHERE u.UserGroupID = ?",
                    group),
               planRows);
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
        dbQueryInt(sqlf("SELECT COUNT(*) FROM KX_PlannedTime a JOIN KX_Users u ON u.UserName = a.UserName"
                        " WHERE u.UserGroupID = ?",
                        group),
                   newRows);
        tx.rollback();
    }
    std::printf("replanAssignments %s..%s: result %d, %lld statements, best of %d: %.1f ms, %d plan rows after\n",
                from.c_str(), to.c_str(), result, statements, repeats, best, newRows);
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
