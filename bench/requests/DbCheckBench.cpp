// Reports the server transactions and the wall time of the database check run by an
// administrator, twice in a row (the first run mends what it can, the second
// finds the mended database). Every statement of the check runs in
// auto-commit, so the request's statements show as the server's committed
// and rolled-back transactions; the driver's release of each prepared
// statement counts as one more, and the connect and the session check are
// included. Run it with the environment of scripts/test.sh, with
// KX_TEST_TEMPLATE naming the database to check (e.g. one filled by
// kx_datagen --size large).
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "TestSupport.h"

using namespace kxtest;

namespace {
long transactions(const TestEnv& env) {
    return std::stol(env.value("SELECT xact_commit + xact_rollback FROM pg_stat_database WHERE datname = "
                               "current_database()"));
}
}  // namespace

TEST(DbCheckBench, Report) {
    TestEnv env("dbcheck_bench");
    std::string admin = env.login("bench_admin", 1);
    env.sql("UPDATE KX_Users SET ResultUnit = (SELECT MIN(ResultUnit) FROM KX_ResultUnit), UserGroupID = (SELECT "
            "MIN(UserGroupID) FROM KX_UserGroups) WHERE UserName = 'bench_admin'");
    std::printf("rows: %s time rows, %s projects, %s users\n", env.value("SELECT count(*) FROM NURV_TimeTable").c_str(),
                env.value("SELECT count(*) FROM KX_Project").c_str(), env.value("SELECT count(*) FROM KX_Users").c_str());
    for (int pass = 1; pass <= 2; ++pass) {
        long before = transactions(env);
        auto start = std::chrono::steady_clock::now();
        CgiResult r = env.post("KX_DbCheck", "Action=checkDatabase", admin);
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // The ended connection's counts reach the statistics shortly after it closes.
        std::this_thread::sleep_for(std::chrono::seconds(1));
        // One transaction is the reading query itself.
        long counted = transactions(env) - before - 1;
        std::string body = r.body();
        size_t forms = 0;
        for (size_t at = 0; (at = body.find("<form name=\"update", at)) != std::string::npos; ++at) ++forms;
        std::printf("check pass %d: %ld server transactions, %.2f s, %zu repair forms, %zu bytes of page\n", pass, counted, s,
                    forms, body.size());
    }
}
