// Phase and part descriptions of a project and its customer contacts:
// shown, saved by the project's leader or an administrator, refused to
// anybody else.
#include <gtest/gtest.h>

#include <regex>

#include "HtmlForms.h"
#include "TestSupport.h"

using namespace kxtest;
using Fields = std::vector<std::pair<std::string, std::string>>;

namespace {
class NotesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { env = std::make_unique<TestEnv>("navnotes", true); }
    static void TearDownTestSuite() {
        env.reset();
    }
    static std::unique_ptr<TestEnv> env;

    // A save made from the page that query shows now: its fields with that
    // page's stamp and base.
    static std::string fromPage(const std::string& program, const std::string& query, Fields fields,
                                const std::string& cookie) {
        for (auto& field : stampFields(env->get(program, query, cookie).body())) fields.push_back(field);
        return formBody(fields);
    }
};
std::unique_ptr<TestEnv> NotesTest::env;

const std::string kRefusal = "<p class=\"error\">The operation failed.";

std::string textarea(const std::string& body) {
    size_t at = body.find("<textarea");
    if (at == std::string::npos) return "<missing>";
    at = body.find('>', at) + 1;
    return body.substr(at, body.find("</textarea>", at) - at);
}

// The contact rows: "id checked name" per row.
std::vector<std::string> contactRows(const std::string& body) {
    std::vector<std::string> out;
    std::regex row("value=\"(\\d+)\" (checked)?> </td>\n<td>\n([^<]*)</td>");
    for (auto it = std::sregex_iterator(body.begin(), body.end(), row); it != std::sregex_iterator(); ++it)
        out.push_back((*it)[1].str() + ((*it)[2].matched ? " x " : " - ") + (*it)[3].str());
    return out;
}
}  // namespace

TEST_F(NotesTest, DescriptionSavedAndShownInTheSameAnswer) {
    std::string leader = env->login("leader", 2, "SE");
    // A phase, in the leader's language, with its end date.
    CgiResult r = env->post("KX_ProjectNotes",
                            fromPage("KX_ProjectNotes", "ProjectID=1&PhaseID=1",
                                     {{"ProjectID", "1"}, {"PhaseID", "1"}, {"DoUpdate", "1"},
                                      {"Description", "F\xF6rstudie klar 'ok' <script>x</script>\r\nrad 2"}},
                                     leader),
                            leader);
    ASSERT_EQ(r.exitCode, 0);
    std::string body = r.body();
    EXPECT_TRUE(contains(body, "<span id=\"name\">F\xF6rstudie</span>")) << body;
    EXPECT_TRUE(contains(body, "<span id=\"endDate\">2026-09-30</span>"));
    EXPECT_EQ(textarea(body), "F\xF6rstudie klar &#39;ok&#39; &lt;script&gt;x&lt;/script&gt;\nrad 2");
    EXPECT_EQ(env->value("SELECT PhaseDescription FROM KX_Project_Phase WHERE ProjectID = 1 AND PhaseID = 1"),
              "F\xC3\xB6rstudie klar 'ok' <script>x</script>");  // psql shows the first line in UTF-8
    EXPECT_FALSE(contains(body, kRefusal));

    // A part: only that part changes; the view page shows it.
    std::string part1 =
        env->value("SELECT PartDescription FROM KX_Project_Phase_Part WHERE ProjectID = 1 AND PhaseID = 1 AND PartID = 1");
    std::string admin = env->login("admin", 1);
    env->post("KX_ProjectNotes",
              fromPage("KX_ProjectNotes", "ProjectID=1&PhaseID=1&PartID=2",
                       {{"ProjectID", "1"}, {"PhaseID", "1"}, {"PartID", "2"}, {"DoUpdate", "1"}, {"Description", "Part text"}},
                       admin),
              admin);
    EXPECT_EQ(env->rows("SELECT PartID, PartDescription FROM KX_Project_Phase_Part WHERE ProjectID = 1 AND PhaseID = 1 "
                        "ORDER BY PartID"),
              (std::vector<std::string>{"1|" + part1, "2|Part text"}));
    body = env->get("KX_ProjectNotes", "ProjectID=1&PhaseID=1&PartID=2&View=1&Namn=%22x", leader).body();
    EXPECT_TRUE(contains(body, "<div id=\"description\" style=\"white-space: pre-wrap\">Part text</div>")) << body;
    EXPECT_FALSE(contains(body, "<textarea"));
}

TEST_F(NotesTest, DescriptionPostOfAnotherUserChangesNothing) {
    env->sql("UPDATE KX_Project_Phase SET PhaseDescription = 'kept' WHERE ProjectID = 2 AND PhaseID = 1");
    struct Case {
        std::string user;
        int role;
    };
    // A member of the project, and a project leader who does not lead it.
    for (const Case& c : {Case{"bob", 3}, Case{"leader", 2}}) {
        SCOPED_TRACE(c.user);
        std::string project = c.user == "bob" ? "2" : "3";
        env->sql("UPDATE KX_Project_Phase SET PhaseDescription = 'kept' WHERE ProjectID = " + project);
        CgiResult r = env->post("KX_ProjectNotes",
                                formBody({{"ProjectID", project}, {"PhaseID", "1"}, {"DoUpdate", "1"},
                                          {"Description", "changed"}}),
                                env->login(c.user, c.role));
        std::string body = r.body();
        EXPECT_TRUE(r.headers().starts_with("Status: 403")) << r.headers();
        EXPECT_TRUE(contains(body, kRefusal)) << body;
        EXPECT_EQ(textarea(body), "kept");
        EXPECT_EQ(env->value("SELECT PhaseDescription FROM KX_Project_Phase WHERE ProjectID = " + project +
                             " AND PhaseID = 1"),
                  "kept");
    }
}

// A description save reads its keys and text strictly: a bad field or a
// row that does not exist answers with the error and what was typed, and
// changes no description. (A project that cannot be read is one only the
// administrator may save to.)
TEST_F(NotesTest, BadDescriptionSavesChangeNothing) {
    std::string leader = env->login("leader", 2), admin = env->login("admin", 1);
    auto descriptions = [&] { return env->tablesDigest({"KX_Project_Phase", "KX_Project_Phase_Part"}); };
    const std::string error = "<p class=\"error\">The operation failed. Nothing was changed, or the changes were not "
                              "completed. ";
    struct Case {
        Fields fields;
        std::string message;
    } cases[] = {
        {{{"ProjectID", "1x"}, {"PhaseID", "1"}}, error + "Project: is not a valid value."},
        {{{"ProjectID", "1"}, {"PhaseID", "abc"}}, error + "Phase: is not a valid value."},
        {{{"ProjectID", "1"}, {"PhaseID", "1"}, {"PartID", "-2"}}, error + "Part: is outside the allowed values."},
        {{{"ProjectID", "1"}, {"PhaseID", "1"}, {"PartID", "2' OR '1'='1"}}, error + "Part: is not a valid value."},
        {{{"ProjectID", "1"}, {"PhaseID", "1"}, {"Description", std::string("a\0b", 3)}},
         error + "Description: is not a valid value."},
        {{{"ProjectID", "1"}, {"PhaseID", "1"}, {"Description", std::string(5001, 'd')}},
         error + "Description: is outside the allowed values."},
        {{{"ProjectID", "1"}, {"PhaseID", "99"}}, "<p class=\"error\">The item was not found. Nothing was changed."},
        {{{"ProjectID", "1"}, {"PhaseID", "1"}, {"PartID", "999"}},
         "<p class=\"error\">The item was not found. Nothing was changed."},
    };
    std::string before = descriptions();
    for (const Case& c : cases) {
        Fields f = c.fields;
        f.push_back({"DoUpdate", "1"});
        bool text = false;
        for (const auto& field : f) text = text || field.first == "Description";
        if (!text) f.push_back({"Description", "Typed \xE5\xE4\xF6\xE9"});
        std::string body = env->post("KX_ProjectNotes", formBody(f), f[0].second == "1x" ? admin : leader).body();
        EXPECT_TRUE(contains(body, c.message)) << c.message << "\n" << body;
        EXPECT_EQ(descriptions(), before) << c.message;
        if (!text && c.message.find("not found") == std::string::npos) {
            EXPECT_EQ(textarea(body), "Typed \xE5\xE4\xF6\xE9") << c.message;
        }
    }
    // The widest description is saved whole, its line ends counted once.
    env->post("KX_ProjectNotes",
              fromPage("KX_ProjectNotes", "ProjectID=1&PhaseID=1",
                       {{"ProjectID", "1"}, {"PhaseID", "1"}, {"DoUpdate", "1"},
                        {"Description", std::string(4995, 'd') + "\r\n\r\n\r\n\r\n\r\n"}},
                       leader),
              leader);
    EXPECT_EQ(env->value("SELECT length(PhaseDescription) FROM KX_Project_Phase WHERE ProjectID = 1 AND PhaseID = 1"),
              "5000");
}

TEST_F(NotesTest, CatalogueEntryWithoutProject) {
    std::string body = env->get("KX_ProjectNotes", "PhaseID=1&PartID=2&Namn=%3Cb%3E", env->login("anna", 3, "SE")).body();
    std::string name = env->value("SELECT SE FROM KX_Part WHERE PartID = 2");
    EXPECT_TRUE(contains(body, "<span id=\"namn\">&lt;b&gt;</span>")) << body;
    EXPECT_FALSE(contains(body, "<textarea"));
    EXPECT_TRUE(contains(body, "<span id=\"name\">")) << body;
    EXPECT_FALSE(name.empty());
}

TEST_F(NotesTest, ContactsLinkedAndUnlinked) {
    std::string leader = env->login("leader", 2);
    // Project 1 (customer 1) has both contacts linked; they print ticked, by last name.
    std::string body = env->get("KX_ClientContacts", "ProjectID=1&CustomerID=1", leader).body();
    EXPECT_EQ(contactRows(body), (std::vector<std::string>{"1 x Karlsson, Karin", "2 x Olsson, Olle"})) << body;

    // Unlink one; a value twice is linked once.
    body = env->post("KX_ClientContacts",
                     fromPage("KX_ClientContacts", "ProjectID=1&CustomerID=1",
                              {{"ProjectID", "1"}, {"CustomerID", "1"}, {"ToDo", "1"}, {"CustomerContact", "2"},
                               {"CustomerContact", "2"}, {"DoClose", "1"}},
                              leader),
                     leader)
               .body();
    EXPECT_EQ(contactRows(body), (std::vector<std::string>{"1 - Karlsson, Karin", "2 x Olsson, Olle"})) << body;
    EXPECT_EQ(env->rows("SELECT ProjectID, CustomerID, ContactID FROM KX_ClientContacts WHERE ProjectID = 1"),
              (std::vector<std::string>{"1|1|2"}));
    EXPECT_TRUE(contains(body, "if (1 == 1) window.close();"));

    // Nothing ticked removes every link of the project.
    env->post("KX_ClientContacts",
              fromPage("KX_ClientContacts", "ProjectID=1&CustomerID=1", {{"ProjectID", "1"}, {"CustomerID", "1"}, {"ToDo", "1"}},
                       leader),
              leader);
    EXPECT_EQ(env->value("SELECT COUNT(*) FROM KX_ClientContacts WHERE ProjectID = 1"), "0");
    // Other projects keep theirs.
    EXPECT_EQ(env->value("SELECT COUNT(*) FROM KX_ClientContacts WHERE ProjectID = 3"), "2");
}

// The project, its own customer and each ticked contact of that customer
// are read strictly; a fault stores nothing, names the field, keeps the
// ticks as posted and keeps the window open.
TEST_F(NotesTest, ContactSaveReadsEveryFieldStrictly) {
    std::string leader = env->login("leader", 2);
    env->sql("DELETE FROM KX_ClientContacts WHERE ProjectID = 2; INSERT INTO KX_ClientContacts VALUES (2, 2, 1)");
    auto links = [] {
        return env->value("SELECT string_agg(ProjectID || ':' || CustomerID || ':' || ContactID, ',' ORDER BY 1) "
                          "FROM KX_ClientContacts");
    };
    const std::string failed = "<p class=\"error\">The operation failed. Nothing was changed, or the changes were not "
                               "completed. ";
    struct Case {
        std::vector<std::pair<std::string, std::string>> fields;
        std::string fault;
    } cases[] = {
        {{{"CustomerContact", "1"}, {"CustomerContact", "x"}}, "Contact person: is not a valid value."},
        {{{"CustomerContact", "1 OR 1=1"}}, "Contact person: is not a valid value."},
        {{{"CustomerContact", "0"}}, "Contact person: is outside the allowed values."},
        {{{"CustomerContact", "1"}, {"CustomerContact", "7"}}, "Contact person: is outside the allowed values."},
        {{{"CustomerID", "1"}, {"CustomerContact", "1"}}, "Customer: is outside the allowed values."},
        {{{"CustomerID", ""}}, "Customer: is missing."},
        {{{"CustomerID", "1'"}}, "Customer: is not a valid value."},
        {{{"ProjectID", "2'"}, {"CustomerID", "2"}}, "Project: is not a valid value."},
    };
    const std::string before = links();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        std::vector<std::pair<std::string, std::string>> fields = {{"ToDo", "1"}, {"DoClose", "1"}, {"DoReload", "1"}};
        for (const char* key : {"ProjectID", "CustomerID"}) {
            bool given = false;
            for (const auto& f : c.fields) given = given || f.first == key;
            if (!given) fields.push_back({key, "2"});  // project 2 of customer 2
        }
        fields.insert(fields.end(), c.fields.begin(), c.fields.end());
        std::string body = env->post("KX_ClientContacts", formBody(fields), leader).body();
        EXPECT_TRUE(contains(body, failed)) << body;
        EXPECT_TRUE(contains(body, c.fault)) << body;
        EXPECT_TRUE(contains(body, "if (0 == 1) window.close();"));
        EXPECT_EQ(links(), before);
    }
    // The ticks as posted: contact 1 was linked and is shown unticked.
    std::string body = env->post("KX_ClientContacts",
                                 formBody({{"ProjectID", "1"}, {"CustomerID", "1"}, {"ToDo", "1"},
                                           {"CustomerContact", "2"}, {"CustomerContact", "x"}}),
                                 leader)
                           .body();
    EXPECT_EQ(contactRows(body), (std::vector<std::string>{"1 - Karlsson, Karin", "2 x Olsson, Olle"})) << body;
    EXPECT_EQ(links(), before);

    // The same ticks sent twice give the same links once.
    const std::string link = formBody({{"ProjectID", "2"}, {"CustomerID", "2"}, {"ToDo", "1"}, {"CustomerContact", "1"}});
    env->post("KX_ClientContacts", link, leader);
    env->post("KX_ClientContacts", link, leader);
    EXPECT_EQ(env->value("SELECT COUNT(*) FROM KX_ClientContacts WHERE ProjectID = 2"), "1");
}

TEST_F(NotesTest, ContactPostOfAMemberChangesNothing) {
    // anna is a member of project 3 but does not lead it.
    std::string body = env->post("KX_ClientContacts",
                                 formBody({{"ProjectID", "3"}, {"CustomerID", "3"}, {"ToDo", "1"}}),
                                 env->login("anna", 3))
                           .body();
    EXPECT_TRUE(contains(body, kRefusal)) << body;
    EXPECT_EQ(env->value("SELECT COUNT(*) FROM KX_ClientContacts WHERE ProjectID = 3"), "2");
    EXPECT_EQ(contactRows(body), (std::vector<std::string>{"1 x Miller, John", "2 x Parker, Sue"}));
}

TEST_F(NotesTest, DeletedContactNoLongerShown) {
    env->sql("INSERT INTO KX_Customer_Contacts (CustomerID, ContactID, FName, LName) VALUES (3, 3, 'Ann', 'A<b>ams');"
             "INSERT INTO KX_ClientContacts VALUES (3, 3, 3);"
             "DELETE FROM KX_Customer_Contacts WHERE CustomerID = 3 AND ContactID = 2");
    std::string body = env->get("KX_ClientContacts", "ProjectID=3&CustomerID=3", env->login("admin", 1)).body();
    EXPECT_EQ(contactRows(body), (std::vector<std::string>{"3 x A&lt;b&gt;ams, Ann", "1 x Miller, John"})) << body;
}
