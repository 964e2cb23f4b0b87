// Times the built project report over every project (registered, planned
// and remaining time and extras; no user, no period) and the week report of
// every running project, beside a plain SELECT SUM(RegTime) FROM
// NURV_TimeTable measured in the same run on the same connection settings.
// Each page is timed as a CGI process of its own (start, connection and a
// fresh database session included) and as served by a worker, which keeps
// its process and connection as the site runs the programs by default.
//
// Run it with the environment of scripts/test.sh and KX_TEST_TEMPLATE naming
// a database filled by kx_datagen --size large (the suite works on a copy).
// KX_BENCH_CGI_DIR runs the programs of another build folder; KX_BENCH_REPEATS
// sets how many runs each figure is the best of (default 3).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "BenchSession.h"
#include "KX_Global.h"
#include "TestSupport.h"

using namespace kxtest;

namespace {
using Fields = std::vector<std::pair<std::string, std::string>>;

double bestOf(int repeats, const std::function<void()>& fn) {
    double best = 1e30;
    for (int i = 0; i < repeats; ++i) {
        auto t0 = std::chrono::steady_clock::now();
        fn();
        best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    return best;
}

std::string program(const std::string& name) {
    const char* dir = std::getenv("KX_BENCH_CGI_DIR");
    return dir && *dir ? std::string(dir) + "/" + name + ".exe" : name;
}

int repeats() {
    const char* v = std::getenv("KX_BENCH_REPEATS");
    return v && std::atoi(v) > 0 ? std::atoi(v) : 3;
}
}  // namespace

TEST(DigestBench, AllProjects) {
    TestEnv env("digest_bench");
    std::string admin = env.login("bench_admin", 1);
    std::printf("database: %s time rows, %s projects, %s phases, %s parts, %s running projects\n",
                env.value("SELECT COUNT(*) FROM NURV_TimeTable").c_str(),
                env.value("SELECT COUNT(*) FROM KX_Project").c_str(),
                env.value("SELECT COUNT(*) FROM KX_Project_Phase").c_str(),
                env.value("SELECT COUNT(*) FROM KX_Project_Phase_Part").c_str(),
                env.value("SELECT COUNT(*) FROM KX_Project WHERE State IN (1, 2)").c_str());

    // The plain sum runs in this process through the programs' own ODBC
    // data source.
    std::filesystem::current_path(env.workDir());
    setenv("ODBCINI", env.path("odbc.ini").c_str(), 1);
    setenv("ODBCSYSINI", env.workDir().c_str(), 1);
    ASSERT_EQ(dbOpen(std::getenv("PGUSER") ? std::getenv("PGUSER") : "postgres", "", "kxtest"), 0);
    Sql plain = sqlf("SELECT SUM(RegTime) FROM NURV_TimeTable");
    auto plainSum = [&] {
        int v = 0;
        must(dbQueryInt(plain, v));
    };

    Fields all = {{"Search", "1"},        {"UsersChoice", "1"}, {"UsedTime", "1"}, {"PlannedTime", "1"},
                  {"RemainingTime", "1"}, {"Material", "1"},    {"UserName", "0"}};
    for (const std::string& id : env.rows("SELECT ProjectID FROM KX_Project ORDER BY ProjectID"))
        all.push_back({"ProjectID", id});
    // A page as a CGI process of its own, or as the site serves it by
    // default: by a worker that keeps its process and connection.
    auto page = [&](const std::string& name, const std::string& body, RunAs mode, size_t& bytes) {
        return [&env, &admin, name, body, mode, &bytes] {
            CgiRequest q;
            q.method = "POST";
            q.contentType = "application/x-www-form-urlencoded";
            q.body = body;
            q.cookie = admin;
            q.runAs = mode;
            CgiResult r = env.run(program(name), q);
            EXPECT_EQ(r.exitCode, 0);
            bytes = r.output.size();
        };
    };
    const std::string digestBody = formBody(all);
    const std::string weekBody = formBody({{"Search", "1"}, {"DateFrom", ""}, {"DateTo", ""}});
    size_t pageBytes = 0, weekBytes = 0, bareBytes = 0;
    auto digest = page("KX_ProjectDigest", digestBody, RunAs::Cgi, pageBytes);
    auto week = page("KX_WeekSheet", weekBody, RunAs::Cgi, weekBytes);
    auto digestWorker = page("KX_ProjectDigest", digestBody, RunAs::Worker, pageBytes);
    auto weekWorker = page("KX_WeekSheet", weekBody, RunAs::Worker, weekBytes);
    // A request that runs no report: the cost of starting a program.
    auto bare = page("KX_ProjectDigest", formBody({{"Top", "top"}}), RunAs::Cgi, bareBytes);

    const int n = repeats();
    plainSum();  // warm the cache
    digest();
    double tPlain = bestOf(n, plainSum);
    double tDigest = bestOf(n, digest);
    double tWeek = bestOf(n, week);
    double tBare = bestOf(n, bare);
    digestWorker();  // starts the workers
    weekWorker();
    double tDigestWorker = bestOf(n, digestWorker);
    double tWeekWorker = bestOf(n, weekWorker);
    tPlain = std::min(tPlain, bestOf(n, plainSum));
    std::printf("plain SELECT SUM(RegTime) FROM NURV_TimeTable %10.1f ms\n", tPlain);
    std::printf("project report, all projects (%zu bytes)      %10.1f ms  ratio %.2f\n", pageBytes, tDigest,
                tDigest / tPlain);
    std::printf("week report, all running projects (%zu bytes) %10.1f ms  ratio %.2f\n", weekBytes, tWeek,
                tWeek / tPlain);
    std::printf("bare request (start, session, top page)       %10.1f ms\n", tBare);
    std::printf("project report served by a worker             %10.1f ms  ratio %.2f\n", tDigestWorker,
                tDigestWorker / tPlain);
    std::printf("week report served by a worker                %10.1f ms  ratio %.2f\n", tWeekWorker,
                tWeekWorker / tPlain);
    dbClose();
}
