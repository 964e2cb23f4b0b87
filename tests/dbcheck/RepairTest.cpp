// The repair posts: contact moves and deletions, the two stop rules, the
// checks every posted row passes before its statement runs.
#include "DbCheckFixture.h"

using namespace kxtest;
using namespace dbchecktest;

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

TEST_F(DbCheckTest, StopRulesWhenTheSecondOfThreeRowsFails) {
    env->sql("INSERT INTO KX_Project (ProjectID, Project_Title, CustomerID) VALUES (2, 'B', 99), (3, 'C', 99);"
             "UPDATE KX_Project SET CustomerID = 99 WHERE ProjectID = 1;"
             "INSERT INTO NURV_Extra (MKey, ProjectID, PhaseID, PartID, UserName, ArtID) VALUES (1, 9, 0, 0, 'anna', "
             "0), (2, 9, 0, 0, 'anna', 0), (3, 9, 0, 0, 'anna', 0);");
    // Stop at the first failure: the first row changed, the third not.
    std::string page = post({{"Action", "updateProjectCustomers"}, {"ProjectID", "1"}, {"CustomerID", "2"},
                             {"ProjectID", "2"}, {"CustomerID", "77"}, {"ProjectID", "3"}, {"CustomerID", "2"}});
    EXPECT_TRUE(contains(page, kRefused));
    EXPECT_EQ(value("SELECT string_agg(CustomerID::text, ',' ORDER BY ProjectID) FROM KX_Project"), "2,99,99");
    // Every row tried: the third changed, and the failed second still fails the post.
    page = post({{"Action", "updateTimeExtraProjectPhasePart"},
                 {"MKey", "1"}, {"ProjectID", "1"}, {"PhaseID", "10"}, {"PartID", "100"},
                 {"MKey", "2"}, {"ProjectID", "55"}, {"PhaseID", "10"}, {"PartID", "100"},
                 {"MKey", "3"}, {"ProjectID", "1"}, {"PhaseID", "10"}, {"PartID", "100"}});
    EXPECT_TRUE(contains(page, kRefused));
    EXPECT_EQ(value("SELECT string_agg(ProjectID || '/' || PhaseID || '/' || PartID, ',' ORDER BY MKey) FROM "
                    "NURV_Extra"),
              "1/10/100,9/0/0,1/10/100");
}

TEST_F(DbCheckTest, PostedRowsAreCheckedBeforeTheyChangeAnything) {
    env->sql("INSERT INTO NURV_TimeTable (UserName, RegDate, DayPos, RegTime, ProjectID, PhaseID, PartID) VALUES "
             "('anna', '2026-03-02', 1, 60, 1, 10, 100), ('anna', '2026-03-03', 1, 60, 1, 10, 100);");
    const std::string users = "SELECT string_agg(concat_ws(':', UserName, User_Role, UserGroupID, ResultUnit), ',' "
                              "ORDER BY UserName) FROM KX_Users";
    const std::string projects = "SELECT concat_ws(':', CustomerID, ProjectType, ResultUnit, ProjectLeader_UserName) "
                                 "FROM KX_Project";
    const std::string time = "SELECT string_agg(UserName || ProjectID, ',' ORDER BY RegDate) FROM NURV_TimeTable";
    struct Refused {
        const char* why;
        Fields fields;
    };
    const std::vector<Refused> refused = {
        {"a role that does not exist", {{"Action", "updateUserRoles"}, {"UserName", "anna"}, {"UserRole", "7"}}},
        {"the administrator's own role", {{"Action", "updateUserRoles"}, {"UserName", "ADMIN"}, {"UserRole", "3"}}},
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
        {"a quote in the date",
         {{"Action", "updateTimeTableUserName"}, {"OldUserName", "anna"}, {"NewUserName", "lead"},
          {"RegDate", "2026-03-02' OR ''='"}, {"DayPos", "1"}}},
        {"a project that does not exist",
         {{"Action", "updateTimeTableProjectID"}, {"ProjectID", "66"}, {"UserName", "anna"},
          {"RegDate", "2026-03-02"}, {"DayPos", "1"}}},
        {"a key that is no number", {{"Action", "updateProjectLeaders"}, {"ProjectID", "1 OR 1=1"}, {"LeaderName", "anna"}}},
        {"a repair by GET", {}},
    };
    const std::string before = value(users) + "|" + value(projects) + "|" + value(time);
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.why);
        std::string page = r.fields.empty()
                               ? env->get("KX_DbCheck", "Action=updateUserRoles&UserName=anna&UserRole=1", admin).body()
                               : post(r.fields);
        EXPECT_TRUE(contains(page, kRefused)) << page;
        EXPECT_EQ(value(users) + "|" + value(projects) + "|" + value(time), before);
    }

    // An update that finds no row is no failure; an empty form succeeds.
    EXPECT_TRUE(contains(post({{"Action", "updateProjectLeaders"}, {"ProjectID", "12345"}, {"LeaderName", "anna"}}),
                         kDone));
    EXPECT_TRUE(contains(post({{"Action", "updateUserRoles"}}), kDone));
    // Valid rows are applied.
    EXPECT_TRUE(contains(post({{"Action", "updateTimeTableUserName"}, {"OldUserName", "anna"}, {"NewUserName", "lead"},
                               {"RegDate", "2026-03-02"}, {"DayPos", "1"}}),
                         kDone));
    EXPECT_EQ(value(time), "lead1,anna1");
}
