// The planning page and its line protocol: plan data, calendar labels, the
// plan save with its time stamp check, rights, and the view settings.
#include <gtest/gtest.h>

#include <ctime>

#include "Actions.h"
#include "PlannerClient.h"

using namespace kxtest;

namespace {

// Project 900 "Office move", led by lead, members mia, ola and lead, March
// 2026. Phase 101 has parts 201 and 202, phase 102 none. mia also has plan
// in project 901; out is no member.
const char* kFixture = R"SQL(
INSERT INTO ELQ_Users (UserName, User_FName, User_LName, Language, Active_Status) VALUES
 ('lead', 'Lena', 'Leader', 'EN', 1), ('mia', 'Mia', 'Berg', 'EN', 1), ('ola', 'Ola', 'Ek', 'EN', 1),
 ('out', 'Otto', 'Out', 'EN', 1), ('boss', 'Bo', 'Boss', 'EN', 1), ('pl2', 'Per', 'Lund', 'EN', 1);
INSERT INTO KX_Users (UserName, User_Role, Active_Status, PlanSavedTime, TimeFormat) VALUES
 ('lead', 2, 1, 0, 0), ('mia', 3, 1, 0, 1), ('ola', 3, 1, 0, 0), ('out', 3, 1, 0, 0), ('boss', 1, 1, 0, 0),
 ('pl2', 2, 1, 0, 0);
INSERT INTO KX_Phase (PhaseID, EN, SE) VALUES (101, 'Design', 'Design'), (102, E'Build\tand test', 'Bygg'),
 (1, 'Other', 'Annat');
INSERT INTO KX_Part (PartID, PhaseID, EN, SE) VALUES (201, 101, 'Sketches', 'Skisser'),
 (202, 101, 'A part name that is much longer than forty characters', 'Lang'), (1, 1, 'Other', 'Annat');
INSERT INTO KX_Project (ProjectID, Project_Title, ProjectLeader_UserName, ProjectStart, ProjectEnd, State,
 PlanSavedTime) VALUES
 (900, 'Office move', 'lead', '2026-03-01', '2026-03-31', 1, 1000),
 (901, 'Other work', 'pl2', '2026-01-01', '2026-12-31', 1, 0);
INSERT INTO KX_Project_Members (ProjectID, UserName) VALUES (900, 'lead'), (900, 'mia'), (900, 'ola'),
 (901, 'mia');
INSERT INTO KX_Project_Phase (ProjectID, PhaseID, Phase_Order, StartDate, EndDate) VALUES
 (900, 101, 1, '2026-03-01', '2026-03-15'), (900, 102, 2, '2026-03-16', '2026-03-31'), (901, 1, 1, NULL, NULL);
INSERT INTO KX_Project_Phase_Members (ProjectID, PhaseID, UserName) VALUES (900, 102, 'ola');
INSERT INTO KX_Project_Phase_Part (ProjectID, PhaseID, PartID, Part_Order, StartDate, EndDate) VALUES
 (900, 101, 201, 1, '2026-03-02', '2026-03-06'), (900, 101, 202, 2, NULL, NULL), (901, 1, 1, 1, NULL, NULL);
INSERT INTO KX_Project_Phase_Part_Members (ProjectID, PhaseID, PartID, UserName, StartDate, EndDate) VALUES
 (900, 101, 201, 'mia', '2026-03-02', '2026-03-06'), (900, 101, 201, 'lead', '2026-03-02', '2026-03-03'),
 (900, 101, 202, 'mia', '2026-03-04', '2026-04-02'), (901, 1, 1, 'mia', '2026-01-01', '2026-12-31');
INSERT INTO KX_UserCalendar (UserName, RegDate, WorkingTime) VALUES
 ('mia', '2026-02-27', 480), ('mia', '2026-03-02', 480), ('mia', '2026-03-03', 480), ('lead', '2026-03-02', 0);
INSERT INTO KX_PlannedTime (RegDate, UserName, ProjectID, PhaseID, PartID, PlannedTime) VALUES
 ('2026-03-02', 'mia', 900, 101, 201, 240), ('2026-03-03', 'mia', 900, 101, 201, 120),
 ('2026-03-03', 'mia', 901, 1, 1, 60), ('2026-03-04', 'mia', 900, 101, 202, 30),
 ('2026-04-01', 'mia', 900, 101, 202, 60);
)SQL";

// Day numbers (days since 1970-01-01) of the fixture's dates.
const std::string kMar02 = "20514", kMar03 = "20515", kMar04 = "20516";

const std::string kPlanRows =
    "$row$\t101\t-1\t\tDesign\t2026-03-01\t2026-03-15\t450\n"
    "$row$\t101\t201\t\tSketches\t2026-03-02\t2026-03-06\t360\n"
    "$row$\t101\t201\tmia\tMia Berg\t2026-03-02\t2026-03-06\t360\t\n"
    "$row$\t101\t201\tlead\tLena Leader\t2026-03-02\t2026-03-03\t0\t\n"
    "$row$\t101\t202\t\tA part name that is much longer than ...\t\t\t90\n"
    "$row$\t101\t202\tmia\tMia Berg\t2026-03-04\t2026-04-02\t90\t\n"
    "$row$\t102\t-1\t\tBuild and test\t2026-03-16\t2026-03-31\t0\n";

std::string joinLines(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
}

class PlannerTest : public ::testing::Test {
protected:
    PlannerTest() : env("barplanner") { env.sql(kFixture); }

    std::string planRows() const {
        return joinLines(env.rows("SELECT UserName, PhaseID, PartID, RegDate::date, PlannedTime FROM KX_PlannedTime "
                                  "WHERE ProjectID = 900 ORDER BY 1, 2, 3, 4"));
    }
    std::string datesOfProject() const {
        return joinLines(env.rows(
            "SELECT 'phase', PhaseID, 0, '', StartDate::date, EndDate::date FROM KX_Project_Phase WHERE ProjectID = 900 "
            "UNION ALL SELECT 'part', PhaseID, PartID, '', StartDate::date, EndDate::date FROM KX_Project_Phase_Part "
            "WHERE ProjectID = 900 UNION ALL SELECT 'user', PhaseID, PartID, UserName, StartDate::date, EndDate::date "
            "FROM KX_Project_Phase_Part_Members WHERE ProjectID = 900 ORDER BY 1, 2, 3, 4"));
    }
    std::string stamps() const {
        return joinLines(env.rows("SELECT 'project', PlanSavedTime FROM KX_Project WHERE ProjectID = 900 UNION ALL "
                                  "SELECT UserName, PlanSavedTime FROM KX_Users ORDER BY 1"));
    }
    // Everything a save may change.
    std::string savedState() const { return planRows() + datesOfProject() + stamps(); }

    TestEnv env;
};

// The whole plan data answer, line for line; the day numbers must not move
// with the machine's time zone.
TEST_F(PlannerTest, PlanDataLinesAreExactInEveryTimeZone) {
    PlannerClient lead(env, env.login("lead", 2), 900);
    for (const char* tz : {"TZ=UTC", "TZ=America/Los_Angeles", "TZ=Pacific/Kiritimati"}) {
        SCOPED_TRACE(tz);
        long long before = std::time(nullptr);
        ProtocolAnswer a = lead.planData({tz});
        ASSERT_EQ(a.result.exitCode, 0);
        ASSERT_TRUE(a.endsWithLineFeed);
        ASSERT_GE(a.lines.size(), 2u);
        EXPECT_EQ(a.lines[0], "$new$");
        long long stamp = PlannerClient::timeStampOf(a);
        EXPECT_GE(stamp, before);
        EXPECT_LE(stamp, std::time(nullptr));
        std::vector<std::string> rest(a.lines.begin() + 2, a.lines.end());
        EXPECT_EQ(joinLines(rest),
                  "$user$\tmia\t" + kMar02 + "\t480\t240\t" + kMar03 + "\t480\t180\t" + kMar04 + "\t0\t30\t\n" +
                      "$user$\tola\t\n" + "$user$\tlead\t" + kMar02 + "\t0\t0\t\n" + kPlanRows + "$end$\n");
    }
}

// PhaseID above 0: the phase's members and only that phase.
TEST_F(PlannerTest, PlanDataOfOnePhase) {
    PlannerClient lead(env, env.login("lead", 2), 900, 102);
    ProtocolAnswer a = lead.planData();
    ASSERT_GE(a.lines.size(), 2u);
    std::vector<std::string> rest(a.lines.begin() + 2, a.lines.end());
    EXPECT_EQ(joinLines(rest), "$user$\tola\t\n$row$\t102\t-1\t\tBuild and test\t2026-03-16\t2026-03-31\t0\n$end$\n");
}

// A project without dates shows every day of its members. Minutes stored as
// NULL count as 0, and the plan of one day adds up over every project and
// part of the member.
TEST_F(PlannerTest, MemberDaysOfAProjectWithoutDates) {
    env.sql(R"SQL(
INSERT INTO KX_Project (ProjectID, Project_Title, ProjectLeader_UserName, State, PlanSavedTime)
 VALUES (902, 'Open ended', 'lead', 1, 0);
INSERT INTO KX_Project_Members (ProjectID, UserName) VALUES (902, 'ola'), (902, 'mia');
INSERT INTO KX_UserCalendar (UserName, RegDate, WorkingTime) VALUES
 ('ola', '2026-03-05', NULL), ('ola', '1999-12-31', 300);
INSERT INTO KX_PlannedTime (RegDate, UserName, ProjectID, PhaseID, PartID, PlannedTime) VALUES
 ('2026-03-05', 'ola', 902, 1, 1, 45), ('2026-03-05', 'ola', 901, 1, 1, NULL),
 ('2026-03-05', 'ola', 900, 101, 201, 15), ('2026-03-06', 'ola', 902, 1, 1, NULL);
)SQL");
    ProtocolAnswer a = PlannerClient(env, env.login("lead", 2), 902).planData();
    ASSERT_GE(a.lines.size(), 2u);
    std::vector<std::string> rest(a.lines.begin() + 2, a.lines.end());
    EXPECT_EQ(joinLines(rest), "$user$\tmia\t20511\t480\t0\t" + kMar02 + "\t480\t240\t" + kMar03 + "\t480\t180\t" +
                                   kMar04 + "\t0\t30\t20544\t0\t60\t\n"
                                   "$user$\tola\t10956\t300\t0\t20517\t0\t60\t20518\t0\t0\t\n"
                                   "$end$\n");
}

TEST_F(PlannerTest, CalendarLabels) {
    PlannerClient lead(env, env.login("lead", 2), 900);
    ProtocolAnswer a = lead.labels();
    ASSERT_TRUE(a.endsWithLineFeed);
    std::vector<std::string> expected = {"$new$", "900", "2026-03-01", "2026-03-31", "1", "4",
                                         "January", "February", "March", "April", "May", "June", "July",
                                         "August", "September", "October", "November", "December",
                                         "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday",
                                         "Saturday", "Phase", "Part", "User", "Hours", "Day", "Year", "Week",
                                         "Month", "Working time", "Planned", "Free", "Overbooked", "Start", "End",
                                         "$end$"};
    EXPECT_EQ(a.lines, expected);
}

// No ProjectID, 0 (which a loader would read as "every project") or an
// unknown one: the no-project lines, for reads and saves alike.
TEST_F(PlannerTest, MissingOrUnknownProjectAnswersNoProject) {
    std::string cookie = env.login("boss", 1);
    const std::vector<std::string> noProject = {"$new$", "$error$", "No projectinfo", "$end$"};
    std::string before = savedState();
    for (int id : {-1, 0, 999}) {
        SCOPED_TRACE(id);
        PlannerClient c(env, cookie, id);
        EXPECT_EQ(c.planData().lines, noProject);
        EXPECT_EQ(c.labels().lines, noProject);
        EXPECT_EQ(c.save(5000, true, {{101, -1, "", "2026-01-01", "2026-01-02"}}, {}).lines, noProject);
    }
    EXPECT_EQ(savedState(), before);
}

// Without a ProjectID field the project comes from the cookie text: the
// digits after the first "ProjectID=" up to ';' (digits only); the cookie
// text may also come in the Cookie field.
TEST_F(PlannerTest, ProjectFromCookie) {
    std::string session = env.login("lead", 2);
    struct Case {
        std::string cookie;
        bool found;
    } cases[] = {
        {"Other=1; ProjectID=900; " + session, true},
        {session + ";ProjectID=900", true},
        {"XProjectID=900; " + session, true},
        {"ProjectID=900 ; " + session, true},
        {"ProjectID=9x00; " + session, false},
        {"ProjectID=; " + session, false},
        {"ProjectID=-900; " + session, false},
        {"ProjectID=9999999999; " + session, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cookie);
        ProtocolAnswer a = PlannerClient(env, c.cookie, -1).planData();
        EXPECT_EQ(a.has("$row$\t101\t-1\t\tDesign\t2026-03-01\t2026-03-15\t450"), c.found);
        EXPECT_EQ(a.has("No projectinfo"), !c.found);
    }
    // No cookie header: the Cookie field carries the session and the project.
    PlannerClient noHeader(env, "", -1);
    ProtocolAnswer a = noHeader.request(kPlanData, {{"Cookie", "ProjectID=900; " + session}});
    EXPECT_TRUE(a.has("$row$\t101\t201\t\tSketches\t2026-03-02\t2026-03-06\t360"));
}

// Reading a plan: members, the leader, roles 1 and 2. Saving: the leader or
// role 1. A refusal is the error lines and changes nothing.
TEST_F(PlannerTest, RightsToReadAndSave) {
    const std::vector<std::string> refused = {"$new$", "$error$",
                                              "The operation failed. Nothing was changed, or the changes were not "
                                              "completed.",
                                              "$end$"};
    struct Case {
        const char* user;
        int role;
        bool read, save;
    } cases[] = {
        {"mia", 3, true, false},  {"out", 3, false, false}, {"pl2", 2, true, false},
        {"lead", 2, true, true},  {"boss", 1, true, true},
    };
    std::vector<DateEntry> dates = {{101, -1, "", "2026-03-02", "2026-03-14"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user);
        PlannerClient client(env, env.login(c.user, c.role), 900);
        ProtocolAnswer data = client.planData();
        if (c.read) {
            EXPECT_EQ(PlannerClient::timeStampOf(data) > 0, true);
        }
        else EXPECT_EQ(data.lines, refused);
        EXPECT_EQ(client.labels().lines == refused, !c.read);

        std::string before = savedState();
        ProtocolAnswer saved = client.save(5000, true, dates, {{101, 201, "mia", "2026-03-09", 15}});
        if (c.save) {
            EXPECT_GT(PlannerClient::savedStampOf(saved), 0);
            env.sql("DELETE FROM KX_PlannedTime WHERE RegDate = '2026-03-09'");
        } else {
            EXPECT_EQ(saved.lines, refused);
            EXPECT_EQ(savedState(), before);
        }
    }
}

// The stamp check: an older stamp asks for confirmation and stores nothing;
// an equal stamp saves; Overwrite saves over a newer save.
TEST_F(PlannerTest, OlderStampGetsConfirmAndChangesNothing) {
    PlannerClient lead(env, env.login("lead", 2), 900);
    std::vector<DateEntry> dates = {{101, -1, "", "2026-03-02", "2026-03-14"},
                                    {101, 201, "mia", "2026-03-09", "2026-03-10"}};
    std::vector<MinuteEntry> minutes = {{101, 201, "mia", "2026-03-09", 90}};

    std::string before = savedState();
    ProtocolAnswer a = lead.save(999, false, dates, minutes);
    EXPECT_EQ(a.lines, (std::vector<std::string>{"$new$", "$confirm$"}));
    EXPECT_EQ(savedState(), before);

    long long start = std::time(nullptr);
    a = lead.save(1000, false, dates, minutes);
    ASSERT_EQ(a.lines.size(), 2u) << a.result.body();
    long long stamp = PlannerClient::savedStampOf(a);
    EXPECT_GE(stamp, start);
    EXPECT_EQ(env.value("SELECT PlanSavedTime FROM KX_Project WHERE ProjectID = 900"), std::to_string(stamp));
    EXPECT_EQ(planRows(), "mia|101|201|2026-03-09|90\nmia|101|202|2026-03-04|30\nmia|101|202|2026-04-01|60\n");
    EXPECT_EQ(env.value("SELECT StartDate::date || ' ' || EndDate::date FROM KX_Project_Phase_Part_Members "
                        "WHERE ProjectID = 900 AND PartID = 201 AND UserName = 'mia'"),
              "2026-03-09 2026-03-10");

    // Someone saved after the planner loaded: a plain save is refused, Overwrite saves.
    EXPECT_EQ(lead.save(stamp - 1, false, dates, minutes).lines, (std::vector<std::string>{"$new$", "$confirm$"}));
    ProtocolAnswer forced = lead.save(stamp - 1, true, {{101, -1, "", "2026-03-03", "2026-03-14"}}, {});
    EXPECT_GE(PlannerClient::savedStampOf(forced), stamp);
    EXPECT_EQ(env.value("SELECT StartDate::date FROM KX_Project_Phase WHERE ProjectID = 900 AND PhaseID = 101"),
              "2026-03-03");
}

// An assignment's dates entry replaces its days; the other assignments keep
// theirs; the project and the listed users get the new stamp.
TEST_F(PlannerTest, SaveReplacesTheAssignmentsDaysAndStamps) {
    PlannerClient lead(env, env.login("lead", 2), 900);
    ProtocolAnswer a = lead.save(1000, false,
                                 {{101, -1, "", "2026-03-02", "2026-03-13"},
                                  {101, 202, "", "2026-03-09", "2026-03-13"},
                                  {101, 201, "mia", "2026-03-09", "2026-03-10"}},
                                 {{101, 201, "mia", "2026-03-09", 90}, {101, 201, "mia", "2026-03-10", 30}});
    long long stamp = PlannerClient::savedStampOf(a);
    ASSERT_GT(stamp, 0) << a.result.body();
    EXPECT_EQ(a.lines, (std::vector<std::string>{"$new$", std::to_string(stamp)}));
    EXPECT_EQ(planRows(),
              "mia|101|201|2026-03-09|90\n"
              "mia|101|201|2026-03-10|30\n"
              "mia|101|202|2026-03-04|30\n"
              "mia|101|202|2026-04-01|60\n");
    EXPECT_EQ(datesOfProject(),
              "part|101|201||2026-03-02|2026-03-06\n"
              "part|101|202||2026-03-09|2026-03-13\n"
              "phase|101|0||2026-03-02|2026-03-13\n"
              "phase|102|0||2026-03-16|2026-03-31\n"
              "user|101|201|lead|2026-03-02|2026-03-03\n"
              "user|101|201|mia|2026-03-09|2026-03-10\n"
              "user|101|202|mia|2026-03-04|2026-04-02\n");
    std::string s = std::to_string(stamp);
    EXPECT_EQ(stamps(), "boss|0\nlead|0\nmia|" + s + "\nola|0\nout|0\npl2|0\nproject|" + s + "\n");
}

// "$check$" names, once each, the listed users whose plan was saved after
// the planner's stamp; dates of phases and parts only give no block and
// leave the users alone; an empty save still stamps the project.
TEST_F(PlannerTest, CheckBlockNamesUsersSavedSinceTheStamp) {
    env.sql("UPDATE KX_Users SET PlanSavedTime = 1500 WHERE UserName = 'mia';"
            "UPDATE KX_Users SET PlanSavedTime = 800 WHERE UserName = 'lead'");
    PlannerClient lead(env, env.login("lead", 2), 900);
    ProtocolAnswer a = lead.save(1200, true,
                                 {{101, 201, "mia", "2026-03-02", "2026-03-06"},
                                  {101, 202, "mia", "2026-03-04", "2026-03-05"},
                                  {101, 201, "lead", "2026-03-02", "2026-03-03"}},
                                 {});
    long long stamp = PlannerClient::savedStampOf(a);
    ASSERT_GT(stamp, 0) << a.result.body();
    EXPECT_EQ(a.lines, (std::vector<std::string>{"$new$", "$check$", "Mia Berg", "$end$", std::to_string(stamp)}));
    EXPECT_EQ(env.value("SELECT COUNT(*) FROM KX_Users WHERE PlanSavedTime = " + std::to_string(stamp)), "2");

    env.sql("UPDATE KX_Users SET PlanSavedTime = 7");
    a = lead.save(stamp, false, {{102, -1, "", "2026-03-17", "2026-03-30"}}, {});
    EXPECT_EQ(a.lines.size(), 2u);
    EXPECT_TRUE(a.block("$check$").empty());
    EXPECT_EQ(env.value("SELECT COUNT(*) FROM KX_Users WHERE PlanSavedTime <> 7"), "0");
    EXPECT_EQ(env.value("SELECT PlanSavedTime FROM KX_Project WHERE ProjectID = 900"),
              std::to_string(PlannerClient::savedStampOf(a)));

    a = lead.save(PlannerClient::savedStampOf(a), false, {}, {});
    EXPECT_EQ(a.lines.size(), 2u);
    EXPECT_GT(PlannerClient::savedStampOf(a), 0);
}

// A save is all or nothing: a statement failing in the middle, a malformed
// date or number, or lists that do not line up leave the previous plan,
// dates and stamps as they were.
TEST_F(PlannerTest, FailedOrMalformedSaveLeavesThePreviousPlan) {
    PlannerClient lead(env, env.login("lead", 2), 900);
    const std::vector<DateEntry> goodDates = {{101, -1, "", "2026-03-05", "2026-03-20"},
                                              {101, 201, "mia", "2026-03-10", "2026-03-11"}};
    struct Case {
        const char* what;
        std::vector<DateEntry> dates;
        std::vector<MinuteEntry> minutes;
    } cases[] = {
        // The day of 202 is already stored: the insert fails after the deletes.
        {"duplicate day", goodDates,
         {{101, 201, "mia", "2026-03-10", 60}, {101, 202, "mia", "2026-03-04", 15}}},
        {"quote in a date", {{101, -1, "", "2026-03-05' OR '1'='1", "2026-03-20"}}, {}},
        {"no such day", goodDates, {{101, 201, "mia", "2026-02-30", 60}}},
        {"end not a date", {{101, 201, "", "2026-03-05", "soon"}}, {}},
        {"minutes not a number", goodDates, {{101, 201, "mia", "2026-03-10", 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string before = savedState();
        ProtocolAnswer a;
        if (std::string(c.what) == "minutes not a number")
            a = lead.request(kPlanSave, {{"TimeStamp", "1000"}, {"MPhase", "101"}, {"MPart", "201"}, {"MUser", "mia"},
                                         {"MDate", "2026-03-10"}, {"MTime", "60 OR 1=1"}});
        else
            a = lead.save(1000, false, c.dates, c.minutes);
        ASSERT_GE(a.lines.size(), 3u) << a.result.body();
        EXPECT_EQ(a.lines[0], "$new$");
        EXPECT_EQ(a.lines[1], "$error$");
        EXPECT_EQ(a.lines.back(), "$end$");
        EXPECT_EQ(savedState(), before);
    }
    // Lists that do not line up: a Start without its End.
    std::string before = savedState();
    ProtocolAnswer a = lead.request(kPlanSave, {{"TimeStamp", "1000"}, {"Phase", "101"}, {"Part", "-1"}, {"User", ""},
                                                {"Start", "2026-03-05"}});
    EXPECT_TRUE(a.has("$error$"));
    EXPECT_EQ(savedState(), before);
}

// Every field of a save is read before anything is stored: numbers, real
// dates with the end not before the start, user names, a day's minutes
// within 1 to 24 hours, and phases, parts and assignments of the project. A
// fault answers the error lines naming the field and changes nothing.
TEST_F(PlannerTest, SaveFieldsAreReadStrictly) {
    PlannerClient lead(env, env.login("lead", 2), 900);
    const std::string failed = "The operation failed. Nothing was changed, or the changes were not completed. ";
    // A good assignment entry, then the entry under test.
    const Fields good = {{"Phase", "101"}, {"Part", "201"}, {"User", "mia"}, {"Start", "2026-03-09"},
                         {"End", "2026-03-10"}};
    auto entry = [](std::string phase, std::string part, std::string user, std::string start, std::string end) {
        return Fields{{"Phase", phase}, {"Part", part}, {"User", user}, {"Start", start}, {"End", end}};
    };
    auto minute = [](std::string phase, std::string part, std::string user, std::string date, std::string time) {
        return Fields{{"MPhase", phase}, {"MPart", part}, {"MUser", user}, {"MDate", date}, {"MTime", time}};
    };
    struct Case {
        Fields fields;
        std::string fault;
    } cases[] = {
        {{{"TimeStamp", "1000"}, {"Overwrite", "2"}}, "Overwrite: is outside the allowed values."},
        {entry("x", "-1", "", "2026-03-02", "2026-03-14"), "Phase: is not a valid value."},
        {entry("999", "-1", "", "2026-03-02", "2026-03-14"), "Phase: is outside the allowed values."},
        {entry("101", "0", "", "2026-03-02", "2026-03-14"), "Part: is outside the allowed values."},
        {entry("101", "299", "", "2026-03-02", "2026-03-14"), "Part: is outside the allowed values."},
        {entry("101", "201", "out", "2026-03-02", "2026-03-03"), "User: is outside the allowed values."},
        {entry("101", "201", std::string(16, 'u'), "2026-03-02", "2026-03-03"), "User: is outside the allowed values."},
        {entry("101", "201", "mi\ta", "2026-03-02", "2026-03-03"), "User: is not a valid value."},
        {entry("101", "-1", "", "2026-02-30", "2026-03-14"), "Start: is not a valid value."},
        {entry("101", "-1", "", "2026-03-14", "2026-03-02"), "End: is outside the allowed values."},
        {minute("101", "201", "mia", "2026-03-09", "0"), "Hours: is outside the allowed values."},
        {minute("101", "201", "mia", "2026-03-09", "1441"), "Hours: is outside the allowed values."},
        {minute("101", "201", "mia", "2026-03-09", "-30"), "Hours: is outside the allowed values."},
        {minute("101", "201", "mia", "2026-03-09", "1.5"), "Hours: is not a valid value."},
        {minute("101", "201", "ola", "2026-03-09", "60"), "User: is outside the allowed values."},
        {minute("101", "201", "mia", "2026-3-9", "60"), "Day: is not a valid value."},
        {{{"MPhase", "101"}, {"MPart", "201"}, {"MUser", "mia"}, {"MTime", "60"}}, "Phase: is not a valid value."},
    };
    const std::string before = savedState();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        Fields fields;
        // The page's current stamp unless the case is about the stamp (a
        // forced overwrite of a stale page drops removed assignments instead).
        if (!c.fields.empty() && c.fields[0].first != "TimeStamp") fields = {{"TimeStamp", "1000"}};
        fields.insert(fields.end(), good.begin(), good.end());
        fields.insert(fields.end(), c.fields.begin(), c.fields.end());
        ProtocolAnswer a = lead.request(kPlanSave, fields);
        EXPECT_EQ(a.lines, (std::vector<std::string>{"$new$", "$error$", failed + c.fault, "$end$"}))
            << a.result.body();
        EXPECT_EQ(savedState(), before);
    }
    // A save without its Code, or with one the program does not know (9, a
    // number on purpose), is no request it serves: 400 with its error, nothing
    // stored.
    for (const char* code : {"", "9"}) {
        SCOPED_TRACE(std::string("Code=") + code);
        Fields fields = {{"ProjectID", "900"}, {"TimeStamp", "1000"}, {"Overwrite", "1"}};
        if (*code) fields.push_back({"Code", code});
        fields.insert(fields.end(), good.begin(), good.end());
        CgiRequest req;
        req.method = "POST";
        req.contentType = "application/x-www-form-urlencoded";
        req.body = formBody(fields);
        req.cookie = env.login("lead", 2);
        CgiResult r = env.run("KX_BarPlanner", req);
        EXPECT_TRUE(r.headers().starts_with("Status: 400")) << r.output.substr(0, 400);
        EXPECT_EQ(savedState(), before);
    }
    // The same fields well formed are saved.
    Fields fields = {{"TimeStamp", "1000"}, {"Overwrite", "1"}};
    fields.insert(fields.end(), good.begin(), good.end());
    for (const Fields& f : {minute("101", "201", "mia", "2026-03-09", "1440"),
                            minute("101", "201", "mia", "2026-03-10", "1")})
        fields.insert(fields.end(), f.begin(), f.end());
    ProtocolAnswer a = lead.request(kPlanSave, fields);
    EXPECT_GT(PlannerClient::savedStampOf(a), 0) << a.result.body();
    EXPECT_EQ(planRows(), "mia|101|201|2026-03-09|1440\nmia|101|201|2026-03-10|1\n"
                          "mia|101|202|2026-03-04|30\nmia|101|202|2026-04-01|60\n");
}

// A save without its stamp, or with an empty or malformed one, is never
// taken as fresh: it gets the overwrite question and stores nothing, even on
// a project never planned (stamp 0); answered yes, it saves.
TEST_F(PlannerTest, ASaveWithoutAGoodStampGetsTheQuestion) {
    PlannerClient lead(env, env.login("lead", 2), 900);
    env.sql("UPDATE KX_Project SET PlanSavedTime = 0 WHERE ProjectID = 900");
    const Fields entry = {{"Phase", "101"}, {"Part", "-1"}, {"User", ""}, {"Start", "2026-03-05"},
                          {"End", "2026-03-14"}};
    const std::string before = savedState();
    for (const char* stamp : std::initializer_list<const char*>{"", "abc", "-1", "12'x<", nullptr}) {
        SCOPED_TRACE(stamp ? stamp : "left out");
        Fields fields = entry;
        if (stamp) fields.push_back({"TimeStamp", stamp});
        fields.push_back({"Overwrite", "0"});
        ProtocolAnswer a = lead.request(kPlanSave, fields);
        EXPECT_EQ(a.lines, (std::vector<std::string>{"$new$", "$confirm$"})) << a.result.body();
        EXPECT_EQ(savedState(), before);
    }
    Fields yes = entry;
    yes.push_back({"Overwrite", "1"});
    EXPECT_GT(PlannerClient::savedStampOf(lead.request(kPlanSave, yes)), 0);
    EXPECT_EQ(env.value("SELECT StartDate::date FROM KX_Project_Phase WHERE ProjectID = 900 AND PhaseID = 101"),
              "2026-03-05");
}

// A plan save or a view-settings save without its Code, or with an empty
// one, is no request the program serves: 400 with the program's error in the
// user's language, nothing stored.
TEST_F(PlannerTest, SavesWithoutTheirCodeAreRefusedInTheUsersLanguage) {
    const std::string before = savedState() + env.value("SELECT COUNT(*) FROM KX_UserSettings");
    const Fields planSave = {{"ProjectID", "900"}, {"TimeStamp", "1000"}, {"Overwrite", "1"}, {"Phase", "101"},
                             {"Part", "-1"}, {"User", ""}, {"Start", "2026-03-05"}, {"End", "2026-03-14"}};
    const Fields viewSave = {{"ProjectID", "900"}, {"Template", "kx_barplanner_main.htm"}, {"GridX", "1"},
                             {"ViewType", "3"}};
    struct Case {
        const char* what;
        Fields fields;
        std::string user, language, error;
    } cases[] = {
        {"plan save, empty Code", planSave, "lead", "EN", "The operation failed"},
        {"view save, no Code", viewSave, "mia", "EN", "The operation failed"},
        {"view save, empty Code", viewSave, "mia", "EN", "The operation failed"},
        {"view save, empty Code, Swedish", viewSave, "mia", "SE", "misslyckades"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fields fields = c.fields;
        if (std::string(c.what).find("empty Code") != std::string::npos) fields.push_back({"Code", ""});
        CgiRequest req;
        req.method = "POST";
        req.contentType = "application/x-www-form-urlencoded";
        req.body = formBody(fields);
        req.cookie = env.login(c.user, c.user == "lead" ? 2 : 3, c.language);
        CgiResult r = env.run("KX_BarPlanner", req);
        EXPECT_TRUE(r.headers().starts_with("Status: 400")) << r.output.substr(0, 400);
        EXPECT_NE(r.body().find(c.error), std::string::npos) << r.body();
        EXPECT_EQ(r.body().find("Filen "), std::string::npos) << r.body();
        EXPECT_EQ(savedState() + env.value("SELECT COUNT(*) FROM KX_UserSettings"), before);
    }
}

// View settings that cannot be read store nothing; the page shows the
// stored settings with the setting that was wrong.
TEST_F(PlannerTest, ViewSettingsAreReadStrictly) {
    PlannerClient mia(env, env.login("mia", 3), 900);
    const Fields page = {{"Template", "kx_barplanner_main.htm"}};
    mia.request(kViewSave, {{"Template", "kx_barplanner_main.htm"}, {"GridX", "1"}, {"ViewType", "3"}});
    const std::string stored = "mia|0|1|0|0|0|0|0|0|3|0";
    struct Case {
        Fields fields;
        std::string fault;
    } cases[] = {
        {{{"GridX", "2"}}, "Grid lines per day: is outside the allowed values."},
        {{{"GridY", "on"}}, "Grid lines per row: is not a valid value."},
        {{{"ViewType", "abc"}}, "Day width: is not a valid value."},
        {{{"ViewType", "51"}}, "Day width: is outside the allowed values."},
        {{{"ViewType", "-1"}}, "Day width: is outside the allowed values."},
        {{{"TimeFormat", "1'"}}, "Time format: is not a valid value."},
        {{{"CalculateType", "3"}}, "Spread planned time: is outside the allowed values."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        Fields fields = page;
        fields.insert(fields.end(), c.fields.begin(), c.fields.end());
        std::string body = mia.request(kViewSave, fields).result.body();
        EXPECT_NE(body.find("<p class=\"error\" id=\"errorMsg\">The operation failed. Nothing was changed, or the "
                            "changes were not completed. " + c.fault + "</p>"),
                  std::string::npos)
            << body;
        EXPECT_NE(body.find("viewType: 3,"), std::string::npos) << "the stored settings";
        EXPECT_EQ(env.rows("SELECT * FROM KX_UserSettings"), std::vector<std::string>{stored});
    }
    // A second save of the same settings leaves one row.
    Fields twice = page;
    twice.push_back({"GridY", "1"});
    mia.request(kViewSave, twice);
    mia.request(kViewSave, twice);
    EXPECT_EQ(env.rows("SELECT * FROM KX_UserSettings"), (std::vector<std::string>{"mia|0|0|1|0|0|0|0|0|0|0"}));
}

// The page: markers from the view settings (defaults without a row), Code 4
// storing what was posted, and only plain template names.
TEST_F(PlannerTest, PageAndViewSettings) {
    std::string cookie = env.login("mia", 3);
    PlannerClient mia(env, cookie, 900);
    const Fields page = {{"Template", "kx_barplanner_main.htm"}};
    ProtocolAnswer a = mia.request(kShowPage, page);
    const std::string& body = a.result.body();
    EXPECT_NE(body.find("gridX: true,"), std::string::npos);
    EXPECT_NE(body.find("adjustTop: false,"), std::string::npos);
    EXPECT_NE(body.find("viewType: 1,"), std::string::npos);
    EXPECT_NE(body.find("calculateType: 0,"), std::string::npos);
    EXPECT_NE(body.find("timeFormat: 1,"), std::string::npos);  // mia's own TimeFormat
    EXPECT_NE(body.find("leader: \"mia\""), std::string::npos);
    EXPECT_NE(body.find("Planning: Office move (2026-03-01 - 2026-03-31)"), std::string::npos);
    EXPECT_NE(body.find("value=\"1\" checked> Hours and minutes"), std::string::npos);
    EXPECT_NE(body.find("onClick=\"openFullScreen()\""), std::string::npos);
    EXPECT_EQ(env.value("SELECT COUNT(*) FROM KX_UserSettings"), "0");

    // Only GridX posted: every other setting is stored as 0; a second post updates.
    a = mia.request(kViewSave, {{"Template", "kx_barplanner_main.htm"}, {"GridX", "1"}});
    EXPECT_EQ(env.rows("SELECT * FROM KX_UserSettings"),
              (std::vector<std::string>{"mia|0|1|0|0|0|0|0|0|0|0"}));
    EXPECT_NE(a.result.body().find("gridY: false,"), std::string::npos);
    mia.request(kViewSave, {{"Template", "kx_barplanner_main.htm"}, {"ViewType", "3"}, {"CalculateType", "1"}});
    EXPECT_EQ(env.rows("SELECT * FROM KX_UserSettings"),
              (std::vector<std::string>{"mia|0|0|0|0|0|0|0|0|3|1"}));

    // A pop-up for the whole project.
    a = mia.request(kShowPage, {{"Template", "kx_barplanner_main.htm"}, {"IsPopup", "1"}});
    EXPECT_NE(a.result.body().find("isFullScreen: 1,"), std::string::npos);
    EXPECT_NE(a.result.body().find("<font class=\"listTitle\">Office move</font>"), std::string::npos);
    EXPECT_NE(a.result.body().find("onClick=\"saveAndCloseFullScreen()\""), std::string::npos);

    for (const char* name : {"../templates/kx_barplanner_main.htm", "a/b.htm", "", "x<b>.htm"}) {
        SCOPED_TRACE(name);
        a = mia.request(kShowPage, {{"Template", name}});
        EXPECT_NE(a.result.body().find("<H5>Filen "), std::string::npos);
        EXPECT_EQ(a.result.body().find("<b>"), std::string::npos);
        EXPECT_EQ(a.result.body().find("plannerSetup"), std::string::npos);
    }

    // A user who may not read the plan sees the refusal, not the project.
    a = PlannerClient(env, env.login("out", 3), 900).request(kShowPage, page);
    EXPECT_EQ(a.result.body().find("Office move"), std::string::npos);
    EXPECT_NE(a.result.body().find("The operation failed."), std::string::npos);
}

}  // namespace

// The line protocol is plain text that a browser never runs as markup; the
// page is HTML. Writes (Codes 2 and 4) come only by POST from this site.
TEST_F(PlannerTest, ProtocolHeadersAndForgedWrites) {
    std::string cookie = env.login("lead", 2);
    PlannerClient lead(env, cookie, 900);
    const std::string plain = "Content-type: text/plain; charset=windows-1252\nX-Content-Type-Options: nosniff\nCache-Control: no-store\n";
    EXPECT_EQ(lead.planData().result.headers(), plain);
    EXPECT_EQ(lead.labels().result.headers(), plain);
    EXPECT_EQ(lead.save(1000, true, {}, {}).result.headers(), plain);
    EXPECT_EQ(lead.request(kShowPage, {{"Template", "kx_barplanner_main.htm"}}).result.headers(),
              "Content-type: text/html\nCache-Control: no-store\n");

    std::string before = savedState();
    auto expectRefused = [&](const CgiResult& r, const std::string& headers, const char* what) {
        SCOPED_TRACE(what);
        EXPECT_EQ(r.headers(), headers);
        EXPECT_EQ(savedState(), before);
        EXPECT_EQ(env.value("SELECT COUNT(*) FROM KX_UserSettings"), "0");
    };
    CgiRequest get;
    get.query = "Code=" + std::string(codeText(kPlanSave)) +
                "&ProjectID=900&TimeStamp=1000&Overwrite=1&Phase=101&Part=-1&Start=2026-03-09&End=2026-03-20";
    get.cookie = cookie;
    const std::string refused = "Status: 403 Forbidden\n";
    CgiResult r = env.run("KX_BarPlanner", get);
    expectRefused(r, refused + plain, "plan save by GET");
    std::vector<std::string> lines = splitLines(r.body());
    ASSERT_EQ(lines.size(), 4u) << r.body();
    EXPECT_EQ(lines[1], "$error$");
    EXPECT_EQ(lines[2].rfind("The operation failed.", 0), 0u);
    EXPECT_EQ(lines[3], "$end$");
    get.query = "Code=" + std::string(codeText(kViewSave)) + "&ProjectID=900&Template=kx_barplanner_main.htm&GridX=1";
    r = env.run("KX_BarPlanner", get);
    expectRefused(r, refused + "Content-type: text/html\nCache-Control: no-store\n", "settings by GET");
    EXPECT_NE(r.body().find("The operation failed."), std::string::npos);
    // The reads go by GET as well: the page (the full-screen window opens it
    // so), the plan and the labels.
    for (const std::string& query :
         {std::string("Template=kx_barplanner_main.htm&ProjectID=900"),
          "Code=" + std::string(codeText(kPlanData)) + "&ProjectID=900",
          "Code=" + std::string(codeText(kCalendarLabels)) + "&ProjectID=900"}) {
        get.query = query;
        r = env.run("KX_BarPlanner", get);
        EXPECT_EQ(r.headers().find("Status:"), std::string::npos) << query;
        EXPECT_EQ(r.body().find("The operation failed."), std::string::npos) << query << r.body();
    }

    for (const char* origin : {"HTTP_ORIGIN=http://evil.example", "HTTP_ORIGIN=null",
                               "HTTP_REFERER=http://evil.example/kx/cgi-bin/KX_BarPlanner.exe"}) {
        ProtocolAnswer a = lead.request(kPlanSave, {{"TimeStamp", "1000"}, {"Overwrite", "1"}, {"Phase", "101"},
                                                    {"Part", "-1"}, {"Start", "2026-03-09"}, {"End", "2026-03-20"}},
                                        {"HTTP_HOST=kx.example", origin});
        expectRefused(a.result, refused + plain, origin);
        EXPECT_TRUE(a.has("$error$"));
    }
    // From the site itself the same save is stored.
    ProtocolAnswer a = lead.request(kPlanSave,
                                    {{"TimeStamp", "1000"},
                                     {"Overwrite", "1"},
                                     {"Phase", "101"},
                                     {"Part", "-1"},
                                     {"Start", "2026-03-09"},
                                     {"End", "2026-03-20"}},
                                    {"HTTP_HOST=kx.example:8080", "HTTP_ORIGIN=http://KX.example:8080"});
    EXPECT_GT(PlannerClient::savedStampOf(a), 0) << a.result.body();
    EXPECT_NE(datesOfProject().find("phase|101|0||2026-03-09|2026-03-20"), std::string::npos);
}

// Phase and part entries may leave out their empty User; a phase entry that
// carries a user stamps nobody: only assignments list their users.
TEST_F(PlannerTest, SaveDetailsOfUsersOnEntries) {
    PlannerClient lead(env, env.login("lead", 2), 900);
    ProtocolAnswer a = lead.request(kPlanSave, {{"TimeStamp", "1000"},
                                                {"Phase", "101"},
                                                {"Part", "201"},
                                                {"User", "mia"},
                                                {"Start", "2026-03-02"},
                                                {"End", "2026-03-04"},
                                                {"Phase", "101"},
                                                {"Part", "-1"},
                                                {"Start", "2026-03-01"},
                                                {"End", "2026-03-14"},
                                                {"Phase", "101"},
                                                {"Part", "202"},
                                                {"Start", "2026-03-05"},
                                                {"End", "2026-03-06"}});
    long long stamp = PlannerClient::savedStampOf(a);
    ASSERT_GT(stamp, 0) << a.result.body();
    std::string dates = datesOfProject();
    EXPECT_NE(dates.find("user|101|201|mia|2026-03-02|2026-03-04"), std::string::npos) << dates;
    EXPECT_NE(dates.find("phase|101|0||2026-03-01|2026-03-14"), std::string::npos) << dates;
    EXPECT_NE(dates.find("part|101|202||2026-03-05|2026-03-06"), std::string::npos) << dates;

    a = lead.save(stamp, false, {{102, -1, "ola", "2026-03-16", "2026-03-30"}}, {});
    ASSERT_GT(PlannerClient::savedStampOf(a), 0) << a.result.body();
    EXPECT_EQ(env.value("SELECT PlanSavedTime FROM KX_Users WHERE UserName = 'ola'"), "0");
}

// A larger plan, line for line: phases and parts out of their order or
// without one, names that need cutting or hold a TAB, a member who has no
// user record (left out), days that meet from several calendar and plan rows,
// and plan rows on parts or of members that the structure does not name
// (they count for the phase, or the part). Also one phase's members only.
TEST_F(PlannerTest, PlanDataOfALargerProject) {
    env.sql(R"SQL(
INSERT INTO ELQ_Users (UserName, User_FName, User_LName, Language, Active_Status) VALUES
 ('amy', E'Amy\tJo', 'Adams', 'EN', 1), ('bob', 'Bob', 'Adams', 'EN', 1), ('cy', 'Cy', 'Zeta', 'EN', 1);
INSERT INTO KX_Users (UserName, User_Role, Active_Status, PlanSavedTime, TimeFormat) VALUES
 ('amy', 3, 1, 0, 0), ('bob', 3, 1, 0, 0), ('cy', 3, 1, 0, 0), ('ghost', 3, 1, 0, 0);
INSERT INTO KX_Phase (PhaseID, EN, SE) VALUES (103, 'Third', 'Tredje'),
 (104, 'A phase whose name runs far past forty characters', 'Lang');
INSERT INTO KX_Part (PartID, PhaseID, EN, SE) VALUES (203, 103, E'Tab\there', 'Tabb'), (204, 103, 'Fourth', 'Fjarde');
INSERT INTO KX_Project (ProjectID, Project_Title, ProjectLeader_UserName, ProjectStart, ProjectEnd, State,
 PlanSavedTime) VALUES (903, 'Larger', 'lead', '2026-03-01', '2026-03-31', 1, 0);
INSERT INTO KX_Project_Members (ProjectID, UserName) VALUES (903, 'cy'), (903, 'bob'), (903, 'amy'),
 (903, 'ghost'), (903, 'mia');
INSERT INTO KX_Project_Phase (ProjectID, PhaseID, Phase_Order, StartDate, EndDate) VALUES
 (903, 103, 2, '2026-03-10', '2026-03-20 12:00'), (903, 104, NULL, NULL, NULL), (903, 101, 1, '2026-03-01', NULL);
INSERT INTO KX_Project_Phase_Members (ProjectID, PhaseID, UserName) VALUES (903, 103, 'cy'), (903, 103, 'amy'),
 (903, 103, 'ghost');
INSERT INTO KX_Project_Phase_Part (ProjectID, PhaseID, PartID, Part_Order, StartDate, EndDate) VALUES
 (903, 103, 204, 1, '2026-03-10', '2026-03-12'), (903, 103, 203, 2, '2026-03-13', '2026-03-20'),
 (903, 103, 999, NULL, NULL, NULL), (903, 101, 201, 1, '2026-03-01', '2026-03-09'),
 (903, 102, 202, 1, '2026-03-01', '2026-03-09');
INSERT INTO KX_Project_Phase_Part_Members (ProjectID, PhaseID, PartID, UserName, StartDate, EndDate) VALUES
 (903, 103, 204, 'cy', '2026-03-10', '2026-03-12'), (903, 103, 204, 'bob', NULL, NULL),
 (903, 103, 204, 'amy', '2026-03-10', '2026-03-11'), (903, 103, 204, 'ghost', '2026-03-10', '2026-03-12'),
 (903, 103, 203, 'amy', '2026-03-13', '2026-03-20'), (903, 102, 202, 'amy', '2026-03-01', '2026-03-09');
INSERT INTO KX_UserCalendar (UserName, RegDate, WorkingTime) VALUES
 ('amy', '2026-03-10', 240), ('amy', '2026-03-10 12:00', 240), ('amy', '2026-03-11', NULL), ('amy', '2026-04-01', 480),
 ('cy', '2026-03-12', 300), ('bob', '2026-02-28', 480);
INSERT INTO KX_PlannedTime (RegDate, UserName, ProjectID, PhaseID, PartID, PlannedTime) VALUES
 ('2026-03-10', 'amy', 903, 103, 204, 60), ('2026-03-10 08:00', 'amy', 903, 103, 204, 30),
 ('2026-03-11', 'amy', 903, 103, 203, NULL), ('2026-03-12', 'amy', 900, 101, 201, 45),
 ('2026-03-12', 'cy', 903, 103, 204, 120), ('2026-03-13', 'bob', 903, 103, 999, 50),
 ('2026-03-14', 'lead', 903, 103, 204, 25), ('2026-03-15', 'cy', 903, 101, 201, 10);
)SQL");
    const std::string amy = "$user$\tamy\t20522\t480\t90\t20523\t0\t0\t20524\t0\t45\t\n";
    const std::string cy = "$user$\tcy\t20524\t300\t120\t20527\t0\t10\t\n";
    const std::string third =
        "$row$\t103\t-1\t\tThird\t2026-03-10\t2026-03-20\t285\n"
        "$row$\t103\t204\t\tFourth\t2026-03-10\t2026-03-12\t235\n"
        "$row$\t103\t204\tamy\tAmy Jo Adams\t2026-03-10\t2026-03-11\t90\t\n"
        "$row$\t103\t204\tbob\tBob Adams\t\t\t0\t\n"
        "$row$\t103\t204\tcy\tCy Zeta\t2026-03-10\t2026-03-12\t120\t\n"
        "$row$\t103\t203\t\tTab here\t2026-03-13\t2026-03-20\t0\n"
        "$row$\t103\t203\tamy\tAmy Jo Adams\t2026-03-13\t2026-03-20\t0\t\n"
        "$row$\t103\t999\t\t\t\t\t50\n";
    const std::string project =
        amy + "$user$\tbob\t20525\t0\t50\t\n" +
        "$user$\tmia\t20514\t480\t240\t20515\t480\t180\t20516\t0\t30\t\n" + cy +
        "$row$\t101\t-1\t\tDesign\t2026-03-01\t\t10\n"
        "$row$\t101\t201\t\tSketches\t2026-03-01\t2026-03-09\t10\n" +
        third + "$row$\t104\t-1\t\tA phase whose name runs far past fort...\t\t\t0\n$end$\n";
    const std::string lead = env.login("lead", 2);
    for (int phase : {-1, 103}) {
        SCOPED_TRACE(phase);
        ProtocolAnswer a = PlannerClient(env, lead, 903, phase).planData();
        ASSERT_GE(a.lines.size(), 2u);
        std::vector<std::string> rest(a.lines.begin() + 2, a.lines.end());
        EXPECT_EQ(joinLines(rest), phase < 0 ? project : amy + cy + third + "$end$\n");
    }
}
