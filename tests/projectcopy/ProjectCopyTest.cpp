// Copying a project and deleting one, run as the web server runs them.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>

#include "TestSupport.h"

using namespace kxtest;
namespace fs = std::filesystem;
using Fields = std::vector<std::pair<std::string, std::string>>;

namespace {

// Project 900 (lead; mia) of customer 1 with an automatic title. Phase 101
// (started) has part 201 (finished) and the removed part 202; the removed
// phase 102 has part 203. Project 905 is pl2's.
const char* kFixture = R"SQL(
INSERT INTO ELQ_Users (UserName, User_FName, User_LName, Language, Active_Status) VALUES
 ('lead', 'Lena', 'Leader', 'EN', 1), ('pl2', 'Per', 'Lund', 'EN', 1), ('mia', 'Mia', 'Berg', 'EN', 1),
 ('boss', 'Bo', 'Boss', 'EN', 1);
INSERT INTO KX_Users (UserName, User_Role, Active_Status, PlanSavedTime, TimeFormat) VALUES
 ('lead', 2, 1, 0, 1), ('pl2', 2, 1, 0, 1), ('mia', 3, 1, 0, 1), ('boss', 1, 1, 0, 1);
INSERT INTO KX_Customers (CustomerID, Company, Name, Path) VALUES (1, 'Nordic Logistics', 'NOLO', 'NordicLogistics'),
 (2, 'A B C', 'AB C', 'ABC');
INSERT INTO KX_Project (ProjectID, Project_Title, ProjectLeader_UserName, ProjectStart, ProjectEnd, State,
 ProjectType, CustomerID, Description, DescLanguage, CostPerHour, CostType, PlannedCost, RealCost, NoOfPayments,
 ResultUnit, PricePerHour, ContractPrice, PlannedPrice, RealPrice, ProjectGroup, ProjectID2, OrderNumber, PriceType,
 ProjectPath, PlanSavedTime) VALUES
 (900, 'NOLO26007_00_New_site', 'lead', '2026-03-01', '2026-03-31', 2, 1, 1, 'The site', 'EN', 500, 4, 1000, 2000, 2,
  '200', 900, 50000, 3000, 4000, 1, 'X-1', 'PO-1', 3, 'P:/prod/NordicLogistics/Agreements/NOLO26007_00_New_site', 99),
 (905, 'Other work', 'pl2', '2026-01-01', '2026-12-31', 1, 1, 1, '', 'EN', 0, 4, 0, 0, 1, '200', 0, 0, 0, 0, 1, '',
  '', 1, '', 0);
INSERT INTO KX_Project_Members (ProjectID, UserName) VALUES (900, 'lead'), (900, 'mia'), (905, 'pl2');
INSERT INTO KX_Project_Phase (ProjectID, PhaseID, State, PhaseDescription, Responsible_UserName, Phase_Order,
 StartDate, EndDate, CostPerHour, PricePerHour) VALUES
 (900, 101, 2, 'Design it', 'lead', 1, '2026-03-01', '2026-03-15', 10, 20),
 (900, 102, 0, 'Gone', 'mia', 2, '2026-03-16', '2026-03-31', 0, 0);
INSERT INTO KX_Project_Phase_Part (ProjectID, PhaseID, PartID, State, PartDescription, Part_Order,
 Responsible_UserName, StartDate, EndDate, CostPerHour, PricePerHour) VALUES
 (900, 101, 201, 3, 'Sketch', 1, 'mia', '2026-03-02', '2026-03-06', 1, 2),
 (900, 101, 202, 0, 'Removed', 2, 'mia', '2026-03-09', '2026-03-13', 0, 0),
 (900, 102, 203, 1, 'Under a removed phase', 1, 'mia', '2026-03-16', '2026-03-31', 0, 0);
INSERT INTO KX_Project_Phase_Members (ProjectID, PhaseID, UserName) VALUES (900, 101, 'mia'), (900, 102, 'mia');
INSERT INTO KX_Project_Phase_Part_Members (ProjectID, PhaseID, PartID, UserName, StartDate, EndDate) VALUES
 (900, 101, 201, 'mia', '2026-03-02', '2026-03-06'), (900, 101, 202, 'mia', '2026-03-09', '2026-03-13'),
 (900, 102, 203, 'mia', '2026-03-16', '2026-03-20');
INSERT INTO KX_PlannedTime (RegDate, UserName, ProjectID, PhaseID, PartID, PlannedTime) VALUES
 ('2026-03-02', 'mia', 900, 101, 201, 240), ('2026-03-03', 'mia', 900, 101, 201, 120),
 ('2026-03-09', 'mia', 900, 101, 202, 60), ('2026-03-16', 'mia', 900, 102, 203, 30);
)SQL";

const std::string kRefused = "The operation failed";

class ProjectCopyTest : public ::testing::Test {
protected:
    ProjectCopyTest() : env("projectcopy") { env.sql(kFixture); }

    std::string rows(const std::string& query) const {
        std::string out;
        for (const std::string& r : env.rows(query)) out += r + "\n";
        return out;
    }
    std::string value(const std::string& q) const { return env.value(q); }
    std::string cookie(const std::string& user) {
        return env.login(user, std::stoi(value("SELECT User_Role FROM KX_Users WHERE UserName = '" + user + "'")));
    }
    CgiResult send(const std::string& program, const Fields& fields, const std::string& user,
                   const std::string& method = "POST", const std::string& now = "") {
        CgiRequest r;
        r.method = method;
        if (method == "POST") {
            r.contentType = "application/x-www-form-urlencoded";
            r.body = formBody(fields);
        } else {
            r.query = formBody(fields);
        }
        r.cookie = cookie(user);
        if (!now.empty()) r.env = {{"LD_PRELOAD", KX_FAKECLOCK}, {"KX_FAKE_NOW", now}};
        return env.run(program, r);
    }
    CgiResult copy(const std::string& user, const Fields& extra, const std::string& now = "") {
        Fields f = {{"Search", "Copy"}, {"FromProjectID", "900"}};
        f.insert(f.end(), extra.begin(), extra.end());
        return send("KX_ProjectClone", f, user, "POST", now);
    }
    // Automatic titles with a fresh folder root.
    std::string autoTitles() {
        std::string root = env.path("prod");
        fs::remove_all(root);
        fs::create_directories(root);
        env.sql("UPDATE KX_Settings SET SettingValue = CASE SettingName WHEN 'AutoTitle_on' THEN '1' "
                "WHEN 'AutoTitle_year' THEN '" + std::to_string(year()) + "' WHEN 'AutoTitle_number' THEN '7' "
                "WHEN 'ProductionPath_Server' THEN '" + root + "' WHEN 'ProductionPath_User' THEN 'P:/prod' "
                "ELSE SettingValue END");
        return root;
    }
    static int year() {
        std::time_t now = std::time(nullptr);
        std::tm t{};
        localtime_r(&now, &t);
        return t.tm_year + 1900;
    }
    std::string series() const {
        return value("SELECT string_agg(SettingValue, '/' ORDER BY SettingName) FROM KX_Settings WHERE SettingName IN "
                     "('AutoTitle_year', 'AutoTitle_number')");
    }
    // Every row of a project in the tables a copy writes, without the ProjectID.
    std::string projectRows(int id, bool withDates) const {
        std::string p = std::to_string(id);
        std::string d = withDates ? "StartDate, EndDate" : "0, 0";
        return rows("SELECT 'phase', PhaseID, 0, '', State, PhaseDescription, Responsible_UserName, Phase_Order, " + d +
                    ", CostPerHour, PricePerHour FROM KX_Project_Phase WHERE ProjectID = " + p +
                    " UNION ALL SELECT 'part', PhaseID, PartID, '', State, PartDescription, Responsible_UserName, "
                    "Part_Order, " + d + ", CostPerHour, PricePerHour FROM KX_Project_Phase_Part WHERE ProjectID = " +
                    p + " UNION ALL SELECT 'member', 0, 0, UserName, 0, '', '', 0, NULL, NULL, 0, 0 FROM "
                    "KX_Project_Members WHERE ProjectID = " + p +
                    " UNION ALL SELECT 'phasemember', PhaseID, 0, UserName, 0, '', '', 0, NULL, NULL, 0, 0 FROM "
                    "KX_Project_Phase_Members WHERE ProjectID = " + p +
                    " UNION ALL SELECT 'assigned', PhaseID, PartID, UserName, 0, '', '', 0, " + d +
                    ", 0, 0 FROM KX_Project_Phase_Part_Members WHERE ProjectID = " + p +
                    " UNION ALL SELECT 'plan', PhaseID, PartID, UserName, PlannedTime, '', '', 0, RegDate, NULL, 0, 0 "
                    "FROM KX_PlannedTime WHERE ProjectID = " + p + " ORDER BY 1, 2, 3, 4, 9");
    }
    std::string everything() const {
        return rows("SELECT ProjectID, Project_Title, ProjectPath FROM KX_Project ORDER BY 1") +
               projectRows(906, true) + series();
    }

    TestEnv env;
};

// With the plan the copy keeps every date; only active phases, active parts
// of copied phases and their members, assignments and plan rows come along.
TEST_F(ProjectCopyTest, CopyWithThePlanKeepsDatesAndTakesOnlyActiveStructure) {
    CgiResult r = copy("lead", {{"CopyPlannedTime", "1"}});
    EXPECT_EQ(r.output, "Location: KX_ProjectCard.exe?ReloadUpper=1&ProjectID=906&Error=0\n\n");
    EXPECT_EQ(rows("SELECT Project_Title, ProjectLeader_UserName, ProjectStart, ProjectEnd, State, ProjectType, "
                   "CustomerID, Description, DescLanguage, CostPerHour, CostType, PlannedCost, RealCost, NoOfPayments, "
                   "ResultUnit, PricePerHour, ContractPrice, PlannedPrice, RealPrice, ProjectGroup, ProjectID2, "
                   "OrderNumber, PriceType, ProjectPath, PlanSavedTime FROM KX_Project WHERE ProjectID = 906"),
              "Copy of NOLO26007_00_New_site|lead|2026-03-01 00:00:00|2026-03-31 00:00:00|0|1|1|The site|EN|500|4|0|0|2|"
              "200|900|50000|0|0|1|X-1|PO-1|3||0\n");
    EXPECT_EQ(projectRows(906, true),
              "assigned|101|201|mia|0|||0|2026-03-02 00:00:00|2026-03-06 00:00:00|0|0\n"
              "member|0|0|lead|0|||0|||0|0\nmember|0|0|mia|0|||0|||0|0\n"
              "part|101|201||1|Sketch|mia|1|2026-03-02 00:00:00|2026-03-06 00:00:00|1|2\n"
              "phase|101|0||1|Design it|lead|1|2026-03-01 00:00:00|2026-03-15 00:00:00|10|20\n"
              "phasemember|101|0|mia|0|||0|||0|0\n"
              "plan|101|201|mia|240|||0|2026-03-02 00:00:00||0|0\nplan|101|201|mia|120|||0|2026-03-03 00:00:00||0|0\n");
    // The copy has its own document root.
    EXPECT_EQ(rows("SELECT FolderName || ':' || FolderAttribute FROM KX_Folders WHERE ParentID = 0 AND ProjectID = 906"),
              ":3\n");
}

// The copy becomes the current project: its head page has the project
// administration navigation list it (copies are inactive, status 0) with its
// menu and phases, and the current-project frame finds it, so that the
// menu's entries (delete among them) act on the copy, not on the original.
TEST_F(ProjectCopyTest, TheCopyBecomesTheCurrentProjectOfTheNavigation) {
    env.sql("INSERT INTO KX_LastProjects (UserName, ProjectID, LastEdited) VALUES ('lead', 900, now() - "
            "interval '1 hour')");
    CgiResult r = copy("lead", {});
    ASSERT_EQ(r.location(), "KX_ProjectCard.exe?ReloadUpper=1&ProjectID=906&Error=0") << r.output;
    EXPECT_EQ(rows("SELECT ProjectID FROM KX_LastProjects WHERE UserName = 'lead' ORDER BY LastEdited DESC"),
              "906\n900\n");

    std::string head = send("KX_ProjectCard", {{"ReloadUpper", "1"}, {"ProjectID", "906"}, {"Error", "0"}}, "lead",
                            "GET").body();
    EXPECT_TRUE(contains(head, "var reloadUpper = 1;")) << head;
    EXPECT_TRUE(contains(head, "var projectId = 906;"));
    EXPECT_TRUE(contains(head, "var projectState = 0;"));
    EXPECT_TRUE(contains(head, "loadNav('KX_Browse.exe?ProjectAdm=ProjectAdm&ProjectID=' + projectId + "
                               "'&StatusID=' + projectState"));

    // The navigation the head page loads, the menu of its phase frame and
    // the current project.
    std::string nav = send("KX_Browse", {{"ProjectAdm", "ProjectAdm"}, {"ProjectID", "906"}, {"StatusID", "0"}},
                           "lead", "GET").body();
    EXPECT_TRUE(contains(nav, "var requestedProject = 906;")) << nav;
    EXPECT_TRUE(contains(nav, "<option value=\"906\" selected")) << nav;
    std::string menu = send("KX_BrowseStages", {{"ProjectAdm", "ProjectAdm"}, {"ProjectID", "906"}}, "lead", "GET")
                           .body();
    EXPECT_TRUE(contains(menu, "var projectId = 906;")) << menu;
    EXPECT_TRUE(contains(menu, "ConfirmDelete=1"));
    std::string current = send("KX_Panel", {{"Nere", "Nere"}, {"LoadProject", "1"}}, "lead", "GET").body();
    EXPECT_TRUE(contains(current, "var projectId = 906;")) << current;
    EXPECT_TRUE(contains(current, "Copy of NOLO26007_00_New_site"));

    // A refused copy changes no current project.
    copy("mia", {});
    EXPECT_EQ(value("SELECT COUNT(*) FROM KX_LastProjects WHERE UserName = 'mia'"), "0");
}

// Without the plan every date is today at midnight and no plan row comes.
TEST_F(ProjectCopyTest, CopyWithoutThePlanStartsToday) {
    CgiResult r = copy("boss", {}, "1773930000");  // 2026-03-19 14:20 UTC
    EXPECT_EQ(r.location(), "KX_ProjectCard.exe?ReloadUpper=1&ProjectID=906&Error=0");
    EXPECT_EQ(value("SELECT ProjectLeader_UserName || ProjectStart || '/' || ProjectEnd FROM KX_Project WHERE "
                    "ProjectID = 906"),
              "boss2026-03-19 00:00:00/2026-03-19 00:00:00");
    EXPECT_EQ(rows("SELECT DISTINCT StartDate, EndDate FROM KX_Project_Phase WHERE ProjectID = 906 UNION SELECT "
                   "StartDate, EndDate FROM KX_Project_Phase_Part WHERE ProjectID = 906 UNION SELECT StartDate, "
                   "EndDate FROM KX_Project_Phase_Part_Members WHERE ProjectID = 906"),
              "2026-03-19 00:00:00|2026-03-19 00:00:00\n");
    EXPECT_EQ(value("SELECT COUNT(*) FROM KX_PlannedTime WHERE ProjectID = 906"), "0");
}

// The number group is the first "_dd_"; the new number is one above the
// series' highest, the prefix compared literally; folders go next to the
// source's and the series advances.
TEST_F(ProjectCopyTest, AutomaticTitlesNumberTheSeriesAndMakeFolders) {
    std::string root = autoTitles();
    struct Case {
        std::string others;  // further titles in the table
        std::string posted, expected;
        int customer;
        std::string sourcePath, folder;  // the source's ProjectPath, the copy's folder below the root
    } cases[] = {
        {"NOLO26007_01_New_site,NOLO26007X07_x,NOLO26007%_09_x", "NOLO26007_00_New_site", "NOLO26007_02_New_site", 1,
         "P:/prod/NordicLogistics/Agreements/NOLO26007_00_New_site", "NordicLogistics/Agreements/"},
        {"NOLO26007_02_Old", "NOLO26007_00_Again", "NOLO26007_03_Again", 1,
         "P:/prod/NordicLogistics/Agreements/NOLO26007_00_New_site", "NordicLogistics/Agreements/"},
        // The head form made "AB_C..." of the short name "AB C".
        {"AB_C26003_00_Short_name", "AB_C26003_00_Short_name", "AB_C26003_01_Short_name", 2, "", "ABC/"},
        {"", "No number group", "Copy of No number group", 1, "Agreements/x", "NordicLogistics/Agreements/"},
    };
    int number = 7, other = 800;
    for (const Case& c : cases) {
        for (size_t from = 0; from < c.others.size();) {
            size_t comma = c.others.find(',', from);
            std::string t = c.others.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
            env.sql("INSERT INTO KX_Project (ProjectID, Project_Title) VALUES (" + std::to_string(other++) + ", '" + t +
                    "')");
            from = comma == std::string::npos ? c.others.size() : comma + 1;
        }
        env.sql("UPDATE KX_Project SET CustomerID = " + std::to_string(c.customer) + ", ProjectPath = '" +
                c.sourcePath + "' WHERE ProjectID = 900");
        int id = std::stoi(value("SELECT MAX(ProjectID) FROM KX_Project")) + 1;
        CgiResult r = copy("lead", {{"Project_Title", c.posted}});
        EXPECT_EQ(r.location(), "KX_ProjectCard.exe?ReloadUpper=1&ProjectID=" + std::to_string(id) + "&Error=0")
            << c.posted << r.output;
        EXPECT_EQ(value("SELECT Project_Title || '#' || ProjectPath FROM KX_Project WHERE ProjectID = " +
                        std::to_string(id)),
                  c.expected + "#P:/prod/" + c.folder + c.expected);
        for (const char* sub : {"Documents", "Drawings", "Reports"})
            EXPECT_TRUE(fs::is_directory(root + "/" + c.folder + c.expected + "/" + sub)) << c.expected << sub;
        EXPECT_EQ(series(), std::to_string(++number) + "/" + std::to_string(year()));
    }
}

// Each refused or failed copy leaves no row, folder or step of the series.
TEST_F(ProjectCopyTest, RefusedAndFailedCopiesLeaveNothing) {
    std::string root = autoTitles();
    std::string before = everything();
    struct Case {
        const char* user;
        Fields fields;
        const char* message;
        const char* sql;  // run before, undone after
        const char* undo;
    } cases[] = {
        {"lead", {{"Project_Title", "../../x_00_y"}}, "not created error=22", "", ""},
        {"lead", {{"Project_Title", "a/b_00_c"}}, "not created error=22", "", ""},
        {"mia", {{"Project_Title", "NOLO26007_00_x"}}, kRefused.c_str(), "", ""},
        {"pl2", {{"Project_Title", "NOLO26007_00_x"}}, kRefused.c_str(), "", ""},
        {"lead", {{"Project_Title", "NOLO26007_00_x"}, {"CopyPlannedTime", "1"}}, "could not be copied",
         "CREATE FUNCTION refuse_plan() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RAISE EXCEPTION 'no plan'; END $$;"
         "CREATE TRIGGER refuse_plan BEFORE INSERT ON KX_PlannedTime FOR EACH ROW EXECUTE FUNCTION refuse_plan();",
         "DROP TRIGGER refuse_plan ON KX_PlannedTime; DROP FUNCTION refuse_plan();"},
        {"lead", {{"Project_Title", "NOLO26007_00_x"}}, "The customer has no folder path: Nordic Logistics",
         "UPDATE KX_Customers SET Path = '' WHERE CustomerID = 1", "UPDATE KX_Customers SET Path = 'NordicLogistics'"},
        {"lead", {{"Project_Title", "NOLO26007_00_x"}}, "ProjectPath in table KX_Project is probobly empty",
         "UPDATE KX_Project SET ProjectPath = 'P:/prod//x' WHERE ProjectID = 900",
         "UPDATE KX_Project SET ProjectPath = 'P:/prod/NordicLogistics/Agreements/NOLO26007_00_New_site' WHERE "
         "ProjectID = 900"},
    };
    for (const Case& c : cases) {
        if (*c.sql) env.sql(c.sql);
        CgiResult r = copy(c.user, c.fields);
        if (*c.undo) env.sql(c.undo);
        EXPECT_EQ(r.location(), "") << c.message;
        EXPECT_TRUE(contains(r.body(), c.message)) << c.message << "\n" << r.body();
        EXPECT_TRUE(contains(r.body(), "name=\"FromProjectID\"")) << c.message;
        EXPECT_EQ(everything(), before) << c.message;
        EXPECT_TRUE(fs::is_empty(root)) << c.message;
    }
    EXPECT_FALSE(fs::exists(env.path("x_00_y")));

    // Only Search=Copy copies, and only by post: the choice page asked for
    // by GET or by a post without it copies nothing.
    for (const auto& [search, method] : std::vector<std::pair<std::string, std::string>>{
             {"", "GET"}, {"", "POST"}, {"Search", "POST"}, {"ChangeName", "POST"}}) {
        CgiResult page = send("KX_ProjectClone", {{"Search", search}, {"FromProjectID", "900"}}, "lead", method);
        EXPECT_TRUE(contains(page.body(), "name=\"FromProjectID\"")) << search << method;
        EXPECT_EQ(everything(), before) << search << method;
    }
    CgiResult get = send("KX_ProjectClone", {{"Search", "Copy"}, {"FromProjectID", "900"}}, "lead", "GET");
    EXPECT_TRUE(contains(get.output, "Status: 403")) << get.output;
    EXPECT_EQ(everything(), before);
}

// Every field of a copy is read strictly; a bad one, a source that does not
// exist or a title a project has already (the form sent twice) copies
// nothing.
TEST_F(ProjectCopyTest, BadFieldsAndASecondSubmitCopyNothing) {
    CgiResult first = copy("boss", {{"CopyPlannedTime", "1"}});
    EXPECT_EQ(first.location(), "KX_ProjectCard.exe?ReloadUpper=1&ProjectID=906&Error=0") << first.output;
    std::string before = everything() + rows("SELECT ProjectID, Project_Title FROM KX_Project ORDER BY 1");
    const std::string failed = "The project could not be copied. Nothing was changed. ";
    struct Case {
        Fields fields;
        std::string message;
    } cases[] = {
        {{{"CopyPlannedTime", "1"}}, "A project with this title exists already. Nothing was copied."},
        {{{"FromProjectID", "900x"}}, failed + "Project to copy: is not a valid value."},
        {{{"FromProjectID", "-900"}}, failed + "Project to copy: is outside the allowed values."},
        {{{"FromProjectID", "4711"}}, "The item was not found. Nothing was changed."},
        {{{"CopyPlannedTime", "2"}}, failed + "Copy the dates and the plan: is outside the allowed values."},
        {{{"CopyPlannedTime", "1'"}}, failed + "Copy the dates and the plan: is outside the allowed values."},
    };
    for (const Case& c : cases) {
        Fields f = {{"Search", "Copy"}};
        bool from = false;
        for (const auto& field : c.fields) from = from || field.first == "FromProjectID";
        if (!from) f.push_back({"FromProjectID", "900"});
        f.insert(f.end(), c.fields.begin(), c.fields.end());
        CgiResult r = send("KX_ProjectClone", f, "boss");
        EXPECT_EQ(r.location(), "") << c.message;
        EXPECT_TRUE(contains(r.body(), c.message)) << c.message << "\n" << r.body();
        EXPECT_TRUE(contains(r.body(), "<select name=\"FromProjectID\">")) << c.message;
        EXPECT_EQ(everything() + rows("SELECT ProjectID, Project_Title FROM KX_Project ORDER BY 1"), before)
            << c.message;
    }

    // With automatic titles the title page posts the title: it is required,
    // a plain line of at most 149 characters, kept on the page when refused.
    std::string root = autoTitles();
    std::string series0 = series();
    for (const auto& [title, message] : std::vector<std::pair<std::string, std::string>>{
             {"", "Title of the copy: is missing."},
             {"NOLO26007_00_a\tb\x01", "Title of the copy: is not a valid value."},
             {std::string("NOLO26007_00_\xE5\xE4\xF6\xE9") + std::string(133, 'x'),
              "Title of the copy: is outside the allowed values."}}) {
        CgiResult r = copy("lead", {{"Project_Title", title}});
        EXPECT_EQ(r.location(), "") << message;
        EXPECT_TRUE(contains(r.body(), failed + message)) << message << "\n" << r.body();
        EXPECT_TRUE(contains(r.body(), "name=\"Project_Title\" value=\"")) << message;
        if (title.size() > 100) {
            EXPECT_TRUE(contains(r.body(), "value=\"" + title + "\"")) << message;
        }
        EXPECT_EQ(series(), series0) << message;
        EXPECT_TRUE(fs::is_empty(root)) << message;
    }
}

// The copy's title is taken when a project has it in any case of its
// letters, those beyond A to Z too.
TEST_F(ProjectCopyTest, ATitleTakenInAnotherCaseCopiesNothing) {
    env.sql("UPDATE KX_Project SET Project_Title = '\xC3\x98rsted \xC3\xA9tage' WHERE ProjectID = 900;"
            "INSERT INTO KX_Project (ProjectID, Project_Title) VALUES (801, ' COPY OF \xC3\xB8RSTED \xC3\x89TAGE')");
    std::string before = everything() + rows("SELECT ProjectID, Project_Title FROM KX_Project ORDER BY 1");
    CgiResult r = copy("boss", {});
    EXPECT_TRUE(contains(r.body(), "A project with this title exists already. Nothing was copied.")) << r.output;
    EXPECT_EQ(everything() + rows("SELECT ProjectID, Project_Title FROM KX_Project ORDER BY 1"), before);
}

TEST_F(ProjectCopyTest, ChoicePagesOfferOnlyProjectsTheUserMayCopy) {
    CgiResult lead = send("KX_ProjectClone", {{"Search", "Search"}}, "lead", "GET");
    EXPECT_TRUE(contains(lead.output, "Content-type: text/html"));
    EXPECT_TRUE(contains(lead.body(), "value=\"900\"")) << lead.body();
    EXPECT_FALSE(contains(lead.body(), "value=\"905\""));
    CgiResult boss = send("KX_ProjectClone", {{"Search", "Search"}}, "boss", "GET");
    EXPECT_TRUE(contains(boss.body(), "value=\"905\""));

    autoTitles();
    env.sql("UPDATE KX_Project SET Project_Title = 'A <b>\"bold\"</b> title' WHERE ProjectID = 900");
    CgiResult name = send("KX_ProjectClone", {{"Search", "ChangeName"}, {"FromProjectID", "900"}}, "lead", "GET");
    EXPECT_TRUE(contains(name.body(), "value=\"A &lt;b&gt;&#34;bold&#34;&lt;/b&gt; title\"")) << name.body();
}

class ProjectRemoveTest : public ProjectCopyTest {
protected:
    ProjectRemoveTest() {
        env.sql("INSERT INTO KX_Folders (ProjectID, FolderID, FolderName, ParentID, FolderAttribute) VALUES "
                "(900, 5, 'Root', 0, 0), (905, 6, 'Root', 0, 0);"
                "INSERT INTO KX_FolderClosed (FolderID, UserName) VALUES (5, 'mia'), (6, 'pl2');"
                "INSERT INTO KX_ClientContacts (ProjectID, CustomerID, ContactID) VALUES (900, 1, 1), (905, 1, 1);"
                "INSERT INTO KX_LastProjects (UserName, ProjectID, LastEdited) VALUES ('lead', 900, now()), "
                "('pl2', 905, now());"
                "INSERT INTO KX_PlannedTime (RegDate, UserName, ProjectID, PhaseID, PartID, PlannedTime) VALUES "
                "('2026-01-05', 'pl2', 905, 1, 1, 45);");
        // Time registered on 900 and deleted again leaves a row of zeros
        // among the minutes per part (each statement commits on its own).
        env.sql("INSERT INTO NURV_TimeTable (UserName, RegDate, DayPos, RegTime, ProjectID, PhaseID, PartID) VALUES "
                "('mia', '2026-03-02', 1, 60, 900, 101, 299)");
        env.sql("DELETE FROM NURV_TimeTable");
    }
    CgiResult remove(const std::string& user, int id = 900, const std::string& method = "POST",
                     const std::string& action = "deleteProject") {
        return send("KX_ProjectRemove", {{"Action", action}, {"ProjectID", std::to_string(id)}}, user, method);
    }
    // Every row that names project 900 or its folder 5.
    std::string rowsOf900() const {
        std::string out;
        for (const char* table : {"KX_Project", "KX_Project_Members", "KX_Project_Phase_Members",
                                  "KX_Project_Phase_Part_Members", "KX_Project_Phase", "KX_Project_Phase_Part",
                                  "KX_LastProjects", "KX_Folders", "KX_PlannedTime", "KX_ClientContacts",
                                  "KX_PartMinutes"})
            out += std::string(table) + ":" + value(std::string("SELECT COUNT(*) FROM ") + table +
                                                    " WHERE ProjectID = 900") + " ";
        return out + "closed:" + value("SELECT COUNT(*) FROM KX_FolderClosed WHERE FolderID = 5");
    }
};

// Whatever is booked on the project, or any document, keeps every row; a
// check that cannot run refuses too.
TEST_F(ProjectRemoveTest, BookedProjectsAndDocumentsAreKept) {
    struct Case {
        const char* name;
        const char* sql;
        const char* undo;
        const char* message;
    } cases[] = {
        {"time row",
         "INSERT INTO NURV_TimeTable (UserName, RegDate, DayPos, RegTime, ProjectID, PhaseID, PartID) VALUES "
         "('mia', '2026-03-02', 1, 60, 900, 101, 201)",
         "DELETE FROM NURV_TimeTable", "registered time, extras or invoices"},
        {"extra", "INSERT INTO NURV_Extra (MKey, ProjectID, PhaseID, PartID, UserName) VALUES (1, 900, 101, 201, 'mia')",
         "DELETE FROM NURV_Extra", "registered time, extras or invoices"},
        {"second folder", "INSERT INTO KX_Folders (ProjectID, FolderID, FolderName, ParentID) VALUES (900, 7, 'Sub', 5)",
         "DELETE FROM KX_Folders WHERE FolderID = 7", "has documents"},
        {"file in the root", "INSERT INTO KX_FolderContent (FolderID, ContentID, ContentName) VALUES (5, 1, 'a.txt')",
         "DELETE FROM KX_FolderContent", "has documents"},
        {"invoice base", "INSERT INTO KX_BillingBase_Header (InvoiceBaseNumber, ProjectID) VALUES (1, 900)",
         "DELETE FROM KX_BillingBase_Header", "registered time, extras or invoices"},
        {"invoice", "INSERT INTO KX_Billing_Header (InvoiceNumber, ProjectID) VALUES (1, 900)",
         "DELETE FROM KX_Billing_Header", "registered time, extras or invoices"},
        {"failed check", "ALTER TABLE NURV_Extra RENAME TO nurv_extra_away", "ALTER TABLE nurv_extra_away RENAME TO "
         "NURV_Extra", kRefused.c_str()},
    };
    std::string before = rowsOf900();
    for (const Case& c : cases) {
        env.sql(c.sql);
        CgiResult r = remove("lead");
        env.sql(c.undo);
        EXPECT_TRUE(contains(r.body(), c.message)) << c.name << "\n" << r.body();
        EXPECT_TRUE(contains(r.body(), "NOLO26007_00_New_site")) << c.name;
        EXPECT_EQ(rowsOf900(), before) << c.name;
    }
    // Neither a member, another leader, a request that does not post nor a
    // post without the form's action deletes.
    struct Attempt {
        const char* user;
        const char* method;
        const char* action;
        // Of the request flow: a write by GET or by a user who leads another
        // project is refused, a request without the action unknown.
        const char* status;
    } attempts[] = {
        {"mia", "POST", "deleteProject", "Status: 403"},
        {"pl2", "POST", "deleteProject", "Status: 403"},
        {"lead", "GET", "deleteProject", "Status: 403"},
        {"lead", "GET", "", "Status: 400"},
        {"lead", "POST", "", "Status: 400"},
    };
    for (const Attempt& a : attempts) {
        CgiResult r = remove(a.user, 900, a.method, a.action);
        std::string what = std::string(a.user) + " " + a.method + " " + a.action;
        EXPECT_TRUE(contains(r.body(), kRefused)) << what;
        EXPECT_TRUE(r.output.starts_with(a.status)) << what << "\n" << r.output.substr(0, 200);
        EXPECT_EQ(rowsOf900(), before) << what;
    }
}

// A free project goes from every table; its empty document directory goes,
// the production folder and other projects' rows stay.
TEST_F(ProjectRemoveTest, FreeProjectGoesWithItsEmptyDocumentDirectory) {
    fs::create_directories(env.path("docs/900/5"));
    fs::create_directories(env.path("docs/905/6"));
    fs::create_directories(env.path("prod/NordicLogistics/Agreements/NOLO26007_00_New_site"));
    // Planned minutes on three parts and a part whose time was deleted.
    EXPECT_EQ(rows("SELECT PhaseID, PartID, RegTime, PlannedTime FROM KX_PartMinutes WHERE ProjectID = 900 "
                   "ORDER BY 1, 2"),
              "101|201|0|360\n101|202|0|60\n101|299|0|0\n102|203|0|30\n");
    CgiResult r = remove("lead");
    EXPECT_TRUE(contains(r.body(), "The project has been deleted.")) << r.body();
    EXPECT_TRUE(contains(r.body(), "NOLO26007_00_New_site"));
    // The minutes per part go with the project, in the same transaction:
    // nothing of it waits to be added at commit, other projects keep theirs.
    EXPECT_EQ(rowsOf900(),
              "KX_Project:0 KX_Project_Members:0 KX_Project_Phase_Members:0 KX_Project_Phase_Part_Members:0 "
              "KX_Project_Phase:0 KX_Project_Phase_Part:0 KX_LastProjects:0 KX_Folders:0 KX_PlannedTime:0 "
              "KX_ClientContacts:0 KX_PartMinutes:0 closed:0");
    EXPECT_EQ(value("SELECT COUNT(*) FROM KX_PartMinutesPending"), "0");
    EXPECT_EQ(rows("SELECT ProjectID, PhaseID, PartID, RegTime, PlannedTime FROM KX_PartMinutes"), "905|1|1|0|45\n");
    EXPECT_EQ(rows("SELECT 'p', ProjectID FROM KX_Project UNION ALL SELECT 'f', FolderID FROM KX_Folders WHERE "
                   "ProjectID = 905 UNION ALL SELECT 'c', FolderID FROM KX_FolderClosed WHERE FolderID = 6 "
                   "ORDER BY 1, 2"),
              "c|6\nf|6\np|905\n");
    EXPECT_FALSE(fs::exists(env.path("docs/900")));
    EXPECT_TRUE(fs::is_directory(env.path("docs/905/6")));
    EXPECT_TRUE(fs::is_directory(env.path("prod/NordicLogistics/Agreements/NOLO26007_00_New_site")));

    // A stray file in a deleted project's directory is kept.
    fs::create_directories(env.path("docs/905/6"));
    env.writeFile("docs/905/6/stray.txt", "x");
    remove("pl2", 905);
    EXPECT_EQ(value("SELECT COUNT(*) FROM KX_Project WHERE ProjectID = 905"), "0");
    EXPECT_EQ(value("SELECT COUNT(*) FROM KX_PartMinutes"), "0");
    EXPECT_TRUE(fs::exists(env.path("docs/905/6/stray.txt")));
    EXPECT_TRUE(contains(env.readFile("log/logfile.log"), "stray.txt"));
}

// A project that does not exist, or an id that is no number, deletes
// nothing and says so.
TEST_F(ProjectRemoveTest, UnknownOrMalformedProjectsDeleteNothing) {
    auto everything = [&] {
        return rowsOf900() + value("SELECT md5(string_agg(t::text, '|' ORDER BY t::text)) FROM KX_Project t");
    };
    std::string before = everything();
    struct Case {
        const char* id;
        const char* message;
    } cases[] = {
        {"4711", "The item was not found. Nothing was changed."},
        {"900x", "Project: is not a valid value."},
        {"900' OR '1'='1", "Project: is not a valid value."},
        {"", "Project: is missing."},
        {"99999999999", "Project: is outside the allowed values."},
    };
    for (const Case& c : cases) {
        CgiResult r = send("KX_ProjectRemove", {{"Action", "deleteProject"}, {"ProjectID", c.id}}, "boss");
        EXPECT_TRUE(contains(r.body(), c.message)) << c.id << "\n" << r.body();
        EXPECT_FALSE(contains(r.body(), "The project has been deleted.")) << c.id;
        EXPECT_EQ(everything(), before) << c.id;
    }
}

}  // namespace
