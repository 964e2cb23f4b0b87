// The user register: creation, saves, rights, removal, activation, import
// of login accounts, lists and export, against the demo data.
#include <algorithm>
#include <ctime>

#include "UsersFixture.h"

using namespace kxtest;
using namespace userstest;


// The hash of "Bob2026" (the demo data's), for users whose current password a test gives.
const char* const kBobHash = "$6$kxBobSalt04$ACLgBdVLqy1Y396NHYG26OWXejMR78eat1zsD.mnPuywUSems4IPWDBpg6qn3HxzFJuwqIRVY5GSIOTuvnoYi.";
namespace {

const std::string kRefused = "The operation failed. Nothing was changed";

std::string utcDay(int offsetDays) {
    std::time_t t = std::time(nullptr) + offsetDays * 86400;
    std::tm utc{};
    gmtime_r(&t, &utc);
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y-%m-%d", &utc);
    return buf;
}

class StaffTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { env = std::make_unique<TestEnv>("users_staff", true); }
    static void TearDownTestSuite() {
        env.reset();
    }
    static std::unique_ptr<TestEnv> env;

    // A save of a stored card is made from the card as it stands.
    CgiResult staff(const Fields& fields, const std::string& cookie) {
        const std::string name = fieldOf(fields, "UserName");
        const std::string page = fieldOf(fields, "Action") == "SaveUser" && !name.empty() &&
                                         name.find_first_of("&=%+# ") == std::string::npos
                                     ? "Action=GetUser&UserName=" + name
                                     : "";
        return env->post("KX_Set_Staff", formBody(fromPage(*env, "KX_Set_Staff", page, fields, cookie)), cookie);
    }
    std::string value(const std::string& q) { return row(*env, q); }
    std::string settings(const std::string& user) {
        return value("SELECT concat_ws('|', User_Role, ResultUnit, CostPerHour, PricePerHour, UserGroupID, "
                     "EmployeNumber, TimeFormat, ProjectOrder, Active_Status) FROM KX_Users WHERE UserName = '" +
                     user + "'");
    }
    std::string hash(const std::string& user) {
        return value("SELECT coalesce(PassWord, 'NULL') FROM ELQ_Users WHERE UserName = '" + user + "'");
    }
    // The tables a write of the register touches, as one digest.
    std::string touched() {
        return env->tablesDigest(
            {"ELQ_Users", "KX_Users", "KX_DefaultTimes", "KX_UserHolidays", "KX_UserCalendar", "ELQ_UserSessions"});
    }
    static Fields setPassword(Fields f, const std::string& password) {
        return with(with(f, "Password", password), "UpdatePassWord", "UpdatePassWord");
    }
    // A full card as the page posts it.
    static Fields card(const std::string& userName, const std::string& newName = "") {
        return {{"Action", "SaveUser"},   {"UserName", userName},   {"NewUserName", newName},
                {"FName", "First"},       {"LName", "Last"},        {"Adress", "Road 1"},
                {"Zipcode", "111 11"},    {"City", "Town"},         {"Phonenumber", "08-1"},
                {"Cellphonenumber", "070-1"}, {"Fax", ""},          {"Email", "x@example.com"},
                {"UserLanguage", "SE"},   {"Resultunit", "300"},    {"Personal_Code_Number", "010101-0101"},
                {"ProjectOrder", "1"},    {"User_Role", "2"},       {"UserGroup", "2"},
                {"TimeFormat", "1"},      {"EmployeNumber", "77"},  {"Costperhour", "500"},
                {"Priceperhour", "990"}};
    }
    static Fields with(Fields f, const std::string& name, const std::string& v) {
        for (auto& [k, val] : f)
            if (k == name) {
                val = v;
                return f;
            }
        f.emplace_back(name, v);
        return f;
    }
};
std::unique_ptr<TestEnv> StaffTest::env;

TEST_F(StaffTest, CreatedUserLogsInAndHisPasswordIsNeverShownOrStored) {
    std::string admin = env->login("admin");
    CgiResult r = staff(with(card("", "carl"), "Password", "Carl#2026"), admin);
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_TRUE(contains(r.body(), "name=\"UserName\" value=\"carl\"")) << r.body();
    EXPECT_FALSE(contains(r.body(), "Carl#2026"));

    std::string stored = hash("carl");
    EXPECT_EQ(stored.substr(0, 3), "$6$");
    EXPECT_EQ(value("SELECT concat_ws('|', User_FName, User_LName, Address, Language, Active_Status, CompID) "
                    "FROM ELQ_Users WHERE UserName = 'carl'"),
              "First|Last|Road 1|SE|1|1");
    EXPECT_EQ(settings("carl"), "2|300|500|990|2|77|1|1|1");
    // The posted group's week is copied to the new user.
    EXPECT_EQ(env->rows("SELECT UserGroupID, Monday, Friday FROM KX_DefaultTimes WHERE UserName = 'carl'"),
              std::vector<std::string>{"2|480|360"});

    EXPECT_TRUE(logsIn(*env, "carl", "Carl#2026"));
    EXPECT_FALSE(logsIn(*env, "carl", "carl#2026"));

    // The card, the lists and the export never carry the password or its hash.
    for (const Fields& f : {Fields{{"Action", "GetUser"}, {"UserName", "carl"}},
                            Fields{{"Action", "FreeSearch"}, {"SearchText", "carl"}},
                            Fields{{"Action", "GetExcel"}}}) {
        std::string page = env->get("KX_Set_Staff", formBody(f), admin).body();
        EXPECT_FALSE(contains(page, "Carl#2026") || contains(page, stored) || contains(page, "$6$")) << page;
    }
    std::string files = logsAndExports(*env);
    EXPECT_TRUE(contains(files, "carl\tFirst\tLast"));
    EXPECT_FALSE(contains(files, "Carl#2026") || contains(files, "$6$"));

    // An empty password at creation gives no login.
    staff(card("", "cecilia"), admin);
    EXPECT_EQ(hash("cecilia"), "NULL");
    EXPECT_FALSE(logsIn(*env, "cecilia", ""));
}

TEST_F(StaffTest, RefusedCreationsWriteNothing) {
    std::string admin = env->login("admin");
    std::string users = value("SELECT COUNT(*) FROM ELQ_Users") + "/" + value("SELECT COUNT(*) FROM KX_Users");
    struct Case {
        std::string name, password, message;
    } cases[] = {
        {"anna", "Secret#2026", "A user with this name already exists."},
        {"dave", "Short#7", "A new password has at least 8 characters."},
        {"", "x", kRefused},
        {"../x", "x", kRefused},
        {"a/b", "x", kRefused},
        {"..", "x", kRefused},
        {"X", "x", kRefused},
        {"abcdefghijklmnop", "x", kRefused},  // 16 characters: refused, never cut
        {"dave", "0123456789abcdef", kRefused},
    };
    for (const Case& c : cases) {
        CgiResult r = staff(with(card("", c.name), "Password", c.password), admin);
        EXPECT_TRUE(contains(r.body(), c.message)) << c.name << "\n" << r.body();
        // The new-user page again, with what was posted.
        EXPECT_TRUE(contains(r.body(), "name=\"NewUserName\"")) << c.name;
        EXPECT_TRUE(contains(r.body(), "value=\"Road 1\"")) << c.name;
    }
    EXPECT_EQ(value("SELECT COUNT(*) FROM ELQ_Users") + "/" + value("SELECT COUNT(*) FROM KX_Users"), users);
    EXPECT_EQ(value("SELECT COUNT(*) FROM KX_DefaultTimes WHERE UserName IN ('dave', '../x', 'a/b')"), "0");
    EXPECT_EQ(hash("anna").substr(0, 14), "$6$kxAnnSalt03");
}

TEST_F(StaffTest, FailingStepLeavesNoHalfUserAndLogsNoPassword) {
    std::string admin = env->login("admin");
    env->sql("CREATE FUNCTION kx_test_fail() RETURNS trigger AS $$ BEGIN "
             "IF NEW.UserName IN ('dora', 'erik') THEN RAISE EXCEPTION 'refused by test'; END IF; RETURN NEW; END "
             "$$ LANGUAGE plpgsql;"
             "CREATE TRIGGER kx_fail_login BEFORE INSERT ON ELQ_Users FOR EACH ROW WHEN (NEW.UserName = 'dora') "
             "EXECUTE FUNCTION kx_test_fail();"
             "CREATE TRIGGER kx_fail_update BEFORE UPDATE ON KX_Users FOR EACH ROW WHEN (NEW.UserName = 'erik') "
             "EXECUTE FUNCTION kx_test_fail();");
    for (const std::string name : {"dora", "erik"}) {
        CgiResult r = staff(with(card("", name), "Password", "Sec#" + name), admin);
        EXPECT_TRUE(contains(r.body(), kRefused)) << name;
        EXPECT_EQ(value("SELECT (SELECT COUNT(*) FROM ELQ_Users WHERE UserName = '" + name +
                        "') + (SELECT COUNT(*) FROM KX_Users WHERE UserName = '" + name +
                        "') + (SELECT COUNT(*) FROM KX_DefaultTimes WHERE UserName = '" + name + "')"),
                  "0")
            << name;
    }
    std::string log = env->readFile("log/KX_sqllog.log");
    EXPECT_TRUE(contains(log, "INSERT INTO ELQ_Users")) << log;
    EXPECT_TRUE(contains(log, "'***'"));
    EXPECT_FALSE(contains(log, "Sec#dora") || contains(log, "$6$")) << log;
    env->sql("DROP TRIGGER kx_fail_login ON ELQ_Users; DROP TRIGGER kx_fail_update ON KX_Users;");
}

TEST_F(StaffTest, MemberSavesOnlyHisOwnCardAndKeepsRoleAndRates) {
    std::string bob = env->login("bob");
    ASSERT_EQ(settings("bob"), "3|200|400|900|1|1004|1|0|1");
    Fields own = with(with(with(card("bob"), "User_Role", "1"), "FName", "Robert"), "ProjectOrder", "2");
    own = with(with(own, "TimeFormat", "0"), "Password", "NewBob#1");
    own = with(own, "UpdatePassWord", "UpdatePassWord");
    // His own password changes only with the current one.
    std::string before = hash("bob");
    for (const Fields& f : {own, with(own, "CurrentPassword", "Wrong2026"), with(own, "CurrentPassword", "bob2026")}) {
        CgiResult r = staff(f, bob);
        EXPECT_TRUE(contains(r.body(), "The current password is not right. Nothing was saved.")) << r.body();
        EXPECT_TRUE(contains(r.body(), "value=\"Robert\"")) << "as typed";
        EXPECT_EQ(hash("bob"), before);
        EXPECT_EQ(settings("bob"), "3|200|400|900|1|1004|1|0|1");
    }
    CgiResult r = staff(with(with(own, "Password", "x"), "CurrentPassword", "Bob2026"), bob);
    EXPECT_TRUE(contains(r.body(), "A new password has at least 8 characters. Nothing was saved.")) << r.body();
    EXPECT_EQ(hash("bob"), before);
    // The card offers the field on his own card only.
    EXPECT_TRUE(contains(staff({{"Action", "GetUser"}, {"UserName", "bob"}}, bob).body(), "name=\"CurrentPassword\""));
    EXPECT_FALSE(contains(staff({{"Action", "GetUser"}, {"UserName", "bob"}}, env->login("admin")).body(),
                          "name=\"CurrentPassword\""));
    own = with(own, "CurrentPassword", "Bob2026");
    r = staff(own, bob);
    EXPECT_FALSE(contains(r.body(), kRefused)) << r.body();
    // Role, rates, result unit, group and employee number stay; his own choices change.
    EXPECT_EQ(settings("bob"), "3|200|400|900|1|1004|0|2|1");
    EXPECT_EQ(value("SELECT User_FName || '|' || Language FROM ELQ_Users WHERE UserName = 'bob'"), "Robert|SE");
    EXPECT_EQ(value("SELECT UserGroupID FROM KX_DefaultTimes WHERE UserName = 'bob'"), "1");
    EXPECT_TRUE(logsIn(*env, "bob", "NewBob#1"));
    EXPECT_FALSE(logsIn(*env, "bob", "Bob2026"));

    // A save without the password request keeps the password; a password over
    // 15 characters is refused, not cut.
    std::string stored = hash("bob");
    staff(with(card("bob"), "Password", "Other#1"), bob);
    EXPECT_EQ(hash("bob"), stored);
    r = staff(with(with(with(card("bob"), "Password", "0123456789abcdefg"), "UpdatePassWord", "UpdatePassWord"),
                   "CurrentPassword", "NewBob#1"),
              bob);
    EXPECT_TRUE(contains(r.body(), kRefused));
    EXPECT_EQ(hash("bob"), stored);

    // Nothing of another user, and no administration action.
    std::string anna = settings("anna") + hash("anna");
    std::string annaName = value("SELECT User_FName FROM ELQ_Users WHERE UserName = 'anna'");
    for (const Fields& f : {card("anna"), Fields{{"Action", "DeleteUser"}, {"UserName", "anna"}},
                            Fields{{"Action", "ActivateUser"}, {"UserName", "anna"}},
                            Fields{{"Action", "ImportUser"}, {"UserName", "anna"}},
                            with(card("", "mallory"), "User_Role", "1"), Fields{{"Action", "NewUser"}}}) {
        r = staff(f, bob);
        EXPECT_TRUE(contains(r.body(), kRefused)) << f[0].second << "\n" << r.body();
        EXPECT_FALSE(contains(r.body(), "name=\"Priceperhour\"")) << f[0].second;
        // The administrator's actions are refused by the rights (403);
        // another user's card by the card's own rule, on the page.
        const bool ownRule = f[0].second == "SaveUser";
        EXPECT_EQ(r.headers().starts_with("Status: 403"), !ownRule) << f[0].second << "\n" << r.output.substr(0, 300);
    }
    EXPECT_EQ(settings("anna") + hash("anna"), anna);
    EXPECT_EQ(value("SELECT User_FName FROM ELQ_Users WHERE UserName = 'anna'"), annaName);
    EXPECT_EQ(value("SELECT COUNT(*) FROM ELQ_Users WHERE UserName = 'mallory'"), "0");
    // His own card offers only his own role and no delete button.
    std::string page = env->get("KX_Set_Staff", "Action=GetUser&UserName=bob", bob).body();
    EXPECT_TRUE(contains(page, "<option value='3' selected>Member</option>")) << page;
    EXPECT_FALSE(contains(page, "Administrator"));
    EXPECT_FALSE(contains(page, "deleteUser(this.form)\">"));
}

TEST_F(StaffTest, AdministratorCannotRemoveOrDemoteHimself) {
    std::string admin = env->login("admin");
    CgiResult r = staff({{"Action", "DeleteUser"}, {"UserName", "admin"}}, admin);
    EXPECT_TRUE(contains(r.body(), kRefused));
    r = staff(with(card("admin"), "User_Role", "3"), admin);
    EXPECT_FALSE(contains(r.body(), kRefused)) << r.body();
    EXPECT_EQ(value("SELECT User_Role || '|' || Active_Status FROM KX_Users WHERE UserName = 'admin'"), "1|1");
    // His own card: only his role, no delete button; another user's card: every role.
    std::string own = env->get("KX_Set_Staff", "Action=GetUser&UserName=admin", admin).body();
    EXPECT_TRUE(contains(own, "<option value='1' selected>Administrator</option>"));
    EXPECT_FALSE(contains(own, "deleteUser(this.form)\">"));
    std::string other = env->get("KX_Set_Staff", "Action=GetUser&UserName=anna", admin).body();
    EXPECT_TRUE(contains(other, "<option value=\"1\">Administrator</option>\n<option value=\"2\">Project leader"
                                "</option>\n<option value=\"3\" selected>Member</option>"))
        << other;
    EXPECT_TRUE(contains(other, "onClick=\"deleteUser(this.form)\">"));
    EXPECT_TRUE(contains(other, "name=\"Priceperhour\" value=\"950.00\""));
}

TEST_F(StaffTest, RemovalActivationAndLoginAccountImport) {
    std::string admin = env->login("admin");
    env->sql("INSERT INTO ELQ_Users (UserName, User_FName, User_LName, Active_Status, CompID, Email) VALUES "
             "('fred', 'Fred', 'Fransson', 1, 1, 'fred@example.com'), ('gina', 'Gina', 'Gustavsson', 1, 1, ''), "
             "('hugo', 'Hugo', 'Other', 1, 2, '');"
             "INSERT INTO KX_Users (UserName, User_Role, Active_Status, UserGroupID, ResultUnit) VALUES "
             "('fred', 3, 1, 1, '200');"
             "INSERT INTO KX_DefaultTimes VALUES (1, 'fred', 0, 60, 60, 60, 60, 60, 0);"
             "INSERT INTO KX_UserHolidays (UserHolidayID, UserGroupID, UserName, DateFrom, DateTo) VALUES "
             "(900, 1, 'fred', '2026-12-24', '2026-12-26');"
             "INSERT INTO KX_UserCalendar (RegDate, UserName, WorkingTime) VALUES ('" + utcDay(-1) +
             "', 'fred', 480), ('" + utcDay(0) + "', 'fred', 480), ('" + utcDay(1) + "', 'fred', 480);");

    // A GET never writes.
    CgiResult r = env->get("KX_Set_Staff", "Action=DeleteUser&UserName=fred", admin);
    EXPECT_TRUE(r.headers().starts_with("Status: 403")) << r.output;
    EXPECT_TRUE(contains(r.body(), kRefused));
    EXPECT_EQ(value("SELECT Active_Status FROM KX_Users WHERE UserName = 'fred'"), "1");

    r = staff({{"Action", "DeleteUser"}, {"UserName", "fred"}}, admin);
    EXPECT_FALSE(contains(r.body(), kRefused)) << r.body();
    EXPECT_EQ(value("SELECT Active_Status FROM KX_Users WHERE UserName = 'fred'"), "0");
    EXPECT_EQ(value("SELECT COUNT(*) FROM ELQ_Users WHERE UserName = 'fred'"), "1");
    EXPECT_EQ(value("SELECT (SELECT COUNT(*) FROM KX_DefaultTimes WHERE UserName = 'fred') + "
                    "(SELECT COUNT(*) FROM KX_UserHolidays WHERE UserName = 'fred')"),
              "0");
    // The calendar is kept up to and including today (UTC).
    EXPECT_EQ(value("SELECT string_agg(RegDate::date::text, ',' ORDER BY RegDate) FROM KX_UserCalendar "
                    "WHERE UserName = 'fred'"),
              utcDay(-1) + "," + utcDay(0));

    // Removed users and login accounts without a card are offered to the administrator only.
    std::string list = env->get("KX_Set_Staff", "Action=FreeSearch&SearchInactive=1", admin).body();
    EXPECT_TRUE(contains(list, "onClick=\"return activateUser('fred')\">Fransson, Fred</a>")) << list;
    EXPECT_TRUE(contains(list, "onClick=\"return importUser('gina')\">Gustavsson, Gina</a>"));
    EXPECT_FALSE(contains(list, "hugo"));  // another company's account
    EXPECT_FALSE(contains(env->get("KX_Set_Staff", "Action=FreeSearch&SearchInactive=1", env->login("anna")).body(),
                          "fred"));

    r = staff({{"Action", "ActivateUser"}, {"UserName", "fred"}}, admin);
    EXPECT_TRUE(contains(r.body(), "name=\"UserName\" value=\"fred\""));
    EXPECT_EQ(value("SELECT Active_Status FROM KX_Users WHERE UserName = 'fred'"), "1");
    EXPECT_EQ(env->rows("SELECT UserGroupID, Monday FROM KX_DefaultTimes WHERE UserName = 'fred'"),
              std::vector<std::string>{"1|480"});

    r = staff({{"Action", "ImportUser"}, {"UserName", "gina"}}, admin);
    std::string ownUnit = value("SELECT ResultUnit FROM KX_Users WHERE UserName = 'admin'");
    EXPECT_EQ(settings("gina"), "3|" + ownUnit + "|0|0|0|0|0|0|1");  // the administrator's result unit
    EXPECT_EQ(env->rows("SELECT UserGroupID, Monday FROM KX_DefaultTimes WHERE UserName = 'gina'"),
              std::vector<std::string>{"0|480"});
    // An account that has a card already, or is another company's, is refused.
    for (const std::string name : {"gina", "hugo"}) {
        r = staff({{"Action", "ImportUser"}, {"UserName", name}}, admin);
        EXPECT_TRUE(contains(r.body(), kRefused)) << name;
    }
    EXPECT_EQ(value("SELECT COUNT(*) FROM KX_Users WHERE UserName IN ('hugo', 'nobody')"), "0");

    // A group change moves the user's own week and absences but copies nothing.
    env->sql("INSERT INTO KX_UserHolidays (UserHolidayID, UserGroupID, UserName) VALUES (901, 1, 'fred')");
    staff(with(card("fred"), "UserGroup", "2"), admin);
    EXPECT_EQ(env->rows("SELECT UserGroupID, Monday FROM KX_DefaultTimes WHERE UserName = 'fred'"),
              std::vector<std::string>{"2|480"});
    EXPECT_EQ(value("SELECT UserGroupID FROM KX_UserHolidays WHERE UserHolidayID = 901"), "2");
}

TEST_F(StaffTest, PasswordChangesAndRemovalsEndTheUsersSessions) {
    std::string admin = env->login("admin");
    auto setPassword = [](Fields f, const std::string& password) {
        return with(with(f, "Password", password), "UpdatePassWord", "UpdatePassWord");
    };
    // A user removed before removals ended sessions: his session row is still there.
    auto removedKeepingSession = [&](const std::string& name) {
        std::string key = env->login(name);
        env->sql("UPDATE KX_Users SET Active_Status = 0 WHERE UserName = '" + name + "'");
        return key;
    };
    std::string sara1 = env->login("sara"), sara2 = env->login("sara");
    std::string tom1 = env->login("tom"), tom2 = env->login("tom");
    std::string ulf = env->login("ulf");
    std::string vide = removedKeepingSession("vide"), wim = removedKeepingSession("wim");
    std::string yara = env->login("yara");
    // A login account without a card, and a name nobody has, each with a session row left under it.
    env->sql("INSERT INTO ELQ_Users (UserName, Active_Status, CompID) VALUES ('xena', 1, 1);"
             "INSERT INTO ELQ_UserSessions (SessionID, UserName) VALUES ('Txena', 'xena'), ('Tzack', 'zack');"
             // yara's save fails after her password and sessions were written.
             "INSERT INTO KX_DefaultTimes VALUES (1, 'yara', 0, 60, 60, 60, 60, 60, 0);"
             "CREATE FUNCTION kx_test_fail_week() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION 'refused by test'; "
             "END $$ LANGUAGE plpgsql;"
             "CREATE TRIGGER kx_fail_week BEFORE UPDATE ON KX_DefaultTimes FOR EACH ROW WHEN (NEW.UserName = "
             "'yara') EXECUTE FUNCTION kx_test_fail_week();");
    const std::string xena = "SessionID=Txena", zack = "SessionID=Tzack", yaraHash = hash("yara");

    staff(setPassword(card("sara"), "Sara#2026"), admin);
    // His own password, from his session tom1, with the current one.
    env->sql("UPDATE ELQ_Users SET PassWord = '" + std::string(kBobHash) + "' WHERE UserName = 'tom'");
    staff(with(setPassword(card("tom"), "Tom#2026"), "CurrentPassword", "Bob2026"), tom1);
    staff({{"Action", "DeleteUser"}, {"UserName", "ulf"}}, admin);
    EXPECT_FALSE(sessionWorks(*env, ulf));
    staff({{"Action", "ActivateUser"}, {"UserName", "ulf"}}, admin);
    staff({{"Action", "ActivateUser"}, {"UserName", "wim"}}, admin);
    staff(card("vide"), admin);  // saving a removed user's card makes him active
    staff({{"Action", "ImportUser"}, {"UserName", "xena"}}, admin);
    staff(setPassword(card("", "zack"), "Zack#2026"), admin);
    EXPECT_TRUE(contains(staff(setPassword(card("yara"), "Yara#2026"), admin).body(), kRefused));
    env->sql("DROP TRIGGER kx_fail_week ON KX_DefaultTimes;");

    struct Key {
        const char* what;
        std::string cookie;
        bool works;
    } keys[] = {
        {"the administrator who made the changes", admin, true},
        {"password set by an administrator", sara1, false},
        {"password set by an administrator, second session", sara2, false},
        {"own password change: the session it came from", tom1, true},
        {"own password change: his other session", tom2, false},
        {"removed, then activated again", ulf, false},
        {"removed before, activated", wim, false},
        {"removed before, card saved", vide, false},
        {"login account given a card", xena, false},
        {"new user under a name with a session left", zack, false},
        {"password change that failed and wrote nothing", yara, true},
    };
    for (const Key& k : keys) EXPECT_EQ(sessionWorks(*env, k.cookie), k.works) << k.what;
    EXPECT_EQ(hash("yara"), yaraHash);
    EXPECT_TRUE(logsIn(*env, "tom", "Tom#2026"));
    // The activated users log in anew.
    for (const std::string name : {"ulf", "wim", "vide", "xena", "zack"})
        EXPECT_TRUE(sessionWorks(*env, env->login(name))) << name;

    // A save that leaves the password alone ends no session.
    std::string sara3 = env->login("sara");
    staff(with(card("sara"), "Password", "Ignored#1"), admin);
    staff(with(card("tom"), "FName", "Tomas"), tom1);
    EXPECT_TRUE(sessionWorks(*env, sara3));
    EXPECT_TRUE(sessionWorks(*env, tom1));
}

TEST_F(StaffTest, FailedSessionEndKeepsThePasswordAndLogsNoSessionKey) {
    std::string here = env->login("quinn"), elsewhere = env->login("quinn");
    env->sql("UPDATE ELQ_Users SET PassWord = '" + std::string(kBobHash) + "' WHERE UserName = 'quinn'");
    std::string stored = hash("quinn");
    env->sql("CREATE FUNCTION kx_test_fail_session() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION 'refused by test'; "
             "END $$ LANGUAGE plpgsql;"
             "CREATE TRIGGER kx_fail_session BEFORE DELETE ON ELQ_UserSessions FOR EACH ROW WHEN (OLD.UserName = "
             "'quinn') EXECUTE FUNCTION kx_test_fail_session();");
    CgiResult r = staff(with(with(with(card("quinn"), "Password", "Quinn#2026"), "UpdatePassWord", "UpdatePassWord"),
                             "CurrentPassword", "Bob2026"),
                        here);
    env->sql("DROP TRIGGER kx_fail_session ON ELQ_UserSessions;");
    EXPECT_TRUE(contains(r.body(), kRefused)) << r.body();
    EXPECT_EQ(hash("quinn"), stored);
    EXPECT_TRUE(sessionWorks(*env, here));
    EXPECT_TRUE(sessionWorks(*env, elsewhere));
    // The failed statement is logged at the register's line, with the session key masked.
    std::string log = env->readFile("log/KX_sqllog.log");
    EXPECT_TRUE(contains(log, "DELETE FROM ELQ_UserSessions WHERE UserName IN (SELECT 'quinn') AND SessionID <> '***'")) << log;
    EXPECT_TRUE(contains(log, "StaffSave.cpp  line:"));
    EXPECT_FALSE(contains(log, here.substr(here.find('=') + 1))) << log;
}

TEST_F(StaffTest, ListsAndExportQuoteStoredTexts) {
    std::string admin = env->login("admin");
    env->sql("INSERT INTO ELQ_Users (UserName, User_FName, User_LName, Active_Status, CompID, Email, Phonenumber) "
             "VALUES ('o''hara', 'Mia', '<script>x', 1, 1, 'm@example.com', 'a\tb');"
             "INSERT INTO KX_Users (UserName, User_Role, Active_Status) VALUES ('o''hara', 3, 1);");
    std::string page = env->get("KX_Set_Staff", "Action=FreeSearch&SearchText=HARA", admin).body();
    EXPECT_TRUE(contains(page, "onClick=\"return loadUser('o\\&#39;hara')\">&lt;script&gt;x, Mia</a>")) << page;
    EXPECT_FALSE(contains(page, "<script>x"));
    EXPECT_FALSE(contains(page, "Andersson"));  // filtered by the search text
    EXPECT_TRUE(contains(page, "value=\"HARA\""));

    CgiResult r = env->get("KX_Set_Staff", "Action=GetExcel", admin);
    EXPECT_TRUE(contains(r.body(), "../excelfiles/admin.xls")) << r.body();
    std::vector<std::string> lines = splitLines(env->readFile("excel/admin.xls"));
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[1], "");
    bool found = false;
    for (const std::string& l : lines)
        if (l.rfind("o'hara\t", 0) == 0) {
            found = true;
            // The tab inside the telephone number became a blank: fourteen values.
            EXPECT_EQ(l, "o'hara\tMia\t<script>x\t\t\t\ta b\t\t\tm@example.com\tMember\t\t\t\t");
        }
    EXPECT_TRUE(found);
}

// Each field of a save is read strictly: a bad value stores nothing and is
// answered on the card with the field's label and what is wrong, the input kept.
TEST_F(StaffTest, BadFieldsOfASaveStoreNothingAndKeepTheInput) {
    std::string admin = env->login("admin");
    const std::string out = "is outside the allowed values.", bad = "is not a valid value.";
    struct Case {
        std::string field, value, message;
    } const cases[] = {
        {"User_Role", "7", "Role: " + out},
        {"User_Role", "0", "Role: " + out},
        {"User_Role", "1.0", "Role: " + bad},
        {"UserGroup", "99", "Group: " + out},
        {"UserGroup", "two", "Group: " + bad},
        {"Resultunit", "ZZZ", "Result unit: " + out},
        {"Resultunit", "123456789", "Result unit: " + out},
        {"UserLanguage", "XX", "Language: " + out},
        {"UserLanguage", "EN'--", "Language: " + out},
        {"Costperhour", "abc", "Cost per hour: " + bad},
        {"Costperhour", "1e3", "Cost per hour: " + bad},
        {"Costperhour", "12.345", "Cost per hour: " + bad},
        {"Costperhour", "inf", "Cost per hour: " + bad},
        {"Costperhour", "1000000000", "Cost per hour: " + out},
        {"Priceperhour", "-5", "Price per hour: " + out},
        {"Priceperhour", "0x10", "Price per hour: " + bad},
        {"TimeFormat", "9", "Time format: " + out},
        {"TimeFormat", "x", "Time format: " + bad},
        {"ProjectOrder", "3", "Project lists ordered: " + out},
        {"EmployeNumber", "12x", "Employee number: " + bad},
        {"EmployeNumber", "-1", "Employee number: " + out},
        {"EmployeNumber", "2147483648", "Employee number: " + out},
        {"FName", std::string(51, 'x'), "First name: " + out},
        {"Email", std::string("a\0b@example.com", 15), "E-mail: " + bad},
        {"City", "Town\x01", "City: " + bad},
        {"UpdatePassWord", "yes", "Change the password: " + out},
    };
    const std::string before = touched();
    for (const Case& c : cases) {
        for (const std::string name : {"anna", ""}) {
            const bool creating = name.empty();
            Fields f = with(creating ? card("", "newcomer") : card(name), c.field, c.value);
            CgiResult r = staff(f, admin);
            std::string body = r.body();
            std::string what = c.field + "=" + c.value + (creating ? " (new user)" : "");
            EXPECT_TRUE(contains(body, kRefused + ", or the changes were not completed. " + c.message)) << what << "\n"
                                                                                                        << body;
            // The card again, the other fields as posted.
            EXPECT_TRUE(contains(body, creating ? "name=\"NewUserName\" value=\"newcomer\""
                                                : "name=\"UserName\" value=\"anna\""))
                << what;
            if (c.field != "City") {
                EXPECT_TRUE(contains(body, "name=\"City\" value=\"Town\"")) << what;
            }
            if (c.field != "Email") {
                EXPECT_TRUE(contains(body, "name=\"Email\" value=\"x@example.com\"")) << what;
            }
        }
    }
    EXPECT_EQ(touched(), before);

    // Typed texts come back as typed (control characters left out).
    std::string body = staff(with(with(card("anna"), "Costperhour", "12,5x"), "FName", std::string(51, 'y')), admin).body();
    EXPECT_TRUE(contains(body, "name=\"Costperhour\" value=\"12,5x\"")) << body;
    EXPECT_TRUE(contains(body, "name=\"FName\" value=\"" + std::string(51, 'y') + "\""));
    EXPECT_TRUE(contains(body, "First name: " + out + " Cost per hour: " + bad));
    body = staff(with(card("anna"), "EmployeNumber", "<b>"), admin).body();
    EXPECT_TRUE(contains(body, "name=\"EmployeNumber\" value=\"&lt;b&gt;\"")) << body;
    body = staff(with(card("anna"), "Email", std::string("a\0b", 3)), admin).body();
    EXPECT_TRUE(contains(body, "name=\"Email\" value=\"ab\"")) << body;
    // A field sent twice with two values is refused.
    Fields twice = card("anna");
    twice.emplace_back("User_Role", "1");
    EXPECT_TRUE(contains(staff(twice, admin).body(), "Role: " + bad));
    EXPECT_EQ(touched(), before);
}

TEST_F(StaffTest, GoodFieldsAreSavedAsTyped) {
    std::string admin = env->login("admin");
    env->login("olle");
    Fields f = card("olle");
    for (const auto& [field, v] : std::vector<std::pair<std::string, std::string>>{
             {"FName", "\xC5sa \xE9"}, {"LName", "\xD6" "berg"}, {"City", "V\xE4xj\xF6"}, {"Costperhour", " 450,50 "},
             {"Priceperhour", "+1000.5"}, {"EmployeNumber", "2147483647"}, {"TimeFormat", "0"}, {"ProjectOrder", "2"},
             {"UserLanguage", "EN"}, {"Resultunit", "200"}, {"UserGroup", "1"}, {"User_Role", "2"}, {"Fax", "  "}})
        f = with(f, field, v);
    CgiResult r = staff(f, admin);
    EXPECT_FALSE(contains(r.body(), kRefused)) << r.body();
    EXPECT_EQ(value("SELECT concat_ws('|', User_FName, User_LName, City, Fax, Language) FROM ELQ_Users WHERE "
                    "UserName = 'olle'"),
              "Åsa é|Öberg|Växjö||EN");  // a blank text clears
    EXPECT_EQ(settings("olle"), "2|200|450.5|1000.5|1|2147483647|0|2|1");
    EXPECT_TRUE(contains(r.body(), "name=\"Costperhour\" value=\"450.50\"")) << r.body();
    EXPECT_TRUE(contains(r.body(), "name=\"FName\" value=\"\xC5sa \xE9\""));
    // Zero rates and every role, group, unit and language the register offers.
    for (const auto& [field, v] : std::vector<std::pair<std::string, std::string>>{
             {"Costperhour", "0"}, {"Priceperhour", "0,00"}, {"User_Role", "1"}, {"User_Role", "3"},
             {"UserGroup", "0"}, {"UserGroup", "2"}, {"Resultunit", "100"}, {"UserLanguage", "SE"}}) {
        r = staff(with(card("olle"), field, v), admin);
        EXPECT_FALSE(contains(r.body(), kRefused)) << field << "=" << v << "\n" << r.body();
    }
    EXPECT_EQ(settings("olle"), "2|300|500|990|2|77|1|1|1");
}

TEST_F(StaffTest, FieldsAnUpdateDoesNotSendKeepTheirStoredValues) {
    std::string admin = env->login("admin");
    const std::string card = "SELECT concat_ws('|', User_FName, User_LName, Address, Zipcode, City, Phonenumber, "
                             "Cellphonenumber, Email, Language, Personal_Code_Number, PassWord) FROM ELQ_Users "
                             "WHERE UserName = 'leader'";
    const std::string stored = value(card), week = env->tablesDigest({"KX_DefaultTimes"});
    ASSERT_EQ(settings("leader"), "2|200|550|1100|1|1002|1|0|1");
    // Only the city sent, and a blank mobile number: those two change.
    CgiResult r = staff({{"Action", "SaveUser"}, {"UserName", "leader"}, {"City", "Uppsala"}, {"Cellphonenumber", ""}},
                        admin);
    EXPECT_FALSE(contains(r.body(), kRefused)) << r.body();
    std::string expected = stored;
    expected.replace(expected.find("|Stockholm|"), 11, "|Uppsala|");
    expected.replace(expected.find("|070-123 45 20|"), 15, "||");
    EXPECT_EQ(value(card), expected);
    EXPECT_EQ(settings("leader"), "2|200|550|1100|1|1002|1|0|1");
    EXPECT_EQ(env->tablesDigest({"KX_DefaultTimes"}), week);
    // His own save of the time format alone keeps the rest too.
    r = staff({{"Action", "SaveUser"}, {"UserName", "leader"}, {"TimeFormat", "0"}}, env->login("leader"));
    EXPECT_FALSE(contains(r.body(), kRefused)) << r.body();
    EXPECT_EQ(value(card), expected);
    EXPECT_EQ(settings("leader"), "2|200|550|1100|1|1002|0|0|1");
}

TEST_F(StaffTest, AnEmptyNewPasswordIsRefused) {
    std::string admin = env->login("admin");
    env->login("nils");
    staff(setPassword(card("nils"), "Nils#2026"), admin);
    ASSERT_TRUE(logsIn(*env, "nils", "Nils#2026"));
    std::string nils = env->login("nils");
    const std::string stored = hash("nils"), before = touched();
    // His own card and the administrator's save, with an empty, a blank or no password.
    for (const std::string& cookie : {nils, admin}) {
        for (const std::string password : {"", "   "}) {
            CgiResult r = staff(setPassword(card("nils"), password), cookie);
            EXPECT_TRUE(contains(r.body(), kRefused + ", or the changes were not completed. Password: is missing."))
                << "[" << password << "]\n" << r.body();
        }
        Fields noPassword;
        for (const auto& field : setPassword(card("nils"), "")) if (field.first != "Password") noPassword.push_back(field);
        EXPECT_TRUE(contains(staff(noPassword, cookie).body(), "Password: is missing."));
    }
    EXPECT_EQ(hash("nils"), stored);
    EXPECT_EQ(touched(), before);
    EXPECT_TRUE(logsIn(*env, "nils", "Nils#2026"));
    EXPECT_TRUE(sessionWorks(*env, nils));
}

TEST_F(StaffTest, UnknownUsersAreNotFound) {
    std::string admin = env->login("admin"), bob = env->login("bob");
    // A login account without a user card is no user of the register either.
    env->sql("INSERT INTO ELQ_Users (UserName, Active_Status, CompID) VALUES ('lone', 1, 1)");
    const std::string notFound = "The item was not found. Nothing was changed.";
    const std::string before = touched();
    for (const std::string name : {"nobody", "abcdefghijklmnop", "o'x", "\xE5ke"}) {
        for (const Fields& f : {card(name), Fields{{"Action", "DeleteUser"}, {"UserName", name}},
                                Fields{{"Action", "ActivateUser"}, {"UserName", name}},
                                Fields{{"Action", "ImportUser"}, {"UserName", name}}}) {
            CgiResult r = staff(f, admin);
            EXPECT_TRUE(contains(r.body(), notFound)) << f[0].second << " " << name << "\n" << r.body();
        }
    }
    for (const Fields& f : {card("lone"), Fields{{"Action", "DeleteUser"}, {"UserName", "lone"}},
                            Fields{{"Action", "ActivateUser"}, {"UserName", "lone"}}})
        EXPECT_TRUE(contains(staff(f, admin).body(), notFound)) << f[0].second;
    // A member is refused before anything is looked up.
    CgiResult r = staff(card("nobody"), bob);
    EXPECT_TRUE(contains(r.body(), kRefused));
    EXPECT_FALSE(contains(r.body(), notFound));
    EXPECT_EQ(touched(), before);
}

TEST_F(StaffTest, SecondSubmitOfACreationMakesNoSecondUser) {
    std::string admin = env->login("admin");
    Fields f = setPassword(card("", "\xE5sa"), "\xC5sa#2026");
    CgiResult r = staff(f, admin);
    EXPECT_TRUE(contains(r.body(), "name=\"UserName\" value=\"\xE5sa\"")) << r.body();
    const std::string stored = hash("åsa"), before = touched();
    r = staff(with(f, "FName", "Other"), admin);
    EXPECT_TRUE(contains(r.body(), "A user with this name already exists.")) << r.body();
    EXPECT_TRUE(contains(r.body(), "name=\"NewUserName\" value=\"\xE5sa\""));
    EXPECT_EQ(touched(), before);
    EXPECT_EQ(value("SELECT (SELECT COUNT(*) FROM ELQ_Users WHERE UserName = 'åsa') || '|' || (SELECT COUNT(*) "
                    "FROM KX_Users WHERE UserName = 'åsa') || '|' || (SELECT COUNT(*) FROM KX_DefaultTimes WHERE "
                    "UserName = 'åsa') || '|' || (SELECT User_FName FROM ELQ_Users WHERE UserName = 'åsa')"),
              "1|1|1|First");
    EXPECT_EQ(hash("åsa"), stored);
    EXPECT_TRUE(logsIn(*env, "\xE5sa", "\xC5sa#2026"));
}

// Only the administrator reads another user's address, fax, role and personal
// code number (and rates); everybody reads names and work contact data.
TEST_F(StaffTest, OthersReadNamesAndWorkContactDataOnly) {
    env->sql("INSERT INTO ELQ_Users (UserName, User_FName, User_LName, Address, Zipcode, City, Phonenumber, "
             "Cellphonenumber, Fax, Email, Personal_Code_Number, Active_Status, CompID, Language) VALUES ('pia', "
             "'Pia', 'Persson', 'Home Road 9', '999 99', 'Hometown', '08-555 01', '070-555 02', '08-555 03', "
             "'pia@work.example', '800101-9999', 1, 1, 'EN');"
             "INSERT INTO KX_Users (UserName, User_Role, Active_Status, ResultUnit, UserGroupID, CostPerHour, "
             "EmployeNumber) VALUES ('pia', 3, 1, '300', 2, 321, 4711);");
    struct Column {
        std::string heading, value;
        bool everyone;
    } const columns[] = {
        {"User name", "pia", true},
        {"First name", "Pia", true},
        {"Last name", "Persson", true},
        {"Address", "Home Road 9", false},
        {"Zip code", "999 99", false},
        {"City", "Hometown", false},
        {"Telephone", "08-555 01", true},
        {"Mobile telephone", "070-555 02", true},
        {"Fax", "08-555 03", false},
        {"E-mail", "pia@work.example", true},
        {"Role", "Member", false},
        {"Personal code number", "800101-9999", false},
        {"Result unit", "300", true},
        {"Group", "Developers", true},
    };
    auto cells = [](const std::string& line) {
        std::vector<std::string> out;
        for (size_t start = 0, tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
            out.push_back(line.substr(start, tab - start));
        return out;
    };
    // Pia's data that only the administrator and she herself read.
    const std::string kPrivate[] = {"Home Road 9", "999 99", "Hometown", "08-555 03", "800101-9999", "321.00",
                                    "4711"};

    for (const auto& [user, admin] : {std::pair{"admin", true}, {"leader", false}, {"anna", false}}) {
        std::string cookie = env->login(user);
        env->get("KX_Set_Staff", "Action=GetExcel", cookie);
        std::string file = env->readFile(std::string("excel/") + user + ".xls");
        std::vector<std::string> lines = splitLines(file);
        ASSERT_GE(lines.size(), 3u) << user;
        std::vector<std::string> heading = cells(lines[0]), pia;
        for (const std::string& l : lines)
            if (l.rfind("pia\t", 0) == 0) pia = cells(l);
        ASSERT_EQ(pia.size(), heading.size()) << user << "\n" << file;
        size_t at = 0;
        for (const Column& c : columns) {
            bool present = at < heading.size() && heading[at] == c.heading;
            EXPECT_EQ(present, admin || c.everyone) << user << ": " << c.heading;
            if (present) {
                EXPECT_EQ(pia[at++], c.value) << user << ": " << c.heading;
            }
        }
        EXPECT_EQ(at, heading.size()) << user << "\n" << lines[0];
        // Every user's line has as many values as the heading.
        for (size_t i = 2; i < lines.size(); ++i) EXPECT_EQ(cells(lines[i]).size(), heading.size()) << lines[i];
        if (!admin) {
            for (const std::string& v : kPrivate) EXPECT_FALSE(contains(file, v)) << user << ": " << v;
            EXPECT_FALSE(contains(file, "880808-2468")) << user;  // anna's own code number neither
        }

        // Pia's card and the register's pages that show her.
        const Fields pages[] = {{{"Action", "GetUser"}, {"UserName", "pia"}},
                                {{"Action", "IsSaved"}, {"UserName", "pia"}},
                                {{"Action", "FreeSearch"}, {"SearchText", "pia"}}};
        for (const Fields& f : pages) {
            std::string page = env->get("KX_Set_Staff", formBody(f), cookie).body();
            for (const std::string& v : kPrivate) EXPECT_EQ(contains(page, v), admin && f[0].second == "GetUser")
                                                      << user << " " << f[0].second << ": " << v;
        }
        std::string card = env->get("KX_Set_Staff", "Action=GetUser&UserName=pia", cookie).body();
        for (const char* v : {"08-555 01", "070-555 02", "pia@work.example", "Persson"})
            EXPECT_TRUE(contains(card, v)) << user << ": " << v;
        if (!admin) {
            // A refused removal answers with her card: the same fields.
            std::string refused = staff({{"Action", "DeleteUser"}, {"UserName", "pia"}}, cookie).body();
            EXPECT_TRUE(contains(refused, kRefused)) << user;
            EXPECT_TRUE(contains(refused, "pia@work.example")) << user;
            for (const std::string& v : kPrivate) EXPECT_FALSE(contains(refused, v)) << user << ": " << v;
        }
    }

    // Her own card is whole.
    std::string own = env->get("KX_Set_Staff", "Action=GetUser&UserName=pia", env->login("pia")).body();
    for (const std::string& v : kPrivate) EXPECT_TRUE(contains(own, v)) << v;
}

}  // namespace

// A new user's planner stamp starts at 0; a save of an existing card keeps it.
TEST_F(StaffTest, ANewUserStartsWithPlanSavedTimeZero) {
    std::string admin = env->login("admin");
    env->sql("UPDATE KX_Users SET PlanSavedTime = 12345 WHERE UserName = 'leader'");
    staff(card("", "petra"), admin);
    staff({{"Action", "SaveUser"}, {"UserName", "leader"}, {"City", "Lund"}}, admin);
    EXPECT_EQ(value("SELECT coalesce(PlanSavedTime::text, 'NULL') FROM KX_Users WHERE UserName = 'petra'"), "0");
    EXPECT_EQ(value("SELECT coalesce(PlanSavedTime::text, 'NULL') FROM KX_Users WHERE UserName = 'leader'"), "12345");
}

// The card's refused stale save keeps what was typed beside what is stored
// and carries the card's stamp now: saving that page again stores it.
TEST_F(StaffTest, TheRefusedCardOfASecondTabSavesWhenSubmittedAgain) {
    std::string admin = env->login("admin");
    auto stampOf = [](const std::string& page) {
        std::smatch m;
        return std::regex_search(page, m, std::regex("name=\"RowStamp\" value=\"([0-9a-f]+)\"")) ? m[1].str()
                                                                                                 : std::string();
    };
    std::string tab = stampOf(env->get("KX_Set_Staff", "Action=GetUser&UserName=bob", admin).body());
    ASSERT_FALSE(tab.empty());
    staff({{"Action", "SaveUser"}, {"UserName", "bob"}, {"City", "Kiruna"}, {"RowStamp", tab}}, admin);
    CgiResult refused = staff({{"Action", "SaveUser"}, {"UserName", "bob"}, {"City", "Visby"}, {"RowStamp", tab}}, admin);
    EXPECT_TRUE(contains(refused.body(), "Someone else changed this item after you opened it, and changed")) << refused.body();
    EXPECT_TRUE(contains(refused.body(), "<td>Kiruna</td><td>Visby</td>")) << refused.body();
    EXPECT_TRUE(contains(refused.body(), "value=\"Visby\"")) << refused.body();
    EXPECT_EQ(value("SELECT City FROM ELQ_Users WHERE UserName = 'bob'"), "Kiruna");
    std::string current = stampOf(refused.body());
    EXPECT_NE(current, tab);
    CgiResult again =
        staff({{"Action", "SaveUser"}, {"UserName", "bob"}, {"City", "Visby"}, {"RowStamp", current}}, admin);
    EXPECT_FALSE(contains(again.body(), "Someone else changed this item after you opened it, and changed")) << again.body();
    EXPECT_EQ(value("SELECT City FROM ELQ_Users WHERE UserName = 'bob'"), "Visby");
}

// The pages post every save with its action: a post without one is a bad
// request that stores nothing; the search page still opens by GET.
TEST_F(StaffTest, ASavePostedWithoutItsActionIsABadRequest) {
    std::string admin = env->login("admin");
    const std::string before = touched();
    for (Fields f : {card("bob"), with(card("bob"), "Action", "")}) {
        if (f.front().first == "Action" && f.front().second == "SaveUser") f.erase(f.begin());
        CgiResult r = staff(f, admin);
        EXPECT_TRUE(r.headers().starts_with("Status: 400")) << r.headers();
    }
    EXPECT_EQ(touched(), before);
    CgiResult search = env->get("KX_Set_Staff", "", admin);
    EXPECT_FALSE(search.headers().starts_with("Status: 400")) << search.headers();
    EXPECT_TRUE(contains(search.body(), "<form")) << search.body();
}
