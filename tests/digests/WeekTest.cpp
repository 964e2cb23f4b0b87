// The week report: its page and file, days left around local midnight, the
// period, the row styles and the rights.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "DigestsFixture.h"

using namespace kxtest;

namespace {
// 2030-06-11 00:01 in Stockholm (summer time, UTC+2).
constexpr long long kAfterMidnight = 1907359260LL;

class WeekTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        env = std::make_unique<TestEnv>("digests_week");
        env->sql(kDigestsFixture);
        env->writeConfig();
    }
    static void TearDownTestSuite() {
        env.reset();
    }
    static CgiResult post(const std::string& user, int role, const std::vector<std::pair<std::string, std::string>>& f,
                          long long now = kAfterMidnight, const std::string& language = "EN") {
        CgiRequest q;
        q.method = "POST";
        q.contentType = "application/x-www-form-urlencoded";
        q.body = formBody(f);
        q.cookie = env->login(user, role, language);
        q.env = {{"LD_PRELOAD", KX_FAKECLOCK}, {"KX_FAKE_NOW", std::to_string(now)}, {"TZ", "Europe/Stockholm"}};
        return env->run("KX_WeekSheet", q);
    }
    static std::unique_ptr<TestEnv> env;
};
std::unique_ptr<TestEnv> WeekTest::env;
}  // namespace

TEST_F(WeekTest, ReportFileByteForByte) {
    CgiResult r = post("lead", 2, {{"Search", "1"}, {"DateFrom", "2030-01-01"}, {"DateTo", "2030-12-31"}});
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_EQ(env->readFile("excel/lead_report_timeplan.xls"),
              "2030-01-01 - 2030-12-31\t\t\t\t\t\t2030-06-11\n"
              "\n\nAlpha\tPart\tState\tStart\tEnd\tDays left\tRemaining time\t"
              "\nDesign\n"
              "\tSketch\tNot started\t2030-01-01\t2030-06-11\t0\t-1.50\n"
              "\tReview\tStarted\t2030-01-01\t2030-06-10\t-1\t0.00\n"
              "\tDraft\t\t2030-01-01\t2030-06-30\t18\t0.00\n"
              "\nBuild\n"
              "\tCode\tFinished\t2030-07-01\t2030-12-31\t202\t0.00\n"
              "\n\nBeta\tPart\tState\tStart\tEnd\tDays left\tRemaining time\t"
              "\nDesign\n"
              "\tSketch\tNot started\t2030-01-01\t2030-12-31\t202\t0.00\n");
    // Row styles 1, 2, 1, then 1 again in a new phase; over plan in red.
    std::string body = r.body();
    size_t at = 0;
    std::vector<std::string> styles;
    while ((at = body.find("class=\"listLine", at)) != std::string::npos) styles.push_back(body.substr(at += 15, 1));
    EXPECT_EQ(styles, (std::vector<std::string>{"1", "2", "1", "1", "1"}));
    EXPECT_TRUE(contains(body, "<font class=\"red\">-1:30</font>"));
    EXPECT_FALSE(contains(body, "No running project"));
}

// The page's title gives the period with its dash, each part's state is its
// image with the state's word (none for state 0), and a Swedish user's file
// writes the remaining hours with a decimal comma.
TEST_F(WeekTest, TitleStatesAndSwedishDecimals) {
    const std::vector<std::pair<std::string, std::string>> year = {
        {"Search", "1"}, {"DateFrom", "2030-01-01"}, {"DateTo", "2030-12-31"}};
    const std::string page = post("lead", 2, year).body();
    const std::vector<std::string> english = decimalsOf(env->readFile("excel/lead_report_timeplan.xls"));
    EXPECT_TRUE(contains(page, "</b> 2030-01-01 - 2030-12-31 (Today 2030-06-11)")) << page;
    const std::vector<std::pair<std::string, std::string>> states = {
        {"Sketch", "checkbox_unchecked.gif\" alt=\"Not started\" title=\"Not started\">"},
        {"Review", "checkbox_partly_checked.gif\" alt=\"Started\" title=\"Started\">"},
        {"Code", "checkbox_checked.gif\" alt=\"Finished\" title=\"Finished\">"}};
    for (const auto& [part, image] : states)
        EXPECT_TRUE(contains(page, part + "</td><td><img width=\"20\" height=\"20\" src=\"../images/" + image +
                                       "</td><td>2030-"))
            << part;
    EXPECT_TRUE(contains(page, "Draft</td><td></td><td>2030-"));
    post("lead", 2, year, kAfterMidnight, "SE");
    const std::string swedish = env->readFile("excel/lead_report_timeplan.xls");
    EXPECT_EQ(decimalsOf(swedish), withComma(english)) << swedish;
    EXPECT_TRUE(contains(swedish, "\t0\t-1,50\n")) << swedish;
}

// Names from the database print as text on the page: a project title, a
// phase and a part holding markup are escaped, and the file keeps them as
// they are.
TEST_F(WeekTest, NamesWithMarkupPrintEscaped) {
    env->sql("UPDATE KX_Project SET Project_Title = 'A<b>&\"' WHERE ProjectID = 10;"
             "UPDATE KX_Phase SET EN = 'D<b>&\"' WHERE PhaseID = 1; UPDATE KX_Part SET EN = 'S<b>&\"' WHERE PartID = 11;");
    const CgiResult r = post("lead", 2, {{"Search", "1"}, {"DateFrom", "2030-01-01"}, {"DateTo", "2030-12-31"}});
    const std::string file = env->readFile("excel/lead_report_timeplan.xls");
    env->sql("UPDATE KX_Project SET Project_Title = 'Alpha' WHERE ProjectID = 10;"
             "UPDATE KX_Phase SET EN = 'Design' WHERE PhaseID = 1; UPDATE KX_Part SET EN = 'Sketch' WHERE PartID = 11;");
    ASSERT_EQ(r.exitCode, 0);
    const std::string page = r.body();
    for (const char* name : {"A", "D", "S"}) {
        EXPECT_TRUE(contains(page, std::string(name) + "&lt;b&gt;&amp;&#34;")) << name;
        EXPECT_FALSE(contains(page, std::string(name) + "<b>&")) << name;
    }
    EXPECT_TRUE(contains(file, "A<b>&")) << file;
}

// Above a hundred running projects the period's sums are read by the
// condition that chooses the projects instead of their keys: the figures
// are those of the few projects read by key, and the rows of the other
// projects (on the same phase and part keys) count only for them.
TEST_F(WeekTest, ManyRunningProjectsKeepTheirOwnFigures) {
    const std::vector<std::pair<std::string, std::string>> year = {
        {"Search", "1"}, {"DateFrom", "2030-01-01"}, {"DateTo", "2030-12-31"}};
    post("lead", 2, year);
    const std::string few = env->readFile("excel/lead_report_timeplan.xls");
    env->sql("INSERT INTO KX_Project (ProjectID, Project_Title, ProjectLeader_UserName, State, ProjectStart, ProjectEnd)"
             "  SELECT 1000 + n, 'Extra ' || n, 'lead', 1, '2030-01-01', '2030-12-31' FROM generate_series(1, 100) n;"
             "INSERT INTO NURV_TimeTable (UserName, RegDate, DayPos, RegTime, ProjectID, PhaseID, PartID, TimeTypeID)"
             "  SELECT 'lead', DATE '2030-04-01' + n, 1, 45, 1000 + n, 1, 11, 0 FROM generate_series(1, 100) n;"
             "INSERT INTO KX_PlannedTime (RegDate, UserName, ProjectID, PhaseID, PartID, PlannedTime)"
             "  SELECT DATE '2030-04-01' + n, 'lead', 1000 + n, 1, 11, 30 FROM generate_series(1, 100) n;");
    post("lead", 2, year);
    const std::string many = env->readFile("excel/lead_report_timeplan.xls");
    env->sql("DELETE FROM NURV_TimeTable WHERE ProjectID > 1000; DELETE FROM KX_PlannedTime WHERE ProjectID > 1000;"
             "DELETE FROM KX_Project WHERE ProjectID > 1000;");
    ASSERT_TRUE(contains(few, "\tSketch\tNot started\t2030-01-01\t2030-06-11\t0\t-1.50\n")) << few;
    EXPECT_EQ(many.substr(0, few.size()), few);
    EXPECT_EQ(countOf(many, "\n\nExtra "), 100u);
}

// Days left count from the local wall clock: the day before at 23:59 the
// part ending tomorrow has 0 days, the one ending today 0.
TEST_F(WeekTest, DaysLeftBeforeMidnight) {
    CgiResult r = post("lead", 2, {{"Search", "1"}, {"ProjectSelection", "1"}, {"ProjectID", "10"}},
                       kAfterMidnight - 120);
    std::string file = env->readFile("excel/lead_report_timeplan.xls");
    EXPECT_TRUE(contains(file, "\tSketch\tNot started\t2030-01-01\t2030-06-11\t0\t")) << file;
    EXPECT_TRUE(contains(file, "\tReview\tStarted\t2030-01-01\t2030-06-10\t0\t")) << file;
}

// A period that misses every project shows word 8; so does a user who leads
// none; a member is shown only his projects; a bad date is refused.
TEST_F(WeekTest, PeriodRightsAndDates) {
    EXPECT_TRUE(contains(post("lead", 2, {{"Search", "1"}, {"DateFrom", "2031-01-01"}}).body(), "No running project"));
    EXPECT_TRUE(contains(post("other", 3, {{"Search", "1"}, {"ProjectSelection", "3"}}).body(), "No running project"));
    CgiResult m = post("mem", 3, {{"Search", "1"}, {"ProjectSelection", "1"}, {"ProjectID", "10"}, {"ProjectID", "20"}});
    EXPECT_TRUE(contains(m.body(), "Alpha"));
    EXPECT_FALSE(contains(m.body(), "Beta"));
    EXPECT_FALSE(contains(post("mem", 3, {}).body(), "Beta"));
    std::remove(env->path("excel/lead_report_timeplan.xls").c_str());
    CgiResult bad = post("lead", 2, {{"Search", "1"}, {"DateTo", "2030'-01-01"}});
    EXPECT_TRUE(contains(bad.body(), "<p class=\"error\">The report was not made")) << bad.body();
    EXPECT_TRUE(contains(bad.body(), "To date: is not a valid value."));
    EXPECT_FALSE(env->fileExists("excel/lead_report_timeplan.xls"));
}

// A report whose phases and parts cannot be read says so instead of showing
// its projects bare, and keeps the earlier file (no link to a new one).
TEST_F(WeekTest, FailedReadKeepsTheEarlierFile) {
    env->writeFile("excel/lead_report_timeplan.xls", "earlier\n");
    env->sql("ALTER TABLE KX_Project_Phase_Part RENAME COLUMN Part_Order TO Part_OrderX;");
    CgiResult r = post("lead", 2, {{"Search", "1"}, {"DateFrom", "2030-01-01"}, {"DateTo", "2030-12-31"}});
    env->sql("ALTER TABLE KX_Project_Phase_Part RENAME COLUMN Part_OrderX TO Part_Order;");
    EXPECT_TRUE(contains(r.body(), "The operation failed. Nothing was changed, or the changes were not completed.")) << r.body();
    EXPECT_FALSE(contains(r.body(), "No running project"));
    EXPECT_FALSE(contains(r.body(), "excelfiles/lead_report_timeplan.xls")) << r.body();
    EXPECT_EQ(env->readFile("excel/lead_report_timeplan.xls"), "earlier\n");
    // Whole again, the report and its file are made.
    r = post("lead", 2, {{"Search", "1"}, {"DateFrom", "2030-01-01"}, {"DateTo", "2030-12-31"}});
    EXPECT_FALSE(contains(r.body(), "ERROR"));
    EXPECT_NE(env->readFile("excel/lead_report_timeplan.xls"), "earlier\n");
}

// The selection page offers running projects (a member only his) and active types.
TEST_F(WeekTest, SelectionArrays) {
    std::string lead = post("lead", 2, {}).body();
    EXPECT_TRUE(contains(lead, "projekt[0] = new Projekt(\"Alpha\",10)\nprojekt[1] = new Projekt(\"Beta\",20)\n")) << lead;
    EXPECT_FALSE(contains(lead, "Gamma"));
}

namespace {
// Beside the digests' world: a project whose names need quoting and hold a
// TAB, a phase name over its width, part names that need quoting in a list
// of values, parts without a catalogue name or order, without dates, with a
// time of day, outside the period or in an unknown state, a finished and a
// dateless phase, a project without phases and one after the period; time
// and plan rows in and outside the period, one without minutes.
const char* kWeekPagesFixture = R"SQL(
INSERT INTO ELQ_Users (UserName, User_FName, User_LName, Active_Status, Language) VALUES ('dec', 'Dag', 'Dec', 1, 'EN');
INSERT INTO KX_Users (UserName, User_Role, Active_Status, UserGroupID, TimeFormat) VALUES ('dec', 1, 1, 1, 0);
INSERT INTO KX_Project_Type (TypeID, EN, SE, Active_Status) VALUES (2, 'Internal', 'Intern', 1);
INSERT INTO KX_Phase (PhaseID, EN, SE) VALUES (3, 'Test & <check>', 'Test'), (4, 'Old', 'Gammal'),
  (5, repeat('Long phase name ', 8), 'Lang'), (6, E'Open\tended', 'Oppen');
INSERT INTO KX_Part (PartID, PhaseID, EN, SE) VALUES (31, 3, E'Load "tests"\t<fast>', 'Last'),
  (32, 3, 'Unit''s tests', 'Enhet'), (33, 3, 'Later', 'Senare'), (34, 3, 'Odd state', 'Udda'),
  (35, 3, 'NULL', 'Noll'), (36, 3, E'Back\\slash {a,b} "q"', 'Snett'), (37, 3, '', 'Tom');
INSERT INTO KX_Project (ProjectID, Project_Title, ProjectLeader_UserName, State, CustomerID, ProjectType,
  ProjectStart, ProjectEnd) VALUES
  (40, E'Q&A <"new">\tsite', 'other', 1, 1, 2, '2030-02-01', '2030-08-31 12:00'),
  (50, 'Empty', 'lead', 1, 1, 2, '2030-01-01', '2030-12-31'),
  (60, 'Next year', 'lead', 2, 1, 0, '2031-01-01', '2031-12-31'),
  (70, 'Open', 'lead', 1, 1, 0, NULL, NULL);
INSERT INTO KX_Project_Members (ProjectID, UserName) VALUES (40, 'mem'), (70, 'mem');
INSERT INTO KX_Project_Phase (ProjectID, PhaseID, State, Phase_Order, StartDate, EndDate) VALUES
  (40, 3, 1, 2, '2030-02-01', '2030-08-31'), (40, 4, 3, 1, '2030-02-01', '2030-08-31'),
  (40, 5, 2, 3, '2030-06-12 08:00', '2030-06-20'), (40, 6, 1, 4, NULL, NULL),
  (70, 3, 1, 1, '2029-01-01', '2029-12-31');
INSERT INTO KX_Project_Phase_Part (ProjectID, PhaseID, PartID, State, Part_Order, StartDate, EndDate) VALUES
  (40, 3, 32, 2, 1, '2030-02-01', '2030-06-20 18:00'), (40, 3, 31, 1, 2, '2030-03-01', '2030-04-30'),
  (40, 3, 33, 0, 3, '2030-09-01', '2030-09-30'), (40, 3, 34, 7, 4, NULL, NULL),
  (40, 3, 99, 3, 5, '2030-06-01', '2030-06-30'), (40, 4, 31, 1, 1, '2030-02-01', '2030-08-31'),
  (40, 5, 31, 1, 1, '2030-06-12', '2030-06-13'), (40, 6, 32, 1, 1, '2030-06-01', NULL),
  (40, 3, 35, 1, 6, '2030-06-01', '2030-06-30'), (40, 3, 36, 2, 7, '2030-06-01', '2030-06-30'),
  (40, 3, 37, NULL, NULL, '2030-06-01', '2030-06-30'),
  (70, 3, 31, 1, 1, '2029-01-01', '2029-12-31');
INSERT INTO NURV_TimeTable (UserName, RegDate, DayPos, RegTime, ProjectID, PhaseID, PartID, TimeTypeID) VALUES
  ('mem', '2030-06-03', 1, 75, 40, 3, 32, 0), ('mem', '2030-06-04', 1, NULL, 40, 3, 32, 0),
  ('mem', '2030-03-05', 1, 125, 40, 3, 31, 0), ('mem', '2029-06-05', 1, 40, 40, 3, 32, 0),
  ('other', '2030-06-12', 1, 30, 40, 5, 31, 0), ('other', '2030-06-03', 1, 15, 40, 3, 99, 0),
  ('other', '2029-03-03', 1, 60, 70, 3, 31, 0);
INSERT INTO KX_PlannedTime (RegDate, UserName, ProjectID, PhaseID, PartID, PlannedTime) VALUES
  ('2030-06-03', 'mem', 40, 3, 32, 50), ('2030-06-10', 'mem', 40, 3, 32, 100), ('2030-03-05', 'mem', 40, 3, 31, 90),
  ('2030-06-12', 'other', 40, 5, 31, NULL), ('2030-06-03', 'other', 40, 6, 32, 20);
)SQL";

}  // namespace

// The whole page and file of each selection, byte for byte against those
// recorded in golden/week_<case>.htm and .xls. KX_WEEK_RECORD=1 writes them
// anew from the built program.
TEST(WeekPagesTest, PagesAndFilesStayAsRecorded) {
    TestEnv env("digests_weekpages");
    env.sql(kDigestsFixture);
    env.sql(kWeekPagesFixture);
    env.writeConfig();
    using Fields = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        const char* name;
        const char* user;
        int role;
        const char* language;
        Fields fields;
    };
    const Case cases[] = {
        {"year", "lead", 2, "EN", {{"Search", "1"}, {"DateFrom", "2030-01-01"}, {"DateTo", "2030-12-31"}}},
        {"no_period", "lead", 2, "EN", {{"Search", "1"}}},
        {"june", "lead", 2, "EN", {{"Search", "1"}, {"DateFrom", "2030-06-11"}, {"DateTo", "2030-06-20"}}},
        {"from_only", "lead", 2, "EN", {{"Search", "1"}, {"DateFrom", "2030-06-21"}}},
        {"to_only", "lead", 2, "EN", {{"Search", "1"}, {"DateTo", "2030-02-15"}}},
        {"posted", "lead", 2, "EN",
         {{"Search", "1"}, {"ProjectSelection", "1"}, {"ProjectID", "40"}, {"ProjectID", "10"}, {"ProjectID", "40"},
          {"ProjectID", "99"}, {"ProjectID", "30"}, {"DateFrom", "2030-06-01"}}},
        {"posted_type", "lead", 2, "EN",
         {{"Search", "1"}, {"ProjectSelection", "1"}, {"ProjectType", "2"}, {"ProjectID", "10"}, {"ProjectID", "40"}}},
        {"led_type", "lead", 2, "EN", {{"Search", "1"}, {"ProjectSelection", "3"}, {"ProjectType", "2"}}},
        {"member", "mem", 3, "EN", {{"Search", "1"}, {"DateFrom", "2030-06-01"}, {"DateTo", "2030-06-30"}}},
        {"swedish", "lead", 2, "SE", {{"Search", "1"}, {"DateFrom", "2030-06-01"}, {"DateTo", "2030-06-30"}}},
        {"decimal_hours", "dec", 1, "EN", {{"Search", "1"}, {"DateFrom", "2030-06-01"}, {"DateTo", "2030-06-30"}}},
        {"none", "lead", 2, "EN", {{"Search", "1"}, {"DateFrom", "2040-01-01"}}},
    };
    const char* recording = std::getenv("KX_WEEK_RECORD");
    const bool record = recording && *recording;
    auto golden = [](const std::string& name) { return std::string(KX_DIGESTS_SOURCE_DIR) + "/golden/week_" + name; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = std::string("excel/") + c.user + "_report_timeplan.xls";
        std::remove(env.path(file).c_str());
        CgiRequest q;
        q.method = "POST";
        q.contentType = "application/x-www-form-urlencoded";
        q.body = formBody(c.fields);
        q.cookie = env.login(c.user, c.role, c.language);
        q.env = {{"LD_PRELOAD", KX_FAKECLOCK}, {"KX_FAKE_NOW", std::to_string(kAfterMidnight)},
                 {"TZ", "Europe/Stockholm"}};
        CgiResult r = env.run("KX_WeekSheet", q);
        ASSERT_EQ(r.exitCode, 0);
        const std::string page = r.body(), written = env.readFile(file);
        if (record) {
            std::ofstream(golden(std::string(c.name) + ".htm"), std::ios::binary) << page;
            std::ofstream(golden(std::string(c.name) + ".xls"), std::ios::binary) << written;
        } else {
            EXPECT_EQ(page, readWhole(golden(std::string(c.name) + ".htm")));
            EXPECT_EQ(written, readWhole(golden(std::string(c.name) + ".xls")));
        }
    }
}
