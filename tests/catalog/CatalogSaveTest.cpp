// The catalogue save program: its redirects, its rights, and what each save
// writes, against the demo catalogue.
#include <gtest/gtest.h>

#include "TestSupport.h"

using namespace kxtest;

namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

const std::string kRefusedWord = "The operation failed. Nothing was changed";

class CatalogSaveTest : public ::testing::Test {
protected:
    void SetUp() override {
        env = std::make_unique<TestEnv>("catalogsave", true);
        admin = env->login("admin", 1);
    }
    CgiResult save(const Fields& fields, const std::string& cookie) {
        return env->post("KX_CatalogSave", formBody(fields), cookie);
    }
    CgiResult save(const Fields& fields) { return save(fields, admin); }
    std::string value(const std::string& q) { return env->value(q); }
    // Every row of the five catalogue tables, as one text.
    std::string catalogue() {
        return value("SELECT md5(concat_ws('~', (SELECT string_agg(t::text, ',' ORDER BY PhaseID) FROM KX_Phase t), "
                     "(SELECT string_agg(t::text, ',' ORDER BY PartID) FROM KX_Part t), "
                     "(SELECT string_agg(t::text, ',' ORDER BY TypeID) FROM KX_Project_Type t), "
                     "(SELECT string_agg(t::text, ',' ORDER BY ProjectTypeID, PhaseID) FROM KX_Phase_ProjectType t), "
                     "(SELECT string_agg(t::text, ',' ORDER BY ProjectTypeID, PhaseID, PartID) "
                     "FROM KX_Phase_Part_ProjectType t)))");
    }
    std::string typeParts(int type, int phase) {
        return value("SELECT string_agg(PartID || ':' || COALESCE(Part_Order::text, '-'), ',' ORDER BY PartID) "
                     "FROM KX_Phase_Part_ProjectType WHERE ProjectTypeID = " + std::to_string(type) +
                     " AND PhaseID = " + std::to_string(phase));
    }
    std::string sqlLog() { return env->fileExists("log/KX_sqllog.log") ? env->readFile("log/KX_sqllog.log") : ""; }

    std::unique_ptr<TestEnv> env;
    std::string admin;
};

}  // namespace

TEST_F(CatalogSaveTest, RedirectPutsTheIdThenToCloseThenTheFrameSet) {
    std::string next = value("SELECT MAX(PhaseID) + 1 FROM KX_Phase");
    struct Case {
        Fields fields;
        std::string expected;  // "#" stands for the new phase id
    } cases[] = {
        // A new catalogue phase: the id follows the target at once.
        {{{"Source", "KX_Set_Stages"}, {"TargetLocation", "KX_Set_Stages.exe?PhaseID="}, {"PhaseName", "P1"}},
         "KX_Set_Stages.exe?PhaseID=#&FrameSet=KX"},
        {{{"Source", "KX_Set_Stages"}, {"TargetLocation", "KX_Set_Stages.exe?PhaseID="}, {"PhaseName", "P2"},
          {"ToClose", "true"}, {"FrameSet", "SA"}},
         "KX_Set_Stages.exe?PhaseID=#&ToClose=true&FrameSet=SA"},
        // No "?" in the target: ToClose opens the query.
        {{{"Source", "KX_Set_Kinds_Phase"}, {"TargetLocation", "KX_Set_Kinds.exe"}, {"ToClose", "true"}},
         "KX_Set_Kinds.exe?ToClose=true&FrameSet=KX"},
        // ToClose cannot add parameters or headers; an unknown Source saves nothing and still redirects.
        {{{"Source", "Nothing"}, {"TargetLocation", "KX_Set_Kinds.exe?Search=1"}, {"ToClose", "a b&c=d"}},
         "KX_Set_Kinds.exe?Search=1&ToClose=a%20b%26c%3Dd&FrameSet=KX"},
        {{{"Source", "Nothing"}, {"TargetLocation", "KX_Set_Kinds.exe"}, {"ToClose", "x\r\nSet-Cookie: a=b"}},
         "KX_Set_Kinds.exe?FrameSet=KX"},
    };
    int id = std::stoi(next);
    for (const Case& c : cases) {
        CgiResult r = save(c.fields);
        std::string expected = c.expected;
        size_t hash = expected.find('#');
        if (hash != std::string::npos) expected.replace(hash, 1, std::to_string(id++));
        EXPECT_EQ(r.location(), expected) << r.output;
        EXPECT_FALSE(contains(r.headers(), "Content-type")) << r.output;
    }
    EXPECT_EQ(value("SELECT string_agg(EN, ',' ORDER BY PhaseID) FROM KX_Phase WHERE PhaseID >= " + next), "P1,P2");

    // A new type opens its own page, whatever the target, and loses ToClose.
    CgiResult r = save({{"Source", "KX_Set_Kinds"}, {"TargetLocation", "KX_Set_Kinds.exe?Search=1"},
                        {"ProjectTypeID", "0"}, {"ProjectTypeName", "Audit"}, {"ToClose", "true"}});
    EXPECT_EQ(r.location(), "KX_Set_Kinds.exe?ProjectTypeID=5&FrameSet=KX");
}

TEST_F(CatalogSaveTest, RefusesTargetsThatAreNoPlainPageOfTheSite) {
    const std::string before = catalogue();
    const std::string targets[] = {
        " //evil.example/", "\t//evil.example/", "//evil.example/", "/etc/passwd", "\\\\host\\x",
        "http://evil.example/x", "javascript:alert(1)", "%2F%2Fevil.example", "../config.ini", ".hidden.exe",
        " KX_Set_Kinds.exe", "KX Set.exe", "KX_Set_Kinds.exe\\x", "KX_Set_Kinds.exe?next=//evil.example",
        "KX_Set_Kinds.exe?a=b c", "KX_Set_Kinds.exe?a=\x01", "KX_Set_Kinds.exe\r\nSet-Cookie: a=b", "",
        std::string(99, 'a'),
    };
    for (const std::string& target : targets) {
        CgiResult r = save({{"Source", "KX_Set_Stages"}, {"PhaseName", "Evil"}, {"TargetLocation", target}});
        EXPECT_TRUE(r.headers().starts_with("Status: 403")) << target << "\n" << r.output;
        EXPECT_EQ(r.location(), "") << target;
        EXPECT_TRUE(contains(r.body(), kRefusedWord)) << target;
    }
    EXPECT_EQ(catalogue(), before);
    // A colon or a slash after the name is part of the query.
    EXPECT_EQ(save({{"Source", "Nothing"}, {"TargetLocation", "KX_Set_Kinds.exe?a=b:c/d"}}).location(),
              "KX_Set_Kinds.exe?a=b:c/d&FrameSet=KX");
}

TEST_F(CatalogSaveTest, RefusesNonAdministrators) {
    const std::string before = catalogue();
    CgiResult noSource = save({{"TargetLocation", "KX_Set_Kinds.exe"}, {"PhaseName", "Evil"}});
    EXPECT_TRUE(contains(noSource.body(), "could not be shown"));

    // Project leaders and members change nothing, whatever the Source.
    const char* sources[] = {"KX_Set_Kinds", "KX_Set_Kinds_Delete", "KX_UpdateProjecttype_Lang", "KX_Set_Stages",
                             "KX_Admin_PTypePhases", "KX_Set_Stages_TakePart", "KX_Set_Kinds_Parts",
                             "KX_Set_Kinds_Phase", "KX_Admin_Parts", "KX_UpdatePhase_Structure",
                             "KX_UpdatePart_Structure", "KX_Set_Stages_Parts_Delete", "KX_Set_Stages_Delete"};
    for (const auto& [user, role] : {std::pair{"leader", 2}, std::pair{"anna", 3}}) {
        std::string cookie = env->login(user, role);
        for (const char* source : sources) {
            CgiResult r = save({{"Source", source}, {"TargetLocation", "KX_Set_Kinds.exe"}, {"ProjectTypeID", "3"},
                                {"ProjectType", "3"}, {"PhaseID", "7"}, {"PartID", "15"}, {"Delete", "1"},
                                {"TakeOwnership", "1"}, {"PhaseName", "x"}, {"PartName", "x"},
                                {"ProjectTypeName", "x"}, {"LanguageID", "EN"}, {"PhaseName#EN", "x"},
                                {"PartName#EN", "x"}, {"PTypeName#EN", "x"}, {"ProjectType_PartID", "15"}},
                               cookie);
            EXPECT_TRUE(contains(r.body(), "could not be shown")) << user << " " << source;
        }
    }
    EXPECT_EQ(catalogue(), before);
}

TEST_F(CatalogSaveTest, TypeSaveKeepsLongTextsAndWritesTheSessionLanguage) {
    const std::string longText = std::string(599, 'd') + "'";
    // A new type: the same texts in every language column, uncut.
    save({{"Source", "KX_Set_Kinds"}, {"TargetLocation", "KX_Set_Kinds.exe"}, {"ProjectTypeID", "0"},
          {"ProjectTypeName", "O'Brien <b>"}, {"ProjectTypeDesc", longText}});
    EXPECT_EQ(value("SELECT concat_ws('~', EN, SE, length(EN_Description), length(SE_Description), Active_Status) "
                    "FROM KX_Project_Type WHERE TypeID = 5"),
              "O'Brien <b>~O'Brien <b>~600~600~1");

    // The structure: orders, and the catalogue descriptions in the user's
    // language; a description not posted stays as it is.
    std::string se = env->login("sven", 1, "SE");
    CgiResult r = save({{"Source", "KX_Set_Kinds"}, {"TargetLocation", "KX_Set_Kinds.exe?ProjectTypeID=1"},
                        {"ProjectTypeID", "1"}, {"PhaseID", "1"}, {"PhaseID", "2"}, {"Phase_Order#1", "2"},
                        {"Phase_Order#2", "1"}, {"Info_1", longText}, {"PartID#1", "1"}, {"PartID#1", "2"},
                        {"Part_Order#1#1", "2"}, {"Part_Order#1#2", "1"}, {"PartInfo_1_2", "Rapport"}},
                       se);
    EXPECT_EQ(r.location(), "KX_Set_Kinds.exe?ProjectTypeID=1&FrameSet=KX");
    EXPECT_EQ(value("SELECT string_agg(PhaseID || ':' || Phase_Order, ',' ORDER BY PhaseID) FROM KX_Phase_ProjectType "
                    "WHERE ProjectTypeID = 1 AND PhaseID < 3"),
              "1:2,2:1");
    EXPECT_EQ(typeParts(1, 1), "1:2,2:1");
    EXPECT_EQ(value("SELECT concat_ws('~', length(SEPhase_Description), ENPhase_Description) FROM KX_Phase "
                    "WHERE PhaseID = 1"),
              "600~Goals, requirements and feasibility.");
    EXPECT_EQ(value("SELECT concat_ws('~', SEPart_Description, ENPart_Description) FROM KX_Part WHERE PartID IN (1, 2) "
                    "ORDER BY PartID"),
              "Samla in och dokumentera kraven.~Collect and write down the requirements.");
    EXPECT_EQ(value("SELECT SEPart_Description FROM KX_Part WHERE PartID = 2"), "Rapport");
    // Phase 2's description was not posted.
    EXPECT_EQ(value("SELECT SEPhase_Description FROM KX_Phase WHERE PhaseID = 2"),
              "System- och gr\xC3\xA4nssnittsdesign.");
}

TEST_F(CatalogSaveTest, FailureAfterTheKeyWritesNothing) {
    const std::string before = catalogue();
    // Adding the new phase to the type fails: the phase itself is not kept
    // either, and no existing row is touched.
    env->sql("CREATE FUNCTION public.kx_fail() RETURNS trigger LANGUAGE plpgsql AS "
             "$$ BEGIN RAISE EXCEPTION 'refused'; END $$;"
             "CREATE TRIGGER kx_fail BEFORE INSERT ON KX_Phase_ProjectType FOR EACH ROW EXECUTE FUNCTION kx_fail();");
    CgiResult r = save({{"Source", "KX_Set_Stages"}, {"TargetLocation", "KX_Set_Stages.exe?IsSaved=1&ProjectType=3"},
                        {"PhaseID", "0"}, {"ProjectType", "3"}, {"PhaseName", "New phase"}, {"PhaseDesc", "d"}});
    EXPECT_EQ(r.location(), "KX_Set_Stages.exe?IsSaved=1&ProjectType=3&FrameSet=KX");
    EXPECT_EQ(catalogue(), before);
    EXPECT_TRUE(contains(sqlLog(), "refused"));

    // The same for a new type and part whose insert fails.
    env->sql("DROP TRIGGER kx_fail ON KX_Phase_ProjectType;"
             "CREATE TRIGGER kx_fail BEFORE INSERT ON KX_Project_Type FOR EACH ROW EXECUTE FUNCTION kx_fail();"
             "CREATE TRIGGER kx_fail BEFORE INSERT ON KX_Part FOR EACH ROW EXECUTE FUNCTION kx_fail();");
    r = save({{"Source", "KX_Set_Kinds"}, {"TargetLocation", "KX_Set_Kinds.exe"}, {"ProjectTypeID", "0"},
              {"ProjectTypeName", "T"}, {"ProjectTypeDesc", "D"}});
    EXPECT_EQ(r.location(), "KX_Set_Kinds.exe?FrameSet=KX");
    save({{"Source", "KX_Admin_Parts"}, {"TargetLocation", "KX_Set_Stages.exe?PhaseID=1"}, {"PhaseID", "1"},
          {"PartID", "0"}, {"PartName", "N"}});
    EXPECT_EQ(catalogue(), before);
}

TEST_F(CatalogSaveTest, TypesAreDeletedOrDeactivated) {
    auto rows = [&](const std::string& type) {
        return value("SELECT concat_ws('/', (SELECT COUNT(*) FROM KX_Project_Type WHERE TypeID = " + type +
                     "), (SELECT COUNT(*) FROM KX_Phase_ProjectType WHERE ProjectTypeID = " + type +
                     "), (SELECT COUNT(*) FROM KX_Phase_Part_ProjectType WHERE ProjectTypeID = " + type +
                     "), (SELECT Active_Status FROM KX_Project_Type WHERE TypeID = " + type + "))");
    };
    // Type 2 is used by projects: it stays whole and is only deactivated.
    save({{"Source", "KX_Set_Kinds_Delete"}, {"TargetLocation", "KX_Set_Kinds.exe?Search=1"}, {"ProjectTypeID", "2"}});
    EXPECT_EQ(rows("2"), "1/3/6/0");
    // Type 9 is not: it goes with its rows.
    env->sql("INSERT INTO KX_Project_Type (TypeID, EN, SE, Active_Status) VALUES (9, 'Spare', 'Reserv', 1);"
             "INSERT INTO KX_Phase_ProjectType VALUES (9, 6, 1);"
             "INSERT INTO KX_Phase_Part_ProjectType VALUES (9, 6, 12, 1), (9, 6, 13, 2), (9, 6, 14, 3)");
    EXPECT_EQ(rows("9"), "1/1/3/1");
    save({{"Source", "KX_Set_Kinds_Delete"}, {"TargetLocation", "KX_Set_Kinds.exe?Search=1"}, {"ProjectTypeID", "9"}});
    EXPECT_EQ(rows("9"), "0/0/0");
}

TEST_F(CatalogSaveTest, PhasesAndPartsOfATypeKeepOneRowEach) {
    env->sql("INSERT INTO KX_Part (PartID, PhaseID, EN, SE, State, CreatedBy, OwnedBy) "
             "VALUES (40, 1, 'Risk list', 'Risklista', 1, 'Admin', 'Admin')");
    // Adding phase 1 again with all its parts adds only the part type 2 lacks.
    save({{"Source", "KX_Admin_PTypePhases"}, {"TargetLocation", "KX_Set_Kinds.exe?ProjectTypeID=2"},
          {"ProjectType", "2"}, {"PhaseID", "1"}});
    EXPECT_EQ(typeParts(2, 1), "1:1,2:2,40:1");
    EXPECT_EQ(value("SELECT Phase_Order FROM KX_Phase_ProjectType WHERE ProjectTypeID = 2 AND PhaseID = 1"), "1");

    // Posted parts replace the phase's parts in posted order; a part of
    // another phase and a repeated part are left out.
    save({{"Source", "KX_Admin_PTypePhases"}, {"TargetLocation", "KX_Set_Kinds.exe?ProjectTypeID=2"},
          {"ProjectType", "2"}, {"PhaseID", "1"}, {"PartID", "40"}, {"PartID", "5"}, {"PartID", "1"},
          {"PartID", "40"}});
    EXPECT_EQ(typeParts(2, 1), "1:2,40:1");

    // A phase new to the type goes last, with all its parts.
    save({{"Source", "KX_Admin_PTypePhases"}, {"TargetLocation", "KX_Set_Kinds.exe?ProjectTypeID=2"},
          {"ProjectType", "2"}, {"PhaseID", "4"}});
    EXPECT_EQ(value("SELECT Phase_Order FROM KX_Phase_ProjectType WHERE ProjectTypeID = 2 AND PhaseID = 4"), "4");
    EXPECT_EQ(typeParts(2, 4), "8:1,9:1");

    // The type page's part editor: put back without order, or remove one part.
    save({{"Source", "KX_Set_Kinds_Parts"}, {"TargetLocation", "KX_Set_Kinds.exe?ProjectTypeID=1"},
          {"ProjectTypeID", "1"}, {"PhaseID", "3"}, {"ProjectType_PartID", "7"}, {"ProjectType_PartID", "5"},
          {"ProjectType_PartID", "12"}});
    EXPECT_EQ(typeParts(1, 3), "5:-,7:-");
    save({{"Source", "KX_Set_Kinds_Parts"}, {"TargetLocation", "KX_Set_Kinds.exe?ProjectTypeID=1"},
          {"ProjectTypeID", "1"}, {"PartID", "7"}, {"Delete", "Delete"}});
    EXPECT_EQ(typeParts(1, 3), "5:-");

    // Removing a phase from a type needs Delete.
    Fields removePhase = {{"Source", "KX_Set_Kinds_Phase"}, {"TargetLocation", "KX_Set_Kinds.exe?ProjectTypeID=1"},
                          {"ProjectTypeID", "1"}, {"PhaseID", "2"}};
    save(removePhase);
    EXPECT_EQ(typeParts(1, 2), "3:1,4:2");
    removePhase.push_back({"Delete", "Delete"});
    save(removePhase);
    EXPECT_EQ(typeParts(1, 2), "");
    EXPECT_EQ(value("SELECT COUNT(*) FROM KX_Phase_ProjectType WHERE ProjectTypeID = 1 AND PhaseID = 2"), "0");
}

TEST_F(CatalogSaveTest, CatalogueRemovalAndTakeOver) {
    // Removing a part: State 0, gone from every type.
    save({{"Source", "KX_Set_Stages_Parts_Delete"}, {"TargetLocation", "KX_Set_Stages.exe?PhaseID=6"},
          {"PhaseID", "6"}, {"PartID", "13"}});
    EXPECT_EQ(value("SELECT State FROM KX_Part WHERE PartID = 13"), "0");
    EXPECT_EQ(value("SELECT COUNT(*) FROM KX_Phase_Part_ProjectType WHERE PartID = 13"), "0");

    // Removing a phase: it and its parts State 0, gone from the types' phase
    // lists; the types' part rows wait for the database check.
    save({{"Source", "KX_Set_Stages_Delete"}, {"TargetLocation", "KX_Set_Stages.exe?Search=1"}, {"PhaseID", "6"}});
    EXPECT_EQ(value("SELECT concat_ws('/', (SELECT State FROM KX_Phase WHERE PhaseID = 6), "
                    "(SELECT SUM(State) FROM KX_Part WHERE PhaseID = 6), "
                    "(SELECT COUNT(*) FROM KX_Phase_ProjectType WHERE PhaseID = 6), "
                    "(SELECT COUNT(*) FROM KX_Phase_Part_ProjectType WHERE PhaseID = 6))"),
              "0/0/0/4");

    // TakeOwnership: any number takes the parts, 1 also the phase.
    auto owners = [&] {
        return value("SELECT concat_ws('/', (SELECT OwnedBy FROM KX_Phase WHERE PhaseID = 7), "
                     "(SELECT OwnedBy FROM KX_Part WHERE PartID = 15), "
                     "(SELECT EN FROM KX_Phase WHERE PhaseID = 7))");
    };
    Fields take = {{"Source", "KX_Set_Stages"}, {"TargetLocation", "KX_Set_Stages.exe?PhaseID=7"}, {"PhaseID", "7"},
                   {"TakeOwnership", "0"}};
    EXPECT_EQ(save(take).location(), "KX_Set_Stages.exe?PhaseID=7&FrameSet=KX");
    EXPECT_EQ(owners(), "leader/Admin/Workshops");
    env->sql("UPDATE KX_Part SET OwnedBy = 'leader' WHERE PartID = 15");
    save({{"Source", "KX_Set_Stages_TakePart"}, {"TargetLocation", "KX_Set_Stages.exe?PhaseID=7"}, {"PhaseID", "7"},
          {"PartID", "15"}});
    EXPECT_EQ(owners(), "leader/Admin/Workshops");
    take[3].second = "1";
    save(take);
    EXPECT_EQ(owners(), "Admin/Admin/Workshops");
}

TEST_F(CatalogSaveTest, TextsPerLanguageTakeOnlyKnownLanguages) {
    // The phase and part forms of one language write the session language.
    save({{"Source", "KX_Set_Stages"}, {"TargetLocation", "KX_Set_Stages.exe?PhaseID=1"}, {"PhaseID", "1"},
          {"PhaseName", "Utredning 'A'"}, {"PhaseDesc", "Ny"}},
         env->login("sven", 1, "SE"));
    EXPECT_EQ(value("SELECT concat_ws('~', EN, SE, ENPhase_Description, SEPhase_Description) FROM KX_Phase "
                    "WHERE PhaseID = 1"),
              "Pre-study~Utredning 'A'~Goals, requirements and feasibility.~Ny");
    save({{"Source", "KX_Admin_Parts"}, {"TargetLocation", "KX_Set_Stages.exe?PhaseID=1"}, {"PhaseID", "1"},
          {"PartID", "0"}, {"PartName", "Interviews"}, {"PartDesc", "Talk"}});
    EXPECT_EQ(value("SELECT concat_ws('~', PhaseID, EN, SE, SEPart_Description, State, CreatedBy, OwnedBy) FROM KX_Part "
                    "WHERE PartID = 17"),
              "1~Interviews~Interviews~Talk~1~Admin~Admin");

    // Unknown language ids, quoted or not, name no column and cause no error.
    const std::string name(255, 'n');
    save({{"Source", "KX_UpdatePart_Structure"}, {"TargetLocation", "KX_Set_Stages.exe?PhaseID=1"},
          {"PhaseID", "1"}, {"PartID", "17"}, {"LanguageID", "EN"}, {"LanguageID", "XX"},
          {"LanguageID", "EN = 'x', SE"}, {"LanguageID", "SE"}, {"PartName#EN", name + "cut"},
          {"PartDesc#EN", "E"}, {"PartName#SE", "Intervjuer"}, {"PartName#XX", "x"}});
    EXPECT_EQ(value("SELECT concat_ws('~', length(EN), ENPart_Description, SE, SEPart_Description) FROM KX_Part "
                    "WHERE PartID = 17"),
              "255~E~Intervjuer~Talk");
    save({{"Source", "KX_UpdateProjecttype_Lang"}, {"TargetLocation", "KX_Set_Kinds.exe"}, {"ProjectTypeID", "3"},
          {"LanguageID", "SE"}, {"PTypeName#SE", "Intern tid"}, {"PTypeDesc#SE", "Beskr"}});
    save({{"Source", "KX_UpdatePhase_Structure"}, {"TargetLocation", "KX_Set_Stages.exe?PhaseID=2"}, {"PhaseID", "2"},
          {"LanguageID", "EN"}, {"PhaseName#EN", "Design <all>"}, {"PhaseDesc#EN", "Everything"}});
    EXPECT_EQ(value("SELECT concat_ws('~', EN, SE, SE_Description) FROM KX_Project_Type WHERE TypeID = 3"),
              "Internal~Intern tid~Beskr");
    EXPECT_EQ(value("SELECT concat_ws('~', EN, ENPhase_Description, SE) FROM KX_Phase WHERE PhaseID = 2"),
              "Design <all>~Everything~Design");
    EXPECT_EQ(sqlLog(), "");
}
