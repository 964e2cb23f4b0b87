// The working calendar a user starts with: a new, imported, reactivated or
// regrouped user's calendar is filled from his group's week, the holidays and the
// absences as the working-days register fills his group's; the card tells an
// administrator when a user has no working time this month.
#include "UsersFixture.h"

using namespace kxtest;
using namespace userstest;

namespace {

class CalendarTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        env = std::make_unique<TestEnv>("users_calendar", true);
        admin = env->login("admin", 1);
    }
    static void TearDownTestSuite() {
        env.reset();
    }
    static std::unique_ptr<TestEnv> env;
    static std::string admin;

    // The register at noon (UTC) of a day given as days since 1970.
    // A save of a stored card is made from the card as it stands.
    static CgiResult staffOn(long long day, const Fields& fields) {
        const std::string name = fieldOf(fields, "UserName");
        const std::string page = fieldOf(fields, "Action") == "SaveUser" && !name.empty() &&
                                         name.find_first_of("&=%+# ") == std::string::npos
                                     ? "Action=GetUser&UserName=" + name
                                     : "";
        CgiRequest r;
        r.method = "POST";
        r.contentType = "application/x-www-form-urlencoded";
        r.body = formBody(fromPage(*env, "KX_Set_Staff", page, fields, admin));
        r.cookie = admin;
        r.env = {{"LD_PRELOAD", KX_FAKECLOCK}, {"KX_FAKE_NOW", std::to_string(day * 86400 + 12 * 3600)}, {"TZ", "UTC"}};
        return env->run("KX_Set_Staff", r);
    }
    static Fields newUser(const std::string& name, const std::string& group) {
        return {{"Action", "SaveUser"}, {"UserName", ""},     {"NewUserName", name}, {"FName", "New"},
                {"LName", "User"},      {"UserLanguage", "SE"}, {"Resultunit", "300"}, {"User_Role", "3"},
                {"UserGroup", group},   {"TimeFormat", "0"},  {"ProjectOrder", "1"}, {"EmployeNumber", "0"},
                {"Costperhour", "0"},   {"Priceperhour", "0"}};
    }
    // "date:minutes,..." of a user's calendar from one date up to another.
    static std::string calendar(const std::string& user, const std::string& from, const std::string& to) {
        return row(*env, "SELECT coalesce(string_agg(RegDate::date || ':' || WorkingTime, ',' ORDER BY RegDate), '') "
                         "FROM KX_UserCalendar WHERE UserName = '" + user + "' AND RegDate >= '" + from +
                         "' AND RegDate <= '" + to + "'");
    }
};
std::unique_ptr<TestEnv> CalendarTest::env;
std::string CalendarTest::admin;

const long long k20270112 = 20830, k20270210 = 20859, k20270215 = 20864;
const char* const kNoCalendar = "No working time is set in this user&#39;s calendar for this month";

TEST_F(CalendarTest, NewUserFollowsHisGroupsCalendar) {
    // anna (group 2) has her group's calendar and no absences of her own
    // from January to March 2027, the last month the demo calendar holds.
    const std::string group2 = calendar("anna", "2027-01-01", "2027-03-31");
    ASSERT_FALSE(group2.empty());
    EXPECT_TRUE(contains(group2, "2027-01-05:480,2027-01-07:480,2027-01-08:360")) << group2;  // 6 January off

    CgiResult r = staffOn(k20270112, newUser("nils", "2"));
    EXPECT_TRUE(contains(r.body(), "name=\"UserName\" value=\"nils\"")) << r.body();
    EXPECT_FALSE(contains(r.body(), kNoCalendar));
    // From the first of the month the user was made in to the end of the
    // filled calendar; nothing before, nothing after.
    EXPECT_EQ(calendar("nils", "2027-01-01", "2027-03-31"), group2);
    EXPECT_EQ(row(*env, "SELECT COUNT(*) FROM KX_UserCalendar WHERE UserName = 'nils' AND (RegDate < '2027-01-01' "
                        "OR RegDate > '2027-03-31')"),
              "0");

    // Removed on 10 February, back on 15 February: his calendar runs again
    // from that day, the days between stay empty.
    staffOn(k20270210, {{"Action", "DeleteUser"}, {"UserName", "nils"}});
    EXPECT_EQ(calendar("nils", "2027-02-11", "2027-03-31"), "");
    staffOn(k20270215, {{"Action", "ActivateUser"}, {"UserName", "nils"}});
    EXPECT_EQ(calendar("nils", "2027-02-11", "2027-02-14"), "");
    EXPECT_EQ(calendar("nils", "2027-02-15", "2027-03-31"), calendar("anna", "2027-02-15", "2027-03-31"));
    EXPECT_EQ(calendar("nils", "2027-01-01", "2027-02-10"), calendar("anna", "2027-01-01", "2027-02-10"));

    // A login account taken into the register starts in group 0, as admin.
    env->sql("INSERT INTO ELQ_Users (UserName, User_FName, User_LName, Active_Status, CompID) VALUES "
             "('petra', 'Petra', 'P', 1, 1)");
    staffOn(k20270112, {{"Action", "ImportUser"}, {"UserName", "petra"}});
    EXPECT_EQ(calendar("petra", "2027-01-01", "2027-03-31"), calendar("admin", "2027-01-01", "2027-03-31"));
}

// A user moved to another group works by its week from the day of the move;
// the days before stay as they were. A save that keeps the group, or comes
// from the user himself, leaves the calendar alone.
TEST_F(CalendarTest, MovedUserFollowsHisNewGroupFromToday) {
    staffOn(k20270112, newUser("rut", "1"));
    const std::string before = calendar("rut", "2027-01-01", "2027-02-09");
    ASSERT_TRUE(contains(before, "2027-01-08:480")) << before;  // consultants work whole Fridays
    env->sql("UPDATE KX_UserCalendar SET WorkingTime = 111 WHERE UserName = 'rut' AND RegDate = '2027-02-22'");

    Fields same = {{"Action", "SaveUser"}, {"UserName", "rut"}, {"UserGroup", "1"}, {"City", "Lund"}};
    staffOn(k20270210, same);
    EXPECT_TRUE(contains(calendar("rut", "2027-02-22", "2027-02-22"), ":111")) << "the group stayed: no refill";

    CgiResult r = staffOn(k20270210, {{"Action", "SaveUser"}, {"UserName", "rut"}, {"UserGroup", "2"}});
    EXPECT_EQ(row(*env, "SELECT UserGroupID FROM KX_Users WHERE UserName = 'rut'"), "2") << r.body();
    EXPECT_EQ(calendar("rut", "2027-01-01", "2027-02-09"), before);
    EXPECT_EQ(calendar("rut", "2027-02-10", "2027-03-31"), calendar("anna", "2027-02-10", "2027-03-31"));
    EXPECT_TRUE(contains(calendar("rut", "2027-02-12", "2027-02-12"), ":360"));  // developers' Friday
    EXPECT_EQ(row(*env, "SELECT UserGroupID || ':' || Friday FROM KX_DefaultTimes WHERE UserName = 'rut'"), "2:360");
}

// The import makes users with their group's calendar from the day of the
// import (group 0 for every imported user); the users it replaces keep theirs.
TEST_F(CalendarTest, ImportedUsersStartWithTheirGroupsCalendarFromToday) {
    env->sql("UPDATE KX_UserCalendar SET WorkingTime = 222 WHERE UserName = 'leader' AND RegDate = '2027-02-22'");
    const std::string leaderBefore = calendar("leader", "2027-01-01", "2027-03-31");
    auto line = [](const std::string& name) {
        return name + "\t" + "Secret#1x\t3\tFirst\tLast\tRoad 1\t111\tTown\t08\t070\t\t" + name +
               "@example.com\t0101\tSweden\n";
    };
    CgiRequest up;
    up.method = "POST";
    up.contentType = "multipart/form-data; boundary=XyZ";
    up.cookie = admin;
    up.body = "--XyZ\r\nContent-Disposition: form-data; name=\"Action\"\r\n\r\nUploadUsers\r\n"
              "--XyZ\r\nContent-Disposition: form-data; name=\"userFile\"; filename=\"users.txt\"\r\n"
              "Content-Type: text/plain\r\n\r\n" + line("ivar") + line("jon") + line("leader") + "\r\n--XyZ--\r\n";
    up.env = {{"LD_PRELOAD", KX_FAKECLOCK}, {"KX_FAKE_NOW", std::to_string(k20270210 * 86400 + 43200)}, {"TZ", "UTC"}};
    env->run("KX_StaffImport", up);
    CgiRequest commit = up;
    commit.contentType = "application/x-www-form-urlencoded";
    commit.body = "Action=UploadUsers_IntoDB";
    CgiResult r = env->run("KX_StaffImport", commit);
    ASSERT_EQ(row(*env, "SELECT COUNT(*) FROM KX_Users WHERE UserName IN ('ivar', 'jon')"), "2") << r.body();

    const std::string group0 = calendar("admin", "2027-02-10", "2027-03-31");
    ASSERT_FALSE(group0.empty());
    for (const char* user : {"ivar", "jon"}) {
        SCOPED_TRACE(user);
        EXPECT_EQ(calendar(user, "2027-02-10", "2027-03-31"), group0);
        EXPECT_EQ(row(*env, "SELECT COUNT(*) FROM KX_UserCalendar WHERE UserName = '" + std::string(user) +
                                "' AND (RegDate < '2027-02-10' OR RegDate > '2027-03-31')"),
                  "0");
    }
    EXPECT_EQ(calendar("leader", "2027-01-01", "2027-03-31"), leaderBefore);
}

TEST_F(CalendarTest, CardTellsWhenThereIsNoWorkingTimeThisMonth) {
    // A group without a default week: its new user gets no working time,
    // and the card that answers the creation says so.
    env->sql("INSERT INTO KX_UserGroups (UserGroupID, EN, SE) VALUES (7, 'Seven', 'Sju')");
    CgiResult r = staffOn(k20270112, newUser("olof", "7"));
    EXPECT_TRUE(contains(r.body(), "name=\"UserName\" value=\"olof\"")) << r.body();
    EXPECT_EQ(calendar("olof", "2000-01-01", "2100-01-01"), "");
    EXPECT_TRUE(contains(r.body(), kNoCalendar)) << r.body();
    // A user with working time this month: no note; nor for anybody but an
    // administrator.
    CgiRequest get;
    get.query = "Action=GetUser&UserName=anna";
    get.cookie = admin;
    get.env = {{"LD_PRELOAD", KX_FAKECLOCK}, {"KX_FAKE_NOW", std::to_string(k20270112 * 86400 + 43200)}, {"TZ", "UTC"}};
    EXPECT_FALSE(contains(env->run("KX_Set_Staff", get).body(), kNoCalendar));
    get.query = "Action=GetUser&UserName=olof";
    EXPECT_TRUE(contains(env->run("KX_Set_Staff", get).body(), kNoCalendar));
    get.cookie = env->login("olof", 3);
    std::string own = env->run("KX_Set_Staff", get).body();
    EXPECT_TRUE(contains(own, "value=\"olof\"")) << own;
    EXPECT_FALSE(contains(own, kNoCalendar));
}

}  // namespace
