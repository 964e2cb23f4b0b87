// Every write of every program, as the program itself declares it, sent by
// GET and by a POST from another site, as each demo role: the answer is a
// refusal (403) and no row of any table, no session and no file of the site
// changed. A write added to a program's declaration joins this test alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "Actions.h"
#include "BarPlanner.h"
#include "Billing.h"
#include "TestSupport.h"

using namespace kxtest;
namespace fs = std::filesystem;

namespace {

struct Write {
    std::string field, value;
    std::string who;  // who may run it, for a program served from an action table
    std::string projectField = "ProjectID";
};

struct Declaration {
    bool allRead = false;
    std::vector<Write> reads, writes;
};

// The program's own declaration (KX_LIST_REQUESTS), always run as a process.
Declaration declarationOf(const TestEnv& env, const std::string& program, std::string& raw) {
    CgiRequest r;
    r.runAs = RunAs::Cgi;
    r.env["KX_LIST_REQUESTS"] = "1";
    CgiResult out = env.run(program, r);
    raw = out.output;
    Declaration d;
    for (const std::string& line : splitLines(out.body())) {
        if (line == "all-read") d.allRead = true;
        size_t a = line.find('|');
        if (a == std::string::npos) continue;
        size_t b = line.find('|', a + 1);
        if (b == std::string::npos) continue;
        // An action table adds who may run it and the field that names
        // the project after the value.
        size_t c = line.find('|', b + 1);
        size_t e = c == std::string::npos ? c : line.find('|', c + 1);
        // A write row ends with its stamp.
        size_t g = e == std::string::npos ? e : line.find('|', e + 1);
        Write w{line.substr(a + 1, b - a - 1), line.substr(b + 1, c == std::string::npos ? c : c - b - 1),
                c == std::string::npos ? "" : line.substr(c + 1, e == std::string::npos ? e : e - c - 1),
                e == std::string::npos ? "ProjectID"
                                       : line.substr(e + 1, g == std::string::npos ? g : g - e - 1)};
        if (line.compare(0, a, "write") == 0) d.writes.push_back(w);
        else if (line.compare(0, a, "read") == 0) d.reads.push_back(w);
    }
    return d;
}

// Every built program of ours, by name; the login and the chart program
// stand in for programs from outside.
std::vector<std::string> ourPrograms() {
    std::vector<std::string> programs;
    for (const auto& e : fs::directory_iterator(cgiDir())) {
        std::string name = e.path().filename().string();
        if (name.ends_with(".exe") && name != "ELQ_Login.exe" && name != "elq_chart.exe")
            programs.push_back(name.substr(0, name.size() - 4));
    }
    std::sort(programs.begin(), programs.end());
    return programs;
}

// Fields that make a declared write a complete, real one where the bare
// action alone would stop early; every other write is sent as it is named.
const std::string billingCode = "KX_Billing|Code|";
const std::map<std::string, std::string> kFullWrites = {
    {billingCode + std::string(codeText(kCodeStatus)), "IsApplet=1&InvoiceNumber=1&InvoiceStatus=1&StatusNew=2"},
    {billingCode + std::string(codeText(kCodePayment)), "InvoiceNumber=1&InvoiceStatus=3&Payment=1&PayDate=2026-12-01"},
    {"KX_Set_Holidays|Action|deleteHoliday", "HolidayID=1"},
    {"KX_Set_Firm|Action|saveMinuteSettings", "MinuteInterval=30"},
    {"KX_StageWork|SaveAll|1", "PhaseID=3"},
    {"KX_StageWork|SaveTime|1", "PhaseID=3&PartID=5&Hours=2&Date=2026-12-01"},
    {"KX_MonthSheet|Action|deleteReport", "ReportID=1"},
    {"KX_ProjectRemove|Action|deleteProject", "ProjectID=1"},
    {"KX_Set_Staff|Action|DeleteUser", "UserName=dave"},
    {"KX_Set_Staff|Action|SaveUser", "UserName=dave&User_FName=D&User_LName=D&UpdatePassWord=1&PassWord=x1234567"},
    {"KX_Set_Teams|Action|saveUserGroup", "UserGroupID=1&LanguageID=EN&UserGroup%23EN=Forged"},
    {"KX_SignOff|Action|signOff", ""},
};

// Fields every request of a program carries, whatever it names.
const std::map<std::string, std::string> kProgramFields = {
    {"KX_CatalogSave", "TargetLocation=KX_Set_Kinds.exe"},
};

// The fields that go with a request beyond its own field.
std::string fullFields(const std::string& program, const std::string& field, const std::string& value) {
    std::string extra;
    auto full = kFullWrites.find(program + "|" + field + "|" + value);
    if (full != kFullWrites.end() && !full->second.empty()) extra += "&" + full->second;
    auto common = kProgramFields.find(program);
    if (common != kProgramFields.end()) extra += "&" + common->second;
    return extra;
}

class WriteRefusal : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        env = std::make_unique<TestEnv>("writes_refused", true);
        // The user the user register's writes name: none of the callers,
        // whose sessions a removal would end.
        env->login("dave", 3);
    }
    static void TearDownTestSuite() {
        env.reset();
    }

    // One digest per table (the session table by its keys only: a request
    // marks its session used), so a difference names the table.
    static std::map<std::string, std::string> tables() {
        std::map<std::string, std::string> digests;
        std::vector<std::string> names = env->rows(
            "SELECT table_name FROM information_schema.tables WHERE table_schema = 'public' "
            "AND table_type = 'BASE TABLE' ORDER BY 1");
        // The digest holds one md5 per table, in the order named, between bars.
        std::istringstream all(env->tablesDigest(names));
        std::string digest;
        for (const std::string& t : names) {
            std::getline(all, digest, '|');
            digests[t] = digest;
        }
        return digests;
    }

    // Every file of the site's folders but the logs, by its content.
    static std::map<std::string, size_t> files() {
        std::map<std::string, size_t> seen;
        for (const auto& e : fs::recursive_directory_iterator(env->workDir())) {
            if (!e.is_regular_file()) continue;
            std::string rel = fs::relative(e.path(), env->workDir()).string();
            if (rel.starts_with("log/") || rel.ends_with(".log")) continue;
            std::ifstream in(e.path(), std::ios::binary);
            std::stringstream ss;
            ss << in.rdbuf();
            seen[rel] = std::hash<std::string>{}(ss.str());
        }
        return seen;
    }

    static std::unique_ptr<TestEnv> env;
};
std::unique_ptr<TestEnv> WriteRefusal::env;

template <class Map>
std::string changed(const Map& before, const Map& after) {
    std::string names;
    std::set<std::string> keys;
    for (const auto& [k, v] : before) keys.insert(k);
    for (const auto& [k, v] : after) keys.insert(k);
    for (const std::string& k : keys) {
        auto b = before.find(k), a = after.find(k);
        if (b == before.end() || a == after.end() || b->second != a->second) names += k + " ";
    }
    return names;
}

}  // namespace

TEST_F(WriteRefusal, EveryDeclaredWriteIsRefusedByGetAndFromAnotherSite) {
    const std::map<std::string, std::string> cookies = {{"admin", env->login("admin", 1)},
                                                        {"leader", env->login("leader", 2)},
                                                        {"anna", env->login("anna", 3)},
                                                        {"bob", env->login("bob", 3)}};
    const std::vector<std::string> programs = ourPrograms();
    ASSERT_GT(programs.size(), 50u);

    int writes = 0;
    std::map<std::string, std::string> dbBefore = tables();
    std::map<std::string, size_t> filesBefore = files();
    for (const std::string& program : programs) {
        SCOPED_TRACE(program);
        std::string raw;
        Declaration d = declarationOf(*env, program, raw);
        // Every program declares its requests: all read, or some read.
        ASSERT_TRUE(d.allRead || !d.reads.empty() || !d.writes.empty()) << "no declaration:\n" << raw;
        for (const Write& w : d.writes) {
            ++writes;
            std::string query = urlEncode(w.field) + "=" + urlEncode(w.value);
            query += fullFields(program, w.field, w.value);
            for (const auto& [who, cookie] : cookies) {
                CgiRequest get;
                get.query = query;
                get.cookie = cookie;
                CgiRequest foreign;
                foreign.method = "POST";
                foreign.contentType = "application/x-www-form-urlencoded";
                foreign.body = query;
                foreign.cookie = cookie;
                foreign.env = {{"HTTP_HOST", "kx.example"}, {"HTTP_ORIGIN", "https://evil.example"}};
                for (const CgiRequest* r : {&get, &foreign}) {
                    CgiResult out = env->run(program, *r);
                    EXPECT_TRUE(out.headers().starts_with("Status: 403"))
                        << r->method << " " << query << " as " << who << ":\n" << out.output.substr(0, 600);
                }
            }
        }
        std::map<std::string, std::string> dbAfter = tables();
        std::map<std::string, size_t> filesAfter = files();
        EXPECT_EQ(changed(dbBefore, dbAfter), "") << "tables changed by refused writes";
        EXPECT_EQ(changed(filesBefore, filesAfter), "") << "files changed by refused writes";
        dbBefore = std::move(dbAfter);
        filesBefore = std::move(filesAfter);
    }
    EXPECT_GT(writes, 0);
}

// The bare page of a program with writes is still a read: a plain link to it
// never meets the refusal.
TEST_F(WriteRefusal, ReadsAreNotRefused) {
    std::string admin = env->login("admin", 1);
    for (const char* program : {"KX_Set_Firm", "KX_Set_Staff", "KX_StageWork", "KX_SignOff"}) {
        CgiResult out = env->get(program, "", admin);
        EXPECT_FALSE(contains(out.headers(), "Status: 4")) << program << "\n" << out.output.substr(0, 400);
    }
}

// A value of a declared field that is in neither list (and a missing field
// where the program serves no bare request) is answered 400 with the
// program's error, as a POST from our own pages by the administrator, and
// nothing changes.
TEST_F(WriteRefusal, UnknownRequestsAnswerTheProgramsError) {
    const std::string admin = env->login("admin", 1);
    const std::vector<std::string> programs = ourPrograms();
    auto post = [&](const std::string& program, const std::string& body) {
        CgiRequest r;
        r.method = "POST";
        r.contentType = "application/x-www-form-urlencoded";
        r.body = body;
        r.cookie = admin;
        return env->run(program, r);
    };
    std::map<std::string, std::string> dbBefore = tables();
    std::map<std::string, size_t> filesBefore = files();
    int asked = 0;
    for (const std::string& program : programs) {
        SCOPED_TRACE(program);
        std::string raw;
        Declaration d = declarationOf(*env, program, raw);
        // A table without a field serves every request: no value is unknown.
        std::set<std::string> fields, bare;
        for (const Write& w : d.reads)
            if (!w.field.empty()) fields.insert(w.field);
        for (const Write& w : d.writes)
            if (!w.field.empty()) fields.insert(w.field);
        for (const Write& w : d.reads)
            if (w.value.empty()) bare.insert(w.field);
        for (const std::string& field : fields) {
            std::vector<std::string> bodies = {field + "=noSuchThing", field + "=25%3A61", field + "=1abc"};
            if (!bare.count(field)) bodies.push_back("");
            for (const std::string& body : bodies) {
                ++asked;
                CgiResult out = post(program, body);
                EXPECT_TRUE(out.headers().starts_with("Status: 400")) << body << ":\n" << out.output.substr(0, 600);
                // The refusal word of the program's error, on a page or in the line protocol.
                EXPECT_TRUE(contains(out.body(), "The operation failed")) << body << ":\n" << out.output.substr(0, 600);
            }
        }
    }
    EXPECT_GT(asked, 100);
    EXPECT_EQ(changed(dbBefore, tables()), "") << "tables changed by unknown requests";
    EXPECT_EQ(changed(filesBefore, files()), "") << "files changed by unknown requests";

    // A Code no row serves is unknown (400, the refusal page: 23 is no
    // BillingCode, a number on purpose); a protocol row answers its error lines.
    EXPECT_TRUE(post("KX_Billing", "Code=23").headers().starts_with("Status: 400"));
    EXPECT_TRUE(contains(post("KX_Billing", "Code=23").body(), "The operation failed"));
    const std::string planSave = "Code=" + std::string(codeText(kPlanSave)) + "&ProjectID=1abc";
    EXPECT_TRUE(contains(post("KX_BarPlanner", planSave).body(), "$new$\n$error$\n"));
    EXPECT_TRUE(post("KX_BarPlanner", planSave).headers().starts_with("Status: 400"));
}

// Every row of every action table, as each kind of user on a project of the
// demo data: the administrator; the leader of the project; a leader of
// another project; a member; a user outside it. A row the user may not run
// is refused (403) and changes nothing; one he may run is not refused.
TEST_F(WriteRefusal, EveryTableRowRunsOnlyForItsRights) {
    struct Caller {
        std::string name, cookie, project;
        std::set<std::string> allowed;
    };
    // Project 1 is led by leader; project 3 by admin, with anna as member
    // and neither leader nor bob in it. Each program gets sessions of its
    // own: a row that runs may end the caller's (a sign-off).
    auto loggedIn = [&] {
        const std::string admin = env->login("admin", 1), leader = env->login("leader", 2),
                          anna = env->login("anna", 3), bob = env->login("bob", 3);
        return std::vector<Caller>{
            {"administrator", admin, "3",
             {"administrator", "leaders", "project-leader", "project-member", "leaders-or-members", "any-user"}},
            {"its leader", leader, "1", {"leaders", "project-leader", "project-member", "leaders-or-members", "any-user"}},
            {"another project's leader", leader, "3", {"leaders", "leaders-or-members", "any-user"}},
            {"member", anna, "3", {"project-member", "leaders-or-members", "any-user"}},
            {"outsider", bob, "3", {"any-user"}},
        };
    };
    const std::vector<std::string> programs = ourPrograms();
    int rows = 0;
    for (const std::string& program : programs) {
        std::string raw;
        Declaration d = declarationOf(*env, program, raw);
        std::vector<std::pair<Write, bool>> all;
        for (const Write& w : d.reads) all.push_back({w, false});
        for (const Write& w : d.writes) all.push_back({w, true});
        std::erase_if(all, [](const auto& row) { return row.first.who.empty(); });
        if (all.empty()) continue;
        const std::vector<Caller> callers = loggedIn();
        auto send = [&](const Write& w, const Caller& c) {
            CgiRequest r;
            r.method = "POST";
            r.contentType = "application/x-www-form-urlencoded";
            r.body = urlEncode(w.projectField) + "=" + c.project;
            if (!w.field.empty()) r.body += "&" + urlEncode(w.field) + "=" + urlEncode(w.value);
            r.body += fullFields(program, w.field, w.value);
            r.cookie = c.cookie;
            return env->run(program, r);
        };
        // The refused ones of every row first, then those that run.
        SCOPED_TRACE(program);
        std::map<std::string, std::string> dbBefore = tables();
        std::map<std::string, size_t> filesBefore = files();
        for (const auto& [w, writes] : all) {
            ++rows;
            for (const Caller& c : callers) {
                if (c.allowed.count(w.who)) continue;
                CgiResult out = send(w, c);
                EXPECT_TRUE(out.headers().starts_with("Status: 403"))
                    << w.field << "=" << w.value << " (" << w.who << ") as " << c.name << ":\n"
                    << out.output.substr(0, 600);
            }
        }
        EXPECT_EQ(changed(dbBefore, tables()), "") << "tables changed by refused requests";
        EXPECT_EQ(changed(filesBefore, files()), "") << "files changed by refused requests";
        for (const auto& [w, writes] : all) {
            for (const Caller& c : callers) {
                if (!c.allowed.count(w.who)) continue;
                CgiResult out = send(w, c);
                EXPECT_FALSE(out.headers().starts_with("Status: 403"))
                    << w.field << "=" << w.value << " (" << w.who << ") as " << c.name << ":\n"
                    << out.output.substr(0, 600);
            }
        }
    }
    EXPECT_GT(rows, 0);
}
