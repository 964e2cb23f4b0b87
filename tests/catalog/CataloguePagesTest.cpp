// The project type pages and the phase and part catalogue pages.
#include <gtest/gtest.h>

#include <regex>

#include "TestSupport.h"

using namespace kxtest;

namespace {

// Every match of the first group of re, joined with ",".
std::string matches(const std::string& body, const std::string& re) {
    std::string out;
    std::regex r(re);
    for (auto it = std::sregex_iterator(body.begin(), body.end(), r); it != std::sregex_iterator(); ++it)
        out += (out.empty() ? "" : ",") + (*it)[1].str();
    return out;
}

class CataloguePagesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        env = std::make_unique<TestEnv>("catalogpages", true);
        // A phase and a type description that show the quoting and the cut.
        env->sql("UPDATE KX_Phase SET State = 0 WHERE PhaseID = 2;"
                 "UPDATE KX_Project_Type SET EN = 'Internal <b>', "
                 "EN_Description = 'Line one' || chr(10) || repeat('x', 192) || '<' WHERE TypeID = 3;"
                 "UPDATE KX_Part SET EN = 'Training & <i>' WHERE PartID = 11");
    }
    static void TearDownTestSuite() {
        env.reset();
    }
    std::string page(const std::string& program, const std::string& query, const std::string& language = "EN") {
        return env->get(program, query, env->login("admin", 1, language)).body();
    }
    static std::unique_ptr<TestEnv> env;
};
std::unique_ptr<TestEnv> CataloguePagesTest::env;

}  // namespace

TEST_F(CataloguePagesTest, PageChoiceOfBothPrograms) {
    struct Case {
        const char* program;
        const char* query;
        const char* mark;  // a text only that page has
    } cases[] = {
        {"KX_Set_Kinds", "UpdatePType=1&Search=1&ProjectTypeID=1", "value=\"KX_UpdateProjecttype_Lang\""},
        {"KX_Set_Kinds", "Search=1&Top=1", "function editProjectType"},
        {"KX_Set_Kinds", "Top=1&ProjectTypeID=1", "name=\"SearchText\""},
        {"KX_Set_Kinds", "ProjectTypeID=0", "name=\"ProjectTypeName\""},
        {"KX_Set_Kinds", "ProjectTypeID=1&UpdatePType=", "name=\"structure\""},
        {"KX_Set_Stages", "Top=1&Search=1", "name=\"SearchText\""},
        {"KX_Set_Stages", "Search=1&AddPart=1", "function editPhase"},
        {"KX_Set_Stages", "AddPart=1&PhaseID=1&ProjectType=2", "value=\"KX_Set_Stages_TakePart\""},
        {"KX_Set_Stages", "AddPart_PType=1&PhaseID=1&ProjectType=2",
         "value=\"KX_Set_Stages.exe?ProjectType=2&amp;PhaseID=1\""},
        {"KX_Set_Stages", "UpdatePhase=1&UpdatePart=1&PhaseID=1", "value=\"KX_UpdatePhase_Structure\""},
        {"KX_Set_Stages", "UpdatePart=1&PhaseID=1&PartID=1", "value=\"KX_UpdatePart_Structure\""},
        {"KX_Set_Stages", "PhaseID=0", "name=\"newphase\""},
        {"KX_Set_Stages", "PhaseID=1", "name=\"take\""},
        {"KX_Set_Stages", "ProjectType=2&PhaseID=1", "value=\"KX_Admin_PTypePhases\""},
        {"KX_Set_Stages", "ProjectType=2&PhaseID=1&IsSaved=1", "<%Tagg:17%>"},
        {"KX_Set_Stages", "ProjectType=2&UpdatePhase=1", "<%Tagg:17%>"},
    };
    for (const Case& c : cases) {
        std::string body = page(c.program, c.query);
        std::string mark = c.mark;
        if (mark == "<%Tagg:17%>") mark = "Choose a phase to add";
        EXPECT_TRUE(contains(body, mark)) << c.program << "?" << c.query << "\n" << body;
        EXPECT_FALSE(contains(body, "<H5>")) << c.program << "?" << c.query << "\n" << body;
    }
}

TEST_F(CataloguePagesTest, TypeListAndTypePage) {
    std::string list = page("KX_Set_Kinds", "Search=1");
    // Active types by name, names quoted; the deactivated type is missing.
    EXPECT_EQ(matches(list, "editProjectType\\((\\d+)\\)"), "2,3,1") << list;
    EXPECT_TRUE(contains(list, ">Internal &lt;b&gt;</a>"));
    EXPECT_EQ(matches(page("KX_Set_Kinds", "Search=1&SearchText=PRE-study"), "editProjectType\\((\\d+)\\)"), "2,1");
    EXPECT_EQ(matches(page("KX_Set_Kinds", "Search=1&SearchText=%27"), "editProjectType\\((\\d+)\\)"), "");
    EXPECT_EQ(matches(page("KX_Set_Kinds", "Search=1", "SE"), "editProjectType\\((\\d+)\\)"), "3,2,1");

    // Type 1: its active phases in order, each with its parts in order.
    std::string body = page("KX_Set_Kinds", "ProjectTypeID=1");
    EXPECT_EQ(matches(body, "name=\"PhaseID\" value=\"(\\d+)\"><input"), "1,3,4,5") << body;
    EXPECT_EQ(matches(body, "name=\"PartID#5\" value=\"(\\d+)\""), "10,11");
    EXPECT_TRUE(contains(body, "<h1>System development</h1>"));
    EXPECT_TRUE(contains(body, "Training &amp; &lt;i&gt;"));
    EXPECT_EQ(matches(body, "class=\"listLine(\\d)\">\n<td valign=\"top\" align=\"right\"><input type=\"hidden\" "
                            "name=\"PartID#3\""),
              "1,2,1");

    // The description: line feeds as <br>, quoted, cut after 202 characters.
    body = page("KX_Set_Kinds", "ProjectTypeID=3");
    EXPECT_TRUE(contains(body, "<p>Line one<br>\n" + std::string(192, 'x') + "&lt;...</p>")) << body;
    // A deactivated type still opens.
    EXPECT_TRUE(contains(page("KX_Set_Kinds", "ProjectTypeID=4"), "<h1>Old method</h1>"));

    // The texts in every active language.
    body = page("KX_Set_Kinds", "UpdatePType=1&ProjectTypeID=3");
    EXPECT_TRUE(contains(body, "name=\"PTypeName#EN\" value=\"Internal &lt;b&gt;\"")) << body;
    EXPECT_TRUE(contains(body, "name=\"PTypeName#SE\" value=\"Internt\""));
    EXPECT_TRUE(contains(body, "if ('false' == 'true')"));
    body = env->get("KX_Set_Kinds", "UpdatePType=1&ProjectTypeID=3&ToClose=%27%3C%2F", env->login("admin", 1)).body();
    EXPECT_TRUE(contains(body, "if ('&#39;&lt;/' == 'true')")) << body;
}

TEST_F(CataloguePagesTest, PhaseAndPartPages) {
    // Only the standard catalogue: neither a user's own nor removed phases.
    std::string list = page("KX_Set_Stages", "Search=1");
    EXPECT_EQ(matches(list, "editPhase\\((\\d+)\\)"), "5,3,1,6,4") << list;
    EXPECT_EQ(matches(page("KX_Set_Stages", "Search=1&SearchText=test"), "editPhase\\((\\d+)\\)"), "4");

    std::string body = page("KX_Set_Stages", "PhaseID=5");
    EXPECT_TRUE(contains(body, "<h1>Delivery</h1>"));
    EXPECT_EQ(matches(body, "<td><a href=\"javascript:void\\(0\\)\" onClick=\"return editPart\\((\\d+)\\)"), "10,11") << body;
    EXPECT_TRUE(contains(body, ">Training &amp; &lt;i&gt;</a>"));

    // The part page carries the full name and description for editing.
    body = page("KX_Set_Stages", "AddPart=1&PhaseID=1&PartID=1");
    EXPECT_TRUE(contains(body, "name=\"PartName\" value=\"Requirements\"")) << body;
    EXPECT_TRUE(contains(body, ">Collect and write down the requirements.</textarea>"));
    body = page("KX_Set_Stages", "AddPart=1&PhaseID=1&PartID=0");
    EXPECT_TRUE(contains(body, "name=\"PartName\" value=\"\""));

    // From a type: the catalogue phases with the chosen one selected, its
    // parts, and links that keep the type.
    body = page("KX_Set_Stages", "ProjectType=2&PhaseID=5");
    EXPECT_TRUE(contains(body, "<option value=\"5\" selected>Delivery</option>")) << body;
    EXPECT_EQ(matches(body, "name=\"PartID\" value=\"(\\d+)\""), "10,11");
    EXPECT_TRUE(contains(body, "AddPart_PType=1&amp;PhaseID=5&ProjectType=2&amp;"));
    body = page("KX_Set_Stages", "AddPart_PType=1&PhaseID=5");
    EXPECT_TRUE(contains(body, "KX_Set_Stages.exe?PhaseID=5&amp;FrameSet")) << body;
    body = page("KX_Set_Stages", "ProjectType=2&IsSaved=1", "SE");
    EXPECT_TRUE(contains(body, "<tr><td class=\"listLine1\">F\xF6rstudie</td></tr>\n"
                               "<tr><td class=\"listLine2\">Projektledning</td></tr>\n"
                               "<tr><td class=\"listLine1\">Leverans</td></tr>"))
        << body;

    // The texts of a phase in every active language.
    body = page("KX_Set_Stages", "UpdatePhase=1&PhaseID=1");
    EXPECT_TRUE(contains(body, "name=\"PhaseName#SE\" value=\"F\xF6rstudie\"")) << body;
    EXPECT_TRUE(contains(body, "name=\"PhaseDesc#EN\" rows=\"4\" cols=\"60\">Goals, requirements and feasibility."));
}

// A failed read answers with the failure word in the user's language, and
// neither the statement nor the table reaches the page.
TEST_F(CataloguePagesTest, FailedReadsAnswerWithTheFailureWord) {
    const std::string failed[] = {
        "The operation failed. Nothing was changed, or the changes were not completed.",
        "\xC5tg\xE4rden misslyckades. Inget \xE4ndrades, eller \xE4ndringarna slutf\xF6rdes inte.",
    };
    struct Case {
        const char* program;
        const char* query;
        const char* table;
    } cases[] = {
        {"KX_Set_Kinds", "Search=1", "KX_Project_Type"},
        {"KX_Set_Kinds", "ProjectTypeID=1&UpdatePType=", "KX_Phase_ProjectType"},
        {"KX_Set_Stages", "Search=1", "KX_Phase"},
        {"KX_Set_Stages", "UpdatePart=1&PhaseID=1&PartID=1", "KX_Part"},
    };
    for (const Case& c : cases) {
        env->sql(std::string("ALTER TABLE ") + c.table + " RENAME TO gone_table");
        const std::string en = page(c.program, c.query), se = page(c.program, c.query, "SE");
        env->sql(std::string("ALTER TABLE gone_table RENAME TO ") + c.table);
        for (const std::string* body : {&en, &se}) {
            EXPECT_TRUE(contains(*body, failed[body == &se])) << c.program << "?" << c.query << "\n" << *body;
            for (const char* leak : {"SELECT", "ERROR", "gone_table", "see logbook"})
                EXPECT_FALSE(contains(*body, leak)) << c.program << "?" << c.query << " " << leak;
        }
    }
}
