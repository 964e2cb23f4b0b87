// The repair posts: contact moves and deletions, the two stop rules, and
// the reading of every posted row (each key must exist, a new user must be
// active, a new leader of role 1 or 2) before anything is stored.
#include "DbCheckFixture.h"

using namespace kxtest;
using namespace dbchecktest;

namespace {

// Users besides admin, lead and anna: bob of role 3; gone, inactive;
// half without his ELQ_Users row; off, whose ELQ_Users row is inactive.
// Rows every repair can name: time rows and an extra of anna, orphaned
// contacts, an article, an invoice and an invoice base, a second project.
const char* kRepairWorld = R"SQL(
INSERT INTO ELQ_Users (UserName, User_LName, Active_Status) VALUES ('bob', 'Lastbob', 1), ('gone', 'Lastgone', 1),
    ('off', 'Lastoff', 0);
INSERT INTO KX_Users (UserName, User_Role, Active_Status) VALUES ('bob', 3, 1), ('gone', 2, 0), ('half', 2, 1),
    ('off', 2, 1);
INSERT INTO KX_Project (ProjectID, Project_Title, ProjectLeader_UserName, CustomerID) VALUES (2, 'Beta', 'lead', 1);
INSERT INTO NURV_TimeTable (UserName, RegDate, DayPos, RegTime, ProjectID, PhaseID, PartID) VALUES
    ('anna', '2026-03-02', 1, 60, 1, 10, 100), ('anna', '2026-03-03', 1, 60, 1, 10, 100);
INSERT INTO NURV_Extra (MKey, ProjectID, PhaseID, PartID, UserName, ArtID) VALUES (1, 1, 10, 100, 'anna', 0);
INSERT INTO KX_Customer_Contacts (CustomerID, ContactID, LName) VALUES (99, 1, 'm');
INSERT INTO KX_Deliverer_Contacts (DelivID, ContactID, LName) VALUES (99, 1, 'x');
INSERT INTO KX_ArticlesAndServices (ArtID, EN, SE, DelivID) VALUES (1, 'Nails', 'Spik', 0);
INSERT INTO KX_Billing_Header (InvoiceNumber, CustomerID) VALUES (1, 99);
INSERT INTO KX_BillingBase_Header (InvoiceBaseNumber, CustomerID) VALUES (1, 99);
)SQL";

// Every table a repair writes, row by row.
const std::vector<std::string> kTouched = {"KX_Users", "KX_Project", "NURV_TimeTable", "NURV_Extra",
                                           "KX_Customer_Contacts", "KX_Deliverer_Contacts", "KX_ArticlesAndServices",
                                           "KX_Customers", "KX_Billing_Header", "KX_BillingBase_Header"};

// A time row's key fields (user field named userField).
Fields timeRow(const std::string& userField, const std::string& user, const std::string& date,
               const std::string& dayPos = "1") {
    return {{userField, user}, {"RegDate", date}, {"DayPos", dayPos}};
}

Fields operator+(Fields a, const Fields& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

TEST_F(DbCheckTest, ContactsMoveUnderTheNextNumberOrAreDeleted) {
    env->sql("INSERT INTO KX_Customer_Contacts (CustomerID, ContactID, LName) VALUES (1, 1, 'a'), (1, 4, 'b'), "
             "(99, 1, 'm1'), (99, 2, 'm2'), (99, 3, 'gone');");
    std::string page = post({{"Action", "updateCustomerContacts"},
                             {"ContactID", "1"}, {"OldCustomerID", "99"}, {"NewCustomerID", "1"},
                             {"ContactID", "2"}, {"OldCustomerID", "99"}, {"NewCustomerID", "2"},
                             {"ContactID", "3"}, {"OldCustomerID", "99"}, {"NewCustomerID", "-1"}});
    EXPECT_TRUE(contains(page, "updateCustomerContacts Done.")) << page;
    EXPECT_EQ(value("SELECT string_agg(CustomerID || ':' || ContactID || ':' || LName, ',' ORDER BY LName) FROM "
                    "KX_Customer_Contacts"),
              "1:1:a,1:4:b,1:5:m1,2:1:m2");

    // A supplier that does not exist takes no contact.
    env->sql("INSERT INTO KX_Deliverer_Contacts (DelivID, ContactID, LName) VALUES (99, 1, 'x');");
    page = post({{"Action", "updateDelivererContacts"}, {"ContactID", "1"}, {"OldDelivID", "99"}, {"NewDelivID", "55"}});
    EXPECT_TRUE(contains(page, kRefused));
    EXPECT_EQ(value("SELECT DelivID FROM KX_Deliverer_Contacts"), "99");
}

TEST_F(DbCheckTest, StopRulesWhenTheSecondOfThreeStatementsFails) {
    // Good rows whose second statement the database refuses.
    env->sql(R"SQL(
INSERT INTO KX_Project (ProjectID, Project_Title, CustomerID) VALUES (2, 'B', 99), (3, 'C', 99);
UPDATE KX_Project SET CustomerID = 99 WHERE ProjectID = 1;
INSERT INTO NURV_Extra (MKey, ProjectID, PhaseID, PartID, UserName, ArtID) VALUES (1, 9, 0, 0, 'anna', 0),
    (2, 9, 0, 0, 'anna', 0), (3, 9, 0, 0, 'anna', 0);
CREATE FUNCTION refuse_project_2() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN IF NEW.ProjectID = 2 THEN RAISE EXCEPTION 'refused'; END IF; RETURN NEW; END $$;
CREATE TRIGGER refuse BEFORE UPDATE ON KX_Project FOR EACH ROW EXECUTE FUNCTION refuse_project_2();
CREATE FUNCTION refuse_extra_2() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN IF NEW.MKey = 2 THEN RAISE EXCEPTION 'refused'; END IF; RETURN NEW; END $$;
CREATE TRIGGER refuse BEFORE UPDATE ON NURV_Extra FOR EACH ROW EXECUTE FUNCTION refuse_extra_2();
)SQL");
    // Stop at the first failure: the first row changed, the third not.
    std::string page = post({{"Action", "updateProjectCustomers"}, {"ProjectID", "1"}, {"CustomerID", "2"},
                             {"ProjectID", "2"}, {"CustomerID", "2"}, {"ProjectID", "3"}, {"CustomerID", "2"}});
    EXPECT_TRUE(contains(page, kRefused));
    EXPECT_EQ(value("SELECT string_agg(CustomerID::text, ',' ORDER BY ProjectID) FROM KX_Project"), "2,99,99");
    // Every row tried: the third changed, and the failed second still fails the post.
    page = post({{"Action", "updateTimeExtraProjectPhasePart"},
                 {"MKey", "1"}, {"ProjectID", "1"}, {"PhaseID", "10"}, {"PartID", "100"},
                 {"MKey", "2"}, {"ProjectID", "1"}, {"PhaseID", "10"}, {"PartID", "100"},
                 {"MKey", "3"}, {"ProjectID", "1"}, {"PhaseID", "10"}, {"PartID", "100"}});
    EXPECT_TRUE(contains(page, kRefused));
    EXPECT_EQ(value("SELECT string_agg(ProjectID || '/' || PhaseID || '/' || PartID, ',' ORDER BY MKey) FROM "
                    "NURV_Extra"),
              "1/10/100,9/0/0,1/10/100");
}

TEST_F(DbCheckTest, EveryRepairRefusesABadRowAndStoresNothing) {
    env->sql(kRepairWorld);
    const Fields leaderOf1 = {{"Action", "updateProjectLeaders"}, {"ProjectID", "1"}};
    const Fields timeUser = {{"Action", "updateTimeTableUserName"}};
    const Fields extraUser = {{"Action", "updateTimeExtraUserName"}, {"MKey", "1"}};
    const Fields part = {{"ProjectID", "1"}, {"PhaseID", "10"}, {"PartID", "100"}};
    const Fields annasRow = timeRow("UserName", "anna", "2026-03-02");
    struct Refused {
        const char* why;
        Fields fields;
    };
    const std::vector<Refused> refused = {
        // Users given to a project, a time row or an extra.
        {"a leader that does not exist", leaderOf1 + Fields{{"LeaderName", "ghost"}}},
        {"a leader of role 3", leaderOf1 + Fields{{"LeaderName", "anna"}}},
        {"an inactive leader", leaderOf1 + Fields{{"LeaderName", "gone"}}},
        {"a leader without his ELQ_Users row", leaderOf1 + Fields{{"LeaderName", "half"}}},
        {"a leader whose ELQ_Users row is inactive", leaderOf1 + Fields{{"LeaderName", "off"}}},
        {"a leader spelt in other letters", leaderOf1 + Fields{{"LeaderName", "LEAD"}}},
        {"a blank leader", leaderOf1 + Fields{{"LeaderName", "  "}}},
        {"a quote in the leader", leaderOf1 + Fields{{"LeaderName", "lead' OR ''='"}}},
        {"time moved to a user that does not exist",
         timeUser + Fields{{"NewUserName", "ghost"}} + timeRow("OldUserName", "anna", "2026-03-02")},
        {"time moved to an inactive user",
         timeUser + Fields{{"NewUserName", "gone"}} + timeRow("OldUserName", "anna", "2026-03-02")},
        {"time moved to a user without his ELQ_Users row",
         timeUser + Fields{{"NewUserName", "half"}} + timeRow("OldUserName", "anna", "2026-03-02")},
        {"an extra moved to a user that does not exist", extraUser + Fields{{"UserName", "ghost"}}},
        {"an extra moved to an inactive user", extraUser + Fields{{"UserName", "gone"}}},
        {"an extra moved to a user whose ELQ_Users row is inactive", extraUser + Fields{{"UserName", "off"}}},
        // The rows repaired.
        {"a project that does not exist",
         {{"Action", "updateProjectLeaders"}, {"ProjectID", "12345"}, {"LeaderName", "admin"}}},
        {"a key that is no number",
         {{"Action", "updateProjectLeaders"}, {"ProjectID", "1 OR 1=1"}, {"LeaderName", "admin"}}},
        {"a time row that does not exist",
         timeUser + Fields{{"NewUserName", "lead"}} + timeRow("OldUserName", "anna", "2026-03-04")},
        {"a quote in the date",
         timeUser + Fields{{"NewUserName", "lead"}} + timeRow("OldUserName", "anna", "2026-03-02' OR ''='")},
        {"a day position out of range",
         timeUser + Fields{{"NewUserName", "lead"}} + timeRow("OldUserName", "anna", "2026-03-02", "99999999999")},
        {"an extra that does not exist", {{"Action", "updateTimeExtraUserName"}, {"MKey", "9"}, {"UserName", "lead"}}},
        {"a user that does not exist", {{"Action", "updateUserGroups"}, {"UserName", "ghost"}, {"UserGroup", "0"}}},
        {"an article that does not exist", {{"Action", "updateArticleDeliverers"}, {"ArtID", "9"}, {"DelivID", "0"}}},
        {"a customer that does not exist",
         {{"Action", "updateCustomerCountryGroups"}, {"CustomerID", "9"}, {"CountryGroup", "0"}}},
        {"an invoice that does not exist",
         {{"Action", "updateInvoiceCustomers"}, {"InvoiceNumber", "9"}, {"CustomerID", "1"}}},
        {"an invoice base that does not exist",
         {{"Action", "updateInvoiceBaseCustomers"}, {"InvoiceBaseNumber", "9"}, {"CustomerID", "1"}}},
        {"a contact that does not exist",
         {{"Action", "updateCustomerContacts"}, {"ContactID", "7"}, {"OldCustomerID", "99"}, {"NewCustomerID", "1"}}},
        {"an extra on a project that does not exist",
         {{"Action", "updateExtraProjectID"}, {"MKey", "9"}, {"ProjectID", "1"}}},
        // The values set.
        {"a role that does not exist", {{"Action", "updateUserRoles"}, {"UserName", "anna"}, {"UserRole", "7"}}},
        {"the administrator's own role", {{"Action", "updateUserRoles"}, {"UserName", "admin"}, {"UserRole", "3"}}},
        {"a group that does not exist", {{"Action", "updateUserGroups"}, {"UserName", "anna"}, {"UserGroup", "42"}}},
        {"a result unit that does not exist",
         {{"Action", "updateUserResultUnits"}, {"UserName", "anna"}, {"ResultUnit", "zz"}}},
        {"a customer -1 where no deletion is offered",
         {{"Action", "updateProjectCustomers"}, {"ProjectID", "1"}, {"CustomerID", "-1"}}},
        {"a project type that does not exist",
         {{"Action", "updateProjectProjectTypes"}, {"ProjectID", "1"}, {"ProjectType", "9"}}},
        {"a project result unit that does not exist",
         {{"Action", "updateProjectResultUnits"}, {"ProjectID", "1"}, {"ResultUnit", "zz"}}},
        {"a country group that does not exist",
         {{"Action", "updateCustomerCountryGroups"}, {"CustomerID", "1"}, {"CountryGroup", "9"}}},
        {"a supplier that does not exist", {{"Action", "updateArticleDeliverers"}, {"ArtID", "1"}, {"DelivID", "77"}}},
        {"an invoice customer that does not exist",
         {{"Action", "updateInvoiceCustomers"}, {"InvoiceNumber", "1"}, {"CustomerID", "77"}}},
        {"an invoice base customer that does not exist",
         {{"Action", "updateInvoiceBaseCustomers"}, {"InvoiceBaseNumber", "1"}, {"CustomerID", "77"}}},
        {"a contact moved to a customer that does not exist",
         {{"Action", "updateCustomerContacts"}, {"ContactID", "1"}, {"OldCustomerID", "99"}, {"NewCustomerID", "55"}}},
        {"a contact moved to a negative customer other than deletion",
         {{"Action", "updateCustomerContacts"}, {"ContactID", "1"}, {"OldCustomerID", "99"}, {"NewCustomerID", "-2"}}},
        {"a contact moved to a supplier that does not exist",
         {{"Action", "updateDelivererContacts"}, {"ContactID", "1"}, {"OldDelivID", "99"}, {"NewDelivID", "55"}}},
        {"an extra moved to a project that does not exist",
         {{"Action", "updateExtraProjectID"}, {"MKey", "1"}, {"ProjectID", "66"}}},
        {"an extra moved to a phase outside the project",
         {{"Action", "updateTimeExtraProjectPhasePart"}, {"MKey", "1"}, {"ProjectID", "1"}, {"PhaseID", "20"},
          {"PartID", "200"}}},
        {"an extra moved to a part outside the phase",
         {{"Action", "updateTimeExtraProjectPhasePart"}, {"MKey", "1"}, {"ProjectID", "1"}, {"PhaseID", "10"},
          {"PartID", "200"}}},
        {"an extra moved to an activity that does not exist",
         {{"Action", "updateTimeExtraActivities"}, {"MKey", "1"}, {"ActivityID", "99"}}},
        {"time moved to a project that does not exist",
         Fields{{"Action", "updateTimeTableProjectID"}, {"ProjectID", "66"}} + annasRow},
        {"time moved to a part of another project",
         Fields{{"Action", "updateTimeTableProjectPhasePart"}, {"ProjectID", "2"}, {"PhaseID", "10"},
                {"PartID", "100"}} + annasRow},
        {"time moved to an activity that does not exist",
         Fields{{"Action", "updateTimeTableActivities"}, {"ActivityID", "99"}} + annasRow},
        {"time of a row that does not exist",
         Fields{{"Action", "updateTimeTableProjectPhasePart"}} + part + timeRow("UserName", "bob", "2026-03-02")},
        // Whole posts.
        {"a bad row after a good one",
         timeUser + Fields{{"NewUserName", "lead"}} + timeRow("OldUserName", "anna", "2026-03-02") +
             Fields{{"NewUserName", "ghost"}} + timeRow("OldUserName", "anna", "2026-03-03")},
        {"a field sent for fewer rows",
         {{"Action", "updateProjectLeaders"}, {"ProjectID", "1"}, {"ProjectID", "2"}, {"LeaderName", "admin"}}},
        {"a repair by GET", {}},
    };
    const std::string world = env->tablesDigest(kTouched);
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.why);
        const std::string before = env->tablesDigest(kTouched);
        std::string page = r.fields.empty()
                               ? env->get("KX_DbCheck", "Action=updateUserRoles&UserName=anna&UserRole=1", admin).body()
                               : post(r.fields);
        EXPECT_TRUE(contains(page, kRefused)) << page;
        EXPECT_EQ(env->tablesDigest(kTouched), before);
    }

    // An empty form has nothing to refuse.
    EXPECT_TRUE(contains(post({{"Action", "updateUserRoles"}}), kDone));
    EXPECT_EQ(env->tablesDigest(kTouched), world);
}

TEST_F(DbCheckTest, UsersGivenByRepairsAreActiveAndLeadersOfRoleOneOrTwo) {
    env->sql(kRepairWorld);
    // Two projects in one post: the administrator and a user of role 2.
    EXPECT_TRUE(contains(post({{"Action", "updateProjectLeaders"}, {"ProjectID", "1"}, {"LeaderName", "admin"},
                               {"ProjectID", "2"}, {"LeaderName", "lead"}}),
                         kDone));
    EXPECT_EQ(value("SELECT string_agg(ProjectLeader_UserName, ',' ORDER BY ProjectID) FROM KX_Project"), "admin,lead");
    // Time and extras go to any active user, role 3 too.
    EXPECT_TRUE(contains(post(Fields{{"Action", "updateTimeTableUserName"}, {"NewUserName", "bob"}} +
                              timeRow("OldUserName", "anna", "2026-03-02")),
                         kDone));
    EXPECT_EQ(value("SELECT string_agg(UserName || ':' || RegDate, ',' ORDER BY RegDate) FROM NURV_TimeTable"),
              "bob:2026-03-02,anna:2026-03-03");
    EXPECT_TRUE(contains(post({{"Action", "updateTimeExtraUserName"}, {"MKey", "1"}, {"UserName", "bob"}}), kDone));
    EXPECT_EQ(value("SELECT UserName FROM NURV_Extra WHERE MKey = 1"), "bob");
}
