// Reports the server transactions and the wall time of a year's salary
// export of all users (both file forms). Run it with the environment of
// scripts/test.sh, with KX_TEST_TEMPLATE naming the database to read (e.g.
// one filled by kx_datagen --size large).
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

TEST(PayrollBench, YearExport) {
    TestEnv env("payroll_bench");
    std::string admin = env.login("bench_admin", 1);
    env.sql("UPDATE KX_TimeTypes SET OnSalary = 1, TypeNumber = TimeTypeID % 1000");
    std::string year = env.value("SELECT extract(year FROM max(RegDate))::int FROM NURV_TimeTable");
    std::printf("rows: %s time rows, %s extras, %s users, year %s\n",
                env.value("SELECT count(*) FROM NURV_TimeTable").c_str(),
                env.value("SELECT count(*) FROM NURV_Extra").c_str(), env.value("SELECT count(*) FROM KX_Users").c_str(),
                year.c_str());
    for (const char* program : {"", "hogia"}) {
        env.sql(std::string("UPDATE KX_Settings SET SettingValue = '") + program +
                "' WHERE SettingName = 'SalaryProgram'; UPDATE KX_Settings SET SettingValue = '210000' WHERE "
                "SettingName = 'SalaryExportFileType'");
        long before = transactions(env);
        auto start = std::chrono::steady_clock::now();
        CgiResult r = env.post("KX_PayrollExport",
                               formBody({{"Search", "1"}, {"CreateSIE4", "1"}, {"FirstSelection", "1"},
                                         {"FromDate", year + "-01-01"}, {"ToDate", year + "-12-31"}}),
                               admin);
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        long counted = transactions(env) - before - 1;
        std::printf("export %s: %ld server transactions, %.2f s, page: %.80s\n", *program ? program : "SIE", counted, s,
                    r.body().c_str());
    }
}
