// Choosing and ordering a project's phases and parts, and adding them from
// the catalogue.
#include "StructureFixture.h"

using namespace kxtest;

namespace {

const std::string kRefused = "The operation failed";

class StructureBuildTest : public StructureTest {
protected:
    // Phase 101 with parts 201 and 202 and phase 102 with part 203, ticked
    // as given (an order of -1 leaves the box unticked).
    Fields structure(const std::string& action, int p101, int p201, int p202, int p102, int p203) {
        Fields f = {{"Action", action}, {"ProjectID", "900"}};
        auto add = [&](const std::string& tick, const std::string& order, int value) {
            if (value >= 0) {
                f.push_back({tick, "1"});
                f.push_back({order, std::to_string(value)});
            }
        };
        f.push_back({"PhaseID", "101"});
        f.push_back({"PartID#101", "201"});
        f.push_back({"PartID#101", "202"});
        add("PartID#101#201", "Part_Order#101#201", p201);
        add("PartID#101#202", "Part_Order#101#202", p202);
        add("PhaseID#101", "Phase_Order#101", p101);
        f.push_back({"PhaseID", "102"});
        f.push_back({"PartID#102", "203"});
        add("PartID#102#203", "Part_Order#102#203", p203);
        add("PhaseID#102", "Phase_Order#102", p102);
        return f;
    }
};

// Part 201 leaves with its plan and assignments (its time stays); the
// others take their posted orders, repeats included.
TEST_F(StructureBuildTest, UntickedPartLeavesWithPlanAndAssignments) {
    CgiResult r = post("KX_StructureBuild", structure("saveStructure", 4, -1, 9, 4, 2), "lead");
    EXPECT_TRUE(contains(r.output, "Content-type: text/html")) << r.output;
    EXPECT_FALSE(contains(r.body(), kRefused));
    std::string stamp = value("SELECT PlanSavedTime FROM KX_Project WHERE ProjectID = 900");
    EXPECT_EQ(projectState(),
              "assigned|101|202|0|0|mia\nassigned|102|203|0|0|mia\nassigned|102|203|0|0|ola\n"
              "assigned|105|206|0|0|ola\nmember|0|0|0|0|lead\nmember|0|0|0|0|mia\nmember|0|0|0|0|ola\n"
              "part|101|202|1|9|lead\npart|102|203|1|2|ola\npart|105|206|0|1|ola\n"
              "phase|101|0|1|4|lead\nphase|102|0|1|4|ola\nphase|105|0|0|3|ola\n"
              "phasemember|101|0|0|0|lead\nphasemember|101|0|0|0|mia\nphasemember|102|0|0|0|mia\n"
              "phasemember|102|0|0|0|ola\nplan|101|202|30|0|mia\nplan|102|203|90|0|mia\nplan|102|203|60|0|ola\n"
              "plan|105|206|30|0|ola\n"
              "boss|0\ngone|0\nlead|" + stamp + "\nmia|" + stamp + "\nola|0\nout|0\npl2|0\n" + stamp);
    EXPECT_EQ(value("SELECT COUNT(*) FROM NURV_TimeTable WHERE PartID = 201"), "1");
}

// An unticked phase takes its parts, their assignments and plan rows even
// when the parts stay ticked.
TEST_F(StructureBuildTest, UntickedPhaseTakesItsTickedParts) {
    post("KX_StructureBuild", structure("saveStructure", 1, 1, 2, -1, 1), "lead");
    EXPECT_EQ(rows("SELECT 'phase', PhaseID FROM KX_Project_Phase WHERE ProjectID = 900 AND PhaseID = 102 UNION ALL "
                   "SELECT 'part', PartID FROM KX_Project_Phase_Part WHERE PhaseID = 102 UNION ALL SELECT 'member', 0 "
                   "FROM KX_Project_Phase_Members WHERE PhaseID = 102 UNION ALL SELECT 'assigned', 0 FROM "
                   "KX_Project_Phase_Part_Members WHERE PhaseID = 102 UNION ALL SELECT 'plan', 0 FROM KX_PlannedTime "
                   "WHERE PhaseID = 102"),
              "");
    EXPECT_EQ(value("SELECT string_agg(UserName, ',' ORDER BY UserName) FROM KX_Users u, KX_Project p WHERE "
                    "p.ProjectID = 900 AND u.PlanSavedTime = p.PlanSavedTime"),
              "mia,ola");
    EXPECT_EQ(value("SELECT COUNT(*) FROM KX_Project_Phase_Part WHERE ProjectID = 900 AND PhaseID = 101"), "2");
}

TEST_F(StructureBuildTest, AddPartsSavesAndAnswersOnlyTheLocation) {
    CgiResult r = post("KX_StructureBuild", structure("addParts", 2, 1, 1, 1, 1), "lead");
    EXPECT_EQ(r.output, "Location: KX_StructureAdd.exe?ProjectID=900\n\n");
    EXPECT_EQ(value("SELECT Phase_Order FROM KX_Project_Phase WHERE ProjectID = 900 AND PhaseID = 101"), "2");
}

TEST_F(StructureBuildTest, OthersAreRefusedAndChangeNothing) {
    std::string before = projectState();
    for (const char* user : {"mia", "pl2"})
        for (const char* action : {"saveStructure", "addParts"}) {
            CgiResult r = post("KX_StructureBuild", structure(action, -1, -1, -1, -1, -1), user);
            EXPECT_TRUE(contains(r.body(), kRefused)) << user << action;
            EXPECT_EQ(r.location(), "");
            EXPECT_EQ(projectState(), before) << user << action;
        }
}

class StructureAddTest : public StructureTest {
protected:
    CgiResult add(const std::string& user, const Fields& extra) {
        Fields f = {{"Action", "saveStructure"}, {"ProjectID", "900"}};
        f.insert(f.end(), extra.begin(), extra.end());
        return post("KX_StructureAdd", f, user);
    }
    std::string part(int id) const {
        return line("SELECT concat_ws('|', State, Part_Order, StartDate::date, EndDate::date, Responsible_UserName, "
                     "PartDescription) FROM KX_Project_Phase_Part WHERE ProjectID = 900 AND PartID = " +
                     std::to_string(id));
    }
};

// A removed phase and part come back as new ones do; a catalogue part joins
// with the phase's dates, responsible and the description in the project's
// language; parts not offered are not taken.
TEST_F(StructureAddTest, CatalogueEntriesJoinAndRemovedOnesComeBack) {
    CgiResult r = add("lead", {{"PhaseID", "105"}, {"PartID", "206"}, {"PartID", "207"}, {"PartID", "203"}});
    EXPECT_FALSE(contains(r.body(), kRefused)) << r.body();
    EXPECT_EQ(line("SELECT concat_ws('|', State, Phase_Order, StartDate::date, EndDate::date, Responsible_UserName) "
                    "FROM KX_Project_Phase WHERE ProjectID = 900 AND PhaseID = 105"),
              "1|4|2026-03-01|2026-03-31|lead");
    EXPECT_EQ(part(206), "1|2|2026-03-01|2026-03-31|lead");
    EXPECT_EQ(part(207), "1|3|2026-03-01|2026-03-31|lead|Granska");
    EXPECT_EQ(value("SELECT COUNT(*) FROM KX_Project_Phase_Part WHERE ProjectID = 900 AND PartID = 203"), "1");
    EXPECT_EQ(value("SELECT string_agg(PartID || ':' || UserName, ',' ORDER BY PartID, UserName) FROM "
                    "KX_Project_Phase_Part_Members WHERE ProjectID = 900 AND PhaseID = 105"),
              "206:lead,206:ola,207:lead");
    EXPECT_EQ(value("SELECT COUNT(*) FROM KX_Project_Phase_Members WHERE ProjectID = 900 AND PhaseID = 105 AND "
                    "UserName = 'lead'"),
              "1");

    // An own part joins a phase already in the project after its parts.
    add("lead", {{"PhaseID", "101"}, {"PartID", "204"}});
    EXPECT_EQ(part(204), "1|3|2026-03-01|2026-03-15|lead|");
    // The page lists the project's parts marked X.
    CgiResult page = get("KX_StructureAdd", "ProjectID=900&PhaseID=101", "lead");
    EXPECT_TRUE(contains(page.body(), "<option value=\"101\" selected>X Design</option>")) << page.body();
    EXPECT_FALSE(contains(page.body(), "name=\"PartID\" value=\"204\""));
    EXPECT_TRUE(contains(page.body(), "name=\"PartID\" value=\"205\""));
}

// New own entries enter the catalogue in every language and, inactive, stay
// in this project only; their names are printed as text.
TEST_F(StructureAddTest, NewOwnEntriesEnterTheCatalogueAndTheProject) {
    CgiResult r = add("lead", {{"PhaseID", "0"}, {"PhaseName", "<script>alert(1)</script>"}, {"InactivePhase", "1"},
                               {"NewPartName", "x' OR ''='" + std::string(300, 'n')}, {"InactivePart", "1"},
                               {"NewPartID", "1"}});
    EXPECT_FALSE(contains(r.body(), kRefused)) << r.body();
    std::string phase = value("SELECT MAX(PhaseID) FROM KX_Phase");
    EXPECT_EQ(phase, "106");
    EXPECT_EQ(line("SELECT concat_ws('|', EN, SE, State, CreatedBy, OwnedBy) FROM KX_Phase WHERE PhaseID = 106"),
              "<script>alert(1)</script>|<script>alert(1)</script>|0|lead|lead");
    EXPECT_EQ(line("SELECT concat_ws('|', PhaseID, length(EN), EN = SE, State, OwnedBy) FROM KX_Part WHERE PartID = "
                    "208"),
              "106|255|t|0|lead");
    EXPECT_EQ(value("SELECT string_agg(PhaseID || ':' || PartID || ':' || State, ',') FROM KX_Project_Phase_Part "
                    "WHERE ProjectID = 900 AND PhaseID = 106"),
              "106:208:1");
    EXPECT_TRUE(contains(r.body(), "&lt;script&gt;alert(1)&lt;/script&gt;"));
    EXPECT_FALSE(contains(r.body(), "<script>alert(1)"));
    // Another project's list does not offer the inactive phase.
    CgiResult other = get("KX_StructureAdd", "ProjectID=901", "lead");
    EXPECT_FALSE(contains(other.body(), "value=\"106\""));
}

TEST_F(StructureAddTest, RefusedAdditionsChangeNothing) {
    struct Case {
        const char* user;
        Fields fields;
    } cases[] = {
        {"mia", {{"PhaseID", "105"}}},
        {"pl2", {{"PhaseID", "105"}, {"PartID", "206"}}},
        {"lead", {{"PhaseID", "104"}}},  // removed from the catalogue
        {"pl2", {{"PhaseID", "103"}}},   // not on pl2's list, and not his project
    };
    std::string before = projectState();
    std::string catalogue = rows("SELECT PartID, State FROM KX_Part ORDER BY 1");
    for (const Case& c : cases) {
        CgiResult r = add(c.user, c.fields);
        EXPECT_TRUE(contains(r.body(), kRefused)) << c.user << c.fields.front().second;
        EXPECT_EQ(projectState(), before);
    }
    EXPECT_EQ(rows("SELECT PartID, State FROM KX_Part ORDER BY 1"), catalogue);
}

// An own part goes when nothing uses it, else only leaves the lists;
// somebody else's part is not touched.
TEST_F(StructureAddTest, DeletingAPartKeepsWhatIsUsed) {
    env.sql("INSERT INTO KX_Part (PartID, PhaseID, EN, SE, State, CreatedBy, OwnedBy) VALUES "
            "(209, 101, 'Timed', 'Tid', 1, 'lead', 'lead'), (210, 101, 'Planned', 'Plan', 1, 'lead', 'lead');"
            "INSERT INTO NURV_TimeTable (UserName, RegDate, DayPos, RegTime, ProjectID, PhaseID, PartID) VALUES "
            "('lead', '2026-03-05', 1, 30, 901, 101, 209);"
            "INSERT INTO KX_PlannedTime (RegDate, UserName, ProjectID, PhaseID, PartID, PlannedTime) VALUES "
            "('2026-03-05', 'lead', 901, 101, 210, 30)");
    struct Case {
        const char* user;
        int part;
        const char* after;  // "" deleted
        bool refused;
    } cases[] = {
        {"lead", 204, "", false},   {"lead", 205, "0", false}, {"lead", 209, "0", false},
        {"lead", 210, "0", false},  {"lead", 201, "1", true},  {"pl2", 205, "0", true},
    };
    for (const Case& c : cases) {
        CgiResult r = post("KX_StructureAdd",
                           {{"Action", "deletePart"}, {"ProjectID", c.user == std::string("pl2") ? "901" : "900"},
                            {"PhaseID", "101"}, {"DeletePartID", std::to_string(c.part)}},
                           c.user);
        EXPECT_EQ(contains(r.body(), kRefused), c.refused) << c.part;
        EXPECT_EQ(value("SELECT State FROM KX_Part WHERE PartID = " + std::to_string(c.part)), c.after) << c.part;
    }
}

// Texts per language: only own entries; the project's language also
// replaces the project's copy; an unknown language is no column.
TEST_F(StructureAddTest, TextsOfOwnEntriesPerLanguage) {
    add("lead", {{"PhaseID", "103"}});
    Fields texts = {{"Action", "savePhaseLanguages"}, {"ProjectID", "900"},   {"PhaseID", "103"},
                    {"LanguageID", "EN"},           {"PhaseName#EN", "Mine"}, {"PhaseDesc#EN", "English text"},
                    {"LanguageID", "SE"},           {"PhaseName#SE", "Min"},  {"PhaseDesc#SE", "Svensk <b>text</b>"},
                    {"LanguageID", "EN=EN,OwnedBy"}, {"PhaseName#EN=EN,OwnedBy", "x"}};
    CgiResult r = post("KX_StructureAdd", texts, "lead");
    EXPECT_FALSE(contains(r.body(), kRefused)) << r.body();
    EXPECT_EQ(line("SELECT concat_ws('|', EN, SE, ENPhase_Description, SEPhase_Description, OwnedBy) FROM KX_Phase "
                    "WHERE PhaseID = 103"),
              "Mine|Min|English text|Svensk <b>text</b>|lead");
    EXPECT_EQ(value("SELECT PhaseDescription FROM KX_Project_Phase WHERE ProjectID = 900 AND PhaseID = 103"),
              "Svensk <b>text</b>");
    EXPECT_TRUE(contains(r.body(), "Svensk &lt;b&gt;text&lt;/b&gt;")) << r.body();

    // A standard entry is not the leader's to rename.
    std::string catalogue = rows("SELECT * FROM KX_Phase ORDER BY 1");
    Fields admin = {{"Action", "savePhaseLanguages"}, {"ProjectID", "900"}, {"PhaseID", "101"},
                    {"LanguageID", "EN"}, {"PhaseName#EN", "Renamed"}};
    EXPECT_TRUE(contains(post("KX_StructureAdd", admin, "lead").body(), kRefused));
    EXPECT_EQ(rows("SELECT * FROM KX_Phase ORDER BY 1"), catalogue);
    Fields part = {{"Action", "savePartLanguages"}, {"ProjectID", "900"}, {"PhaseID", "101"}, {"PartID", "201"},
                   {"LanguageID", "EN"}, {"PartName#EN", "Renamed"}};
    EXPECT_TRUE(contains(post("KX_StructureAdd", part, "lead").body(), kRefused));
    EXPECT_EQ(value("SELECT EN FROM KX_Part WHERE PartID = 201"), "Sketches");
}

}  // namespace
