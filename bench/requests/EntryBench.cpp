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

// A large answer through a worker: the answer's own transport, with no
// statement behind it.
double answerMs(TestEnv& env, const std::string& cookie, int megabytes, int runs) {
    std::vector<double> ms;
    CgiRequest r;
    r.query = "Action=big&Size=" + std::to_string(megabytes * 1024 * 1024);
    r.runAs = RunAs::Worker;
    r.cookie = cookie;
    for (int i = 0; i < runs; ++i) {
        auto start = std::chrono::steady_clock::now();
        env.run(testBinDir() + "/KX_WorkerProbe", r);
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

TEST(EntryBench, Report) {
    TestEnv env("bench");
    medianMs(env, "Action=one", 3);  // warm up
    std::printf("entry, no statement:  %.2f ms (median of 20)\n", medianMs(env, "Action=none", 20));
    std::printf("entry, one statement: %.2f ms (median of 20)\n", medianMs(env, "Action=one", 20));
    std::string cookie = env.login("bench", 1, "EN");
    for (int mb : {1, 20, 200}) {
        answerMs(env, cookie, mb, 1);  // warm up
        std::printf("worker answer of %d MB: %.1f ms (median of 5)\n", mb, answerMs(env, cookie, mb, 5));
    }
}
