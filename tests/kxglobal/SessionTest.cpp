// The session check, words, languages, settings and rights, run through a
// probe program as the web server would run a page.
#include <cstdio>
#include <gtest/gtest.h>

#include <map>

#include "TestSupport.h"

using namespace kxtest;

namespace {
// The two redirect targets the probe must send as its whole output: kLogin when no session cookie
// is found or the database cannot be reached, kCheckFailed when a cookie was found but names no
// usable session.
const std::string kLogin = "../../cgi-bin/ELQ_Login.exe?Caller=KX";
const std::string kCheckFailed = "../../cgi-bin/ELQ_Login.exe?CheckFailed=1&Caller=KX";

// The probe program built beside the tests; every test except the tables test sends its requests
// to it.
std::string probe() { return testBinDir() + "/KX_RuntimeProbe"; }

// The line of the output that starts with prefix + "|", or "".
std::string line(const CgiResult& r, const std::string& prefix) {
    // A line matches only if it begins with the prefix followed by "|", so "word|4" cannot match a
    // "word|40002" line. The first match wins, and the empty result lets tests assert that a line
    // is absent by comparing with "".
    for (const std::string& l : splitLines(r.body()))
        if (l.rfind(prefix + "|", 0) == 0) return l;
    return {};
}

class SessionTest : public ::testing::Test {
protected:
    // One TestEnv is created once and shared by the whole suite, so tests use distinct user names
    // and write the default configuration back after changing it, leaving later tests unaffected.
    static void SetUpTestSuite() { env = std::make_unique<TestEnv>("kxsession"); }
    static void TearDownTestSuite() {
        env.reset();
    }
    // Runs the probe by GET with the given query and the raw text of the Cookie header.
    CgiResult get(const std::string& query, const std::string& cookie) const {
        return env->get(probe(), query, cookie);
    }
    static std::unique_ptr<TestEnv> env;
};
std::unique_ptr<TestEnv> SessionTest::env;

TEST_F(SessionTest, RefusedSessionsAnswerOnlyTheLoginRedirect) {
    // Each login returns cookie text of the form "SessionID=<key>". The statement after each login
    // then spoils that user's rows, so the session exists but must still be refused.
    std::string inactive = env->login("sleeper");
    env->sql("UPDATE KX_Users SET Active_Status = 0 WHERE UserName = 'sleeper';");
    std::string noKxRow = env->login("ghost");
    env->sql("DELETE FROM KX_Users WHERE UserName = 'ghost';");
    std::string nullStatus = env->login("nullstat");
    env->sql("UPDATE KX_Users SET Active_Status = NULL WHERE UserName = 'nullstat';");
    std::string valid = env->login("valid");
    // The key is everything after the first '='. Cases below use it to build cookies that begin
    // with a real key but carry extra text.
    std::string validKey = valid.substr(valid.find('=') + 1);
    // No cookie, or no cookie with the session name, leads to kLogin. A session cookie that is
    // empty, unknown, SQL text, over-long, a valid key with a suffix, or a key whose user is
    // inactive, missing or NULL-status leads to kCheckFailed.
    struct Case {
        std::string cookie, location;
    } cases[] = {
        {"", kLogin},
        {"Other=1", kLogin},
        {"SessionID=unknownkey", kCheckFailed},
        {"SessionID=", kCheckFailed},
        {"SessionID=x' OR '1'='1", kCheckFailed},
        {"SessionID=" + validKey + "' OR ''='", kCheckFailed},
        {"SessionID=" + std::string(500, 'a'), kCheckFailed},
        {"SessionID=" + validKey + std::string(470, 'a'), kCheckFailed},
        {inactive, kCheckFailed},
        {noKxRow, kCheckFailed},
        {nullStatus, kCheckFailed},
    };
    for (const Case& c : cases) {
        CgiResult r = get("Action=user", c.cookie);
        // The failure message shows only the first 60 characters of the cookie, which keeps the
        // 500-character cases readable.
        EXPECT_EQ(r.output, "Location: " + c.location + "\n\n") << c.cookie.substr(0, 60);
    }
    // The quotes reached SQL as text: the sessions are all still there.
    EXPECT_EQ(env->value("SELECT COUNT(*) FROM ELQ_UserSessions"), "4");
    // Only the first 5 + key length + 7 characters are compared: "user|", the key, and "|valid|",
    // which is enough to show that the valid session still answers.
    EXPECT_EQ(line(get("Action=user", valid), "user").substr(0, 5 + validKey.size() + 7),
              "user|" + validKey + "|valid|");
}

TEST_F(SessionTest, UnreachableDatabaseSendsToLogin) {
    // The login happens while the database is reachable. SERVER is then pointed at a source that
    // does not exist, so only the session lookup fails, and the default configuration is written
    // back before the assertion.
    std::string cookie = env->login("dbless");
    env->writeConfig({{"SERVER", "nosuchsource"}});
    CgiResult r = get("Action=user", cookie);
    env->writeConfig();
    EXPECT_EQ(r.output, "Location: " + kLogin + "\n\n");
}

TEST_F(SessionTest, FillsTheUserRecord) {
    // The extra arguments to login are the role and the language, which appear as "SE|2" in the
    // expected record.
    std::string cookie = env->login("rec", 2, "SE");
    env->sql("UPDATE KX_Users SET ProjectOrder = 1, DepartmentID = 7, UserGroupID = 2, PlanSavedTime = 1700000000, "
             "ResultUnit = 'RU12345X', CostPerHour = 450.5, PricePerHour = 900, EmployeNumber = 42, EmployeType = 1, "
             "TimeFormat = 1 WHERE UserName = 'rec';");
    CgiResult r = get("Action=user", cookie);
    // substr(10) drops the ten characters of "SessionID=", leaving the bare key.
    std::string key = cookie.substr(10);
    // The record starts with the key, user name, first and last name, language and role, followed
    // by the values set above. CostPerHour must keep its fraction, and PricePerHour prints as 900
    // with no decimals.
    EXPECT_EQ(line(r, "user"), "user|" + key + "|rec|Firstrec|Lastrec|SE|2|1|1|7|2|1700000000|RU12345X|450.5|900|42|1|1");
    // The record page must send exactly these two headers, in this order.
    EXPECT_EQ(r.headers(), "Content-type: text/html\nCache-Control: no-store\n");

    // A NULL role reads as 3; an empty session language becomes DEFAULTLANGUAGE.
    std::string other = env->login("norole");
    // The session language and the user's own language are both cleared, so only the
    // DEFAULTLANGUAGE setting written next can supply "SE".
    env->sql("UPDATE KX_Users SET User_Role = NULL WHERE UserName = 'norole';"
             "UPDATE ELQ_UserSessions SET Language = '' WHERE UserName = 'norole';"
             "UPDATE ELQ_Users SET Language = NULL WHERE UserName = 'norole';");
    env->writeConfig({{"DEFAULTLANGUAGE", "SE"}});
    std::string u = line(get("Action=user", other), "user");
    env->writeConfig();
    // The line is searched rather than compared whole because the key differs for each login;
    // "|3|" is the role read for the NULL.
    EXPECT_NE(u.find("|norole|Firstnorole|Lastnorole|SE|3|1|"), std::string::npos) << u;
}

TEST_F(SessionTest, CookieNameAndAppletCookie) {
    std::string cookie = env->login("cookies");
    std::string key = cookie.substr(10);
    // Extra blanks and other cookies on both sides of the session cookie must not stop it being
    // found.
    EXPECT_NE(line(get("Action=user", "Other=1;  SessionID=" + key + "; X=2"), "user"), "");
    // Another cookie whose name ends with the name, or whose value holds it,
    // is not the session cookie.
    EXPECT_EQ(get("Action=user", "Other=1; SSessionID=" + key + "; X=2").location(), kLogin);
    EXPECT_EQ(get("Action=user", "X=SessionID=" + key).location(), kLogin);
    // Once SessionIDName is changed, the default name is no longer looked for. The same cookie
    // then leads to kLogin, while a cookie named SID2 holding the same key is accepted.
    env->writeConfig({{"SessionIDName", "SID2"}});
    EXPECT_EQ(get("Action=user", cookie).location(), kLogin);
    EXPECT_NE(line(get("Action=user", "SID2=" + key), "user"), "");
    env->writeConfig();

    // Applet programs take the cookie text from the field Cookie of a posted
    // form when no header came; never from the query string (a key in a URL
    // reaches logs, history and Referer headers).
    CgiRequest req;
    req.method = "POST";
    req.contentType = "application/x-www-form-urlencoded";
    // The field must be URL-encoded because the cookie text itself holds "=".
    req.body = "Action=user&Cookie=" + urlEncode(cookie);
    req.env["KX_PROBE_APPLET"] = "1";
    EXPECT_NE(line(env->run(probe(), req), "user"), "");
    // A valid cookie followed by 490 extra characters counts as a failed check, not as a missing
    // cookie.
    req.body = "Action=user&Cookie=" + urlEncode(cookie + std::string(490, 'z'));
    EXPECT_EQ(env->run(probe(), req).location(), kCheckFailed);
    req.body = "Action=user&Cookie=" + urlEncode(cookie);
    // Without the applet switch, the same posted field is not read at all, so no cookie is seen
    // and the answer is kLogin.
    req.env.erase("KX_PROBE_APPLET");
    EXPECT_EQ(env->run(probe(), req).location(), kLogin);

    CgiRequest byUrl;
    byUrl.env["KX_PROBE_APPLET"] = "1";
    byUrl.query = "Action=user&Cookie=" + urlEncode(cookie);
    EXPECT_EQ(env->run(probe(), byUrl).location(), kLogin);
}

TEST_F(SessionTest, FrameSetChoosesFrameNames) {
    std::string cookie = env->login("frames");
    // Every name other than KX gets the second list, even lower-case "kx" or nine letters. An
    // empty or missing FrameSet falls back to KX, and so does the eleven-letter name, so the
    // length limit lies between nine and eleven.
    const std::string kx = "|main|uppe2|nav||uppe.|KX_Billing";
    const std::string sa = "|Page4|uppe2|Page3|Set3.|parent.Set2.|NURV_Invoice";
    struct Case {
        std::string query, expected;
    } cases[] = {
        {"", "frames|KX" + kx},
        {"&FrameSet=", "frames|KX" + kx},
        {"&FrameSet=KX", "frames|KX" + kx},
        {"&FrameSet=SA", "frames|SA" + sa},
        {"&FrameSet=kx", "frames|kx" + sa},
        {"&FrameSet=ABCDEFGHI", "frames|ABCDEFGHI" + sa},
        {"&FrameSet=ABCDEFGHIJK", "frames|KX" + kx},
    };
    for (const Case& c : cases) EXPECT_EQ(line(get("Action=user" + c.query, cookie), "frames"), c.expected) << c.query;
    CgiRequest req;
    req.query = "Action=user";
    req.cookie = cookie;
    // An old Internet Explorer user agent; the expected browser line fixes what the probe reports
    // for it.
    req.env["HTTP_USER_AGENT"] = "Mozilla/4.0 (compatible; MSIE 5.5; Windows NT 5.0)";
    EXPECT_EQ(line(env->run(probe(), req), "browser"), "browser|1100|1100|OVS_StyleSheet.css");
}

TEST_F(SessionTest, WordsInTheUsersLanguage) {
    // Row 3's EN text is 250 'w' plus five letters, 255 characters in all, which shows the word is
    // returned without truncation. Row 4 belongs to a different program.
    env->sql("INSERT INTO ELQ_MultiLingua (Program, ID, EN, SE) VALUES "
             "('KX_Probe', 1, 'One', 'Ett'), ('KX_Probe', 2, NULL, 'Tv\xC3\xA5'), "
             "('KX_Probe', 3, repeat('w', 250) || 'abcde', 'x'), ('KX_Other', 4, 'Four', 'Fyra');");
    std::string en = env->login("wordsen", 3, "EN");
    std::string se = env->login("wordsse", 3, "SE");
    // Words 777 and 40002 have no rows among these inserts. Every requested word still gets its
    // own line, even when its text is empty.
    CgiResult r = get("Action=words&Word=1&Word=2&Word=3&Word=4&Word=40002&Word=777", en);
    EXPECT_EQ(line(r, "word|1"), "word|1|One|");
    EXPECT_EQ(line(r, "word|2"), "word|2||");  // NULL text
    EXPECT_EQ(line(r, "word|3"), "word|3|" + std::string(250, 'w') + "abcde|");  // the full 255
    EXPECT_EQ(line(r, "word|4"), "word|4||");  // another program's word
    EXPECT_EQ(line(r, "word|40002"), "word|40002|Save|");
    EXPECT_EQ(line(r, "word|777"), "word|777||");
    r = get("Action=words&Word=2&Word=40003", se);
    EXPECT_EQ(line(r, "word|2"), "word|2|Tv\xE5|");  // Windows-1252
    EXPECT_EQ(line(r, "word|40003"), "word|40003|St\xE4ng|");

    // A Language that ELQ_Languages does not hold never names a column: the default is used.
    for (const char* bad : {"XX", "EN;--", "E'N", "DE"}) {
        // Each bad language gets its own user, named "lang" plus the low six bits of its second
        // character. 'X', 'N', '\'' and 'E' give 24, 14, 39 and 5, so the four names differ.
        std::string cookie = env->login(std::string("lang") + std::to_string(bad[1] & 0x3f), 3, "EN");
        // The language is written straight into the session, bypassing login. The quote in "E'N"
        // is doubled so that the stored text is E'N itself.
        env->sql("UPDATE ELQ_UserSessions SET Language = '" + std::string(bad[1] == '\'' ? "E''N" : bad) +
                 "' WHERE SessionID = '" + cookie.substr(10) + "';");
        CgiResult b = get("Action=words&Word=1", cookie);
        EXPECT_EQ(line(b, "word|1"), "word|1|One|") << bad;
        // The user record reports EN as well, not the stored bad value.
        EXPECT_NE(line(get("Action=user", cookie), "user").find("|EN|3|"), std::string::npos) << bad;
    }
}

TEST_F(SessionTest, MonthAndDayNamesAreScriptStatements) {
    std::string cookie = env->login("names", 3, "SE");
    // The names page is script text. Months must run up to index 11 with no monthName[12], and day
    // names start at index 0.
    std::string body = get("Action=names", cookie).body();
    EXPECT_NE(body.find("monthName[0] = \"januari\";\n"), std::string::npos) << body;
    EXPECT_NE(body.find("monthName[11] = \""), std::string::npos);
    EXPECT_NE(body.find("dayName[0] = \""), std::string::npos);
    EXPECT_EQ(body.find("monthName[12]"), std::string::npos);
}

TEST_F(SessionTest, LanguagesAndSettings) {
    // DE is inserted as neither default nor active, so it appears in the full list but not when
    // Active=1.
    env->sql("INSERT INTO ELQ_Languages (LanguageID, Language, EN, SE, Is_Default, Is_Active) VALUES "
             "('DE', 'Deutsch', 'German', 'Tyska', 0, 0);");
    std::string cookie = env->login("langs", 3, "SE");
    // Column chooses which language column supplies the names: with SE, English is listed as
    // "Engelska".
    CgiResult all = get("Action=languages&Column=SE", cookie);
    EXPECT_EQ(line(all, "language|EN"), "language|EN|Engelska");
    EXPECT_EQ(line(all, "language|DE"), "language|DE|Tyska");
    CgiResult active = get("Action=languages&Column=SE&Active=1", cookie);
    EXPECT_EQ(line(active, "language|DE"), "");
    EXPECT_EQ(line(active, "language|SE"), "language|SE|Svenska");
    // UserOnly=1 lists only the session user's language, SE, named here from the EN column.
    CgiResult own = get("Action=languages&Column=EN&UserOnly=1", cookie);
    EXPECT_EQ(line(own, "language|EN"), "");
    EXPECT_EQ(line(own, "language|SE"), "language|SE|Swedish");
    // A column name that is not a language falls back to the user's language.
    CgiResult forged = get("Action=languages&Column=" + urlEncode("EN FROM ELQ_Users --"), cookie);
    EXPECT_EQ(line(forged, "language|EN"), "language|EN|Engelska");
    EXPECT_EQ(line(get("Action=languages&Column=X", cookie), "language|SE"), "language|SE|Svenska");

    // Clearing both names first keeps the result independent of rows left in the shared database.
    env->sql("DELETE FROM KX_Settings WHERE SettingName IN ('KxTestA', 'KxTestB');"
             "INSERT INTO KX_Settings VALUES ('KxTestA', 'old');");
    // A setting with no row reads as an empty value.
    EXPECT_EQ(line(get("Action=setting&Name=KxTestB", cookie), "setting"), "setting||");
    // Writing a setting that has no row answers "set|0" and creates none; only existing settings
    // are updated.
    CgiResult set = get("Action=setting&Name=KxTestB&Value=new", cookie);
    EXPECT_EQ(line(set, "set"), "set|0");
    EXPECT_EQ(env->value("SELECT COUNT(*) FROM KX_Settings WHERE SettingName = 'KxTestB'"), "0");
    // A value containing a quote is stored and read back unchanged.
    set = get("Action=setting&Name=KxTestA&Value=" + urlEncode("it's"), cookie);
    EXPECT_EQ(line(set, "setting"), "setting|it's|");
    EXPECT_EQ(env->value("SELECT SettingValue FROM KX_Settings WHERE SettingName = 'KxTestA'"), "it's");
}

TEST_F(SessionTest, TemplatesFromMallpath) {
    // The template holds a word tag, an echo tag and a frame-name tag. With FrameSet=SA the last
    // tag prints Page3, the third field of the SA list, and word 40002 prints as it does in the
    // words test.
    env->writeFile("mall/page.htm", "<p><%Tagg:40002%>|<%Echo:x%>|<%Target_Nav%></p>");
    // MALLPATH points template lookups at the test's own folder. It is restored only after both
    // requests have run.
    env->writeConfig({{"MALLPATH", env->path("mall/")}});
    std::string cookie = env->login("tmpl");
    CgiResult r = get("Action=template&File=page.htm&FrameSet=SA", cookie);
    CgiResult missing = get("Action=template&File=none.htm", cookie);
    env->writeConfig();
    EXPECT_EQ(r.body(), "<p>Save|[echo:x]|Page3</p>\nafter-template\n");
    // A file that cannot be opened prints a message page in place of the template, and the probe
    // still writes its after-template line.
    EXPECT_EQ(missing.body(), "<H5>Filen none.htm kunde inte \xF6ppnas</H5>\n\nafter-template\n");
}

TEST_F(SessionTest, Rights) {
    // Project 901 is led by lead2 and 902 by another user, so lead2's rights differ between the
    // two projects.
    env->sql("INSERT INTO KX_Project (ProjectID, Project_Title, ProjectLeader_UserName) VALUES "
             "(901, 'Led', 'lead2'), (902, 'Other', 'someone');");
    // Role 1 gets all three flags on any project. lead2 gets the third flag only on the project it
    // leads, and role 3 gets none.
    struct Case {
        std::string user;
        int role;
        int project;
        std::string expected;
    } cases[] = {
        {"boss1", 1, 902, "rights|1|1|1"},
        {"lead2", 2, 901, "rights|0|1|1"},
        {"lead2", 2, 902, "rights|0|1|0"},
        {"memb3", 3, 902, "rights|0|0|0"},
    };
    for (const Case& c : cases) {
        CgiResult r = get("Action=rights&ProjectID=" + std::to_string(c.project), env->login(c.user, c.role));
        EXPECT_EQ(line(r, "rights"), c.expected) << c.user << " " << c.project;
        if (c.role != 1) {
            // For roles other than 1, the body must also contain the failure text.
            EXPECT_NE(r.body().find("The operation failed."), std::string::npos);
        }
    }
    // A page parameter that does not read is the request's fault, never a
    // default: what the handler began is dropped for the program's error.
    for (const char* bad : {"abc", "-1", "99999999999", "12x"}) {
        CgiResult r = get(std::string("Action=rights&ProjectID=") + bad, env->login("lead2", 2));
        EXPECT_NE(r.headers().find("Status: 400"), std::string::npos) << bad;
        EXPECT_EQ(line(r, "rights"), "") << bad;
    }
}
}  // namespace

// A program served from two tables runs the row of each; once a row has
// answered 400 the rows after it do not run.
TEST_F(SessionTest, NoRowRunsAfterABadRequestAnswer) {
    // A second probe whose two table rows print "first" and "second" in turn; a normal run answers
    // no Status header and both lines.
    const std::string tables = testBinDir() + "/KX_TablesProbe";
    const std::string cookie = env->login("tables");
    CgiResult both = env->get(tables, "", cookie);
    EXPECT_EQ(both.headers().find("Status:"), std::string::npos) << both.headers();
    EXPECT_NE(both.body().find("first\nsecond\n"), std::string::npos) << both.body();
    // First=bad makes the first row answer 400. Neither that row's own "first-bad" output nor the
    // second row's output may appear.
    CgiResult bad = env->get(tables, "First=bad", cookie);
    EXPECT_TRUE(bad.headers().starts_with("Status: 400")) << bad.headers();
    EXPECT_EQ(bad.body().find("first-bad"), std::string::npos) << bad.body();
    EXPECT_EQ(bad.body().find("second"), std::string::npos) << bad.body();
}

// The flow decides what is a write from the program's declaration: only the
// declared reads pass by GET; anything else, however spelt, needs a POST
// from the site itself.
TEST_F(SessionTest, WritesOnlyByPostFromTheSite) {
    // One session serves every case. A POST whose Origin or Referer names another host is refused,
    // even when that host begins with HTTP_HOST, while a POST with neither header is accepted.
    std::string cookie = env->login("writer");
    struct Case {
        const char* what;
        std::string method, fields;
        std::map<std::string, std::string> env;
        bool refused;
    } cases[] = {
        {"a declared read", "GET", "Action=user", {}, false},
        {"no action: the page", "GET", "", {}, false},
        {"the write by GET", "GET", "Action=save", {}, true},
        {"an undeclared action", "GET", "Action=anything", {}, true},
        {"another spelling", "GET", "Action=USER", {}, true},
        {"a read beside a write", "GET", "Action=user&Action=save", {}, true},
        {"a blank before a read", "GET", "Action=+user", {}, true},
        {"the write posted from the site", "POST", "Action=save",
         {{"HTTP_HOST", "kx.example"}, {"HTTP_ORIGIN", "http://kx.example"}}, false},
        {"the write posted without origin", "POST", "Action=save", {}, false},
        {"the write from another site", "POST", "Action=save",
         {{"HTTP_HOST", "kx.example"}, {"HTTP_ORIGIN", "http://evil.example"}}, true},
        {"the write from another site by Referer", "POST", "Action=save",
         {{"HTTP_HOST", "kx.example"}, {"HTTP_REFERER", "http://kx.example.evil.example/"}}, true},
        {"a read from another site", "POST", "Action=user",
         {{"HTTP_HOST", "kx.example"}, {"HTTP_ORIGIN", "null"}}, true},
    };
    // The fields go into the query for GET and into a URL-encoded body for POST, so one list of
    // cases drives both methods.
    for (const Case& c : cases) {
        CgiRequest r;
        r.method = c.method;
        r.cookie = cookie;
        r.env = c.env;
        if (c.method == "GET") {
            r.query = c.fields;
        } else {
            r.contentType = "application/x-www-form-urlencoded";
            r.body = c.fields;
        }
        CgiResult out = env->run(probe(), r);
        // Refused: 403 for a write it may not take this way, 400 for a request
        // the program does not serve.
        const bool refused = out.headers().starts_with("Status: 403") || out.headers().starts_with("Status: 400");
        EXPECT_EQ(refused, c.refused) << c.what << "\n" << out.output;
        // "saved" is printed only when the save handler runs, so it must appear exactly for the
        // accepted save cases.
        EXPECT_EQ(out.body().find("saved") != std::string::npos, c.fields == "Action=save" && !c.refused) << c.what;
    }
    // The declaration as a program lists it for the tests.
    CgiRequest list;
    // KX_LIST_REQUESTS makes the probe print its request declaration, one line per request.
    list.env["KX_LIST_REQUESTS"] = "1";
    list.runAs = RunAs::Cgi;
    std::string body = env->run(probe(), list).body();
    // Each line gives read or write, the field and value that select the request, and then its
    // further entries as the probe lists them.
    EXPECT_NE(body.find("read|Action|user|any-user|ProjectID\n"), std::string::npos) << body;
    EXPECT_NE(body.find("write|Action|save|any-user|ProjectID|noedit:prints only\n"), std::string::npos) << body;
}

// A refused write never runs its handler: the probe's "mark" leaves a marker
// file when it runs. Refused by rights, by GET or from another site, its own
// refusal page is drawn; a write without one gets the runtime's refusal
// page; an unknown action 400. A protocol row refused answers error lines.
TEST_F(SessionTest, RefusalsAreDrawnWithoutTheHandler) {
    const std::string user = env->login("refused", 3);
    const std::string admin = env->login("refuser", 1);
    // The mark handler creates this file. Removing it first lets exists() tell whether any refused
    // case ran the handler.
    const std::string marker = env->workDir() + "/probe-marker";
    std::remove(marker.c_str());
    // Opening the file for reading is enough to test that it exists; the file is closed at once.
    auto exists = [&] {
        std::FILE* f = std::fopen(marker.c_str(), "r");
        if (f) std::fclose(f);
        return f != nullptr;
    };
    struct Case {
        const char* what;
        std::string method, fields, cookie;
        std::map<std::string, std::string> env;
        // Every refusal answers HTML with its status. "mark refused" is the handler's own refusal
        // page, and a bare html start is the runtime's page.
        std::string status, body;
    } cases[] = {
        {"by rights", "POST", "Action=mark", user, {}, "Status: 403", "mark refused\n"},
        {"by GET", "GET", "Action=mark", admin, {}, "Status: 403", "mark refused\n"},
        {"from another site", "POST", "Action=mark", admin,
         {{"HTTP_HOST", "kx.example"}, {"HTTP_ORIGIN", "http://evil.example"}}, "Status: 403", "mark refused\n"},
        {"no refusal of its own", "GET", "Action=markAny", user, {}, "Status: 403", "<html><head><title></title>"},
        {"unknown", "POST", "Action=noSuchAction", admin, {}, "Status: 400", "<html><head><title></title>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CgiRequest r;
        r.method = c.method;
        r.cookie = c.cookie;
        r.env = c.env;
        if (c.method == "GET") {
            r.query = c.fields;
        } else {
            r.contentType = "application/x-www-form-urlencoded";
            r.body = c.fields;
        }
        CgiResult out = env->run(probe(), r);
        EXPECT_TRUE(out.headers().starts_with(c.status)) << out.output;
        EXPECT_NE(out.headers().find("Content-type: text/html"), std::string::npos) << out.headers();
        EXPECT_TRUE(out.body().starts_with(c.body)) << out.body();
        EXPECT_EQ(out.body().find("marked"), std::string::npos) << out.body();
        EXPECT_FALSE(exists());
    }
    // The administrator's post runs it.
    EXPECT_EQ(env->post(probe(), "Action=mark", admin).body(), "marked\n");
    EXPECT_TRUE(exists());
    std::remove(marker.c_str());

    // A protocol row: its lines under the protocol's header; refused, its
    // error lines under the same header.
    CgiResult lines = env->get(probe(), "Action=lines", admin);
    EXPECT_NE(lines.headers().find("Content-type: text/plain"), std::string::npos) << lines.headers();
    EXPECT_EQ(lines.body(), "$new$\nlines\n$end$\n");
    CgiResult refused = env->get(probe(), "Action=lines", user);
    EXPECT_TRUE(refused.headers().starts_with("Status: 403")) << refused.headers();
    EXPECT_NE(refused.headers().find("Content-type: text/plain"), std::string::npos) << refused.headers();
    EXPECT_TRUE(refused.body().starts_with("$new$\n$error$\n")) << refused.body();
}
