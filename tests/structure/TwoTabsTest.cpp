// Two tabs on one edit form: the save of the page loaded before the other
// tab's save is refused and stores nothing; the refusal page keeps what was
// typed with the current stamp, so posting it as it stands stores that.
#include "StructureFixture.h"

using namespace kxtest;

namespace {

class TwoTabsTest : public StructureTest {};

TEST_F(TwoTabsTest, StaleSaveIsRefusedAndItsPageSavesWhatWasTyped) {
    const struct {
        const char* program;
        const char* query;  // the page with the form
        Fields first, second;
        const char* check;  // after the refusal answers kept, after its page is posted secondKept
        const char* kept;
        const char* secondKept;
    } cases[] = {
        {"KX_StageWork", "ProjectID=900&PhaseID=101", {{"101_201", "2"}}, {{"101_202", "2"}},
         "SELECT string_agg(State::text, ',' ORDER BY PartID) FROM KX_Project_Phase_Part "
         "WHERE ProjectID = 900 AND PhaseID = 101",
         "2,1", "1,2"},
        {"KX_TeamEdit", "ProjectID=900", {{"+Member", "pl2"}}, {{"+Member", "out"}},
         "SELECT string_agg(UserName, ',' ORDER BY UserName) FROM KX_Project_Members WHERE ProjectID = 900",
         "lead,mia,ola,pl2", "lead,mia,ola,out"},
        {"KX_TeamEdit", "ProjectID=900&PhaseID=101&PartID=202", {{"+Member", "lead"}}, {{"Leader", "mia"}},
         "SELECT Responsible_UserName || ':' || (SELECT string_agg(UserName, ',' ORDER BY UserName) FROM "
         "KX_Project_Phase_Part_Members WHERE ProjectID = 900 AND PartID = 202) FROM KX_Project_Phase_Part "
         "WHERE ProjectID = 900 AND PartID = 202",
         "lead:lead,mia", "mia:mia"},
        {"KX_StructureBuild", "ProjectID=900", {{"Part_Order#101#201", "5"}}, {{"Phase_Order#102", "7"}},
         "SELECT (SELECT Part_Order FROM KX_Project_Phase_Part WHERE ProjectID = 900 AND PartID = 201) || '/' || "
         "(SELECT Phase_Order FROM KX_Project_Phase WHERE ProjectID = 900 AND PhaseID = 102)",
         "5/2", "1/7"},
        {"KX_ProjectNotes", "ProjectID=900&PhaseID=101&PartID=201", {{"Description", "first tab"}},
         {{"Description", "second tab"}},
         "SELECT PartDescription FROM KX_Project_Phase_Part WHERE ProjectID = 900 AND PartID = 201", "first tab",
         "second tab"},
        {"KX_ProjectNotes", "ProjectID=900&PhaseID=102", {{"Description", "first tab"}},
         {{"Description", "second tab"}},
         "SELECT PhaseDescription FROM KX_Project_Phase WHERE ProjectID = 900 AND PhaseID = 102", "first tab",
         "second tab"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.program) + "?" + c.query);
        std::string tab1 = get(c.program, c.query, "lead").body();
        std::string tab2 = get(c.program, c.query, "lead").body();
        Fields form2 = formFields(tab2, c.program);
        ASSERT_TRUE(contains(tab1, "name=\"RowStamp\"")) << tab1;
        CgiResult saved = post(c.program, withFields(formFields(tab1, c.program), c.first), "lead");
        ASSERT_FALSE(contains(saved.body(), "changed by someone")) << saved.body();
        CgiResult refused = post(c.program, withFields(form2, c.second), "lead");
        EXPECT_TRUE(contains(refused.body(), "changed by someone")) << refused.body();
        EXPECT_TRUE(contains(refused.body(), "Stored now")) << refused.body();
        EXPECT_EQ(value(c.check), c.kept);
        // The refusal page as it stands: the second tab's values, the
        // current stamp.
        CgiResult again = post(c.program, formFields(refused.body(), c.program), "lead");
        EXPECT_FALSE(contains(again.body(), "changed by someone")) << again.body();
        EXPECT_EQ(value(c.check), c.secondKept);
    }
}

}  // namespace
