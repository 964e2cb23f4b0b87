// The database away. In process: the connection of a request ended by the
// server (pg_terminate_backend) before any write, after a committed write,
// during a commit and during an auto-committed write, each with the outcome
// the request's answer tells; an ordinary failed statement is no loss; a
// kept connection ended between requests is made anew unseen. As the web
// server runs them: programs whose data source cannot be reached answer 503
// in the user's language, never the login page, and the session holds.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "OutputRaw.h"
#include "Accounts.h"
#include "Actions.h"
#include "BarPlanner.h"
#include "Db.h"
#include "DbOutage.h"
#include "Output.h"
#include "Session.h"
#include "TestServers.h"
#include "TestSupport.h"

using namespace kxtest;

namespace {

class OutageTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        env = std::make_unique<TestEnv>("outage", true);
        env->sql("CREATE TABLE outage_probe (n integer)");
        env->writeFile("odbc.ini", env->readFile("odbc.ini") + "[kxdown]\nDriver = " +
                                       std::string(std::getenv("KX_ODBC_DRIVER") ? std::getenv("KX_ODBC_DRIVER")
                                                                                 : "psqlodbca.so") +
                                       "\nServername = 127.0.0.1\nPort = " + std::to_string(freePort()) +
                                       "\nDatabase = kx\n");
        ::setenv("ODBCINI", env->path("odbc.ini").c_str(), 1);
        ::setenv("ODBCSYSINI", env->workDir().c_str(), 1);
        // The runtime reads config.ini (LOGDIR, DEFAULTLANGUAGE) from here.
        ASSERT_EQ(::chdir(env->workDir().c_str()), 0);
    }
    static void TearDownTestSuite() {
        env.reset();
    }
    void SetUp() override {
        dbResetRequestState();
        const char* user = std::getenv("PGUSER");
        ASSERT_EQ(dbOpen(user && *user ? user : "postgres", "x", "kxtest"), 0);
    }
    void TearDown() override {
        dbKeepConnection(false);
        dbClose();
        dbResetRequestState();
    }

    // Ends this process's backend from outside, as a restart would.
    static void endBackend() {
        int pid = 0;
        ASSERT_TRUE(dbQueryInt(sqlf("SELECT pg_backend_pid()"), pid).done());
        ASSERT_EQ(env->value("SELECT pg_terminate_backend(" + std::to_string(pid) + ", 10000)"), "t");
    }
    static int probeRows(int n) {
        return std::atoi(env->value("SELECT COUNT(*) FROM outage_probe WHERE n = " + std::to_string(n)).c_str());
    }

    static std::unique_ptr<TestEnv> env;
};
std::unique_ptr<TestEnv> OutageTest::env;

TEST_F(OutageTest, EachPointOfLossHasItsOutcome) {
    struct Case {
        const char* name;
        int probe;
        // Runs the request up to the loss; returns the failing call's result.
        int (*request)(int probe);
        DbLoss outcome;
        int rowsStored;
    };
    const Case cases[] = {
        {"lost before any write", 1,
         [](int) -> int {
             endBackend();
             int n = 0;
             return dbQueryInt(sqlf("SELECT COUNT(*) FROM outage_probe"), n).failed() ? -1 : 0;
         },
         DbLoss::NothingSaved, 0},
        {"lost inside a transaction that never committed", 2,
         [](int p) -> int {
             EXPECT_EQ(dbBegin(), 0);
             EXPECT_TRUE(dbExec(sqlf("INSERT INTO outage_probe VALUES (?)", p)).done());
             endBackend();
             return dbExec(sqlf("INSERT INTO outage_probe VALUES (?)", p)).failed() ? -1 : 0;
         },
         DbLoss::NothingSaved, 0},
        {"lost after an auto-committed write", 3,
         [](int p) -> int {
             EXPECT_TRUE(dbExec(sqlf("INSERT INTO outage_probe VALUES (?)", p)).done());
             endBackend();
             int n = 0;
             return dbQueryInt(sqlf("SELECT COUNT(*) FROM outage_probe"), n).failed() ? -1 : 0;
         },
         DbLoss::SavedNotShown, 1},
        {"lost after a committed transaction", 4,
         [](int p) -> int {
             EXPECT_EQ(dbBegin(), 0);
             EXPECT_TRUE(dbExec(sqlf("INSERT INTO outage_probe VALUES (?)", p)).done());
             EXPECT_EQ(dbCommit(), 0);
             endBackend();
             return dbQuery(sqlf("SELECT n FROM outage_probe"), nullptr).failed() ? -1 : 0;
         },
         DbLoss::SavedNotShown, 1},
        {"lost during the commit", 5,
         [](int p) -> int {
             EXPECT_EQ(dbBegin(), 0);
             EXPECT_TRUE(dbExec(sqlf("INSERT INTO outage_probe VALUES (?)", p)).done());
             endBackend();
             return dbCommit();
         },
         DbLoss::NotConfirmed, 0},
        {"lost during an auto-committed write", 6,
         [](int p) -> int {
             endBackend();
             return dbExec(sqlf("INSERT INTO outage_probe VALUES (?)", p)).failed() ? -1 : 0;
         },
         DbLoss::NotConfirmed, 0},
        {"lost during a write that reads back (RETURNING)", 7,
         [](int p) -> int {
             endBackend();
             return dbQuery(sqlf("INSERT INTO outage_probe VALUES (?) RETURNING n", p), nullptr).failed() ? -1 : 0;
         },
         DbLoss::NotConfirmed, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dbResetRequestState();
        if (!dbIsOpen()) {
            const char* user = std::getenv("PGUSER");
            ASSERT_EQ(dbOpen(user && *user ? user : "postgres", "x", "kxtest"), 0);
        }
        EXPECT_EQ(c.request(c.probe), -1);
        EXPECT_TRUE(dbConnectionLost());
        EXPECT_EQ(dbLoss(), c.outcome);
        // Nothing more of the request runs, and it fails at once.
        auto t0 = std::chrono::steady_clock::now();
        EXPECT_TRUE(dbExec(sqlf("INSERT INTO outage_probe VALUES (?)", c.probe + 100)).failed());
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(200));
        EXPECT_EQ(dbLoss(), c.outcome);
        dbClose();
        EXPECT_EQ(probeRows(c.probe), c.rowsStored);
        EXPECT_EQ(probeRows(c.probe + 100), 0);
    }
}

TEST_F(OutageTest, AFailedStatementIsNoLoss) {
    EXPECT_TRUE(dbExec(sqlf("INSERT INTO no_such_table VALUES (1)")).failed());
    EXPECT_TRUE(dbQuery(sqlf("SELECT 1/0"), nullptr).failed());
    EXPECT_FALSE(dbConnectionLost());
    EXPECT_EQ(dbLoss(), DbLoss::None);
    int n = 0;
    EXPECT_TRUE(dbQueryInt(sqlf("SELECT 42"), n).done());
    EXPECT_EQ(n, 42);
}

TEST_F(OutageTest, AKeptConnectionEndedBetweenRequestsIsMadeAnew) {
    // A worker: the connection outlives the request; the server ends it
    // while the worker waits (a restart); the next request sees nothing.
    dbKeepConnection(true);
    dbClose();
    const char* user = std::getenv("PGUSER");
    const std::string login = user && *user ? user : "postgres";
    ASSERT_EQ(dbOpen(login, "x", "kxtest"), 0);
    endBackend();
    dbEndRequest();
    ASSERT_EQ(dbOpen(login, "x", "kxtest"), 0);
    EXPECT_TRUE(dbExec(sqlf("INSERT INTO outage_probe VALUES (8)")).done());
    EXPECT_EQ(dbLoss(), DbLoss::None);
    EXPECT_EQ(probeRows(8), 1);
}

TEST_F(OutageTest, AnUnreachableSourceIsALoss) {
    dbClose();
    dbResetRequestState();
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_NE(dbOpen("kx", "x", "kxdown"), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(6));
    dbClose();
    EXPECT_EQ(dbLoss(), DbLoss::NothingSaved);
    // A wrong password reaches the database: it is no outage.
    dbResetRequestState();
    EXPECT_NE(dbOpen("kx_no_such_role", "x", "kxtest"), 0);
    dbClose();
    EXPECT_EQ(dbLoss(), DbLoss::None);
}

TEST_F(OutageTest, TheAnswerReplacesThePage) {
    struct Case {
        const char* written;  // what the program had written
        const char* language;
        bool lineProtocol;
        const char* expected;
    };
    const Case cases[] = {
        {"Content-type: text/html\n\n<html>half a page", "EN", false,
         "Status: 503 Service Unavailable\nRetry-After: 5\nContent-type: text/html\nCache-Control: no-store\n\n"
         "<html>\n<head>\n<title>The database cannot be reached</title>\n"},
        {"Location: ../../cgi-bin/ELQ_Login.exe?CheckFailed=1\n\n", "SE", false,
         "Status: 503 Service Unavailable\nRetry-After: 5\nContent-type: text/html\nCache-Control: no-store\n\n"
         "<html>\n<head>\n<title>Databasen g\xE5r inte att n\xE5</title>\n"},
        {"Content-type: text/plain; charset=windows-1252\n\n$new$\n", "EN", false,
         "Status: 503 Service Unavailable\nRetry-After: 5\nContent-type: text/plain"},
        {"", "EN", true, "Status: 503 Service Unavailable\nRetry-After: 5\nContent-type: text/plain"},
    };
    outCapture(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        dbResetRequestState();
        endBackend();
        EXPECT_TRUE(dbExec(sqlf("INSERT INTO outage_probe VALUES (9)")).failed());
        sessionUser().Language = c.language;
        outRaw(c.written);
        ASSERT_TRUE(answerDatabaseLoss(c.lineProtocol));
        std::string answer = outTakeBuffer();
        EXPECT_EQ(answer.substr(0, std::string(c.expected).size()), c.expected);
        EXPECT_NE(answer.find(databaseLossText(DbLoss::NotConfirmed, c.language)), std::string::npos) << answer;
        EXPECT_EQ(answer.find("Location"), std::string::npos);
        EXPECT_EQ(answer.find("half a page"), std::string::npos);
        if (c.lineProtocol || std::string(c.written).starts_with("Content-type: text/plain")) {
            EXPECT_NE(answer.find("\n\n$new$\n$error$\n"), std::string::npos) << answer;
        }
        dbClose();
        const char* user = std::getenv("PGUSER");
        ASSERT_EQ(dbOpen(user && *user ? user : "postgres", "x", "kxtest"), 0);
    }
    // No loss, no answer: the page stays.
    dbResetRequestState();
    outWrite("page");
    EXPECT_FALSE(answerDatabaseLoss());
    EXPECT_EQ(outTakeBuffer(), "page");
    sessionUser() = UserRecord{};
    outCapture(false);
}

TEST_F(OutageTest, ProgramsAnswerTheOutageNotTheLogin) {
    std::string cookie = env->login("anna", 3);
    ASSERT_EQ(env->get("KX_Info", "", cookie).location(), "");
    const std::string save = formBody({{"Action", "Insert"}, {"Registered", "1"}, {"FrameSet", "KX"},
                                       {"RegDate", "2027-06-01"}, {"ProjectID", "1"}, {"PhaseID", "3"},
                                       {"PartID", "5"}, {"TimeType", "0"}, {"Hours", "1"}, {"Minutes", "0"},
                                       {"Comments", "while away"}});
    struct Case {
        const char* language;
        const char* program;
        bool post;
        std::string request;
        const char* expected;
    };
    const Case cases[] = {
        {"EN", "Nurv_Logbook", true, save, "The database cannot be reached right now. Nothing was saved."},
        {"SE", "Nurv_Logbook", true, save, "Databasen g\xE5r inte att n\xE5 just nu. Inget sparades."},
        {"EN", "KX_Info", false, "", "The database cannot be reached right now."},
        {"EN", "KX_BarPlanner", false, "Code=" + std::string(codeText(kPlanData)) + "&ProjectID=1",
         "$new$\n$error$\nThe database cannot be reached"},
        {"EN", "ELQ_Login", true, "UserName=anna&PassWord=x", "The database cannot be reached right now."},
        {"SE", "ELQ_Login", true, "UserName=anna&PassWord=x", "Databasen g\xE5r inte att n\xE5 just nu."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + c.language);
        env->writeConfig({{"SERVER", "kxdown"}, {"DEFAULTLANGUAGE", c.language}});
        auto t0 = std::chrono::steady_clock::now();
        CgiResult r = c.post ? env->post(c.program, c.request, cookie) : env->get(c.program, c.request, cookie);
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(8));
        EXPECT_NE(r.headers().find("Status: 503"), std::string::npos) << r.output;
        EXPECT_EQ(r.location(), "");
        EXPECT_EQ(r.headers().find("Set-Cookie"), std::string::npos);
        EXPECT_NE(r.body().find(c.expected), std::string::npos) << r.output;
    }
    env->writeConfig();
    EXPECT_EQ(env->value("SELECT COUNT(*) FROM NURV_TimeTable WHERE Comments = 'while away'"), "0");
    // Back again: the same session works, and the save goes through.
    CgiResult info = env->get("KX_Info", "", cookie);
    EXPECT_EQ(info.location(), "");
    EXPECT_EQ(info.headers().find("Status: 503"), std::string::npos);
    CgiResult saved = env->post("Nurv_Logbook", save, cookie);
    EXPECT_EQ(saved.headers().find("Status:"), std::string::npos) << saved.output;
    EXPECT_EQ(env->value("SELECT COUNT(*) FROM NURV_TimeTable WHERE Comments = 'while away'"), "1");
}


// The outage page cannot read the session: its language comes with the
// request, from the cookie the login sets (a language the site ships),
// else the browser's choice, else the installation's. A save is told its
// form is still there; a page read, to try again.
TEST_F(OutageTest, TheOutagePageIsInTheUsersLanguage) {
    const std::string hash = hashPassword("Svea#2027");
    env->sql("INSERT INTO ELQ_Users (UserName, PassWord, User_FName, User_LName, Language) VALUES "
             "('sven', '" + hash + "', 'Sven', 'S', 'SE'), ('emma', '" + hash + "', 'Emma', 'E', 'EN');"
             "INSERT INTO KX_Users (UserName, User_Role, Active_Status) VALUES ('sven', 3, 1), ('emma', 3, 1);");
    // The login sets the language cookie beside the session's, same path.
    std::map<std::string, std::string> cookies;
    for (const char* user : {"sven", "emma"}) {
        CgiRequest r;
        r.method = "POST";
        r.contentType = "application/x-www-form-urlencoded";
        r.body = formBody({{"UserName", user}, {"PassWord", "Svea#2027"}, {"Caller", "KX_Info.exe"}});
        CgiResult login = env->run("ELQ_Login", r);
        const std::string expected = std::string("Set-Cookie: KX_Lang=") + (user[0] == 's' ? "SE" : "EN") +
                                     "; Path=/; SameSite=Strict\n";
        EXPECT_TRUE(contains(login.headers(), expected)) << login.output;
        const size_t at = login.headers().find("Set-Cookie: SessionID=");
        ASSERT_NE(at, std::string::npos) << login.output;
        cookies[user] = login.headers().substr(at + 12, login.headers().find(';', at) - at - 12) +
                        (user[0] == 's' ? "; KX_Lang=SE" : "; KX_Lang=EN");
    }
    const std::string save = formBody({{"Action", "Insert"}, {"Registered", "1"}, {"FrameSet", "KX"},
                                       {"RegDate", "2027-06-01"}, {"ProjectID", "1"}, {"PhaseID", "3"},
                                       {"PartID", "5"}, {"TimeType", "0"}, {"Hours", "1"}, {"Minutes", "0"},
                                       {"Comments", "lang away"}});
    const char* svSave = "Inget sparades. Formul\xE4ret finns kvar: spara igen n\xE4r databasen \xE4r tillbaka.";
    const char* enSave = "Nothing was saved. The form is still here: save again when the database is back.";
    const char* svRead = "Databasen g\xE5r inte att n\xE5 just nu. Inget sparades. F\xF6rs\xF6k igen";
    struct Case {
        const char* name;
        std::string cookie;
        const char* acceptLanguage;
        const char* defaultLanguage;
        bool post;
        const char* expected;
    };
    const Case cases[] = {
        {"a Swedish user's save", cookies["sven"], "en-GB,en;q=0.9", "EN", true, svSave},
        {"an English user's save", cookies["emma"], "sv-SE,sv;q=0.9", "SE", true, enSave},
        {"a Swedish user's page read", cookies["sven"], "", "EN", false, svRead},
        {"no cookie: the browser's choice by weight", cookies["sven"].substr(0, cookies["sven"].find(';')),
         "en;q=0.5, sv-SE;q=0.8, de", "EN", true, svSave},
        {"a language the site does not ship", cookies["sven"].substr(0, cookies["sven"].find(';')) + "; KX_Lang=XX",
         "de-DE, fr;q=0.9", "SE", true, svSave},
        {"a cookie with markup", cookies["emma"].substr(0, cookies["emma"].find(';')) + "; KX_Lang=<b>",
         "", "EN", true, enSave},
    };
    // The login's own outage answer: no session, so the cookie, then the
    // browser's choice, then the installation's; the whole page follows it.
    const char* svLogin = "Databasen g\xE5r inte att n\xE5 just nu. Du \xE4r inte inloggad";
    const char* enLogin = "The database cannot be reached right now. You are not logged in";
    const Case loginCases[] = {
        {"a Swedish browser", "", "sv-SE,sv;q=0.9,en;q=0.8", "EN", true, svLogin},
        {"the Swedish cookie over an English browser", "KX_Lang=SE", "en-GB,en;q=0.9", "EN", true, svLogin},
        {"the English cookie over a Swedish installation", "KX_Lang=EN", "", "SE", true, enLogin},
        {"neither: the installation's", "", "", "SE", true, svLogin},
    };
    for (const Case& c : loginCases) {
        SCOPED_TRACE(std::string("login: ") + c.name);
        env->writeConfig({{"SERVER", "kxdown"}, {"DEFAULTLANGUAGE", c.defaultLanguage}});
        CgiRequest r;
        r.method = "POST";
        r.contentType = "application/x-www-form-urlencoded";
        r.body = formBody({{"UserName", "sven"}, {"PassWord", "Svea#2027"}});
        r.cookie = c.cookie;
        if (*c.acceptLanguage) r.env["HTTP_ACCEPT_LANGUAGE"] = c.acceptLanguage;
        CgiResult out = env->run("ELQ_Login", r);
        EXPECT_NE(out.headers().find("Status: 503"), std::string::npos) << out.output;
        EXPECT_TRUE(contains(out.body(), c.expected)) << out.output;
        const bool sv = c.expected == svLogin;
        EXPECT_TRUE(contains(out.body(), sv ? "<title>Logga in</title>" : "<title>Log in</title>")) << out.output;
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        env->writeConfig({{"SERVER", "kxdown"}, {"DEFAULTLANGUAGE", c.defaultLanguage}});
        CgiRequest r;
        r.method = c.post ? "POST" : "GET";
        if (c.post) {
            r.contentType = "application/x-www-form-urlencoded";
            r.body = save;
        }
        r.cookie = c.cookie;
        if (*c.acceptLanguage) r.env["HTTP_ACCEPT_LANGUAGE"] = c.acceptLanguage;
        CgiResult out = env->run(c.post ? "Nurv_Logbook" : "KX_Info", r);
        EXPECT_NE(out.headers().find("Status: 503"), std::string::npos) << out.output;
        EXPECT_TRUE(contains(out.body(), c.expected)) << out.output;
        if (c.post) {
            EXPECT_FALSE(contains(out.body(), "go back"));
            EXPECT_FALSE(contains(out.body(), "g\xE5 tillbaka"));
        }
        EXPECT_FALSE(contains(out.body(), "<b>"));
    }
    env->writeConfig();
    EXPECT_EQ(env->value("SELECT COUNT(*) FROM NURV_TimeTable WHERE Comments = 'lang away'"), "0");
}

TEST(OutageLanguage, OnlyShippedLanguagesAreChosen) {
    EXPECT_EQ(shippedLanguages(), "EN,SE");
    EXPECT_EQ(shippedLanguage("se"), "SE");
    EXPECT_EQ(shippedLanguage("S"), "");
    EXPECT_EQ(shippedLanguage("SE;"), "");
    EXPECT_EQ(acceptedLanguage("da, sv;q=0.7, en;q=0.6"), "SE");
    EXPECT_EQ(acceptedLanguage("en-US,en;q=0.9,sv;q=0.8"), "EN");
    EXPECT_EQ(acceptedLanguage("svx, de"), "");
    EXPECT_EQ(languageCookie("SE"), "KX_Lang=SE; Path=/; SameSite=Strict");
    EXPECT_EQ(languageCookie("X\r\nSet-Cookie: a=b"), "");
}

}  // namespace
