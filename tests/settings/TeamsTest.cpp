// User groups.
#include "Settings.h"

using namespace settingstest;

namespace {
class TeamsTest : public SettingsTest {
protected:
    std::string teams(const Fields& fields) { return post("KX_Set_Teams", fields, admin); }
    std::string week(int group) {
        return value("SELECT concat_ws(':', Sunday, Monday, Tuesday, Wednesday, Thursday, Friday, Saturday) "
                     "FROM KX_DefaultTimes WHERE UserName = 'X' AND UserGroupID = " + std::to_string(group));
    }
};
}  // namespace

TEST_F(TeamsTest, NewGroupGetsNamesAndTheTemplateWeek) {
    env->sql("UPDATE KX_DefaultTimes SET Friday = 300 WHERE UserGroupID = -1");
    std::string body = teams({{"Action", "saveUserGroup"}, {"UserGroupID", "-1"}, {"UserGroup#EN", "Sales 'n <b>"},
                              {"LanguageID", "EN"}, {"LanguageID", "EN"}, {"UserGroup#EN", "Sales 'n <b>"}});
    EXPECT_EQ(value("SELECT concat_ws('/', EN, SE) FROM KX_UserGroups WHERE UserGroupID = 3"),
              "Sales 'n <b>/Sales 'n <b>");
    EXPECT_EQ(week(3), "0:480:480:480:480:300:0");
    EXPECT_TRUE(contains(body, "name=\"UserGroupID\" value=\"3\"")) << body;
    EXPECT_TRUE(contains(body, "<h1><a name=\"Company\"></a>Sales &#39;n &lt;b&gt;</h1>"));
    EXPECT_TRUE(contains(body, "onClick=\"deleteUserGroup()\""));
    EXPECT_EQ(sqlLog(), "");

    // Without a template week the new group has none.
    env->sql("DELETE FROM KX_DefaultTimes WHERE UserGroupID = -1");
    teams({{"Action", "saveUserGroup"}, {"UserGroupID", "-1"}, {"UserGroup#EN", "Support"}});
    EXPECT_EQ(value("SELECT EN FROM KX_UserGroups WHERE UserGroupID = 4"), "Support");
    EXPECT_EQ(week(4), "");

    // Renaming in one language.
    teams({{"Action", "saveUserGroup"},
           {"UserGroupID", "1"},
           {"LanguageID", "SE"},
           {"UserGroup#SE",
            "R\xE5"
            "dgivare"}});
    EXPECT_EQ(value("SELECT concat_ws('/', EN, SE) FROM KX_UserGroups WHERE UserGroupID = 1"),
              "Consultants/R\xC3\xA5" "dgivare");

    // The list, searched.
    body = env->get("KX_Set_Teams", "Action=getGroupList&SearchText=sal", admin).body();
    EXPECT_TRUE(contains(body, "editUserGroup(3)\">Sales &#39;n &lt;b&gt;</a>")) << body;
    EXPECT_FALSE(contains(body, "editUserGroup(1)"));
}

TEST_F(TeamsTest, GroupsAreDeletedOnlyWhenNobodyHasThem) {
    auto rows = [&](int group) {
        std::string g = std::to_string(group);
        return value("SELECT concat_ws('/', (SELECT COUNT(*) FROM KX_UserGroups WHERE UserGroupID = " + g +
                     "), (SELECT COUNT(*) FROM KX_DefaultTimes WHERE UserGroupID = " + g +
                     "), (SELECT COUNT(*) FROM KX_UserHolidays WHERE UserName = 'X' AND UserGroupID = " + g + "))");
    };
    const std::string everybody = rows(-1), standard = rows(0);
    struct Case {
        int group;
        const char* message;
        std::string after;
    } cases[] = {
        {-1, "The operation failed. Nothing was changed", everybody},  // the template and everybody's absences
        {0, "The operation failed. Nothing was changed", standard},    // every new user's group
        {1, "users belong to it", rows(1)},
    };
    for (const Case& c : cases) {
        std::string body = teams({{"Action", "deleteUserGroup"}, {"UserGroupID", std::to_string(c.group)}});
        EXPECT_TRUE(contains(body, c.message)) << c.group << body;
        EXPECT_EQ(rows(c.group), c.after) << c.group;
    }
    // Group 2 once its user has moved: the group, its week and its absences go.
    env->sql("UPDATE KX_Users SET UserGroupID = 1 WHERE UserGroupID = 2");
    EXPECT_EQ(rows(2), "1/1/1");
    teams({{"Action", "deleteUserGroup"}, {"UserGroupID", "2"}});
    EXPECT_EQ(rows(2), "0/0/0");

    // Group 0 shows no delete button; members change nothing.
    std::string body = env->get("KX_Set_Teams", "Action=editUserGroup&UserGroupID=0", admin).body();
    EXPECT_FALSE(contains(body, "onClick=\"deleteUserGroup()\"")) << body;
    std::string anna = env->login("anna", 3), leader = env->login("leader", 2);
    for (const std::string& cookie : {anna, leader}) {
        // Refused by the rights (403): the save's page with the refusal.
        const Fields save = {{"Action", "saveUserGroup"}, {"UserGroupID", "-1"}, {"UserGroup#EN", "Mine"}};
        kxtest::CgiResult r = env->post("KX_Set_Teams", kxtest::formBody(save), cookie);
        EXPECT_TRUE(r.headers().starts_with("Status: 403"));
        EXPECT_TRUE(contains(r.body(), kRefused));
        EXPECT_TRUE(contains(r.body(), "name=\"UserGroupID\"")) << r.body();
        r = env->post("KX_Set_Teams", kxtest::formBody({{"Action", "deleteUserGroup"}, {"UserGroupID", "1"}}), cookie);
        EXPECT_TRUE(r.headers().starts_with("Status: 403"));
        EXPECT_TRUE(contains(r.body(), kRefused));
    }
    EXPECT_EQ(value("SELECT COUNT(*) FROM KX_UserGroups"), "2");
}

TEST_F(TeamsTest, GroupSavesAreReadStrictly) {
    const std::string before = digest({"KX_UserGroups", "KX_DefaultTimes"});
    struct Case {
        Fields fields;
        std::string fault;
    } cases[] = {
        {{{"UserGroupID", "-1"}, {"UserGroup#EN", ""}}, "Names (English): " + kMissing},
        {{{"UserGroupID", "-1"}, {"UserGroup#EN", "   "}}, "Names (English): " + kMissing},
        {{{"UserGroupID", "-1"}}, "Names (English): " + kMissing},
        {{{"UserGroupID", "-1"}, {"UserGroup#EN", std::string(51, 'g')}}, "Names (English): " + kOutOfRange},
        {{{"UserGroupID", "-1"}, {"UserGroup#EN", std::string("Sal\0es", 6)}}, "Names (English): " + kMalformed},
        {{{"UserGroupID", "1"}, {"LanguageID", "SE"}, {"UserGroup#SE", ""}}, "Names (Swedish): " + kMissing},
        {{{"UserGroupID", "1"}, {"LanguageID", "X; DROP"}, {"UserGroup#EN", "Forged"}}, "LanguageID: " + kOutOfRange},
    };
    for (const Case& c : cases) {
        Fields f = c.fields;
        f.insert(f.begin(), {"Action", "saveUserGroup"});
        std::string body = teams(f);
        EXPECT_TRUE(contains(body, "The operation failed. Nothing was saved. " + c.fault + ".")) << c.fault << body;
        EXPECT_TRUE(contains(body, "name=\"UserGroupID\" value=\"" + c.fields[0].second + "\"")) << body;
        EXPECT_EQ(digest({"KX_UserGroups", "KX_DefaultTimes"}), before) << c.fault;
    }
    // The typed names stay on the page.
    std::string body = teams({{"Action", "saveUserGroup"}, {"UserGroupID", "1"}, {"LanguageID", "EN"},
                              {"UserGroup#EN", "<b>Consult\xE9s"}, {"LanguageID", "SE"}, {"UserGroup#SE", ""}});
    EXPECT_TRUE(contains(body, "name=\"UserGroup#EN\" value=\"&lt;b&gt;Consult\xE9s\"")) << body;

    // A group that does not exist is not found, and nothing is made of it.
    for (const char* id : {"99", "abc", "-2", "1.0", ""}) {
        body =
            teams({{"Action", "saveUserGroup"}, {"UserGroupID", id}, {"LanguageID", "EN"}, {"UserGroup#EN", "Ghost"}});
        EXPECT_TRUE(contains(body, kNotFound)) << id << body;
        body = teams({{"Action", "deleteUserGroup"}, {"UserGroupID", id}});
        EXPECT_TRUE(contains(body, kNotFound)) << id << body;
    }
    body = teams({{"Action", "saveUserGroup"}, {"LanguageID", "EN"}, {"UserGroup#EN", "No id"}});
    EXPECT_TRUE(contains(body, kNotFound)) << body;
    EXPECT_EQ(digest({"KX_UserGroups", "KX_DefaultTimes"}), before);
}

TEST_F(TeamsTest, ASecondSubmitOfANewGroupMakesNoSecondGroup) {
    const Fields form = {{"Action", "saveUserGroup"}, {"UserGroupID", "-1"}, {"UserGroup#EN", "S\xE4lj \xE5t \xF6st"}};
    teams(form);
    const std::string after = digest({"KX_UserGroups", "KX_DefaultTimes"});
    EXPECT_EQ(value("SELECT COUNT(*) FROM KX_UserGroups"), "4");
    std::string body = teams(form);
    EXPECT_TRUE(contains(body, "A group with that name exists already.")) << body;
    EXPECT_TRUE(contains(body, "name=\"UserGroupID\" value=\"-1\""));
    EXPECT_TRUE(contains(body, "name=\"UserGroup#EN\" value=\"S\xE4lj \xE5t \xF6st\""));
    // Nor does another case or blanks around; a rename to a name in use is refused too.
    for (const Fields& f :
         {Fields{{"Action", "saveUserGroup"}, {"UserGroupID", "-1"}, {"UserGroup#EN", " S\xC4LJ \xC5T \xD6ST "}},
          Fields{{"Action", "saveUserGroup"},
                 {"UserGroupID", "2"},
                 {"LanguageID", "SE"},
                 {"UserGroup#SE", "konsulter"}}}) {
        body = teams(f);
        EXPECT_TRUE(contains(body, "A group with that name exists already.")) << body;
    }
    EXPECT_EQ(digest({"KX_UserGroups", "KX_DefaultTimes"}), after);
    // A group keeps its own name.
    body = teams(
        {{"Action", "saveUserGroup"}, {"UserGroupID", "1"}, {"LanguageID", "EN"}, {"UserGroup#EN", "Consultants"}});
    EXPECT_FALSE(contains(body, "Nothing was saved")) << body;
}
