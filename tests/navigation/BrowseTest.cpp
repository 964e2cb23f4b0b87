// The navigation frames: customer and project lists by role and state,
// sized to the browser window.
#include <gtest/gtest.h>

#include <regex>

#include "TestSupport.h"

using namespace kxtest;

namespace {
class BrowseTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        env = std::make_unique<TestEnv>("navbrowse", true);
        cookies["admin"] = env->login("admin", 1);
        cookies["leader"] = env->login("leader", 2);
        cookies["anna"] = env->login("anna", 3);
    }
    static void TearDownTestSuite() {
        env.reset();
    }
    static std::string browse(const std::string& user, const std::string& query) {
        return env->get("KX_Browse", query, cookies[user]).body();
    }
    static std::unique_ptr<TestEnv> env;
    static std::map<std::string, std::string> cookies;
};
std::unique_ptr<TestEnv> BrowseTest::env;
std::map<std::string, std::string> BrowseTest::cookies;

// The options of the select named name: "value text" each, "*" before a selected one.
std::vector<std::string> options(const std::string& body, const std::string& name) {
    std::vector<std::string> out;
    size_t at = body.find("<select name=\"" + name + "\"");
    if (at == std::string::npos) return {"<no select>"};
    std::string select = body.substr(at, body.find("</select>", at) - at);
    // The project box's lists carry each option's folded text for the search box.
    std::regex option("<option value=\"(-?\\d+)\"( selected)?(?: data-search=\"[^\"]*\")?>([^<]*)</option>");
    for (auto it = std::sregex_iterator(select.begin(), select.end(), option); it != std::sregex_iterator(); ++it) {
        if ((*it)[1] == "0" || (*it)[1] == "-1") continue;  // the page's own first option
        out.push_back(((*it)[2].matched ? "*" : "") + (*it)[1].str() + " " + (*it)[3].str());
    }
    return out;
}
using Options = std::vector<std::string>;
}  // namespace

TEST_F(BrowseTest, ProjectNavigationOfAMember) {
    // anna: member of 1, 3, 4 (open) and 5 (finished); she orders by title.
    std::string body = browse("anna", "Project=1&BodyWidth=1040&ProjectID=3");
    EXPECT_EQ(options(body, "ProjectID"),
              (Options{"*3 HASY-2027-001 Harbour monitoring pre-... - 3", "4 Internal administration 2026 - 4",
                       "1 NOLO-2026-001 Warehouse system - 1"}))
        << body;
    EXPECT_TRUE(contains(body, "size=\"8\""));  // SearchSize: 40 / 5
    EXPECT_TRUE(contains(body, "var requestedProject = 3;"));
    // Customers of started projects that she leads or is a member of.
    EXPECT_EQ(options(body, "CustomerID"), (Options{"4 Demo Consulting AB", "1 Nordic Logistics AB"}));
    // Without a window width nothing is cut, and a width that leaves room for
    // almost nothing still keeps three characters.
    body = browse("anna", "Project=1");
    EXPECT_TRUE(contains(body, "HASY-2027-001 Harbour monitoring pre-study - 3</option>")) << body;
    body = browse("anna", "Project=1&BodyWidth=440&CustomerID=1");
    EXPECT_EQ(options(body, "CustomerID"), (Options{"4 ...", "*1 ..."}));
}

TEST_F(BrowseTest, ProjectAdministrationByStatus) {
    struct Case {
        std::string user, status;
        Options projects, customers;
    };
    for (const Case& c : {
             Case{"leader", "2", {"1 1 - NOLO-2026-001 Warehouse system", "2 2 - BATR-2026-002 Web shop integration"},
                  {"2 Baltic Trade Ltd", "1 Nordic Logistics AB"}},
             Case{"leader", "3", {"5 5 - BATR-2026-001 Archive migration"}, {"2 Baltic Trade Ltd"}},
             Case{"leader", "-1",
                  {"1 1 - NOLO-2026-001 Warehouse system", "2 2 - BATR-2026-002 Web shop integration",
                   "5 5 - BATR-2026-001 Archive migration"},
                  {"2 Baltic Trade Ltd", "1 Nordic Logistics AB"}},
             Case{"leader", "0", {}, {}},
             // Administrators see every project of the status; customers only where State equals it.
             Case{"admin", "1",
                  {"1 1 - NOLO-2026-001 Warehouse system", "2 2 - BATR-2026-002 Web shop integration",
                   "3 3 - HASY-2027-001 Harbour monitoring pre-study", "4 4 - Internal administration 2026"},
                  {"3 Harbour Systems Inc"}},
             // A member who leads nothing gets empty lists.
             Case{"anna", "2", {}, {}},
         }) {
        SCOPED_TRACE(c.user + " " + c.status);
        std::string body = browse(c.user, "ProjectAdm=1&StatusID=" + c.status);
        EXPECT_EQ(options(body, "ProjectID"), c.projects) << body;
        EXPECT_EQ(options(body, "CustomerID"), c.customers);
        // The status list marks the chosen status.
        if (c.status != "-1") {
            EXPECT_TRUE(contains(body, "<option value=\"" + c.status + "\" selected>"));
        }
    }
}

TEST_F(BrowseTest, UpperFrameAndPrintedBackValues) {
    for (const auto& [user, admin] : std::vector<std::pair<std::string, bool>>{
             {"admin", true}, {"leader", true}, {"anna", false}}) {
        SCOPED_TRACE(user);
        std::string body = browse(user, "Uppe1=1&Project=1");
        EXPECT_EQ(contains(body, "<a class=\"menu1\" href=\"javascript:void(0)\" onclick=\"return loadProject(1)\">\n"
                                 "Project administration</a>\n"),
                  admin)
            << body;
        EXPECT_EQ(contains(body, "&nbsp\n</td>"), !admin);
        EXPECT_FALSE(contains(body, "<select"));  // Uppe1 comes first
    }
    std::string body = browse("anna", "Project=&LinkTo=%22%3E%3Cscript%3E&ToAnchor=a%27b");
    EXPECT_TRUE(contains(body, "name=\"LinkTo\" value=\"&#34;&gt;&lt;script&gt;\"")) << body;
    EXPECT_TRUE(contains(body, "name=\"ToAnchor\" value=\"a&#39;b\""));
    EXPECT_TRUE(contains(body, "var autoLoadProject = 1;"));
    env->sql("UPDATE KX_Settings SET SettingValue = '0' WHERE SettingName = 'AutoLoadProject'");
    body = browse("anna", "Project=1");
    env->sql("UPDATE KX_Settings SET SettingValue = '1' WHERE SettingName = 'AutoLoadProject'");
    EXPECT_TRUE(contains(body, "var autoLoadProject = 0;"));
    // Without a switch: the default navigation.
    body = browse("anna", "");
    EXPECT_EQ(options(body, "ProjectID").size(), 3u) << body;
}
