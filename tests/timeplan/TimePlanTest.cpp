// The time-plan report: periods, their headings and keys, values, sums and
// rights.
#include <gtest/gtest.h>

#include <regex>

#include "Dates.h"
#include "Template.h"
#include "TimePlanFixture.h"

using namespace kxtest;

namespace {
// One TestEnv and its database serve every test in the suite, so rows a test inserts, such as the
// 2013 holiday and project 30, stay for the tests after it; those rows use dates the other tests
// never ask for.
class TimePlanTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The environment must exist before any SQL runs. The extra rows inserted next book time
        // on project 10, phase 1, part 11, which the fixture creates, so the fixture is loaded
        // first.
        env = std::make_unique<TestEnv>("timeplan");
        env->sql(kTimePlanFixture);
        // Registered time on 10/1/11 around the turn of 2010 (ISO weeks:
        // Mon 12-20 week 51, Mon 12-27 week 52, Mon 01-03 week 1, Mon 01-10
        // week 2).
        env->sql(R"SQL(
INSERT INTO NURV_TimeTable (UserName, RegDate, DayPos, RegTime, ProjectID, PhaseID, PartID, TimeTypeID) VALUES
  ('mem', '2010-12-20', 1, 600, 10, 1, 11, 0), ('mem', '2010-12-27', 1, 60, 10, 1, 11, 0),
  ('mem', '2010-12-28', 1, 120, 10, 1, 11, 0), ('other', '2010-12-31', 1, 30, 10, 1, 11, 0),
  ('mem', '2011-01-01', 1, 15, 10, 1, 11, 0), ('mem', '2011-01-03', 1, 45, 10, 1, 11, 0),
  ('other', '2011-01-09', 1, 90, 10, 1, 11, 0), ('mem', '2011-01-10', 1, 240, 10, 1, 11, 0);
)SQL");
    }
    static void TearDownTestSuite() {
        // Destroys the shared environment once, after the last test of the suite.
        env.reset();
    }
    // Takes the fields by value so that putting Action=loadReport in front changes only this copy.
    // The login role is 2 for lead and 3 for anyone else, matching the roles that the fixture
    // gives in KX_Users.
    static std::string report(const std::string& user, std::vector<std::pair<std::string, std::string>> fields) {
        fields.insert(fields.begin(), {"Action", "loadReport"});
        // Only the body is returned; the response status is not checked here, so tests judge by
        // the page text alone.
        return env->post("KX_LoadPlan", formBody(fields), env->login(user, user == "lead" ? 2 : 3)).body();
    }
    // Shared by the static setup, the helpers and every test; null before SetUpTestSuite and after
    // TearDownTestSuite.
    static std::unique_ptr<TestEnv> env;
};
std::unique_ptr<TestEnv> TimePlanTest::env;

// The table as lines "heading" / "cells|..." / "sum:cells" without markup.
std::vector<std::string> tableLines(const std::string& body) {
    // Each <tr> becomes one line, with the texts of its cells joined by "|"; for example
    // "<tr><td>Sum</td><td class=x>1:30</td></tr>" gives "Sum|1:30".
    std::vector<std::string> out;
    // The lookahead stops each match at the nearest </tr>, so two rows never merge into one.
    // [\s\S] is used because "." in std::regex does not match a newline.
    std::regex row("<tr>((?:(?!</tr>)[\\s\\S])*)</tr>");
    // Attributes in group 1 are ignored. A cell whose text holds a tag does not match at all and
    // is left out of its line.
    std::regex cell("<td([^>]*)>([^<]*)</td>");
    for (auto it = std::sregex_iterator(body.begin(), body.end(), row); it != std::sregex_iterator(); ++it) {
        std::string inner = (*it)[1].str();
        std::string line;
        for (auto c = std::sregex_iterator(inner.begin(), inner.end(), cell); c != std::sregex_iterator(); ++c) {
            if (!line.empty()) line += "|";
            line += (*c)[2].str();
        }
        // Rows made only of a "&nbsp;" cell are spacers and are dropped, so the expected vectors
        // list only rows that carry text.
        if (line != "&nbsp;") out.push_back(line);
    }
    return out;
}

std::string table(const std::string& body) {
    // The report table is recognised by its exact opening attributes. When it is absent the result
    // is "", and tableLines then returns an empty vector.
    size_t at = body.find("<table cellspacing=\"0\" cellpadding=\"3\"");
    if (at == std::string::npos) return "";
    // The cut ends at the first </table> after the start. If none is found, find gives npos, and
    // substr clamps the length to the end of the body.
    return body.substr(at, body.find("</table>", at) - at);
}
}  // namespace

// Periods begin at DateFrom rather than on a Monday, and each week is labelled with its ISO week
// and week-year, which can differ from the calendar year of its first day.
TEST_F(TimePlanTest, WeekHeadingsAndWeekYearsAcrossNewYear) {
    // From Wednesday 2002-03-06 to Tuesday 2002-03-12: weeks run Monday to
    // Sunday, so week 10 is Wednesday to Sunday and week 11 Monday and
    // Tuesday; mem's Wednesday and other's Thursday are in week 10.
    std::string body = report("lead", {{"DateFrom", "2002-03-06"}, {"DateTo", "2002-03-12"}, {"ViewType", "1"},
                                       {"ReportType", "0"}, {"UserName", "X"}, {"TimeFormat", "1"},
                                       {"DimensionID", "4"}});
    // 1:30 in week 10 is mem's 60 on 03-06 plus other's 30 on 03-07. Week 11 has no time, so its
    // block shows only its headings and Sum 0:00, with no project row.
    EXPECT_EQ(tableLines(table(body)),
              (std::vector<std::string>{"020306-020310 week 10 week-year 2002", "Project|Phase|Part|Reg",
                                        "Alpha|Design|Sketch|1:30", "Sum|1:30", "020311-020312 week 11 week-year 2002",
                                        "Project|Phase|Part|Reg", "Sum|0:00",
                                        "Total&nbsp;&nbsp;&nbsp;2002-03-06 - 2002-03-12|1:30"}))
        << body;

    // 2029-12-31 lies in week 1 of 2030: the loader's rows of that week meet it.
    body = report("lead", {{"DateFrom", "2029-12-31"}, {"DateTo", "2030-01-06"}, {"ViewType", "1"},
                           {"ReportType", "1"}, {"UserName", "X"}, {"TimeFormat", "0"}, {"DimensionID", "4"}});
    // ReportType 1 gives one row per user and TimeFormat 0 gives decimal hours: other's 45 minutes
    // on 2029-12-31 is 0.75, mem's 90 on 2030-01-02 is 1.50, and together they make 2.25, all
    // under week-year 2030.
    EXPECT_EQ(tableLines(table(body)),
              (std::vector<std::string>{"291231-300106 week 1 week-year 2030|Reg", "Member, Maria|1.50",
                                        "Other, Otto|0.75", "Sum|2.25",
                                        "Total&nbsp;&nbsp;&nbsp;2029-12-31 - 2030-01-06|2.25"}))
        << body;
}

// Titles that cannot be read answer the error, not rows without them.
TEST_F(TimePlanTest, TitlesThatCannotBeReadAnswerTheError) {
    // The same selection is sent twice, once with KX_Part broken and once with it restored, so the
    // two answers differ only in the table.
    const std::vector<std::pair<std::string, std::string>> fields = {
        {"DateFrom", "2002-03-06"}, {"DateTo", "2002-03-12"}, {"ViewType", "1"}, {"ReportType", "0"},
        {"UserName", "X"},          {"TimeFormat", "1"},      {"DimensionID", "4"}};
    // Renaming PartID makes the query for the part titles fail. It is renamed back on the next
    // statement but one, before any expectation, so the suite's later tests see the normal schema.
    env->sql("ALTER TABLE KX_Part RENAME COLUMN PartID TO PartIDX;");
    std::string body = report("lead", fields);
    env->sql("ALTER TABLE KX_Part RENAME COLUMN PartIDX TO PartID;");
    EXPECT_TRUE(contains(body, "<p class=\"error\">The operation failed")) << body;
    EXPECT_FALSE(contains(table(body), "Alpha")) << body;
    // Once the column is back, the same request shows Alpha again, which ties the error to the
    // rename.
    EXPECT_TRUE(contains(table(report("lead", fields)), "Alpha"));
}

// Each case pairs a ViewType (0 days, 1 weeks, 2 months, 3 years) with a ReportType (0 project
// rows, 1 user rows) over the dates added in SetUpTestSuite.
TEST_F(TimePlanTest, EveryPeriodHoldsTheDaysItsHeadingNames) {
    // From Tuesday 2010-12-21 to Monday 2011-01-10; mem's 10:00 on Monday
    // 12-20 lies outside. Hand-summed: 12-27 1:00 + 12-28 2:00 + 12-31 0:30
    // (other) + 01-01 0:15 = 3:45 in week 52; 01-03 0:45 + 01-09 1:30 (other)
    // = 2:15 in week 1; 01-10 4:00 in week 2; December 3:30, January 6:30;
    // 10:00 in all.
    struct Case {
        const char* viewType;
        const char* reportType;
        const char* from;
        const char* to;
        // The table lines expected in order: period heading, column heading, data rows, Sum, then
        // one Total for the whole range.
        std::vector<std::string> lines;
    };
    // The column heading repeated under every period of the project-row cases.
    const std::string project = "Project|Phase|Part|Reg";
    // Year case traced: 2010 holds mem's 60 + 120 = 3:00 and other's 0:30, so 3:30; 2011 holds
    // mem's 15 + 45 + 240 = 5:00 and other's 1:30, so 6:30. In the day case, Saturday 1 January
    // 2011 still belongs to ISO week 52.
    const std::vector<Case> cases = {
        {"1", "0", "2010-12-21", "2011-01-10",
         {"101221-101226 week 51 week-year 2010", project, "Sum|0:00", "101227-110102 week 52 week-year 2010", project,
          "Alpha|Design|Sketch|3:45", "Sum|3:45", "110103-110109 week 1 week-year 2011", project,
          "Alpha|Design|Sketch|2:15", "Sum|2:15", "110110-110110 week 2 week-year 2011", project,
          "Alpha|Design|Sketch|4:00", "Sum|4:00", "Total&nbsp;&nbsp;&nbsp;2010-12-21 - 2011-01-10|10:00"}},
        {"1", "1", "2010-12-21", "2011-01-10",
         {"101221-101226 week 51 week-year 2010|Reg", "Sum|0:00", "101227-110102 week 52 week-year 2010|Reg",
          "Member, Maria|3:15", "Other, Otto|0:30", "Sum|3:45", "110103-110109 week 1 week-year 2011|Reg",
          "Member, Maria|0:45", "Other, Otto|1:30", "Sum|2:15", "110110-110110 week 2 week-year 2011|Reg",
          "Member, Maria|4:00", "Sum|4:00", "Total&nbsp;&nbsp;&nbsp;2010-12-21 - 2011-01-10|10:00"}},
        {"2", "0", "2010-12-21", "2011-01-10",
         {"December 2010", project, "Alpha|Design|Sketch|3:30", "Sum|3:30", "January 2011", project,
          "Alpha|Design|Sketch|6:30", "Sum|6:30", "Total&nbsp;&nbsp;&nbsp;2010-12-21 - 2011-01-10|10:00"}},
        {"3", "1", "2010-12-21", "2011-01-10",
         {"2010|Reg", "Member, Maria|3:00", "Other, Otto|0:30", "Sum|3:30", "2011|Reg", "Member, Maria|5:00",
          "Other, Otto|1:30", "Sum|6:30", "Total&nbsp;&nbsp;&nbsp;2010-12-21 - 2011-01-10|10:00"}},
        {"0", "0", "2010-12-31", "2011-01-03",
         {"Friday 31 December 2010   week 52 ", project, "Alpha|Design|Sketch|0:30", "Sum|0:30",
          "Saturday 1 January 2011   week 52 ", project, "Alpha|Design|Sketch|0:15", "Sum|0:15",
          "Sunday 2 January 2011   week 52 ", project, "Sum|0:00", "Monday 3 January 2011   week 1 ", project,
          "Alpha|Design|Sketch|0:45", "Sum|0:45", "Total&nbsp;&nbsp;&nbsp;2010-12-31 - 2011-01-03|1:30"}},
    };
    for (const Case& c : cases) {
        // Labels any failure with the view and row types of the case, since all cases share one
        // test.
        SCOPED_TRACE(std::string("ViewType ") + c.viewType + " ReportType " + c.reportType);
        std::string body = report("lead", {{"DateFrom", c.from}, {"DateTo", c.to}, {"ViewType", c.viewType},
                                           {"ReportType", c.reportType}, {"UserName", "X"}, {"TimeFormat", "1"},
                                           {"DimensionID", "4"}});
        // The body is printed on failure so that the whole page can be read.
        EXPECT_EQ(tableLines(table(body)), c.lines) << body;
    }
}

// A holiday's name in a day heading and the project, phase and part titles
// are texts: printed quoted, never as markup.
TEST_F(TimePlanTest, NamesInHeadingsAndTitlesAreQuoted) {
    // The holiday name and the project, phase and part titles hold <, >, &, " and ' (written '' in
    // SQL). Project 30 runs in 2013 only, so no other test's range reaches it.
    env->sql(R"SQL(
INSERT INTO KX_Holidays (HolidayID, HolidayDate, IsHalfHoliday, EN, SE) VALUES
  (90, '2013-06-04', 0, 'Day <i>of</i> "A&B"', 'Dag');
INSERT INTO KX_Phase (PhaseID, EN, SE) VALUES (7, 'Ph<ase>', 'Fas');
INSERT INTO KX_Part (PartID, PhaseID, EN, SE) VALUES (77, 7, 'P&rt''s', 'Del');
INSERT INTO KX_Project (ProjectID, Project_Title, ProjectLeader_UserName, State, ProjectGroup, ProjectStart,
  ProjectEnd) VALUES (30, '<b>Bold</b> & co', 'lead', 2, 1, '2013-01-01', '2013-12-31');
INSERT INTO KX_Project_Phase (ProjectID, PhaseID, State, Phase_Order) VALUES (30, 7, 2, 1);
INSERT INTO KX_Project_Phase_Part (ProjectID, PhaseID, PartID, State, Part_Order) VALUES (30, 7, 77, 2, 1);
INSERT INTO NURV_TimeTable (UserName, RegDate, DayPos, RegTime, ProjectID, PhaseID, PartID, TimeTypeID) VALUES
  ('mem', '2013-06-04', 1, 60, 30, 7, 77, 0);
)SQL");
    // A single-day view, because only day headings carry the holiday name.
    std::string body = report("lead", {{"DateFrom", "2013-06-04"}, {"DateTo", "2013-06-04"}, {"ViewType", "0"},
                                       {"ReportType", "0"}, {"UserName", "X"}, {"TimeFormat", "1"},
                                       {"DimensionID", "4"}});
    // Escapes expected: < as &lt;, > as &gt;, & as &amp;, " as &#34; and ' as &#39;, both in the
    // heading and in the three title cells.
    EXPECT_EQ(tableLines(table(body)),
              (std::vector<std::string>{"Tuesday 4 June 2013   week 23 Day &lt;i&gt;of&lt;/i&gt; &#34;A&amp;B&#34;",
                                        "Project|Phase|Part|Reg",
                                        "&lt;b&gt;Bold&lt;/b&gt; &amp; co|Ph&lt;ase&gt;|P&amp;rt&#39;s|1:00", "Sum|1:00",
                                        "Total&nbsp;&nbsp;&nbsp;2013-06-04 - 2013-06-04|1:00"}))
        << body;
}

TEST_F(TimePlanTest, YearBoxHoldsTheYear) {
    // ViewType 4 lies outside the allowed values, so this request gets the selection page back.
    // The Year box takes its value from the year of DateFrom, 2010 here, not from DateTo's 2011.
    std::string body = report("lead", {{"DateFrom", "2010-12-21"}, {"DateTo", "2011-01-10"}, {"ViewType", "4"}});
    EXPECT_TRUE(contains(body, "name=\"DateFrom\" size=\"11\" maxlength=\"10\" value=\"2010-12-21\"")) << body;
    EXPECT_TRUE(contains(body, "name=\"Year\" size=\"5\" maxlength=\"4\" value=\"2010\">")) << body;
    // The search page as the menu opens it: this year.
    DateRecord today;
    // Read before the page is loaded; the expected value is today's year according to
    // getCurrentDate.
    getCurrentDate(today);
    // The menu's entry point uses GET with Action=loadMain, not the report helper, and sends no
    // dates.
    body = env->get("KX_LoadPlan", "Action=loadMain", env->login("lead", 2)).body();
    EXPECT_TRUE(contains(body, "name=\"Year\" size=\"5\" maxlength=\"4\" value=\"" + std::to_string(today.year) + "\">"))
        << body;
}

// Starting on January 31 checks that the next month is February and not March. January has no time
// after the 31st, February has mem's 120 (2:00), and March has 60 + 30 (1:30).
TEST_F(TimePlanTest, MonthsFromTheLastDayOfJanuaryKeepFebruary) {
    std::string body = report("lead", {{"DateFrom", "2002-01-31"}, {"DateTo", "2002-03-31"}, {"ViewType", "2"},
                                       {"ReportType", "0"}, {"UserName", "X"}, {"TimeFormat", "1"},
                                       {"DimensionID", "4"}});
    EXPECT_EQ(tableLines(table(body)),
              (std::vector<std::string>{"January 2002", "Project|Phase|Part|Reg", "Sum|0:00", "February 2002",
                                        "Project|Phase|Part|Reg", "Alpha|Design|Sketch|2:00", "Sum|2:00",
                                        "March 2002", "Project|Phase|Part|Reg", "Alpha|Design|Sketch|1:30",
                                        "Sum|1:30", "Total&nbsp;&nbsp;&nbsp;2002-01-31 - 2002-03-31|3:30"}))
        << body;
}

// Work-Reg is 8:00 - 1:00 = 7:00 and Reg%Plan is 60 / 240 = 25%. Thursday is empty because mem
// reports only on himself, so other's 30 minutes on 03-07 are left out.
TEST_F(TimePlanTest, ZerosPercentsAndWorkingTime) {
    // mem on 2002-03-06: working 8:00, planned 4:00, registered 1:00. Working
    // time is blank in a project row (its sum row has it); a day without time
    // shows the formatted 0 in its sum row, percents of 0 as "0%".
    std::string body = report("mem", {{"DateFrom", "2002-03-06"}, {"DateTo", "2002-03-07"}, {"ViewType", "0"},
                                      {"ReportType", "0"}, {"TimeFormat", "1"}, {"DimensionID", "1"},
                                      {"DimensionID", "2"}, {"DimensionID", "5"}, {"DimensionID", "11"},
                                      {"DimensionID", "16"}, {"DimensionID", "12"}, {"DimensionID", "40"}});
    EXPECT_EQ(tableLines(table(body)),
              (std::vector<std::string>{
                  "Wednesday 6 March 2002   week 10 ", "Project|Phase|Part|Work|Plan|Work-Reg|Reg%Plan|Deb%Plan|Reg-Deb",
                  "Alpha|Design|Sketch|&nbsp;|4:00|7:00|25%|25%|&nbsp;", "Sum|8:00|4:00|7:00|25%|25%|0:00",
                  "Thursday 7 March 2002   week 10 ", "Project|Phase|Part|Work|Plan|Work-Reg|Reg%Plan|Deb%Plan|Reg-Deb",
                  "Sum|0:00|0:00|0:00|0%|0%|0:00",
                  "Total&nbsp;&nbsp;&nbsp;2002-03-06 - 2002-03-07|8:00|4:00|7:00|25%|25%|0:00"}))
        << body;
}

// mem asks for other and sends a marked-up UserFullName. The report still holds only mem's March
// time, 60 minutes on 03-06.
TEST_F(TimePlanTest, MembersReportOnThemselvesAndBadDatesRunNothing) {
    // mem names other and asks for all users: his own time only.
    std::string body = report("mem", {{"DateFrom", "2002-03-01"}, {"DateTo", "2002-03-31"}, {"ViewType", "3"},
                                      {"ReportType", "1"}, {"UserName", "other"}, {"DimensionID", "4"},
                                      {"TimeFormat", "1"}, {"UserFullName", "<b>Otto</b>"}});
    EXPECT_EQ(tableLines(table(body)),
              (std::vector<std::string>{"2002|Reg", "Member, Maria|1:00", "Sum|1:00",
                                        "Total&nbsp;&nbsp;&nbsp;2002-03-01 - 2002-03-31|1:00"}))
        << body;
    // The user line shows mem's own name from the users table, not the UserFullName that was sent.
    EXPECT_TRUE(contains(body, "<tr><td>User:</td><td>Maria Member</td></tr>"));
    EXPECT_FALSE(contains(body, "userArray["));  // the user list is for leaders

    // A leader with an empty name reports on himself too.
    body = report("lead", {{"DateFrom", "2002-03-01"}, {"DateTo", "2002-03-31"}, {"ReportType", "1"},
                           {"DimensionID", "4"}});
    // No UserName is sent, so the rows are lead's own; lead booked no time, which leaves no user
    // row.
    EXPECT_EQ(tableLines(table(body)).size(), 3u) << body;  // heading, sum and total: lead has no time

    // A selection that cannot be read answers the selection page, whole,
    // with the field named and the choices kept.
    const std::vector<std::pair<std::vector<std::pair<std::string, std::string>>, std::string>> bad = {
        {{{"DateFrom", "2002-03'01"}}, "From date: is not a valid value."},
        {{{"DateFrom", "2002-02-30"}}, "From date: is not a valid value."},
        {{{"DateFrom", "2002-03-02"}, {"DateTo", "2002-03-01"}}, "To date: is outside the allowed values."},
        {{{"DateFrom", "2002-03-01"}, {"DimensionID", "4"}, {"DimensionID", "4x"}}, "Time dimensions: is not a valid value."},
        {{{"DateFrom", "2002-03-01"}, {"ViewType", "4"}}, "Periods of: is outside the allowed values."},
        {{{"DateFrom", "2002-03-01"}, {"ReportType", "abc"}}, "Rows: is not a valid value."},
        {{{"DateFrom", "2002-03-01"}, {"TimeFormat", "1'"}}, "Time format: is not a valid value."},
        {{{"DateFrom", "2002-03-01"}, {"ProjectType", "-1"}}, "Project type: is outside the allowed values."},
        {{{"DateFrom", "2002-03-01"}, {"UserGroupID", "x"}}, "User group: is not a valid value."},
        {{{"DateFrom", "2002-03-01"}, {"UserName", "a\x7f"}}, "User: is not a valid value."},
    };
    for (const auto& [fields, named] : bad) {
        SCOPED_TRACE(named + " " + formBody(fields));
        // Every request starts from ViewType 1 and DimensionID 4, so each one differs from a good
        // selection only by its listed fields.
        std::vector<std::pair<std::string, std::string>> all = {{"ViewType", "1"}, {"DimensionID", "4"}};
        for (const auto& f : fields) {
            // A given ViewType replaces the default in place rather than being added, so the
            // request carries one ViewType.
            if (f.first == "ViewType") all[0] = f;
            else all.push_back(f);
        }
        body = report("lead", all);
        // The answer must be a whole page starting with <html> at offset 0, not a fragment put
        // into a report.
        EXPECT_EQ(body.find("<html>"), 0u) << body;
        EXPECT_TRUE(contains(body, "charset=windows-1252"));
        EXPECT_TRUE(contains(body, "href=\"../OVS_StyleSheet.css\""));
        EXPECT_TRUE(contains(body, "<p class=\"error\">The report was not made: a value of the selection cannot be "
                                   "used. " +
                                       named + "</p>"))
            << body;
        EXPECT_TRUE(contains(body, "<form name=\"selection\" method=\"post\" action=\"KX_LoadPlan.exe\""));
        // The bad DateFrom comes back quoted in its box; for example "2002-03'01" comes back with
        // the apostrophe escaped by htmlQuote.
        EXPECT_TRUE(contains(body, "name=\"DateFrom\" size=\"11\" maxlength=\"10\" value=\"" +
                                       htmlQuote(fields[0].second) + "\""))
            << body;
        // Neither a Total row nor the "again" field may appear, which shows that no report ran.
        EXPECT_FALSE(contains(body, "Total&nbsp;") || contains(body, "name=\"again\""));  // no report
    }
    // An empty DateFrom is today, for the whole range.
    body = report("lead", {{"UserName", "X"}, {"ViewType", "0"}, {"DimensionID", "4"}, {"DateTo", "2002-01-01"}});
    std::vector<std::string> lines = tableLines(table(body));
    // ASSERT ends the test here if no table came back, so the size check never runs on an empty
    // result.
    ASSERT_FALSE(lines.empty());
    // The test's own comment reads the three lines as one day with no time.
    EXPECT_EQ(lines.size(), 3u) << body;  // one day, no time
}
