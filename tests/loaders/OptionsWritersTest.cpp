// Option lists and the writers, on a database of their own (this program's
// rows change states that the loader tests read).
#include <gtest/gtest.h>

#include <ctime>

#include "KX_GlobalPrint.h"
#include "Rights.h"
#include "LoaderFixture.h"
#include "TimeLoaders.h"

using namespace kxtest;

namespace {

[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new LoaderEnvironment);

class OptionLists : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        env = &loaderEnv();
        env->sql(R"SQL(
INSERT INTO KX_Project (ProjectID, Project_Title, State, ProjectGroup) VALUES
  (80, 'Say "hi" it''s <b>', 1, 9), (90, 'Projektplanering', 1, 9);
INSERT INTO KX_LastProjects (UserName, ProjectID, LastEdited) VALUES
  ('anna', 10, '2026-01-01'), ('anna', 30, '2026-02-01'), ('bob', 40, '2026-03-01');
INSERT INTO ELQ_Users (UserName, User_FName, User_LName, Active_Status) VALUES ('dora', 'Dora', 'Dahl', 1);
INSERT INTO KX_Users (UserName, User_Role, Active_Status) VALUES ('dora', 2, 0);
INSERT INTO KX_UserCalendar (RegDate, UserName, WorkingTime) VALUES ('2026-03-02', 'dora', 480);
INSERT INTO KX_MonthSheet (ReportID, ReportTitle, ReportOwner, ReportCode) VALUES
  (1, 'Mine', 'anna', 0), (2, 'Public', 'bob', 2), (3, 'Leaders', 'bob', 1), (4, 'Private', 'bob', 0);
)SQL");
    }
    void SetUp() override {
        outCapture(true);
        outTakeBuffer();
        UserRecord& u = sessionUser();
        u.UserName = "anna";
        u.User_Role = RoleMember;
    }
    void TearDown() override {
        outTakeBuffer();
        outCapture(false);
        sessionUser().User_Role = RoleMember;
        standAloneMode() = false;
    }
    static TestEnv* env;
};
TestEnv* OptionLists::env = nullptr;

}  // namespace

TEST_F(OptionLists, ProjectTitlesAreCutThenQuoted) {
    printProjectOptions({.allFor = kAllForEveryone, .projectGroup = 9, .selectedProjectId = 80});
    EXPECT_EQ(outTakeBuffer(),
              "<option value=\"80\" selected>80 - Say &#34;hi&#34; it&#39;s &lt;b&gt;</option>\n"
              "<option value=\"90\">90 - Projektplanering</option>\n");
    // By title, cut at 10 before the id is added.
    printProjectOptions({.allFor = kAllForEveryone, .projectGroup = 9, .order = kOrderByTitle, .maximum = 10});
    EXPECT_EQ(outTakeBuffer(),
              "<option value=\"90\">Projekt... - 90</option>\n"
              "<option value=\"80\">Say &#34;hi... - 80</option>\n");
}

TEST_F(OptionLists, ProjectRightsAndLastEdited) {
    // A member sees his projects on a page that shows every project to
    // administrators only; a page that shows every project to everyone
    // shows all of them.
    printProjectOptions({.allFor = kAllForAdministrators, .rights = kMemberProjects, .projectGroup = 1});
    EXPECT_EQ(outTakeBuffer(), "<option value=\"10\">10 - Alpha</option>\n<option value=\"30\">30 - Gamma</option>\n");
    printProjectOptions(
        {.allFor = kAllForEveryone, .rights = kMemberProjects, .state = kStateOpen, .projectGroup = 1});
    EXPECT_EQ(outTakeBuffer(), "<option value=\"10\">10 - Alpha</option>\n<option value=\"40\">40 - Delta</option>\n");
    // A project leader is not limited where every project is shown to
    // leaders; where only to administrators he is.
    sessionUser().User_Role = RoleLeader;
    printProjectOptions({.allFor = kAllForLeaders, .rights = kLedProjects, .projectGroup = 1});
    EXPECT_EQ(outTakeBuffer().size(), 3 * std::string("<option value=\"10\">10 - Alpha</option>\n").size());
    printProjectOptions({.allFor = kAllForAdministrators, .rights = kLedProjects, .projectGroup = 1});
    EXPECT_EQ(outTakeBuffer(), "");  // anna leads none of group 1
    // A list whose rights nobody is spared limits even an administrator.
    sessionUser().User_Role = RoleAdministrator;
    printProjectOptions({.rights = kLedProjects, .projectGroup = 1});
    EXPECT_EQ(outTakeBuffer(), "");

    // The user's last edited first (newest first), then the rest by title.
    sessionUser().User_Role = RoleMember;
    printProjectOptions(
        {.allFor = kAllForEveryone, .projectGroup = 1, .order = kOrderLastEditedFirst, .selectedProjectId = 10});
    EXPECT_EQ(outTakeBuffer(),
              "<option value=\"30\">Gamma - 30</option>\n"
              "<option value=\"10\" selected>Alpha - 10</option>\n"
              "<option value=\"40\">Delta - 40</option>\n");
}

TEST_F(OptionLists, UsersAndLeaders) {
    printUserOptions("ANNA", 0, false);
    EXPECT_EQ(outTakeBuffer(),
              "<option value=\"anna\" selected>Andersson, Anna</option>\n"
              "<option value=\"bob\">Berg, Bob</option>\n"
              "<option value=\"carl\">Carlsson, Carl</option>\n");
    // An inactive user with a calendar shows only with time users.
    printUserOptions("", 9, true);
    EXPECT_EQ(outTakeBuffer(),
              "<option value=\"anna\">Anders...</option>\n"
              "<option value=\"bob\">Berg, Bob</option>\n"
              "<option value=\"carl\">Carlss...</option>\n"
              "<option value=\"dora\">Dahl, ...</option>\n");
    printLeaderOptions("Bob", 0, false);
    EXPECT_EQ(outTakeBuffer(), "<option value=\"bob\" selected>Berg, Bob</option>\n");
    printLeaderOptions("", 0, true);  // only me: anna is no leader
    EXPECT_EQ(outTakeBuffer(), "");
}

TEST_F(OptionLists, ReportsYearsAndCodeLists) {
    printReportOptions(SqlIdent{"KX_MonthSheet"}, 1, 0);
    EXPECT_EQ(outTakeBuffer(),
              "<option value=\"1\" selected>Mine *</option>\n"
              "<option value=\"-2\">Public </option>\n");
    sessionUser().User_Role = RoleLeader;
    printReportOptions(SqlIdent{"KX_MonthSheet"}, 0, 0);
    EXPECT_EQ(outTakeBuffer(),
              "<option value=\"-3\">Leaders </option>\n"
              "<option value=\"1\">Mine *</option>\n"
              "<option value=\"-2\">Public </option>\n");

    printYearOptions(2003);
    std::string years = outTakeBuffer();
    EXPECT_EQ(years.substr(0, 35), "<option value=\"1999\">1999</option>\n");
    EXPECT_NE(years.find("<option value=\"2003\" selected>2003</option>\n"), std::string::npos);
    EXPECT_EQ(years.substr(years.size() - 35), "<option value=\"2005\">2005</option>\n");
    printYearOptionsWide(2003);
    EXPECT_EQ(outTakeBuffer().substr(0, 35), "<option value=\"1998\">1998</option>\n");

    printCostTypeOptions(2, 0);
    std::string kinds = outTakeBuffer();
    EXPECT_NE(kinds.find("<option value=\"2\" selected>Cost per phase</option>\n"), std::string::npos);
    EXPECT_EQ(kinds.find("value=\"5\""), std::string::npos);
    standAloneMode() = true;
    printPriceTypeOptions(0, 0);
    kinds = outTakeBuffer();
    EXPECT_EQ(kinds.find("value=\"2\""), std::string::npos);
    EXPECT_EQ(kinds.find("value=\"3\""), std::string::npos);
    EXPECT_NE(kinds.find("value=\"5\""), std::string::npos);

    printTimeDimensionOptions(4, 1, true);  // base sums only, short names
    EXPECT_EQ(outTakeBuffer(),
              "<option value=\"1\">Working time</option>\n"
              "<option value=\"4\" selected>Registered time</option>\n"
              "<option value=\"8\">Debitable time</option>\n");
    standAloneMode() = false;

    printUserRoleOptions(0);
    EXPECT_EQ(outTakeBuffer().rfind("<option value=\"", 0), 0u);
    printProjectStatusOptions(2, 0);  // no line feeds
    EXPECT_NE(outTakeBuffer().find("<option value=\"2\" selected>Started</option><option value=\"3\">"),
              std::string::npos);
}

// A failed read prints no option: the failure word in a disabled element.
TEST_F(OptionLists, AFailedStatementIsLoggedAsThePrinters) {
    printReportOptions(SqlIdent{"KX_NoSuchTable"}, 0, 0);
    const std::string failed = "<option value=\"\" disabled>" + failureText(kRefusalWord) + "</option>\n";
    EXPECT_EQ(outTakeBuffer(), failed);
    // The latest projects read, the rest not: neither list is printed.
    env->sql("ALTER TABLE KX_LastProjects RENAME TO kx_renamed_for_test");
    printProjectOptions({.allFor = kAllForEveryone, .order = kOrderLastEditedFirst});
    env->sql("ALTER TABLE kx_renamed_for_test RENAME TO KX_LastProjects");
    EXPECT_EQ(outTakeBuffer(), failed);
    printProjectOptions({.allFor = kAllForEveryone, .order = kOrderLastEditedFirst});
    EXPECT_NE(outTakeBuffer().find("<option value=\"80\""), std::string::npos);
    EXPECT_NE(env->readFile("log/KX_sqllog.log").find("KX_GlobalPrint"), std::string::npos);
}

class TimeWriters : public ::testing::Test {
protected:
    // Rows of their own: the other suites read the fixture's states.
    static void SetUpTestSuite() {
        env = &loaderEnv();
        env->sql(R"SQL(
INSERT INTO KX_Project (ProjectID, Project_Title, State) VALUES (50, 'Started soon', 1), (60, 'Done', 3),
  (70, 'Alone', 1);
INSERT INTO KX_Project_Phase (ProjectID, PhaseID, State, Phase_Order) VALUES (50, 1, 1, 1), (60, 1, 1, 1), (70, 1, 1, 1);
INSERT INTO KX_Project_Phase_Part (ProjectID, PhaseID, PartID, State, Part_Order) VALUES
  (50, 1, 11, 1, 1), (50, 1, 12, 1, 2), (70, 1, 11, 1, 1);
)SQL");
    }
    static TestEnv* env;
};
TestEnv* TimeWriters::env = nullptr;

TEST_F(TimeWriters, MarkWorkStartedMovesOnlyState1) {
    EXPECT_TRUE(markWorkStarted(50, 1, 11).done());
    EXPECT_EQ(env->value("SELECT State FROM KX_Project WHERE ProjectID = 50"), "2");
    EXPECT_EQ(env->value("SELECT State FROM KX_Project_Phase WHERE ProjectID = 50 AND PhaseID = 1"), "2");
    EXPECT_EQ(env->value("SELECT State FROM KX_Project_Phase_Part WHERE ProjectID = 50 AND PartID = 11"), "2");
    EXPECT_EQ(env->value("SELECT State FROM KX_Project_Phase_Part WHERE ProjectID = 50 AND PartID = 12"), "1");

    EXPECT_TRUE(markWorkStarted(60, 1, 11).done());  // a finished project stays finished
    EXPECT_EQ(env->value("SELECT State FROM KX_Project WHERE ProjectID = 60"), "3");
    EXPECT_EQ(env->value("SELECT State FROM KX_Project_Phase WHERE ProjectID = 60"), "2");

    standAloneMode() = true;  // only the project
    EXPECT_TRUE(markWorkStarted(70, 1, 11).done());
    standAloneMode() = false;
    EXPECT_EQ(env->value("SELECT State FROM KX_Project WHERE ProjectID = 70"), "2");
    EXPECT_EQ(env->value("SELECT State FROM KX_Project_Phase WHERE ProjectID = 70"), "1");
    EXPECT_EQ(env->value("SELECT State FROM KX_Project_Phase_Part WHERE ProjectID = 70"), "1");
}

// A writer of several statements fails when any of them failed, not only
// the last.
TEST_F(TimeWriters, FailedStatementFailsTheWriter) {
    env->sql("ALTER TABLE KX_Project_Phase RENAME TO kx_renamed_for_test");
    EXPECT_TRUE(markWorkStarted(99, 1, 11).failed());
    env->sql("ALTER TABLE kx_renamed_for_test RENAME TO KX_Project_Phase");
    EXPECT_TRUE(markWorkStarted(99, 1, 11).done());
}

TEST_F(TimeWriters, LastProjectAndPlanSavedTime) {
    sessionUser().UserName = "carl";
    env->sql("INSERT INTO KX_LastProjects (UserName, ProjectID, LastEdited) VALUES ('carl', 10, '2020-01-01');");
    EXPECT_TRUE(touchLastProject(10).done());
    EXPECT_TRUE(touchLastProject(20).done());
    sessionUser().UserName = "anna";
    EXPECT_EQ(env->value("SELECT COUNT(*) FROM KX_LastProjects WHERE UserName = 'carl'"), "2");
    EXPECT_EQ(env->value("SELECT COUNT(*) FROM KX_LastProjects WHERE LastEdited < '2021-01-01'"), "0");

    long long before = static_cast<long long>(std::time(nullptr));
    EXPECT_TRUE(setPlanSavedTime("bob").done());
    long long saved = std::stoll(env->value("SELECT PlanSavedTime FROM KX_Users WHERE UserName = 'bob'"));
    EXPECT_GE(saved, before);
    EXPECT_LE(saved, before + 5);
    EXPECT_EQ(env->value("SELECT COALESCE(PlanSavedTime, 0) FROM KX_Users WHERE UserName = 'anna'"), "0");
}
