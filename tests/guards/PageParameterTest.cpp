// Page parameters of the planning programs are read strictly: a number that
// is malformed, out of its range or sent twice with two values is answered
// 400 with the program's error, never turned into a default, and a write
// that carries one stores nothing.
#include <gtest/gtest.h>

#include "Actions.h"
#include "BarPlanner.h"
#include "Guards.h"

using namespace kxtest;

namespace {

class PageParameters : public ::testing::Test {
protected:
    static void SetUpTestSuite() { env = std::make_unique<TestEnv>("guards_parameters", true); }
    static void TearDownTestSuite() {
        env.reset();
    }
    static std::string state() { return guardstest::planningState(*env); }
    static std::unique_ptr<TestEnv> env;
};
std::unique_ptr<TestEnv> PageParameters::env;

TEST_F(PageParameters, MalformedParametersAre400AndStoreNothing) {
    const std::string admin = env->login("admin", 1);
    const std::string phase = env->value("SELECT MIN(PhaseID) FROM KX_Project_Phase WHERE ProjectID = 1");
    const std::string customer = env->value("SELECT CustomerID FROM KX_Project WHERE ProjectID = 1");
    ASSERT_FALSE(phase.empty());
    const struct {
        const char* program;
        bool post;
        std::string fields;
    } cases[] = {
        // Pages: a letter, a sign, a number past int, a value sent twice,
        // a code outside its set.
        {"KX_Panel", false, "Reports=1&Reporttype=x"},
        {"KX_Panel", false, "Reports=1&Reporttype=4"},
        {"KX_Panel", false, "Nere=1&LoadProject=2"},
        {"KX_Browse", false, "ProjectAdm=1&StatusID=7"},
        {"KX_Browse", false, "Project=1&ProjectID=abc"},
        {"KX_BrowseStages", false, "ProjectID=-1"},
        {"KX_ClientProjects", false, "CustomerID=99999999999"},
        {"KX_ClientProjects", false, "CustomerID=1&Admin=2"},
        {"KX_ProjectOverview", false, "ProjectID=1&ProjectID=2"},
        {"KX_ProjectNotes", false, "ProjectID=1&PhaseID=" + phase + "x"},
        {"KX_ClientContacts", false, "ProjectID=1&DoClose=2"},
        {"KX_StructureBuild", false, "ProjectID=1&BodyTop=-5"},
        {"KX_StructureAdd", false, "ProjectID=1&PhaseID=1.5"},
        {"KX_StageWork", false, "ProjectID=1&AddTime=abc"},
        {"KX_StageWork", false, "ProjectID=1&PartID=-1"},
        {"KX_TeamEdit", false, "ProjectID=1&IsPopup=7"},
        {"KX_ProjectCard", false, "ProjectID=1&Error=x"},
        {"KX_ProjectCard", false, "ProjectID=1&ProjectID=-1"},
        {"KX_ProjectCard", false, "Action=showPType&ProjectType=1e3"},
        {"KX_ProjectCard", false, "Price=1&ProjectID=1&PriceType=7"},
        {"KX_ProjectClone", false, "FromProjectID=abc"},
        {"KX_BarPlanner", false, "Code=" + std::string(codeText(kShowPage)) + "&ProjectID=1&DoClose=x"},
        // Writes: the field the save does not read itself stops it before
        // anything is stored.
        {"KX_ProjectNotes", true, "DoUpdate=1&ProjectID=1&PhaseID=" + phase + "&Description=changed&DoClose=abc"},
        {"KX_ClientContacts", true, "ToDo=1&ProjectID=1&CustomerID=" + customer + "&DoReload=x"},
        {"KX_TeamEdit", true, "Action=saveMembers&ProjectID=1&IsPopup=x"},
        {"KX_StructureBuild", true, "Action=saveStructure&ProjectID=1&PhaseID=" + phase + "&BodyTop=x"},
        {"KX_StructureAdd", true, "Action=savePhaseLanguages&ProjectID=1&PhaseID=" + phase + "&PartID=abc"},
        {"KX_StageWork", true, "SaveAll=1&ProjectID=1&PhaseID=" + phase + "&UpdateMain=x"},
        {"KX_ProjectCard", true, "Action=saveProject&ProjectID=1&Project_Title=Changed&ReloadUpper=9"},
    };
    const std::string before = state();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.program) + (c.post ? " POST " : " GET ") + c.fields);
        CgiResult r = c.post ? env->post(c.program, c.fields, admin) : env->get(c.program, c.fields, admin);
        EXPECT_TRUE(r.headers().starts_with("Status: 400")) << r.headers() << r.body();
        EXPECT_EQ(state(), before);
    }
}

}  // namespace
