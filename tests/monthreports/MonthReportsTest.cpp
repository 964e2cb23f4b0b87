// The month reports of a user run as the web server runs them: whose month
// a user may see, the task sums and the day blocks row by row, the week rows
// of the calendar at year ends, the page dispatch, quoting of row texts and
// the number of statements a request runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "TestSupport.h"

using namespace kxtest;

namespace {

// Counts matches that do not overlap: each search resumes just past the end of the previous match.
// For example, count("ababab", "ab") gives 3 and count("aaa", "aa") gives 1.
size_t count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t pos = text.find(part); pos != std::string::npos; pos = text.find(part, pos + part.size())) ++n;
    return n;
}

// All tests in the suite share one TestEnv and three session cookies made once in SetUpTestSuite.
// Tests that change the database or config put them back before they end, because the next test
// sees the same state.
class MonthReportsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        env = std::make_unique<TestEnv>("monthreports");
        // The cookies for lead, mem and other are kept for the whole suite. Tests pick whose eyes
        // a page is seen through by passing one of them to page.
        lead = env->login("lead", 2);
        mem = env->login("mem", 3);
        other = env->login("other", 3);
        // The seed is built so that each trap has one row: parts 2 and 3 share the name "Code", 14
        // February has two holiday names, and the title and comments carry markup and an
        // apostrophe. A 999-minute row on 1 March must never count in February. For mem, February
        // sums to 90+30+60+15 = 195 minutes, the 3:15 seen in the expectations. The expected texts
        // are written for TimeFormat 1.
        env->sql(
            "UPDATE KX_Users SET TimeFormat = 1;\n"
            "INSERT INTO KX_Phase (PhaseID, EN, SE) VALUES (1, 'Design', 'Design'), (2, 'Build', 'Bygg');\n"
            "INSERT INTO KX_Part (PartID, PhaseID, EN, SE) VALUES (1, 1, 'Sketch', 'Skiss'), (2, 2, 'Code', 'Kod'),"
            " (3, 2, 'Code', 'Kod'), (4, 2, 'Test', 'Test');\n"
            "INSERT INTO KX_Project (ProjectID, Project_Title, State) VALUES (1, 'Alpha <script>', 1), (2, 'Beta', 1);\n"
            "INSERT INTO KX_Holidays (HolidayID, HolidayDate, IsHalfHoliday, EN, SE) VALUES"
            " (1, '2024-02-14', 0, 'Hearts <day>', 'Hjärtan'), (2, '2024-02-14', 0, 'Second', 'Andra');\n"
            "INSERT INTO NURV_TimeTable (UserName, RegDate, DayPos, RegTime, ProjectID, PhaseID, PartID, TimeTypeID,"
            " Comments) VALUES"
            " ('mem', '2024-02-05', 1, 90, 1, 2, 2, 0, 'first <b>'),"
            " ('mem', '2024-02-05', 2, 30, 1, 2, 3, 0, 'second'),"
            " ('mem', '2024-02-14', 1, 60, 2, 1, 1, 0, ''),"
            " ('mem', '2024-02-29', 1, 15, 1, 2, 4, 0, 'leap'),"
            " ('mem', '2024-03-01', 1, 999, 1, 2, 4, 0, 'next month'),"
            " ('other', '2024-02-06', 1, 45, 2, 1, 1, 0, 'other''s');\n");
    }
    static void TearDownTestSuite() {
        env.reset();
    }
    // Only the body is returned. Tests that compare whole outputs call env->run themselves.
    static std::string page(const std::string& program, const std::string& query, const std::string& cookie) {
        return env->get(program, query, cookie).body();
    }

    static std::unique_ptr<TestEnv> env;
    static std::string lead, mem, other;
};
// Static members need one definition outside the class. They stay empty until SetUpTestSuite fills
// them.
std::unique_ptr<TestEnv> MonthReportsTest::env;
std::string MonthReportsTest::lead, MonthReportsTest::mem, MonthReportsTest::other;

// A member who asks for other's month gets their own month back: the heading names mem and other's
// comment is absent. A leader gets other's month.
TEST_F(MonthReportsTest, OnlyLeadersSeeAnotherUsersMonth) {
    for (const char* program : {"Nurv_MonthByTask", "Nurv_MonthByDay", "Nurv_MonthCalendar"}) {
        std::string q = "Action=Report_1&Month=2&Year=2024&UserName=other";
        // MonthByTask answers Report_3, while the day and calendar programs answer Report_1, so
        // the query differs only for it.
        if (std::string(program) == "Nurv_MonthByTask") q = "Action=Report_3&Month=2&Year=2024&UserName=other";
        std::string own = page(program, q, mem);
        EXPECT_TRUE(contains(own, "<h2>Firstmem Lastmem, February 2024</h2>")) << program << own;
        // The apostrophe in other's comment is expected quoted as &#39;. Its absence shows that
        // other's rows were not read.
        EXPECT_FALSE(contains(own, "other&#39;s")) << program;
        std::string led = page(program, q, lead);
        EXPECT_TRUE(contains(led, "<h2>Firstother Lastother, February 2024</h2>")) << program;
        // The user choice is a leader's.
        std::string top = page(program, "Top=1&UserName=other", mem);
        // A member's top form has no user field at all, not just a hidden one.
        EXPECT_FALSE(contains(top, "name=\"UserName\"")) << program;
        top = page(program, "Top=1&UserName=other", lead);
        EXPECT_TRUE(contains(top, "<select name=\"UserName\" onChange=\"this.form.submit()\">\n")) << program;
        // The leader's user list marks the requested name as selected.
        EXPECT_TRUE(contains(top, "<option value=\"other\" selected>")) << program << top;
    }
    // Only the day report prints comments, so only there can the leader's view be checked for
    // other's row text.
    EXPECT_TRUE(contains(page("Nurv_MonthByDay", "Action=Report_1&Month=2&Year=2024&UserName=other", lead),
                         "other&#39;s"));
    EXPECT_FALSE(contains(page("Nurv_MonthByTask", "Top=1", mem), "Choose whose month"));
    EXPECT_TRUE(contains(page("Nurv_MonthByTask", "Top=1", lead), "Choose whose month"));
}

// Alpha's parts 2 and 3 are both named Code, so they merge into one 2:00 row (90+30 minutes).
// Repeated project and phase cells become &nbsp;. Row classes alternate per project. The totals
// are 2:15 for Alpha, 1:00 for Beta and 3:15 for the month. The March row stays out.
TEST_F(MonthReportsTest, TaskSumsPerProjectPhaseAndPart) {
    std::string body = page("Nurv_MonthByTask", "Action=Report_3&Month=2&Year=2024", mem);
    // Alpha: the two parts named "Code" are one row; then Beta; then the total.
    std::string expected =
        "<tr class=\"listLine1\">\n<td valign=\"top\"><b>Alpha &lt;script&gt;</b></td>\n<td valign=\"top\">Build</td>\n"
        "<td valign=\"top\">Code</td>\n<td valign=\"top\" align=\"right\">2:00</td>\n</tr>\n"
        "<tr class=\"listLine1\">\n<td valign=\"top\"><b>&nbsp;</b></td>\n<td valign=\"top\">&nbsp;</td>\n"
        "<td valign=\"top\">Test</td>\n<td valign=\"top\" align=\"right\">0:15</td>\n</tr>\n"
        "<tr>\n<td class=\"listLine1\" align=\"right\" colspan=3><b>Project total</b></td>\n"
        "<td class=\"listLine1\" align=\"right\"><b>2:15</b></td>\n</tr>\n"
        "<tr class=\"listLine2\">\n<td valign=\"top\"><b>Beta</b></td>\n<td valign=\"top\">Design</td>\n"
        "<td valign=\"top\">Sketch</td>\n<td valign=\"top\" align=\"right\">1:00</td>\n</tr>\n"
        "<tr>\n<td class=\"listLine2\" align=\"right\" colspan=3><b>Project total</b></td>\n"
        "<td class=\"listLine2\" align=\"right\"><b>1:00</b></td>\n</tr>\n"
        "<tr><td colspan=4>&nbsp;</td></tr>\n<tr>\n<td class=\"listSumma\" align=\"right\" colspan=3>Month total</td>\n"
        "<td class=\"listSumma\" align=\"right\">3:15</td>\n</tr>\n";
    EXPECT_TRUE(contains(body, expected)) << body;
    // A month without rows: no rows and no total.
    body = page("Nurv_MonthByTask", "Action=Report_3&Month=4&Year=2024", mem);
    // April has no rows for mem, so neither line rows nor the month sum may appear.
    EXPECT_FALSE(contains(body, "listLine")) << body;
    EXPECT_FALSE(contains(body, "listSumma"));
}

TEST_F(MonthReportsTest, DayBlocksOfALeapFebruary) {
    std::string body = page("Nurv_MonthByDay", "Action=Report_1&Month=2&Year=2024", mem);
    // February 2024 has 29 days. Each day gives one colspan=4 heading and one spacer, so 58 in
    // all.
    EXPECT_EQ(count(body, " colspan=4>"), 29u * 2);  // a head and a spacer per day
    EXPECT_EQ(count(body, "<td align =\"right\" colspan=3>Day total</td>"), 29u);
    // A Sunday and a holiday (its first name) are red, a Monday is not.
    EXPECT_TRUE(contains(body, "<tr><td class=\"listLabelRed\" colspan=4>Sunday 4 February&nbsp;&nbsp;&nbsp;</td></tr>"));
    // 14 February has two holiday names. Only the first, with its markup quoted, appears in the
    // heading.
    EXPECT_TRUE(contains(body, "<tr><td class=\"listLabelRed\" colspan=4>Wednesday 14 February&nbsp;&nbsp;&nbsp;"
                               "Hearts &lt;day&gt;</td></tr>"));
    // Unlike the task sums, the two Code rows of 5 February stay separate (1:30 and 0:30). Each
    // entry takes two table rows: the sum has rowspan=2, and the comment sits beside the time
    // type. The day total is 2:00.
    std::string monday =
        "<tr><td class=\"listLabel\" colspan=4>Monday 5 February&nbsp;&nbsp;&nbsp;</td></tr>"
        "<tr class=\"listLine1\">\n<td valign=\"top\">Alpha &lt;script&gt;</td>\n<td valign=\"top\">Build</td>\n"
        "<td valign=\"top\">Code</td>\n<td valign=\"top\" align=\"right\" rowspan=2>1:30</td>\n</tr>\n"
        "<tr class=\"listLine1\">\n<td valign=\"top\" colspan=2>first &lt;b&gt;&nbsp;</td>\n<td valign=\"top\">Normal time</td>\n</tr>\n"
        "<tr class=\"listLine2\">\n<td valign=\"top\">Alpha &lt;script&gt;</td>\n<td valign=\"top\">Build</td>\n"
        "<td valign=\"top\">Code</td>\n<td valign=\"top\" align=\"right\" rowspan=2>0:30</td>\n</tr>\n"
        "<tr class=\"listLine2\">\n<td valign=\"top\" colspan=2>second&nbsp;</td>\n<td valign=\"top\">Normal time</td>\n</tr>\n"
        "<tr class=\"listSumma\">\n<td align =\"right\" colspan=3>Day total</td>\n<td align=\"right\">2:00</td>\n</tr>\n"
        "<tr><td class=\"listLine1\" colspan=4>&nbsp;</td></tr>\n";
    EXPECT_TRUE(contains(body, monday)) << body;
    EXPECT_TRUE(contains(body, "Thursday 29 February"));
    EXPECT_TRUE(contains(body, "<tr class=\"listSumma\"><td align =\"right\" colspan=3>Month total</td>\n"
                               "<td align=\"right\">3:15</td>\n</tr>\n"));
    // The stand-alone form names activities.
    body = page("Nurv_MonthByDay", "Action=Report_1&Month=2&Year=2024&FrameSet=SA", mem);
    // In the FrameSet=SA layout each entry is one row of four cells. Meetings stands where the
    // other layout shows the phase.
    EXPECT_TRUE(contains(body, "<tr class=\"listLine1\">\n<td valign=\"top\">Alpha &lt;script&gt;</td>\n"
                               "<td valign=\"top\">Meetings</td>\n<td valign=\"top\">first &lt;b&gt;&nbsp;</td>\n"
                               "<td valign=\"center\" align=\"right\">1:30</td>\n</tr>\n"))
        << body;
    // A month without rows: every day 0, the month 0.
    body = page("Nurv_MonthByDay", "Action=Report_1&Month=4&Year=2024", mem);
    // Each of April's 30 days still gets a 0:00 day total, followed by its spacer row.
    EXPECT_EQ(count(body, "<td align=\"right\">0:00</td>\n</tr>\n<tr><td class=\"listLine1\""), 30u);
    EXPECT_TRUE(contains(body, "Month total</td>\n<td align=\"right\">0:00</td>"));
}

TEST_F(MonthReportsTest, PagesChosenByTopAndAction) {
    // An unknown Action, or none at all, gives the error page instead of a report.
    std::string wrong = page("Nurv_MonthByTask", "Action=X", mem);
    EXPECT_TRUE(contains(wrong, "The page could not be shown")) << wrong;
    EXPECT_TRUE(contains(page("Nurv_MonthByDay", "", mem), "The page could not be shown"));
    // Top=1 takes precedence over Action: even with Action=X the top form comes back, offering
    // Report_3.
    EXPECT_TRUE(contains(page("Nurv_MonthByTask", "Top=1&Action=X", mem), "value=\"Report_3\""));
    EXPECT_TRUE(contains(page("Nurv_MonthByDay", "Top=1", mem), "value=\"Report_1\""));
    EXPECT_TRUE(contains(page("Nurv_MonthCalendar", "Top=1&Action=Report_3", mem), "name=\"ProjectID\""));
    // The calendar shows the month even for an unknown Action.
    EXPECT_TRUE(contains(page("Nurv_MonthCalendar", "Action=X&Month=2&Year=2024", mem), "February 2024"));
    // Every page opens with its templates, every marker filled.
    for (const char* program : {"Nurv_MonthByTask", "Nurv_MonthByDay", "Nurv_MonthCalendar"})
        for (const char* q : {"Top=1", "Action=Report_1&Month=2&Year=2024", "Action=Report_3&Month=2&Year=2024&FrameSet=SA"})
            for (const std::string* cookie : {&mem, &lead}) {
                // This checks 3 programs × 3 queries × 2 cookies = 18 pages. None may carry the
                // failure text, an unfilled <% marker, or be cut off before </html>.
                std::string body = page(program, q, *cookie);
                EXPECT_FALSE(contains(body, "kunde inte")) << program << q;
                EXPECT_FALSE(contains(body, "<%")) << program << q;
                EXPECT_TRUE(contains(body, "</html>")) << program << q;
            }
    // A month or year out of range, or not a number, is the current one.
    std::time_t now = std::time(nullptr);
    std::tm t{};
    // The expected current month comes from the local time of the test process.
    localtime_r(&now, &t);
    const char* months[] = {"January", "February", "March", "April", "May", "June", "July", "August",
                            "September", "October", "November", "December"};
    // For example, a run in March 2025 expects "March 2025".
    std::string current = std::string(months[t.tm_mon]) + " " + std::to_string(t.tm_year + 1900);
    struct Case {
        const char* query;
        std::string date;
    } cases[] = {
        {"Month=13&Year=2024", std::string(months[t.tm_mon]) + " 2024"},
        {"Month=0", current},
        {"Month=abc&Year=abc", current},
        {"Month=-1&Year=2101", current},
        {"Month=2&Year=1899", "February " + std::to_string(t.tm_year + 1900)},
    };
    // Only the invalid part falls back. Month=13&Year=2024 keeps 2024 but takes the current month,
    // and Month=2&Year=1899 keeps February but takes the current year. A year of 2101 counts as
    // out of range too.
    for (const Case& c : cases)
        EXPECT_TRUE(contains(page("Nurv_MonthByTask", std::string("Action=Report_3&") + c.query, mem),
                             ", " + c.date + "</h2>"))
            << c.query;
}

// A month whose time could not be read says so where its rows and sums
// would be: never an empty month with zero sums.
TEST_F(MonthReportsTest, AFailedReadIsToldInsteadOfZeroSums) {
    // Renaming the time table makes every read of it fail. The rename is undone at the end, and
    // because EXPECT failures do not stop the test, the later tests always get the table back.
    env->sql("ALTER TABLE NURV_TimeTable RENAME TO nurv_timetable_away");
    const struct {
        const char* program;
        const char* query;
        const char* notShown;
    } cases[] = {
        {"Nurv_MonthByDay", "Action=Report_1&Month=2&Year=2024", "Month total"},
        {"Nurv_MonthByDay", "Action=Report_1&Month=2&Year=2024&FrameSet=SA", "Month total"},
        {"Nurv_MonthByTask", "Action=Report_3&Month=2&Year=2024", "0:00"},
        {"Nurv_MonthCalendar", "Month=2&Year=2024", "0:00"},
    };
    for (const auto& c : cases) {
        std::string body = page(c.program, c.query, mem);
        // The error cell stands where the rows would be, and the page still closes with </html>.
        EXPECT_TRUE(contains(body, "<td class=\"error\" colspan=")) << c.program << body;
        EXPECT_TRUE(contains(body, "The operation failed")) << c.program;
        // The text that must be missing depends on the program. The day report must not show
        // "Month total"; the others must not show any 0:00 sum.
        EXPECT_FALSE(contains(body, c.notShown)) << c.program;
        EXPECT_TRUE(contains(body, "</html>")) << c.program;
    }
    env->sql("ALTER TABLE nurv_timetable_away RENAME TO NURV_TimeTable");
}

// Same seed, but with one-line templates, so each calendar week prints as one compact line of
// text. The SetUpTestSuite here hides the base one, so it calls the base one first to create the
// env and the cookies.
class MonthCalendarTest : public MonthReportsTest {
protected:
    static void SetUpTestSuite() {
        MonthReportsTest::SetUpTestSuite();
        // The week rows come first, then "|total|project title". Only Report_2_3 ends with a
        // newline, so a month of n weeks splits into n+1 lines.
        env->writeFile("tpl/Report_2.htm", "<%Report_2_1%>|<%TotSum%>|<%ProjectTitle%>");
        env->writeFile("tpl/Report_2_1.htm", "[W<%Week%>:<%Weektotal%>;");
        env->writeFile("tpl/Report_2_2.htm", "<%Color%>/<%ShortDay%>/<%Date%>/<%ReggedTime%>;");
        env->writeFile("tpl/Report_2_3.htm", "=<%Weektotal%>]\n");
        // MALLPATH points the programs at these templates instead of their own.
        env->writeConfig({{"MALLPATH", env->path("tpl/")}});
    }
};

// Weeks run Monday to Sunday and carry ISO week numbers. Days outside the month are grey with no
// date. 1 January 2021 was a Friday, so January opens in week 53 with four grey days. 1 August
// 2021 was a Sunday, giving 6 rows. December 2024 ends in week 1 of 2025.
TEST_F(MonthCalendarTest, WeekRowsAtYearEnds) {
    struct Case {
        int year, month;
        size_t rows;
        const char *firstRow, *lastRow;
    } cases[] = {
        {2021, 3, 5, "[W9:0:00;/Mon/1/;", "[W13:0:00;/Mon/29/;/Tue/30/;/Wed/31/;class=\"grey\"/Thu//;"},
        {2021, 1, 5, "[W53:0:00;class=\"grey\"/Mon//;class=\"grey\"/Tue//;class=\"grey\"/Wed//;class=\"grey\"/Thu//;"
                     "/Fri/1/;/Sat/2/;class=\"red\"/Sun/3/;=0:00]", "[W4:0:00;"},
        {2021, 8, 6, "[W30:0:00;class=\"grey\"/Mon//;", "[W35:0:00;/Mon/30/;/Tue/31/;class=\"grey\"/Wed//;"},
        {2024, 12, 6, "[W48:0:00;", "[W1:0:00;/Mon/30/;/Tue/31/;class=\"grey\"/Wed//;"},
    };
    for (const Case& c : cases) {
        std::string body = page("Nurv_MonthCalendar",
                                "Month=" + std::to_string(c.month) + "&Year=" + std::to_string(c.year), mem);
        std::vector<std::string> lines = splitLines(body);
        // The extra line is the month total and the project title that follow the last week.
        ASSERT_EQ(lines.size(), c.rows + 1) << body;
        EXPECT_TRUE(lines.front().starts_with(c.firstRow)) << lines.front();
        // The last week is line rows-1; line rows is the total line.
        EXPECT_TRUE(lines[c.rows - 1].starts_with(c.lastRow)) << lines[c.rows - 1];
    }
}

TEST_F(MonthCalendarTest, WeekAndMonthSumsAndTheProjectFilter) {
    // Tuesday the 6th shows no time because other's 45 minutes are not mem's. The 14th is a
    // holiday, so it is red. After the 29th comes a grey Friday: the 999 minutes of 1 March are
    // not shown.
    std::string body = page("Nurv_MonthCalendar", "Month=2&Year=2024", mem);
    // Week 6 holds the 5th (two rows) and the 6th (other's); week 7 the
    // holiday 14th; the 29th is in week 9 with March days after it.
    EXPECT_TRUE(contains(body, "[W6:0:00;/Mon/5/2:00;/Tue/6/;/Wed/7/;/Thu/8/;/Fri/9/;/Sat/10/;class=\"red\"/Sun/11/;"
                               "=2:00]\n"))
        << body;
    EXPECT_TRUE(contains(body, "class=\"red\"/Wed/14/1:00;"));
    EXPECT_TRUE(contains(body, "/Thu/29/0:15;class=\"grey\"/Fri//;"));
    // With no project chosen, the title after the last bar is empty.
    EXPECT_TRUE(body.ends_with("|3:15|"));
    // With ProjectID=2 only Beta's hour counts: the 5th is empty, the total is 1:00, and Beta is
    // the title.
    body = page("Nurv_MonthCalendar", "Month=2&Year=2024&ProjectID=2", mem);
    EXPECT_TRUE(contains(body, "/Mon/5/;")) << body;
    EXPECT_TRUE(body.ends_with("|1:00|Beta")) << body;
}

// UTC+14 and UTC−8 are 22 hours apart. If dates came from the server's time zone, the two runs
// would place or name days differently.
TEST_F(MonthCalendarTest, SamePagesInEveryTimeZone) {
    for (const char* program : {"Nurv_MonthCalendar", "Nurv_MonthByDay", "Nurv_MonthByTask"}) {
        std::string q = "Action=Report_1&Month=2&Year=2024";
        if (std::string(program) == "Nurv_MonthByTask") q = "Action=Report_3&Month=2&Year=2024";
        CgiRequest a, b;
        a.query = b.query = q;
        a.cookie = b.cookie = mem;
        a.env["TZ"] = "Pacific/Kiritimati";
        b.env["TZ"] = "America/Los_Angeles";
        EXPECT_EQ(env->run(program, a).output, env->run(program, b).output) << program;
    }
}

// Each request must stay between 4 and 10 prepared statements, which bounds how many queries a
// page may run.
TEST_F(MonthCalendarTest, AHandfulOfStatementsPerRequest) {
    // The driver manager's trace counts the prepared statements.
    std::string trace = env->path("odbc.trace");
    env->writeFile("odbcinst.ini", "[ODBC]\nTrace = Yes\nTraceFile = " + trace + "\n");
    struct Case {
        const char* program;
        const char* query;
        const std::string* cookie;
    } cases[] = {
        {"Nurv_MonthCalendar", "Month=2&Year=2024&ProjectID=1", &lead},
        {"Nurv_MonthByDay", "Action=Report_1&Month=2&Year=2024", &lead},
        {"Nurv_MonthByTask", "Action=Report_3&Month=2&Year=2024", &lead},
    };
    for (const Case& c : cases) {
        // The old trace is removed so that only this request's statements are counted.
        std::remove(trace.c_str());
        stopWorkers(env->workDir());  // a worker reads the trace setting when it starts
        CgiResult r = env->get(c.program, c.query, *c.cookie);
        EXPECT_EQ(r.exitCode, 0);
        std::ifstream in(trace);
        std::stringstream text;
        text << in.rdbuf();
        // Each SQLPrepare appears twice in the driver manager's trace, once on entry and once on
        // exit, hence the halving.
        size_t statements = count(text.str(), "[SQLPrepare.c]") / 2;
        EXPECT_GT(statements, 3u) << c.program;
        EXPECT_LE(statements, 10u) << c.program;
    }
    // An empty odbcinst.ini turns tracing off again for the tests that follow.
    env->writeFile("odbcinst.ini", "");
}

}  // namespace
