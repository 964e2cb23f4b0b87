// Three tabs on one edit form: saves of different fields are both kept; a
// save changing a field another tab changed differently is refused and
// stores nothing; the refusal page keeps what was typed with the current
// stamp, so posting it as it stands stores that.
#include "StructureFixture.h"

using namespace kxtest;

namespace {

class TwoTabsTest : public StructureTest {};

const std::string kClash = "Someone else changed this item after you opened it, and changed";

TEST_F(TwoTabsTest, StaleSaveIsRefusedAndItsPageSavesWhatWasTyped) {
    const struct {
        const char* program;
        const char* query;  // the page with the form
        Fields mine, theirs;  // different fields ("theirs" empty: the form edits one)
        Fields clash;         // mine's field, changed otherwise
        const char* check;
        const char* bothKept;    // check after mine and theirs, and after the refused clash
        const char* secondKept;  // check after the refusal page is posted as it stands
    } cases[] = {
        {"KX_StageWork", "ProjectID=900&PhaseID=101", {{"101_201", "2"}}, {{"101_202", "2"}}, {{"101_201", "3"}},
         "SELECT string_agg(State::text, ',' ORDER BY PartID) FROM KX_Project_Phase_Part "
         "WHERE ProjectID = 900 AND PhaseID = 101",
         "2,2", "3,2"},
        {"KX_TeamEdit", "ProjectID=900", {{"+Member", "pl2"}}, {{"+AllPhases", "ola"}}, {{"+Member", "out"}},
         "SELECT (SELECT string_agg(UserName, ',' ORDER BY UserName) FROM KX_Project_Members WHERE ProjectID = 900) "
         "|| '/' || (SELECT string_agg(UserName, ',' ORDER BY UserName) FROM KX_Project_Phase_Members WHERE "
         "ProjectID = 900 AND PhaseID = 101)",
         "lead,mia,ola,pl2/lead,mia,ola", "lead,mia,ola,out/lead,mia,ola"},
        {"KX_TeamEdit", "ProjectID=900&PhaseID=101", {{"Leader", "mia"}}, {{"+Member", "ola"}},
         {{"Leader", "ola"}, {"+Member", "ola"}},
         "SELECT Responsible_UserName || ':' || (SELECT string_agg(UserName, ',' ORDER BY UserName) FROM "
         "KX_Project_Phase_Members WHERE ProjectID = 900 AND PhaseID = 101) FROM KX_Project_Phase "
         "WHERE ProjectID = 900 AND PhaseID = 101",
         "mia:lead,mia,ola", "ola:lead,mia,ola"},
        {"KX_StructureBuild", "ProjectID=900", {{"Part_Order#101#201", "5"}}, {{"Phase_Order#102", "7"}},
         {{"Part_Order#101#201", "6"}},
         "SELECT (SELECT Part_Order FROM KX_Project_Phase_Part WHERE ProjectID = 900 AND PartID = 201) || '/' || "
         "(SELECT Phase_Order FROM KX_Project_Phase WHERE ProjectID = 900 AND PhaseID = 102)",
         "5/7", "6/7"},
        {"KX_ProjectNotes", "ProjectID=900&PhaseID=101&PartID=201", {{"Description", "first tab"}}, {},
         {{"Description", "second tab"}},
         "SELECT PartDescription FROM KX_Project_Phase_Part WHERE ProjectID = 900 AND PartID = 201", "first tab",
         "second tab"},
        {"KX_ProjectNotes", "ProjectID=900&PhaseID=102", {{"Description", "first tab"}}, {},
         {{"Description", "second tab"}},
         "SELECT PhaseDescription FROM KX_Project_Phase WHERE ProjectID = 900 AND PhaseID = 102", "first tab",
         "second tab"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.program) + "?" + c.query);
        std::string tab1 = get(c.program, c.query, "lead").body();
        Fields form2 = formFields(get(c.program, c.query, "lead").body(), c.program);
        Fields form3 = formFields(get(c.program, c.query, "lead").body(), c.program);
        ASSERT_TRUE(contains(tab1, "name=\"RowStamp\"")) << tab1;
        CgiResult saved = post(c.program, withFields(formFields(tab1, c.program), c.mine), "lead");
        ASSERT_FALSE(contains(saved.body(), kClash)) << saved.body();
        if (!c.theirs.empty()) {
            CgiResult merged = post(c.program, withFields(form2, c.theirs), "lead");
            EXPECT_FALSE(contains(merged.body(), kClash)) << merged.body();
            EXPECT_FALSE(contains(merged.body(), kRefused)) << merged.body();
        }
        EXPECT_EQ(value(c.check), c.bothKept);
        CgiResult refused = post(c.program, withFields(form3, c.clash), "lead");
        EXPECT_TRUE(contains(refused.body(), kClash)) << refused.body();
        EXPECT_TRUE(contains(refused.body(), "Stored now")) << refused.body();
        EXPECT_EQ(value(c.check), c.bothKept);
        // The refusal page as it stands: the third tab's values, the other
        // tabs' changes, the current stamp.
        CgiResult again = post(c.program, formFields(refused.body(), c.program), "lead");
        EXPECT_FALSE(contains(again.body(), kClash)) << again.body();
        EXPECT_FALSE(contains(again.body(), kRefused)) << again.body();
        EXPECT_EQ(value(c.check), c.secondKept);
    }
}

}  // namespace
