// Working calendars run as the web server runs them: the grid's round trip
// at year ends, typed times, re-planning of planned time, all-or-nothing
// saves, the rights of members, default weeks by the first weekday, the
// month fill and quoting of absence texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>

#include "HtmlForms.h"
#include "TestSupport.h"

using namespace kxtest;

namespace {
using Fields = std::vector<std::pair<std::string, std::string>>;

const std::string kFailed = "The operation failed.";
const std::string kNotFound = "The item was not found. Nothing was changed.";

class WorkDaysTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        env = std::make_unique<TestEnv>("workdays");
        admin = env->login("admin", 1);
        anna = env->login("anna", 3);
        env->sql(
            "INSERT INTO KX_UserGroups (UserGroupID, EN, SE) VALUES (1, 'Consultants', 'Konsulter'),"
            " (2, 'Developers', 'Utvecklare');\n"
            "INSERT INTO KX_DefaultTimes (UserGroupID, UserName, Sunday, Monday, Tuesday, Wednesday, Thursday,"
            " Friday, Saturday) VALUES (1, 'X', 0, 465, 465, 465, 465, 465, 0), (2, 'X', 0, 420, 420, 420, 420, 240, 0);\n"
            // One project whose phase and part run through 2026 and 2027.
            "INSERT INTO KX_Phase (PhaseID, EN, SE) VALUES (1, 'Build', 'Bygg');\n"
            "INSERT INTO KX_Part (PartID, PhaseID, EN, SE) VALUES (1, 1, 'Code''s part', 'Kod');\n"
            "INSERT INTO KX_Project (ProjectID, Project_Title, State, ProjectStart, ProjectEnd) VALUES"
            " (1, 'Harbour', 1, '2026-01-01', '2027-12-31');\n"
            "INSERT INTO KX_Project_Phase (ProjectID, PhaseID, State, Phase_Order, StartDate, EndDate) VALUES"
            " (1, 1, 1, 1, '2026-01-01', '2027-12-31');\n"
            "INSERT INTO KX_Project_Phase_Part (ProjectID, PhaseID, PartID, State, Part_Order, StartDate, EndDate)"
            " VALUES (1, 1, 1, 1, 1, '2026-01-01', '2027-12-31');\n");
        addUser("anna", 3, 1);
        env->sql("UPDATE KX_Users SET TimeFormat = 1 WHERE UserName = 'admin';");
    }
    static void TearDownTestSuite() {
        env.reset();
    }

    // A user of the group (made if missing).
    static void addUser(const std::string& name, int role, int group, int active = 1) {
        env->sql("INSERT INTO ELQ_Users (UserName, User_FName, User_LName, Language) SELECT '" + name + "', 'F" +
                 name + "', 'L" + name + "', 'EN' WHERE NOT EXISTS (SELECT 1 FROM ELQ_Users WHERE UserName = '" +
                 name + "');\n"
                 "INSERT INTO KX_Users (UserName, User_Role, Active_Status) SELECT '" + name + "', " +
                 std::to_string(role) + ", 1 WHERE NOT EXISTS (SELECT 1 FROM KX_Users WHERE UserName = '" + name +
                 "');\n"
                 "UPDATE KX_Users SET UserGroupID = " + std::to_string(group) + ", Active_Status = " +
                 std::to_string(active) + ", TimeFormat = 1 WHERE UserName = '" + name + "';\n");
    }
    // Posts fields; a save of the grid, the default week or an absence that
    // names no stamp gets the stamp and base its page hands its form now, as
    // a browser's save does.
    static CgiResult post(const std::string& cookie, const Fields& fields) {
        return env->post("KX_Set_WorkDays", formBody(withStamp(cookie, fields)), cookie);
    }
    static std::string valueOf(const Fields& fields, const std::string& name) {
        for (const auto& [n, v] : fields)
            if (n == name) return v;
        return {};
    }
    static Fields withStamp(const std::string& cookie, Fields fields) {
        const std::string action = valueOf(fields, "Action");
        const std::string field = action == "saveDefault" ? "WeekStamp" : "RowStamp";
        if (action != "saveCalendar" && action != "saveDefault" && action != "saveHoliday") return fields;
        for (const auto& [n, v] : fields)
            if (n == field) return fields;
        Fields page = {{"Action", action == "saveCalendar" ? "loadCalendarMain" : "loadHolidayMain"}};
        for (const char* name : {"UserName", "UserGroupID", "Year", "Month", "TimeFormat"})
            for (const auto& [n, v] : fields)
                if (n == name) page.push_back({n, v});
        const std::string body = htmlUnescape(env->post("KX_Set_WorkDays", formBody(page), cookie).body());
        std::smatch m;
        if (action == "saveHoliday") {
            const std::string id = valueOf(fields, "UserHolidayID");
            if (id.empty() || id == "0" ||
                !std::regex_search(body, m, std::regex("editHoliday\\(" + id + ",'[^']*','[^']*','[^']*','([0-9a-f]*)','([^']*)'\\)")))
                return fields;
            fields.insert(fields.end(), {{field, m[1].str()}, {field + "Base", m[2].str()}});
            return fields;
        }
        if (std::regex_search(body, m, std::regex("name=\"" + field + "\" value=\"([0-9a-f]+)\"><input type=\"hidden\" name=\"" +
                                                  field + "Base\" value=\"([^\"]*)\"")))
            fields.insert(fields.end(), {{field, m[1].str()}, {field + "Base", m[2].str()}});
        return fields;
    }
    // "YYYY-MM-DD=minutes" of a user's calendar between two days.
    static std::vector<std::string> calendar(const std::string& user, const std::string& from, const std::string& to) {
        return env->rows("SELECT to_char(RegDate, 'YYYY-MM-DD') || '=' || WorkingTime FROM KX_UserCalendar WHERE "
                         "UserName = '" + user + "' AND RegDate BETWEEN '" + from + "' AND '" + to +
                         "' ORDER BY RegDate");
    }
    // "YYYY-MM-DD=minutes" of a user's plan on the project's part.
    static std::vector<std::string> plan(const std::string& user) {
        return env->rows("SELECT to_char(RegDate, 'YYYY-MM-DD') || '=' || PlannedTime FROM KX_PlannedTime WHERE "
                         "UserName = '" + user + "' ORDER BY RegDate");
    }
    // The Day_ field names of a calendar page.
    static std::vector<std::string> dayFields(const std::string& page) {
        std::vector<std::string> names;
        std::regex field("name=\"(Day_[0-9]+_[0-9]+)\"");
        for (auto it = std::sregex_iterator(page.begin(), page.end(), field); it != std::sregex_iterator(); ++it)
            names.push_back((*it)[1]);
        return names;
    }
    static Fields scope(const std::string& action, const std::string& user, int year, int month) {
        return {{"Action", action}, {"UserName", user}, {"Year", std::to_string(year)}, {"Month", std::to_string(month)}};
    }

    static std::unique_ptr<TestEnv> env;
    static std::string admin, anna;
};
std::unique_ptr<TestEnv> WorkDaysTest::env;
std::string WorkDaysTest::admin, WorkDaysTest::anna;

TEST_F(WorkDaysTest, GridRoundTripsAtYearEnds) {
    // Every printed day field posted back as 8:00 gives a row on every shown
    // day, also in the columns of week 0 and of the next year's week 1.
    struct Case {
        int year, month;
        const char *from, *to, *firstHead, *lastHead;
        size_t days;
    } cases[] = {
        {2021, 1, "2020-12-28", "2021-01-31", "Week 53", "Week 4", 35},
        {2025, 12, "2025-12-01", "2026-01-04", "Week 49", "Week 1", 35},
        {2027, 1, "2026-12-28", "2027-01-31", "Week 53", "Week 4", 35},
    };
    addUser("round", 3, 1);
    for (const Case& c : cases) {
        std::string page = post(admin, scope("loadCalendarMain", "round", c.year, c.month)).body();
        std::vector<std::string> names = dayFields(page);
        ASSERT_EQ(names.size(), c.days) << c.year << "-" << c.month;
        EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), c.days);
        EXPECT_TRUE(contains(page, std::string(c.firstHead) + "</td>")) << page;
        EXPECT_TRUE(contains(page, std::string(c.lastHead) + "</td>"));
        Fields f = scope("saveCalendar", "round", c.year, c.month);
        for (const std::string& n : names) f.push_back({n, "8:00"});
        std::string saved = post(admin, f).body();
        EXPECT_FALSE(contains(saved, kFailed)) << saved;
        std::vector<std::string> rows = calendar("round", c.from, c.to);
        ASSERT_EQ(rows.size(), c.days) << c.year << "-" << c.month;
        EXPECT_EQ(rows.front(), std::string(c.from) + "=480");
        EXPECT_EQ(rows.back(), std::string(c.to) + "=480");
        // The saved page shows the values typed.
        EXPECT_TRUE(contains(saved, "value=\"8:00\" size=\"2\""));
    }
}

TEST_F(WorkDaysTest, TypedTimesAndEmptyDays) {
    addUser("typist", 3, 1);
    env->sql("INSERT INTO KX_UserCalendar VALUES ('2026-03-06', 'typist', 300), ('2026-03-09 12:00', 'typist', 300),"
             " ('2026-03-10', 'typist', 300);");
    // March 2026: Monday 2026-02-23 (week 9) to Sunday 2026-04-05. A day
    // sent blank or as 0:00 has no working time; a day not sent keeps his.
    Fields f = scope("saveCalendar", "typist", 2026, 3);
    f.insert(f.end(), {{"Day_10_2", "7,5"}, {"Day_10_3", "7.5"}, {"Day_10_4", "7:30"}, {"Day_10_5", "0:00"},
                       {"Day_10_6", ""}, {"Day_11_9", " "}, {"Day_9_27", "1"}, {"Day_14_1", "2:15"},
                       {"Day_11_11", "24:00"}});
    EXPECT_FALSE(contains(post(admin, f).body(), kFailed));
    EXPECT_EQ(calendar("typist", "2026-02-01", "2026-04-30"),
              (std::vector<std::string>{"2026-02-27=60", "2026-03-02=450", "2026-03-03=450", "2026-03-04=450",
                                        "2026-03-10=300", "2026-03-11=1440", "2026-04-01=135"}));
}

TEST_F(WorkDaysTest, ReplanningSpreadsByWorkingTime) {
    // Each case is one user with one assignment; the grid of March 2027
    // (2027-03-01 to 2027-04-04) is saved with the working time given.
    struct Case {
        const char* user;
        const char *start, *end;
        Fields days;             // typed working time
        const char* plans;       // plan rows before, "date=minutes;..."
        std::vector<std::string> expected;
    } cases[] = {
        {"rp1", "2027-03-08", "2027-03-14", {{"Day_10_8", "8"}, {"Day_10_9", "8"}, {"Day_10_10", "4"}},
         "2027-03-08=500;2027-03-12=500", {"2027-03-08=400", "2027-03-09=400", "2027-03-10=200"}},
        {"rp2", "2027-03-08", "2027-03-14", {{"Day_10_8", "8"}, {"Day_10_9", "8"}, {"Day_10_10", "8"}},
         "2027-03-11=1000", {"2027-03-08=334", "2027-03-09=333", "2027-03-10=333"}},
        // No working time: 1000 over 7 days, the remainder on the first.
        {"rp3", "2027-03-08", "2027-03-14", {}, "2027-03-08=1000",
         {"2027-03-08=148", "2027-03-09=142", "2027-03-10=142", "2027-03-11=142", "2027-03-12=142",
          "2027-03-13=142", "2027-03-14=142"}},
        {"rp4", "2027-03-08", "2027-03-14", {}, "2027-03-10=5", {"2027-03-08=5"}},
        // Rows outside the span go and are not counted.
        {"rp5", "2027-03-08", "2027-03-09", {{"Day_10_8", "8"}, {"Day_10_9", "8"}},
         "2027-03-08=100;2027-03-20=999", {"2027-03-08=50", "2027-03-09=50"}},
        // Nothing planned in the span: every row goes.
        {"rp6", "2027-03-08", "2027-03-09", {{"Day_10_8", "8"}}, "2027-02-01=60", {}},
        // Spans that only touch the period, or run backwards, are left alone.
        {"rp7", "2027-04-04", "2027-04-10", {{"Day_13_4", "8"}}, "2027-04-05=60", {"2027-04-05=60"}},
        {"rp8", "2027-02-20", "2027-03-01", {{"Day_9_1", "8"}}, "2027-02-22=60", {"2027-02-22=60"}},
        {"rp9", "2027-03-20", "2027-03-10", {{"Day_11_15", "8"}}, "2027-03-15=60", {"2027-03-15=60"}},
        // Big figures: the product of minutes needs 64 bits.
        {"rp10", "2027-03-08", "2027-03-09", {{"Day_10_8", "24:00"}, {"Day_10_9", "24:00"}}, "2027-03-08=3000000",
         {"2027-03-08=1500000", "2027-03-09=1500000"}},
    };
    for (const Case& c : cases) {
        std::string u = c.user;
        addUser(u, 3, 1);
        std::string sql = "INSERT INTO KX_Project_Phase_Part_Members VALUES (1, 1, 1, '" + u + "', '" + c.start +
                          "', '" + c.end + "');\nUPDATE KX_Users SET PlanSavedTime = 5 WHERE UserName = '" + u + "';\n";
        std::string plans = c.plans;
        for (size_t pos = 0; pos < plans.size();) {
            size_t end = plans.find(';', pos);
            std::string item = plans.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
            sql += "INSERT INTO KX_PlannedTime VALUES ('" + item.substr(0, 10) + "', '" + u + "', 1, 1, 1, " +
                   item.substr(11) + ");\n";
            pos = end == std::string::npos ? plans.size() : end + 1;
        }
        env->sql(sql);
        Fields f = scope("saveCalendar", u, 2027, 3);
        f.insert(f.end(), c.days.begin(), c.days.end());
        std::string page = post(admin, f).body();
        EXPECT_FALSE(contains(page, kFailed)) << u;
        EXPECT_EQ(plan(u), c.expected) << u;
    }
    // Re-planned users carry a new plan-saved time; untouched ones do not.
    EXPECT_NE(env->value("SELECT PlanSavedTime FROM KX_Users WHERE UserName = 'rp6'"), "5");
    EXPECT_EQ(env->value("SELECT PlanSavedTime FROM KX_Users WHERE UserName = 'rp7'"), "5");
}

// Re-planning writes only the plan days that change: a second fill of the
// same month leaves every row as it was (the same row versions), a changed
// day moves the shares and removes the day that lost its time. Rows not at
// midnight and rows without minutes are written anew.
TEST_F(WorkDaysTest, ReplanningWritesOnlyTheDaysThatChange) {
    addUser("tc", 3, 1);
    env->sql("INSERT INTO KX_Project_Phase_Part_Members VALUES (1, 1, 1, 'tc', '2027-06-07', '2027-06-11');\n"
             "INSERT INTO KX_PlannedTime VALUES ('2027-06-07', 'tc', 1, 1, 1, 300), ('2027-06-08 10:00', 'tc', 1, 1, 1, "
             "200), ('2027-06-09', 'tc', 1, 1, 1, NULL), ('2027-07-01', 'tc', 1, 1, 1, 40);\n");
    auto versions = [] {
        return env->value("SELECT string_agg(to_char(RegDate, 'YYYY-MM-DD HH24:MI') || '@' || xmin, ',' ORDER BY "
                          "RegDate) FROM KX_PlannedTime WHERE UserName = 'tc'");
    };
    // 500 minutes over the five days of 465 minutes; the row outside the span goes.
    std::vector<std::string> even = {"2027-06-07=100", "2027-06-08=100", "2027-06-09=100", "2027-06-10=100",
                                     "2027-06-11=100"};
    EXPECT_FALSE(contains(post(admin, scope("insertDefault", "tc", 2027, 6)).body(), "alert("));
    EXPECT_EQ(plan("tc"), even);
    EXPECT_EQ(env->value("SELECT COUNT(*) FROM KX_PlannedTime WHERE UserName = 'tc' AND RegDate <> CAST(RegDate AS "
                         "DATE)"),
              "0");
    std::string before = versions();
    EXPECT_FALSE(contains(post(admin, scope("insertDefault", "tc", 2027, 6)).body(), "alert("));
    EXPECT_EQ(versions(), before);
    EXPECT_EQ(plan("tc"), even);

    Fields grid = scope("saveCalendar", "tc", 2027, 6);
    grid.push_back({"Day_23_9", "0"});
    EXPECT_FALSE(contains(post(admin, grid).body(), kFailed));
    EXPECT_EQ(plan("tc"), (std::vector<std::string>{"2027-06-07=125", "2027-06-08=125", "2027-06-10=125",
                                                    "2027-06-11=125"}));
    EXPECT_EQ(env->value("SELECT SUM(PlannedTime) FROM KX_PartMinutes WHERE ProjectID = 1"),
              env->value("SELECT SUM(PlannedTime) FROM KX_PlannedTime WHERE ProjectID = 1"));
}

TEST_F(WorkDaysTest, FailingStatementLeavesCalendarAndPlans) {
    addUser("failer", 3, 1);
    env->sql("INSERT INTO KX_UserCalendar VALUES ('2027-05-03', 'failer', 100);\n"
             "INSERT INTO KX_Project_Phase_Part_Members VALUES (1, 1, 1, 'failer', '2027-05-03', '2027-05-07');\n"
             "INSERT INTO KX_PlannedTime VALUES ('2027-05-04', 'failer', 1, 1, 1, 300);\n"
             "CREATE FUNCTION kx_test_refuse() RETURNS trigger AS $$ BEGIN\n"
             "  IF NEW.UserName = 'failer' THEN RAISE EXCEPTION 'refused'; END IF; RETURN NEW; END $$ LANGUAGE plpgsql;\n"
             "CREATE TRIGGER kx_test_refuse BEFORE INSERT ON KX_PlannedTime FOR EACH ROW EXECUTE FUNCTION kx_test_refuse();\n");
    // The grid: calendar deleted and written, then the plan insert fails.
    Fields f = scope("saveCalendar", "failer", 2027, 5);
    f.insert(f.end(), {{"Day_18_3", "8"}, {"Day_18_4", "8"}});
    std::string page = post(admin, f).body();
    EXPECT_TRUE(contains(page, kFailed)) << page;
    EXPECT_EQ(calendar("failer", "2027-04-01", "2027-06-30"), (std::vector<std::string>{"2027-05-03=100"}));
    EXPECT_EQ(plan("failer"), (std::vector<std::string>{"2027-05-04=300"}));

    // The fill of the month fails the same way and says so.
    page = post(admin, scope("insertDefault", "failer", 2027, 5)).body();
    EXPECT_TRUE(contains(page, "<script>alert('" + kFailed)) << page;
    EXPECT_TRUE(page.ends_with("</BODY>\n</HTML>\n"));
    EXPECT_EQ(calendar("failer", "2027-04-01", "2027-06-30"), (std::vector<std::string>{"2027-05-03=100"}));
    EXPECT_EQ(plan("failer"), (std::vector<std::string>{"2027-05-04=300"}));
    env->sql("DROP TRIGGER kx_test_refuse ON KX_PlannedTime; DROP FUNCTION kx_test_refuse();");
}

TEST_F(WorkDaysTest, MembersActOnTheirOwnRowsOnly) {
    addUser("bob", 3, 1);
    env->sql("INSERT INTO KX_UserCalendar VALUES ('2027-06-01', 'bob', 200);\n"
             "INSERT INTO KX_UserHolidays VALUES (900, 1, 'bob', '2027-06-10', '2027-06-11', 'bob away'),"
             " (901, 1, 'X', '2027-06-14', '2027-06-14', 'group day');\n"
             "INSERT INTO KX_DefaultTimes VALUES (1, 'bob', 0, 1, 1, 1, 1, 1, 0);\n");
    // A grid posted for bob lands on anna's own calendar.
    Fields f = scope("saveCalendar", "bob", 2027, 6);
    f.push_back({"Day_22_1", "6"});
    post(anna, f);
    EXPECT_EQ(calendar("bob", "2027-06-01", "2027-06-30"), (std::vector<std::string>{"2027-06-01=200"}));
    EXPECT_EQ(calendar("anna", "2027-06-01", "2027-06-30"), (std::vector<std::string>{"2027-06-01=360"}));

    // Another user's or the group's absence can be neither changed nor deleted.
    for (const char* id : {"900", "901"}) {
        std::string page = post(anna, {{"Action", "saveHoliday"}, {"UserHolidayID", id}, {"HolidayFrom", "2027-01-01"},
                                       {"HolidayTo", "2027-01-02"}, {"UserText", "mine"}})
                               .body();
        EXPECT_TRUE(contains(page, kFailed)) << id;
        page = post(anna, {{"Action", "deleteHoliday"}, {"UserHolidayID", id}}).body();
        EXPECT_TRUE(contains(page, kFailed)) << id;
    }
    EXPECT_EQ(env->rows("SELECT UserHolidayID || UserName || UserText FROM KX_UserHolidays ORDER BY 1"),
              (std::vector<std::string>{"900bobbob away", "901Xgroup day"}));
    // A new absence of hers is her own; an id without a row changes nothing.
    post(anna, {{"Action", "saveHoliday"}, {"UserHolidayID", "0"}, {"UserName", "X"}, {"HolidayFrom", "2027-07-01"},
                {"HolidayTo", "2027-07-02"}, {"UserText", "trip"}});
    EXPECT_EQ(env->value("SELECT UserGroupID || UserName FROM KX_UserHolidays WHERE UserText = 'trip'"), "1anna");
    EXPECT_TRUE(contains(post(anna, {{"Action", "deleteHoliday"}, {"UserHolidayID", "4711"}}).body(), kNotFound));

    // The spreading options of the default week are an administrator's.
    post(anna, {{"Action", "saveDefault"}, {"UserName", "X"}, {"UserGroupID", "1"}, {"AllUsers", "1"},
                {"AllGroups", "1"}, {"Day0", "5"}});
    EXPECT_EQ(env->rows("SELECT UserGroupID || UserName || ':' || Monday FROM KX_DefaultTimes WHERE UserName IN"
                        " ('X', 'anna', 'bob') ORDER BY 1"),
              (std::vector<std::string>{"-1X:480", "0X:480", "1X:465", "1anna:300", "1bob:1", "2X:420"}));
    // The page shows a member his own name and no choice of user or group.
    std::string top = post(anna, {{"Action", "loadCalendarTop"}, {"UserName", "bob"}}).body();
    EXPECT_TRUE(contains(top, "<b>Firstanna Lastanna</b>")) << top;
    EXPECT_FALSE(contains(top, "userArray[0]"));
    EXPECT_FALSE(contains(top, "name=\"UserGroupID\""));
}

TEST_F(WorkDaysTest, DefaultWeekFromTheFirstWeekday) {
    addUser("sat", 3, 2);
    env->sql("UPDATE KX_Settings SET SettingValue = '6' WHERE SettingName = 'FirstWeekDay';\n"
             "INSERT INTO KX_DefaultTimes VALUES (2, 'sat', 10, 11, 12, 13, 14, 15, 16);");
    std::string page = post(admin, {{"Action", "loadHolidayMain"}, {"UserName", "sat"}}).body();
    // Saturday first, Sunday second, Friday seventh.
    EXPECT_TRUE(contains(page, "<td class=\"listLabel\">Saturday</td><td class=\"listLabel\">Sunday</td>")) << page;
    EXPECT_TRUE(contains(page, "name=\"Day0\" value=\"0:16\""));
    EXPECT_TRUE(contains(page, "name=\"Day1\" value=\"0:10\""));
    EXPECT_TRUE(contains(page, "name=\"Day6\" value=\"0:15\""));
    post(admin, {{"Action", "saveDefault"}, {"UserName", "sat"}, {"Day0", "1"}, {"Day1", "2"}, {"Day2", "3"},
                 {"Day3", "4"}, {"Day4", "5"}, {"Day5", "6"}, {"Day6", "7"}});
    EXPECT_EQ(env->value("SELECT UserGroupID || ':' || Sunday || ',' || Monday || ',' || Tuesday || ',' || Wednesday"
                         " || ',' || Thursday || ',' || Friday || ',' || Saturday FROM KX_DefaultTimes"
                         " WHERE UserName = 'sat'"),
              "2:120,180,240,300,360,420,60");
    env->sql("UPDATE KX_Settings SET SettingValue = '1' WHERE SettingName = 'FirstWeekDay';");
}

TEST_F(WorkDaysTest, GroupWeekSpreadsToItsUsers) {
    addUser("gw1", 3, 2);
    addUser("gw2", 3, 2);
    env->sql("INSERT INTO KX_DefaultTimes VALUES (2, 'gw1', 0, 1, 1, 1, 1, 1, 0);");
    post(admin, {{"Action", "saveDefault"}, {"UserName", "X"}, {"UserGroupID", "2"}, {"AllUsers", "1"},
                 {"Day0", "6"}, {"Day4", "3:30"}});
    EXPECT_EQ(env->rows("SELECT UserName || ':' || Monday || ',' || Friday || ',' || Sunday FROM KX_DefaultTimes"
                        " WHERE UserGroupID = 2 ORDER BY 1"),
              (std::vector<std::string>{"X:360,210,0", "gw1:360,210,0", "gw2:360,210,0", "sat:360,210,0"}));
}

TEST_F(WorkDaysTest, FillOfAGroupMonth) {
    // Group 1 in February 2027: its week is 465 minutes Monday to Friday.
    addUser("fa", 3, 1);       // the group's week, a half holiday, an absence week
    addUser("fb", 3, 1);       // a week of his own
    addUser("fc", 3, 1, 0);    // inactive: his month stays
    addUser("fd", 3, 2);       // another group: his month stays
    env->sql("INSERT INTO KX_DefaultTimes VALUES (1, 'fb', 0, 60, 0, 0, 0, 0, 30);\n"
             "INSERT INTO KX_Holidays (HolidayID, HolidayDate, IsHalfHoliday, EN, SE) VALUES"
             " (1, '2027-02-05', 1, 'Half day', 'Halvdag'), (2, '2027-02-10', 0, 'Whole day', 'Heldag');\n"
             "INSERT INTO KX_UserHolidays VALUES (910, 1, 'fa', '2027-02-15', '2027-02-21', 'week off');\n"
             "INSERT INTO KX_UserCalendar VALUES ('2027-02-16', 'fa', 999), ('2027-02-26', 'fc', 77),"
             " ('2027-02-26', 'fd', 88), ('2027-03-01', 'fa', 5);\n"
             "INSERT INTO KX_Project_Phase_Part_Members VALUES (1, 1, 1, 'fa', '2027-02-01', '2027-02-02');\n"
             "INSERT INTO KX_PlannedTime VALUES ('2027-02-01', 'fa', 1, 1, 1, 90);\n");
    Fields fill = scope("insertDefault", "X", 2027, 2);
    fill.push_back({"UserGroupID", "1"});
    std::string page = post(admin, fill).body();
    EXPECT_FALSE(contains(page, "alert(")) << page;
    EXPECT_TRUE(contains(page, "<script>setUser('fa')</script>\n"));
    EXPECT_TRUE(contains(page, "<script>setProject('Harbour')</script>\n<script>setPhase('Build')</script>\n"
                               "<script>setPart('Code\\'s part')</script>\n<script>setUser('Ffa Lfa')</script>\n"))
        << page;
    std::vector<std::string> fa = calendar("fa", "2027-02-01", "2027-03-01");
    // 20 working days, less the whole holiday and the absence week.
    EXPECT_EQ(fa.size(), 14u + 1u);
    EXPECT_EQ(fa[0], "2027-02-01=465");
    EXPECT_EQ(fa[4], "2027-02-05=232");
    EXPECT_EQ(std::count(fa.begin(), fa.end(), "2027-02-10=465"), 0);
    for (const std::string& row : fa) EXPECT_FALSE(row >= "2027-02-15" && row < "2027-02-22") << row;
    EXPECT_EQ(fa.back(), "2027-03-01=5");  // outside the month
    EXPECT_EQ(calendar("fb", "2027-02-01", "2027-02-28"),
              (std::vector<std::string>{"2027-02-01=60", "2027-02-06=30", "2027-02-08=60", "2027-02-13=30",
                                        "2027-02-15=60", "2027-02-20=30", "2027-02-22=60", "2027-02-27=30"}));
    EXPECT_EQ(calendar("fc", "2027-02-01", "2027-02-28"), (std::vector<std::string>{"2027-02-26=77"}));
    EXPECT_EQ(calendar("fd", "2027-02-01", "2027-02-28"), (std::vector<std::string>{"2027-02-26=88"}));
    // fa's plan follows her new working days.
    EXPECT_EQ(plan("fa"), (std::vector<std::string>{"2027-02-01=45", "2027-02-02=45"}));

    // A user without any default row gets nothing.
    addUser("fe", 3, 7);
    post(admin, scope("insertDefault", "fe", 2027, 2));
    EXPECT_TRUE(calendar("fe", "2027-02-01", "2027-02-28").empty());
}

// Holidays that cannot be read are told on the calendar, never shown as a
// month without holidays, and a month fill without them stores nothing.
TEST_F(WorkDaysTest, AFailedHolidayReadIsToldAndFillsNothing) {
    addUser("ha", 3, 1);
    env->sql("INSERT INTO KX_UserCalendar VALUES ('2027-04-05', 'ha', 11);");
    auto pages = [&] {
        return std::pair{post(admin, scope("loadCalendarMain", "ha", 2027, 4)).body(),
                         post(admin, scope("insertDefault", "ha", 2027, 4)).body()};
    };
    env->sql("ALTER TABLE KX_Holidays RENAME TO kx_holidays_away");
    auto [month, fill] = pages();
    env->sql("ALTER TABLE kx_holidays_away RENAME TO KX_Holidays");
    EXPECT_TRUE(contains(month, kFailed)) << month;
    EXPECT_TRUE(contains(month, "name=\"Day_")) << month;  // the stored days still show
    EXPECT_TRUE(contains(fill, kFailed)) << fill;
    EXPECT_EQ(calendar("ha", "2027-04-01", "2027-04-30"), (std::vector<std::string>{"2027-04-05=11"}));

    auto [monthAfter, fillAfter] = pages();
    EXPECT_FALSE(contains(monthAfter, kFailed)) << monthAfter;
    EXPECT_FALSE(contains(fillAfter, kFailed)) << fillAfter;
    EXPECT_EQ(calendar("ha", "2027-04-01", "2027-04-30").size(), 22u);
}

TEST_F(WorkDaysTest, AbsenceTextsAndDatesAreChecked) {
    const std::string text = "it's \"x\" </script><b>";
    post(admin, {{"Action", "saveHoliday"}, {"UserName", "X"}, {"UserHolidayID", "0"}, {"HolidayFrom", "2027-08-02"},
                 {"HolidayTo", "2027-08-03"}, {"UserText", text}});
    std::string id = env->value("SELECT UserHolidayID FROM KX_UserHolidays WHERE DateFrom = '2027-08-02'");
    ASSERT_FALSE(id.empty());
    EXPECT_EQ(env->value("SELECT UserText FROM KX_UserHolidays WHERE UserHolidayID = " + id), text);
    std::string page = post(admin, {{"Action", "loadHolidayMain"}, {"UserName", "X"}}).body();
    EXPECT_TRUE(contains(page, "onClick=\"return editHoliday(" + id +
                                   ",'2027-08-02','2027-08-03','it\\&#39;s \\&#34;x\\&#34; \\x3C/script&gt;\\x3Cb&gt;','"))
        << page;
    page = post(admin, {{"Action", "editHoliday"}, {"UserName", "X"}, {"UserHolidayID", id}, {"UserText", text},
                        {"HolidayFrom", "2027-08-02'"}})
               .body();
    EXPECT_TRUE(contains(page, "value=\"it&#39;s &#34;x&#34; &lt;/script&gt;&lt;b&gt;\""));
    EXPECT_TRUE(contains(page, "value=\"2027-08-02&#39;\""));

    // Dates that are not real days store nothing.
    for (const char* bad : {"2027-02-30", "2027-08-02' OR '1'='1", "", "2027-8-2"}) {
        page = post(admin, {{"Action", "saveHoliday"}, {"UserName", "X"}, {"UserHolidayID", "0"},
                            {"HolidayFrom", bad}, {"HolidayTo", "2027-08-09"}, {"UserText", "bad"}})
                   .body();
        EXPECT_TRUE(contains(page, kFailed)) << bad;
    }
    EXPECT_EQ(env->value("SELECT COUNT(*) FROM KX_UserHolidays WHERE UserText = 'bad'"), "0");
}

}  // namespace

namespace {
TEST_F(WorkDaysTest, EveryPageOpensWithItsTemplate) {
    // Each page of each scope, for an administrator and a member: its own
    // template, every marker filled.
    struct Case {
        const char* action;
        const char* user;
        const char* group;
        const char* mark;  // a text only that page prints
    } cases[] = {
        {"loadCalendarTop", "anna", "-1", "name=\"TopAction\" value=\"loadCalendarMain\""},
        {"loadCalendarMain", "anna", "-1", "name=\"Action\" value=\"saveCalendar\""},
        {"loadCalendarMain", "X", "1", "<h2>Working time according to the calendar</h2>"},
        {"loadHolidayMain", "X", "-1", "<b>Default week</b><br>Template week of new groups"},
        {"loadHolidayMain", "X", "1", "<b>Default week</b><br>Group Consultants"},
        {"loadHolidayMain", "anna", "-1", "<b>Default week</b><br>User Firstanna Lastanna"},
        {"editHoliday", "X", "1", "New absence<br>Group: Consultants"},
    };
    for (const std::string& cookie : {admin, anna})
        for (const Case& c : cases) {
            std::string page = post(cookie, {{"Action", c.action}, {"UserName", c.user}, {"UserGroupID", c.group},
                                             {"UserHolidayID", "0"}})
                                   .body();
            std::string what = std::string(c.action) + " " + c.user + (cookie == admin ? " admin" : " member");
            EXPECT_FALSE(contains(page, "kunde inte")) << what;
            EXPECT_FALSE(contains(page, "<%")) << what;
            EXPECT_TRUE(contains(page, "</html>")) << what;
            if (cookie == admin) {
                EXPECT_TRUE(contains(page, c.mark)) << what << "\n" << page;
            }
        }
    // An administrator chooses users and groups; the insert button shows
    // beside the calendar; a grid of a group is read-only.
    std::string top = post(admin, {{"Action", "loadCalendarTop"}}).body();
    EXPECT_TRUE(contains(top, "userArray[0] = new User('admin','Lastadmin, Firstadmin',0,'")) << top;
    EXPECT_TRUE(contains(top, "<option value=\"1\" >Consultants</option>"));
    EXPECT_TRUE(contains(top, "onClick=\"insertDefault()\""));
    std::string group = post(admin, {{"Action", "loadCalendarMain"}, {"UserName", "X"}, {"UserGroupID", "1"}}).body();
    EXPECT_FALSE(contains(group, "name=\"Day_"));
    // An unknown action is no request: the error answer with status 400.
    CgiResult unknown = post(admin, {{"Action", "nothing"}});
    EXPECT_TRUE(unknown.headers().starts_with("Status: 400")) << unknown.output;
    EXPECT_TRUE(contains(unknown.body(), "The operation failed.")) << unknown.output;
}
}  // namespace

namespace {
TEST_F(WorkDaysTest, StatementsDoNotGrowWithUsersOrAssignments) {
    // Two groups, of two and of five users, each user with two assignments
    // and plans; the fill of a month runs as many statements in both.
    std::string sql;
    for (int g : {3, 4})
        for (int i = 0; i < (g == 3 ? 2 : 5); ++i) {
            std::string u = "st" + std::to_string(g) + std::to_string(i);
            addUser(u, 3, g);
            sql += "INSERT INTO KX_Project_Phase_Part_Members VALUES (1, 1, 1, '" + u + "', '2027-09-01', '2027-09-20');\n"
                   "INSERT INTO KX_PlannedTime VALUES ('2027-09-02', '" + u + "', 1, 1, 1, 600), ('2027-09-03', '" + u +
                   "', 1, 1, 1, 300);\n";
        }
    sql += "INSERT INTO KX_UserGroups (UserGroupID, EN, SE) VALUES (3, 'Three', 'Tre'), (4, 'Four', 'Fyra');\n"
           "INSERT INTO KX_DefaultTimes VALUES (3, 'X', 0, 480, 480, 480, 480, 480, 0), (4, 'X', 0, 480, 480, 480, 480, 480, 0);";
    env->sql(sql);
    std::string trace = env->path("odbc.trace");
    env->writeFile("odbcinst.ini", "[ODBC]\nTrace = Yes\nTraceFile = " + trace + "\n");
    std::vector<size_t> counts;
    for (const char* group : {"3", "4"}) {
        std::remove(trace.c_str());
        Fields f = scope("insertDefault", "X", 2027, 9);
        f.push_back({"UserGroupID", group});
        std::string page = post(admin, f).body();
        EXPECT_FALSE(contains(page, "alert(")) << page;
        std::string text = env->readFile("odbc.trace");
        size_t n = 0;
        for (size_t pos = text.find("[SQLPrepare.c]"); pos != std::string::npos; pos = text.find("[SQLPrepare.c]", pos + 1)) ++n;
        counts.push_back(n / 2);
    }
    env->writeFile("odbcinst.ini", "");
    EXPECT_EQ(counts[0], counts[1]);
    EXPECT_LE(counts[0], 20u);
    // Each assignment got its plan of 900 minutes spread over its 14 working days.
    EXPECT_EQ(env->value("SELECT COUNT(*) || ':' || SUM(PlannedTime) FROM KX_PlannedTime WHERE UserName = 'st40'"),
              "14:900");
}
}  // namespace

namespace {
// Every table a write of the program touches, as one fingerprint.
std::string touched(const TestEnv& env) {
    return env.tablesDigest({"KX_UserCalendar", "KX_UserHolidays", "KX_DefaultTimes", "KX_PlannedTime"});
}

TEST_F(WorkDaysTest, BadInputStoresNothing) {
    // "gun" of group 1 has a month, a week and an absence; "nogroup" has no
    // group, so an absence of his would read as everybody's.
    addUser("gun", 3, 1);
    env->sql("INSERT INTO ELQ_Users (UserName, User_FName, User_LName) VALUES ('nogroup', 'N', 'G');\n"
             "INSERT INTO KX_Users (UserName, User_Role, Active_Status) VALUES ('nogroup', 3, 1);\n"
             "INSERT INTO KX_UserCalendar VALUES ('2026-05-04', 'gun', 100);\n"
             "INSERT INTO KX_DefaultTimes VALUES (1, 'gun', 0, 100, 100, 100, 100, 100, 0);\n"
             "INSERT INTO KX_UserHolidays VALUES (950, 1, 'gun', '2026-05-11', '2026-05-12', 'gun away');\n");
    struct Case {
        Fields fields;
        std::string says;  // in the error of the page
    } cases[] = {
        // The grid of May 2026 (Monday 2026-04-27 is week 18).
        {{{"Action", "saveCalendar"}, {"UserName", "ghost"}, {"Day_19_4", "8"}}, "User: is outside the allowed values"},
        {{{"Action", "saveCalendar"}, {"UserName", "gun"}, {"Year", "abc"}, {"Day_19_4", "8"}}, "Year: is not a valid value"},
        {{{"Action", "saveCalendar"}, {"UserName", "gun"}, {"Year", "1800"}, {"Day_19_4", "8"}}, "Year: is outside"},
        {{{"Action", "saveCalendar"}, {"UserName", "gun"}, {"Month", "13"}, {"Day_19_4", "8"}}, "Month: is outside"},
        {{{"Action", "saveCalendar"}, {"UserName", "gun"}, {"Day_19_4", "8"}, {"Day_19_5", "8"}, {"Day_19_4", "9"}},
         "2026-05-04: is not a valid value"},
        // Absences.
        {{{"Action", "saveHoliday"}, {"UserName", "ghost"}, {"UserHolidayID", "0"}, {"HolidayFrom", "2026-06-01"},
          {"HolidayTo", "2026-06-02"}},
         "User: is outside"},
        {{{"Action", "saveHoliday"}, {"UserName", "nogroup"}, {"UserHolidayID", "0"}, {"HolidayFrom", "2026-06-01"},
          {"HolidayTo", "2026-06-02"}},
         "User: is outside"},
        {{{"Action", "saveHoliday"}, {"UserName", "X"}, {"UserGroupID", "99"}, {"UserHolidayID", "0"},
          {"HolidayFrom", "2026-06-01"}, {"HolidayTo", "2026-06-02"}},
         "User group: is outside"},
        {{{"Action", "saveHoliday"}, {"UserName", "X"}, {"UserGroupID", "abc"}, {"UserHolidayID", "0"},
          {"HolidayFrom", "2026-06-01"}, {"HolidayTo", "2026-06-02"}},
         "User group: is not a valid value"},
        {{{"Action", "saveHoliday"}, {"UserName", "gun"}, {"UserHolidayID", "0"}, {"HolidayFrom", "2026-06-02"},
          {"HolidayTo", "2026-06-01"}},
         "To (YYYY-MM-DD): is outside"},
        {{{"Action", "saveHoliday"}, {"UserName", "gun"}, {"UserHolidayID", "0"}, {"HolidayFrom", "1800-06-01"},
          {"HolidayTo", "2026-06-01"}},
         "From (YYYY-MM-DD): is outside"},
        {{{"Action", "saveHoliday"}, {"UserName", "gun"}, {"UserHolidayID", "0"}, {"HolidayTo", "2026-06-01"}},
         "From (YYYY-MM-DD): is missing"},
        {{{"Action", "saveHoliday"}, {"UserName", "gun"}, {"UserHolidayID", "0"}, {"HolidayFrom", "2026-06-01"},
          {"HolidayTo", "2026-06-01"}, {"UserText", std::string("a\x01z")}},
         "Description: is not a valid value"},
        {{{"Action", "saveHoliday"}, {"UserName", "gun"}, {"UserHolidayID", "0"}, {"HolidayFrom", "2026-06-01"},
          {"HolidayTo", "2026-06-01"}, {"UserText", std::string(51, 'x')}},
         "Description: is outside"},
        {{{"Action", "saveHoliday"}, {"UserName", "gun"}, {"UserHolidayID", "abc"}, {"HolidayFrom", "2026-06-01"},
          {"HolidayTo", "2026-06-01"}},
         "Absences: is not a valid value"},
        {{{"Action", "saveHoliday"}, {"UserName", "gun"}, {"UserHolidayID", "4711"}, {"HolidayFrom", "2026-06-01"},
          {"HolidayTo", "2026-06-01"}},
         kNotFound},
        {{{"Action", "deleteHoliday"}, {"UserName", "gun"}, {"UserHolidayID", "x950"}}, "Absences: is not a valid value"},
        {{{"Action", "deleteHoliday"}, {"UserName", "gun"}, {"UserHolidayID", "4711"}}, kNotFound},
        // Default weeks.
        {{{"Action", "saveDefault"}, {"UserName", "X"}, {"UserGroupID", "99"}, {"Day0", "8"}}, "User group: is outside"},
        {{{"Action", "saveDefault"}, {"UserName", "ghost"}, {"Day0", "8"}}, "User: is outside"},
        {{{"Action", "saveDefault"}, {"UserName", "gun"}, {"Day0", "8"}, {"AllUsers", "2"}}, "Give every user this week: is outside"},
    };
    for (Case& c : cases) {
        if (c.fields[0].second == "saveCalendar")
            for (const char* f : {"Year", "Month"})
                if (std::none_of(c.fields.begin(), c.fields.end(), [&](const auto& p) { return p.first == f; }))
                    c.fields.push_back({f, f == std::string("Year") ? "2026" : "5"});
        const std::string before = touched(*env);
        std::string page = post(admin, c.fields).body();
        EXPECT_TRUE(contains(page, "<p class=\"error\">The operation failed. Nothing was changed") ||
                    contains(page, kNotFound))
            << c.says << "\n" << page;
        EXPECT_TRUE(contains(page, c.says)) << c.says << "\n" << page;
        EXPECT_EQ(touched(*env), before) << c.says;
    }

    // Working times of a day: 0 to 24:00 as H:MM, H or decimal hours; on the
    // grid and in the default week. The label is the day, the typed text stays.
    const char* badTimes[] = {"-4:00", "99999", "24:01", "8:75", "1e3", "0x10", "abc", "-5:00", "2147483647", "8:5"};
    for (const char* bad : badTimes) {
        const std::string before = touched(*env);
        Fields grid = scope("saveCalendar", "gun", 2026, 5);
        grid.insert(grid.end(), {{"Day_19_4", "7:30"}, {"Day_19_5", bad}});
        std::string page = post(admin, grid).body();
        EXPECT_TRUE(contains(page, "2026-05-05: is ")) << bad << "\n" << page;
        EXPECT_TRUE(contains(page, "name=\"Day_19_4\" value=\"7:30\"")) << bad;
        EXPECT_TRUE(contains(page, "name=\"Day_19_5\" value=\"" + std::string(bad) + "\"")) << bad;
        page = post(admin, {{"Action", "saveDefault"}, {"UserName", "gun"}, {"Day0", "6"}, {"Day1", bad}}).body();
        EXPECT_TRUE(contains(page, "Tuesday: is ")) << bad << "\n" << page;
        EXPECT_TRUE(contains(page, "name=\"Day0\" value=\"6\"")) << bad;
        EXPECT_TRUE(contains(page, "name=\"Day1\" value=\"" + std::string(bad) + "\"")) << bad;
        EXPECT_EQ(touched(*env), before) << bad;
    }

    // The fill of a month says what is wrong and fills nothing.
    struct Fill {
        Fields fields;
        std::string says;
    } fills[] = {
        {{{"UserName", "ghost"}, {"Year", "2026"}, {"Month", "5"}}, "User: is outside"},
        {{{"UserName", "X"}, {"UserGroupID", "99"}, {"Year", "2026"}, {"Month", "5"}}, "User group: is outside"},
        {{{"UserName", "gun"}, {"Year", "abc"}, {"Month", "5"}}, "Year: is not a valid value"},
        {{{"UserName", "gun"}, {"Year", "2026"}}, "Month: is missing"},
    };
    for (Fill& f : fills) {
        f.fields.insert(f.fields.begin(), {"Action", "insertDefault"});
        const std::string before = touched(*env);
        std::string page = post(admin, f.fields).body();
        EXPECT_TRUE(contains(page, "<script>alert('The operation failed.")) << page;
        EXPECT_TRUE(contains(page, f.says)) << f.says << "\n" << page;
        EXPECT_FALSE(contains(page, "<script>setUser(")) << f.says;
        EXPECT_EQ(touched(*env), before) << f.says;
    }
}

TEST_F(WorkDaysTest, AbsencesOnceAndAsTyped) {
    // Names with Windows-1252 letters; the same new absence sent twice is one row.
    env->sql("INSERT INTO ELQ_Users (UserName, User_FName, User_LName) VALUES ('\xC3\xA5s\xC3\xA9', '\xC3\x85sa', '\xC3\x96st');\n"
             "INSERT INTO KX_Users (UserName, User_Role, Active_Status, UserGroupID, TimeFormat) VALUES"
             " ('\xC3\xA5s\xC3\xA9', 3, 1, 2, 1);\n");
    const std::string user = "\xE5s\xE9";
    Fields absence = {{"Action", "saveHoliday"}, {"UserName", user}, {"UserHolidayID", "0"},
                      {"HolidayFrom", "2026-07-06"}, {"HolidayTo", "2026-07-10"}, {"UserText", "Sj\xE4lvst\xE4ndig v\xE4g"}};
    for (int i = 0; i < 2; ++i) {
        std::string page = post(admin, absence).body();
        EXPECT_FALSE(contains(page, kFailed)) << page;
        EXPECT_TRUE(contains(page, "2026-07-06 - 2026-07-10")) << page;
    }
    EXPECT_EQ(env->rows("SELECT UserGroupID || ':' || UserName || ':' || UserText FROM KX_UserHolidays WHERE DateFrom ="
                        " '2026-07-06'"),
              (std::vector<std::string>{"2:\xC3\xA5s\xC3\xA9:Sj\xC3\xA4lvst\xC3\xA4ndig v\xC3\xA4g"}));
    // Another text on the same days is another absence; so is everybody's.
    absence.back().second = "Kurs";
    post(admin, absence);
    absence[1].second = "X";
    post(admin, absence);
    EXPECT_EQ(env->value("SELECT COUNT(*) FROM KX_UserHolidays WHERE DateFrom = '2026-07-06'"), "3");

    // A refused absence: the button of the page reopens it as typed, quoted.
    std::string page = post(admin, {{"Action", "saveHoliday"}, {"UserName", user}, {"UserHolidayID", "0"},
                                    {"HolidayFrom", "2026-07-20"}, {"HolidayTo", "2026-07-1'9"},
                                    {"UserText", "\xF6ver <b>"}})
                           .body();
    EXPECT_TRUE(contains(page, "To (YYYY-MM-DD): is not a valid value")) << page;
    EXPECT_TRUE(contains(page, "onClick=\"return editHoliday(0, '2026-07-20', '2026-07-1\\&#39;9', '\xF6ver \\x3Cb&gt;', '', '')\""))
        << page;
    // An absence that changed its dates: the same check of its end.
    std::string id = env->value("SELECT UserHolidayID FROM KX_UserHolidays WHERE UserText = 'Kurs'");
    page = post(admin, {{"Action", "saveHoliday"}, {"UserName", user}, {"UserHolidayID", id},
                        {"HolidayFrom", "2026-07-10"}, {"HolidayTo", "2026-07-09"}, {"UserText", "Kurs"}})
               .body();
    EXPECT_TRUE(contains(page, "To (YYYY-MM-DD): is outside")) << page;
    EXPECT_TRUE(contains(page, "editHoliday(" + id + ", '2026-07-10', '2026-07-09', 'Kurs', '")) << page;
    EXPECT_EQ(env->value("SELECT to_char(DateTo, 'YYYY-MM-DD') FROM KX_UserHolidays WHERE UserHolidayID = " + id),
              "2026-07-10");
    // Otherwise the button opens a new one.
    page = post(admin, {{"Action", "loadHolidayMain"}, {"UserName", user}}).body();
    EXPECT_TRUE(contains(page, "onClick=\"return editHoliday(0, '', '', '', '', '')\"")) << page;
}
}  // namespace

// Two tabs of a user's calendar month and of his default week: the second
// save, against rows the first changed, is refused, stores nothing, shows
// the stored times beside the typed ones, and its page carries the rows'
// stamp now, so that saving it again stores what was typed.
TEST_F(WorkDaysTest, TheSecondOfTwoTabsIsRefusedUntilSavedAgain) {
    addUser("tabs", 3, 1);
    auto stampIn = [](const std::string& page, const std::string& field) {
        std::smatch m;
        return std::regex_search(page, m, std::regex("name=\"" + field + "\" value=\"([0-9a-f]+)\"")) ? m[1].str()
                                                                                                       : std::string();
    };
    std::string grid = post(admin, scope("loadCalendarMain", "tabs", 2027, 9)).body();
    std::string day15;
    for (const std::string& name : dayFields(grid))
        if (name.ends_with("_15")) day15 = name;
    ASSERT_FALSE(day15.empty());
    struct Case {
        const char* name;
        Fields page;
        Fields save;  // without the typed field and the stamp
        std::string field, stampField, check;
    } cases[] = {
        {"calendar", scope("loadCalendarMain", "tabs", 2027, 9), scope("saveCalendar", "tabs", 2027, 9), day15,
         "RowStamp", "SELECT WorkingTime FROM KX_UserCalendar WHERE UserName = 'tabs' AND RegDate = '2027-09-15'"},
        {"default week", {{"Action", "loadHolidayMain"}, {"UserName", "tabs"}},
         {{"Action", "saveDefault"}, {"UserName", "tabs"}}, "Day0", "WeekStamp",
         "SELECT Monday FROM KX_DefaultTimes WHERE UserName = 'tabs'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto save = [&](const std::string& typed, const std::string& stamp) {
            Fields f = c.save;
            f.insert(f.end(), {{c.field, typed}, {c.stampField, stamp}});
            return post(admin, f).body();
        };
        std::string tabA = stampIn(post(admin, c.page).body(), c.stampField);
        std::string tabB = stampIn(post(admin, c.page).body(), c.stampField);
        ASSERT_FALSE(tabA.empty());
        ASSERT_EQ(tabA, tabB);
        std::string a = save("8", tabA);
        EXPECT_FALSE(contains(a, "Someone else changed this item")) << a;
        EXPECT_EQ(env->value(c.check), "480");

        std::string b = save("6", tabB);
        EXPECT_TRUE(contains(b, "Someone else changed this item")) << b;
        EXPECT_TRUE(contains(b, "<td>8:00</td><td>6:00</td>")) << b;
        EXPECT_TRUE(contains(b, "name=\"" + c.field + "\" value=\"6\"")) << b;
        EXPECT_EQ(env->value(c.check), "480");
        std::string current = stampIn(b, c.stampField);
        EXPECT_EQ(current, stampIn(a, c.stampField));

        std::string again = save("6", current);
        EXPECT_FALSE(contains(again, "Someone else changed this item")) << again;
        EXPECT_EQ(env->value(c.check), "360");
    }
}
