// The command that makes the first administrator of an installation
// without demo data.
#include "UsersFixture.h"

using namespace kxtest;
using namespace userstest;

namespace {

TEST(FirstAdminTest, MakesOneAdministratorWhoLogsIn) {
    TestEnv env("users_first");
    auto run = [&](const std::string& input) {
        CgiRequest r;
        r.body = input;
        r.setContentLength = false;
        return runProgram(KX_FIRST_ADMIN, env.workDir(), r,
                          {{"ODBCINI", env.path("odbc.ini")}, {"ODBCSYSINI", env.workDir()},
                           {"KX_REGISTRY_FILE", env.path("registry.ini")}});
    };
    // Refused before anything is written.
    for (const std::string input : {"boss\nBoss#2026\nBoss#2027\n", "X\nBoss#2026\nBoss#2026\n",
                                    "../boss\nBoss#2026\nBoss#2026\n", "boss\n\n\n",
                                    "boss\n0123456789abcdef\n0123456789abcdef\n", "boss\nBoss#2026\n"})
        EXPECT_EQ(run(input).exitCode, 1) << input;
    EXPECT_EQ(row(env, "SELECT COUNT(*) FROM ELQ_Users"), "0");

    // A session row left under the name logs nobody in as the new administrator.
    env.sql("INSERT INTO ELQ_UserSessions (SessionID, UserName) VALUES ('Tleft', 'boss')");
    EXPECT_EQ(run("boss\r\nBoss#2026\r\nBoss#2026\r\n").exitCode, 0);
    EXPECT_FALSE(sessionWorks(env, "SessionID=Tleft"));
    EXPECT_EQ(row(env, "SELECT concat_ws('|', k.User_Role, k.Active_Status, k.UserGroupID, k.ResultUnit, "
                        "e.Active_Status, e.CompID, e.Language, left(e.PassWord, 3)) FROM KX_Users k JOIN ELQ_Users e "
                        "ON e.UserName = k.UserName WHERE k.UserName = 'boss'"),
              "1|1|0|100|1|1|EN|$6$");
    EXPECT_EQ(env.rows("SELECT UserGroupID, Monday, Saturday FROM KX_DefaultTimes WHERE UserName = 'boss'"),
              std::vector<std::string>{"0|480|0"});
    EXPECT_TRUE(logsIn(env, "boss", "Boss#2026"));

    // An existing name is refused and keeps its password.
    EXPECT_EQ(run("boss\nOther#1\nOther#1\n").exitCode, 1);
    EXPECT_TRUE(logsIn(env, "boss", "Boss#2026"));
    EXPECT_FALSE(contains(logsAndExports(env), "$6$"));
}

}  // namespace
