// The monthly calendar report: the month's weeks and days, the blocks of the
// breakdowns, who may load, run, change or delete a saved definition, and
// the keys of new definitions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <set>
#include <thread>

#include "HtmlForms.h"
#include "TestSupport.h"

using namespace kxtest;

namespace {

// March 2002: mem (group 1, unit A) works on Alpha (customer Acme), other
// (group 2, unit B) on Beta (customer Bolt). 25 February lies in the shown
// span outside the month and is a holiday; 29 March is a holiday and one
// of mem's absences; 12 March is another absence of his.
const char* kFixture = R"SQL(
INSERT INTO KX_UserGroups (UserGroupID, EN, SE) VALUES (1, 'Team One', 'Lag ett'), (2, 'Team Two', 'Lag tva');
INSERT INTO KX_ResultUnit (ResultUnit, EN, SE) VALUES ('A', 'Unit A', 'Enhet A'), ('B', 'Unit B', 'Enhet B');
INSERT INTO ELQ_Users (UserName, User_FName, User_LName, Active_Status, Language) VALUES
  ('admin', 'Ada', 'Admin', 1, 'EN'), ('lead', 'Lena', 'Leader', 1, 'EN'), ('lead2', 'Lars', 'Second', 1, 'EN'),
  ('mem', 'Maria', 'Member', 1, 'EN'), ('other', 'Otto', 'Other', 1, 'EN');
INSERT INTO KX_Users (UserName, User_Role, Active_Status, UserGroupID, ResultUnit, TimeFormat) VALUES
  ('admin', 1, 1, 1, 'A', 1), ('lead', 2, 1, 1, 'A', 1), ('lead2', 2, 1, 2, 'B', 1),
  ('mem', 3, 1, 1, 'A', 1), ('other', 3, 1, 2, 'B', 1);
INSERT INTO KX_Customers (CustomerID, Company) VALUES (5, 'Acme'), (6, 'Bolt'), (7, 'Idle');
INSERT INTO KX_Project (ProjectID, Project_Title, ProjectLeader_UserName, State, ProjectGroup, CustomerID,
  ResultUnit, ProjectStart, ProjectEnd) VALUES
  (10, 'Alpha', 'lead', 2, 1, 5, 'A', '2002-01-01', '2002-12-31'),
  (20, 'Beta', 'lead', 2, 2, 6, 'B', '2002-01-01', '2002-12-31');
INSERT INTO KX_Project_Members (ProjectID, UserName) VALUES (10, 'mem'), (20, 'other');
INSERT INTO NURV_TimeTable (UserName, RegDate, DayPos, RegTime, ProjectID, PhaseID, PartID, TimeTypeID) VALUES
  ('mem', '2002-02-25', 1, 120, 10, 0, 0, 0), ('mem', '2002-03-06', 1, 60, 10, 0, 0, 0),
  ('mem', '2002-03-10', 1, 30, 10, 0, 0, 0), ('mem', '2002-03-31', 1, 45, 10, 0, 0, 0),
  ('other', '2002-03-07', 1, 90, 20, 0, 0, 0);
INSERT INTO KX_UserCalendar (RegDate, UserName, WorkingTime) VALUES ('2002-03-06', 'mem', 480);
INSERT INTO KX_PlannedTime (RegDate, UserName, ProjectID, PhaseID, PartID, PlannedTime) VALUES
  ('2002-03-07', 'other', 20, 0, 0, 240);
INSERT INTO KX_Holidays (HolidayID, HolidayDate, IsHalfHoliday, EN, SE) VALUES
  (1, '2002-03-29', 0, 'Good Friday', 'Langfredag'), (2, '2002-02-25', 0, 'Test Day', 'Testdag');
INSERT INTO KX_UserHolidays (UserHolidayID, UserGroupID, UserName, DateFrom, DateTo, UserText) VALUES
  (1, -1, 'mem', '2002-03-29', '2002-03-29', 'Vacation'), (2, -1, 'mem', '2002-03-12', '2002-03-12', 'Course');
)SQL";

// A definition row: id, title, owner, code, user, D1, D2 and the breakdown columns.
std::string definition(int id, const std::string& title, const std::string& owner, int code,
                       const std::string& user, int d1, int d2, const std::string& per = "") {
    std::string cols = "ReportID, ReportTitle, ReportOwner, ReportCode, UserResultUnit, UserGroupID, UserName,"
                       " ProjectGroup, ProjectResultUnit, ProjectType, CustomerID, ProjectID, TimeFormat,"
                       " DimensionID1, DimensionID2, DepartmentID, PerDepartment";
    std::string vals = std::to_string(id) + ", '" + title + "', '" + owner + "', " + std::to_string(code) +
                       ", ' ', -1, '" + user + "', -1, ' ', -1, -1, -1, 1, " + std::to_string(d1) + ", " +
                       std::to_string(d2) + ", -1, 0";
    std::string sets = "PerUserResultUnit = 0, PerUserGroupID = 0, PerUserName = 0, PerProjectGroup = 0,"
                       " PerProjectResultUnit = 0, PerProjectType = 0, PerCustomerID = 0, PerProjectID = 0";
    std::string where = " WHERE ReportID = " + std::to_string(id) + ";\n";
    std::string out = "INSERT INTO KX_MonthSheet (" + cols + ") VALUES (" + vals + ");\nUPDATE KX_MonthSheet SET " +
                      sets + where;
    if (!per.empty()) out += "UPDATE KX_MonthSheet SET " + per + where;
    return out;
}

size_t count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

const char* kRefusal = "The operation failed.";
const char* kNoTime = "<font>No time in this month for the selection.</font>";

class MonthSheetTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        env = std::make_unique<TestEnv>("monthsheet");
        env->sql(kFixture);
        env->sql(definition(1, "Lead &amp; <b>private</b>", "lead", 0, "X", 4, 0) +
                 definition(2, "Leaders only", "lead", 1, "X", 4, 0) +
                 definition(3, "Shared for all", "lead", 2, "X", 4, 0) +
                 definition(4, "Maria month", "admin", 2, "mem", 4, 13) +
                 definition(5, "Per user", "admin", 2, "X", 4, 0, "PerUserName = 1") +
                 definition(6, "Broken", "admin", 2, "X", 99, 0) +
                 definition(7, "Plan of Otto", "admin", 2, "other", 2, 7) +
                 definition(8, "Per customer", "admin", 2, "X", 4, 0, "PerCustomerID = 1") +
                 definition(9, "Per group and unit", "admin", 2, "X", 4, 0,
                            "PerUserGroupID = 1, PerUserResultUnit = 1, PerProjectID = 1") +
                 definition(10, "Per user with work", "admin", 2, "X", 5, 0, "PerUserName = 1, PerCustomerID = 1"));
    }
    static void TearDownTestSuite() {
        env.reset();
    }
    static int role(const std::string& user) {
        if (user == "admin") return 1;
        if (user == "lead" || user == "lead2") return 2;
        return 3;
    }
    static CgiResult post(const std::string& user, const std::vector<std::pair<std::string, std::string>>& fields,
                          const std::map<std::string, std::string>& extraEnv = {}) {
        CgiRequest req;
        req.method = "POST";
        req.contentType = "application/x-www-form-urlencoded";
        req.body = formBody(fields);
        req.cookie = env->login(user, role(user));
        req.env = extraEnv;
        return env->run("KX_MonthSheet", req);
    }
    static std::string report(const std::string& user, int id, const std::string& year = "2002",
                              const std::string& month = "3",
                              std::vector<std::pair<std::string, std::string>> more = {}) {
        std::vector<std::pair<std::string, std::string>> f = {
            {"Action", "loadReport"}, {"ReportID", std::to_string(id)}, {"Year", year}, {"Month", month}};
        f.insert(f.end(), more.begin(), more.end());
        return post(user, f).body();
    }
    static std::unique_ptr<TestEnv> env;
};
std::unique_ptr<TestEnv> MonthSheetTest::env;

// The printed week numbers of the calendar, in order.
std::vector<int> weeks(const std::string& body) {
    std::vector<int> out;
    std::regex re("class=\"listHdr\">\\nWeek (\\d+)</td>");
    for (auto it = std::sregex_iterator(body.begin(), body.end(), re); it != std::sregex_iterator(); ++it)
        out.push_back(std::stoi((*it)[1].str()));
    return out;
}

// The day row of a day number, from its first cell to its row end.
std::string dayRow(const std::string& body, const std::string& style, int day) {
    std::string head = "height=18><font" + style + ">" + std::to_string(day) + "</font></td>";
    size_t at = body.find(head);
    if (at == std::string::npos) return "";
    return body.substr(at, body.find("</tr>", at) - at);
}

}  // namespace

TEST_F(MonthSheetTest, MonthSpanInWholeWeeks) {
    struct Case {
        const char *year, *month;
        std::vector<int> weeks;
        const char* width;
        int firstShown, lastShown;  // day numbers of the first and last shown day
    };
    for (const Case& c : std::vector<Case>{
             {"2002", "3", {9, 10, 11, 12, 13}, "20%", 25, 31},
             // The 1st lies in week 53 of 2004: the span starts on 27 December.
             {"2005", "1", {53, 1, 2, 3, 4, 5}, "16%", 27, 6},
             // The last three days of December 2003 lie in week 1 of 2004.
             {"2003", "12", {49, 50, 51, 52, 1}, "20%", 1, 4},
         }) {
        std::string body = report("admin", 3, c.year, c.month);
        EXPECT_EQ(weeks(body), c.weeks) << c.year << "-" << c.month;
        EXPECT_EQ(count(body, std::string("<td width=\"") + c.width + "\" valign=\"top\">"), c.weeks.size());
        std::regex day("<tr><td class=\"listLine2\" align=\"right\" height=18><font[^>]*>(\\d+)</font>");
        std::vector<int> days;
        for (auto it = std::sregex_iterator(body.begin(), body.end(), day); it != std::sregex_iterator(); ++it)
            days.push_back(std::stoi((*it)[1].str()));
        ASSERT_EQ(days.size(), c.weeks.size() * 7) << body;
        EXPECT_EQ(days.front(), c.firstShown);
        EXPECT_EQ(days.back(), c.lastShown);
    }
    // December 2003: the 31st belongs to the month, 1 January does not.
    std::string body = report("admin", 3, "2003", "12");
    EXPECT_TRUE(contains(body, "<font>31</font>"));
    EXPECT_TRUE(contains(body, "<font class=\"grey\">1</font></td>\n<td class=\"listLine2\" align=\"center\" nowrap>"
                               "<font class=\"grey\">Thu</font>"));

    // A year outside the calendar's range, or 0 for both, gives the current month.
    std::time_t now = std::time(nullptr);
    std::tm utc = *std::gmtime(&now);
    for (auto [year, month] : std::vector<std::pair<std::string, std::string>>{{"1800", "3"}, {"0", "0"}}) {
        body = report("admin", 3, year, month);
        EXPECT_TRUE(contains(body, "name=\"Year\" value=\"" + std::to_string(utc.tm_year + 1900) + "\""));
        EXPECT_TRUE(contains(body, "name=\"Month\" value=\"" + std::to_string(utc.tm_mon + 1) + "\""));
    }
}

TEST_F(MonthSheetTest, DaysColoursValuesHolidaysAndAbsences) {
    // Maria's month, registered time with its percent of working time.
    std::string body = report("admin", 4);
    // 25 February: outside the month, grey although a Monday holiday; its
    // value is grey too and counts in its week but not in the month.
    std::string feb25 = dayRow(body, " class=\"grey\"", 25);
    EXPECT_TRUE(contains(feb25, "<font class=\"grey\">Mon</font><img src=\"../images/holidayinfo.gif\" alt=\"Test Day\">"))
        << feb25;
    EXPECT_TRUE(contains(feb25, "<font class=\"grey\">2:00</font>")) << feb25;
    // Sunday 10 March is red with its value plain.
    std::string mar10 = dayRow(body, " class=\"red\"", 10);
    EXPECT_TRUE(contains(mar10, "<font class=\"red\">Sun</font>")) << body;
    EXPECT_TRUE(contains(mar10, "<font>0:30</font>"));
    // 6 March: 1:00 of 8:00 working, 12 percent.
    std::string mar6 = dayRow(body, "", 6);
    EXPECT_TRUE(contains(mar6, "<font>1:00</font></td><td class=\"listLine2\" align=\"right\" nowrap><font>12</font>"))
        << mar6;
    // A holiday that is also an absence shows the holiday; an absence alone its text.
    EXPECT_TRUE(contains(dayRow(body, " class=\"red\"", 29), "alt=\"Good Friday\""));
    EXPECT_TRUE(contains(dayRow(body, "", 12), "alt=\"Course\""));
    EXPECT_TRUE(contains(dayRow(body, " class=\"red\"", 31), "<font>0:45</font>"));
    // Week 10: 1:30 registered, 8:00 working, 18 percent.
    EXPECT_TRUE(contains(body, "<font class=\"tiny\">Reg</font></td>\n<td class=\"listLabel\" align=\"right\" nowrap>"
                               "<b>1:30</b></td><td class=\"listLabel\" align=\"right\" nowrap>18</td></tr>"));
    // Month: 2:15 of 8:00 (the February day is not in it), 28 percent.
    EXPECT_TRUE(contains(body, "<b>2:15</b>"));
    EXPECT_TRUE(contains(body, "<tr><td nowrap><b>Work:</b></td><td>Working time</td><td nowrap><font class=\"tiny\">"
                               "Month:</font></td><td align=\"right\" nowrap><b>8:00</b></td></tr>\n<tr><td nowrap>"
                               "<b>Percent:</b></td><td>Registered % of working</td><td nowrap><font class=\"tiny\">"
                               "Month:</font></td><td align=\"right\" nowrap><b>28%</b></td></tr>"))
        << body;
    EXPECT_TRUE(contains(body, "Member, Maria"));
}

TEST_F(MonthSheetTest, BlocksOfTheBreakdowns) {
    // Without a breakdown one block, empty, even in a month without time.
    std::string body = report("admin", 3, "2002", "6");
    EXPECT_EQ(count(body, "<table width=\"100%\" cellspacing=\"2\""), 1u);
    EXPECT_FALSE(contains(body, kNoTime));
    EXPECT_EQ(count(body, "nowrap>&nbsp;</td><td class=\"listLine2\">&nbsp;</td></tr>"), 35u);
    // With a breakdown and no time, only the word.
    body = report("admin", 5, "2002", "6");
    EXPECT_EQ(count(body, "<table width=\"100%\" cellspacing=\"2\""), 0u);
    EXPECT_TRUE(contains(body, kNoTime));
    // In March one block per user with time, in name order.
    body = report("admin", 5);
    EXPECT_EQ(count(body, "<table width=\"100%\" cellspacing=\"2\""), 2u);
    size_t maria = body.find("<b>Member, Maria</b>"), otto = body.find("<b>Other, Otto</b>");
    EXPECT_NE(maria, std::string::npos);
    EXPECT_LT(maria, otto);
    // Planned time without working time: 999 percent on the day, in the week
    // and in the month.
    body = report("admin", 7);
    EXPECT_TRUE(contains(dayRow(body, "", 7), "<font>4:00</font></td><td class=\"listLine2\" align=\"right\" nowrap>"
                                              "<font>999</font>"));
    EXPECT_TRUE(contains(body, "<b>999%</b>"));
    // A stored definition naming no dimension: the error and no block.
    body = report("admin", 6);
    EXPECT_TRUE(contains(body, kRefusal));
    EXPECT_FALSE(contains(body, "Week "));
    EXPECT_FALSE(contains(body, kNoTime));
}

TEST_F(MonthSheetTest, OnlyKeysWithTimeAreWalkedAndTheOutputStaysTheSame) {
    for (int id : {5, 8, 9, 10}) {
        std::vector<std::pair<std::string, std::string>> f = {
            {"Action", "loadReport"}, {"ReportID", std::to_string(id)}, {"Year", "2002"}, {"Month", "3"}};
        std::string limited = post("admin", f).body();
        std::string full = post("admin", f, {{"KX_MONTHSHEET_FULL_WALK", "1"}}).body();
        EXPECT_EQ(limited, full) << id;
        EXPECT_TRUE(contains(limited, "Week 9")) << id;
    }
    // Working time counts for every customer (no project limits it): Idle
    // has a block too.
    std::string body = report("admin", 10);
    EXPECT_TRUE(contains(body, "<b>Idle</b>")) << body;
    body = report("admin", 8);
    EXPECT_FALSE(contains(body, "<b>Idle</b>"));
    EXPECT_TRUE(contains(body, "<tr><td>Customer: <b>Acme</b></td></tr>"));
}

TEST_F(MonthSheetTest, DefinitionsReachOnlyWhomTheListOffers) {
    // 1 private, 2 leaders, 3 shared; all of lead's.
    struct Case {
        const char* user;
        int id;
        bool allowed;
    };
    const std::map<int, std::string> titles = {
        {1, "Lead &amp;amp; &lt;b&gt;private&lt;/b&gt;"}, {2, "Leaders only"}, {3, "Shared for all"}};
    for (const Case& c : std::vector<Case>{{"lead", 1, true},  {"admin", 1, false}, {"lead2", 1, false},
                                            {"mem", 1, false},  {"lead", 2, true},   {"admin", 2, true},
                                            {"lead2", 2, true}, {"mem", 2, false},   {"lead", 3, true},
                                            {"admin", 3, true}, {"lead2", 3, true},  {"mem", 3, true}}) {
        for (int sign : {1, -1}) {
            for (const char* action : {"editReport", "loadReport"}) {
                std::string body = post(c.user, {{"Action", action}, {"ReportID", std::to_string(sign * c.id)},
                                                 {"Year", "2002"}, {"Month", "3"}})
                                       .body();
                std::string what = std::string(c.user) + " " + action + " " + std::to_string(sign * c.id);
                EXPECT_EQ(contains(body, titles.at(c.id)), c.allowed) << what;
                EXPECT_EQ(contains(body, kRefusal), !c.allowed) << what;
                if (std::string(action) == "loadReport") {
                    EXPECT_EQ(contains(body, "Week 9"), c.allowed) << what;
                }
            }
        }
    }
    // The option list offers the same: lead2 sees 2 and 3 of lead's as
    // negative ids, mem only 3.
    std::string top = post("lead2", {{"Action", "loadTop"}}).body();
    EXPECT_TRUE(contains(top, "value=\"-2\""));
    EXPECT_TRUE(contains(top, "value=\"-3\""));
    EXPECT_FALSE(contains(top, "value=\"-1\""));
    top = post("mem", {{"Action", "loadTop"}}).body();
    EXPECT_FALSE(contains(top, "value=\"-2\""));
    EXPECT_TRUE(contains(top, "value=\"-3\""));
}

TEST_F(MonthSheetTest, MembersReportOnThemselves) {
    // The shared all-users definition run by mem: his 2:15, not Otto's 1:30.
    std::string body = report("mem", 3, "2002", "3", {{"UserName", "other"}, {"UserGroupID", "2"}});
    EXPECT_EQ(count(body, "<table width=\"100%\" cellspacing=\"2\""), 1u);
    EXPECT_TRUE(contains(body, "<b>2:15</b>")) << body;
    EXPECT_FALSE(contains(body, "1:30</font>"));
    EXPECT_TRUE(contains(body, "<b>Member, Maria</b>"));
    // A per-user definition run by mem: only his block.
    body = report("mem", 5);
    EXPECT_EQ(count(body, "<table width=\"100%\" cellspacing=\"2\""), 1u);
    EXPECT_FALSE(contains(body, "Otto"));
    // A leader's definition of Otto's plan: mem sees his own (no plan).
    body = report("mem", 7);
    EXPECT_FALSE(contains(body, "4:00"));
    // A leader changes the user through the select box.
    body = report("admin", 4, "2002", "3", {{"UserName", "other"}});
    EXPECT_TRUE(contains(body, "<b>Other, Otto</b>") || contains(body, "<option value=\"other\" selected>"));
    EXPECT_TRUE(contains(body, "<b>1:30</b>")) << body;
}

TEST_F(MonthSheetTest, SaveAndDeleteChangeOnlyTheOwnersRows) {
    auto fields = [](const std::string& id, const std::string& title, const std::string& code) {
        return std::vector<std::pair<std::string, std::string>>{
            {"Action", "saveReport"}, {"ReportID", id},        {"ReportTitle", title},  {"ReportCode", code},
            {"UserName", "X"},        {"DimensionID1", "4"},   {"DimensionID2", "13"},  {"UserGroupID", "1"},
            {"PerUserName", "1"},     {"ProjectID", "10"},     {"TimeFormat", "0"},     {"ResultUnit", "A"}};
    };
    const std::string before = env->value("SELECT ReportTitle || ReportCode FROM KX_MonthSheet WHERE ReportID = 3");
    // Another leader cannot change or delete lead's shared definition.
    EXPECT_TRUE(contains(post("lead2", fields("3", "Taken", "0")).body(), kRefusal));
    EXPECT_TRUE(contains(post("lead2", fields("-3", "Taken", "0")).body(), kRefusal));
    EXPECT_TRUE(contains(post("lead2", {{"Action", "deleteReport"}, {"ReportID", "-3"}}).body(), kRefusal));
    EXPECT_TRUE(contains(post("admin", {{"Action", "deleteReport"}, {"ReportID", "3"}}).body(), kRefusal));
    EXPECT_EQ(env->value("SELECT ReportTitle || ReportCode FROM KX_MonthSheet WHERE ReportID = 3"), before);

    // Only an administrator shares; a bad dimension is refused.
    const std::string rows = env->value("SELECT COUNT(*) FROM KX_MonthSheet");
    EXPECT_TRUE(contains(post("lead", fields("0", "Mine", "2")).body(), kRefusal));
    EXPECT_TRUE(contains(post("lead", fields("1", "Mine", "1")).body(), kRefusal));
    auto bad = fields("0", "Bad", "0");
    bad[6].second = "4";  // DimensionID2 must be a percent dimension
    EXPECT_TRUE(contains(post("lead", bad).body(), kRefusal));
    bad = fields("0", "Bad", "0");
    bad[5].second = "99";
    EXPECT_TRUE(contains(post("lead", bad).body(), kRefusal));
    EXPECT_EQ(env->value("SELECT COUNT(*) FROM KX_MonthSheet"), rows);
    EXPECT_EQ(env->value("SELECT ReportCode FROM KX_MonthSheet WHERE ReportID = 1"), "0");

    // A new definition: the next key, the owner and every column. A user
    // name longer than a user name is no user.
    auto fresh = fields("0", "It's <new>", "0");
    fresh[4].second = "abcdefghijklmnopqrst";
    EXPECT_TRUE(contains(post("lead", fresh).body(), "User: is outside the allowed values."));
    EXPECT_EQ(env->value("SELECT COUNT(*) FROM KX_MonthSheet"), rows);
    fresh[4].second = "mem";
    std::string top = post("lead", fresh).body();
    EXPECT_FALSE(contains(top, kRefusal)) << top;
    std::string id = env->value("SELECT MAX(ReportID) FROM KX_MonthSheet");
    EXPECT_EQ(env->rows("SELECT ReportTitle, ReportOwner, ReportCode, UserName, DimensionID1, DimensionID2,"
                        " UserGroupID, PerUserName, ProjectID, TimeFormat, ProjectResultUnit FROM KX_MonthSheet"
                        " WHERE ReportID = " + id),
              std::vector<std::string>{"It's <new>|lead|0|mem|4|13|1|1|10|0|A"});
    EXPECT_TRUE(contains(top, "<option value=\"" + id + "\" selected>It&#39;s &lt;new&gt; *</option>") ||
                contains(top, "value=\"" + id + "\" selected>"))
        << top;
    // The owner changes it from its form, and deletes it.
    auto renamed = fields(id, "Renamed", "0");
    for (auto& f : stampFields(post("lead", {{"Action", "editReport"}, {"ReportID", id}}).body())) renamed.push_back(f);
    ASSERT_EQ(renamed.size(), fields(id, "", "").size() + 2);
    EXPECT_FALSE(contains(post("lead", renamed).body(), kRefusal));
    EXPECT_EQ(env->value("SELECT ReportTitle FROM KX_MonthSheet WHERE ReportID = " + id), "Renamed");
    EXPECT_FALSE(contains(post("lead", {{"Action", "deleteReport"}, {"ReportID", id}}).body(), kRefusal));
    EXPECT_EQ(env->value("SELECT COUNT(*) FROM KX_MonthSheet WHERE ReportID = " + id), "0");
    // An administrator may share.
    EXPECT_FALSE(contains(post("admin", fields("0", "For all", "2")).body(), kRefusal));
    EXPECT_EQ(env->value("SELECT ReportCode FROM KX_MonthSheet WHERE ReportTitle = 'For all'"), "2");
}

// Definitions are saved and deleted only by a post from our own pages; the
// pages that only show (the links of the menu and the top frame) still open.
TEST_F(MonthSheetTest, DefinitionsChangeOnlyByPostFromOurSite) {
    const std::string lead = env->login("lead", role("lead"));
    const std::string rows = env->value("SELECT COUNT(*) FROM KX_MonthSheet");
    const std::string before = env->value("SELECT ReportTitle FROM KX_MonthSheet WHERE ReportID = 1");
    const std::string save = "Action=saveReport&ReportID=1&ReportTitle=Changed&DimensionID1=4";
    const std::string removal = "Action=deleteReport&ReportID=1";
    for (const std::string& query : {save, removal, std::string("Action=saveReport&ReportID=0&ReportTitle=New")}) {
        SCOPED_TRACE(query);
        CgiResult r = env->get("KX_MonthSheet", query, lead);
        EXPECT_EQ(r.headers().find("Status: 403"), 0u) << r.headers();
    }
    const std::map<std::string, std::string> foreign = {{"HTTP_HOST", "kx.example"},
                                                        {"HTTP_ORIGIN", "http://evil.example"}};
    EXPECT_EQ(post("lead", {{"Action", "deleteReport"}, {"ReportID", "1"}}, foreign).headers().find("Status: 403"), 0u);
    EXPECT_EQ(post("lead", {{"Action", "saveReport"}, {"ReportID", "1"}, {"ReportTitle", "Changed"},
                            {"DimensionID1", "4"}},
                   foreign)
                  .headers()
                  .find("Status: 403"),
              0u);
    EXPECT_EQ(env->value("SELECT COUNT(*) FROM KX_MonthSheet"), rows);
    EXPECT_EQ(env->value("SELECT ReportTitle FROM KX_MonthSheet WHERE ReportID = 1"), before);

    for (const char* query : {"Action=loadTop", "Action=editReport&ReportID=0", "Action=loadSettings",
                              "Action=loadReport&ReportID=1&Year=2002&Month=3"}) {
        SCOPED_TRACE(query);
        CgiResult r = env->get("KX_MonthSheet", query, lead);
        EXPECT_EQ(r.headers().find("Status: 403"), std::string::npos);
        EXPECT_FALSE(contains(r.body(), kRefusal)) << r.body();
    }
}

TEST_F(MonthSheetTest, ConcurrentNewDefinitionsGetDistinctKeys) {
    const int n = 6;
    std::vector<std::thread> threads;
    for (int i = 0; i < n; ++i)
        threads.emplace_back([i] {
            post("lead", {{"Action", "saveReport"}, {"ReportID", "0"}, {"ReportTitle", "Race " + std::to_string(i)},
                          {"DimensionID1", "4"}});
        });
    for (std::thread& t : threads) t.join();
    std::vector<std::string> ids = env->rows("SELECT ReportID FROM KX_MonthSheet WHERE ReportTitle LIKE 'Race %'");
    EXPECT_EQ(ids.size(), static_cast<size_t>(n));
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), static_cast<size_t>(n));
}

// ReportID names a definition strictly: a missing, malformed or unknown id
// never reaches definition 1; only the form of a new report goes without one.
TEST_F(MonthSheetTest, ReportIdIsStrict) {
    const std::string state = "SELECT md5(string_agg(m::text, '|' ORDER BY m.ReportID)) FROM KX_MonthSheet m";
    const std::string before = env->value(state);
    using Fields = std::vector<std::pair<std::string, std::string>>;
    const Fields save = {{"Action", "saveReport"}, {"ReportTitle", "Overwritten"}, {"DimensionID1", "4"}};
    const std::string missing = "Saved reports: is missing.", malformed = "Saved reports: is not a valid value.",
                      outside = "Saved reports: is outside the allowed values.",
                      notFound = "The item was not found. Nothing was changed.";
    struct Case {
        Fields fields;
        std::string answer;
    } cases[] = {
        {{{"Action", "deleteReport"}}, missing},
        {{{"Action", "deleteReport"}, {"ReportID", ""}}, missing},
        {{{"Action", "deleteReport"}, {"ReportID", "1'"}}, malformed},
        {{{"Action", "deleteReport"}, {"ReportID", "abc"}}, malformed},
        {{{"Action", "deleteReport"}, {"ReportID", "99999999999"}}, outside},
        {{{"Action", "deleteReport"}, {"ReportID", "999"}}, notFound},
        {{{"Action", "deleteReport"}, {"ReportID", "0"}}, notFound},
        {save, missing},
        {[&] { Fields f = save; f.push_back({"ReportID", "1.0"}); return f; }(), malformed},
        {[&] { Fields f = save; f.push_back({"ReportID", "999"}); return f; }(), notFound},
        {{{"Action", "editReport"}, {"ReportID", "x1"}}, malformed},
        {{{"Action", "editReport"}, {"ReportID", "999"}}, notFound},
        {{{"Action", "loadReport"}, {"ReportID", "999"}, {"Year", "2002"}, {"Month", "3"}}, notFound},
        {{{"Action", "loadReport"}, {"Year", "2002"}, {"Month", "3"}}, missing},
    };
    for (const Case& c : cases) {
        std::string body = post("lead", c.fields).body();
        SCOPED_TRACE(c.fields.front().second + " " + c.answer);
        EXPECT_TRUE(contains(body, c.answer)) << body;
        // Definition 1 is neither edited nor run.
        EXPECT_FALSE(contains(body, "value=\"Lead &amp;amp;")) << body;
        EXPECT_FALSE(contains(body, "<b>Lead &amp;amp;")) << body;
        EXPECT_FALSE(contains(body, "Week ")) << body;
    }
    EXPECT_EQ(env->value(state), before);

    // The menu opens the form without a ReportID: a new report, not lead's
    // definition 1.
    std::string form = post("lead", {{"Action", "editReport"}}).body();
    EXPECT_TRUE(contains(form, "<input type=\"hidden\" name=\"ReportID\" value=\"0\">")) << form;
    EXPECT_TRUE(contains(form, "name=\"ReportTitle\" size=\"40\" maxlength=\"50\" value=\"New report\">")) << form;
    EXPECT_FALSE(contains(form, kRefusal)) << form;
}

// A month, year or DoEdit that does not read is no request: 400, whatever
// the action, and a save or delete beside it changes nothing.
TEST_F(MonthSheetTest, PageParametersThatDoNotReadAnswer400) {
    using Fields = std::vector<std::pair<std::string, std::string>>;
    const std::string state = "SELECT md5(string_agg(m::text, '|' ORDER BY m.ReportID)) FROM KX_MonthSheet m";
    const std::string before = env->value(state);
    const Fields cases[] = {
        {{"Action", "loadReport"}, {"ReportID", "3"}, {"Year", "2002"}, {"Month", "abc"}},
        {{"Action", "loadReport"}, {"ReportID", "3"}, {"Year", "2002"}, {"Month", "13"}},
        {{"Action", "loadReport"}, {"ReportID", "3"}, {"Year", "-1"}, {"Month", "3"}},
        {{"Action", "loadReport"}, {"ReportID", "3"}, {"Year", "99999999999"}, {"Month", "3"}},
        {{"Action", "editReport"}, {"ReportID", "1"}, {"DoEdit", "2"}},
        {{"Action", "saveReport"}, {"ReportID", "0"}, {"ReportTitle", "Never stored"}, {"DimensionID1", "4"},
         {"Month", "3"}, {"Month", "4"}},
        {{"Action", "deleteReport"}, {"ReportID", "1"}, {"Year", "2002x"}},
    };
    for (const Fields& f : cases) {
        CgiResult r = post("lead", f);
        EXPECT_EQ(r.headers().find("Status: 400"), 0u) << f.front().second << "\n" << r.output;
        EXPECT_TRUE(contains(r.body(), kRefusal)) << r.body();
        EXPECT_FALSE(contains(r.body(), "Week ")) << r.body();
    }
    EXPECT_EQ(env->value(state), before);
}

// Every field of a definition is read strictly; a bad one stores nothing.
TEST_F(MonthSheetTest, BadDefinitionFieldsStoreNothing) {
    using Fields = std::vector<std::pair<std::string, std::string>>;
    const std::string outside = ": is outside the allowed values.", malformed = ": is not a valid value.";
    struct Case {
        std::string field, value, answer;
    } cases[] = {
        {"ReportTitle", "", "Report title: is missing."},
        {"ReportTitle", "   ", "Report title: is missing."},
        {"ReportTitle", std::string(51, 't'), "Report title" + outside},
        {"ReportTitle", std::string("a\0b", 3), "Report title" + malformed},
        {"UserName", "nobody", "User" + outside},
        {"UserGroupID", "99", "User group" + outside},
        {"UserGroupID", "1'", "User group" + malformed},
        {"UserResultUnit", "ZZ", "Result unit" + outside},
        {"ProjectID", "99", "Project" + outside},
        {"ProjectID", "-5", "Project" + outside},
        {"CustomerID", "abc", "Customer" + malformed},
        {"ProjectType", "77", "Project type" + outside},
        {"ResultUnit", "A' OR 'x", "Result unit" + outside},
        {"TimeFormat", "5", "Time format" + outside},
        {"ProjectGroup", "3", "Project group" + outside},
        {"ProjectGroup", "0", "Project group" + outside},  // the page offers -1, 1 and 2
        {"ProjectGroup", "1x", "Project group" + outside},
        {"PerUserName", "2", "Break down by" + outside},
        {"DimensionID1", "99", "Time dimension" + outside},
        {"DimensionID2", "4", "Percent beside it" + outside},
        {"ReportCode", "7", "Shared with" + outside},
    };
    const std::string state = "SELECT md5(string_agg(m::text, '|' ORDER BY m.ReportID)) FROM KX_MonthSheet m";
    const std::string before = env->value(state);
    for (const Case& c : cases) {
        Fields f = {{"Action", "saveReport"}, {"ReportID", "0"}, {"DimensionID1", "4"}, {"UserName", "X"}};
        auto it = std::find_if(f.begin(), f.end(), [&](const auto& p) { return p.first == c.field; });
        if (it != f.end()) it->second = c.value;
        else f.push_back({c.field, c.value});
        if (c.field != "ReportTitle") f.push_back({"ReportTitle", "Bad " + c.field});
        std::string body = post("admin", f).body();
        EXPECT_TRUE(contains(body, std::string(kRefusal) + " Nothing was changed, or the changes were not completed. " +
                                       c.answer))
            << c.field << "\n" << body;
    }
    EXPECT_EQ(env->value(state), before);
}

// A second send of the new-report form makes no second definition; the top
// frame hands the new key to the form, whose next save changes it.
TEST_F(MonthSheetTest, SecondSendOfANewReportMakesNoSecondDefinition) {
    const std::vector<std::pair<std::string, std::string>> fresh = {
        {"Action", "saveReport"}, {"ReportID", "0"}, {"ReportTitle", "Sent twice"}, {"DimensionID1", "4"}};
    std::string top = post("lead2", fresh).body();
    EXPECT_FALSE(contains(top, kRefusal)) << top;
    std::string id = env->value("SELECT ReportID FROM KX_MonthSheet WHERE ReportTitle = 'Sent twice'");
    EXPECT_TRUE(contains(top, "var id = " + id + ";")) << top;
    top = post("lead2", fresh).body();
    EXPECT_TRUE(contains(top, "A report with this title exists already.")) << top;
    EXPECT_TRUE(contains(top, "var id = 0;")) << top;
    EXPECT_EQ(env->value("SELECT COUNT(*) FROM KX_MonthSheet WHERE ReportTitle = 'Sent twice'"), "1");
    // Another owner may use the title.
    EXPECT_FALSE(contains(post("lead", fresh).body(), kRefusal));
    EXPECT_EQ(env->value("SELECT COUNT(*) FROM KX_MonthSheet WHERE ReportTitle = 'Sent twice'"), "2");
}

// Two tabs of one definition: each save stores what its tab changed and
// keeps what the other stored; the list's answer hands the saved form to the
// form beside. A save of a definition deleted meanwhile is refused as
// deleted and stores nothing; its form, saved as it stands, makes a new one.
TEST_F(MonthSheetTest, TabsMergePerFieldAndADeletedDefinitionIsNotSavedInPlace) {
    env->sql(definition(40, "Two tabs", "lead", 0, "X", 4, 0));
    auto formOf = [](const std::string& page) {
        for (const HtmlForm& f : parseForms(page))
            if (f.name == "definition") return f;
        return HtmlForm{};
    };
    const std::vector<std::pair<std::string, std::string>> edit = {{"Action", "editReport"}, {"ReportID", "40"}};
    const std::string stored = "SELECT ReportTitle || '/' || TimeFormat || '/' || PerCustomerID FROM KX_MonthSheet "
                               "WHERE ReportID = 40";
    HtmlForm tab1 = formOf(post("lead", edit).body()), tab2 = formOf(post("lead", edit).body()),
             tab3 = formOf(post("lead", edit).body());
    ASSERT_TRUE(tab1.has("RowStampBase"));
    tab1.set("ReportTitle", "Renamed in one");
    std::string top = post("lead", tab1.fields).body();
    EXPECT_FALSE(contains(top, kRefusal)) << top;
    // The form beside goes on with the stamp and values the page shows now.
    std::string attributes;
    for (const auto& [name, value] : stampFields(post("lead", edit).body()))
        attributes += (name == "RowStamp" ? " data-stamp=\"" : " data-base=\"") + value + "\"";
    EXPECT_TRUE(contains(htmlUnescape(top), "<body class=\"top\" onLoad=\"keepSaved()\"" + attributes + ">")) << top;

    tab2.set("TimeFormat", "0");
    tab2.set("PerCustomer", "1");
    top = post("lead", tab2.fields).body();
    EXPECT_TRUE(contains(top, "your changes were stored and theirs were kept")) << top;
    EXPECT_EQ(env->value(stored), "Renamed in one/0/1");

    env->sql("DELETE FROM KX_MonthSheet WHERE ReportID = 40");
    const std::string rows = env->value("SELECT COUNT(*) FROM KX_MonthSheet");
    tab3.set("ReportTitle", "Saved after the delete");
    std::string page = post("lead", tab3.fields).body();
    EXPECT_TRUE(contains(page, "This row was deleted since your page was loaded.")) << page;
    EXPECT_EQ(env->value("SELECT COUNT(*) FROM KX_MonthSheet"), rows);
    HtmlForm again = formOf(page);
    EXPECT_TRUE(contains(again.body(), "ReportID=0&") && contains(again.body(), "Saved+after+the+delete"))
        << again.body();
    EXPECT_FALSE(again.has("RowStamp"));
    EXPECT_FALSE(contains(post("lead", again.fields).body(), kRefusal));
    EXPECT_EQ(env->value("SELECT COUNT(*) FROM KX_MonthSheet WHERE ReportTitle = 'Saved after the delete' AND "
                         "ReportOwner = 'lead'"),
              "1");
}

// Without an action the program shows the list of saved reports, as the
// menu's top frame does.
// A breakdown whose list cannot be read answers the error, not blocks of
// the keys read before it failed.
TEST_F(MonthSheetTest, FailedListReadAnswersTheError) {
    env->sql("ALTER TABLE KX_Customers RENAME COLUMN Company TO CompanyX;");
    std::string body = report("admin", 8);
    env->sql("ALTER TABLE KX_Customers RENAME COLUMN CompanyX TO Company;");
    EXPECT_TRUE(contains(body, kRefusal)) << body;
    EXPECT_FALSE(contains(body, "Week "));
    EXPECT_FALSE(contains(body, kNoTime));
    EXPECT_TRUE(contains(report("admin", 8), "Week "));
}

TEST_F(MonthSheetTest, WithoutAnActionTheReportList) {
    std::string body = env->get("KX_MonthSheet", "", env->login("mem", 3)).body();
    EXPECT_TRUE(contains(body, "<select name=\"ReportID\">")) << body;
    EXPECT_TRUE(contains(body, "Shared for all")) << body;
    EXPECT_TRUE(contains(body, "</html>")) << body;
    EXPECT_FALSE(contains(body, kRefusal)) << body;
}

// May 2002, by hand: mem (Team One, unit A) 1:00 + 0:30, Otto (Team Two,
// unit B) 2:00, Anna (Team Three, unit A) 0:45, Bert (Team Three, unit C)
// 0:15 + 1:15; together 5:45. Broken down by group and user (and unit),
// each user shows once, under his own group and unit, with his own time.
TEST_F(MonthSheetTest, UsersShowOnceUnderTheirOwnGroupAndUnit) {
    env->sql(R"SQL(
INSERT INTO KX_UserGroups (UserGroupID, EN, SE) VALUES (3, 'Team Three', 'Lag tre');
INSERT INTO KX_ResultUnit (ResultUnit, EN, SE) VALUES ('C', 'Unit C', 'Enhet C');
INSERT INTO ELQ_Users (UserName, User_FName, User_LName, Active_Status, Language) VALUES
  ('anna', 'Anna', 'Andersson', 1, 'EN'), ('bert', 'Bert', 'Berg', 1, 'EN');
INSERT INTO KX_Users (UserName, User_Role, Active_Status, UserGroupID, ResultUnit, TimeFormat) VALUES
  ('anna', 3, 1, 3, 'A', 1), ('bert', 3, 1, 3, 'C', 1);
INSERT INTO NURV_TimeTable (UserName, RegDate, DayPos, RegTime, ProjectID, PhaseID, PartID, TimeTypeID) VALUES
  ('mem', '2002-05-06', 1, 60, 10, 0, 0, 0), ('mem', '2002-05-07', 1, 30, 10, 0, 0, 0),
  ('other', '2002-05-06', 1, 120, 20, 0, 0, 0), ('anna', '2002-05-08', 1, 45, 10, 0, 0, 0),
  ('bert', '2002-05-08', 1, 15, 20, 0, 0, 0), ('bert', '2002-05-09', 1, 75, 10, 0, 0, 0);
)SQL");
    env->sql(definition(101, "Per group and user", "admin", 2, "X", 4, 0, "PerUserGroupID = 1, PerUserName = 1") +
             definition(102, "Per unit, group and user", "admin", 2, "X", 4, 0,
                        "PerUserResultUnit = 1, PerUserGroupID = 1, PerUserName = 1") +
             definition(103, "Bert per group", "admin", 2, "bert", 4, 0, "PerUserGroupID = 1"));
    // "heading=month time" of each block, in order.
    auto blocks = [](const std::string& body) {
        std::vector<std::string> out;
        const std::string head = "<tr><td><b>", month = "Month:</font></td><td align=\"right\" nowrap><b>";
        for (size_t at = body.find(head); at != std::string::npos; at = body.find(head, at + 1)) {
            size_t end = body.find("</b>", at), m = body.find(month, at);
            if (end == std::string::npos || m == std::string::npos) break;
            m += month.size();
            out.push_back(body.substr(at + head.size(), end - at - head.size()) + "=" +
                          body.substr(m, body.find("</b>", m) - m));
        }
        return out;
    };
    const std::string sp = ":&nbsp;&nbsp;";
    struct Case {
        int id;
        std::vector<std::string> blocks;
    } cases[] = {
        {101,
         {"Team One" + sp + "Member, Maria=1:30", "Team Three" + sp + "Andersson, Anna=0:45",
          "Team Three" + sp + "Berg, Bert=1:30", "Team Two" + sp + "Other, Otto=2:00"}},
        {102,
         {"Unit A" + sp + "Team One" + sp + "Member, Maria=1:30", "Unit A" + sp + "Team Three" + sp + "Andersson, Anna=0:45",
          "Unit B" + sp + "Team Two" + sp + "Other, Otto=2:00", "Unit C" + sp + "Team Three" + sp + "Berg, Bert=1:30"}},
        {103, {"Team Three" + sp + "=1:30"}},
        {3, {"=5:45"}},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<std::string, std::string>> f = {
            {"Action", "loadReport"}, {"ReportID", std::to_string(c.id)}, {"Year", "2002"}, {"Month", "5"}};
        std::string body = post("admin", f).body();
        EXPECT_EQ(blocks(body), c.blocks) << c.id;
        EXPECT_EQ(post("admin", f, {{"KX_MONTHSHEET_FULL_WALK", "1"}}).body(), body) << c.id;
    }
}

// A filter changed on the report page that cannot be read is named on the
// page, and no block is printed for it.
TEST_F(MonthSheetTest, ReportFiltersAreReadStrictly) {
    env->sql(definition(104, "Alpha only", "admin", 2, "X", 4, 0, "ProjectID = 10"));
    struct Case {
        int id;
        std::string field, value, answer;
    } cases[] = {
        {104, "ProjectID", "10'", "Project: is not a valid value."},
        {104, "ProjectID", "abc", "Project: is not a valid value."},
        {104, "ProjectID", "-7", "Project: is outside the allowed values."},
        {4, "UserName", "abcdefghijklmnopq", "User: is outside the allowed values."},
        {4, "UserName", std::string("mem\0x", 5), "User: is not a valid value."},
    };
    for (const Case& c : cases) {
        std::string body = report("admin", c.id, "2002", "3", {{c.field, c.value}});
        EXPECT_TRUE(contains(body, std::string(kRefusal) + " Nothing was changed, or the changes were not completed. " +
                                       c.answer))
            << c.field << "\n" << body;
        EXPECT_TRUE(contains(body, "</html>"));
        EXPECT_FALSE(contains(body, "Week ")) << c.field;
    }
    // Readable values still change the report: Beta's time is Otto's 1:30.
    std::string body = report("admin", 104, "2002", "3", {{"ProjectID", "20"}});
    EXPECT_FALSE(contains(body, kRefusal)) << body;
    EXPECT_TRUE(contains(body, "<b>1:30</b>")) << body;
}

namespace {

// A firm of March 2002 with n users and m projects: users in three groups
// and two units, projects of four customers; each user a member of four
// projects with time on three of them, time on 26 February (shown, outside
// the month) and working time on two days.
std::string firm(int n, int m) {
    const std::string users = "generate_series(1, " + std::to_string(n) + ") i";
    const std::string projects = "generate_series(1, " + std::to_string(m) + ") j";
    const std::string member = "1 + (i + k) % " + std::to_string(m);
    return R"SQL(
INSERT INTO KX_UserGroups (UserGroupID, EN, SE) VALUES (1, 'Team One', 'Lag ett'), (2, 'Team Two', 'Lag tva'),
  (3, 'Team Three', 'Lag tre');
INSERT INTO KX_ResultUnit (ResultUnit, EN, SE) VALUES ('A', 'Unit A', 'Enhet A'), ('B', 'Unit B', 'Enhet B');
INSERT INTO KX_Customers (CustomerID, Company) SELECT c, 'Customer ' || c FROM generate_series(1, 4) c;
INSERT INTO ELQ_Users (UserName, User_FName, User_LName, Active_Status, Language)
  SELECT 'u' || i, 'F' || i, 'L' || lpad(i::text, 3, '0'), 1, 'EN' FROM )SQL" +
           users + R"SQL(;
INSERT INTO KX_Users (UserName, User_Role, Active_Status, UserGroupID, ResultUnit, TimeFormat)
  SELECT 'u' || i, 3, 1, 1 + i % 3, CASE WHEN i % 2 = 0 THEN 'A' ELSE 'B' END, 1 FROM )SQL" +
           users + R"SQL(;
INSERT INTO KX_Project (ProjectID, Project_Title, ProjectLeader_UserName, State, ProjectGroup, CustomerID, ResultUnit,
  ProjectStart, ProjectEnd)
  SELECT j, 'Project ' || j, 'u1', 2, 1 + j % 2, 1 + j % 4, CASE WHEN j % 2 = 0 THEN 'A' ELSE 'B' END, '2002-01-01',
    '2002-12-31' FROM )SQL" +
           projects + R"SQL(;
INSERT INTO KX_Project_Members (ProjectID, UserName)
  SELECT )SQL" + member + R"SQL(, 'u' || i FROM )SQL" + users + R"SQL(, generate_series(0, 3) k;
INSERT INTO NURV_TimeTable (UserName, RegDate, DayPos, RegTime, ProjectID, PhaseID, PartID, TimeTypeID)
  SELECT 'u' || i, DATE '2002-03-04' + (i + 3 * k) % 20, 1 + k, 30 + 15 * k, )SQL" +
           member + R"SQL(, 0, 0, 0 FROM )SQL" + users + R"SQL(, generate_series(0, 2) k
  UNION ALL SELECT 'u' || i, DATE '2002-02-26', 1, 45, )SQL" +
           member + R"SQL(, 0, 0, 0 FROM )SQL" + users + R"SQL(, generate_series(0, 0) k;
INSERT INTO KX_UserCalendar (RegDate, UserName, WorkingTime)
  SELECT d, 'u' || i, 480 FROM )SQL" +
           users + R"SQL(, (VALUES (DATE '2002-03-05'), (DATE '2002-03-20')) v (d);
)SQL";
}

}  // namespace

// A report sends as many statements for a firm of 40 users and 60 projects
// as for one of 4 users and 6 projects (counted in the driver manager's
// trace of a process of its own), and prints a block for each combination
// with time.
TEST(MonthSheetStatements, DoNotGrowWithUsersAndProjects) {
    struct Case {
        const char* per;
        int dimension2;
        // The blocks for n users and m projects.
        std::function<size_t(int n, int m)> blocks;
    } cases[] = {
        {"PerUserName = 1, PerProjectID = 1", 0, [](int n, int) { return static_cast<size_t>(3 * n); }},
        {"PerUserGroupID = 1, PerUserName = 1", 13, [](int n, int) { return static_cast<size_t>(n); }},
        // User i is in group 1 + i % 3 and unit A or B by i % 2.
        {"PerUserResultUnit = 1, PerUserGroupID = 1", 0,
         [](int n, int) { return static_cast<size_t>(std::min(n, 6)); }},
        // Time is on projects 1 + (i + k) % m, k 0 to 2.
        {"PerCustomerID = 1, PerProjectID = 1", 0,
         [](int n, int m) { return static_cast<size_t>(std::min(m, n + 2)); }},
        // A project's unit and customer both follow j % 4.
        {"PerProjectResultUnit = 1, PerCustomerID = 1", 0, [](int, int) { return size_t{4}; }},
        // Per project alone every project prints, with time or without.
        {"PerProjectID = 1", 0, [](int, int m) { return static_cast<size_t>(m); }},
    };
    auto run = [&](int n, int m) {
        TestEnv env("monthsheetcount");
        env.sql(firm(n, m));
        std::string defs;
        for (size_t i = 0; i < std::size(cases); ++i)
            defs += definition(static_cast<int>(i + 1), "Count " + std::to_string(i), "admin", 2, "X", 4,
                               cases[i].dimension2, cases[i].per);
        env.sql(defs);
        const std::string cookie = env.login("admin", 1);
        const std::string trace = env.path("odbc.trace");
        std::vector<std::pair<size_t, size_t>> counted;  // statements, blocks
        for (size_t i = 0; i < std::size(cases); ++i) {
            std::remove(trace.c_str());
            env.writeFile("odbcinst.ini", "[ODBC]\nTrace = Yes\nTraceFile = " + trace + "\n");
            CgiRequest q;
            q.method = "POST";
            q.contentType = "application/x-www-form-urlencoded";
            q.body = formBody({{"Action", "loadReport"}, {"ReportID", std::to_string(i + 1)}, {"Year", "2002"},
                               {"Month", "3"}});
            q.cookie = cookie;
            q.runAs = RunAs::Cgi;
            std::string body = env.run("KX_MonthSheet", q).body();
            env.writeFile("odbcinst.ini", "");
            counted.push_back({count(env.readFile("odbc.trace"), "[SQLPrepare.c]") / 2,
                               count(body, "<table width=\"100%\" cellspacing=\"2\"")});
            EXPECT_EQ(counted.back().second, cases[i].blocks(n, m)) << cases[i].per << " on " << n << " users";
        }
        return counted;
    };
    std::vector<std::pair<size_t, size_t>> small = run(4, 6), large = run(40, 60);
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_GT(small[i].first, 3u) << cases[i].per;
        EXPECT_EQ(large[i].first, small[i].first) << cases[i].per;
    }
}

namespace {

// More of March 2002 on top of kFixture: mem also works on Beta (on 27
// February, outside the month, on the holiday and absence of 29 March) and
// on a project whose title needs quoting (two rows on one day); Otto also
// on Alpha, and on that project too, of which he is no member. A holiday
// whose name needs quoting on 1 March; working time on the days with time;
// some rows debitable, and planned time on days with and without rows.
const char* kPageFixture = R"SQL(
INSERT INTO KX_Project (ProjectID, Project_Title, ProjectLeader_UserName, State, ProjectGroup, CustomerID,
  ResultUnit, ProjectStart, ProjectEnd) VALUES
  (30, 'R&D <tools> "x"', 'lead', 2, 1, 5, 'A', '2002-01-01', '2002-12-31');
INSERT INTO KX_Project_Members (ProjectID, UserName) VALUES (20, 'mem'), (30, 'mem'), (10, 'other');
INSERT INTO NURV_TimeTable (UserName, RegDate, DayPos, RegTime, ProjectID, PhaseID, PartID, TimeTypeID) VALUES
  ('mem', '2002-02-27', 1, 20, 20, 0, 0, 0), ('mem', '2002-03-20', 1, 50, 20, 0, 0, 0),
  ('mem', '2002-03-29', 1, 125, 20, 0, 0, 0), ('mem', '2002-03-14', 1, 10, 30, 0, 0, 0),
  ('mem', '2002-03-14', 2, 7, 30, 0, 0, 0), ('other', '2002-03-12', 1, 35, 10, 0, 0, 0),
  ('other', '2002-03-13', 1, 30, 30, 0, 0, 0);
INSERT INTO KX_UserCalendar (RegDate, UserName, WorkingTime) VALUES
  ('2002-03-20', 'mem', 450), ('2002-02-27', 'mem', 480), ('2002-03-12', 'other', 480);
INSERT INTO KX_Holidays (HolidayID, HolidayDate, IsHalfHoliday, EN, SE) VALUES
  (3, '2002-03-01', 0, 'Fish & "Chips"', 'Fisk');
INSERT INTO KX_TimeTypes (TimeTypeID, EN, SE, IsDebitable) VALUES
  (91, 'Billable', 'Deb', 1), (92, 'Internal', 'Int', 0);
UPDATE NURV_TimeTable SET TimeTypeID = 91
  WHERE (UserName = 'mem' AND RegDate IN ('2002-02-25', '2002-03-06', '2002-03-29')) OR UserName = 'other';
UPDATE NURV_TimeTable SET TimeTypeID = 92 WHERE UserName = 'mem' AND RegDate = '2002-03-14' AND DayPos = 2;
INSERT INTO KX_PlannedTime (RegDate, UserName, ProjectID, PhaseID, PartID, PlannedTime) VALUES
  ('2002-03-06', 'mem', 10, 0, 0, 90), ('2002-02-26', 'mem', 20, 0, 0, 30), ('2002-03-14', 'mem', 30, 0, 0, 20),
  ('2002-03-14', 'mem', 30, 0, 1, 25), ('2002-03-21', 'other', 10, 0, 0, 60);
)SQL";

// Where two pages first differ, with some text of each around it.
std::string firstDifference(const std::string& expected, const std::string& actual) {
    size_t at = 0;
    while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) ++at;
    size_t from = at < 200 ? 0 : at - 200;
    return "first difference at byte " + std::to_string(at) + " (expected " + std::to_string(expected.size()) +
           " bytes, got " + std::to_string(actual.size()) + ")\n--- expected:\n" + expected.substr(from, 400) +
           "\n--- got:\n" + actual.substr(from, 400);
}

}  // namespace

// The whole report page of each definition, byte for byte as recorded in
// pages/<case>.html: blocks per user and project (times as H:MM and as
// decimals, with and without a percent dimension, and of every source of
// time), per unit, group and project, and one block of a month without
// time. KX_MONTHSHEET_RECORD=1 writes the pages anew.
TEST(MonthSheetPages, StayAsRecorded) {
    TestEnv env("monthsheetpages");
    env.sql(std::string(kFixture) + kPageFixture);
    const std::string perUserProject = "PerUserName = 1, PerProjectID = 1";
    env.sql(definition(1, "User and project", "admin", 2, "X", 4, 0, perUserProject) +
            definition(2, "User and project, decimals", "admin", 2, "X", 4, 13, "TimeFormat = 0, " + perUserProject) +
            definition(3, "User and project, percent", "admin", 2, "X", 4, 13, perUserProject) +
            definition(4, "Unit, group and project", "admin", 2, "X", 4, 0,
                       "TimeFormat = 0, PerUserResultUnit = 1, PerUserGroupID = 1, PerProjectID = 1") +
            definition(5, "Firm", "admin", 2, "X", 4, 0) +
            // Working - planned, and debitable % of registered: every source.
            definition(6, "Every source", "admin", 2, "X", 3, 15, "TimeFormat = 0, " + perUserProject));
    struct Case {
        const char* name;
        int id;
        const char* month;
    } cases[] = {
        {"user_project_hmm", 1, "3"}, {"user_project_decimals_percent", 2, "3"}, {"user_project_hmm_percent", 3, "3"},
        {"unit_group_project", 4, "3"}, {"firm_without_time", 5, "6"}, {"every_source", 6, "3"},
    };
    const char* recordFlag = std::getenv("KX_MONTHSHEET_RECORD");
    const bool record = recordFlag && *recordFlag;
    const std::string cookie = env.login("admin", 1);
    for (const Case& c : cases) {
        CgiRequest q;
        q.method = "POST";
        q.contentType = "application/x-www-form-urlencoded";
        q.body = formBody({{"Action", "loadReport"}, {"ReportID", std::to_string(c.id)}, {"Year", "2002"},
                           {"Month", c.month}});
        q.cookie = cookie;
        std::string page = env.run("KX_MonthSheet", q).body();
        const std::string file = std::string(KX_MONTHSHEET_SOURCE_DIR) + "/pages/" + c.name + ".html";
        if (record) {
            std::ofstream(file, std::ios::binary) << page;
            continue;
        }
        std::ifstream in(file, std::ios::binary);
        ASSERT_TRUE(in) << file;
        std::string expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_TRUE(page == expected) << c.name << ": " << firstDifference(expected, page);
    }
}
