// Worker mode: one process serving a sequence of requests answers each
// exactly as a new CGI process would, nothing of one request reaching the
// next (users, roles, languages, frame sets, writes, refusals, uploads, error
// pages); and a worker whose database connection was ended recovers.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <set>

#include "FcgiClient.h"
#include "TestSupport.h"

using namespace kxtest;
namespace fs = std::filesystem;

namespace {
using Fields = std::vector<std::pair<std::string, std::string>>;

// A request of the sequence: who sends it (a user name, "" for nobody) and what.
struct Step {
    std::string what;
    std::string program;
    std::string user;
    CgiRequest request;
};

CgiRequest getRequest(const std::string& query) {
    CgiRequest r;
    r.query = query;
    return r;
}

CgiRequest postRequest(const Fields& fields) {
    CgiRequest r;
    r.method = "POST";
    r.contentType = "application/x-www-form-urlencoded";
    r.body = formBody(fields);
    return r;
}

CgiRequest uploadRequest(const Fields& fields, const std::string& fileName, const std::string& data) {
    CgiRequest r;
    r.method = "POST";
    r.contentType = "multipart/form-data; boundary=QqQ";
    for (const auto& [k, v] : fields)
        r.body += "--QqQ\r\nContent-Disposition: form-data; name=\"" + k + "\"\r\n\r\n" + v + "\r\n";
    r.body += "--QqQ\r\nContent-Disposition: form-data; name=\"ContentFile\"; filename=\"" + fileName +
              "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + data + "\r\n--QqQ--\r\n";
    return r;
}

Fields logbookInsert(const std::string& date, const std::string& comment, const std::string& forUser = "") {
    Fields f = {{"Action", "Insert"}, {"Registered", "1"}, {"FrameSet", "KX"},  {"RegDate", date},
                {"ProjectID", "1"},   {"PhaseID", "1"},    {"PartID", "1"},     {"TimeType", "0"},
                {"Hours", "2"},       {"Minutes", "30"},   {"Comments", comment}};
    if (!forUser.empty()) f.push_back({"UserName", forUser});
    return f;
}

// Users of both databases: the same names, roles and languages.
struct Users {
    std::map<std::string, std::string> cookies;
    explicit Users(TestEnv& env) {
        cookies["admin"] = env.login("admin", 1, "EN");
        cookies["leader"] = env.login("leader", 2, "EN");
        cookies["anna"] = env.login("anna", 3, "EN");
        cookies["bob"] = env.login("bob", 3, "SE");
        cookies["outsider"] = env.login("outsider", 3, "SE");
    }
};

class WorkerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        cgi = std::make_unique<TestEnv>("worker_cgi", true);
        worker = std::make_unique<TestEnv>("worker_fcgi", true);
        cgiUsers = std::make_unique<Users>(*cgi);
        workerUsers = std::make_unique<Users>(*worker);
        for (TestEnv* env : {cgi.get(), worker.get()}) {
            // bob's session language differs from his user card's: the session wins.
            env->sql("UPDATE ELQ_UserSessions SET Language = 'SE' WHERE UserName IN ('bob', 'outsider');");
        }
    }
    static void TearDownTestSuite() {
        cgiUsers.reset();
        workerUsers.reset();
        cgi.reset();
        worker.reset();
    }

    // Runs the step in env as asked; the clock is fixed for both modes.
    static CgiResult run(TestEnv& env, Users& users, const Step& step, RunAs how) {
        CgiRequest r = step.request;
        r.runAs = how;
        if (!step.user.empty()) r.cookie = users.cookies.at(step.user);
        r.env["LD_PRELOAD"] = KX_FAKECLOCK;
        r.env["KX_FAKE_NOW"] = "1796947200";  // 2026-12-10 12:00 UTC
        r.env["TZ"] = "UTC";
        return env.run(step.program, r);
    }

    // The pages print no path of the working folder; the upload folder's
    // stored names may carry it, so each side's folder reads as WORK. The
    // time of the last save is the database's clock, which the fixed clock
    // of the programs does not reach: it reads as TIME.
    static std::string normalized(const std::string& text, const TestEnv& env) {
        std::string out = text;
        for (size_t at; (at = out.find(env.workDir())) != std::string::npos;) out.replace(at, env.workDir().size(), "WORK");
        const std::string saved = "<span id=\"lastEdited\">";
        for (size_t at = out.find(saved); at != std::string::npos; at = out.find(saved, at + 1)) {
            size_t from = at + saved.size(), to = out.find('<', from);
            if (to != std::string::npos) out.replace(from, to - from, "TIME");
        }
        // Row stamps are the rows' transaction ids, which differ between the
        // two databases.
        for (const std::string mark : {"data-stamp=\"", "name=\"RowStamp\" value=\""})
            for (size_t at = out.find(mark); at != std::string::npos; at = out.find(mark, at + 1)) {
                size_t from = at + mark.size(), to = out.find('"', from);
                if (to != std::string::npos) out.replace(from, to - from, "STAMP");
            }
        return out;
    }

    static void expectSameAnswers(const std::vector<Step>& steps) {
        int before = workersStarted();
        std::set<std::string> programs;  // programs not served before in the suite
        for (const Step& step : steps) {
            CgiResult a = run(*cgi, *cgiUsers, step, RunAs::Cgi);
            CgiResult b = run(*worker, *workerUsers, step, RunAs::Worker);
            if (!served.contains(step.program)) programs.insert(step.program);
            EXPECT_EQ(normalized(a.output, *cgi), normalized(b.output, *worker)) << step.what;
            EXPECT_EQ(a.exitCode, b.exitCode) << step.what;
            EXPECT_FALSE(a.output.empty()) << step.what;
        }
        // One worker per program served the whole sequence.
        EXPECT_EQ(workersStarted() - before, static_cast<int>(programs.size()));
        served.insert(programs.begin(), programs.end());
    }
    static inline std::set<std::string> served;

    static std::string rowsOf(const TestEnv& env, const std::string& query) {
        std::string all;
        for (const std::string& row : env.rows(query)) all += row + "\n";
        return all;
    }

    static std::unique_ptr<TestEnv> cgi;
    static std::unique_ptr<TestEnv> worker;
    static std::unique_ptr<Users> cgiUsers;
    static std::unique_ptr<Users> workerUsers;
};
std::unique_ptr<TestEnv> WorkerTest::cgi;
std::unique_ptr<TestEnv> WorkerTest::worker;
std::unique_ptr<Users> WorkerTest::cgiUsers;
std::unique_ptr<Users> WorkerTest::workerUsers;

TEST_F(WorkerTest, LogbookSequenceAnswersAsSeparateProcesses) {
    const std::string week = "Registered=1&FrameSet=KX&RegDate=2026-12-07";
    std::vector<Step> steps = {
        {"anna's week", "Nurv_Logbook", "anna", getRequest(week)},
        {"anna saves a row", "Nurv_Logbook", "anna", postRequest(logbookInsert("2026-12-07", "first <row>"))},
        {"bob's week in Swedish", "Nurv_Logbook", "bob", getRequest(week)},
        {"bob saves for anna: refused", "Nurv_Logbook", "bob", postRequest(logbookInsert("2026-12-07", "x", "anna"))},
        {"a save by GET: refused", "Nurv_Logbook", "anna", getRequest(formBody(logbookInsert("2026-12-07", "get")))},
        {"the leader acts for anna", "Nurv_Logbook", "leader",
         postRequest(logbookInsert("2026-12-08", "by leader", "anna"))},
        {"a malformed date", "Nurv_Logbook", "leader", getRequest("Registered=1&FrameSet=KX&RegDate=2026-13-45")},
        {"stand-alone frame set", "Nurv_Logbook", "admin", getRequest("Registered=1&RegDate=2026-12-07")},
        {"back to the project frame set", "Nurv_Logbook", "anna", getRequest(week)},
        {"choice page", "Nurv_Logbook", "anna", getRequest("FrameSet=KX&Selection=1&RegDate=2026-12-07")},
        {"no session: sent to the login", "Nurv_Logbook", "", getRequest(week)},
        {"a foreign origin", "Nurv_Logbook", "anna",
         [] {
             CgiRequest r = postRequest(logbookInsert("2026-12-09", "foreign"));
             r.env = {{"HTTP_HOST", "kx.example"}, {"HTTP_ORIGIN", "http://evil.example"}};
             return r;
         }()},
        {"anna's week once more", "Nurv_Logbook", "anna", getRequest(week)},
        {"info page, English", "KX_Info", "anna", getRequest("")},
        {"info page, Swedish", "KX_Info", "bob", getRequest("")},
        {"info page, administrator", "KX_Info", "admin", getRequest("")},
        {"info page, no session", "KX_Info", "", getRequest("")},
        {"info page, anna again", "KX_Info", "anna", getRequest("")},
    };
    expectSameAnswers(steps);
    const std::string rows =
        "SELECT UserName, RegDate, DayPos, Comments, RegTime, ProjectID, PhaseID, PartID FROM NURV_TimeTable WHERE RegDate >= '2026-12-01' "
        "ORDER BY UserName, RegDate, DayPos";
    EXPECT_EQ(rowsOf(*cgi, rows), rowsOf(*worker, rows));
    EXPECT_NE(rowsOf(*worker, rows).find("first <row>"), std::string::npos);
}

TEST_F(WorkerTest, UploadSequenceKeepsNothingOfEarlierRequests) {
    for (TestEnv* env : {cgi.get(), worker.get()})
        env->sql("INSERT INTO KX_Project_Members (ProjectID, UserName) SELECT 1, 'anna' WHERE NOT EXISTS "
                 "(SELECT 1 FROM KX_Project_Members WHERE ProjectID = 1 AND UserName = 'anna');");
    std::vector<Step> steps = {
        {"folders of project 1", "KX_FileCabinet", "admin", getRequest("Action=LoadFolders&ProjectID=1")},
    };
    expectSameAnswers(steps);
    std::string folder = worker->value("SELECT FolderID FROM KX_Folders WHERE ProjectID = 1 AND ParentID = 0");
    ASSERT_EQ(folder, cgi->value("SELECT FolderID FROM KX_Folders WHERE ProjectID = 1 AND ParentID = 0"));
    const Fields into = {{"Action", "InsertContent"}, {"ProjectID", "1"}, {"FolderID", folder}};
    steps = {
        {"an upload", "KX_FileCabinet", "admin", uploadRequest(into, "plan.txt", "the plan\n")},
        {"an upload by an outsider: refused", "KX_FileCabinet", "outsider",
         uploadRequest(into, "evil.txt", "evil\n")},
        {"an upload without a session", "KX_FileCabinet", "", uploadRequest(into, "anon.txt", "anon\n")},
        {"the folder's content", "KX_FileCabinet", "anna",
         getRequest("Action=LoadContent&ProjectID=1&FolderID=" + folder)},
        {"a request with no file after one with a file", "KX_FileCabinet", "admin",
         postRequest({{"Action", "InsertContent"}, {"ProjectID", "1"}, {"FolderID", folder}})},
        {"the content again, Swedish", "KX_FileCabinet", "bob",
         getRequest("Action=LoadContent&ProjectID=1&FolderID=" + folder)},
    };
    expectSameAnswers(steps);
    const std::string content =
        "SELECT FolderID, ContentName FROM KX_FolderContent ORDER BY FolderID, ContentName";
    EXPECT_EQ(rowsOf(*cgi, content), rowsOf(*worker, content));
    // Nothing stays in the upload folder in either mode.
    EXPECT_TRUE(fs::is_empty(worker->path("upload")));
    EXPECT_TRUE(fs::is_empty(cgi->path("upload")));
}

// The database ends the worker's connection between two requests (as a
// restart would): the next request gets a new connection and its page.
TEST_F(WorkerTest, BrokenConnectionIsMadeAnew) {
    Step info{"info", "KX_Info", "anna", getRequest("")};
    CgiResult first = run(*worker, *workerUsers, info, RunAs::Worker);
    ASSERT_EQ(first.location(), "");
    int started = workersStarted();
    auto backends = [] {
        return worker->value("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = current_database() "
                             "AND pid <> pg_backend_pid()");
    };
    worker->sql("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = current_database() "
                "AND pid <> pg_backend_pid();");
    CgiResult second = run(*worker, *workerUsers, info, RunAs::Worker);
    EXPECT_EQ(second.output, first.output);
    EXPECT_EQ(workersStarted(), started);  // the same process
    EXPECT_EQ(backends(), "1");            // only its connection was made anew
    // Twice in a row, and a write after it.
    worker->sql("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = current_database() "
                "AND pid <> pg_backend_pid();");
    Step save{"save", "Nurv_Logbook", "anna", postRequest(logbookInsert("2026-12-10", "after restart"))};
    run(*worker, *workerUsers, save, RunAs::Worker);
    worker->sql("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = current_database() "
                "AND pid <> pg_backend_pid();");
    // Another row: the same row sent again at once is a second send.
    Step again{"save again", "Nurv_Logbook", "anna", postRequest(logbookInsert("2026-12-10", "after restart, again"))};
    run(*worker, *workerUsers, again, RunAs::Worker);
    EXPECT_EQ(worker->value("SELECT COUNT(*) FROM NURV_TimeTable WHERE Comments LIKE 'after restart%'"), "2");
}

// A transaction a request left open is rolled back before the next request;
// request-scoped objects and the session record start anew.
TEST_F(WorkerTest, OpenTransactionIsRolledBack) {
    const std::string probe = testBinDir() + "/KX_WorkerProbe";
    auto send = [&](const std::string& user, const std::string& query) {
        CgiRequest r = getRequest(query);
        if (query.starts_with("Action=open")) {
            r.method = "POST";
            r.contentType = "application/x-www-form-urlencoded";
            r.body = query;
            r.query.clear();
        }
        r.runAs = RunAs::Worker;
        r.cookie = workerUsers->cookies.at(user);
        return worker->run(probe, r).body();
    };
    EXPECT_EQ(send("anna", "Action=open&FrameSet=SA"), "opened\n");
    std::string state = send("bob", "Action=state");
    EXPECT_NE(state.find("in-transaction|0\nrows|0\nhits|1\n"), std::string::npos) << state;
    EXPECT_NE(state.find("user|bob|SE|KX\n"), std::string::npos) << state;
    EXPECT_EQ(state.find("notice of the open request"), std::string::npos) << state;
    EXPECT_EQ(worker->value("SELECT COUNT(*) FROM ELQ_UserSessions WHERE SessionID = 'probe-open'"), "0");
    EXPECT_EQ(worker->value("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = current_database() AND "
                            "state LIKE 'idle in transaction%'"),
              "0");
}

// An exception thrown in a request ends that request only: it is logged,
// what was open is rolled back, the user reads in his language whether
// anything was saved (status 500), and the same worker serves on.
TEST_F(WorkerTest, ExceptionEndsTheRequestNotTheWorker) {
    const std::string probe = testBinDir() + "/KX_WorkerProbe";
    struct Case {
        std::string action, user, text;
        int stored;
    } cases[] = {
        {"throw", "anna", "Nothing was saved.", 0},
        {"throwAlloc", "bob", "Inget sparades.", 0},
        {"throwSaved", "anna", "after your change was saved", 1},
    };
    auto send = [&](const std::string& user, const std::string& action) {
        CgiRequest r = postRequest({{"Action", action}});
        r.runAs = RunAs::Worker;
        r.cookie = workerUsers->cookies.at(user);
        return worker->run(probe, r);
    };
    send("anna", "state");  // the worker runs
    const int before = workersStarted();
    fs::remove(worker->path("log/KX_sqllog.log"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        CgiResult out = send(c.user, c.action);
        EXPECT_TRUE(out.headers().starts_with("Status: 500")) << out.output;
        EXPECT_NE(out.body().find(c.text), std::string::npos) << out.body();
        EXPECT_EQ(out.body().find("half a page"), std::string::npos) << out.body();
        EXPECT_EQ(worker->value("SELECT COUNT(*) FROM ELQ_UserSessions WHERE SessionID = 'probe-" + c.action + "'"),
                  std::to_string(c.stored));
        std::string state = send("bob", "state").body();
        EXPECT_NE(state.find("in-transaction|0\n"), std::string::npos) << state;
        EXPECT_NE(state.find("user|bob|SE|"), std::string::npos) << state;
    }
    EXPECT_EQ(workersStarted(), before);
    std::string log = worker->fileExists("log/KX_sqllog.log") ? worker->readFile("log/KX_sqllog.log") : "";
    EXPECT_NE(log.find("Request stopped by an exception: probe failure"), std::string::npos) << log;
    EXPECT_NE(log.find("Request stopped by an exception: std::bad_alloc"), std::string::npos) << log;
    worker->sql("DELETE FROM ELQ_UserSessions WHERE SessionID LIKE 'probe-throw%';");
}

// Answers of every size reach the client whole and in order, the large
// ones written past the library's stream buffer, and the next request of
// the same worker starts clean.
TEST_F(WorkerTest, LargeAnswersArriveWholeAndInOrder) {
    const std::string probe = testBinDir() + "/KX_WorkerProbe";
    auto filler = [](size_t size) {
        std::string text;
        while (text.size() < size) {
            char line[48];
            std::snprintf(line, sizeof line, "%015zu abcdefghijklm\n", text.size());
            text += line;
        }
        return text.substr(0, size);
    };
    for (int size : {0, 100, 16383, 16384, 65528, 65529, 524287, 524288, 3 * 1024 * 1024 + 5}) {
        CgiRequest r = getRequest("Action=big&Size=" + std::to_string(size));
        r.runAs = RunAs::Worker;
        r.cookie = workerUsers->cookies.at("anna");
        CgiResult a = worker->run(probe, r);
        EXPECT_EQ(a.exitCode, 0) << size;
        std::string expected = "head|" + filler(static_cast<size_t>(size)) + "|tail|" + std::to_string(size) + "\n";
        std::string body = a.body();
        EXPECT_EQ(body.size(), expected.size()) << size;
        EXPECT_TRUE(body == expected) << size;
    }
}

}  // namespace

// A request whose client has gone before the worker reached it (lighttpd
// closes the request's connection then) is dropped unread: its handler never
// runs. The worker is held still while the request is sent and left, so the
// request waits in its queue as behind a busy worker.
TEST_F(WorkerTest, DepartedClientsRequestIsNotServed) {
    std::map<std::string, std::string> start = {{"ODBCINI", worker->workDir() + "/odbc.ini"},
                                                {"ODBCSYSINI", worker->workDir()},
                                                {"KX_REGISTRY_FILE", worker->workDir() + "/registry.ini"}};
    for (const char* keep : {"PATH", "HOME", "LANG", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
        if (const char* v = std::getenv(keep)) start[keep] = v;
    FcgiWorker logbook(cgiDir() + "/Nurv_Logbook.exe", worker->workDir(), start);
    ASSERT_TRUE(logbook.started());
    auto params = [&](const std::string& body) {
        return std::map<std::string, std::string>{
            {"GATEWAY_INTERFACE", "CGI/1.1"}, {"REQUEST_METHOD", "POST"},
            {"CONTENT_TYPE", "application/x-www-form-urlencoded"}, {"CONTENT_LENGTH", std::to_string(body.size())},
            {"HTTP_COOKIE", workerUsers->cookies.at("anna")}, {"QUERY_STRING", ""}};
    };
    const std::string left = formBody(logbookInsert("2026-12-11", "client left"));
    const std::string stayed = formBody(logbookInsert("2026-12-11", "client stayed"));

    ASSERT_EQ(::kill(logbook.pid(), SIGSTOP), 0);
    bool sent = logbook.sendAndLeave(params(left), left);
    ASSERT_EQ(::kill(logbook.pid(), SIGCONT), 0);
    ASSERT_TRUE(sent);
    // The next request is served after the departed one was taken off the queue.
    std::string output;
    int status = -1;
    ASSERT_TRUE(logbook.request(params(stayed), stayed, output, status));
    EXPECT_EQ(worker->value("SELECT COUNT(*) FROM NURV_TimeTable WHERE Comments = 'client stayed'"), "1") << output;
    EXPECT_EQ(worker->value("SELECT COUNT(*) FROM NURV_TimeTable WHERE Comments = 'client left'"), "0");
    EXPECT_TRUE(logbook.alive());
}
