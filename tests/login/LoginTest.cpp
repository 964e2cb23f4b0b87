// The login and the end of sessions, run as the web server runs them:
// maximum age and idle time, ended rows deleted, the lock after failed
// logins, logins posted from other sites, and one crypt of the system's
// method for every name tried.
#include <gtest/gtest.h>

#include <regex>

#include "Accounts.h"
#include "TestSupport.h"

using namespace kxtest;

namespace {
const std::string kCheckFailed = "../../cgi-bin/ELQ_Login.exe?CheckFailed=1&Caller=KX";
const std::string kWrong = "The user name or password is wrong.";
const std::string kLocked = "Too many failed logins. Please wait a few minutes and try again.";
const std::string kForeign = "The login was sent from another site and was refused.";

// The header lines but the body's length, which the output layer adds.
std::string headersOf(const CgiResult& r) {
    std::string out;
    for (const std::string& line : splitLines(r.headers()))
        if (line.rfind("Content-Length:", 0) != 0) out += line + "\n";
    return out;
}

class LoginTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        env = std::make_unique<TestEnv>("kxlogin");
        addUser("carl", "Secret#1", 1);
        addUser("dora", "Secret#2", 0);
        addUser("erik", "Erik#2026", 1);
        addUser("frida", "Frida#2026", 1);
    }
    static void TearDownTestSuite() {
        env.reset();
    }
    // A user whose hash is made as the user register makes it.
    static void addUser(const std::string& name, const std::string& password, int active) {
        std::string hash = hashPassword(password);
        ASSERT_EQ(hash.rfind("$", 0), 0u);
        env->sql("INSERT INTO ELQ_Users (UserName, PassWord, User_FName, User_LName, Language) VALUES ('" + name +
                 "', '" + hash + "', 'F', 'L', 'EN'); INSERT INTO KX_Users (UserName, User_Role, Active_Status) "
                 "VALUES ('" + name + "', 3, " + std::to_string(active) + ");");
    }
    static CgiResult logIn(const std::string& user, const std::string& password, const std::string& address,
                           std::map<std::string, std::string> extra = {}) {
        CgiRequest r;
        r.method = "POST";
        r.contentType = "application/x-www-form-urlencoded";
        r.body = formBody({{"UserName", user}, {"PassWord", password}, {"Caller", "KX"}});
        r.env = std::move(extra);
        r.env["REMOTE_ADDR"] = address;
        return env->run("ELQ_Login", r);
    }
    // What a login answered: "in", "wrong", "locked", or the whole answer.
    static std::string outcome(const CgiResult& r) {
        bool cookie = contains(r.headers(), "Set-Cookie: SessionID=");
        bool kept = contains(r.headers(), "\nCache-Control: no-store\n");
        if (cookie && kept && r.location() == "/kx/cgi-bin/KX_Panel.exe") return "in";
        const std::string page = "Content-type: text/html\nCache-Control: no-store\n";
        if (headersOf(r) == page && contains(r.body(), kWrong)) return "wrong";
        if (headersOf(r) == "Status: 429 Too Many Requests\n" + page && contains(r.body(), kLocked)) return "locked";
        return r.output;
    }
    static std::string failures(const std::string& where) {
        return env->value("SELECT COUNT(*) FROM ELQ_LoginFailures WHERE " + where);
    }
    static std::unique_ptr<TestEnv> env;
};
std::unique_ptr<TestEnv> LoginTest::env;

TEST_F(LoginTest, SessionsEndAtTheirMaximumAgeAndWhenIdle) {
    struct Case {
        std::string created, lastUsed, maxAge;
        bool live;
    } cases[] = {
        {"11 hours 59 minutes", "0 minutes", "", true},
        {"12 hours 1 minute", "0 minutes", "", false},  // busy, but older than the default 12 hours
        {"12 hours 1 minute", "0 minutes", "1440", true},
        {"24 hours 1 minute", "0 minutes", "1440", false},
        {"9 hours", "8 hours 1 minute", "", false},  // idle past the default 8 hours
    };
    for (const Case& c : cases) {
        std::string what = c.created + " / " + c.lastUsed + " / " + c.maxAge;
        std::string cookie = env->login("maxi");
        std::string key = cookie.substr(10);
        env->sql("UPDATE ELQ_UserSessions SET Created = now() - interval '" + c.created +
                 "', LastUsed = now() - interval '" + c.lastUsed + "' WHERE SessionID = '" + key + "'");
        env->writeConfig({{"SessionMaxAge", c.maxAge}});
        CgiResult r = env->get("KX_Info", "", cookie);
        env->writeConfig();
        std::string rows = env->value("SELECT COUNT(*) FROM ELQ_UserSessions WHERE SessionID = '" + key + "'");
        if (c.live) {
            EXPECT_EQ(headersOf(r), "Content-type: text/html\nCache-Control: no-store\n") << what;
            EXPECT_EQ(rows, "1") << what;
        } else {
            EXPECT_EQ(headersOf(r), "Location: " + kCheckFailed + "\n") << what;
            EXPECT_EQ(r.body(), "") << what;
            EXPECT_EQ(rows, "0") << what;
        }
    }
    // A row without a login time has no known age: refused and deleted.
    std::string cookie = env->login("maxi");
    env->sql("UPDATE ELQ_UserSessions SET Created = NULL WHERE SessionID = '" + cookie.substr(10) + "'");
    EXPECT_EQ(env->get("KX_Info", "", cookie).location(), kCheckFailed);
    EXPECT_EQ(env->value("SELECT COUNT(*) FROM ELQ_UserSessions WHERE SessionID = '" + cookie.substr(10) + "'"), "0");
}

TEST_F(LoginTest, EveryLoginDeletesEndedSessions) {
    env->sql("INSERT INTO ELQ_UserSessions (SessionID, UserName, Created, LastUsed) VALUES "
             "('ended-age', 'olle', now() - interval '13 hours', now()), "
             "('ended-idle', 'olle', now() - interval '9 hours', now() - interval '8 hours 1 minute'), "
             "('ended-null', 'olle', NULL, now()), "
             "('live', 'olle', now() - interval '11 hours', now() - interval '7 hours')");
    // Even a failed login cleans up; only the live session stays.
    EXPECT_EQ(outcome(logIn("olle", "x", "10.9.0.1")), "wrong");
    EXPECT_EQ(env->rows("SELECT SessionID FROM ELQ_UserSessions WHERE UserName = 'olle'"),
              std::vector<std::string>{"live"});
}

TEST_F(LoginTest, FailedLoginsLockTheNameFromThatAddress) {
    const std::string a = "10.1.0.1", b = "10.1.0.2";
    for (int i = 0; i < 5; ++i) EXPECT_EQ(outcome(logIn("erik", "guess" + std::to_string(i), a)), "wrong") << i;
    // Locked: even the right password is not checked, and locked tries are not counted.
    EXPECT_EQ(outcome(logIn("erik", "Erik#2026", a)), "locked");
    EXPECT_EQ(outcome(logIn("erik", "guess9", a)), "locked");
    EXPECT_EQ(failures("UserName = 'erik'"), "5");
    EXPECT_EQ(env->value("SELECT COUNT(*) FROM ELQ_UserSessions WHERE UserName = 'erik'"), "0");
    // Other names from that address are still tried.
    EXPECT_EQ(outcome(logIn("nobody", "x", a)), "wrong");
    // The user logs in from elsewhere, which clears his name's failures...
    EXPECT_EQ(outcome(logIn("erik", "Erik#2026", b)), "in");
    EXPECT_EQ(failures("UserName = 'erik'"), "0");
    // ...so the guessing address may try him again.
    EXPECT_EQ(outcome(logIn("erik", "Erik#2026", a)), "in");
}

TEST_F(LoginTest, FailedLoginsLockTheAddressAndTheNameFromEverywhere) {
    const std::string c = "10.1.0.3", d = "10.1.0.4", e = "10.1.0.5";
    // Nineteen earlier failures of one address for as many names, and fifty
    // for one name from as many addresses.
    env->sql("INSERT INTO ELQ_LoginFailures (UserName, Address) SELECT 'g' || n, '" + c +
             "' FROM generate_series(1, 19) n; "
             "INSERT INTO ELQ_LoginFailures (UserName, Address) SELECT 'frida', '10.2.0.' || n "
             "FROM generate_series(1, 50) n");
    EXPECT_EQ(outcome(logIn("g20", "x", c)), "wrong");  // the twentieth
    EXPECT_EQ(outcome(logIn("carl", "Secret#1", c)), "locked");
    EXPECT_EQ(outcome(logIn("carl", "Secret#1", d)), "in");
    EXPECT_EQ(outcome(logIn("g21", "x", c)), "locked");  // carl's login cleared only carl's failures

    EXPECT_EQ(outcome(logIn("frida", "Frida#2026", e)), "locked");
    env->writeConfig({{"DEFAULTLANGUAGE", "SE"}});
    CgiResult se = logIn("frida", "Frida#2026", e);
    env->writeConfig();
    EXPECT_TRUE(contains(se.body(),
                         "F\xF6r m\xE5nga misslyckade inloggningar. V\xE4nta n\xE5gra minuter och f\xF6rs\xF6k igen."))
        << se.body();

    // Failures older than the window no longer count and are deleted.
    env->sql("UPDATE ELQ_LoginFailures SET Failed = now() - interval '16 minutes'");
    EXPECT_EQ(outcome(logIn("g22", "x", c)), "wrong");
    EXPECT_EQ(failures("Failed < now() - interval '15 minutes'"), "0");
    EXPECT_EQ(outcome(logIn("frida", "Frida#2026", e)), "in");
}

TEST_F(LoginTest, LoginsPostedFromAnotherSiteAreRefused) {
    env->sql("INSERT INTO ELQ_UserSessions (SessionID, UserName, Created, LastUsed) VALUES "
             "('ended-foreign', 'olga', now() - interval '13 hours', now())");
    auto counts = [] {
        return env->value("SELECT (SELECT COUNT(*) FROM ELQ_UserSessions) || '/' || "
                          "(SELECT COUNT(*) FROM ELQ_LoginFailures)");
    };
    const std::string before = counts();
    const std::map<std::string, std::string> foreign[] = {
        {{"HTTP_HOST", "kx.example"}, {"HTTP_ORIGIN", "http://evil.example"}},
        {{"HTTP_HOST", "kx.example"}, {"HTTP_REFERER", "http://evil.example/login.htm"}},
        {{"HTTP_HOST", "kx.example"}, {"HTTP_ORIGIN", "null"}},
    };
    for (const auto& headers : foreign) {
        for (const char* password : {"Secret#1", "wrong"}) {
            CgiResult r = logIn("carl", password, "10.3.0.1", headers);
            EXPECT_EQ(headersOf(r), "Status: 403 Forbidden\nContent-type: text/html\nCache-Control: no-store\n")
                << headers.begin()->second;
            EXPECT_TRUE(contains(r.body(), kForeign)) << r.body();
        }
    }
    // Nothing written: no session, no failure, not even the clean-up.
    EXPECT_EQ(counts(), before);
    EXPECT_EQ(outcome(logIn("carl", "Secret#1", "10.3.0.1",
                            {{"HTTP_HOST", "kx.example"}, {"HTTP_ORIGIN", "http://kx.example"}})),
              "in");
}

// The method and cost of a crypt setting or hash: what comes before the salt.
std::string methodOf(const std::string& setting) {
    std::smatch m;
    if (std::regex_search(setting, m, std::regex(R"(^\$(5|6)\$(rounds=[0-9]+\$)?)"))) return m[0];
    if (std::regex_search(setting, m, std::regex(R"(^\$[^$]+\$[^$]+\$)"))) return m[0];  // yescrypt, bcrypt: params
    return "?" + setting;
}

TEST_F(LoginTest, EveryNameTriedCostsOneCryptOfTheSystemsMethod) {
    const std::string carlHash = env->value("SELECT PassWord FROM ELQ_Users WHERE UserName = 'carl'");
    const std::string doraHash = env->value("SELECT PassWord FROM ELQ_Users WHERE UserName = 'dora'");
    const std::string written = methodOf(hashPassword("anything"));
    ASSERT_EQ(written.rfind("$", 0), 0u);
    struct Case {
        std::string user, password;
        bool storedHash;  // checked against carl's hash, else a dummy
        std::string outcome;
    } cases[] = {
        {"carl", "Secret#1", true, "in"},
        {"carl", "secret#1", true, "wrong"},
        {"carl", std::string("Secret#1\0x", 10), true, "wrong"},
        {"carl", std::string(200, 'p'), true, "wrong"},
        {"nobody", "Secret#1", false, "wrong"},
        {"dora", "Secret#2", false, "wrong"},  // inactive: her right password does not open
        {"", "", false, "wrong"},
        {std::string("carl\0x", 6), "Secret#1", false, "wrong"},
    };
    int n = 0;
    for (const Case& c : cases) {
        std::string what = c.user + "/" + std::to_string(n);
        env->writeFile("crypt-calls.log", "");
        CgiResult r = logIn(c.user, c.password, "10.4.0." + std::to_string(++n), {{"LD_PRELOAD", KX_CRYPTSPY}});
        EXPECT_EQ(outcome(r), c.outcome) << what;
        std::vector<std::string> calls = splitLines(env->readFile("crypt-calls.log"));
        ASSERT_EQ(calls.size(), 1u) << what;
        EXPECT_EQ(methodOf(calls[0]), written) << what << ": " << calls[0];
        if (c.storedHash) {
            EXPECT_EQ(calls[0], carlHash) << what;
        }
        else EXPECT_TRUE(calls[0] != carlHash && calls[0] != doraHash) << what;
    }
}
}  // namespace

// The login takes a form of at most 256 KB and 10,000 fields: a larger body
// is refused from its length before a byte of it is read (a claimed length
// far past the bytes sent is never waited for), one with more fields before
// any is made; nothing of either is tried or counted. A normal login, also
// one padded up to the bounds, logs in.
TEST_F(LoginTest, BodiesAreBoundedByTheLoginsLimit) {
    const std::string form = formBody({{"UserName", "carl"}, {"PassWord", "Secret#1"}, {"Caller", "KX"}});
    // Refused bodies carry a wrong password: had the login tried it, a
    // failure would be counted.
    const std::string wrong = formBody({{"UserName", "carl"}, {"PassWord", "Wrong#12"}, {"Caller", "KX"}});
    const std::string address = "10.7.0.1";
    struct Case {
        std::string what, body;
        long long claimed;  // CONTENT_LENGTH; -1: the body's length
        std::string expected;
    } cases[] = {
        {"a megabyte of empty fields", wrong + std::string(1 << 20, '&'), -1, "413 too large"},
        {"a megabyte claimed, a form sent", wrong, 1 << 20, "413 too large"},
        {"one byte over", wrong + "&x=" + std::string(256 * 1024 - form.size() - 2, 'y'), -1, "413 too large"},
        {"10,001 fields", wrong + std::string(10000 - 2, '&'), -1, "413 too many fields"},
        {"10,000 fields", form + std::string(10000 - 3, '&'), -1, "in"},
        {"at the size limit", form + "&x=" + std::string(256 * 1024 - form.size() - 3, 'y'), -1, "in"},
    };
    for (const Case& c : cases) {
        CgiRequest r;
        r.method = "POST";
        r.contentType = "application/x-www-form-urlencoded";
        r.body = c.body;
        r.contentLength = c.claimed;
        r.env["REMOTE_ADDR"] = address;
        CgiResult out = env->run("ELQ_Login", r);
        if (c.expected == "in") {
            EXPECT_EQ(outcome(out), "in") << c.what;
            continue;
        }
        EXPECT_EQ(out.output.rfind("Status: 413 Request Entity Too Large\n", 0), 0u) << c.what << "\n" << out.output;
        EXPECT_TRUE(contains(out.body(), c.expected == "413 too large" ? "too large" : "too many fields")) << c.what;
    }
    EXPECT_EQ(failures("Address = '" + address + "'"), "0");
    // A query string is bounded the same way.
    CgiResult flood = env->get("ELQ_Login", std::string(10000, '&'), "");
    EXPECT_EQ(flood.output.rfind("Status: 413", 0), 0u) << flood.output.substr(0, 200);
    EXPECT_EQ(outcome(logIn("carl", "Secret#1", address)), "in");
}
