// The next-key lock of dbNextKey: parallel time saves of one user's day get
// distinct day positions, while a lock held on one day (or a whole-table
// numbering) holds back only the saves it must.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>

#include "Db.h"
#include "TestSupport.h"

using namespace kxtest;
using namespace std::chrono_literals;

namespace {

class KeyLockTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        env = std::make_unique<TestEnv>("keylocks", true);
        anna = env->login("anna", 3);
        bob = env->login("bob", 3);
        // This process holds locks through its own connection.
        ::setenv("ODBCINI", env->path("odbc.ini").c_str(), 1);
        ::setenv("ODBCSYSINI", env->workDir().c_str(), 1);
        const char* user = std::getenv("PGUSER");
        ASSERT_EQ(dbOpen(user && *user ? user : "postgres", "x", "kxtest"), 0);
    }
    static void TearDownTestSuite() {
        dbClose();
        env.reset();
    }

    // anna works on part 5, bob on part 6 of project 1 (demo data).
    static CgiResult save(const std::string& cookie, const std::string& date, const std::string& comment) {
        int part = cookie == anna ? 5 : 6;
        return env->post("Nurv_Logbook",
                         formBody({{"Action", "Insert"}, {"Registered", "1"}, {"FrameSet", "KX"}, {"RegDate", date},
                                   {"ProjectID", "1"}, {"PhaseID", "3"}, {"PartID", std::to_string(part)},
                                   {"TimeType", "0"}, {"Hours", "1"}, {"Minutes", "0"}, {"Comments", comment}}),
                         cookie);
    }
    static std::string positions(const std::string& user, const std::string& date) {
        return env->value("SELECT string_agg(DayPos::text, ',' ORDER BY DayPos) FROM NURV_TimeTable WHERE UserName = '" +
                          user + "' AND RegDate = '" + date + "'");
    }
    // Starts a save and reports whether it ended within the time.
    static bool endsWithin(std::future<CgiResult>& f, std::chrono::milliseconds time) {
        return f.wait_for(time) == std::future_status::ready;
    }

    static std::unique_ptr<TestEnv> env;
    static std::string anna, bob;
};
std::unique_ptr<TestEnv> KeyLockTest::env;
std::string KeyLockTest::anna, KeyLockTest::bob;

TEST_F(KeyLockTest, ParallelSavesOfOneDayGetDistinctPositions) {
    std::vector<std::future<CgiResult>> saves;
    for (int i = 0; i < 12; ++i)
        saves.push_back(std::async(std::launch::async, [i] { return save(anna, "2027-05-03", "p" + std::to_string(i)); }));
    for (auto& s : saves) EXPECT_EQ(s.get().exitCode, 0);
    EXPECT_EQ(positions("anna", "2027-05-03"), "1,2,3,4,5,6,7,8,9,10,11,12");
}

TEST_F(KeyLockTest, AHeldDayHoldsBackOnlyItsOwnSaves) {
    ASSERT_EQ(save(anna, "2027-05-10", "first").exitCode, 0);
    // The same condition spelled otherwise names the same lock.
    ASSERT_EQ(dbBegin(), 0);
    int key = 0;
    ASSERT_TRUE(dbNextKey(sqlIdent("nurv_timetable"), sqlIdent("DayPos"),
                          sqlf("username  =  ? and REGDATE = ?", "anna", sqlDate("2027-05-10")), key)
                    .done());
    EXPECT_EQ(key, 2);

    // Other users and other days save at once (one at a time, so that no
    // save's process holds another's output pipe open).
    for (auto [cookie, date] : {std::pair{bob, "2027-05-10"}, std::pair{anna, "2027-05-11"}}) {
        auto other = std::async(std::launch::async, [c = cookie, d = date] { return save(c, d, "other"); });
        EXPECT_TRUE(endsWithin(other, 20s)) << "a save of another key group waited for the held lock";
        other.wait();
    }
    EXPECT_EQ(positions("bob", "2027-05-10"), "1");
    EXPECT_EQ(positions("anna", "2027-05-11"), "1");

    // The held day's save waits until the lock's transaction ends.
    auto same = std::async(std::launch::async, [] { return save(anna, "2027-05-10", "second"); });
    EXPECT_FALSE(endsWithin(same, 1500ms)) << "a save of the held day did not wait";
    ASSERT_EQ(dbCommit(), 0);
    EXPECT_TRUE(endsWithin(same, 20s));
    EXPECT_EQ(same.get().exitCode, 0);
    // Position 2 was given to the held numbering: never given again.
    EXPECT_EQ(positions("anna", "2027-05-10"), "1,3");
}

TEST_F(KeyLockTest, AWholeTableNumberingHoldsBackEveryGroup) {
    ASSERT_EQ(dbBegin(), 0);
    int key = 0;
    ASSERT_TRUE(dbNextKey(sqlIdent("NURV_TimeTable"), sqlIdent("DayPos"), Sql(), key).done());
    auto held = std::async(std::launch::async, [] { return save(bob, "2027-05-17", "held"); });
    EXPECT_FALSE(endsWithin(held, 1500ms)) << "a group save did not wait for the whole-table numbering";
    ASSERT_EQ(dbRollback(), 0);
    EXPECT_TRUE(endsWithin(held, 20s));
    EXPECT_EQ(held.get().exitCode, 0);
    EXPECT_EQ(positions("bob", "2027-05-17"), "1");
}

}  // namespace
