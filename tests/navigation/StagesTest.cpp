// The phase navigation of a project.
#include <gtest/gtest.h>

#include <regex>

#include "TestSupport.h"

using namespace kxtest;

namespace {
class StagesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { env = std::make_unique<TestEnv>("navstages", true); }
    static void TearDownTestSuite() {
        env.reset();
    }
    static std::unique_ptr<TestEnv> env;
};
std::unique_ptr<TestEnv> StagesTest::env;

// The phase links of a page: "id name" per row, in page order.
std::vector<std::string> phaseLinks(const std::string& body) {
    std::vector<std::string> out;
    std::regex row("return openPhase\\((\\d+), \\d+\\)\">&nbsp;([^<]*)</a>");
    for (auto it = std::sregex_iterator(body.begin(), body.end(), row); it != std::sregex_iterator(); ++it)
        out.push_back((*it)[1].str() + " " + (*it)[2].str());
    return out;
}
}  // namespace

TEST_F(StagesTest, ActivePhasesInOrderAndLanguage) {
    // Project 1: phases 1-5, all active; ordered by Phase_Order, not by id.
    env->sql("UPDATE KX_Project_Phase SET Phase_Order = 9 WHERE ProjectID = 1 AND PhaseID = 2;"
             "UPDATE KX_Project_Phase SET State = 0 WHERE ProjectID = 1 AND PhaseID = 4;"
             "UPDATE KX_Phase SET EN = 'A phase name far longer than forty characters <i>' WHERE PhaseID = 5");
    std::string body = env->get("KX_BrowseStages", "ProjectID=1", env->login("anna", 3)).body();
    EXPECT_EQ(phaseLinks(body), (std::vector<std::string>{"1 Pre-study", "3 Implementation",
                                                         "5 A phase name far longer than forty ch...", "2 Design"}))
        << body;
    EXPECT_TRUE(contains(body, "var projectId = 1;"));
    EXPECT_TRUE(contains(body, "kxMark('0')"));  // ImageName "0" when not given

    body = env->get("KX_BrowseStages", "ProjectID=1&ImageName=3", env->login("anna", 3, "SE")).body();
    EXPECT_EQ(phaseLinks(body)[0], "1 F\xF6rstudie");
    EXPECT_TRUE(contains(body, "kxMark('3')"));
    // The request's image name cannot end the script string it stands in.
    body = env->get("KX_BrowseStages", "ProjectID=1&ImageName=%3C%27x", env->login("anna", 3)).body();
    EXPECT_TRUE(contains(body, "kxMark('\\x3C\\&#39;x')")) << body;
}

TEST_F(StagesTest, ProjectAdministrationPageAndFolderLink) {
    std::string cookie = env->login("leader", 2);
    std::string body = env->get("KX_BrowseStages", "ProjectID=3&ProjectAdm=1", cookie).body();
    EXPECT_TRUE(contains(body, "onclick=\"return editDescription(1)\"")) << body;
    EXPECT_TRUE(contains(body, "onclick=\"return editDescription(6)\""));
    EXPECT_FALSE(contains(body, "FILE://"));  // without automatic titles

    env->sql("UPDATE KX_Settings SET SettingValue = '1' WHERE SettingName = 'AutoTitle_on';"
             "UPDATE KX_Project SET ProjectPath = '\\\\server\\p\"3' WHERE ProjectID = 3");
    body = env->get("KX_BrowseStages", "ProjectID=3&ProjectAdm=1", cookie).body();
    env->sql("UPDATE KX_Settings SET SettingValue = '0' WHERE SettingName = 'AutoTitle_on'");
    EXPECT_TRUE(contains(body, "<tr><td><img src=\"../images/gra_prick.gif\" name=\"-5\"></td>\n<td class=\"menu3\">\n"
                               "<a class=\"menu3\" href=\"FILE://\\\\server\\p&#34;3\" target=\"HASY-2027-001 Harbour "
                               "monitoring pre-study\">\n&nbsp;Project folder</a>\n</td></tr>\n"))
        << body;
}
