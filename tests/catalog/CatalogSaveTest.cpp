// The catalogue save program: its redirects, its rights, and what each save
// writes, against the demo catalogue.
#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "HtmlForms.h"
#include "TestSupport.h"

using namespace kxtest;

namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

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
        return env->tablesDigest(
            {"KX_Phase", "KX_Part", "KX_Project_Type", "KX_Phase_ProjectType", "KX_Phase_Part_ProjectType"});
    }
    std::string typeParts(int type, int phase) {
        return value("SELECT string_agg(PartID || ':' || COALESCE(Part_Order::text, '-'), ',' ORDER BY PartID) "
                     "FROM KX_Phase_Part_ProjectType WHERE ProjectTypeID = " + std::to_string(type) +
                     " AND PhaseID = " + std::to_string(phase));
    }
    std::string sqlLog() { return env->fileExists("log/KX_sqllog.log") ? env->readFile("log/KX_sqllog.log") : ""; }
    // The fields with the stamp and base of the edit form that a page of
    // program shows the user (the first such form; with parts, the stamp
    // and base of that phase's parts button), as a browser posts them.
    Fields fromPage(Fields fields, const std::string& program, const std::string& query, const std::string& cookie,
                    const std::string& parts = "") {
        const std::string page = env->get(program, query, cookie).body();
        std::vector<std::pair<std::string, std::string>> stamp;
        if (parts.empty()) {
            stamp = stampFields(page);
        } else {
            const std::string button = "id=\"parts_" + parts + "\"";
            if (!tagAttribute(page, button, "data-stamp").empty())
                stamp = {{"RowStamp", tagAttribute(page, button, "data-stamp")},
                         {"RowStampBase", tagAttribute(page, button, "data-base")}};
        }
        EXPECT_EQ(stamp.size(), 2u) << program << "?" << query << "\n" << page;
        fields.insert(fields.end(), stamp.begin(), stamp.end());
        return fields;
    }

    std::unique_ptr<TestEnv> env;
    std::string admin;
};

// A refused save's redirect without the typed values it carries back.
std::string withoutKept(const std::string& location) {
    std::string out;
    size_t at = 0;
    while (at < location.size()) {
        size_t end = location.find('&', at + 1);
        std::string piece = location.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (!piece.starts_with("&Kept.")) out += piece;
        if (end == std::string::npos) break;
        at = end;
    }
    return out;
}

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
        // ToClose cannot add parameters or headers.
        {{{"Source", "KX_Set_Kinds_Phase"}, {"TargetLocation", "KX_Set_Kinds.exe?Search=1"}, {"ToClose", "a b&c=d"}},
         "KX_Set_Kinds.exe?Search=1&ToClose=a%20b%26c%3Dd&FrameSet=KX"},
        {{{"Source", "KX_Set_Kinds_Phase"}, {"TargetLocation", "KX_Set_Kinds.exe"}, {"ToClose", "x\r\nSet-Cookie: a=b"}},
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

    // An unknown Source is no request: the error answer, no redirect as if saved.
    CgiResult unknown = save({{"Source", "Nothing"}, {"TargetLocation", "KX_Set_Kinds.exe?Search=1"}});
    EXPECT_EQ(unknown.headers().find("Status: 400"), 0u) << unknown.output;
    EXPECT_EQ(unknown.location(), "");

    // A new type opens its own page, whatever the target, and loses ToClose.
    CgiResult r = save({{"Source", "KX_Set_Kinds"}, {"TargetLocation", "KX_Set_Kinds.exe?Search=1"},
                        {"ProjectTypeID", "0"}, {"ProjectTypeName", "Audit"}, {"ToClose", "true"}});
    EXPECT_EQ(r.location(), "KX_Set_Kinds.exe?ProjectTypeID=5&FrameSet=KX");
}

TEST_F(CatalogSaveTest, RefusesTargetsThatAreNoCataloguePage) {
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
        EXPECT_TRUE(r.headers().starts_with("Status: 400")) << target << "\n" << r.output;
        EXPECT_EQ(r.location(), "") << target;
    }
    // A plain page that is not one of the catalogue's, or none: the error
    // answer, as for an unknown Source, and nothing stored.
    for (const Fields& f : {Fields{{"Source", "KX_Set_Stages"}, {"PhaseName", "Evil"}, {"TargetLocation", "KX_Start.exe"}},
                            Fields{{"Source", "KX_Set_Stages"}, {"PhaseName", "Evil"}}}) {
        CgiResult r = save(f);
        EXPECT_TRUE(r.headers().starts_with("Status: 400")) << r.output;
        EXPECT_EQ(r.location(), "");
    }
    EXPECT_EQ(catalogue(), before);
    // A colon or a slash after the name is part of the query.
    EXPECT_EQ(save({{"Source", "KX_Set_Kinds_Phase"}, {"TargetLocation", "KX_Set_Kinds.exe?a=b:c/d"}}).location(),
              "KX_Set_Kinds.exe?a=b:c/d&FrameSet=KX");
}

TEST_F(CatalogSaveTest, RefusesNonAdministrators) {
    const std::string before = catalogue();
    CgiResult noSource = save({{"TargetLocation", "KX_Set_Kinds.exe"}, {"PhaseName", "Evil"}});
    // No Source is no request: the error answer.
    EXPECT_TRUE(noSource.headers().starts_with("Status: 400")) << noSource.output;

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
            EXPECT_TRUE(r.headers().starts_with("Status: 403")) << user << " " << source;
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
    CgiResult r = save(fromPage({{"Source", "KX_Set_Kinds"}, {"TargetLocation", "KX_Set_Kinds.exe?ProjectTypeID=1"},
                                 {"ProjectTypeID", "1"}, {"PhaseID", "1"}, {"PhaseID", "2"}, {"Phase_Order#1", "2"},
                                 {"Phase_Order#2", "1"}, {"Info_1", longText}, {"PartID#1", "1"}, {"PartID#1", "2"},
                                 {"Part_Order#1#1", "2"}, {"Part_Order#1#2", "1"}, {"PartInfo_1_2", "Rapport"}},
                                "KX_Set_Kinds", "ProjectTypeID=1", se),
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
    // The page is told the save failed; it is not answered as a success.
    EXPECT_EQ(withoutKept(r.location()), "KX_Set_Stages.exe?IsSaved=1&ProjectType=3&Fault=failed&FrameSet=KX");
    EXPECT_EQ(catalogue(), before);
    EXPECT_TRUE(contains(sqlLog(), "refused"));
    CgiResult page = env->get("KX_Set_Stages", "IsSaved=1&ProjectType=3&Fault=failed&FrameSet=KX", admin);
    EXPECT_TRUE(contains(page.body(), kRefusedWord)) << page.body();

    // The same for a new type and part whose insert fails.
    env->sql("DROP TRIGGER kx_fail ON KX_Phase_ProjectType;"
             "CREATE TRIGGER kx_fail BEFORE INSERT ON KX_Project_Type FOR EACH ROW EXECUTE FUNCTION kx_fail();"
             "CREATE TRIGGER kx_fail BEFORE INSERT ON KX_Part FOR EACH ROW EXECUTE FUNCTION kx_fail();");
    r = save({{"Source", "KX_Set_Kinds"}, {"TargetLocation", "KX_Set_Kinds.exe"}, {"ProjectTypeID", "0"},
              {"ProjectTypeName", "T"}, {"ProjectTypeDesc", "D"}});
    EXPECT_EQ(withoutKept(r.location()), "KX_Set_Kinds.exe?Fault=failed&FrameSet=KX");
    save({{"Source", "KX_Admin_Parts"}, {"TargetLocation", "KX_Set_Stages.exe?PhaseID=1"}, {"PhaseID", "1"},
          {"PartID", "0"}, {"PartName", "N"}});
    EXPECT_EQ(catalogue(), before);

    // A commit that fails (a check deferred to it) is a failed save too, for
    // a change and a removal alike.
    env->sql("DROP TRIGGER kx_fail ON KX_Project_Type; DROP TRIGGER kx_fail ON KX_Part;"
             "CREATE CONSTRAINT TRIGGER kx_fail AFTER UPDATE ON KX_Phase DEFERRABLE INITIALLY DEFERRED "
             "FOR EACH ROW EXECUTE FUNCTION kx_fail();");
    const Fields failing[] = {
        fromPage({{"Source", "KX_UpdatePhase_Structure"}, {"TargetLocation", "KX_Set_Stages.exe?PhaseID=1"},
                  {"PhaseID", "1"}, {"LanguageID", "EN"}, {"PhaseName#EN", "Renamed"}},
                 "KX_Set_Stages", "UpdatePhase=1&PhaseID=1", admin),
        {{"Source", "KX_Set_Stages_Delete"}, {"TargetLocation", "KX_Set_Stages.exe?PhaseID=1"}, {"PhaseID", "1"}},
    };
    for (const Fields& f : failing) {
        r = save(f);
        EXPECT_EQ(withoutKept(r.location()), "KX_Set_Stages.exe?PhaseID=1&Fault=failed&FrameSet=KX") << f[0].second;
    }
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

    // Posted parts replace the phase's parts in posted order; a repeated
    // part counts once.
    save({{"Source", "KX_Admin_PTypePhases"}, {"TargetLocation", "KX_Set_Kinds.exe?ProjectTypeID=2"},
          {"ProjectType", "2"}, {"PhaseID", "1"}, {"PartID", "40"}, {"PartID", "1"}, {"PartID", "40"}});
    EXPECT_EQ(typeParts(2, 1), "1:2,40:1");

    // A phase new to the type goes last, with all its parts.
    save({{"Source", "KX_Admin_PTypePhases"}, {"TargetLocation", "KX_Set_Kinds.exe?ProjectTypeID=2"},
          {"ProjectType", "2"}, {"PhaseID", "4"}});
    EXPECT_EQ(value("SELECT Phase_Order FROM KX_Phase_ProjectType WHERE ProjectTypeID = 2 AND PhaseID = 4"), "4");
    EXPECT_EQ(typeParts(2, 4), "8:1,9:1");

    // The type page's part editor: put back without order, or remove one part.
    save(fromPage({{"Source", "KX_Set_Kinds_Parts"}, {"TargetLocation", "KX_Set_Kinds.exe?ProjectTypeID=1"},
                   {"ProjectTypeID", "1"}, {"PhaseID", "3"}, {"ProjectType_PartID", "7"}, {"ProjectType_PartID", "5"}},
                  "KX_Set_Kinds", "ProjectTypeID=1", admin, "3"));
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
    const std::string se = env->login("sven", 1, "SE");
    save(fromPage({{"Source", "KX_Set_Stages"}, {"TargetLocation", "KX_Set_Stages.exe?PhaseID=1"}, {"PhaseID", "1"},
                   {"PhaseName", "Utredning 'A'"}, {"PhaseDesc", "Ny"}},
                  "KX_Set_Stages", "PhaseID=1", se),
         se);
    EXPECT_EQ(value("SELECT concat_ws('~', EN, SE, ENPhase_Description, SEPhase_Description) FROM KX_Phase "
                    "WHERE PhaseID = 1"),
              "Pre-study~Utredning 'A'~Goals, requirements and feasibility.~Ny");
    save({{"Source", "KX_Admin_Parts"}, {"TargetLocation", "KX_Set_Stages.exe?PhaseID=1"}, {"PhaseID", "1"},
          {"PartID", "0"}, {"PartName", "Interviews"}, {"PartDesc", "Talk"}});
    EXPECT_EQ(value("SELECT concat_ws('~', PhaseID, EN, SE, SEPart_Description, State, CreatedBy, OwnedBy) FROM KX_Part "
                    "WHERE PartID = 17"),
              "1~Interviews~Interviews~Talk~1~Admin~Admin");

    // Each posted language writes its columns; a text not posted stays.
    // (Unknown language ids and names over 255 characters are refused: see
    // the tables of bad requests.)
    const std::string name(255, 'n');
    save(fromPage({{"Source", "KX_UpdatePart_Structure"}, {"TargetLocation", "KX_Set_Stages.exe?PhaseID=1"},
                   {"PhaseID", "1"}, {"PartID", "17"}, {"LanguageID", "EN"}, {"LanguageID", "SE"}, {"PartName#EN", name},
                   {"PartDesc#EN", "E"}, {"PartName#SE", "Intervjuer"}, {"PartName#XX", "x"}},
                  "KX_Set_Stages", "UpdatePart=1&PhaseID=1&PartID=17", admin));
    EXPECT_EQ(value("SELECT concat_ws('~', length(EN), ENPart_Description, SE, SEPart_Description) FROM KX_Part "
                    "WHERE PartID = 17"),
              "255~E~Intervjuer~Talk");
    save(fromPage({{"Source", "KX_UpdateProjecttype_Lang"}, {"TargetLocation", "KX_Set_Kinds.exe"},
                   {"ProjectTypeID", "3"}, {"LanguageID", "SE"}, {"PTypeName#SE", "Intern tid"},
                   {"PTypeDesc#SE", "Beskr"}},
                  "KX_Set_Kinds", "UpdatePType=1&ProjectTypeID=3", admin));
    save(fromPage({{"Source", "KX_UpdatePhase_Structure"}, {"TargetLocation", "KX_Set_Stages.exe?PhaseID=2"},
                   {"PhaseID", "2"}, {"LanguageID", "EN"}, {"PhaseName#EN", "Design <all>"},
                   {"PhaseDesc#EN", "Everything"}},
                  "KX_Set_Stages", "UpdatePhase=1&PhaseID=2", admin));
    EXPECT_EQ(value("SELECT concat_ws('~', EN, SE, SE_Description) FROM KX_Project_Type WHERE TypeID = 3"),
              "Internal~Intern tid~Beskr");
    EXPECT_EQ(value("SELECT concat_ws('~', EN, ENPhase_Description, SE) FROM KX_Phase WHERE PhaseID = 2"),
              "Design <all>~Everything~Design");
    EXPECT_EQ(sqlLog(), "");
}

namespace {

// A bad request of one Source and the Fault values it must answer with.
struct BadCase {
    const char* source;
    std::string target;
    Fields fields;
    std::vector<std::string> faults;
};

// Where a refused save sends the user: back to the posting page, without
// ToClose, with its faults.
std::string refusedAt(const std::string& target, const std::vector<std::string>& faults) {
    std::string out = target;
    for (const std::string& f : faults) out += (out.find('?') == std::string::npos ? "?Fault=" : "&Fault=") + f;
    return out + "&FrameSet=KX";
}

// Opens a redirect target, e.g. "KX_Set_Stages.exe?PhaseID=&Fault=name.missing".
CgiResult follow(TestEnv& env, const std::string& location, const std::string& cookie) {
    size_t question = location.find('?');
    std::string program = location.substr(0, location.find(".exe"));
    return env.get(program, question == std::string::npos ? "" : location.substr(question + 1), cookie);
}

}  // namespace

TEST_F(CatalogSaveTest, BadTypeSavesStoreNothingAndReturnWithTheirFaults) {
    const std::string type1 = "KX_Set_Kinds.exe?ProjectTypeID=1";
    const std::string texts = "KX_Set_Kinds.exe?UpdatePType=1&ProjectTypeID=3";
    const std::string nul("A\0B", 3);
    const BadCase cases[] = {
        // A new type.
        {"KX_Set_Kinds", "KX_Set_Kinds.exe", {{"ProjectTypeID", "0"}, {"ProjectTypeName", ""}}, {"name.missing"}},
        {"KX_Set_Kinds", "KX_Set_Kinds.exe", {{"ProjectTypeID", "0"}, {"ProjectTypeName", "   "}}, {"name.missing"}},
        {"KX_Set_Kinds", "KX_Set_Kinds.exe", {{"ProjectTypeID", "0"}}, {"name.missing"}},
        {"KX_Set_Kinds", "KX_Set_Kinds.exe", {{"ProjectTypeID", "0"}, {"ProjectTypeName", nul}}, {"name.malformed"}},
        {"KX_Set_Kinds", "KX_Set_Kinds.exe", {{"ProjectTypeID", "0"}, {"ProjectTypeName", "A\x01"}},
         {"name.malformed"}},
        {"KX_Set_Kinds", "KX_Set_Kinds.exe", {{"ProjectTypeID", "0"}, {"ProjectTypeName", "A\nB"}}, {"name.malformed"}},
        {"KX_Set_Kinds", "KX_Set_Kinds.exe", {{"ProjectTypeID", "0"}, {"ProjectTypeName", std::string(256, 'x')}},
         {"name.range"}},
        {"KX_Set_Kinds", "KX_Set_Kinds.exe",
         {{"ProjectTypeID", "0"}, {"ProjectTypeName", "Fine"}, {"ProjectTypeDesc", nul}}, {"description.malformed"}},
        {"KX_Set_Kinds", "KX_Set_Kinds.exe",
         {{"ProjectTypeID", "0"}, {"ProjectTypeName", "Fine"}, {"ProjectTypeDesc", std::string(5000, 'd')}},
         {"description.range"}},
        {"KX_Set_Kinds", "KX_Set_Kinds.exe", {{"ProjectTypeID", ""}, {"ProjectTypeName", "Fine"}}, {"type.missing"}},
        {"KX_Set_Kinds", "KX_Set_Kinds.exe", {{"ProjectTypeID", "1x"}, {"ProjectTypeName", "Fine"}},
         {"type.malformed"}},
        // The structure of a type: phases and parts of that type only, orders in range.
        {"KX_Set_Kinds", type1, {{"ProjectTypeID", "77"}, {"PhaseID", "1"}, {"Phase_Order#1", "1"}}, {"notfound"}},
        {"KX_Set_Kinds", type1, {{"ProjectTypeID", "1"}, {"PhaseID", "6"}, {"Phase_Order#6", "1"}}, {"phase.range"}},
        {"KX_Set_Kinds", type1, {{"ProjectTypeID", "1"}, {"PhaseID", "1"}, {"Phase_Order#1", "10000"}},
         {"order.range"}},
        {"KX_Set_Kinds", type1, {{"ProjectTypeID", "1"}, {"PhaseID", "1"}, {"Phase_Order#1", "-1"}}, {"order.range"}},
        {"KX_Set_Kinds", type1, {{"ProjectTypeID", "1"}, {"PhaseID", "1"}, {"Phase_Order#1", "1,5"}},
         {"order.malformed"}},
        {"KX_Set_Kinds", type1, {{"ProjectTypeID", "1"}, {"PhaseID", "1"}, {"Phase_Order#1", "2; DROP"}},
         {"order.malformed"}},
        {"KX_Set_Kinds", type1, {{"ProjectTypeID", "1"}, {"PhaseID", "1"}, {"PartID#1", "5"}}, {"part.range"}},
        {"KX_Set_Kinds", type1,
         {{"ProjectTypeID", "1"}, {"PhaseID", "1"}, {"PartID#1", "1"}, {"Part_Order#1#1", "x"}}, {"order.malformed"}},
        {"KX_Set_Kinds", type1, {{"ProjectTypeID", "1"}, {"PhaseID", "1"}, {"Info_1", "a\x01"}},
         {"description.malformed"}},
        {"KX_Set_Kinds", type1,
         {{"ProjectTypeID", "1"}, {"PhaseID", "1"}, {"PhaseID", "6"}, {"Phase_Order#1", "99999"}},
         {"phase.range", "order.range"}},
        // Deleting a type.
        {"KX_Set_Kinds_Delete", "KX_Set_Kinds.exe?Search=Search", {{"ProjectTypeID", "77"}}, {"notfound"}},
        {"KX_Set_Kinds_Delete", "KX_Set_Kinds.exe?Search=Search", {{"ProjectTypeID", "0"}}, {"type.range"}},
        // The type's texts: the pop-up stays open to show the faults.
        {"KX_UpdateProjecttype_Lang", texts,
         {{"ProjectTypeID", "77"}, {"LanguageID", "EN"}, {"PTypeName#EN", "x"}, {"ToClose", "true"}}, {"notfound"}},
        {"KX_UpdateProjecttype_Lang", texts,
         {{"ProjectTypeID", "3"}, {"LanguageID", "XX"}, {"PTypeName#XX", "x"}, {"ToClose", "true"}},
         {"language.range"}},
        {"KX_UpdateProjecttype_Lang", texts,
         {{"ProjectTypeID", "3"}, {"LanguageID", "EN = 'x', SE"}, {"PTypeName#EN", "x"}}, {"language.range"}},
        {"KX_UpdateProjecttype_Lang", texts, {{"ProjectTypeID", "3"}, {"PTypeName#EN", "x"}}, {"language.missing"}},
        {"KX_UpdateProjecttype_Lang", texts,
         {{"ProjectTypeID", "3"}, {"LanguageID", "EN"}, {"LanguageID", "SE"}, {"PTypeName#EN", "New"},
          {"PTypeName#SE", " "}},
         {"name.missing"}},
        {"KX_UpdateProjecttype_Lang", texts,
         {{"ProjectTypeID", "3"}, {"LanguageID", "SE"}, {"PTypeName#SE", std::string(256, 'n')}}, {"name.range"}},
        // The ticked parts of a type's phase, and removals from the type.
        {"KX_Set_Kinds_Parts", type1, {{"ProjectTypeID", "77"}, {"PhaseID", "1"}}, {"notfound"}},
        {"KX_Set_Kinds_Parts", type1, {{"ProjectTypeID", "1"}, {"PhaseID", "999"}}, {"notfound"}},
        {"KX_Set_Kinds_Parts", type1, {{"ProjectTypeID", "1"}, {"PhaseID", "6"}, {"ProjectType_PartID", "12"}},
         {"notfound"}},
        {"KX_Set_Kinds_Parts", type1,
         {{"ProjectTypeID", "1"}, {"PhaseID", "3"}, {"ProjectType_PartID", "5"}, {"ProjectType_PartID", "12"}},
         {"part.range"}},
        {"KX_Set_Kinds_Parts", type1, {{"ProjectTypeID", "1"}, {"PhaseID", "3"}, {"ProjectType_PartID", "x"}},
         {"part.malformed"}},
        {"KX_Set_Kinds_Parts", type1, {{"ProjectTypeID", "1"}, {"PartID", "12"}, {"Delete", "Delete"}}, {"notfound"}},
        {"KX_Set_Kinds_Phase", type1, {{"ProjectTypeID", "1"}, {"PhaseID", "6"}, {"Delete", "Delete"}}, {"notfound"}},
        {"KX_Set_Kinds_Phase", type1, {{"ProjectTypeID", "77"}, {"PhaseID", "1"}, {"Delete", "Delete"}}, {"notfound"}},
    };
    const std::string before = catalogue();
    for (const BadCase& c : cases) {
        Fields fields = {{"Source", c.source}, {"TargetLocation", c.target}};
        fields.insert(fields.end(), c.fields.begin(), c.fields.end());
        CgiResult r = save(fields);
        EXPECT_EQ(withoutKept(r.location()), refusedAt(c.target, c.faults)) << c.source << " " << formBody(c.fields) << "\n"
                                                               << r.output;
    }
    EXPECT_EQ(catalogue(), before);
    EXPECT_EQ(sqlLog(), "");
}

TEST_F(CatalogSaveTest, BadPhaseAndPartSavesStoreNothingAndReturnWithTheirFaults) {
    const std::string phase1 = "KX_Set_Stages.exe?PhaseID=1";
    const std::string forType = "KX_Set_Stages.exe?IsSaved=1&ProjectType=2&PhaseID=1";
    const std::string phaseTexts = "KX_Set_Stages.exe?UpdatePhase=1&PhaseID=1";
    const std::string partTexts = "KX_Set_Stages.exe?UpdatePart=1&PhaseID=1&PartID=1";
    const BadCase cases[] = {
        // A new or changed catalogue phase.
        {"KX_Set_Stages", "KX_Set_Stages.exe?PhaseID=", {{"PhaseID", "0"}, {"PhaseName", ""}}, {"name.missing"}},
        {"KX_Set_Stages", "KX_Set_Stages.exe?PhaseID=",
         {{"PhaseID", "0"}, {"PhaseName", "Ok"}, {"PhaseDesc", std::string("a\0b", 3)}}, {"description.malformed"}},
        {"KX_Set_Stages", "KX_Set_Stages.exe?IsSaved=1&ProjectType=77",
         {{"PhaseID", "0"}, {"ProjectType", "77"}, {"PhaseName", ""}}, {"type.range", "name.missing"}},
        {"KX_Set_Stages", phase1, {{"PhaseID", "999"}, {"PhaseName", "x"}}, {"notfound"}},
        {"KX_Set_Stages", phase1, {{"PhaseID", "8"}, {"TakeOwnership", "1"}}, {"notfound"}},
        {"KX_Set_Stages", phase1, {{"PhaseID", "7"}, {"TakeOwnership", "2"}}, {"takeover.range"}},
        {"KX_Set_Stages", phase1, {{"PhaseID", "1"}, {"PhaseName", "  "}}, {"name.missing"}},
        {"KX_Set_Stages", phase1, {{"PhaseID", "x"}, {"PhaseName", "x"}}, {"phase.malformed"}},
        // A catalogue phase added to a type, with the chosen parts.
        {"KX_Admin_PTypePhases", forType, {{"ProjectType", "77"}, {"PhaseID", "1"}}, {"notfound"}},
        {"KX_Admin_PTypePhases", forType, {{"ProjectType", "2"}, {"PhaseID", "999"}}, {"phase.range"}},
        {"KX_Admin_PTypePhases", forType, {{"ProjectType", "2"}, {"PhaseID", "7"}}, {"phase.range"}},
        {"KX_Admin_PTypePhases", forType, {{"ProjectType", "2"}, {"PhaseID", "1"}, {"PartID", "1"}, {"PartID", "5"}},
         {"part.range"}},
        {"KX_Admin_PTypePhases", forType, {{"PhaseID", "1"}}, {"type.missing"}},
        {"KX_Set_Stages_TakePart", "KX_Set_Stages.exe?PhaseID=7", {{"PhaseID", "7"}, {"PartID", "1"}}, {"notfound"}},
        // A new or changed part.
        {"KX_Admin_Parts", phase1, {{"PhaseID", "999"}, {"PartID", "0"}, {"PartName", "Orphan"}}, {"phase.range"}},
        {"KX_Admin_Parts", phase1, {{"PhaseID", "8"}, {"PartID", "0"}, {"PartName", "Orphan"}}, {"phase.range"}},
        {"KX_Admin_Parts", phase1, {{"PhaseID", "1"}, {"PartID", "0"}, {"PartName", ""}}, {"name.missing"}},
        {"KX_Admin_Parts", phase1, {{"PhaseID", "1"}, {"PartID", "5"}, {"PartName", "x"}}, {"notfound"}},
        {"KX_Admin_Parts", phase1, {{"PhaseID", "1"}, {"PartID", "1"}, {"PartName", "   "}}, {"name.missing"}},
        {"KX_Admin_Parts", phase1, {{"PhaseID", "1"}, {"PartID", "-1"}, {"PartName", "x"}}, {"part.range"}},
        // Texts in every language.
        {"KX_UpdatePhase_Structure", phaseTexts,
         {{"PhaseID", "999"}, {"LanguageID", "EN"}, {"PhaseName#EN", "x"}, {"ToClose", "true"}}, {"notfound"}},
        {"KX_UpdatePhase_Structure", phaseTexts,
         {{"PhaseID", "1"}, {"LanguageID", "EN"}, {"LanguageID", "XX"}, {"PhaseName#EN", "x"}}, {"language.range"}},
        {"KX_UpdatePhase_Structure", phaseTexts, {{"PhaseID", "1"}, {"LanguageID", "EN"}, {"PhaseName#EN", ""}},
         {"name.missing"}},
        {"KX_UpdatePart_Structure", partTexts,
         {{"PhaseID", "8"}, {"PartID", "16"}, {"LanguageID", "EN"}, {"PartName#EN", "x"}}, {"notfound"}},
        {"KX_UpdatePart_Structure", partTexts,
         {{"PhaseID", "1"}, {"PartID", "1"}, {"LanguageID", "EN"}, {"PartName#EN", std::string(256, 'n')},
          {"PartDesc#EN", std::string(5000, 'd')}},
         {"name.range", "description.range"}},
        // Removals.
        {"KX_Set_Stages_Parts_Delete", phase1, {{"PhaseID", "1"}, {"PartID", "5"}}, {"notfound"}},
        {"KX_Set_Stages_Delete", "KX_Set_Stages.exe?Search=Search", {{"PhaseID", "8"}}, {"notfound"}},
        {"KX_Set_Stages_Delete", "KX_Set_Stages.exe?Search=Search", {{"PhaseID", ""}}, {"phase.missing"}},
    };
    const std::string before = catalogue();
    for (const BadCase& c : cases) {
        Fields fields = {{"Source", c.source}, {"TargetLocation", c.target}};
        fields.insert(fields.end(), c.fields.begin(), c.fields.end());
        CgiResult r = save(fields);
        EXPECT_EQ(withoutKept(r.location()), refusedAt(c.target, c.faults)) << c.source << " " << formBody(c.fields) << "\n"
                                                               << r.output;
    }
    EXPECT_EQ(catalogue(), before);
    EXPECT_EQ(sqlLog(), "");
}

TEST_F(CatalogSaveTest, PagesShowTheFaultsInTheirOwnWords) {
    auto errorOf = [](const std::string& body) {
        size_t at = body.find("<p class=\"error\">");
        return at == std::string::npos ? std::string() : body.substr(at + 17, body.find("</p>", at) - at - 17);
    };
    // The page a save sends the user to.
    auto pageAfter = [&](const Fields& fields, const std::string& cookie) {
        return follow(*env, save(fields, cookie).location(), cookie).body();
    };
    // The new phase page, in English and in Swedish.
    Fields noName = {{"Source", "KX_Set_Stages"}, {"TargetLocation", "KX_Set_Stages.exe?PhaseID="}, {"PhaseID", "0"},
                     {"PhaseName", " "}};
    std::string body = pageAfter(noName, admin);
    EXPECT_EQ(errorOf(body), "The change was not saved. Name: is missing.") << body;
    EXPECT_TRUE(contains(body, "name=\"newphase\""));
    std::string se = env->login("sven", 1, "SE");
    EXPECT_EQ(errorOf(pageAfter(noName, se)), "\xC4ndringen sparades inte. Namn: saknas.");

    // Two faults on the type's phase page; a refused choice of a phase for
    // a type returns to that form.
    body = pageAfter({{"Source", "KX_Set_Stages"}, {"TargetLocation", "KX_Set_Stages.exe?IsSaved=1&ProjectType=77"},
                      {"PhaseID", "0"}, {"ProjectType", "77"}},
                     admin);
    EXPECT_EQ(errorOf(body),
              "The change was not saved. Project type: is outside the allowed values. Name: is missing.");
    body = pageAfter({{"Source", "KX_Admin_PTypePhases"},
                      {"TargetLocation", "KX_Set_Stages.exe?IsSaved=1&ProjectType=2&PhaseID=1"},
                      {"ProjectType", "2"}, {"PhaseID", "1"}, {"PartID", "5"}},
                     admin);
    EXPECT_EQ(errorOf(body), "The change was not saved. Part: is outside the allowed values.");
    EXPECT_TRUE(contains(body, "value=\"KX_Admin_PTypePhases\"")) << body;

    // A type's texts: the pop-up stays open with the fault.
    body = pageAfter({{"Source", "KX_UpdateProjecttype_Lang"},
                      {"TargetLocation", "KX_Set_Kinds.exe?UpdatePType=1&ProjectTypeID=3"},
                      {"ProjectTypeID", "3"}, {"LanguageID", "SE"}, {"PTypeName#SE", ""}, {"ToClose", "true"}},
                     admin);
    EXPECT_EQ(errorOf(body), "The change was not saved. Name: is missing.");
    EXPECT_TRUE(contains(body, "if ('false' == 'true')"));
    // A deleted row, and a name in use.
    EXPECT_EQ(errorOf(env->get("KX_Set_Kinds", "Search=Search&Fault=notfound", admin).body()),
              "The item was not found. Nothing was changed.");
    EXPECT_EQ(errorOf(env->get("KX_Set_Kinds", "Fault=name.taken", admin).body()),
              "The change was not saved. Name: is already in use.");

    // Nothing of the request is printed: values the pages do not know show
    // nothing (the type pages have no take-over).
    for (const char* fault : {"%3Cb%3E", "name.%3Cb%3E", "x.missing", "name", "name.missing.x", "Name.missing"}) {
        EXPECT_EQ(errorOf(env->get("KX_Set_Kinds", std::string("Fault=") + fault, admin).body()), "") << fault;
        EXPECT_EQ(errorOf(env->get("KX_Set_Stages", std::string("PhaseID=1&Fault=") + fault, admin).body()), "")
            << fault;
    }
    EXPECT_EQ(errorOf(env->get("KX_Set_Kinds", "Fault=takeover.missing", admin).body()), "");
}

// A refused save brings the user back to his form with everything he typed
// (the page puts it back into the fields; hidden fields stay the page's),
// quoted so that no typed text becomes markup or script; nothing is stored.
TEST_F(CatalogSaveTest, ARefusedSaveShowsTheFormAsTyped) {
    const std::string before = value("SELECT COUNT(*) FROM KX_Phase") + "/" + value("SELECT COUNT(*) FROM KX_Part");
    struct Case {
        Fields fields;
        std::vector<std::string> kept;  // what the page puts back, as its script holds it
    } cases[] = {
        // A new phase without a name keeps its description, line breaks and all.
        {{{"Source", "KX_Set_Stages"}, {"TargetLocation", "KX_Set_Stages.exe?PhaseID="}, {"PhaseID", "0"},
          {"PhaseName", " "}, {"PhaseDesc", "Line one\r\n\"two\" </script><b>x</b> \xE5"}},
         {"[\"PhaseName\",\" \"]", "[\"PhaseDesc\",\"Line one\\r\\n\\\"two\\\" \\x3C/script>\\x3Cb>x\\x3C/b> \xE5\"]"}},
        // A new part without a name keeps its text.
        {{{"Source", "KX_Admin_Parts"}, {"TargetLocation", "KX_Set_Stages.exe?PhaseID=1"}, {"PhaseID", "1"},
          {"PartID", "0"}, {"PartName", ""}, {"PartDesc", "It's kept"}},
         {"[\"PartName\",\"\"]", "[\"PartDesc\",\"It\\'s kept\"]"}},
    };
    for (const Case& c : cases) {
        CgiResult r = save(c.fields);
        const std::string location = r.location();
        ASSERT_TRUE(contains(location, "Fault=")) << location;
        EXPECT_TRUE(contains(location, "Kept.")) << location;
        EXPECT_FALSE(contains(location, "Kept.Source") || contains(location, "Kept.TargetLocation")) << location;
        std::string page = follow(*env, location, admin).body();
        EXPECT_TRUE(contains(page, "<p class=\"error\">")) << page;
        for (const std::string& k : c.kept) EXPECT_TRUE(contains(page, k)) << k << "\n" << page;
        EXPECT_FALSE(contains(page, "<b>x</b>")) << page;
    }
    EXPECT_EQ(value("SELECT COUNT(*) FROM KX_Phase") + "/" + value("SELECT COUNT(*) FROM KX_Part"), before);
}

TEST_F(CatalogSaveTest, NewNamesAreSavedOnceAndASecondSubmitIsRefused) {
    // Åtgärdsplan för café, as the pages send it.
    const std::string name = "\xC5tg\xE4rdsplan f\xF6r caf\xE9";
    const std::string utf8 = "\xC3\x85tg\xC3\xA4rdsplan f\xC3\xB6r caf\xC3\xA9";
    Fields newType = {{"Source", "KX_Set_Kinds"}, {"TargetLocation", "KX_Set_Kinds.exe"}, {"ProjectTypeID", "0"},
                      {"ProjectTypeName", name}, {"ProjectTypeDesc", "\xE5\xE4\xF6 \xE9"}};
    EXPECT_EQ(save(newType).location(), "KX_Set_Kinds.exe?ProjectTypeID=5&FrameSet=KX");
    EXPECT_EQ(withoutKept(save(newType).location()), "KX_Set_Kinds.exe?Fault=name.taken&FrameSet=KX");
    for (const char* same : {"  \xC5TG\xE4RDSPLAN F\xF6R CAF\xE9 ", "\xE5TG\xC4RDSPLAN F\xD6R CAF\xC9"}) {
        newType[3].second = same;
        EXPECT_EQ(withoutKept(save(newType).location()), "KX_Set_Kinds.exe?Fault=name.taken&FrameSet=KX");
    }
    EXPECT_EQ(value("SELECT string_agg(concat_ws('~', TypeID, EN, SE, SE_Description), ',') FROM KX_Project_Type "
                    "WHERE TypeID > 4"),
              "5~" + utf8 + "~" + utf8 + "~\xC3\xA5\xC3\xA4\xC3\xB6 \xC3\xA9");

    // Phases: the catalogue's active phases count; a removed phase's name
    // and a project leader's own phase name are free.
    Fields newPhase = {{"Source", "KX_Set_Stages"}, {"TargetLocation", "KX_Set_Stages.exe?PhaseID="},
                       {"PhaseID", "0"}, {"PhaseName", name}};
    EXPECT_EQ(save(newPhase).location(), "KX_Set_Stages.exe?PhaseID=9&FrameSet=KX");
    EXPECT_EQ(withoutKept(save(newPhase).location()), "KX_Set_Stages.exe?PhaseID=&Fault=name.taken&FrameSet=KX");
    newPhase[3].second = "pre-STUDY";
    EXPECT_EQ(withoutKept(save(newPhase).location()), "KX_Set_Stages.exe?PhaseID=&Fault=name.taken&FrameSet=KX");
    newPhase[3].second = "Old analysis";
    EXPECT_EQ(save(newPhase).location(), "KX_Set_Stages.exe?PhaseID=10&FrameSet=KX");
    newPhase[3].second = "Workshops";
    EXPECT_EQ(save(newPhase).location(), "KX_Set_Stages.exe?PhaseID=11&FrameSet=KX");

    // Parts: the names of the phase's parts.
    Fields newPart = {{"Source", "KX_Admin_Parts"}, {"TargetLocation", "KX_Set_Stages.exe?PhaseID=1"},
                      {"PhaseID", "1"}, {"PartID", "0"}, {"PartName", name}};
    EXPECT_EQ(save(newPart).location(), "KX_Set_Stages.exe?PhaseID=1&FrameSet=KX");
    EXPECT_EQ(withoutKept(save(newPart).location()), "KX_Set_Stages.exe?PhaseID=1&Fault=name.taken&FrameSet=KX");
    newPart[2].second = "2";
    newPart[1].second = "KX_Set_Stages.exe?PhaseID=2";
    EXPECT_EQ(save(newPart).location(), "KX_Set_Stages.exe?PhaseID=2&FrameSet=KX");
    EXPECT_EQ(value("SELECT string_agg(PhaseID || ':' || SE, ',' ORDER BY PartID) FROM KX_Part WHERE PartID > 16"),
              "1:" + utf8 + ",2:" + utf8);

    // Two submits at the same moment still make one row: while another
    // connection holds the table, the first waits to insert and the second
    // must not pass its check before the first is done.
    Fields twice = {{"Source", "KX_Admin_Parts"}, {"TargetLocation", "KX_Set_Stages.exe?PhaseID=3"},
                    {"PhaseID", "3"}, {"PartID", "0"}, {"PartName", "Caf\xE9 review"}};
    std::thread holder([&] {
        env->sql("BEGIN; LOCK TABLE KX_Part IN SHARE ROW EXCLUSIVE MODE; SELECT pg_sleep(1.5); COMMIT;");
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::string first, second;
    std::thread a([&] { first = save(twice).location(); });
    std::thread b([&] { second = save(twice).location(); });
    a.join();
    b.join();
    holder.join();
    EXPECT_EQ(value("SELECT COUNT(*) FROM KX_Part WHERE PhaseID = 3 AND EN = 'Caf\xC3\xA9 review'"), "1");
    EXPECT_TRUE(contains(first + second, "Fault=name.taken")) << first << " " << second;

    // Texts of every language keep their letters.
    save(fromPage({{"Source", "KX_UpdatePhase_Structure"}, {"TargetLocation", "KX_Set_Stages.exe?PhaseID=1"},
                   {"PhaseID", "1"}, {"LanguageID", "SE"}, {"PhaseName#SE", "F\xF6rstudie \xE5\xE4"},
                   {"PhaseDesc#SE", "M\xE5l \xE9"}},
                  "KX_Set_Stages", "UpdatePhase=1&PhaseID=1", admin));
    EXPECT_EQ(value("SELECT concat_ws('~', SE, SEPhase_Description, EN) FROM KX_Phase WHERE PhaseID = 1"),
              "F\xC3\xB6rstudie \xC3\xA5\xC3\xA4~M\xC3\xA5l \xC3\xA9~Pre-study");
}

// A text save against a phase changed since its page was opened answers
// with what is stored beside what was typed and a form of the typed values
// with the phase's stamp now: saving that form stores the typed text.
TEST_F(CatalogSaveTest, AStaleTextSaveComesBackReadyForItsSecondClick) {
    static const std::regex stampField("name=\"RowStamp\" value=\"([0-9a-f]+)\"");
    auto stampOf = [](const std::string& page) {
        std::smatch m;
        return std::regex_search(page, m, stampField) ? m[1].str() : std::string();
    };
    auto open = [&] { return env->get("KX_Set_Stages", "UpdatePhase=1&PhaseID=2", admin).body(); };
    auto texts = [](const std::string& name, const std::string& stamp) {
        return Fields{{"Source", "KX_UpdatePhase_Structure"}, {"TargetLocation", "KX_Set_Stages.exe?UpdatePhase=1&PhaseID=2"},
                      {"PhaseID", "2"}, {"LanguageID", "EN"}, {"PhaseName#EN", name}, {"RowStamp", stamp}};
    };
    const std::string loaded = stampOf(open());
    ASSERT_FALSE(loaded.empty());
    EXPECT_EQ(save(texts("First", loaded)).location().find("Fault="), std::string::npos);
    const std::string current = stampOf(open());

    CgiResult refused = save(texts("Second & co", loaded));
    EXPECT_EQ(refused.location(), "");
    EXPECT_EQ(value("SELECT EN FROM KX_Phase WHERE PhaseID = 2"), "First");
    const std::string& page = refused.body();
    EXPECT_TRUE(contains(page, "Someone else changed this item after you opened it, and changed")) << page;
    EXPECT_TRUE(contains(page, "<td>First</td><td>Second &amp; co</td>")) << page;
    EXPECT_TRUE(contains(page, "name=\"PhaseName#EN\" value=\"Second &amp; co\"")) << page;
    EXPECT_EQ(stampOf(page), current);

    // Its form saves as it stands; the same post again is refused, the row
    // having moved on.
    CgiResult again = save(texts("Second & co", stampOf(page)));
    EXPECT_EQ(again.location().find("Fault="), std::string::npos) << again.location();
    EXPECT_EQ(value("SELECT EN FROM KX_Phase WHERE PhaseID = 2"), "Second & co");
    EXPECT_EQ(save(texts("Third", stampOf(page))).location(), "");
    EXPECT_EQ(value("SELECT EN FROM KX_Phase WHERE PhaseID = 2"), "Second & co");
}
