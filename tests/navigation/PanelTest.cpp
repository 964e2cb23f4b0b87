// The main menu frames: the page chosen by the switches and the role, the
// entries marked by role and browser, and the current project.
#include <gtest/gtest.h>

#include "TestSupport.h"

using namespace kxtest;

namespace {
const char* const kWindows = "Mozilla/4.0 (compatible; MSIE 5.5; Windows NT 5.0)";
const char* const kMac = "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15)";
const char* const kMacNetscape6 = "Mozilla/5.0 (Macintosh; PPC) Netscape6/6.2";

class PanelTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        env = std::make_unique<TestEnv>("navpanel", true);
        cookies["admin"] = env->login("admin", 1);
        cookies["leader"] = env->login("leader", 2);
        cookies["anna"] = env->login("anna", 3);
        cookies["bob"] = env->login("bob", 3);
    }
    static void TearDownTestSuite() {
        env.reset();
    }
    static CgiResult panel(const std::string& user, const std::string& query, const char* agent = kWindows) {
        CgiRequest r;
        r.query = query;
        r.cookie = cookies[user];
        r.env["HTTP_USER_AGENT"] = agent;
        return env->run(cgiDir() + "/KX_Panel.exe", r);
    }
    static std::unique_ptr<TestEnv> env;
    static std::map<std::string, std::string> cookies;
};
std::unique_ptr<TestEnv> PanelTest::env;
std::map<std::string, std::string> PanelTest::cookies;

// Links whose text is empty (blanks and &nbsp; aside): an entry or tab the
// user lacks the right to, left in the menu as an empty bullet or tab.
int emptyLinks(const std::string& body) {
    int empty = 0;
    for (size_t at = body.find("<a"); at != std::string::npos; at = body.find("<a", at + 2)) {
        size_t open = body.find('>', at), close = body.find("</a>", at);
        if (open == std::string::npos || close == std::string::npos) break;
        std::string text = body.substr(open + 1, close - open - 1);
        for (size_t nb; (nb = text.find("&nbsp;")) != std::string::npos;) text.erase(nb, 6);
        if (text.find_first_not_of(" \t\r\n") == std::string::npos) ++empty;
    }
    return empty;
}

// The value a page script variable is given: "var name = value;".
std::string scriptVar(const std::string& body, const std::string& name) {
    std::string head = "var " + name + " = ";
    size_t at = body.find(head);
    if (at == std::string::npos) return "<missing>";
    at += head.size();
    return body.substr(at, body.find(';', at) - at);
}
}  // namespace

TEST_F(PanelTest, MainMenuEntriesByRole) {
    struct Case {
        std::string user;
        bool newProject, administration;
        const char* isLeader;
    };
    for (const Case& c : {Case{"admin", true, true, "true"}, Case{"leader", true, false, "true"},
                          Case{"anna", false, false, "false"}}) {
        SCOPED_TRACE(c.user);
        CgiResult r = panel(c.user, "");
        ASSERT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.headers(), "Content-type: text/html\nCache-Control: no-store\n");
        std::string body = r.body();
        // The frame set after login: the menu bar and the named frames.
        EXPECT_TRUE(contains(body, "id=\"menubar\"")) << body;
        for (const char* frame : {"name=\"uppe\"", "name=\"nav\"", "name=\"nere\"", "name=\"main\""})
            EXPECT_TRUE(contains(body, frame)) << frame;
        EXPECT_EQ(contains(body, "id=\"menuNewProject\">New project</a>"), c.newProject);
        EXPECT_EQ(contains(body, "id=\"menuAdministration\">Administration</a>"), c.administration);
        EXPECT_EQ(scriptVar(body, "isProjectLeader"), c.isLeader);
        // The session key stays in the cookie.
        EXPECT_FALSE(contains(body, cookies[c.user].substr(std::string("SessionID=").size())));
    }
}

TEST_F(PanelTest, PageBySwitchAndRole) {
    struct Case {
        std::string user, query, marker;
    };
    // Each page is recognised by an entry only it holds.
    const std::string menu = "id=\"menubar\"", admin1 = "KX_DbCheck.exe", ownCard = "name=\"ownCard\"",
                      suppliers = "KX_Set_Suppliers.exe";
    for (const Case& c : {
             Case{"anna", "Menu=1", "Nothing to choose here."},
             Case{"anna", "Menu=1&Nere=1", "Nothing to choose here."},  // the first switch wins
             Case{"anna", "Menu=&Nere=1", "var projectId = 0;"},        // an empty switch is not given
             Case{"anna", "Reports=1", "KX_HoursSpent.exe"},
             Case{"anna", "Reports=1&Reporttype=2", "Nurv_MonthByDay.exe"},
             Case{"admin", "AdminMenu=1", admin1},
             Case{"admin", "AdminMenu=2", ownCard},
             Case{"admin", "AdminMenu=..%2Fx", menu},  // only letters and digits name a page
             Case{"admin", "AdminMenu=", menu},
             Case{"leader", "AdminMenu=1", suppliers},
             Case{"anna", "AdminMenu=1", ownCard},
         }) {
        SCOPED_TRACE(c.user + " " + c.query);
        std::string body = panel(c.user, c.query).body();
        EXPECT_TRUE(contains(body, c.marker)) << body;
    }
    // The administration pages of the other roles are not the administrator's.
    EXPECT_FALSE(contains(panel("admin", "AdminMenu=2").body(), admin1));
    EXPECT_FALSE(contains(panel("leader", "AdminMenu=1").body(), admin1));
    std::string member = panel("anna", "AdminMenu=1").body();
    EXPECT_FALSE(contains(member, suppliers));
    EXPECT_FALSE(contains(member, admin1));
    // An unknown role gets no page.
    env->sql("INSERT INTO ELQ_Users (UserName, User_FName, User_LName, Language) VALUES ('guest', 'G', 'G', 'EN');"
             "INSERT INTO KX_Users (UserName, User_Role, Active_Status) VALUES ('guest', 4, 1);");
    CgiRequest r;
    r.query = "AdminMenu=1";
    r.cookie = env->login("guest", 4);
    CgiResult guest = env->run(cgiDir() + "/KX_Panel.exe", r);
    EXPECT_EQ(guest.exitCode, 0);
    EXPECT_EQ(guest.body(), "");
}

TEST_F(PanelTest, ReportEntriesByRoleAndBrowser) {
    struct Case {
        std::string user;
        const char* agent;
        bool leaderEntries, controle, invoiceBase, invoice;
    };
    for (const Case& c : {
             Case{"admin", kWindows, true, true, true, true},
             Case{"admin", kMac, true, false, false, false},
             Case{"admin", kMacNetscape6, true, true, true, true},
             Case{"leader", kWindows, true, true, true, false},
             Case{"anna", kWindows, false, false, false, false},
         }) {
        SCOPED_TRACE(c.user + " " + c.agent);
        std::string projects = panel(c.user, "Reports=1&Reporttype=1", c.agent).body();
        std::string users = panel(c.user, "Reports=1&Reporttype=2", c.agent).body();
        std::string invoicing = panel(c.user, "Reports=1&Reporttype=3", c.agent).body();
        EXPECT_EQ(contains(projects, "'KX_ProjectDigest.exe?Top=Top&FrameSet=KX','1')\">\n&nbsp;&nbsp;&nbsp;Project report</a>"),
                  c.leaderEntries);
        EXPECT_EQ(contains(projects, "&nbsp;Week report</a>"), c.leaderEntries);
        EXPECT_EQ(contains(users, "&nbsp;Salary report</a>"), c.leaderEntries);
        EXPECT_EQ(contains(invoicing, "&nbsp;Invoice report</a>"), c.leaderEntries);
        EXPECT_EQ(contains(projects, "&nbsp;Project status report</a>"), c.controle);
        EXPECT_EQ(contains(invoicing, "&nbsp;Invoice bases</a>"), c.invoiceBase);
        EXPECT_EQ(contains(invoicing, "&nbsp;Invoices</a>"), c.invoice);
        EXPECT_EQ(contains(invoicing, " class=\"menu2\""), c.leaderEntries);
        // Entries for everybody stay.
        EXPECT_TRUE(contains(projects, "Time-plan report"));
        // What the user may not use is left out whole: no empty bullet, no
        // empty tab (the invoicing tab of a member).
        for (const std::string* page : {&projects, &users, &invoicing})
            EXPECT_EQ(emptyLinks(*page), 0) << *page;
        EXPECT_EQ(contains(projects, "Reporttype=3"), c.leaderEntries);
        EXPECT_EQ(contains(projects, "KX_WeekSheet.exe"), c.leaderEntries);
        EXPECT_EQ(contains(invoicing, "InvoiceNew_main.htm"), c.invoice);
    }
}

TEST_F(PanelTest, FolderEntriesWithAutomaticTitles) {
    EXPECT_FALSE(contains(panel("admin", "AdminMenu=1").body(), "getProjectFolders"));
    env->sql("UPDATE KX_Settings SET SettingValue = '1' WHERE SettingName = 'AutoTitle_on'");
    std::string body = panel("admin", "AdminMenu=1").body();
    env->sql("UPDATE KX_Settings SET SettingValue = '0' WHERE SettingName = 'AutoTitle_on'");
    EXPECT_TRUE(contains(body, "<img src=\"../images/gra_prick.gif\" border=0 name=\"9\"></td>\n<td class=\"menu3\">"
                               "<a class=\"menu3\" href=\"javascript:void(0)\"\n\t onclick=\"return reloadPage( "
                               "'KX_Set_Firm.exe?FrameSet=KX&Action=getBasicTop',\n\t\t\t'KX_Set_Firm.exe?FrameSet=KX&"
                               "Action=getProjectFolders',9)\">\n&nbsp;&nbsp;&nbsp;Project folders</a>"))
        << body;
    EXPECT_TRUE(contains(body, "Action=getCustomerFolders',10)\">\n&nbsp;&nbsp;&nbsp;Customer folders</a>"));
}

TEST_F(PanelTest, CurrentProject) {
    struct Case {
        std::string user, query;
        std::string projectId, allowEdit, allowAdmin, customerId;
        std::string title, customer;
    };
    for (const Case& c : {
             // No last project: nothing is read.
             Case{"bob", "Nere=1&LoadProject=1", "0", "1", "0", "0", "", "&nbsp;"},
             // The most recent of the leader's last projects.
             Case{"leader", "Nere=1&LoadProject=1", "1", "1", "1", "1", "NOLO-2026-001 Warehouse system",
                  "Nordic Logistics AB&nbsp;"},
             // A finished project opened by its id cannot be edited; a member does not administer it.
             Case{"leader", "Nere=1&ProjectID=5", "5", "0", "1", "2", "BATR-2026-001 Archive migra...",
                  "Baltic Trade Ltd&nbsp;"},
             Case{"anna", "Nere=1&ProjectID=5", "5", "0", "0", "2", "", "Baltic Trade Ltd&nbsp;"},
             Case{"admin", "Nere=1&ProjectID=2&CustomerID=3", "2", "1", "1", "2", "", "Baltic Trade Ltd&nbsp;"},
         }) {
        SCOPED_TRACE(c.user + " " + c.query);
        std::string body = panel(c.user, c.query).body();
        EXPECT_EQ(scriptVar(body, "projectId"), c.projectId);
        EXPECT_EQ(scriptVar(body, "allowEdit"), c.allowEdit);
        EXPECT_EQ(scriptVar(body, "allowAdmin"), c.allowAdmin);
        EXPECT_EQ(scriptVar(body, "customerId"), c.customerId);
        if (!c.title.empty()) {
            EXPECT_TRUE(contains(body, "<td id=\"projectTitle\">" + c.title + "<span")) << body;
        }
        EXPECT_TRUE(contains(body, "<td id=\"customer\">" + c.customer + "</td>")) << body;
    }
}

TEST_F(PanelTest, CurrentProjectOfAMemberWhoLeadsIt) {
    // A role-3 user who leads the project administers it; the title is cut
    // to 30 characters and printed as text.
    env->sql("INSERT INTO KX_Project (ProjectID, Project_Title, ProjectLeader_UserName, State, CustomerID) VALUES "
             "(90, '100% <b>done</b> & more text here', 'bob', 1, 1);"
             "INSERT INTO KX_Project (ProjectID, Project_Title, ProjectLeader_UserName, State, CustomerID) VALUES "
             "(91, '50% off', 'bob', 3, 1);");
    std::string body = panel("bob", "Nere=1&ProjectID=90").body();
    EXPECT_EQ(scriptVar(body, "allowAdmin"), "1");
    EXPECT_EQ(scriptVar(body, "allowEdit"), "1");
    EXPECT_TRUE(contains(body, "<td id=\"projectTitle\">100% &lt;b&gt;done&lt;/b&gt; &amp; more tex...<span")) << body;
    body = panel("bob", "Nere=1&ProjectID=91").body();
    EXPECT_TRUE(contains(body, "<td id=\"projectTitle\">50% off<span")) << body;
    EXPECT_EQ(scriptVar(body, "allowEdit"), "0");
}

TEST_F(PanelTest, WithoutSessionTheLoginAnswers) {
    CgiRequest r;
    CgiResult result = env->run(cgiDir() + "/KX_Panel.exe", r);
    EXPECT_EQ(result.location(), "../../cgi-bin/ELQ_Login.exe?Caller=KX");
}
