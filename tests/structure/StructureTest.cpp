// Choosing and ordering a project's phases and parts, and adding them from
// the catalogue.
#include "StructureFixture.h"

using namespace kxtest;

namespace {


class StructureBuildTest : public StructureTest {
protected:
    // Phase 101 with parts 201 and 202 and phase 102 with part 203, ticked
    // as given (an order of -1 leaves the box unticked), posted from the
    // leader's page as it is now.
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
        return fromPage("KX_StructureBuild", "ProjectID=900", f, "lead");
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

// Every posted order and row is checked before anything is stored: a bad
// one answers the error word with the column, keeps what was posted and
// changes nothing.
TEST_F(StructureBuildTest, BadOrdersAndRowsStoreNothing) {
    struct Case {
        std::string field, value;  // replaces (or, when not posted or named "+field", adds) the field
        const char* message;
    } cases[] = {
        {"Phase_Order#101", "abc", "Order: is not a valid value."},
        {"Phase_Order#101", "99999999999", "Order: is outside the allowed values."},
        {"Phase_Order#101", "-4", "Order: is outside the allowed values."},
        {"Phase_Order#101", "100000", "Order: is outside the allowed values."},
        {"Phase_Order#101", "1.5", "Order: is not a valid value."},
        {"Phase_Order#101", "3' OR '1'='1", "Order: is not a valid value."},
        {"Phase_Order#101", "", "Order: is missing."},
        {"Part_Order#102#203", "0x10", "Order: is not a valid value."},
        {"Part_Order#102#203", std::string("2\0", 2), "Order: is not a valid value."},
        {"PhaseID#101", "yes", "Phase / part: is outside the allowed values."},
        {"PhaseID", "abc", "Phase / part: is not a valid value."},
        {"+PhaseID", "104", "Phase / part: is outside the allowed values."},  // not in the project
        {"PartID#101", "203", "Phase / part: is outside the allowed values."},  // a part of phase 102
        {"PartID#102", "-203", "Phase / part: is outside the allowed values."},
    };
    std::string before = projectState();
    for (const Case& c : cases) {
        Fields f = structure("saveStructure", 7, 1, 2, 8, 1);
        bool replaced = false;
        for (auto& [name, value] : f)
            if (name == c.field && !replaced) {
                value = c.value;
                replaced = true;
            }
        if (!replaced) f.push_back({c.field.starts_with("+") ? c.field.substr(1) : c.field, c.value});
        CgiResult r = post("KX_StructureBuild", f, "lead");
        std::string what = c.field + "=" + c.value;
        EXPECT_TRUE(contains(r.body(), "<p class=\"error\">The operation failed. Nothing was changed, or the changes "
                                       "were not completed. " + std::string(c.message))) << what << "\n" << r.body();
        EXPECT_EQ(r.location(), "") << what;
        EXPECT_EQ(projectState(), before) << what;
    }
    // The form keeps the posted orders and ticks.
    Fields f = structure("addParts", 7, -1, 2, 8, 1);
    for (auto& [name, value] : f)
        if (name == "Phase_Order#102") value = "x<y";
    CgiResult r = post("KX_StructureBuild", f, "lead");
    EXPECT_EQ(r.location(), "");
    EXPECT_TRUE(contains(r.body(), "name=\"Phase_Order#101\" value=\"7\"")) << r.body();
    EXPECT_TRUE(contains(r.body(), "name=\"Phase_Order#102\" value=\"x&lt;y\""));
    EXPECT_TRUE(contains(r.body(), "name=\"PartID#101#201\" value=\"1\">"));
    EXPECT_TRUE(contains(r.body(), "name=\"PartID#101#202\" value=\"1\" checked>"));
    EXPECT_EQ(projectState(), before);

    // The ends of the order range are saved.
    r = post("KX_StructureBuild", structure("saveStructure", 0, 99999, 1, 2, 1), "lead");
    EXPECT_FALSE(contains(r.body(), kRefused)) << r.body();
    EXPECT_EQ(rows("SELECT PhaseID, PartID, Part_Order FROM KX_Project_Phase_Part WHERE ProjectID = 900 AND PhaseID = "
                   "101 UNION ALL SELECT PhaseID, 0, Phase_Order FROM KX_Project_Phase WHERE ProjectID = 900 AND "
                   "PhaseID = 101 ORDER BY 2"),
              "101|0|0\n101|201|99999\n101|202|1\n");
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
// language.
TEST_F(StructureAddTest, CatalogueEntriesJoinAndRemovedOnesComeBack) {
    CgiResult r = add("lead", {{"PhaseID", "105"}, {"PartID", "206"}, {"PartID", "207"}});
    EXPECT_FALSE(contains(r.body(), kRefused)) << r.body();
    // The answer has the navigation read the project's phases again.
    EXPECT_TRUE(contains(r.body(), "var reloadPhases = 1;"));
    EXPECT_EQ(line("SELECT concat_ws('|', State, Phase_Order, StartDate::date, EndDate::date, Responsible_UserName) "
                    "FROM KX_Project_Phase WHERE ProjectID = 900 AND PhaseID = 105"),
              "1|4|2026-03-01|2026-03-31|lead");
    EXPECT_EQ(part(206), "1|2|2026-03-01|2026-03-31|lead");
    EXPECT_EQ(part(207), "1|3|2026-03-01|2026-03-31|lead|Granska");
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
    EXPECT_TRUE(contains(page.body(), "var reloadPhases = 0;"));
    EXPECT_FALSE(contains(page.body(), "name=\"PartID\" value=\"204\""));
    EXPECT_TRUE(contains(page.body(), "name=\"PartID\" value=\"205\""));
}

// New own entries enter the catalogue in every language and, inactive, stay
// in this project only; their names are printed as text.
TEST_F(StructureAddTest, NewOwnEntriesEnterTheCatalogueAndTheProject) {
    CgiResult r = add("lead", {{"PhaseID", "0"}, {"PhaseName", "<script>alert(1)</script>"}, {"InactivePhase", "1"},
                               {"NewPartName", "x' OR ''='" + std::string(245, 'n')}, {"InactivePart", "1"},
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
        EXPECT_TRUE(contains(r.body(), "var reloadPhases = 0;")) << c.user << c.fields.front().second;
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
// replaces the project's copy.
TEST_F(StructureAddTest, TextsOfOwnEntriesPerLanguage) {
    add("lead", {{"PhaseID", "103"}});
    const std::string phaseTexts = "Action=getPhaseLanguages&ProjectID=900&PhaseID=";
    Fields texts = {{"Action", "savePhaseLanguages"}, {"ProjectID", "900"},   {"PhaseID", "103"},
                    {"LanguageID", "EN"},           {"PhaseName#EN", "Mine"}, {"PhaseDesc#EN", "English text"},
                    {"LanguageID", "SE"},           {"PhaseName#SE", "Min"},  {"PhaseDesc#SE", "Svensk <b>text</b>"}};
    CgiResult r = post("KX_StructureAdd", fromPage("KX_StructureAdd", phaseTexts + "103", texts, "lead"), "lead");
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
    EXPECT_TRUE(contains(post("KX_StructureAdd", fromPage("KX_StructureAdd", phaseTexts + "101", admin, "lead"), "lead")
                             .body(),
                         kRefused));
    EXPECT_EQ(rows("SELECT * FROM KX_Phase ORDER BY 1"), catalogue);
    Fields part = {{"Action", "savePartLanguages"}, {"ProjectID", "900"}, {"PhaseID", "101"}, {"PartID", "201"},
                   {"LanguageID", "EN"}, {"PartName#EN", "Renamed"}};
    EXPECT_TRUE(contains(post("KX_StructureAdd",
                              fromPage("KX_StructureAdd", "Action=getPartLanguages&ProjectID=900&PhaseID=101&PartID=201",
                                       part, "lead"),
                              "lead")
                             .body(),
                         kRefused));
    EXPECT_EQ(value("SELECT EN FROM KX_Part WHERE PartID = 201"), "Sketches");
}

// A form sent twice makes its new phase and part once: the second answer
// refuses the taken name and keeps what was typed.
TEST_F(StructureAddTest, ASecondSubmitMakesNoSecondPhaseOrPart) {
    const std::string phase = "M\xE5la v\xE4ggar \xF6ver \xE9tage", part = "Sp\xE4" "ckla";
    Fields form = {{"PhaseID", "0"}, {"PhaseName", phase}, {"NewPartName", part}, {"NewPartID", "1"}};
    CgiResult first = add("lead", form);
    EXPECT_FALSE(contains(first.body(), kRefused)) << first.body();
    std::string made = value("SELECT MAX(PhaseID) FROM KX_Phase");
    EXPECT_EQ(line("SELECT EN || '|' || SE FROM KX_Phase WHERE PhaseID = " + made),
              "Måla väggar över étage|Måla väggar över étage");
    auto catalogueRows = [&] { return rows("SELECT * FROM KX_Phase ORDER BY 1") + rows("SELECT * FROM KX_Part ORDER BY 1"); };
    std::string before = projectState(), catalogue = catalogueRows();
    for (const std::string& name : {phase, " " + phase + " ", std::string("M\xC5LA V\xC4GGAR \xD6VER \xC9TAGE")}) {
        form[1].second = name;
        CgiResult again = add("lead", form);
        EXPECT_TRUE(contains(again.body(), "A phase of that name is already in the project. Nothing was changed."))
            << again.body();
        EXPECT_TRUE(contains(again.body(), "name=\"NewPartName\" size=\"30\" maxlength=\"255\" value=\"" + part +
                                               "\"")) << again.body();
        EXPECT_EQ(projectState(), before);
    }
    // The new part again, now to the phase chosen from the list; and parts
    // of the list by name: one the project has, one only offered.
    for (const auto& [phaseId, name] : std::vector<std::pair<std::string, std::string>>{
             {made, part}, {"101", "sketches"}, {"101", "Own unused"}}) {
        CgiResult again = add("lead", {{"PhaseID", phaseId}, {"NewPartName", name}, {"NewPartID", "1"}});
        EXPECT_TRUE(contains(again.body(), "The phase already has a part of that name. Nothing was changed."))
            << name << again.body();
        EXPECT_EQ(projectState(), before) << name;
    }
    EXPECT_EQ(catalogueRows(), catalogue);
    // Catalogue parts posted again change nothing and are no fault.
    add("lead", {{"PhaseID", "105"}, {"PartID", "206"}});
    before = projectState();
    CgiResult again = add("lead", {{"PhaseID", "105"}, {"PartID", "206"}});
    EXPECT_FALSE(contains(again.body(), kRefused)) << again.body();
    EXPECT_EQ(projectState(), before);
    // Somebody else's own part of the same name is no clash.
    env.sql("INSERT INTO KX_Part (PartID, PhaseID, EN, SE, State, CreatedBy, OwnedBy) VALUES "
            "(230, 101, 'Theirs', 'Theirs', 1, 'pl2', 'pl2')");
    EXPECT_FALSE(contains(add("lead", {{"PhaseID", "101"}, {"NewPartName", "Theirs"}}).body(), kRefused));
}

// Every field of the adding form is read strictly: a bad one answers the
// error word with the field's label and stores nothing.
TEST_F(StructureAddTest, BadFieldsOfTheAddingFormStoreNothing) {
    struct Case {
        Fields fields;
        const char* message;
    } cases[] = {
        {{{"PhaseID", "abc"}}, "Phase: is not a valid value."},
        {{{"PhaseID", "105'"}}, "Phase: is not a valid value."},
        {{{"PhaseID", "-1"}}, "Phase: is outside the allowed values."},
        {{{"PhaseID", "104"}}, "Phase: is outside the allowed values."},  // removed from the catalogue
        {{{"PhaseID", "99999"}}, "Phase: is outside the allowed values."},
        {{{"PhaseID", "105"}, {"PartID", "abc"}}, "Parts of the phase: is not a valid value."},
        {{{"PhaseID", "105"}, {"PartID", "203"}}, "Parts of the phase: is outside the allowed values."},
        {{{"PhaseID", "101"}, {"PartID", "999"}}, "Parts of the phase: is outside the allowed values."},
        {{{"PhaseID", "0"}, {"PhaseName", "New"}, {"PartID", "201"}}, "Parts of the phase: is outside"},
        {{{"PhaseID", "0"}, {"PhaseName", "  "}, {"NewPartName", "Alone"}}, "New phase: is missing."},
        {{{"PhaseID", "0"}, {"PhaseName", std::string("a\0b", 3)}}, "New phase: is not a valid value."},
        {{{"PhaseID", "0"}, {"PhaseName", "a\x01" "b"}}, "New phase: is not a valid value."},
        {{{"PhaseID", "105"}, {"NewPartName", "tab\nline"}}, "New part: is not a valid value."},
        {{{"PhaseID", "105"}, {"NewPartName", std::string(256, 'n')}}, "New part: is outside the allowed values."},
        {{{"PhaseID", "0"}, {"PhaseName", "x"}, {"InactivePhase", "2"}}, "Inactive (only for this project): is "
                                                                          "outside"},
        {{{"PhaseID", "105"}, {"NewPartName", "x"}, {"NewPartID", "yes"}}, "Add the new part to the project: is"},
        {{{"ProjectID", "900x"}, {"PhaseID", "105"}}, "Project: is not a valid value."},
    };
    std::string before = projectState();
    std::string catalogue = rows("SELECT PhaseID, EN FROM KX_Phase UNION ALL SELECT PartID, EN FROM KX_Part ORDER BY 1");
    for (const Case& c : cases) {
        Fields f = {{"Action", "saveStructure"}};
        if (c.fields.front().first != "ProjectID") f.push_back({"ProjectID", "900"});
        f.insert(f.end(), c.fields.begin(), c.fields.end());
        // A project that cannot be read is one only an administrator may change.
        CgiResult r = post("KX_StructureAdd", f, f[1].second == "900x" ? "boss" : "lead");
        EXPECT_TRUE(contains(r.body(), "<p class=\"error\">The operation failed.")) << c.message << r.body();
        EXPECT_TRUE(contains(r.body(), c.message)) << c.message << "\n" << r.body();
        EXPECT_EQ(projectState(), before) << c.message;
        EXPECT_EQ(rows("SELECT PhaseID, EN FROM KX_Phase UNION ALL SELECT PartID, EN FROM KX_Part ORDER BY 1"),
                  catalogue)
            << c.message;
    }

    // Deleting and the texts per language: malformed keys, a part that does
    // not exist, an unknown language, a blank name.
    struct Other {
        Fields fields;
        const char* message;
    } others[] = {
        {{{"Action", "deletePart"}, {"PhaseID", "101"}, {"DeletePartID", "abc"}}, "Part: is not a valid value."},
        {{{"Action", "deletePart"}, {"PhaseID", "101"}}, "Part: is missing."},
        {{{"Action", "deletePart"}, {"PhaseID", "101"}, {"DeletePartID", "999"}},
         "The item was not found. Nothing was changed."},
        {{{"Action", "savePhaseLanguages"}, {"PhaseID", "103"}, {"LanguageID", "EN=EN,OwnedBy"},
          {"PhaseName#EN=EN,OwnedBy", "x"}},
         "Language: is outside the allowed values."},
        {{{"Action", "savePhaseLanguages"}, {"PhaseID", "103"}, {"LanguageID", "EN"}, {"PhaseName#EN", " "}},
         "Name: is missing."},
        {{{"Action", "savePhaseLanguages"}, {"PhaseID", "103"}, {"LanguageID", "EN"},
          {"PhaseName#EN", std::string(101, 'n')}},
         "Name: is outside the allowed values."},
        {{{"Action", "savePhaseLanguages"}, {"PhaseID", "103"}, {"LanguageID", "EN"}, {"PhaseName#EN", "Mine"},
          {"PhaseDesc#EN", std::string("a\0b", 3)}},
         "Description: is not a valid value."},
        {{{"Action", "savePartLanguages"}, {"PhaseID", "101"}, {"PartID", "204"}, {"LanguageID", "SE"},
          {"PartName#SE", "ok"}, {"LanguageID", "EN"}},
         "Name: is missing."},
    };
    std::string all = rows("SELECT * FROM KX_Phase ORDER BY 1") + rows("SELECT * FROM KX_Part ORDER BY 1");
    for (const Other& o : others) {
        Fields f = {{"ProjectID", "900"}};
        f.insert(f.end(), o.fields.begin(), o.fields.end());
        CgiResult r = post("KX_StructureAdd", f, "lead");
        EXPECT_TRUE(contains(r.body(), o.message)) << o.message << "\n" << r.body();
        EXPECT_EQ(rows("SELECT * FROM KX_Phase ORDER BY 1") + rows("SELECT * FROM KX_Part ORDER BY 1"), all)
            << o.message;
        EXPECT_EQ(projectState(), before) << o.message;
    }
}

}  // namespace
