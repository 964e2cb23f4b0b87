// Session keys never reach a log: the failed statements of the login, the
// session check and the sign-off carry them masked.
#include "DbCheckFixture.h"

using namespace kxtest;
using namespace dbchecktest;

TEST_F(DbCheckTest, FailedSessionStatementsLogTheKeyMasked) {
    env->sql("UPDATE ELQ_Users SET PassWord = '$6$abcdefgh$t0k8FT3Oo4yNVhDmU6RWb5zkuETwYTFVaZNTCX5LwSdGyyIU0h5CpXE/"
             "yhM7Z8aPwTlPwUUEi4oQQtS2v5ZCl0' WHERE UserName = 'anna';"
             "CREATE FUNCTION refuse_sessions() RETURNS trigger LANGUAGE plpgsql AS "
             "$$ BEGIN RAISE EXCEPTION 'sessions are closed'; END $$;"
             "CREATE TRIGGER refuse_sessions BEFORE INSERT OR DELETE ON ELQ_UserSessions "
             "FOR EACH ROW EXECUTE FUNCTION refuse_sessions();");
    const std::string key = anna.substr(anna.find('=') + 1);

    env->post("ELQ_Login", formBody({{"UserName", "anna"}, {"PassWord", "Secret2026"}, {"Caller", "KX"}}));
    env->post("KX_SignOff", "Action=signOff", anna);
    std::string sqlLog = env->readFile("log/KX_sqllog.log");
    EXPECT_TRUE(contains(sqlLog, "INSERT INTO ELQ_UserSessions (SessionID, UserName) VALUES ('***', 'anna')")) << sqlLog;
    EXPECT_TRUE(contains(sqlLog, "SessionID= '***' and UserName = 'anna'")) << sqlLog;

    // The session lookup failing.
    env->sql("ALTER VIEW ELQ_Users_UserSessions RENAME TO elq_sessions_away");
    env->get("KX_DbCheck", "Action=getReportTop", anna);
    std::string plain = env->readFile("log/logfile.log");
    EXPECT_TRUE(contains(plain, "WHERE SessionID = '***'")) << plain;
    EXPECT_FALSE(contains(sqlLog + plain, key));
}
