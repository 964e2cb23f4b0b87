// The status report: the project list with rights, and one project's page.
#include <gtest/gtest.h>

#include "DigestsFixture.h"

using namespace kxtest;

namespace {
class ProgressTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        env = std::make_unique<TestEnv>("digests_status");
        env->sql(kDigestsFixture);
        // Lead's 30 minutes on Alpha's Build part Code have no planned time behind them, so
        // Build's remaining time becomes 0 - 30 and shows as -0:30 on the project page.
        env->sql("INSERT INTO NURV_TimeTable (UserName, RegDate, DayPos, RegTime, ProjectID, PhaseID, PartID, TimeTypeID)"
                 " VALUES ('lead', '2030-03-04', 1, 30, 10, 2, 21, 0);");
        env->writeConfig();
    }
    static void TearDownTestSuite() {
        env.reset();
    }
    static CgiResult post(const std::string& user, int role, const std::vector<std::pair<std::string, std::string>>& f) {
        // Every request goes to the status report with a session from login, which carries the
        // given user and role.
        return env->post("KX_ProgressSheet", formBody(f), env->login(user, role));
    }
    static std::unique_ptr<TestEnv> env;
};
std::unique_ptr<TestEnv> ProgressTest::env;
}  // namespace

TEST_F(ProgressTest, ListRowsAndRights) {
    std::string all = post("lead", 2, {{"ToDo", "1"}}).body();
    EXPECT_TRUE(contains(all, "<tr class=\"listLine1\"> \n<td valign=\"top\">10</td>")) << all;
    EXPECT_TRUE(contains(all, "<tr class=\"listLine2\"> \n<td valign=\"top\">20</td>"));
    EXPECT_TRUE(contains(all, "<tr class=\"listLine1\"> \n<td valign=\"top\">30</td>"));
    // Customer 1 is Acme, and Alpha belongs to Bolt, so the customer filter drops it.
    std::string acme = post("lead", 2, {{"ToDo", "1"}, {"CustomerID", "1"}}).body();
    EXPECT_FALSE(contains(acme, "Alpha"));
    std::string mine = post("mem", 3, {{"ToDo", "1"}}).body();
    EXPECT_TRUE(contains(mine, "Alpha"));
    EXPECT_FALSE(contains(mine, "Beta"));
    // Naming Beta's key directly still shows nothing to mem, who is a member of project 10 only.
    EXPECT_FALSE(contains(post("mem", 3, {{"ToDo", "2"}, {"ProjectID", "20"}}).body(), "Beta"));
}

// Negative remaining time uncoloured; state images; extras totals.
TEST_F(ProgressTest, ProjectPage) {
    std::string page = post("lead", 2, {{"ToDo", "2"}, {"ProjectID", "10"}}).body();
    EXPECT_TRUE(contains(page, "<td>-0:30</td>")) << page;  // Build: 0 planned, 30 registered
    // Sketch has 600 planned and 690 registered (60 + 630), so its remaining time is -90 minutes,
    // or -1:30; Design has no other time, so it gives the same figure.
    EXPECT_TRUE(contains(page, "<td>-1:30</td>"));          // Design and Sketch
    EXPECT_TRUE(
                contains(page, "src=\"../images/checkbox_unchecked.gif\"></td><td>&nbsp;&nbsp;Sketch"));
    EXPECT_TRUE(contains(page, "<tr class=\"listLine2\"><td></td><td>&nbsp;&nbsp;Draft"));  // State 0: no image
    // Alpha's extras: Taxi 2 x 150 = 300, plus Cable 1.5 x 10 = 15, gives 315.00.
    EXPECT_TRUE(contains(page, "<td>315.00</td>"));
    EXPECT_FALSE(contains(page, "class=\"red\""));
}
