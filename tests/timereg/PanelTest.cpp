// The time menu run as the web server runs it: page choice by action and
// role, role-bound markers, and today's date with its week number.
#include <gtest/gtest.h>

#include <regex>

#include "TestSupport.h"

using namespace kxtest;

namespace {
class PanelTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        env = std::make_unique<TestEnv>("timereg_panel");
        // Marker fixtures: each page names itself, the menu dumps its markers.
        for (const char* name : {"Page5.htm", "reportlinks_0_SA.htm", "reportlinks_1_SA.htm", "reportlinks_2_time.htm",
                                 "Nurv_Panel_Adm_Admin1.htm", "Nurv_Panel_Adm_Admin3.htm",
                                 "Nurv_Panel_Adm_Leader.htm", "Nurv_Panel_Adm_Member.htm"})
            env->writeFile(std::string("tpl/") + name, std::string("[") + name + "]");
        const std::string dump =
            "PL=<%isProjectLeader%>|SA=<%ClassRights_ReportSA%>|A2=<%ClassRights_Admin2%>|A3=<%ClassRights_Admin3%>"
            "|RA2=<%ClassRights_ReportAdm2%>|RA3=<%ClassRights_ReportAdm3%>|CPL=<%ClassRights_PL%>"
            "|R2=<%ClassRights_Reports2%>|R3=<%ClassRights_Reports3%>|RKX=<%ClassRights_Report_KX%>"
            "|R5=<%Report_5%>|W=<%Report_Week%>|C=<%Report_Controle%>|S=<%Report_Salary%>|I=<%Report_Invoice%>"
            "|IB=<%InvoiceBase_Tagg:33%>|IN=<%Invoice_Tagg:34%>|T3=<%Tagg:3%>|T20=<%Tagg:20%>|FS=<%FrameSet%>"
            "|PR=<%Report_Project%>|";
        env->writeFile("tpl/Menu.htm", "KX " + dump);
        env->writeFile("tpl/Menu_SA.htm", "SA " + dump);
        env->writeFile("tpl/Date.htm", "<%CurrentDate%>|<%CurrentMonth%>|<%CurrentUser%>|<%UserName%>");
        env->writeConfig({{"MALLPATH", env->path("tpl/")}, {"CGIPATH", "/cgi"}});
        admin = env->login("padmin", 1);
        leader = env->login("pleader", 2);
        member = env->login("pmember", 3);
    }
    static void TearDownTestSuite() {
        env.reset();
    }
    static std::unique_ptr<TestEnv> env;
    static std::string admin, leader, member;
};
std::unique_ptr<TestEnv> PanelTest::env;
std::string PanelTest::admin, PanelTest::leader, PanelTest::member;

const std::string kReportEntry =
    "<tr><td><img src=\"../images/gra_prick.gif\" border=0 name=\"1\"></td><td class=\"menu3\">\n"
    "<a class=\"menu3\" href=\"javascript:void(0)\" onClick=\"return reloadPage('../blank.htm',\n"
    "'KX_ProjectDigest.exe?Top=Top&FrameSet=KX','1')\">\n&nbsp;&nbsp;&nbsp;Project report</a></td></tr>\n";
}  // namespace

TEST_F(PanelTest, MenuMarkersFollowRoleAndFrameSet) {
    const std::string none = "|SA=|A2=|A3=|RA2=|RA3=|CPL=|R2=|R3=|RKX=";
    struct Case {
        std::string cookie, query, expected;
    } cases[] = {
        // A member: no role-bound classes or report texts; outside the
        // stand-alone frame set word 3 is hidden and word 20 shown.
        {member, "FrameSet=KX",
         "KX PL=false" + none + "|R5=|W=|C=|S=|I=|IB=|IN=|T3=|T20=Project planning|FS=KX|PR=|"},
        // Without FrameSet: stand-alone, only its own report text for a member.
        {member, "",
         "SA PL=false|SA= class=\"menu3\"|A2=|A3=|RA2=|RA3=|CPL=|R2=|R3=|RKX=|R5=&nbsp;Activity report|W=|C=|S=|I=|IB=|IN="
         "|T3=Stand-alone registration|T20=&nbsp;|FS=SA|PR=|"},
        // A leader: the leader entries but not the administrator's.
        {leader, "FrameSet=KX",
         "KX PL=true|SA=|A2=|A3=|RA2=|RA3=|CPL= class=\"menu3\"|R2= class=\"menu2\"|R3= class=\"menu3\""
         "|RKX= class=\"menu2\"|R5=|W=&nbsp;Week report|C=&nbsp;Control report|S=&nbsp;Salary report|I=&nbsp;Invoice report|IB=&nbsp;Invoice bases|IN=|T3=|T20=Project planning"
         "|FS=KX|PR=" + kReportEntry + "|"},
        {admin, "FrameSet=KX",
         "KX PL=true|SA=|A2= class=\"menu2\"|A3= class=\"menu3\"|RA2= class=\"menu2\"|RA3= class=\"menu3\""
         "|CPL= class=\"menu3\"|R2= class=\"menu2\"|R3= class=\"menu3\"|RKX= class=\"menu2\"|R5=|W=&nbsp;Week report"
         "|C=&nbsp;Control report|S=&nbsp;Salary report|I=&nbsp;Invoice report|IB=&nbsp;Invoice bases|IN=&nbsp;Invoices|T3=|T20=Project planning|FS=KX|PR=" + kReportEntry + "|"},
        // 15 characters or more also mean stand-alone.
        {member, "FrameSet=ABCDEFGHIJKLMNO",
         "SA PL=false|SA= class=\"menu3\"|A2=|A3=|RA2=|RA3=|CPL=|R2=|R3=|RKX=|R5=&nbsp;Activity report|W=|C=|S=|I=|IB=|IN="
         "|T3=Stand-alone registration|T20=&nbsp;|FS=SA|PR=|"},
    };
    for (const auto& c : cases) {
        CgiResult r = env->get("Nurv_Panel", c.query, c.cookie);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.headers(), "Content-type: text/html\nCache-Control: no-store\n");
        EXPECT_EQ(r.body(), c.expected) << c.query;
    }
}

TEST_F(PanelTest, PageChoiceByActionAndRole) {
    struct Case {
        std::string cookie, query, expected;
    } cases[] = {
        {admin, "Action=Administration&FrameSet=KX", "[Nurv_Panel_Adm_Admin1.htm]"},
        {admin, "Action=Administration&Page=3", "[Nurv_Panel_Adm_Admin3.htm]"},
        {leader, "Action=Administration&Page=3", "[Nurv_Panel_Adm_Leader.htm]"},
        {member, "Action=Administration", "[Nurv_Panel_Adm_Member.htm]"},
        {member, "Action=Page5&FrameSet=KX", "[Page5.htm]"},
        // Stand-alone reports: a member always gets the type-0 page.
        {member, "Action=Reports&Reporttype=1", "[reportlinks_0_SA.htm]"},
        {leader, "Action=Reports", "[reportlinks_1_SA.htm]"},
        {member, "Action=Reports&Reporttype=2&FrameSet=KX", "[reportlinks_2_time.htm]"},
        // A missing menu page names the file only, no folder of the server.
        {member, "Action=Reports&Reporttype=7&FrameSet=KX",
         "<H5>Filen reportlinks_7_time.htm kunde inte \xF6ppnas</H5>\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(env->get("Nurv_Panel", c.query, c.cookie).body(), c.expected) << c.query;

    // Another role has no administration page at all.
    env->sql("UPDATE KX_Users SET User_Role = 4 WHERE UserName = 'pmember';");
    EXPECT_EQ(env->get("Nurv_Panel", "Action=Administration", member).body(), "");
    env->sql("UPDATE KX_Users SET User_Role = 3 WHERE UserName = 'pmember';");
}

TEST_F(PanelTest, TodayWithWeekNumberAtAYearEnd) {
    env->writeFile("tpl/Menu.htm", "<%CurrentDate%>|<%CurrentMonth%>|<%CurrentUser%>|<%UserName%>");
    std::string cookie = env->login("p%d%s", 3);
    env->sql("UPDATE KX_Settings SET SettingValue = '1' WHERE SettingName = 'FirstWeekDay';"
             "UPDATE KX_Settings SET SettingValue = '4' WHERE SettingName = 'MinimalDaysInWeek1';"
             "UPDATE KX_Settings SET SettingValue = '15' WHERE SettingName = 'MinuteInterval';");
    auto at = [&](long long when) {
        CgiRequest r;
        r.query = "FrameSet=KX";
        r.cookie = cookie;
        r.env = {{"LD_PRELOAD", KX_FAKECLOCK}, {"KX_FAKE_NOW", std::to_string(when)}, {"TZ", "UTC"}};
        return env->run("Nurv_Panel", r).body();
    };
    const long long noon = 12 * 3600;
    struct Case {
        long long day;  // days since 1970
        std::string expected;
    } cases[] = {
        // 2026 starts on a Thursday, so it has a week 53 that runs into 2027.
        {20818, "2026-12-31&nbsp;&nbsp;Week 53|12|Firstp%d%s Lastp%d%s|p%d%s"},
        {20819, "2027-01-01&nbsp;&nbsp;Week 53|1|Firstp%d%s Lastp%d%s|p%d%s"},
        {20822, "2027-01-04&nbsp;&nbsp;Week 1|1|Firstp%d%s Lastp%d%s|p%d%s"},
        // 2025 starts on a Wednesday: its week 1 begins on Monday 2024-12-30.
        {20087, "2024-12-30&nbsp;&nbsp;Week 1|12|Firstp%d%s Lastp%d%s|p%d%s"},
        {20086, "2024-12-29&nbsp;&nbsp;Week 52|12|Firstp%d%s Lastp%d%s|p%d%s"},
        // 2025-12-31 is a Wednesday: already week 1 of 2026.
        {20453, "2025-12-31&nbsp;&nbsp;Week 1|12|Firstp%d%s Lastp%d%s|p%d%s"},
    };
    for (const auto& c : cases) EXPECT_EQ(at(c.day * 86400 + noon), c.expected) << c.day;

    // Time entered minute by minute: the date opens the time counter.
    env->sql("UPDATE KX_Settings SET SettingValue = '1' WHERE SettingName = 'MinuteInterval';");
    EXPECT_EQ(at(20818 * 86400 + noon),
              "<a class=\"black\" href=\"javascript:void(0)\" onclick=\"openTimeCounter()\">"
              "2026-12-31&nbsp;&nbsp;Week 53</a>|12|Firstp%d%s Lastp%d%s|p%d%s");
    env->sql("UPDATE KX_Settings SET SettingValue = '15' WHERE SettingName = 'MinuteInterval';");
}

TEST_F(PanelTest, EveryMenuPageOpensWithItsTemplates) {
    env->writeConfig();
    struct Case {
        std::string cookie, query;
    } cases[] = {
        {member, ""}, {member, "FrameSet=KX"}, {member, "Action=Page5"}, {member, "Action=Reports"},
        {leader, "Action=Reports"}, {leader, "Action=Reports&Reporttype=2"}, {member, "Action=Reports&FrameSet=KX"},
        {admin, "Action=Reports&Reporttype=2&FrameSet=KX"}, {admin, "Action=Administration"},
        {admin, "Action=Administration&Page=2"}, {leader, "Action=Administration"}, {member, "Action=Administration"},
    };
    for (const auto& c : cases) {
        std::string body = env->get("Nurv_Panel", c.query, c.cookie).body();
        EXPECT_EQ(body.find("<H5>"), std::string::npos) << c.query << body;
        EXPECT_NE(body.find("</html>"), std::string::npos) << c.query;
    }
    env->writeConfig({{"MALLPATH", env->path("tpl/")}, {"CGIPATH", "/cgi"}});
}

// Every entry of the time registration's report and administration menus
// opens a page: each program named by the menus answers the query they send
// with a page of its own, in both frames an entry loads.
TEST_F(PanelTest, EveryReportAndAdministrationEntryOpensAPage) {
    env->writeConfig();
    const std::regex entry("reloadPage\\('([^']*)', *'([^']*)'");
    struct Case {
        std::string cookie, menu;
    } cases[] = {
        {admin, "Action=Reports&Reporttype=1&FrameSet=KX"}, {admin, "Action=Reports&Reporttype=2&FrameSet=KX"},
        {admin, "Action=Administration&FrameSet=KX"},       {admin, "Action=Administration&Page=2&FrameSet=KX"},
        {leader, "Action=Reports&FrameSet=KX"},             {leader, "Action=Administration&FrameSet=KX"},
        {member, "Action=Reports&FrameSet=KX"},             {member, "Action=Administration&FrameSet=KX"},
        // The stand-alone time registration's menus.
        {admin, "Action=Reports&Reporttype=1"},             {admin, "Action=Reports&Reporttype=2"},
        {member, "Action=Reports"},
    };
    for (const Case& c : cases) {
        std::string body = env->get("Nurv_Panel", c.menu, c.cookie).body();
        int entries = 0;
        for (std::sregex_iterator m(body.begin(), body.end(), entry), end; m != end; ++m) {
            for (size_t frame = 1; frame <= 2; ++frame) {
                std::string target = (*m)[frame];
                size_t exe = target.find(".exe?");
                if (exe == std::string::npos) continue;
                ++entries;
                std::string page = env->get(target.substr(0, exe), target.substr(exe + 5), c.cookie).body();
                EXPECT_NE(page.find("</html>"), std::string::npos) << c.menu << ": " << target << "\n" << page;
                EXPECT_EQ(page.find("<H5>"), std::string::npos) << c.menu << ": " << target;
            }
        }
        EXPECT_GT(entries, 0) << c.menu;
    }
    env->writeConfig({{"MALLPATH", env->path("tpl/")}, {"CGIPATH", "/cgi"}});
}

// Links whose text is empty (blanks and &nbsp; aside): an entry or tab the
// user lacks the right to, left in the menu as an empty bullet or tab.
namespace {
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
}  // namespace

// The report and administration menus leave out the entries the user may
// not use, bullet and all, and keep those he may.
TEST_F(PanelTest, MenusLeaveOutWhatTheUserMayNotUse) {
    env->writeConfig();
    struct Case {
        std::string cookie, query;
        std::vector<std::string> shown, left;
    } cases[] = {
        {member, "Action=Reports&FrameSet=KX", {"Nurv_MonthByDay", "KX_HoursSpent", "KX_LoadPlan"},
         {"KX_WeekSheet", "KX_ProgressSheet", "KX_PayrollExport", "KX_BillingDigest", "KX_ProjectDigest"}},
        {leader, "Action=Reports&FrameSet=KX", {"KX_WeekSheet", "KX_PayrollExport", "KX_ProjectDigest", "KX_LoadPlan"}, {}},
        {member, "Action=Reports&Reporttype=2&FrameSet=KX", {}, {"KX_Billing", "KX_PrintLayouts"}},
        {leader, "Action=Reports&Reporttype=2&FrameSet=KX", {"InvoiceMeny_main", "KX_BillingDigest"},
         {"InvoiceNew_main", "InvoiceLists_main", "KX_PrintLayouts"}},
        {admin, "Action=Reports&Reporttype=2&FrameSet=KX", {"InvoiceNew_main", "KX_PrintLayouts"}, {}},
        {member, "Action=Reports", {"Nurv_MonthByDay", "FrameSet=SA&Action=Report_1"}, {}},
        {leader, "Action=Reports&Reporttype=2", {"InvoiceMeny_main"}, {"InvoiceNew_main", "InvoiceLists_main"}},
        {admin, "Action=Administration&FrameSet=KX", {"KX_Set_Holidays", "KX_Set_Staff"}, {}},
    };
    for (const Case& c : cases) {
        std::string body = env->get("Nurv_Panel", c.query, c.cookie).body();
        EXPECT_EQ(emptyLinks(body), 0) << c.query << "\n" << body;
        for (const std::string& s : c.shown) EXPECT_NE(body.find(s), std::string::npos) << c.query << ": " << s;
        for (const std::string& s : c.left) EXPECT_EQ(body.find(s), std::string::npos) << c.query << ": " << s;
    }
    env->writeConfig({{"MALLPATH", env->path("tpl/")}, {"CGIPATH", "/cgi"}});
}
