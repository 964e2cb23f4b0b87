// Concurrent edits: users A and B open the same card, A saves, and B's save
// is refused with the reason, stores nothing and shows what B typed; a save
// with the stamp of the page A's save answered with goes through.
#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "Actions.h"
#include "Billing.h"
#include "HtmlForms.h"
#include "TestSupport.h"

using namespace kxtest;

namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

const std::string kChanged = "Someone else changed this item after you opened it, and changed";

// The value of the page's hidden RowStamp field, "" when it has none.
std::string stampOf(const std::string& page) {
    std::smatch m;
    static const std::regex field("name=\"RowStamp\" value=\"([0-9a-f]+)\"");
    return std::regex_search(page, m, field) ? m[1].str() : std::string();
}

// The page's first edit form's stamp and base, as it posts them; none when
// it has none.
Fields stampedFields(const std::string& page) {
    auto fields = stampFields(page);
    return Fields(fields.begin(), fields.end());
}

// One edit form: the page that opens the row, the save (with the stamp and
// the typed value), and the stored value.
struct EditForm {
    const char* name;
    const char* program;
    std::string open;                                             // query of the GET
    std::function<Fields(const std::string& value)> save;         // without the stamp
    std::string stored;                                           // query of the saved value
    const char* userB = "leader";                                 // A is the administrator
    int roleB = 2;
};

// A definition register's edit form: both users are administrators, unless
// the definition is one user's own (then A and B are two of his sessions).
struct DefinitionForm {
    const char* name;
    const char* program;
    std::string open;
    std::function<Fields(const std::string& value)> save;
    std::string stored;
    const char* user = nullptr;  // the owner; nullptr: "admin" and "admin2"
    int role = 1;
    // The save answers in the frame beside the form, which keeps what was
    // typed, and hands the form the fresh stamp in this script line.
    const char* answerStamp = nullptr;
};

class StampsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { env = std::make_unique<TestEnv>("stamps", true); }
    static void TearDownTestSuite() {
        env.reset();
    }
    static std::unique_ptr<TestEnv> env;

    static CgiResult post(const char* program, Fields f, const std::string& stamp, const std::string& cookie) {
        if (!stamp.empty()) f.emplace_back("RowStamp", stamp);
        return env->post(program, formBody(f), cookie);
    }

    // A and B open the form; A saves "first", B's save of "second" is
    // refused; B's save with the stamp of A's answer goes through.
    static void twoUsers(const EditForm& form, const std::string& cookieA, const std::string& cookieB) {
        SCOPED_TRACE(form.name);
        std::string stampA = stampOf(env->get(form.program, form.open, cookieA).body());
        std::string stampB = stampOf(env->get(form.program, form.open, cookieB).body());
        ASSERT_FALSE(stampA.empty());
        ASSERT_EQ(stampA, stampB);

        CgiResult a = post(form.program, form.save("first"), stampA, cookieA);
        EXPECT_FALSE(contains(a.body(), kChanged)) << a.body();
        EXPECT_EQ(env->value(form.stored), "first");
        std::string fresh = stampOf(a.body());
        EXPECT_FALSE(fresh.empty());
        EXPECT_NE(fresh, stampA);

        CgiResult b = post(form.program, form.save("second"), stampB, cookieB);
        EXPECT_TRUE(contains(b.body(), kChanged)) << b.body();
        EXPECT_EQ(env->value(form.stored), "first");
        // The refused page shows what B typed, with the row's stamp now, so
        // that saving it as it stands stores what B typed.
        EXPECT_TRUE(contains(b.body(), "value=\"second\"")) << b.body();
        EXPECT_EQ(stampOf(b.body()), fresh);

        CgiResult again = post(form.program, form.save("third"), fresh, cookieB);
        EXPECT_FALSE(contains(again.body(), kChanged)) << again.body();
        EXPECT_EQ(env->value(form.stored), "third");
    }
};
std::unique_ptr<TestEnv> StampsTest::env;

// Project 1's head as the leader saves it, with the order number typed.
Fields projectHead(const std::string& orderNumber) {
    return {{"Action", "saveProject"}, {"ProjectID", "1"},          {"Project_Title", ""},
            {"PLeader", "leader"},     {"Customer", "1"},           {"StartDate", "2026-09-01"},
            {"ReadyDate", "2027-04-30"}, {"ProjectType", "1"},      {"Status", "2"},
            {"ProjectGroup", "1"},     {"DescLang", "EN"},          {"ResultUnit", "300"},
            {"OrderNumber", orderNumber}, {"CostType", "4"},        {"PriceType", "3"}};
}

TEST_F(StampsTest, TheSecondOfTwoConcurrentSavesIsRefused) {
    const std::vector<EditForm> forms = {
        {"customer", "KX_Set_Clients", "Action=GetCustomer&CustomerID=1",
         [](const std::string& v) {
             return Fields{{"Action", "SaveCustomer"}, {"CustomerID", "1"}, {"Company", "Nordic Logistics AB"},
                           {"Phonenumber", v}};
         },
         "SELECT Phonenumber FROM KX_Customers WHERE CustomerID = 1"},
        {"customer contact", "KX_Set_Clients", "Action=AddContact&CustomerID=1&ContactID=1",
         [](const std::string& v) {
             return Fields{{"Action", "SaveContact"}, {"CustomerID", "1"}, {"ContactID", "1"}, {"Title", v}};
         },
         "SELECT Title FROM KX_Customer_Contacts WHERE CustomerID = 1 AND ContactID = 1"},
        {"supplier", "KX_Set_Suppliers", "Action=GetDeliverer&DelivID=1",
         [](const std::string& v) {
             return Fields{{"Action", "SaveDeliverer"}, {"DelivID", "1"}, {"Company", "Office & Travel Supply AB"},
                           {"City", v}};
         },
         "SELECT City FROM KX_Deliverers WHERE DelivID = 1"},
        {"user card", "KX_Set_Staff", "Action=GetUser&UserName=bob",
         [](const std::string& v) {
             return Fields{{"Action", "SaveUser"}, {"UserName", "bob"}, {"City", v}};
         },
         "SELECT City FROM ELQ_Users WHERE UserName = 'bob'", "bob"},
        {"article", "KX_Set_Goods", "ArtID=1",
         [](const std::string& v) {
             return Fields{{"Action", "saveArticle"}, {"ArtID", "1"}, {"Art_Price", "3.5"}, {"ArtNumber", v}};
         },
         "SELECT ArtNumber FROM KX_ArticlesAndServices WHERE ArtID = 1"},
        {"company", "KX_Set_Firm", "Action=getBasic",
         [](const std::string& v) {
             return Fields{{"Action", "saveBasic"}, {"City", v}};
         },
         "SELECT City FROM KX_CompanyInfo", "admin2", 1},
        {"project head", "KX_ProjectCard", "ProjectID=1", projectHead,
         "SELECT OrderNumber FROM KX_Project WHERE ProjectID = 1", "leader", 2},
    };
    std::string admin = env->login("admin", 1);
    for (const EditForm& form : forms) twoUsers(form, admin, env->login(form.userB, form.roleB));
}

// Holidays, user groups, time types, result units and saved month reports.
TEST_F(StampsTest, TheSecondOfTwoConcurrentDefinitionSavesIsRefused) {
    const std::vector<DefinitionForm> forms = {
        {"holiday", "KX_Set_Holidays", "Action=editHoliday&HolidayID=2",
         [](const std::string& v) {
             return Fields{{"Action", "saveHoliday"}, {"HolidayID", "2"}, {"HolyDate", "2026-01-06"},
                           {"IsHalf", "0"},          {"LanguageID", "EN"}, {"HolyName#EN", v}};
         },
         "SELECT EN FROM KX_Holidays WHERE HolidayID = 2"},
        {"user group", "KX_Set_Teams", "Action=editUserGroup&UserGroupID=1",
         [](const std::string& v) {
             return Fields{{"Action", "saveUserGroup"}, {"UserGroupID", "1"}, {"LanguageID", "EN"},
                           {"UserGroup#EN", v}};
         },
         "SELECT EN FROM KX_UserGroups WHERE UserGroupID = 1"},
        {"time type", "KX_Set_Firm", "Action=editTimeType&TimeTypeID=1",
         [](const std::string& v) {
             return Fields{{"Action", "saveTimeType"}, {"TimeTypeID", "1"},   {"TypeNumber", "20"},
                           {"CostPercent", "0"},       {"CostPerHour", "0"},  {"PricePercent", "50"},
                           {"PricePerHour", "0"},      {"IsDebitable", "1"},  {"LanguageID", "EN"},
                           {"TimeName#EN", v}};
         },
         "SELECT EN FROM KX_TimeTypes WHERE TimeTypeID = 1"},
        {"result unit", "KX_Set_Firm", "Action=editResultUnit&ResultUnit=200",
         [](const std::string& v) {
             return Fields{{"Action", "saveResultUnit"}, {"OldUnit", "200"}, {"ResultUnit", "200"},
                           {"LanguageID", "EN"},         {"ResultUnit#EN", v}};
         },
         "SELECT EN FROM KX_ResultUnit WHERE ResultUnit = '200'"},
        {"month report", "KX_MonthSheet", "Action=editReport&ReportID=3",
         [](const std::string& v) {
             return Fields{{"Action", "saveReport"}, {"ReportID", "3"}, {"ReportTitle", v}, {"DimensionID1", "4"}};
         },
         "SELECT ReportTitle FROM KX_MonthSheet WHERE ReportID = 3", "anna", 3, "data-stamp=\"([0-9a-f]*)\""},
    };
    for (const DefinitionForm& form : forms) {
        SCOPED_TRACE(form.name);
        std::string cookieA = env->login(form.user ? form.user : "admin", form.role);
        std::string cookieB = env->login(form.user ? form.user : "admin2", form.role);
        auto answered = [&](const std::string& page) {
            if (!form.answerStamp) return stampOf(page);
            std::smatch m;
            return std::regex_search(page, m, std::regex(form.answerStamp)) ? m[1].str() : std::string("none");
        };
        std::string stampA = stampOf(env->get(form.program, form.open, cookieA).body());
        std::string stampB = stampOf(env->get(form.program, form.open, cookieB).body());
        ASSERT_FALSE(stampA.empty());
        ASSERT_EQ(stampA, stampB);

        CgiResult a = post(form.program, form.save("first"), stampA, cookieA);
        EXPECT_FALSE(contains(a.body(), kChanged)) << a.body();
        EXPECT_EQ(env->value(form.stored), "first");
        std::string fresh = answered(a.body());
        EXPECT_FALSE(fresh.empty());
        EXPECT_NE(fresh, stampA);

        CgiResult b = post(form.program, form.save("second"), stampB, cookieB);
        EXPECT_TRUE(contains(b.body(), kChanged)) << b.body();
        EXPECT_EQ(env->value(form.stored), "first");
        if (!form.answerStamp) {
            EXPECT_TRUE(contains(b.body(), "value=\"second\"")) << b.body();
            EXPECT_EQ(stampOf(b.body()), fresh);
        }

        CgiResult again = post(form.program, form.save("third"), fresh, cookieB);
        EXPECT_FALSE(contains(again.body(), kChanged)) << again.body();
        EXPECT_EQ(env->value(form.stored), "third");
        // A save posted without a stamp (a script, a page from before) is a
        // conflict on what it changes: refused, nothing stored.
        CgiResult bare = post(form.program, form.save("fourth"), "", cookieA);
        EXPECT_TRUE(contains(bare.body(), kChanged)) << bare.body();
        EXPECT_EQ(env->value(form.stored), "third");
    }
}

// A delete sent with the stamp of a page opened before a change deletes nothing.
TEST_F(StampsTest, ADeleteOfADefinitionChangedSinceIsRefused) {
    struct Delete {
        const char* name;
        const char* program;
        std::string open;
        Fields remove;
        std::string change;  // another user's save meanwhile
        std::string count;   // of the row
        const char* user = "admin";
        int role = 1;
    };
    env->sql("INSERT INTO KX_Holidays (HolidayID, HolidayDate, IsHalfHoliday, EN, SE) "
             "VALUES (90, '2026-12-31', 1, 'Eve', 'Afton')");
    env->sql("INSERT INTO KX_UserGroups (UserGroupID, EN, SE) VALUES (90, 'Spare', 'Reserv')");
    env->sql("INSERT INTO KX_TimeTypes (TimeTypeID, EN, SE, OrderBy, IsDebitable, OnSalary, TypeNumber) "
             "VALUES (90, 'Spare', 'Reserv', 90, 0, 0, 900)");
    env->sql("INSERT INTO KX_ResultUnit (ResultUnit, EN, SE) VALUES ('900', 'Spare', 'Reserv')");
    env->sql("INSERT INTO KX_MonthSheet (ReportID, ReportTitle, ReportOwner, ReportCode, DimensionID1) "
             "VALUES (90, 'Spare', 'anna', 0, 4)");
    const std::vector<Delete> deletes = {
        {"holiday", "KX_Set_Holidays", "Action=editHoliday&HolidayID=90",
         {{"Action", "deleteHoliday"}, {"HolidayID", "90"}}, "UPDATE KX_Holidays SET SE = 'Kv' WHERE HolidayID = 90",
         "SELECT COUNT(*) FROM KX_Holidays WHERE HolidayID = 90"},
        {"user group", "KX_Set_Teams", "Action=editUserGroup&UserGroupID=90",
         {{"Action", "deleteUserGroup"}, {"UserGroupID", "90"}},
         "UPDATE KX_UserGroups SET SE = 'Kv' WHERE UserGroupID = 90",
         "SELECT COUNT(*) FROM KX_UserGroups WHERE UserGroupID = 90"},
        {"time type", "KX_Set_Firm", "Action=editTimeType&TimeTypeID=90",
         {{"Action", "deleteTimeType"}, {"TimeTypeID", "90"}},
         "UPDATE KX_TimeTypes SET SE = 'Kv' WHERE TimeTypeID = 90",
         "SELECT COUNT(*) FROM KX_TimeTypes WHERE TimeTypeID = 90"},
        {"result unit", "KX_Set_Firm", "Action=editResultUnit&ResultUnit=900",
         {{"Action", "deleteResultUnit"}, {"ResultUnit", "900"}},
         "UPDATE KX_ResultUnit SET SE = 'Kv' WHERE ResultUnit = '900'",
         "SELECT COUNT(*) FROM KX_ResultUnit WHERE ResultUnit = '900'"},
        {"month report", "KX_MonthSheet", "Action=editReport&ReportID=90",
         {{"Action", "deleteReport"}, {"ReportID", "90"}},
         "UPDATE KX_MonthSheet SET ReportTitle = 'Renamed' WHERE ReportID = 90",
         "SELECT COUNT(*) FROM KX_MonthSheet WHERE ReportID = 90", "anna", 3},
    };
    for (const Delete& d : deletes) {
        SCOPED_TRACE(d.name);
        std::string cookie = env->login(d.user, d.role);
        std::string stamp = stampOf(env->get(d.program, d.open, cookie).body());
        ASSERT_FALSE(stamp.empty());
        env->sql(d.change);
        CgiResult r = post(d.program, d.remove, stamp, cookie);
        EXPECT_TRUE(contains(r.body(), kChanged)) << r.body();
        EXPECT_EQ(env->value(d.count), "1");
        // With the stamp of a page opened after the change it goes.
        stamp = stampOf(env->get(d.program, d.open, cookie).body());
        r = post(d.program, d.remove, stamp, cookie);
        EXPECT_FALSE(contains(r.body(), kChanged)) << r.body();
        EXPECT_EQ(env->value(d.count), "0");
    }
}

// The absence list hands each period's stamp to its edit and delete links;
// a save against a period changed since is refused and its retry button
// reopens what was typed.
TEST_F(StampsTest, AnAbsenceChangedSinceTheListIsNeitherSavedNorDeleted) {
    env->sql("INSERT INTO KX_UserHolidays (UserHolidayID, UserGroupID, UserName, DateFrom, DateTo, UserText) "
             "VALUES (91, -1, 'X', '2026-07-06', '2026-07-10', 'Summer')");
    std::string admin = env->login("admin", 1);
    const std::string scope = "UserName=X&UserGroupID=-1&Year=2026&Month=7";
    auto listed = [&]() {
        std::string page = env->get("KX_Set_WorkDays", "Action=loadHolidayMain&" + scope, admin).body();
        std::smatch m;
        static const std::regex link("deleteHoliday\\(91,'[0-9-]+','[0-9-]+','([0-9a-f]*)'\\)");
        return std::regex_search(page, m, link) ? m[1].str() : std::string("none");
    };
    auto save = [&](const std::string& text, const std::string& stamp) {
        return post("KX_Set_WorkDays",
                    {{"Action", "saveHoliday"}, {"UserHolidayID", "91"}, {"HolidayFrom", "2026-07-06"},
                     {"HolidayTo", "2026-07-17"}, {"UserText", text}, {"UserName", "X"}, {"UserGroupID", "-1"}},
                    stamp, admin);
    };
    const std::string stored = "SELECT UserText || ' ' || DateTo::date FROM KX_UserHolidays WHERE UserHolidayID = 91";
    std::string stamp = listed();
    ASSERT_FALSE(stamp.empty());
    ASSERT_NE(stamp, "none");
    env->sql("UPDATE KX_UserHolidays SET UserText = 'Holiday' WHERE UserHolidayID = 91");

    CgiResult r = save("Summer trip", stamp);
    EXPECT_TRUE(contains(r.body(), kChanged)) << r.body();
    EXPECT_EQ(env->value(stored), "Holiday 2026-07-10");
    // The retry reopens what was typed with the period's stamp now (and its base).
    EXPECT_TRUE(contains(r.body(), "editHoliday(91, '2026-07-06', '2026-07-17', 'Summer trip', '" + listed() + "', '"))
        << r.body();
    r = post("KX_Set_WorkDays", {{"Action", "deleteHoliday"}, {"UserHolidayID", "91"}, {"UserName", "X"},
                                 {"UserGroupID", "-1"}},
             stamp, admin);
    EXPECT_TRUE(contains(r.body(), kChanged)) << r.body();
    EXPECT_EQ(env->value("SELECT COUNT(*) FROM KX_UserHolidays WHERE UserHolidayID = 91"), "1");

    r = save("Summer trip", listed());
    EXPECT_FALSE(contains(r.body(), kChanged)) << r.body();
    EXPECT_EQ(env->value(stored), "Summer trip 2026-07-17");
}

// A stale save keeps what others changed in the fields it left as shown; a
// field both changed differently refuses it, and nothing of its other
// fields is stored.
TEST_F(StampsTest, ARefusedSaveStoresNothingOfItsOtherFields) {
    std::string admin = env->login("admin", 1);
    const Fields loaded = stampedFields(env->get("KX_Set_Clients", "Action=GetCustomer&CustomerID=2", admin).body());
    ASSERT_EQ(loaded.size(), 2u);
    const std::string stored = "SELECT concat_ws('/', Company, City, Department) FROM KX_Customers WHERE CustomerID = 2";
    auto save = [&](Fields f) {
        f.insert(f.begin(), {{"Action", "SaveCustomer"}, {"CustomerID", "2"}});
        f.insert(f.end(), loaded.begin(), loaded.end());
        return env->post("KX_Set_Clients", formBody(f), admin);
    };
    env->sql("UPDATE KX_Customers SET Department = 'Sales' WHERE CustomerID = 2");
    CgiResult r = save({{"Company", "Renamed"}, {"City", "Nowhere"}});
    EXPECT_FALSE(contains(r.body(), kChanged)) << r.body();
    EXPECT_EQ(env->value(stored), "Renamed/Nowhere/Sales");

    env->sql("UPDATE KX_Customers SET City = 'Elsewhere' WHERE CustomerID = 2");
    std::string before = env->tablesDigest({"KX_Customers"});
    r = save({{"Company", "Again renamed"}, {"City", "Somewhere"}});
    EXPECT_TRUE(contains(r.body(), kChanged)) << r.body();
    EXPECT_EQ(env->tablesDigest({"KX_Customers"}), before);
    // A malformed stamp is no way around the check: a save without a base.
    r = post("KX_Set_Clients", {{"Action", "SaveCustomer"}, {"CustomerID", "2"}, {"Company", "Renamed twice"}},
             "1' OR '1'='1", admin);
    EXPECT_TRUE(contains(r.body(), kChanged)) << r.body();
    EXPECT_EQ(env->tablesDigest({"KX_Customers"}), before);
}

// The head's stamp covers the head's columns only: a plan saved meanwhile
// (the project's plan stamp moves) does not refuse it.
TEST_F(StampsTest, APlanSaveDoesNotRefuseTheProjectHead) {
    std::string leader = env->login("leader", 2);
    std::string stamp = stampOf(env->get("KX_ProjectCard", "ProjectID=1", leader).body());
    ASSERT_FALSE(stamp.empty());
    env->sql("UPDATE KX_Project SET PlanSavedTime = PlanSavedTime + 1 WHERE ProjectID = 1");
    CgiResult r = post("KX_ProjectCard", projectHead("PO-plan"), stamp, leader);
    EXPECT_FALSE(contains(r.body(), kChanged)) << r.body();
    EXPECT_EQ(env->value("SELECT OrderNumber FROM KX_Project WHERE ProjectID = 1"), "PO-plan");
}

// The invoice base grid: the edit page hands its script the stamp of the
// base's lines, the save sends it back and is answered with the stamp after
// it. A save from an older load that sends no base is a conflict on every
// line that differs.
TEST_F(StampsTest, TheSecondOfTwoGridSavesOfOneBaseIsRefused) {
    std::string admin = env->login("admin", 1), leader = env->login("leader", 2);
    auto open = [&](const std::string& cookie) {
        std::string page = env->get("KX_Billing",
                                    "Code=" + std::string(codeText(kCodeDocument)) +
                                        "&InvoiceNumber=1&InvoiceStatus=1&Template=InvoicebaseEdit_main.htm",
                                    cookie)
                               .body();
        std::string stamp = tagAttribute(page, "id=\"billingGrid\"", "data-stamp");
        return stamp.empty() ? std::string("none") : stamp;
    };
    auto save = [&](const std::string& cookie, const std::string& stamp, const std::string& comment) {
        std::string row;
        for (const char* cell : {"5", "5", "4", "2", "1", "1", "bob", "0", "200", "3018", "Berg, Bob", "", "2.25",
                                 "1000"})
            row += std::string(row.empty() ? "" : "\t") + "_" + (*cell ? cell : comment.c_str());
        Fields f = {{"Code", std::string(codeText(kCodeSaveLines))},
                    {"InvoiceNumber", "1"}, {"InvoiceStatus", "1"}, {"ColumnCount", "14"}, {"RowCount", "1"},
                    {"ListFormat", "3454"}, {"Row", row}, {"LinesStamp", stamp}, {"IsApplet", "1"}, {"Cookie", cookie}};
        return env->post("KX_Billing", formBody(f), "").body();
    };
    const std::string comment = "SELECT Comments FROM KX_BillingBase_Line WHERE LineID = 5";
    std::string stampA = open(admin), stampB = open(leader);
    ASSERT_EQ(stampA.size(), 32u);
    ASSERT_EQ(stampA, stampB);

    std::string a = save(admin, stampA, "first");
    EXPECT_FALSE(contains(a, "$error$")) << a;
    EXPECT_EQ(env->value(comment), "first");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(a, m, std::regex("\\$stamp\\$\n([0-9a-f]{32})\n"))) << a;
    std::string fresh = m[1].str();
    EXPECT_EQ(fresh, open(admin));

    std::string b = save(leader, stampB, "second");
    // Refused, naming only the comment (the line's other cells as stored).
    EXPECT_TRUE(contains(b, "$error$\n") && contains(b, "\n$stale$\n")) << b;
    EXPECT_EQ(b.find("$conflict$"), b.rfind("$conflict$")) << b;
    EXPECT_EQ(env->value(comment), "first");

    std::string again = save(leader, fresh, "third");
    EXPECT_FALSE(contains(again, "$error$")) << again;
    EXPECT_EQ(env->value(comment), "third");
}

// The catalogue's edit pages post to KX_CatalogSave, which redirects back;
// a save against a row changed since (here posted without its base, so
// every field that differs counts) answers with its own page: the reason,
// what was typed and the row's stamp now.
struct CatalogueForm {
    const char* name;
    const char* page;  // program of the edit page
    std::string open;
    std::function<Fields(const std::string& value)> save;  // Source, TargetLocation and the fields
    std::string stored;
};

TEST_F(StampsTest, TheSecondOfTwoConcurrentCatalogueSavesIsRefused) {
    auto texts = [](const char* source, const char* target, Fields keys, const char* nameField) {
        return [=](const std::string& v) {
            Fields f = {{"Source", source}, {"TargetLocation", target}, {"LanguageID", "EN"},
                        {std::string(nameField) + "#EN", v}};
            f.insert(f.end(), keys.begin(), keys.end());
            return f;
        };
    };
    const std::vector<CatalogueForm> forms = {
        {"phase texts", "KX_Set_Stages", "UpdatePhase=1&PhaseID=2",
         texts("KX_UpdatePhase_Structure", "KX_Set_Stages.exe?UpdatePhase=1&PhaseID=2", {{"PhaseID", "2"}},
               "PhaseName"),
         "SELECT EN FROM KX_Phase WHERE PhaseID = 2"},
        {"part texts", "KX_Set_Stages", "UpdatePart=1&PhaseID=2&PartID=3",
         texts("KX_UpdatePart_Structure", "KX_Set_Stages.exe?UpdatePart=1&PhaseID=2&PartID=3",
               {{"PhaseID", "2"}, {"PartID", "3"}}, "PartName"),
         "SELECT EN FROM KX_Part WHERE PartID = 3"},
        {"part", "KX_Set_Stages", "AddPart=1&PhaseID=2&PartID=4",
         [](const std::string& v) {
             return Fields{{"Source", "KX_Admin_Parts"}, {"TargetLocation", "KX_Set_Stages.exe?AddPart=1&PhaseID=2&PartID=4"},
                           {"PhaseID", "2"}, {"PartID", "4"}, {"PartName", v}};
         },
         "SELECT EN FROM KX_Part WHERE PartID = 4"},
        {"project type texts", "KX_Set_Kinds", "UpdatePType=1&ProjectTypeID=2",
         texts("KX_UpdateProjecttype_Lang", "KX_Set_Kinds.exe?UpdatePType=1&ProjectTypeID=2",
               {{"ProjectTypeID", "2"}}, "PTypeName"),
         "SELECT EN FROM KX_Project_Type WHERE TypeID = 2"},
        {"project type structure", "KX_Set_Kinds", "ProjectTypeID=3",
         [](const std::string& v) {
             return Fields{{"Source", "KX_Set_Kinds"}, {"TargetLocation", "KX_Set_Kinds.exe?ProjectTypeID=3"},
                           {"ProjectTypeID", "3"}, {"PhaseID", "6"}, {"Phase_Order#6", "1"}, {"Info_6", v}};
         },
         "SELECT ENPhase_Description FROM KX_Phase WHERE PhaseID = 6"},
    };
    std::string cookieA = env->login("admin", 1), cookieB = env->login("admin2", 1);
    auto refused = [](const CgiResult& r) { return r.location().empty() && contains(r.body(), kChanged); };
    for (const CatalogueForm& form : forms) {
        SCOPED_TRACE(form.name);
        std::string stampA = stampOf(env->get(form.page, form.open, cookieA).body());
        std::string stampB = stampOf(env->get(form.page, form.open, cookieB).body());
        ASSERT_FALSE(stampA.empty());
        ASSERT_EQ(stampA, stampB);

        CgiResult a = post("KX_CatalogSave", form.save("first"), stampA, cookieA);
        EXPECT_FALSE(contains(a.location(), "Fault=")) << a.location();
        EXPECT_EQ(env->value(form.stored), "first");
        std::string fresh = stampOf(env->get(form.page, form.open, cookieA).body());
        EXPECT_FALSE(fresh.empty());
        EXPECT_NE(fresh, stampA);

        CgiResult b = post("KX_CatalogSave", form.save("second"), stampB, cookieB);
        EXPECT_TRUE(refused(b)) << b.location();
        EXPECT_EQ(env->value(form.stored), "first");
        // Its own page: what B typed, and the row's stamp now (saving the
        // form as it stands is a deliberate second click).
        EXPECT_TRUE(contains(b.body(), "value=\"second\"")) << b.body();
        EXPECT_EQ(stampOf(b.body()), fresh);

        CgiResult again = post("KX_CatalogSave", form.save("third"), fresh, cookieB);
        EXPECT_FALSE(refused(again)) << again.location();
        EXPECT_EQ(env->value(form.stored), "third");
        // Without a stamp (a script, a page from before), or with a malformed
        // one, a save that changes what is stored is refused the same way.
        for (const char* stamp : {"", "1' OR '1'='1"}) {
            CgiResult bare = post("KX_CatalogSave", form.save("fourth"), stamp, cookieA);
            EXPECT_TRUE(refused(bare)) << stamp << " " << bare.location();
            EXPECT_EQ(env->value(form.stored), "third") << stamp;
        }
    }
}

// A delete sent from a page opened before a change deletes nothing; the
// part's delete link carries the part's own stamp.
TEST_F(StampsTest, ACatalogueDeleteOfARowChangedSinceIsRefused) {
    env->sql("INSERT INTO KX_Phase (PhaseID, EN, SE, ENPhase_Description, SEPhase_Description, State, CreatedBy, "
             "OwnedBy) VALUES (90, 'Spare', 'Reserv', '', '', 1, 'Admin', 'Admin')");
    env->sql("INSERT INTO KX_Part (PartID, PhaseID, EN, SE, ENPart_Description, SEPart_Description, State, "
             "CreatedBy, OwnedBy) VALUES (90, 90, 'Spare part', 'Reservdel', '', '', 1, 'Admin', 'Admin')");
    env->sql("INSERT INTO KX_Project_Type (TypeID, EN, SE, EN_Description, SE_Description, Active_Status) "
             "VALUES (90, 'Spare', 'Reserv', '', '', 1)");
    env->sql("INSERT INTO KX_Phase_ProjectType (ProjectTypeID, PhaseID, Phase_Order) VALUES (90, 90, 1)");
    std::string admin = env->login("admin", 1);
    auto partStamp = [&]() {
        std::string page = env->get("KX_Set_Stages", "PhaseID=90", admin).body();
        std::smatch m;
        static const std::regex link("deletePart\\(90, '([0-9a-f]*)'\\)");
        return std::regex_search(page, m, link) ? m[1].str() : std::string("none");
    };
    struct Delete {
        const char* name;
        std::function<std::string()> stamp;  // as the page hands it to the delete
        Fields remove;
        std::string change;
        std::string count;  // of the row as live
        const char* field = "RowStamp";
    };
    auto pageStamp = [&](const char* program, const char* query) {
        return [=]() { return stampOf(env->get(program, query, admin).body()); };
    };
    const std::vector<Delete> deletes = {
        {"part", partStamp,
         {{"Source", "KX_Set_Stages_Parts_Delete"}, {"TargetLocation", "KX_Set_Stages.exe?PhaseID=90"},
          {"PhaseID", "90"}, {"PartID", "90"}},
         "UPDATE KX_Part SET SE = 'Kv' WHERE PartID = 90", "SELECT COUNT(*) FROM KX_Part WHERE PartID = 90 AND State > 0",
         "PartStamp"},
        {"phase of a type", pageStamp("KX_Set_Kinds", "ProjectTypeID=90"),
         {{"Source", "KX_Set_Kinds_Phase"}, {"TargetLocation", "KX_Set_Kinds.exe?ProjectTypeID=90"},
          {"ProjectTypeID", "90"}, {"PhaseID", "90"}, {"Delete", "Delete"}},
         "UPDATE KX_Project_Type SET SE = 'Kv' WHERE TypeID = 90",
         "SELECT COUNT(*) FROM KX_Phase_ProjectType WHERE ProjectTypeID = 90"},
        {"phase", pageStamp("KX_Set_Stages", "PhaseID=90"),
         {{"Source", "KX_Set_Stages_Delete"}, {"TargetLocation", "KX_Set_Stages.exe?Search=Search"}, {"PhaseID", "90"}},
         "UPDATE KX_Phase SET SE = 'Kv' WHERE PhaseID = 90",
         "SELECT COUNT(*) FROM KX_Phase WHERE PhaseID = 90 AND State > 0"},
        {"project type", pageStamp("KX_Set_Kinds", "ProjectTypeID=90"),
         {{"Source", "KX_Set_Kinds_Delete"}, {"TargetLocation", "KX_Set_Kinds.exe?Search=Search"},
          {"ProjectTypeID", "90"}, {"Delete", "Delete"}},
         "UPDATE KX_Project_Type SET SE = 'Kv2' WHERE TypeID = 90",
         "SELECT COUNT(*) FROM KX_Project_Type WHERE TypeID = 90"},
    };
    for (const Delete& d : deletes) {
        SCOPED_TRACE(d.name);
        std::string stamp = d.stamp();
        ASSERT_FALSE(stamp.empty());
        ASSERT_NE(stamp, "none");
        env->sql(d.change);
        auto remove = [&](const std::string& stamp) {
            Fields f = d.remove;
            f.emplace_back(d.field, stamp);
            return post("KX_CatalogSave", f, "", admin);
        };
        CgiResult r = remove(stamp);
        EXPECT_TRUE(contains(r.location(), "Fault=changed")) << r.location();
        EXPECT_EQ(env->value(d.count), "1");
        // With the stamp of a page opened after the change it goes.
        r = remove(d.stamp());
        EXPECT_FALSE(contains(r.location(), "Fault=")) << r.location();
        EXPECT_EQ(env->value(d.count), "0");
    }
}

TEST_F(StampsTest, AUserCardSaveKeepsThePlannerStamp) {
    env->sql("UPDATE KX_Users SET PlanSavedTime = 1796083200 WHERE UserName = 'leader'");
    std::string leader = env->login("leader", 2);
    std::string stamp = stampOf(env->get("KX_Set_Staff", "Action=GetUser&UserName=leader", leader).body());
    ASSERT_FALSE(stamp.empty());
    CgiResult r = post("KX_Set_Staff", {{"Action", "SaveUser"}, {"UserName", "leader"}, {"City", "Lund"}}, stamp,
                       leader);
    EXPECT_FALSE(contains(r.body(), kChanged)) << r.body();
    EXPECT_EQ(env->value("SELECT City FROM ELQ_Users WHERE UserName = 'leader'"), "Lund");
    EXPECT_EQ(env->value("SELECT PlanSavedTime FROM KX_Users WHERE UserName = 'leader'"), "1796083200");
}

}  // namespace
