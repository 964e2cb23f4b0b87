// The request flow's guards through the programs: uploads are stored only
// for programs that take them, only after the session check, and removed
// when nobody took them; idle sessions end; failures always show a text;
// parallel writes of one user do not collide; exports reach only their owner.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "TestSupport.h"

using namespace kxtest;
namespace fs = std::filesystem;

namespace {
const std::string kProbe = testBinDir() + "/KX_RuntimeProbe";
const std::string kCheckFailed = "../../cgi-bin/ELQ_Login.exe?CheckFailed=1&Caller=KX";

class RequestGuard : public ::testing::Test {
protected:
    static void SetUpTestSuite() { env = std::make_unique<TestEnv>("guards_request", true); }
    static void TearDownTestSuite() {
        env.reset();
    }
    static CgiRequest upload(const std::string& cookie, const std::string& action) {
        CgiRequest r;
        r.method = "POST";
        r.contentType = "multipart/form-data; boundary=XyZ";
        r.cookie = cookie;
        r.body = "--XyZ\r\nContent-Disposition: form-data; name=\"Action\"\r\n\r\n" + action +
                 "\r\n--XyZ\r\nContent-Disposition: form-data; name=\"f\"; filename=\"a.txt\"\r\n"
                 "Content-Type: text/plain\r\n\r\nDATA\r\n--XyZ--\r\n";
        return r;
    }
    static std::unique_ptr<TestEnv> env;
};
std::unique_ptr<TestEnv> RequestGuard::env;
}  // namespace

TEST_F(RequestGuard, UploadsOnlyAfterTheSessionCheckAndOnlyWhenTaken) {
    fs::path folder = env->path("upload");
    CgiRequest anonymous = upload("", "upload");
    anonymous.env["KX_PROBE_UPLOADS"] = "1";
    CgiResult r = runProgram(kProbe, env->workDir(), anonymous,
                             {{"ODBCINI", env->path("odbc.ini")}, {"ODBCSYSINI", env->workDir()}});
    EXPECT_EQ(r.location(), "../../cgi-bin/ELQ_Login.exe?Caller=KX");
    EXPECT_TRUE(fs::is_empty(folder));

    // Logged in: stored for the request, gone after it since nobody took it.
    std::string cookie = env->login("anna", 3);
    CgiRequest member = upload(cookie, "upload");
    member.env["KX_PROBE_UPLOADS"] = "1";
    r = runProgram(kProbe, env->workDir(), member, {{"ODBCINI", env->path("odbc.ini")}, {"ODBCSYSINI", env->workDir()}});
    EXPECT_TRUE(contains(r.body(), "stored|Upload1.dat|exists\n")) << r.output;
    EXPECT_TRUE(fs::is_empty(folder));

    // A program that takes no uploads stores nothing, logged in or not.
    for (const std::string& who : {std::string(), cookie}) {
        r = env->run("Nurv_Logbook", upload(who, "x"));
        EXPECT_TRUE(fs::is_empty(folder));
    }
}

TEST_F(RequestGuard, IdleSessionsEndOnTheServer) {
    std::string cookie = env->login("bob", 3);
    std::string key = cookie.substr(10);
    auto user = [&] { return runProgram(kProbe, env->workDir(), [&] {
                          CgiRequest r;
                          r.query = "Action=user";
                          r.cookie = cookie;
                          return r;
                      }(), {{"ODBCINI", env->path("odbc.ini")}, {"ODBCSYSINI", env->workDir()}}); };
    // A request marks the session used (at most once a minute).
    env->sql("UPDATE ELQ_UserSessions SET LastUsed = now() - interval '2 hours' WHERE SessionID = '" + key + "'");
    EXPECT_TRUE(contains(user().body(), "user|" + key + "|bob|"));
    EXPECT_EQ(env->value("SELECT LastUsed > now() - interval '1 minute' FROM ELQ_UserSessions WHERE SessionID = '" +
                         key + "'"),
              "t");
    // Idle past the default of 8 hours: a longer configured time lets it
    // live; without it the session is refused and its row deleted.
    const std::string idle8 =
        "UPDATE ELQ_UserSessions SET LastUsed = now() - interval '8 hours 1 minute' WHERE SessionID = '";
    env->sql(idle8 + key + "'");
    env->writeConfig({{"SessionTimeout", "600"}});
    EXPECT_TRUE(contains(user().body(), "user|" + key + "|bob|"));
    env->writeConfig();
    env->sql(idle8 + key + "'");
    EXPECT_EQ(user().location(), kCheckFailed);
    EXPECT_EQ(env->value("SELECT COUNT(*) FROM ELQ_UserSessions WHERE SessionID = '" + key + "'"), "0");
    cookie = env->login("bob", 3);
    key = cookie.substr(10);
    env->writeConfig({{"SessionTimeout", "30"}});
    env->sql("UPDATE ELQ_UserSessions SET LastUsed = now() - interval '31 minutes' WHERE SessionID = '" + key + "'");
    EXPECT_EQ(user().location(), kCheckFailed);
    env->writeConfig();
}

TEST_F(RequestGuard, SessionLanguageComparedWithoutCase) {
    std::string cookie = env->login("sven", 3, "se");
    CgiRequest r;
    r.query = "Action=user";
    r.cookie = cookie;
    CgiResult out = runProgram(kProbe, env->workDir(), r, {{"ODBCINI", env->path("odbc.ini")}, {"ODBCSYSINI", env->workDir()}});
    EXPECT_TRUE(contains(out.body(), "|sven|Firstsven|Lastsven|SE|")) << out.body();
}

// When the words cannot be read, a refusal still shows a text.
TEST_F(RequestGuard, FailureShowsAFixedTextWithoutWords) {
    std::string cookie = env->login("anna", 3);
    env->sql("ALTER TABLE ELQ_MultiLingua RENAME TO elq_multilingua_away");
    CgiResult r = env->post("Nurv_Logbook",
                            formBody({{"Action", "Insert"}, {"Registered", "1"}, {"FrameSet", "KX"},
                                      {"RegDate", "2026-12-03"}, {"ProjectID", "2"}, {"PhaseID", "6"},
                                      {"PartID", "12"}, {"TimeType", "0"}, {"Hours", "1"}}),
                            cookie);
    env->sql("ALTER TABLE elq_multilingua_away RENAME TO ELQ_MultiLingua");
    EXPECT_TRUE(contains(r.body(), "<p class=\"error\">The operation failed (40012).</p>")) << r.body();
}

// Two requests of one user at once both remember the project, without a
// unique-key failure.
TEST_F(RequestGuard, ParallelWritesOfOneUser) {
    std::string cookie = env->login("anna", 3);
    fs::remove(env->path("log/KX_sqllog.log"));
    env->sql("DELETE FROM KX_LastProjects WHERE UserName = 'anna'");
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] {
            env->post("Nurv_Logbook",
                      formBody({{"Action", "Insert"}, {"Registered", "1"}, {"FrameSet", "KX"},
                                {"RegDate", "2026-12-04"}, {"ProjectID", "1"}, {"PhaseID", "3"}, {"PartID", "5"},
                                {"TimeType", "0"}, {"Hours", "1"}, {"Comments", "parallel " + std::to_string(i)}}),
                      cookie);
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(env->value("SELECT COUNT(*) FROM NURV_TimeTable WHERE Comments LIKE 'parallel %'"), "8");
    EXPECT_EQ(env->value("SELECT COUNT(*) FROM KX_LastProjects WHERE UserName = 'anna' AND ProjectID = 1"), "1");
    std::string log = env->fileExists("log/KX_sqllog.log") ? env->readFile("log/KX_sqllog.log") : "";
    EXPECT_FALSE(contains(log, "23505")) << log;
}

// An export reaches only the logged-in user it was made for; the shared
// invoicing exports only roles 1 and 2, found without regard to case.
TEST_F(RequestGuard, ExportsOnlyToTheirOwner) {
    env->sql("INSERT INTO ELQ_Users (UserName, User_FName, User_LName) VALUES ('anna_x', 'Anna', 'X')");
    for (const char* f : {"anna.xls", "anna_report.xls", "anna_x_report.xls", "bob_report.xls", "Fakt.si"})
        env->writeFile(std::string("excel/") + f, std::string("content of ") + f);
    std::string anna = env->login("anna", 3), admin = env->login("admin", 1);
    struct Case {
        std::string cookie, file;
        bool served;
    } cases[] = {
        {anna, "anna.xls", true},           {anna, "anna_report.xls", true},
        {anna, "anna_x_report.xls", false}, {anna, "bob_report.xls", false},
        {anna, "Fakt.SI", false},           {admin, "Fakt.SI", true},
        {admin, "anna.xls", false},         {anna, "../config.ini", false},
        {anna, "", false},                  {anna, "anna.XLS", true},
    };
    for (const Case& c : cases) {
        CgiResult r = env->get("KX_ExportFile", "File=" + urlEncode(c.file), c.cookie);
        EXPECT_EQ(r.headers().rfind("Content-type: ", 0) == 0, c.served) << c.file << r.output;
        EXPECT_EQ(contains(r.body(), "content of "), c.served) << c.file;
        if (!c.served) {
            EXPECT_EQ(r.headers().rfind("Status: 404", 0), 0u) << c.file;
        }
    }
    EXPECT_EQ(env->get("KX_ExportFile", "File=anna.xls", "").location(), "../../cgi-bin/ELQ_Login.exe?Caller=KX");
}
