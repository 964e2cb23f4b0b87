// The project head form, its save, the price pages, the project summary and
// the customer projects page, run as the web server runs them against the
// demo data.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>

#include "HtmlForms.h"
#include "TestSupport.h"

using namespace kxtest;
namespace fs = std::filesystem;

namespace {

int currentYear() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local.tm_year + 1900;
}

std::string dayText(std::time_t t) {
    std::tm local{};
    localtime_r(&t, &local);
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y-%m-%d", &local);
    return buf;
}

using Fields = std::vector<std::pair<std::string, std::string>>;

class ProjectCardTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { env = std::make_unique<TestEnv>("projectcard", true); }
    static void TearDownTestSuite() {
        env.reset();
    }
    static std::unique_ptr<TestEnv> env;

    std::string as(const std::string& user, int role = 3) { return env->login(user, role); }
    CgiResult card(const Fields& fields, const std::string& cookie) {
        return env->post("KX_ProjectCard", formBody(fields), cookie);
    }
    std::string value(const std::string& query) { return env->value(query); }
    // The fields with the stamp and base of the stamped form of the page
    // that query shows, as a save from that page posts them.
    Fields stamped(const std::string& query, Fields fields, const std::string& cookie) {
        for (const HtmlForm& f : parseForms(env->get("KX_ProjectCard", query, cookie).body()))
            for (const auto& [name, v] : f.fields)
                if (name == "RowStamp" || name == "RowStampBase") fields.push_back({name, v});
        return fields;
    }

    // A fresh folder root and automatic titles with the series at year/number.
    std::string autoTitles(const std::string& year, const std::string& number) {
        std::string root = env->path("prod");
        fs::remove_all(root);
        fs::create_directories(root);
        env->sql("UPDATE KX_Settings SET SettingValue = CASE SettingName WHEN 'AutoTitle_on' THEN '1' "
                 "WHEN 'AutoTitle_year' THEN '" + year + "' WHEN 'AutoTitle_number' THEN '" + number +
                 "' WHEN 'ProductionPath_Server' THEN '" + root + "' WHEN 'ProductionPath_User' THEN 'P:/prod' "
                 "ELSE SettingValue END");
        return root;
    }
    void manualTitles() { env->sql("UPDATE KX_Settings SET SettingValue = '0' WHERE SettingName = 'AutoTitle_on'"); }

    static Fields newProject(const std::string& title, const std::string& customer = "1",
                             const std::string& folder = "Agreements") {
        return {{"Action", "saveProject"}, {"ProjectID", "0"},         {"Project_Title", title},
                {"PLeader", "leader"},     {"Customer", customer},     {"CustomerFolder", folder},
                {"StartDate", "2027-01-04"}, {"ReadyDate", "2027-03-31"}, {"ProjectType", "2"},
                {"Status", "1"},           {"ProjectGroup", "1"},      {"DescLang", "SE"},
                {"ResultUnit", "200"},     {"CostType", "4"},          {"PriceType", "2"},
                {"PMember", "anna"},       {"PMember", "bob"},         {"PMember", "anna"}};
    }
    std::string projectCount() { return value("SELECT COUNT(*) FROM KX_Project"); }
    std::string series() {
        return value("SELECT string_agg(SettingValue, '/' ORDER BY SettingName) FROM KX_Settings "
                     "WHERE SettingName IN ('AutoTitle_year', 'AutoTitle_number')");
    }
};
std::unique_ptr<TestEnv> ProjectCardTest::env;

TEST_F(ProjectCardTest, CreatesProjectsWithAutomaticTitlesFoldersAndStructure) {
    std::string root = autoTitles("2025", "41");
    std::string cookie = as("leader", 2);
    int yy = currentYear() - 2000;
    char expected[64];
    std::snprintf(expected, sizeof expected, "NOLO%02d001_00_New_site", yy);
    const std::string title = expected;

    CgiResult r = card(newProject("New site"), cookie);
    ASSERT_EQ(r.exitCode, 0);
    std::string id = value("SELECT MAX(ProjectID) FROM KX_Project");
    // The leader sees the new project's card in the same answer; the card
    // has the navigation show the project (under its status, 1).
    EXPECT_TRUE(contains(r.body(), "name=\"ProjectID\" value=\"" + id + "\"")) << r.body();
    EXPECT_TRUE(contains(r.body(), "<h1>Project head</h1>"));
    EXPECT_FALSE(contains(r.body(), "The operation failed"));
    EXPECT_TRUE(contains(r.body(), "var reloadUpper = 1;"));
    EXPECT_TRUE(contains(r.body(), "var projectState = 1;"));
    // Its document root comes with it.
    EXPECT_EQ(value("SELECT COUNT(*) || ':' || MIN(FolderName) || ':' || MIN(FolderAttribute) FROM KX_Folders "
                    "WHERE ParentID = 0 AND ProjectID = " + id),
              "1::3");

    EXPECT_EQ(value("SELECT concat_ws(' ', Project_Title, ProjectPath, State, ProjectType, DescLanguage, "
                    "NoOfPayments, ProjectGroup) FROM KX_Project WHERE ProjectID = " + id),
              title + " P:/prod/NordicLogistics/Agreements/" + title + " 1 2 SE 1 1");
    // The series starts again in a new year.
    EXPECT_EQ(series(), "1/" + std::to_string(currentYear()));
    std::string dir = root + "/NordicLogistics/Agreements/" + title;
    for (const char* sub : {"Documents", "Drawings", "Reports"}) EXPECT_TRUE(fs::is_directory(dir + "/" + sub)) << sub;

    // The type's phases and parts, in the description language, led by the leader.
    EXPECT_EQ(env->rows("SELECT PhaseID, State, Phase_Order, Responsible_UserName, PhaseDescription, "
                        "StartDate::date, EndDate::date FROM KX_Project_Phase WHERE ProjectID = " + id +
                        " ORDER BY Phase_Order"),
              (std::vector<std::string>{"1|1|1|leader|M\xC3\xA5l, krav och genomf\xC3\xB6rbarhet.|2027-01-04|2027-03-31",
                                        "6|1|2|leader|Planering, m\xC3\xB6ten och uppf\xC3\xB6ljning.|2027-01-04|2027-03-31",
                                        "5|1|3|leader|Installation och utbildning.|2027-01-04|2027-03-31"}));
    EXPECT_EQ(value("SELECT string_agg(PartID::text, ',' ORDER BY PartID) FROM KX_Project_Phase_Part "
                    "WHERE ProjectID = " + id + " AND State = 1 AND Responsible_UserName = 'leader'"),
              "1,2,11,12,13,14");
    // Members as posted (once each); the leader on every phase and part.
    EXPECT_EQ(value("SELECT string_agg(UserName, ',' ORDER BY UserName) FROM KX_Project_Members WHERE ProjectID = " + id),
              "anna,bob");
    EXPECT_EQ(value("SELECT COUNT(*) FROM KX_Project_Phase_Members WHERE UserName = 'leader' AND ProjectID = " + id), "3");
    EXPECT_EQ(value("SELECT COUNT(*) FROM KX_Project_Phase_Part_Members WHERE UserName = 'leader' AND "
                    "StartDate = '2027-01-04' AND EndDate = '2027-03-31' AND ProjectID = " + id),
              "6");

    // A second project in the same year takes the next number and key.
    r = card(newProject("Second"), cookie);
    std::string second = value("SELECT MAX(ProjectID) FROM KX_Project");
    EXPECT_EQ(std::stoi(second), std::stoi(id) + 1);
    std::snprintf(expected, sizeof expected, "NOLO%02d002_00_Second", yy);
    EXPECT_EQ(value("SELECT Project_Title FROM KX_Project WHERE ProjectID = " + second), expected);
    EXPECT_EQ(series(), "2/" + std::to_string(currentYear()));
    EXPECT_TRUE(fs::is_directory(root + "/NordicLogistics/Agreements/" + expected + "/Reports"));
    manualTitles();
}

TEST_F(ProjectCardTest, RefusedCreationsLeaveNoRowsFoldersOrNumbers) {
    std::string root = autoTitles("2025", "41");
    std::string cookie = as("leader", 2);
    env->sql("INSERT INTO KX_Customers (CustomerID, Company, Name, Path) VALUES "
             "(90, 'No Path AB', 'NOPA', ''), (91, 'Escape AB', 'ESC', '..')");
    std::string count = projectCount();
    struct Case {
        Fields fields;
        std::string message;
    } cases[] = {
        {newProject("x", "90"), "The customer has no folder path: No Path AB"},
        {newProject("x", "91"), "not created error=22"},
        {newProject("x", "1", ".."), "Customer folder: is outside the allowed values."},
        {newProject("x", "1", "a/b"), "Customer folder: is outside the allowed values."},
        {newProject("x", "1", ""), "Customer folder: is missing."},
        {newProject("a/../../b"), "not created error=22"},
        {newProject("x", "999"), "The operation failed. Nothing was changed, or the changes were not completed. "
                                 "Customer: is outside the allowed values."},
    };
    for (const Case& c : cases) {
        CgiResult r = card(c.fields, cookie);
        EXPECT_TRUE(contains(r.body(), c.message)) << c.message << "\n" << r.body();
        EXPECT_TRUE(contains(r.body(), "<h1>New project</h1>")) << c.message;
        EXPECT_TRUE(contains(r.body(), "var reloadUpper = 0;")) << c.message;
        EXPECT_EQ(projectCount(), count) << c.message;
        EXPECT_EQ(series(), "41/2025") << c.message;
    }
    EXPECT_TRUE(fs::is_empty(root)) << "nothing made under the root";
    EXPECT_FALSE(fs::exists(env->path("b")));

    // The project folder cannot be made: the rows made before it go again.
    // (The series starts again at 1 in a new year.)
    fs::create_directories(root + "/NordicLogistics/Agreements/" + std::string("NOLO") +
                           std::to_string(currentYear() - 2000) + "001_00_Taken");
    CgiResult r = card(newProject("Taken"), cookie);
    EXPECT_TRUE(contains(r.body(), "not created error=17")) << r.body();
    EXPECT_EQ(projectCount(), count);
    EXPECT_EQ(value("SELECT COUNT(*) FROM KX_Project_Phase_Part WHERE ProjectID > 5 AND ProjectID NOT IN "
                    "(SELECT ProjectID FROM KX_Project)"),
              "0");
    EXPECT_EQ(series(), "41/2025");

    // A member may not create projects at all.
    manualTitles();
    r = card(newProject("By a member"), as("anna"));
    EXPECT_TRUE(r.headers().starts_with("Status: 403")) << r.headers();
    EXPECT_TRUE(contains(r.body(), "The operation failed"));
    EXPECT_EQ(projectCount(), count);
}

TEST_F(ProjectCardTest, SavesTheHeadOfAnExistingProject) {
    std::string leader = as("leader", 2);
    Fields head = {{"Action", "saveProject"}, {"ProjectID", "1"},          {"Project_Title", ""},
                   {"PLeader", "leader"},     {"Customer", "1"},           {"StartDate", "2026-09-01"},
                   {"ReadyDate", "2027-04-30"}, {"ProjectType", "1"},        {"Status", "2"},
                   {"ProjectGroup", "1"},     {"DescLang", "EN"},          {"ResultUnit", "300"},
                   {"ProjectID2", "NL-4711"}, {"OrderNumber", "PO-'99"},   {"CostType", "4"},
                   {"PriceType", "3"},        {"Description", "Two\nlines"}, {"NewResponsibleAll", "1"}};

    // A member who does not lead the project changes nothing.
    std::string before = value("SELECT ProjectEnd || OrderNumber || PriceType FROM KX_Project WHERE ProjectID = 1");
    CgiResult r = card(head, as("anna"));
    EXPECT_TRUE(r.headers().starts_with("Status: 403")) << r.headers();
    EXPECT_TRUE(contains(r.body(), "The operation failed"));
    EXPECT_TRUE(contains(r.body(), "var reloadUpper = 1;"));
    EXPECT_EQ(value("SELECT ProjectEnd || OrderNumber || PriceType FROM KX_Project WHERE ProjectID = 1"), before);
    EXPECT_NE(value("SELECT COUNT(*) FROM KX_Project_Phase WHERE ProjectID = 1 AND Responsible_UserName <> 'leader'"), "0");

    // Malformed dates are refused before anything is written.
    for (const char* bad : {"2027-02-30", "2027-01-01' OR '1'='1", ""}) {
        Fields f = head;
        f[5].second = bad;
        r = card(f, leader);
        EXPECT_TRUE(contains(r.body(), "The operation failed")) << bad;
        EXPECT_EQ(value("SELECT ProjectEnd || OrderNumber || PriceType FROM KX_Project WHERE ProjectID = 1"), before)
            << bad;
    }

    r = card(stamped("ProjectID=1", head, leader), leader);
    EXPECT_FALSE(contains(r.body(), "The operation failed")) << r.body();
    EXPECT_TRUE(contains(r.body(), "var reloadUpper = 0;")) << "a saved head is no new project";
    EXPECT_EQ(value("SELECT concat_ws(' # ', Project_Title, ProjectEnd::date, OrderNumber, PriceType, DescLanguage, "
                    "replace(Description, E'\\n', '/')) FROM KX_Project WHERE ProjectID = 1"),
              "NOLO-2026-001 Warehouse system # 2027-04-30 # PO-'99 # 3 # EN # Two/lines");
    EXPECT_EQ(value("SELECT COUNT(*) FROM KX_Project_Phase WHERE ProjectID = 1 AND Responsible_UserName <> 'leader'"), "0");
    EXPECT_EQ(value("SELECT COUNT(*) FROM KX_Project_Phase_Part WHERE ProjectID = 1 AND Responsible_UserName <> 'leader'"),
              "0");
    std::string activeParts = value("SELECT COUNT(*) FROM KX_Project_Phase_Part WHERE ProjectID = 1 AND State > 0");
    EXPECT_EQ(value("SELECT COUNT(*) FROM KX_Project_Phase_Part_Members WHERE ProjectID = 1 AND UserName = 'leader'"),
              activeParts);
    // Saving again duplicates nothing and fails nothing.
    r = card(stamped("ProjectID=1", head, leader), leader);
    EXPECT_FALSE(contains(r.body(), "The operation failed"));
    EXPECT_EQ(value("SELECT COUNT(*) FROM KX_Project_Phase_Part_Members WHERE ProjectID = 1 AND UserName = 'leader'"),
              activeParts);
    EXPECT_EQ(value("SELECT COUNT(*) FROM KX_Project_Members WHERE ProjectID = 1 AND UserName = 'leader'"), "1");
    EXPECT_EQ(value("SELECT COUNT(*) FROM KX_LastProjects WHERE ProjectID = 1 AND UserName = 'leader'"), "1");
}

// A new leader who cannot be made a member fails the whole head save: the
// page says so and the head stays as it was.
TEST_F(ProjectCardTest, AHeadSaveWhoseLeaderCannotJoinStoresNothing) {
    env->sql("DELETE FROM KX_Project_Members WHERE ProjectID = 2 AND UserName = 'admin';"
             "CREATE FUNCTION kx_test_no_member() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION 'no member'; END $$ "
             "LANGUAGE plpgsql;"
             "CREATE TRIGGER kx_test_no_member BEFORE INSERT ON KX_Project_Members FOR EACH ROW "
             "EXECUTE FUNCTION kx_test_no_member()");
    const std::string query = "SELECT concat_ws(' # ', ProjectLeader_UserName, ProjectEnd::date, OrderNumber) FROM "
                              "KX_Project WHERE ProjectID = 2";
    const std::string before = value(query);
    const std::string admin = as("admin", 1);
    CgiResult r = card(stamped("ProjectID=2",
                               {{"Action", "saveProject"}, {"ProjectID", "2"},      {"PLeader", "admin"},
                                {"Customer", "1"},          {"StartDate", "2026-09-01"}, {"ReadyDate", "2027-04-30"},
                                {"ProjectType", "1"},       {"Status", "2"},        {"ProjectGroup", "1"},
                                {"DescLang", "EN"},         {"ResultUnit", "300"},  {"OrderNumber", "PO-1"},
                                {"CostType", "4"},          {"PriceType", "3"}},
                               admin),
                       admin);
    env->sql("DROP TRIGGER kx_test_no_member ON KX_Project_Members; DROP FUNCTION kx_test_no_member()");
    EXPECT_TRUE(contains(r.body(), "The operation failed")) << r.body();
    EXPECT_EQ(value(query), before);
}

TEST_F(ProjectCardTest, HeadPagesForLeadersMembersAndUnknownProjects) {
    CgiResult r = env->get("KX_ProjectCard", "ProjectID=2", as("leader", 2));
    std::string body = r.body();
    EXPECT_TRUE(contains(body, "value=\"BATR-2026-002 Web shop integration\"")) << body;
    EXPECT_TRUE(contains(body, "onClick=\"deleteProject()\""));
    EXPECT_TRUE(contains(body, "<option value=\"anna\">"));  // not yet a member
    EXPECT_FALSE(contains(body, "<option value=\"bob\">"));  // a member already
    EXPECT_TRUE(contains(body, "var minStartDate = '2026-10-01';"));
    EXPECT_TRUE(contains(body, "var reloadUpper = 0;"));
    EXPECT_TRUE(contains(body, "<input type=\"radio\" name=\"ProjectGroup\" value=\"1\" checked>"));

    // Anyone else gets the blank create form, with the id and a reload of the upper frame.
    r = env->get("KX_ProjectCard", "ProjectID=2", as("bob"));
    body = r.body();
    EXPECT_TRUE(contains(body, "<h1>New project</h1>")) << body;
    EXPECT_TRUE(contains(body, "name=\"ProjectID\" value=\"2\""));
    EXPECT_TRUE(contains(body, "var reloadUpper = 1;"));
    // A new project starts today and is ready the same day, never before it starts.
    EXPECT_TRUE(contains(body, "name=\"StartDate\" value=\"" + dayText(std::time(nullptr)) + "\""));
    EXPECT_TRUE(contains(body, "name=\"ReadyDate\" value=\"" + dayText(std::time(nullptr)) + "\""));
    EXPECT_TRUE(contains(body, "value=\"2\" checked>"));  // the internal group

    r = env->get("KX_ProjectCard", "ProjectID=999", as("admin", 1));
    EXPECT_TRUE(contains(r.body(), "could not be shown")) << r.body();

    r = env->get("KX_ProjectCard", "Action=showPType&ProjectType=2", as("anna"));
    EXPECT_TRUE(contains(r.body(), "<h1>Consulting assignment</h1>")) << r.body();
    EXPECT_TRUE(contains(r.body(), "A pre-study with project management."));
}

TEST_F(ProjectCardTest, PricePagesShowAndSaveEachModel) {
    std::string admin = as("admin", 1);
    CgiResult r = card(stamped("Price=1&ProjectID=3&PriceType=0",
                               {{"Price", "0"}, {"ProjectID", "3"}, {"PriceType", "0"}, {"PriceName", "<b>Fixed</b>"},
                                {"ContractPrice", "1234.5"}, {"NoOfPayments", "3"}},
                               admin),
                       admin);
    EXPECT_EQ(value("SELECT ContractPrice || '/' || NoOfPayments FROM KX_Project WHERE ProjectID = 3"), "1234.5/3");
    EXPECT_TRUE(contains(r.body(), "name=\"ContractPrice\" value=\"1234.50\"")) << r.body();
    EXPECT_TRUE(contains(r.body(), "&lt;b&gt;Fixed&lt;/b&gt;"));

    // Per phase: each posted row; a price that is no number stores no row.
    std::vector<std::string> phasePrices =
        env->rows("SELECT PhaseID, PricePerHour FROM KX_Project_Phase WHERE ProjectID = 2 ORDER BY PhaseID");
    r = card({{"Price", "0"}, {"ProjectID", "2"}, {"PriceType", "2"}, {"PhaseID", "1"}, {"PricePerHour#1", "950.25"},
              {"PhaseID", "6"}, {"PricePerHour#6", "abc"}},
             admin);
    EXPECT_TRUE(contains(r.body(), "Price per hour: is not a valid value.")) << r.body();
    EXPECT_TRUE(contains(r.body(), "name=\"PricePerHour#6\" value=\"abc\"")) << r.body();
    EXPECT_EQ(env->rows("SELECT PhaseID, PricePerHour FROM KX_Project_Phase WHERE ProjectID = 2 ORDER BY PhaseID"),
              phasePrices);
    card(stamped("Price=1&ProjectID=2&PriceType=2",
                 {{"Price", "0"}, {"ProjectID", "2"}, {"PriceType", "2"}, {"PhaseID", "1"}, {"PricePerHour#1", "950,25"},
                  {"PhaseID", "6"}, {"PricePerHour#6", "0"}},
                 admin),
         admin);
    EXPECT_EQ(env->rows("SELECT PhaseID, PricePerHour FROM KX_Project_Phase WHERE ProjectID = 2 ORDER BY PhaseID"),
              (std::vector<std::string>{"1|950.25", "5|0", "6|0"}));

    // Per part: the page shows every phase as a heading with its parts below.
    card(stamped("Price=1&ProjectID=1&PriceType=3",
                 {{"Price", "0"}, {"ProjectID", "1"}, {"PriceType", "3"}, {"PhaseID", "3"}, {"PartID", "6"},
                  {"PricePerHour#3#6", "1100"}},
                 admin),
         admin);
    EXPECT_EQ(value("SELECT PricePerHour FROM KX_Project_Phase_Part WHERE ProjectID = 1 AND PartID = 6"), "1100");
    r = env->get("KX_ProjectCard", "Price=1&ProjectID=1&PriceType=3", admin);
    std::string body = r.body();
    size_t heading = body.find("<tr><td class=\"listLabel\" colspan=\"2\">Implementation</td></tr>");
    size_t part = body.find("<input type=\"hidden\" name=\"PhaseID\" value=\"3\"><input type=\"hidden\" name=\"PartID\" "
                            "value=\"6\">Integration</td><td><input type=\"text\" name=\"PricePerHour#3#6\" value=\"1100.00\"");
    ASSERT_NE(heading, std::string::npos) << body;
    EXPECT_GT(part, heading);

    // Models 4 and 5 store nothing; an unknown model is no page (400).
    r = card({{"Price", "0"}, {"ProjectID", "1"}, {"PriceType", "4"}, {"PricePerHour", "5"}}, admin);
    EXPECT_TRUE(contains(r.body(), "Prices per user"));
    r = env->get("KX_ProjectCard", "Price=1&ProjectID=1&PriceType=7", admin);
    EXPECT_TRUE(r.headers().starts_with("Status: 400")) << r.headers();
    EXPECT_FALSE(contains(r.body(), "PricePerHour"));

    // Only the leader or an administrator saves prices.
    std::string before = value("SELECT PricePerHour FROM KX_Project WHERE ProjectID = 2");
    r = card({{"Price", "0"}, {"ProjectID", "2"}, {"PriceType", "1"}, {"PricePerHour", "1"}}, as("bob"));
    EXPECT_TRUE(r.headers().starts_with("Status: 403")) << r.headers();
    EXPECT_TRUE(contains(r.body(), "The operation failed"));
    EXPECT_EQ(value("SELECT PricePerHour FROM KX_Project WHERE ProjectID = 2"), before);
    const std::string leader = as("leader", 2);
    card(stamped("Price=1&ProjectID=2&PriceType=1", {{"Price", "0"}, {"ProjectID", "2"}, {"PriceType", "1"},
                                                      {"PricePerHour", "1250"}},
                 leader),
         leader);
    EXPECT_EQ(value("SELECT PricePerHour FROM KX_Project WHERE ProjectID = 2"), "1250");

    // Reading follows: a leader of other projects (role 2) sees no price of
    // a project he does not lead; its leader and an administrator do.
    env->sql("UPDATE KX_Project SET ContractPrice = 7654.5 WHERE ProjectID = 2");
    struct Reader {
        std::string who;
        int role;
        bool sees;
    } readers[] = {{"otherlead", 2, false}, {"bob", 3, false}, {"leader", 2, true}, {"admin", 1, true}};
    for (const Reader& rd : readers) {
        for (const char* type : {"0", "1"}) {
            r = env->get("KX_ProjectCard", std::string("Price=1&ProjectID=2&PriceType=") + type, as(rd.who, rd.role));
            EXPECT_EQ(contains(r.body(), "7654.50") || contains(r.body(), "1250.00"), rd.sees) << rd.who << "\n"
                                                                                              << r.body();
            EXPECT_EQ(contains(r.body(), "The operation failed"), !rd.sees) << rd.who;
        }
    }
}

// A create form sent twice makes one project: the second answer refuses
// the title (with automatic titles: the same name in the customer's series
// of the year) and keeps what was typed.
TEST_F(ProjectCardTest, ASecondSubmitOfTheCreateFormMakesNoSecondProject) {
    std::string cookie = as("leader", 2);
    manualTitles();
    Fields form = newProject("Kv\xE4llsarbete p\xE5 \xF6n \xE9t\xE9");
    card(form, cookie);
    std::string count = projectCount();
    EXPECT_EQ(value("SELECT COUNT(*) FROM KX_Project WHERE Project_Title = 'Kvällsarbete på ön été'"), "1");
    for (const std::string& title : {std::string("Kv\xE4llsarbete p\xE5 \xF6n \xE9t\xE9"),
                                     std::string(" KV\xE4LLSARBETE p\xE5 \xF6n \xE9t\xE9 "),
                                     std::string("KV\xC4LLSARBETE P\xC5 \xD6N \xC9T\xC9")}) {
        form[2].second = title;
        CgiResult r = card(form, cookie);
        EXPECT_TRUE(contains(r.body(), "A project with this title exists already. Nothing was changed.")) << r.body();
        EXPECT_TRUE(contains(r.body(), "<h1>New project</h1>"));
        EXPECT_TRUE(contains(r.body(), "name=\"Project_Title\" value=\"" + title + "\"")) << r.body();
        EXPECT_TRUE(contains(r.body(), "name=\"StartDate\" value=\"2027-01-04\""));
        EXPECT_EQ(projectCount(), count);
    }

    std::string root = autoTitles("2025", "41");
    card(newProject("Night shift"), cookie);
    count = projectCount();
    CgiResult r = card(newProject("Night shift"), cookie);
    EXPECT_TRUE(contains(r.body(), "A project with this title exists already.")) << r.body();
    EXPECT_EQ(projectCount(), count);
    EXPECT_EQ(series(), "1/" + std::to_string(currentYear()));
    // Another customer's project of the same name is no clash.
    r = card(newProject("Night shift", "2"), cookie);
    EXPECT_FALSE(contains(r.body(), "The operation failed")) << r.body();
    EXPECT_EQ(std::stoi(projectCount()), std::stoi(count) + 1);
    manualTitles();
}

// Every field of the head is read strictly: a bad one answers the error
// word with the field's label, keeps what was typed and changes nothing.
TEST_F(ProjectCardTest, BadHeadFieldsStoreNothing) {
    std::string leader = as("leader", 2);
    // Project 5 as it is stored.
    Fields head = {{"Action", "saveProject"},   {"ProjectID", "5"},
                   {"Project_Title", "BATR-2026-001 Archive migration"},
                   {"PLeader", "leader"},       {"Customer", "2"},           {"StartDate", "2026-03-02"},
                   {"ReadyDate", "2026-06-30"}, {"ProjectType", "1"},        {"Status", "3"},
                   {"ProjectGroup", "1"},       {"DescLang", "EN"},          {"ResultUnit", "300"},
                   {"ProjectID2", ""},          {"OrderNumber", "BT-2026-12"}, {"CostType", "4"},
                   {"PriceType", "3"},          {"Description", "Migration of the document archive."}};
    auto project = [&] { return env->tablesDigest({"KX_Project", "KX_Project_Phase"}); };
    const std::string offered = "is outside the allowed values.", malformed = "is not a valid value.";
    struct Case {
        std::string field, value, message;
    } cases[] = {
        {"PLeader", "anna", "Project leader: " + offered},  // a member may not lead
        {"PLeader", "nobody", "Project leader: " + offered},
        {"PLeader", "", "Project leader: is missing."},
        {"Customer", "abc", "Customer: " + malformed},
        {"Customer", "999", "Customer: " + offered},
        {"ProjectType", "99", "Project type: " + offered},
        {"StartDate", "2027-13-01", "Start date: " + malformed},
        {"ReadyDate", "2027-02-29", "Ready date: " + malformed},
        {"Status", "7", "Status: " + offered},
        {"Status", "2'", "Status: " + malformed},
        {"ProjectGroup", "3", "Project group: " + offered},
        {"ResultUnit", "999", "Result unit: " + offered},
        {"DescLang", "XX'; --", "Description language: " + offered},
        {"DescLang", "", "Description language: is missing."},
        {"CostType", "5", "Cost type: " + offered},  // only in stand-alone mode
        {"PriceType", "9", "Price model: " + offered},
        {"ProjectID2", std::string(31, '7'), "Customer&#39;s project number: " + offered},
        {"OrderNumber", std::string("PO\0", 3), "Order number: " + malformed},
        {"Description", std::string(5001, 'd'), "Description: " + offered},
        {"Project_Title", "A\x02", "Title: " + malformed},
        {"NewResponsibleAll", "2", "Make the leader responsible for all phases and parts: " + offered},
        {"ProjectID", "5x", "Project: " + malformed},
    };
    std::string before = project();
    for (const Case& c : cases) {
        Fields f = head;
        bool found = false;
        for (auto& [name, v] : f)
            if (name == c.field) {
                v = c.value;
                found = true;
            }
        if (!found) f.push_back({c.field, c.value});
        CgiResult r = card(f, leader);
        std::string what = c.field + "=" + c.value.substr(0, 20);
        EXPECT_TRUE(contains(r.body(), "The operation failed. Nothing was changed, or the changes were not completed. " +
                                           c.message))
            << what << "\n" << r.body();
        EXPECT_EQ(project(), before) << what;
        // The other fields show what was typed.
        if (c.field != "ProjectID") {
            EXPECT_TRUE(contains(r.body(), "name=\"OrderNumber\" value=\"" +
                                               std::string(c.field == "OrderNumber" ? "PO" : "BT-2026-12")))
                << what << r.body();
            EXPECT_TRUE(contains(r.body(), "name=\"ReadyDate\" value=\"" +
                                               std::string(c.field == "ReadyDate" ? c.value : "2026-06-30") + "\""))
                << what;
        }
    }
    // The good head is saved; a text field left out keeps its value.
    Fields f = head;
    f.erase(f.begin() + 13);  // OrderNumber
    CgiResult r = card(stamped("ProjectID=5", f, leader), leader);
    EXPECT_FALSE(contains(r.body(), "The operation failed")) << r.body();
    EXPECT_EQ(project(), before);
}

// The prices of each model are checked before anything is stored.
TEST_F(ProjectCardTest, BadPricesStoreNothing) {
    std::string admin = as("admin", 1);
    auto prices = [&] {
        return value("SELECT ContractPrice || '/' || NoOfPayments || '/' || PricePerHour FROM KX_Project WHERE "
                     "ProjectID = 3") +
               value("SELECT string_agg(PhaseID || ':' || PricePerHour, ',' ORDER BY PhaseID) FROM KX_Project_Phase "
                     "WHERE ProjectID = 3") +
               value("SELECT string_agg(PartID || ':' || PricePerHour, ',' ORDER BY PartID) FROM KX_Project_Phase_Part "
                     "WHERE ProjectID = 3");
    };
    std::string phase = value("SELECT MIN(PhaseID) FROM KX_Project_Phase WHERE ProjectID = 3");
    std::string part = value("SELECT PartID FROM KX_Project_Phase_Part WHERE ProjectID = 3 AND PhaseID = " + phase +
                             " ORDER BY PartID LIMIT 1");
    const std::string offered = "is outside the allowed values.", malformed = "is not a valid value.";
    struct Case {
        Fields fields;
        std::string message;
    } cases[] = {
        {{{"PriceType", "0"}, {"ContractPrice", "-1"}, {"NoOfPayments", "2"}}, "Contract price: " + offered},
        {{{"PriceType", "0"}, {"ContractPrice", "1e5"}, {"NoOfPayments", "2"}}, "Contract price: " + malformed},
        {{{"PriceType", "0"}, {"ContractPrice", "12.345"}, {"NoOfPayments", "2"}}, "Contract price: " + malformed},
        {{{"PriceType", "0"}, {"ContractPrice", "100"}, {"NoOfPayments", "0"}}, "Number of payments: " + offered},
        {{{"PriceType", "0"}, {"ContractPrice", "100"}, {"NoOfPayments", "1.5"}}, "Number of payments: " + malformed},
        {{{"PriceType", "0"}, {"NoOfPayments", "2"}}, "Contract price: is missing."},
        {{{"PriceType", "1"}, {"PricePerHour", "abc"}}, "Price per hour: " + malformed},
        {{{"PriceType", "1"}, {"PricePerHour", "inf"}}, "Price per hour: " + malformed},
        {{{"PriceType", "2"}, {"PhaseID", phase}, {"PricePerHour#" + phase, "-5"}}, "Price per hour: " + offered},
        {{{"PriceType", "2"}, {"PhaseID", "99"}, {"PricePerHour#99", "5"}}, "Phase: " + offered},
        {{{"PriceType", "2"}, {"PhaseID", phase}, {"PhaseID", "x"}, {"PricePerHour#" + phase, "5"}},
         "Phase: " + malformed},
        {{{"PriceType", "2"}, {"PhaseID", phase}}, "Price per hour: " + malformed},
        {{{"PriceType", "3"}, {"PhaseID", phase}, {"PartID", "999"}, {"PricePerHour#" + phase + "#999", "5"}},
         "Part: " + offered},
        {{{"PriceType", "3"}, {"PhaseID", phase}, {"PricePerHour#" + phase, "5"}}, "Part: " + malformed},
        {{{"PriceType", "7"}, {"PricePerHour", "5"}}, "Price model: " + offered},
    };
    std::string before = prices();
    for (const Case& c : cases) {
        Fields f = {{"Price", "0"}, {"ProjectID", "3"}};
        f.insert(f.end(), c.fields.begin(), c.fields.end());
        CgiResult r = card(f, admin);
        EXPECT_TRUE(contains(r.body(), c.message)) << c.message << "\n" << r.body();
        EXPECT_EQ(prices(), before) << c.message;
    }
    // The part model's good row is saved.
    card(stamped("Price=1&ProjectID=3&PriceType=3",
                 {{"Price", "0"}, {"ProjectID", "3"}, {"PriceType", "3"}, {"PhaseID", phase}, {"PartID", part},
                  {"PricePerHour#" + phase + "#" + part, "1200,5"}},
                 admin),
         admin);
    EXPECT_EQ(value("SELECT PricePerHour FROM KX_Project_Phase_Part WHERE ProjectID = 3 AND PartID = " + part), "1200.5");
}

TEST_F(ProjectCardTest, ProjectSummary) {
    env->sql("UPDATE KX_Project SET Description = E'First <line>\\nSecond' WHERE ProjectID = 1;"
             "INSERT INTO KX_Project (ProjectID, Project_Title, ProjectLeader_UserName, State, CustomerID, ProjectType) "
             "VALUES (80, 'Empty one', 'leader', 1, 3, 1)");
    std::string cookie = as("anna");
    std::string body = env->get("KX_ProjectOverview", "ProjectID=1", cookie).body();
    EXPECT_TRUE(contains(body, "<h1>NOLO-2026-001 Warehouse system</h1>")) << body;
    EXPECT_TRUE(contains(body, "First &lt;line&gt;<br>Second"));
    EXPECT_TRUE(contains(body, "<td>2026-09-01</td>"));
    EXPECT_TRUE(contains(body, "System development"));
    EXPECT_TRUE(contains(body, "KX_ClientProjects.exe?CustomerID=1&"));
    // Phase states as pictures: finished, started, not started.
    // A phase opens in the navigation frame's phase list, never in this frame.
    EXPECT_TRUE(contains(body, "onClick=\"return showPhase(1, 1)\">Pre-study</a></td>\n<td><img src=\"../images/checked.gif\""));
    EXPECT_FALSE(contains(body, "href=\"KX_BrowseStages.exe"));
    EXPECT_TRUE(contains(body, ">Implementation</a></td>\n<td><img src=\"../images/partly_checked.gif\""));
    EXPECT_TRUE(contains(body, ">Test</a></td>\n<td><img src=\"../images/unchecked.gif\""));
    size_t members = body.find("<h2>Members</h2>");
    ASSERT_NE(members, std::string::npos);
    EXPECT_NE(body.find("<br>", members), std::string::npos);

    body = env->get("KX_ProjectOverview", "ProjectID=80", cookie).body();
    EXPECT_TRUE(contains(body, "<h1>Empty one</h1>"));
    EXPECT_FALSE(contains(body, "<img src=\"../images/"));
    EXPECT_TRUE(contains(env->get("KX_ProjectOverview", "ProjectID=999", cookie).body(), "could not be shown"));
}

TEST_F(ProjectCardTest, CustomerProjectsByStatusRightsAndSearch) {
    env->sql("INSERT INTO KX_Project (ProjectID, Project_Title, ProjectLeader_UserName, State, CustomerID, ProjectType) "
             "VALUES (70, 'New site', 'leader', 2, 2, 1), (71, 'Site 2', 'admin', 1, 2, 1), "
             "(72, 'Not yet', 'admin', 0, 2, 1);"
             "INSERT INTO KX_Project_Members VALUES (71, 'bob')");
    auto titles = [&](const std::string& query, const std::string& cookie) {
        std::string body = env->get("KX_ClientProjects", query, cookie).body();
        std::string found;
        for (const char* t : {"Web shop integration", "Archive migration", "New site", "Site 2", "Not yet"})
            if (contains(body, std::string(t) + "</a>")) found += std::string(found.empty() ? "" : ",") + t;
        return found;
    };
    std::string admin = as("admin", 1), leader = as("leader", 2), bob = as("bob");
    struct Case {
        std::string query, cookie, expected;
    } cases[] = {
        {"CustomerID=2", admin, "Web shop integration,New site,Site 2"},
        {"CustomerID=2&StatusID=3", admin, "Archive migration"},
        {"CustomerID=2&StatusID=0", admin, "Not yet"},
        {"CustomerID=2&StatusID=9", admin, "Web shop integration,Archive migration,New site,Site 2,Not yet"},
        {"CustomerID=2", bob, "Web shop integration,Site 2"},
        {"CustomerID=2&Admin=1", leader, "Web shop integration,New site"},
        {"CustomerID=2&SearchText=*site", admin, "New site"},
        {"CustomerID=2&SearchText=new", admin, "New site"},
        {"CustomerID=2&SearchText=SITE", admin, "Site 2"},
    };
    for (const Case& c : cases) EXPECT_EQ(titles(c.query, c.cookie), c.expected) << c.query;

    // Planned time: the minutes kept per part, after inserts, an update and a
    // delete of plan rows; a search compares letters A to Z in any case and
    // other bytes as they are.
    env->sql("INSERT INTO KX_Project (ProjectID, Project_Title, ProjectLeader_UserName, State, CustomerID, ProjectType, "
             "ProjectStart, ProjectEnd) VALUES (75, 'Harbour works', 'admin', 2, 2, 1, '2026-01-05', '2026-12-31'), "
             "(76, '\xC3\x96land', 'admin', 2, 2, 1, NULL, NULL);"
             "INSERT INTO KX_PlannedTime (RegDate, UserName, ProjectID, PhaseID, PartID, PlannedTime) VALUES "
             "('2026-03-02', 'bob', 75, 1, 1, 120), ('2026-03-03', 'bob', 75, 1, 2, 45), ('2026-03-04', 'bob', 75, 2, "
             "1, 130);"
             "UPDATE KX_PlannedTime SET PlannedTime = 60 WHERE ProjectID = 75 AND PartID = 2;"
             "DELETE FROM KX_PlannedTime WHERE ProjectID = 75 AND PhaseID = 2;"
             "UPDATE KX_Users SET TimeFormat = 1 WHERE UserName = 'admin'");
    EXPECT_TRUE(contains(env->get("KX_ClientProjects", "CustomerID=2&SearchText=Harbour", admin).body(),
                         "Harbour works</a></td>\n<td>2026-01-05</td>\n<td>2026-12-31</td>\n<td>Started</td>\n"
                         "<td align=\"right\">3:00</td>"))
        << env->get("KX_ClientProjects", "CustomerID=2&SearchText=Harbour", admin).body();
    struct Search {
        std::string text;
        bool harbour, oland;
    } searches[] = {{"*", true, true},           {"hARBOUR", true, false},
                    {"Harbour works and more", false, false}, {"*works", true, false},
                    {"*Works", false, false},    {"%D6", false, true},
                    {"%F6", false, true},       {"%25", false, false}};
    for (const Search& q : searches) {
        std::string body = env->get("KX_ClientProjects", "CustomerID=2&SearchText=" + q.text, admin).body();
        EXPECT_EQ(contains(body, "Harbour works</a>"), q.harbour) << q.text;
        EXPECT_EQ(contains(body, "\xD6land</a>"), q.oland) << q.text;
    }

    // Rows link to the summary, or to the head form on the page that edits.
    EXPECT_TRUE(contains(env->get("KX_ClientProjects", "CustomerID=2", admin).body(),
                         "KX_ProjectOverview.exe?ProjectID=70&amp;"));
    EXPECT_TRUE(contains(env->get("KX_ClientProjects", "CustomerID=2&Admin=1", admin).body(),
                         "KX_ProjectCard.exe?ProjectID=70&amp;"));

    // A list that could not be read says so; it is no customer without projects.
    env->sql("ALTER TABLE KX_Project_Status RENAME TO kx_status_away");
    std::string failed = env->get("KX_ClientProjects", "CustomerID=2", admin).body();
    env->sql("ALTER TABLE kx_status_away RENAME TO KX_Project_Status");
    EXPECT_TRUE(contains(failed, "<tr><td class=\"error\" colspan=5>The operation failed.")) << failed;
    EXPECT_FALSE(contains(failed, "KX_ProjectOverview.exe?ProjectID=")) << failed;
}

}  // namespace
