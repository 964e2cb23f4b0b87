// The user import: reading and checking the file, staging with hashed
// passwords, duplicate marks, renaming and dropping staged rows, and the
// commit that replaces accounts in one transaction.
#include "UsersFixture.h"

using namespace kxtest;
using namespace userstest;

namespace {

class ImportTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { env = std::make_unique<TestEnv>("users_import", true); }
    static void TearDownTestSuite() {
        env.reset();
    }
    static std::unique_ptr<TestEnv> env;

    // Posts the file as the upload form does.
    CgiResult upload(const std::string& file, const std::string& cookie) {
        CgiRequest r;
        r.method = "POST";
        r.contentType = "multipart/form-data; boundary=XyZ";
        r.cookie = cookie;
        r.body = "--XyZ\r\nContent-Disposition: form-data; name=\"Action\"\r\n\r\nUploadUsers\r\n"
                 "--XyZ\r\nContent-Disposition: form-data; name=\"userFile\"; filename=\"C:\\files\\users.txt\"\r\n"
                 "Content-Type: text/plain\r\n\r\n" +
                 file + "\r\n--XyZ--\r\n";
        return env->run("KX_StaffImport", r);
    }
    // A rename of a staged row is made from its change page as it stands.
    CgiResult action(const Fields& f, const std::string& cookie) {
        const std::string cnt = fieldOf(f, "Cnt");
        const std::string page = fieldOf(f, "Action") == "SaveUploadUser" && !cnt.empty() &&
                                         cnt.find_first_not_of("0123456789") == std::string::npos
                                     ? "Action=ChangeUploadUser&Cnt=" + cnt
                                     : "";
        return env->post("KX_StaffImport", formBody(fromPage(*env, "KX_StaffImport", page, f, cookie)), cookie);
    }
    // The administrator's staged rows as "UserName|Duplicate|UserRole", by Cnt.
    std::vector<std::string> staged(const std::string& admin) {
        return env->rows("SELECT UserName, coalesce(Duplicate, 0), UserRole FROM TEMP_KX_Users WHERE UploadID = '" +
                         admin + "' ORDER BY Cnt");
    }
    std::string cnt(const std::string& admin, const std::string& user, int nth = 0) {
        auto r = env->rows("SELECT Cnt FROM TEMP_KX_Users WHERE UploadID = '" + admin + "' AND UserName = '" + user +
                           "' ORDER BY Cnt");
        return r.size() > static_cast<size_t>(nth) ? r[nth] : "";
    }
    static std::string line(const std::string& name, const std::string& password, const std::string& role,
                            const std::string& last = "Lastname") {
        return name + "\t" + password + "\t" + role + "\tFirst\t" + last + "\tRoad 1\t111\tTown\t08\t070\t\t" + name +
               "@example.com\t0101\tSweden\n";
    }
    std::string uploads() {
        std::string names;
        for (const auto& f : std::filesystem::directory_iterator(env->path("upload"))) names += f.path().filename().string();
        return names;
    }
};
std::unique_ptr<TestEnv> ImportTest::env;

TEST_F(ImportTest, ReadsChecksAndStagesLines) {
    std::string admin = env->login("admin");
    // A comment and an empty line: nothing staged, the staged list page.
    CgiResult r = upload("# only a comment\r\n\r\n" + line("late", "x", "MEMBER"), admin);
    EXPECT_TRUE(contains(r.body(), "id=\"staged\"")) << r.body();
    EXPECT_TRUE(staged("admin").empty());
    EXPECT_EQ(uploads(), "");  // the stored file is removed

    std::string file = "#UserName\tPassWord\n" + line("ulla", "Ulla#1", "ADM") + "few\tfields\tonly\n" +
                       line("vera", "Vera#1", "admin") + line("walt", "Walt#1", "LEADER") + "\t\t\t\n" +
                       line("xavi", "Xavi#1", "7") + line("yves", "Yves#1", "3", std::string("La\0st", 5)) +
                       line("../x", "pw", "3") + line("yngve", "0123456789abcdef", "2") +
                       "zoe\t#skipped\tZoe#1\t#also\t2\tZoe\tZed\n" + line("ulla", "Other#1", "MEMBER") + "\r\n" +
                       line("after", "x", "1");
    r = upload(file, admin);
    std::string body = r.body();
    // The failed lines, their faults marked, their passwords never shown.
    EXPECT_TRUE(contains(body, "id=\"failed\"")) << body;
    EXPECT_TRUE(contains(body, "<tr><td>few&nbsp;</td><td>&nbsp;</td><td>only&nbsp;</td>"
                               "<td><font class=\"boldRed\">?.?.?.?</font>&nbsp;</td>"
                               "<td><font class=\"boldRed\">?.?.?.?</font>&nbsp;</td>"))
        << body;
    EXPECT_TRUE(contains(body, "<td><font class=\"boldRed\">../x</font>&nbsp;</td>"));
    EXPECT_TRUE(contains(body, "<td>yngve&nbsp;</td><td>&nbsp;</td>"));
    // Roles the register does not offer, and a value holding a control character.
    EXPECT_TRUE(contains(body, "<td>vera&nbsp;</td><td>&nbsp;</td><td><font class=\"boldRed\">admin</font>&nbsp;</td>"));
    EXPECT_TRUE(contains(body, "<td>xavi&nbsp;</td><td>&nbsp;</td><td><font class=\"boldRed\">7</font>&nbsp;</td>"));
    EXPECT_TRUE(contains(body, "<td><font class=\"boldRed\">La?st</font>&nbsp;</td>"));
    EXPECT_FALSE(contains(body, "0123456789abcdef") || contains(body, "Ulla#1") || contains(body, "$6$"));

    EXPECT_EQ(staged("admin"), (std::vector<std::string>{"ulla|2|1", "walt|0|2", "zoe|0|2", "ulla|2|3"}));
    EXPECT_EQ(row(*env, "SELECT concat_ws('|', User_FName, User_LName, Language, Active_Status, CompID, "
                         "KX_Active_Status, Country) FROM TEMP_KX_Users WHERE UserName = 'zoe'"),
              "Zoe|Zed|EN|1|1|1|");
    EXPECT_EQ(row(*env, "SELECT COUNT(*) FROM TEMP_KX_Users WHERE PassWord NOT LIKE '$6$%'"), "0");
    EXPECT_EQ(uploads(), "");

    // The staged list: repeated names in blue with the change link, new ones in green.
    body = env->get("KX_StaffImport", "Action=UploadUsers_showUsers", admin).body();
    EXPECT_TRUE(contains(body, "<tr class=\"listLine2\"><td>First</td><td>Lastname</td><td>ulla</td><td width=\"160\">"
                               "<font class=\"blue\">The name is taken</font>&nbsp;&nbsp;&nbsp;<a href=\"javascript:"
                               "void(0)\" onClick=\"return loadUser('ulla'," + cnt("admin", "ulla") + ")\">Change</a>"
                               "</td></tr>\n"))
        << body;
    EXPECT_TRUE(contains(body, "<td>walt</td><td><font class=\"green\">New</font></td></tr>"));
    EXPECT_TRUE(contains(body, "<span id=\"repeatedCount\">2</span>"));

    // Another administrator's upload leaves these rows alone.
    env->login("root2", 1);
    upload(line("solo", "Solo#1", "3"), env->login("root2"));
    EXPECT_EQ(staged("admin").size(), 4u);
    EXPECT_EQ(staged("root2"), std::vector<std::string>{"solo|0|3"});

    // A member may not use the import, and his upload is not kept.
    r = upload(line("evil", "x", "1"), env->login("anna"));
    EXPECT_TRUE(r.headers().starts_with("Status: 403")) << r.output;
    EXPECT_EQ(r.body(), "ACCESS DENIED");
    EXPECT_EQ(row(*env, "SELECT COUNT(*) FROM TEMP_KX_Users WHERE UserName = 'evil'"), "0");
    EXPECT_EQ(uploads(), "");
}

TEST_F(ImportTest, RenameAndDropResolveDuplicatesBeforeTheCommit) {
    std::string admin = env->login("admin");
    upload(line("anna", "Anna#New1", "LEADER", "Annasson") + line("kim", "Kim#1", "3") + line("kim", "Kim#2", "2") +
               line("lo", "Lo#1", "3") + line("lo", "Lo#2", "3"),
           admin);
    EXPECT_EQ(staged("admin"), (std::vector<std::string>{"anna|1|2", "kim|2|3", "kim|2|2", "lo|2|3", "lo|2|3"}));

    // Repeated names block the commit: nothing is written.
    CgiResult r = action({{"Action", "UploadUsers_IntoDB"}}, admin);
    EXPECT_TRUE(contains(r.body(), "The users could not be saved")) << r.body();
    EXPECT_EQ(row(*env, "SELECT COUNT(*) FROM ELQ_Users WHERE UserName IN ('kim', 'lo')"), "0");

    // Renames: to a repeated name, to an existing login, to a bad name.
    std::string kim2 = cnt("admin", "kim", 1);
    r = action({{"Action", "SaveUploadUser"}, {"Cnt", kim2}, {"UserName", "kim"}, {"newUserName", "bob"}}, admin);
    EXPECT_TRUE(contains(r.body(), "id=\"list\"")) << r.body();
    EXPECT_EQ(staged("admin"), (std::vector<std::string>{"anna|1|2", "kim|0|3", "bob|1|2", "lo|2|3", "lo|2|3"}));
    // A refused name: the change page again, with the fault and the name as typed.
    const std::pair<std::string, std::string> badNames[] = {{"../x", "is not a valid value"},
                                                            {"", "is missing"},
                                                            {"a/b", "is not a valid value"},
                                                            {"X", "is not a valid value"},
                                                            {"abcdefghijklmnop", "is outside the allowed values"}};
    for (const auto& [bad, what] : badNames) {
        r = action({{"Action", "SaveUploadUser"}, {"Cnt", kim2}, {"UserName", "bob"}, {"newUserName", bad}}, admin);
        EXPECT_TRUE(contains(r.body(), "New user name: " + what + ".")) << bad << "\n" << r.body();
        EXPECT_TRUE(contains(r.body(), "name=\"newUserName\" size=\"15\" maxlength=\"15\" value=\"" + bad + "\""))
            << bad;
        EXPECT_TRUE(contains(r.body(), "name=\"Cnt\" value=\"" + kim2 + "\"")) << bad;
    }
    // Another administrator's row is out of reach.
    std::string other = env->login("root3", 1);
    for (const Fields& f : {Fields{{"Action", "SaveUploadUser"}, {"Cnt", kim2}, {"newUserName", "hacked"}},
                            Fields{{"Action", "DeleteUploadUser"}, {"Cnt", kim2}}})
        EXPECT_TRUE(contains(action(f, other).body(), "The item was not found.")) << f[0].second;
    // A GET never writes.
    EXPECT_TRUE(env->get("KX_StaffImport", "Action=DeleteUploadUser&Cnt=" + kim2, admin).headers().starts_with(
        "Status: 403"));
    EXPECT_EQ(staged("admin")[2], "bob|1|2");

    // The change page shows the staged row, never its password.
    std::string lo2 = cnt("admin", "lo", 1);
    std::string page = env->get("KX_StaffImport", "Action=ChangeUploadUser&Cnt=" + lo2, admin).body();
    EXPECT_TRUE(contains(page, "name=\"newUserName\" size=\"15\" maxlength=\"15\" value=\"lo\"")) << page;
    EXPECT_FALSE(contains(page, "Lo#2") || contains(page, "$6$"));
    r = action({{"Action", "DeleteUploadUser"}, {"Cnt", lo2}, {"UserName", "lo"}}, admin);
    EXPECT_EQ(staged("admin"), (std::vector<std::string>{"anna|1|2", "kim|0|3", "bob|1|2", "lo|0|3"}));

    // The commit replaces the accounts of existing names and adds the new ones.
    env->sql("INSERT INTO KX_UserCalendar (RegDate, UserName, WorkingTime) VALUES ('2027-06-07', 'anna', 480)");
    r = action({{"Action", "UploadUsers_IntoDB"}}, admin);
    EXPECT_TRUE(contains(r.body(), "The users have been saved.")) << r.body();
    EXPECT_EQ(env->rows("SELECT k.UserName, k.User_Role, k.ResultUnit, k.UserGroupID, k.CostPerHour, e.User_LName "
                        "FROM KX_Users k JOIN ELQ_Users e ON e.UserName = k.UserName "
                        "WHERE k.UserName IN ('anna', 'kim', 'bob', 'lo') ORDER BY 1"),
              (std::vector<std::string>{"anna|2|100|0|0|Annasson", "bob|2|100|0|0|Lastname", "kim|3|100|0|0|Lastname",
                                        "lo|3|100|0|0|Lastname"}));
    EXPECT_TRUE(logsIn(*env, "anna", "Anna#New1"));
    EXPECT_FALSE(logsIn(*env, "anna", "Anna2026"));
    EXPECT_TRUE(logsIn(*env, "lo", "Lo#1"));
    EXPECT_EQ(row(*env, "SELECT COUNT(*) FROM KX_UserCalendar WHERE UserName = 'anna' AND RegDate = '2027-06-07'"), "1");
    EXPECT_FALSE(contains(logsAndExports(*env), "$6$"));
}

TEST_F(ImportTest, RowActionsOnRowsThatAreNotThereSayNotFound) {
    std::string admin = env->login("imp2", 1);
    upload(line("pelle", "Pelle#1", "3") + line("pelle", "Pelle#2", "3"), admin);
    std::string mine = cnt("imp2", "pelle");
    std::string others = env->rows("SELECT COALESCE(MAX(Cnt), 0) + 1000 FROM TEMP_KX_Users")[0];
    // A row of another administrator.
    env->sql("INSERT INTO TEMP_KX_Users (UploadID, UserName, UserRole, Duplicate) VALUES ('someone', 'lisa', 3, 0)");
    std::string foreign = cnt("someone", "lisa");
    std::string before = env->tablesDigest({"TEMP_KX_Users"});
    for (const std::string action : {"DeleteUploadUser", "SaveUploadUser"}) {
        for (const std::string& c : std::vector<std::string>{others, foreign, "abc", "", "1 OR 1=1", "-" + mine,
                                                             mine + ".0"}) {
            CgiResult r = this->action({{"Action", action}, {"Cnt", c}, {"newUserName", "nisse"}}, admin);
            EXPECT_TRUE(contains(r.body(), "The item was not found. Nothing was changed.")) << action << " " << c
                                                                                            << "\n" << r.body();
        }
        CgiResult r = this->action({{"Action", action}, {"newUserName", "nisse"}}, admin);
        EXPECT_TRUE(contains(r.body(), "The item was not found.")) << action << " without Cnt";
    }
    EXPECT_EQ(env->tablesDigest({"TEMP_KX_Users"}), before);
    // The same row actions on his own row still work, also a name with å, ä, ö and é.
    this->action({{"Action", "SaveUploadUser"}, {"Cnt", mine}, {"newUserName", "p\xE5\xE4\xF6\xE9"}}, admin);
    EXPECT_EQ(staged("imp2"), (std::vector<std::string>{"påäöé|0|3", "pelle|0|3"}));
    CgiResult r = this->action({{"Action", "DeleteUploadUser"}, {"Cnt", mine}}, admin);
    EXPECT_TRUE(contains(r.body(), "<p class=\"error\" id=\"message\"></p>")) << r.body();
    EXPECT_EQ(staged("imp2"), std::vector<std::string>{"pelle|0|3"});
    // A second submit of that removal finds nothing more to remove.
    r = this->action({{"Action", "DeleteUploadUser"}, {"Cnt", mine}}, admin);
    EXPECT_TRUE(contains(r.body(), "The item was not found.")) << r.body();
    EXPECT_EQ(staged("imp2"), std::vector<std::string>{"pelle|0|3"});
}

TEST_F(ImportTest, CommitRefusesAStagedRoleTheRegisterDoesNotOffer) {
    std::string admin = env->login("imp3", 1);
    upload(line("rut", "Rut#1", "3") + line("sune", "Sune#1", "2"), admin);
    // Staged before roles were checked at upload.
    env->sql("UPDATE TEMP_KX_Users SET UserRole = 99 WHERE UploadID = 'imp3' AND UserName = 'sune'");
    CgiResult r = action({{"Action", "UploadUsers_IntoDB"}}, admin);
    EXPECT_TRUE(contains(r.body(), "The operation failed. Nothing was changed")) << r.body();
    EXPECT_EQ(row(*env, "SELECT COUNT(*) FROM ELQ_Users WHERE UserName IN ('rut', 'sune')"), "0");
}

TEST_F(ImportTest, FailingCommitKeepsTheFormerAccounts) {
    std::string admin = env->login("admin");
    std::string leader = env->login("leader");
    upload(line("leader", "Leader#New", "3") + line("newbie", "Newbie#1", "3"), admin);
    env->sql("CREATE FUNCTION kx_test_fail_import() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION 'refused by test'; "
             "END $$ LANGUAGE plpgsql;"
             "CREATE TRIGGER kx_fail_kx_users BEFORE INSERT ON KX_Users FOR EACH ROW WHEN (NEW.UserName = 'newbie') "
             "EXECUTE FUNCTION kx_test_fail_import();");
    CgiResult r = action({{"Action", "UploadUsers_IntoDB"}}, admin);
    EXPECT_TRUE(contains(r.body(), "The users could not be saved")) << r.body();
    EXPECT_EQ(row(*env, "SELECT k.User_Role || '|' || e.User_LName FROM KX_Users k JOIN ELQ_Users e ON "
                         "e.UserName = k.UserName WHERE k.UserName = 'leader'"),
              "2|Ledare");
    EXPECT_TRUE(logsIn(*env, "leader", "Leader2026"));
    EXPECT_TRUE(sessionWorks(*env, leader));
    EXPECT_EQ(row(*env, "SELECT COUNT(*) FROM ELQ_Users WHERE UserName = 'newbie'"), "0");
    env->sql("DROP TRIGGER kx_fail_kx_users ON KX_Users;");
}

TEST_F(ImportTest, CommitEndsTheSessionsOfTheAccountsItReplaces) {
    // An administrator whose own name is in the file, from one of his two sessions.
    std::string here = env->login("imp", 1), elsewhere = env->login("imp", 1);
    std::string ivar = env->login("ivar"), other = env->login("otto");
    env->sql("INSERT INTO ELQ_UserSessions (SessionID, UserName) VALUES ('Tnyx', 'nyx')");
    upload(line("imp", "Imp#2", "ADM") + line("ivar", "Ivar#2", "3") + line("nyx", "Nyx#1", "3"), here);
    CgiResult r = action({{"Action", "UploadUsers_IntoDB"}}, here);
    ASSERT_TRUE(contains(r.body(), "The users have been saved.")) << r.body();
    struct Key {
        const char* what;
        std::string cookie;
        bool works;
    } keys[] = {
        {"the administrator's session the import came from", here, true},
        {"the administrator's other session", elsewhere, false},
        {"a replaced account", ivar, false},
        {"a new account under a name with a session left", "SessionID=Tnyx", false},
        {"an account the file does not name", other, true},
    };
    for (const Key& k : keys) EXPECT_EQ(sessionWorks(*env, k.cookie), k.works) << k.what;
    EXPECT_TRUE(logsIn(*env, "ivar", "Ivar#2"));
}

TEST_F(ImportTest, UnreadableUploadStagesNothingAndNamesNoServerPath) {
    std::string admin = env->login("admin");
    upload(line("keep", "Keep#1", "3"), admin);
    CgiRequest req;
    req.method = "POST";
    req.contentType = "multipart/form-data; boundary=XyZ";
    req.cookie = admin;
    req.body = "--XyZ\r\nContent-Disposition: form-data; name=\"Action\"\r\n\r\nUploadUsers\r\n"
               "--XyZ\r\nContent-Disposition: form-data; name=\"userFile\"; filename=\"\"\r\n"
               "Content-Type: text/plain\r\n\r\n\r\n--XyZ--\r\n";
    CgiResult r = env->run("KX_StaffImport", req);
    EXPECT_TRUE(contains(r.body(), "kunde inte \xF6ppnas</H5>")) << r.body();
    EXPECT_FALSE(contains(r.body(), env->workDir()));
    EXPECT_TRUE(contains(r.body(), "id=\"staged\""));
    EXPECT_TRUE(staged("admin").empty());
}

}  // namespace
