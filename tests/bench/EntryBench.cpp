// Reports the wall time of the test-only program answering a GET with no
// statement and with one statement (median of 20 runs each). Run it with the
// environment of scripts/test.sh (PGHOST, PGPORT, KX_TEST_TEMPLATE).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include <gtest/gtest.h>

#include "TestSupport.h"

using namespace kxtest;

namespace {
double medianMs(TestEnv& env, const std::string& query, int runs) {
    std::vector<double> ms;
    CgiRequest r;
    r.query = query;
    for (int i = 0; i < runs; ++i) {
        auto start = std::chrono::steady_clock::now();
        env.run(testBinDir() + "/KX_TestProbe", r);
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}
}  // namespace

TEST(EntryBench, Report) {
    TestEnv env("bench");
    medianMs(env, "Action=one", 3);  // warm up
    std::printf("entry, no statement:  %.2f ms (median of 20)\n", medianMs(env, "Action=none", 20));
    std::printf("entry, one statement: %.2f ms (median of 20)\n", medianMs(env, "Action=one", 20));
}
