// The database check as the administrator runs it: the forms each fault
// brings, where a pass stops, what it mends by itself, the closing form;
// the SQL error log page; and that nobody but an administrator reaches any
// action.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "DbCheckFixture.h"

using namespace kxtest;
using namespace dbchecktest;

namespace {

// One case of the check. The SQL in fault runs on a fresh world, and then one check runs. Every
// text in present must be on its page and none in absent. Each query in after must then give
// exactly its text. The after queries are how the cases that mend by themselves, with no form, are
// told apart from those that stop.
struct Scenario {
    const char* name;
    const char* fault;                 // SQL that brings the fault
    std::vector<std::string> present;  // texts of the check's page
    // Texts that would show that the pass went on past the stage where it should stop, or offered
    // a choice it must not offer. For example, "Checking projects" being absent proves the stop.
    std::vector<std::string> absent;
    // Each pair is a query and the text it must return after the check. An aggregate such as
    // string_agg lets one text cover several rows, so "1" for the project types means type 3 went
    // and the inactive type 1 stayed.
    std::vector<std::pair<std::string, std::string>> after;  // query, value after the check
};

// The cases share nothing, because each runs after its own SetUp. A fault string may hold several
// statements joined by semicolons, all sent in one call.
const std::vector<Scenario> kScenarios = {
    {"a wrong role stops the pass before the projects",
     "UPDATE KX_Users SET User_Role = 5 WHERE UserName = 'anna';"
     "UPDATE KX_Project SET CustomerID = 99 WHERE ProjectID = 1;",
     {"<form name=\"updateUserRoles\"", "name=\"UserName\" value=\"anna\">\n<select name=\"UserRole\">\n"},
     {"<form name=\"updateProjectCustomers\"", "Checking projects"},
     {}},
    {"an unknown customer is offered the customers",
     "UPDATE KX_Project SET CustomerID = 99 WHERE ProjectID = 1;",
     {"<tr class=\"listLine1\"><td>1 Alpha</td><td>&nbsp;</td><td align=\"right\"><input type=\"hidden\" "
      "name=\"ProjectID\" value=\"1\">\n<select name=\"CustomerID\">\n<option value=\"1\">Acme</option>\n"
      "<option value=\"2\">Bolt</option>\n</select>\n</td></tr>\n",
      "Checking time rows", "<input type=\"button\" value=\"Check the database again\" onClick=\"checkDatabase()\">"},
     {},
     {}},
    {"a leader of role 3 is offered only active users of roles 1 and 2",
     "UPDATE KX_Project SET ProjectLeader_UserName = 'anna';"
     "INSERT INTO ELQ_Users (UserName, User_LName) VALUES ('gone', 'Lastgone');"
     "INSERT INTO KX_Users (UserName, User_Role, Active_Status, ResultUnit, UserGroupID) VALUES ('gone', 2, 0, "
     "'100', 0);",
     {"<form name=\"updateProjectLeaders\"", "<select name=\"LeaderName\">\n<option value=\"admin\" selected>",
      "<option value=\"lead\">"},
     {"<option value=\"anna\"", "<option value=\"gone\""},
     {}},
    {"time of a removed user is offered only active users",
     "INSERT INTO ELQ_Users (UserName, User_LName) VALUES ('gone', 'Lastgone');"
     "INSERT INTO KX_Users (UserName, User_Role, Active_Status, ResultUnit, UserGroupID) VALUES ('gone', 3, 0, "
     "'100', 0);"
     "INSERT INTO NURV_TimeTable (UserName, RegDate, DayPos, RegTime, ProjectID, PhaseID, PartID, TimeTypeID) "
     "VALUES ('gone', '2026-03-02', 1, 60, 1, 10, 100, 0), ('ghost', '2026-03-02', 1, 60, 1, 10, 100, 0);",
     {"<form name=\"updateTimeTableUserName\"", "<select name=\"NewUserName\">\n", "<option value=\"anna\">"},
     {"<option value=\"gone\"", "<option value=\"ghost\""},
     {}},
    {"an inactive project type stays while a project uses it",
     "UPDATE KX_Project_Type SET Active_Status = 0;"
     "INSERT INTO KX_Project_Type (TypeID, EN, SE, Active_Status) VALUES (3, 'Old', 'Gammal', 0);",
     {},
     {"<form name="},
     {{"SELECT string_agg(TypeID::text, ',' ORDER BY TypeID) FROM KX_Project_Type", "1"}}},
    {"a part without its phase row gets the phase row back",
     "INSERT INTO KX_Project_Phase_Part (ProjectID, PhaseID, PartID, State, PartDescription, Part_Order, "
     "Responsible_UserName, StartDate, EndDate) VALUES (1, 20, 200, 1, 'Walls', 2, 'lead', NULL, NULL);",
     {"<tr><td class=\"listLabel\">Phase: Build added to Project: Alpha</td></tr>"},
     {},
     {{"SELECT concat_ws('/', State, PhaseDescription, Responsible_UserName, Phase_Order, StartDate::date, "
       "EndDate::date) FROM KX_Project_Phase WHERE ProjectID = 1 AND PhaseID = 20",
       "1/Build/lead/2/2026-01-01/2026-12-31"}}},
    {"an extra on a deleted project stops the pass before the time rows",
     "INSERT INTO NURV_Extra (MKey, ProjectID, PhaseID, PartID, UserName, DelivID, ArtID, Article, Quantity, Price, "
     "RegDate) VALUES (7, 77, 10, 100, 'anna', 0, 0, 'Taxi', 2, 1.5, '2026-03-02');"
     "INSERT INTO NURV_TimeTable (UserName, RegDate, DayPos, RegTime, ProjectID, PhaseID, PartID, TimeTypeID) "
     "VALUES ('anna', '2026-03-02', 1, 90, 88, 10, 100, 0);",
     {"<form name=\"updateExtraProjectID\"",
      "<td>2026-03-02 anna Taxi</td><td align=\"right\">&nbsp;3.00</td><td align=\"right\"><input type=\"hidden\" "
      "name=\"MKey\" value=\"7\">\n<select name=\"ProjectID\">\n<option value=\"1\" selected>1 - Alpha</option>\n"},
     {"<form name=\"updateTimeTableProjectID\"", "Checking time rows"},
     {}},
    {"a time row of 90 minutes shows 1.50 hours",
     "INSERT INTO NURV_TimeTable (UserName, RegDate, DayPos, RegTime, ProjectID, PhaseID, PartID, TimeTypeID, "
     "Comments) VALUES ('anna', '2026-03-02', 1, 90, 88, 10, 100, 0, 'Sketching');",
     {"<tr class=\"listLine1\"><td>2026-03-02 anna Sketching</td><td align=\"right\">&nbsp;1.50</td><td "
      "align=\"right\"><input type=\"hidden\" name=\"UserName\" value=\"anna\">\n<input type=\"hidden\" "
      "name=\"RegDate\" value=\"2026-03-02\">\n<input type=\"hidden\" name=\"DayPos\" value=\"1\">\n"
      "<select name=\"ProjectID\">\n<option value=\"1\" selected>"},
     {"Checking customer contacts"},
     {}},
    {"a contact of a deleted customer may move or go, and the pass goes on",
     "INSERT INTO KX_Customer_Contacts (CustomerID, ContactID, FName, LName, Email) VALUES (99, 1, 'Ann', 'Lee', "
     "'a@x.se');",
     {"<td>Lee, Ann</td><td>a@x.se&nbsp;</td><td align=\"right\"><input type=\"hidden\" name=\"ContactID\" "
      "value=\"1\">\n<input type=\"hidden\" name=\"OldCustomerID\" value=\"99\">\n<select name=\"NewCustomerID\">\n"
      "<option value=\"-1\">Delete</option>\n<option value=\"1\">Acme</option>\n",
      "Checking supplier contacts"},
     {},
     {}},
    {"a leader with time and no member row becomes a member once",
     "DELETE FROM KX_Project_Members;"
     "INSERT INTO NURV_TimeTable (UserName, RegDate, DayPos, RegTime, ProjectID, PhaseID, PartID, TimeTypeID) "
     "VALUES ('lead', '2026-03-02', 1, 60, 1, 10, 100, 0);",
     {},
     {"<form name="},
     {{"SELECT string_agg(UserName, ',') FROM KX_Project_Members WHERE ProjectID = 1", "lead"}}},
    {"time on a part makes its user a member of project, phase and part",
     "INSERT INTO NURV_TimeTable (UserName, RegDate, DayPos, RegTime, ProjectID, PhaseID, PartID, TimeTypeID) "
     "VALUES ('anna', '2026-03-02', 1, 60, 1, 10, 100, 0);",
     {},
     {},
     {{"SELECT count(*) FROM KX_Project_Members WHERE ProjectID = 1 AND UserName = 'anna'", "1"},
      {"SELECT count(*) FROM KX_Project_Phase_Members WHERE ProjectID = 1 AND PhaseID = 10 AND UserName = 'anna'",
       "1"},
      {"SELECT concat_ws('/', StartDate::date, EndDate::date) FROM KX_Project_Phase_Part_Members WHERE UserName = "
       "'anna' AND ProjectID = 1 AND PhaseID = 10 AND PartID = 100",
       "2026-02-01/2026-03-31"}}},
    {"plans of a part outside the structure go, others stay",
     "INSERT INTO KX_PlannedTime (RegDate, UserName, ProjectID, PhaseID, PartID, PlannedTime) VALUES "
     "('2026-03-02', 'lead', 1, 10, 100, 60), ('2026-03-02', 'lead', 1, 20, 200, 60);",
     {},
     {},
     {{"SELECT string_agg(PartID::text, ',') FROM KX_PlannedTime", "100"}}},
    {"two empty top folders of a project go, a single one stays",
     "INSERT INTO KX_Project (ProjectID, Project_Title, ProjectLeader_UserName, State, ProjectType, CustomerID, "
     "DescLanguage, ResultUnit, CostType, PriceType, ProjectGroup, NoOfPayments) VALUES (2, 'Beta', 'lead', 2, 1, "
     "1, 'EN', '100', 0, 0, 1, 1);"
     "INSERT INTO KX_Project_Members (ProjectID, UserName) VALUES (2, 'lead');"
     "INSERT INTO KX_Folders (ProjectID, FolderID, FolderName, ParentID) VALUES (1, 1, 'A', 0), (1, 2, 'B', 0), "
     "(2, 3, 'C', 0);",
     {},
     {},
     {{"SELECT string_agg(FolderID::text, ',') FROM KX_Folders", "3"}}},
    {"a saved report of a removed user goes to the administrator who checks",
     "INSERT INTO KX_MonthSheet (ReportID, ReportTitle, ReportOwner) VALUES (1, 'Hours', 'gone');"
     "INSERT INTO KX_LoadPlan (ReportID, ReportTitle, ReportOwner) VALUES (1, 'Load', 'anna');",
     {},
     {},
     {{"SELECT ReportOwner FROM KX_MonthSheet", "admin"}, {"SELECT ReportOwner FROM KX_LoadPlan", "anna"}}},
    {"unset statuses and unknown time types of time rows become 0, set ones stay",
     "INSERT INTO NURV_TimeTable (UserName, RegDate, DayPos, RegTime, ProjectID, PhaseID, PartID, TimeTypeID, "
     "ExportStatus, InvoiceStatus, InvoiceBaseNumber, InvoiceNumber) VALUES ('lead', '2026-03-02', 1, 60, 1, 10, "
     "100, 77, NULL, NULL, NULL, NULL), ('lead', '2026-03-03', 1, 60, 1, 10, 100, NULL, 1, 2, 3, 4), ('lead', "
     "'2026-03-04', 1, 60, 1, 10, 100, 5, 0, 0, 0, 0);",
     {},
     {"<form name="},
     {{"SELECT string_agg(concat_ws('/', TimeTypeID, ExportStatus, InvoiceStatus, InvoiceBaseNumber, InvoiceNumber), "
       "',' ORDER BY RegDate) FROM NURV_TimeTable",
       "0/0/0/0/0,0/1/2/3/4,5/0/0/0/0"}}},
    {"time on a part outside the structure is offered the project's parts",
     "INSERT INTO NURV_TimeTable (UserName, RegDate, DayPos, RegTime, ProjectID, PhaseID, PartID, TimeTypeID) "
     "VALUES ('anna', '2026-03-02', 1, 60, 1, 10, 999, 0);",
     {"<form name=\"updateTimeTableProjectPhasePart\"", "<select name=\"PartID\">\n<option value=\"100\">Sketch"},
     {"Checking customer contacts"},
     {}},
    {"an extra alone makes its user a member of project, phase and part",
     "INSERT INTO NURV_Extra (MKey, ProjectID, PhaseID, PartID, UserName, DelivID, ArtID, Article, Quantity, Price, "
     "RegDate) VALUES (7, 1, 10, 100, 'anna', 0, 0, 'Taxi', 2, 1.5, '2026-03-02');",
     {},
     {"<form name="},
     {{"SELECT count(*) FROM KX_Project_Members WHERE UserName = 'anna'", "1"},
      {"SELECT count(*) FROM KX_Project_Phase_Members WHERE UserName = 'anna'", "1"},
      {"SELECT count(*) FROM KX_Project_Phase_Part_Members WHERE UserName = 'anna'", "1"}}},
    {"days without working time and days and plans of removed users go",
     "INSERT INTO KX_UserCalendar VALUES ('2026-03-02', 'anna', 0), ('2026-03-03', 'anna', NULL), ('2026-03-04', "
     "'ghost', 480), ('2026-03-05', 'anna', 480);"
     "INSERT INTO KX_PlannedTime VALUES ('2026-03-02', 'ghost', 1, 10, 100, 60), ('2026-03-03', 'lead', 1, 10, 100, "
     "60);",
     {},
     {"<form name="},
     {{"SELECT string_agg(UserName || ' ' || RegDate::date, ',' ORDER BY RegDate) FROM KX_UserCalendar",
       "anna 2026-03-05"},
      {"SELECT string_agg(UserName || ' ' || RegDate::date, ',' ORDER BY RegDate) FROM KX_PlannedTime",
       "lead 2026-03-03"}}},
    {"a customer contact pair whose contact number is above the highest is removed",
     // As one number per pair, (1, 3) would read as (2, 1) when the highest ContactID is 1.
     "INSERT INTO KX_Customer_Contacts (CustomerID, ContactID, LName) VALUES (1, 1, 'A'), (2, 1, 'B');"
     "INSERT INTO KX_ClientContacts (ProjectID, CustomerID, ContactID) VALUES (1, 1, 1), (1, 1, 3);",
     {},
     {},
     {{"SELECT string_agg(ContactID::text, ',') FROM KX_ClientContacts", "1"}}},
};

}  // namespace

// Runs every scenario inside one test, calling SetUp again for each, so that a failing expectation
// is reported with the scenario it belongs to rather than as a separate test.
TEST_F(DbCheckTest, EachFaultBringsItsFormStopOrMend) {
    for (const Scenario& s : kScenarios) {
        // The trace lasts only for this pass of the loop, so each failing expectation below
        // carries the scenario's name.
        SCOPED_TRACE(s.name);
        // Each scenario in a fresh world.
        SetUp();
        // The fault goes in after SetUp has built the small world, so the check sees exactly that
        // world plus this one fault.
        env->sql(s.fault);
        // Only one check runs. A case whose pass stops is judged on the page of that first stop,
        // and the values in after are those left by this single run.
        std::string page = check();
        // Each failing text is streamed after its expectation, so the report shows which of
        // several texts was missing.
        for (const std::string& p : s.present) EXPECT_TRUE(contains(page, p)) << p;
        for (const std::string& a : s.absent) EXPECT_FALSE(contains(page, a)) << a;
        // value gives the result as text, so numbers and dates are compared in printed form, such
        // as "2026-02-01/2026-03-31" built by concat_ws.
        for (const auto& [q, v] : s.after) EXPECT_EQ(value(q), v) << q;
        // The page is complete whether the pass stops or ends.
        EXPECT_TRUE(page.size() >= kPageEnd.size() && page.compare(page.size() - kPageEnd.size(), kPageEnd.size(),
                                                                  kPageEnd) == 0)
            << page.substr(page.size() > 300 ? page.size() - 300 : 0);
    }
}

// In a world with no fault, no form may appear, the closing message must say no choice is needed,
// and the counts row for KX_Project must read 1 and 0.
TEST_F(DbCheckTest, CleanWorldNeedsNoChoiceAndCountsTables) {
    std::string page = check();
    EXPECT_FALSE(contains(page, "<form name="));
    EXPECT_TRUE(contains(page, "<script>setText(\"The check is finished. Nothing needs your choice.\")</script>"));
    // The cells of a counts row are the table, its label, its row count and its count of changed
    // rows, as the two checks here show. Here the one project is left untouched.
    EXPECT_TRUE(contains(page, "<tr class=\"listLine2\"><td>KX_Project</td><td>Project</td><td align=\"right\">1</td>"
                               "<td align=\"right\">0</td></tr>\n"));
    // Members added by the check show as a change.
    env->sql("DELETE FROM KX_Project_Members");
    page = check();
    // After all member rows are removed, the check adds one back, so both the row count and the
    // change count read 1.
    EXPECT_TRUE(contains(page, "<td>KX_Project_Members</td><td>Project members</td><td align=\"right\">1</td>"
                               "<td align=\"right\">1</td>"));
}

// The statements of a full check (counted from the driver manager's trace)
// are as many for a world of one project as for one of many projects,
// users, time rows, extras and plans.
TEST_F(DbCheckTest, StatementsDoNotGrowWithTheData) {
    // The driver manager writes no trace to a long path: a short one of its own.
    std::string trace = "/tmp/kxdbcheck" + std::to_string(getpid()) + ".trace";
    // Returns how many statements one check prepares. Tracing is switched on only around that
    // check: the configuration is written and the workers restarted. Afterwards tracing is
    // switched off and the workers restarted again, so that later checks do not trace.
    auto statements = [&] {
        env->writeFile("odbcinst.ini", "[ODBC]\nTrace = Yes\nTraceFile = " + trace + "\n");
        stopWorkers(env->workDir());  // a worker reads the trace setting when it starts
        // An old trace would be appended to and counted, so it is removed before the traced check.
        std::remove(trace.c_str());
        std::string page = check();
        // Switching tracing off before reading keeps any later worker from writing into the file
        // while it is counted.
        env->writeFile("odbcinst.ini", "");
        stopWorkers(env->workDir());
        // A check that stops at a form prepares fewer statements, so both counts must come from
        // checks that run to the end. The page is printed if one of them does not.
        EXPECT_FALSE(contains(page, "<form name=")) << page;
        std::ifstream in(trace, std::ios::binary);
        // Reads the whole trace at once. If the file was never written, text stays empty and the
        // count is 0, which the last expectation of the test catches.
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::remove(trace.c_str());
        size_t n = 0;
        // Searching again from one past each hit counts every marker exactly once.
        for (size_t at = text.find("[SQLPrepare.c]"); at != std::string::npos; at = text.find("[SQLPrepare.c]", at + 1))
            ++n;
        // Halving assumes the trace writes two markers for each prepared statement; 10 markers
        // give 5 statements.
        return n / 2;
    };
    check();  // the first check mends the world; both counts are of a check that finds it sound
    // The count for the small world of one project, taken once that world is already sound.
    size_t small = statements();
    // Adds 30 active users and projects 2 to 41, each with phase 10 and part 100. It adds a time
    // row for every user, each of 10 days and each of those 40 projects, so 30×10×40 = 12000 rows.
    // It also adds 200 extras spread over the projects, 300 plans and 300 calendar days.
    env->sql("INSERT INTO ELQ_Users (UserName, User_LName) SELECT 'w' || g, 'W' || g FROM generate_series(1, 30) g;"
             "INSERT INTO KX_Users (UserName, User_Role, Active_Status, ResultUnit, UserGroupID) SELECT 'w' || g, 3, 1, "
             "'100', 0 FROM generate_series(1, 30) g;"
             "INSERT INTO KX_Project (ProjectID, Project_Title, ProjectLeader_UserName, ProjectStart, ProjectEnd, State, "
             "ProjectType, CustomerID, DescLanguage, ResultUnit, CostType, PriceType, ProjectGroup, NoOfPayments) SELECT "
             "g, 'P' || g, 'lead', '2026-01-01', '2026-12-31', 2, 1, 1, 'EN', '100', 0, 0, 1, 1 FROM "
             "generate_series(2, 41) g;"
             "INSERT INTO KX_Project_Phase (ProjectID, PhaseID, State, PhaseDescription, Responsible_UserName, "
             "Phase_Order, StartDate, EndDate, CostPerHour, PricePerHour) SELECT g, 10, 1, 'Design', 'lead', 1, "
             "'2026-01-01', '2026-12-31', 0, 0 FROM generate_series(2, 41) g;"
             "INSERT INTO KX_Project_Phase_Part (ProjectID, PhaseID, PartID, State, PartDescription, Part_Order, "
             "Responsible_UserName, StartDate, EndDate, CostPerHour, PricePerHour) SELECT g, 10, 100, 1, 'Sketch', 1, "
             "'lead', '2026-01-01', '2026-12-31', 0, 0 FROM generate_series(2, 41) g;"
             "INSERT INTO NURV_TimeTable (UserName, RegDate, DayPos, RegTime, ProjectID, PhaseID, PartID, TimeTypeID, "
             "ExportStatus, InvoiceStatus, InvoiceBaseNumber, InvoiceNumber) SELECT 'w' || u, DATE '2026-03-01' + d, p, "
             "60, p, 10, 100, 0, 0, 0, 0, 0 FROM generate_series(1, 30) u, generate_series(0, 9) d, "
             "generate_series(2, 41) p;"
             "INSERT INTO NURV_Extra (MKey, ProjectID, PhaseID, PartID, UserName, DelivID, ArtID, Article, Quantity, "
             "Unit, Price, RegDate, ExportStatus, InvoiceStatus, InvoiceBaseNumber, InvoiceNumber) SELECT g, 2 + g % "
             "40, 10, 100, 'w' || (1 + g % 30), 0, 0, 'Taxi', 1, 'pcs', 10, '2026-03-02', 0, 0, 0, 0 FROM "
             "generate_series(1, 200) g;"
             "INSERT INTO KX_PlannedTime SELECT DATE '2026-04-01' + d, 'w' || u, 5, 10, 100, 60 FROM "
             "generate_series(0, 9) d, generate_series(1, 30) u;"
             "INSERT INTO KX_UserCalendar SELECT DATE '2026-04-01' + d, 'w' || u, 480 FROM generate_series(0, 9) d, "
             "generate_series(1, 30) u;");
    check();  // the memberships of the new time rows
    // Each of the 30 new users has time on part 100 of each of the 40 new projects, so the check
    // before must have made 30×40 = 1200 part memberships. This proves the world is large and
    // already sound before the second count.
    EXPECT_EQ(value("SELECT COUNT(*) FROM KX_Project_Phase_Part_Members WHERE UserName LIKE 'w%'"), "1200");
    // Equal counts on the small and large worlds mean no statement is prepared per row, user or
    // project.
    EXPECT_EQ(statements(), small);
    // Guards against a trace that was never written, since two zero counts would also be equal.
    EXPECT_GT(small, 0u);
}

// Two faults at two stages. The role fault stops the pass first, so the customer form may appear
// only once the role is mended through its own action.
TEST_F(DbCheckTest, RepairThenCheckAgainReachesTheNextStage) {
    env->sql("UPDATE KX_Users SET User_Role = 5 WHERE UserName = 'anna';"
             "UPDATE KX_Project SET CustomerID = 99 WHERE ProjectID = 1;");
    // ASSERT ends the test here, because mending the role would prove nothing if the customer form
    // already showed.
    ASSERT_FALSE(contains(check(), "updateProjectCustomers"));
    // Posted as the administrator, with the field names of the role form. Role 3, the role anna
    // holds in the clean world, must be accepted with the done text.
    EXPECT_TRUE(contains(post({{"Action", "updateUserRoles"}, {"UserName", "anna"}, {"UserRole", "3"}}), kDone));
    // The next check now gets past the user roles and stops at the project customers. This shows
    // the post both stored the role and lets the pass go on.
    EXPECT_TRUE(contains(check(), "<form name=\"updateProjectCustomers\""));
}

// Each action is posted by two users who are not administrators. Every answer must be the refusal,
// show no log and no form, and leave both the data and the log file as they were.
TEST_F(DbCheckTest, OnlyAnAdministratorReachesAnyAction) {
    // The log holds the text "SELECT 1", so a page containing that text shows the log was read
    // out.
    env->writeFile("log/KX_sqllog.log", "2026-01-01 10:00:00\tX.cpp  line:1  user:A B\n\t\t\tSELECT 1 \n\n");
    // A fault the check would mend. If a check ran despite the refusal, this null would no longer
    // read 'null'.
    env->sql("UPDATE KX_Users SET TimeFormat = NULL WHERE UserName = 'anna'");
    // A posted action, a query, and the text that query must still return after the refused post.
    struct Post {
        Fields fields;
        std::string query, before;  // state that must stay
    };
    // Ordered by name, the users admin, anna and lead hold roles 1, 3 and 2. A role post that took
    // effect would turn the first aggregate into "1,1,2" for anna or "1,3,1" for lead.
    const std::vector<Post> posts = {
        {{{"Action", "updateUserRoles"}, {"UserName", "<self>"}, {"UserRole", "1"}},
         "SELECT string_agg(User_Role::text, ',' ORDER BY UserName) FROM KX_Users", "1,3,2"},
        {{{"Action", "updateProjectLeaders"}, {"ProjectID", "1"}, {"LeaderName", "<self>"}},
         "SELECT ProjectLeader_UserName FROM KX_Project WHERE ProjectID = 1", "lead"},
        {{{"Action", "checkDatabase"}}, "SELECT coalesce(TimeFormat::text, 'null') FROM KX_Users WHERE UserName = 'anna'",
         "null"},
        {{{"Action", "getErrorLog"}}, "SELECT 1", "1"},
        {{{"Action", "deleteErrorLog"}}, "SELECT 1", "1"},
    };
    // Each pair gives a user's name and the session cookie used to post as that user; the name
    // fills <self>.
    for (const auto& [who, cookie] : {std::pair{"anna", anna}, std::pair{"lead", lead}}) {
        // p is a copy, so filling <self> for anna leaves posts unchanged for lead.
        for (Post p : posts) {
            for (auto& [k, v] : p.fields)
                if (v == "<self>") v = who;
            // fields[0] is the Action in every post here, so the trace names the user and the
            // action.
            SCOPED_TRACE(std::string(who) + " " + p.fields[0].second);
            std::string page = post(p.fields, cookie);
            EXPECT_TRUE(contains(page, kRefused));
            EXPECT_FALSE(contains(page, "SELECT 1")) << "the log is shown";
            EXPECT_FALSE(contains(page, "<form name=\"update")) << "the check ran";
            // The state query must still give the value from before the post.
            EXPECT_EQ(value(p.query), p.before);
            // Even a refused deleteErrorLog must leave the log file in place.
            EXPECT_TRUE(env->fileExists("log/KX_sqllog.log"));
        }
    }
}

// Checks that the log page turns each entry into table rows with its text escaped, and that the
// log is removed only by a post.
TEST_F(DbCheckTest, LogPageRowsAndRemoval) {
    // Two entries, each made of a date, a tab and a header, then tab-indented lines, and an empty
    // line after. The second entry holds markup that must come out escaped.
    const std::string log =
        "2026-01-01 10:00:00\tKX_Info.cpp  line:12  user:Ann Lee\n\t\t\t42P01: no such table\n\t\t\tSELECT * FROM "
        "X \n\n"
        "2026-01-02 11:00:00\tKX_Panel.cpp  line:7  user:Bo Ek\n\t\t\tUPDATE T SET a = '<script>alert(1)</script>' "
        "\n\n";
    env->writeFile("log/KX_sqllog.log", log);
    std::string page = post({{"Action", "getErrorLog"}});
    // Each entry gives one row per text line. The first row carries the date in a nowrap cell, and
    // the others carry &nbsp; in that place. Entries alternate between listLine1 and listLine2.
    // The leading tabs are dropped, the trailing space of the SQL is kept, and quotes and angle
    // brackets become entities.
    const std::string rows =
        "<tr><td class=\"listLine1\" nowrap>2026-01-01 10:00:00</td><td class=\"listLine1\" valign=\"top\">"
        "KX_Info.cpp  line:12  user:Ann Lee</td></tr>"
        "<tr><td class=\"listLine1\">&nbsp;</td><td class=\"listLine1\" valign=\"top\">42P01: no such table</td></tr>"
        "<tr><td class=\"listLine1\">&nbsp;</td><td class=\"listLine1\" valign=\"top\">SELECT * FROM X </td></tr>"
        "<tr><td class=\"listLine2\" nowrap>2026-01-02 11:00:00</td><td class=\"listLine2\" valign=\"top\">"
        "KX_Panel.cpp  line:7  user:Bo Ek</td></tr>"
        "<tr><td class=\"listLine2\">&nbsp;</td><td class=\"listLine2\" valign=\"top\">UPDATE T SET a = "
        "&#39;&lt;script&gt;alert(1)&lt;/script&gt;&#39; </td></tr>\n</table>";
    EXPECT_TRUE(contains(page, rows)) << page;
    // The markup from the log may reach the page only as text, never as a tag.
    EXPECT_FALSE(contains(page, "<script>alert"));

    // Removal only by a post.
    EXPECT_TRUE(env->get("KX_DbCheck", "Action=deleteErrorLog", admin).headers().starts_with("Status: 403"));
    // The refused GET of the delete action must not have removed the log.
    EXPECT_TRUE(env->fileExists("log/KX_sqllog.log"));
    page = post({{"Action", "deleteErrorLog"}});
    EXPECT_FALSE(env->fileExists("log/KX_sqllog.log"));
    // After removal the page shows no entry rows.
    EXPECT_FALSE(contains(page, "listLine1"));
}

// A GET with an empty query string shows the top of the page with the done cell. A post with an
// empty, missing or unknown action is answered with status 400 and no done text.
TEST_F(DbCheckTest, EmptyActionShowsTheTopAndUnknownOneIsRefused) {
    EXPECT_TRUE(contains(env->get("KX_DbCheck", "", admin).body(), "<td> Done.</td>"));
    // A post without an Action (or with an empty one) stores nothing, so it
    // must not answer as done: in the programs whose pages always post one,
    // it is the error answer, and a plain load of the page stays as it is.
    for (const char* program : {"KX_DbCheck", "KX_MonthSheet", "KX_Set_Clients", "KX_Set_Suppliers"}) {
        // The first body has an empty Action. The second has a field but no Action at all.
        for (const std::string& body : {std::string("Action="), std::string("FrameSet=KX")}) {
            kxtest::CgiResult r = env->post(program, body, admin);
            // On failure the raw output follows, so the headers and body are seen together.
            EXPECT_TRUE(r.headers().starts_with("Status: 400")) << program << " " << body << "\n" << r.output;
            EXPECT_FALSE(contains(r.body(), "Done.")) << program;
        }
        // A plain load of each program must not give any 4xx status.
        kxtest::CgiResult page = env->get(program, "", admin);
        EXPECT_FALSE(page.headers().starts_with("Status: 4")) << program << "\n" << page.output;
    }
    // An action the program does not serve does nothing and says so.
    for (const char* action : {"noSuchAction", "<b>x</b>"}) {
        // formBody encodes the field, so the markup arrives as the literal action name.
        kxtest::CgiResult r = env->post("KX_DbCheck", kxtest::formBody({{"Action", action}}), admin);
        EXPECT_TRUE(r.headers().starts_with("Status: 400")) << r.headers();
        EXPECT_FALSE(contains(r.body(), "Done.")) << r.body();
        // The unknown name must not be echoed into the page as live markup.
        EXPECT_FALSE(contains(r.body(), "<b>x")) << r.body();
    }
}
