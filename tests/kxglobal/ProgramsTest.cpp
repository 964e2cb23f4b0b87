// The about, help, logout, image clean-up and login programs, run as the
// web server runs them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

#include "TestSupport.h"

using namespace kxtest;
namespace fs = std::filesystem;

namespace {
const std::string kCheckFailed = "../../cgi-bin/ELQ_Login.exe?CheckFailed=1&Caller=KX";

class ProgramsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { env = std::make_unique<TestEnv>("kxprograms"); }
    static void TearDownTestSuite() {
        env.reset();
    }
    static std::unique_ptr<TestEnv> env;
};
std::unique_ptr<TestEnv> ProgramsTest::env;

TEST_F(ProgramsTest, InfoPagesInTheUsersLanguage) {
    // The manual files are looked for in ../wwwroot and ../../wwwroot of the
    // working folder: run from a CGI folder two levels down.
    std::string cgi = env->path("site/kx/cgi-bin");
    fs::create_directories(cgi);
    fs::copy_file(env->path("config.ini"), cgi + "/config.ini");
    env->writeFile("site/kx/wwwroot/.keep", "");
    fs::resize_file(env->path("site/kx/wwwroot/.keep"), 0);
    std::FILE* f = std::fopen(env->path("site/kx/wwwroot/manual_KX_SE.pdf").c_str(), "w");
    std::fclose(f);
    fs::resize_file(env->path("site/kx/wwwroot/manual_KX_SE.pdf"), 2500000);
    env->writeFile("site/wwwroot/manual_KX_EN.pdf", std::string(1999, 'm'));
    env->writeFile("site/wwwroot/manual_KX_SE.pdf", std::string(9999, 'm'));  // the nearer one wins

    std::map<std::string, std::string> base = {{"ODBCINI", env->path("odbc.ini")}, {"ODBCSYSINI", env->workDir()}};
    CgiRequest req;
    req.cookie = env->login("infose", 3, "SE");
    CgiResult main = runProgram(cgiDir() + "/KX_Info.exe", cgi, req, base);
    std::string body = main.body();
    EXPECT_EQ(main.headers(), "Content-type: text/html\nCache-Control: no-store\n");
    EXPECT_TRUE(contains(body, "Projektplanering och tidrapportering")) << body;
    EXPECT_TRUE(contains(body, "<span id=\"language\">SE</span>"));
    // Names in the user's language, ordered by them: Engelska before Svenska.
    std::string en = "<a href=\"javascript:void(0)\" onClick=\"openManual('../manual_KX_EN.pdf')\">Engelska  (1 kb)</a><br>\n";
    std::string se = "<a href=\"javascript:void(0)\" onClick=\"openManual('../manual_KX_SE.pdf')\">Svenska  (2500 kb)</a><br>\n";
    ASSERT_TRUE(contains(body, en)) << body;
    ASSERT_TRUE(contains(body, se));
    EXPECT_LT(body.find(en), body.find(se));

    // Only a manual that is there is offered: one found nowhere, or empty,
    // is not; a small one shows 1 kb; inactive languages are left out.
    fs::remove(env->path("site/wwwroot/manual_KX_EN.pdf"));
    env->writeFile("site/wwwroot/manual_KX_FI.pdf", "");
    env->writeFile("site/wwwroot/manual_KX_DE.pdf", std::string(500, 'm'));
    env->sql("INSERT INTO ELQ_Languages VALUES ('DE', 'Deutsch', 'German', 'Tyska', 0, 0);"
             "INSERT INTO ELQ_Languages VALUES ('FI', 'Suomi', 'Finnish', 'Finska', 0, NULL);"
             "INSERT INTO ELQ_Languages VALUES ('NO', 'Norsk', 'Norwegian', 'Norska', 0, 1);");
    env->writeFile("site/wwwroot/manual_KX_NO.pdf", std::string(500, 'm'));
    req.cookie = env->login("infoen", 3, "EN");
    body = runProgram(cgiDir() + "/KX_Info.exe", cgi, req, base).body();
    EXPECT_FALSE(contains(body, "manual_KX_EN.pdf")) << body;
    EXPECT_FALSE(contains(body, "manual_KX_FI.pdf"));
    EXPECT_FALSE(contains(body, "(0 kb)"));
    EXPECT_FALSE(contains(body, "German"));
    EXPECT_TRUE(contains(body, "<h2>User manual</h2>")) << body;
    EXPECT_TRUE(contains(body, "manual_KX_NO.pdf')\">Norwegian  (1 kb)</a>")) << body;
    EXPECT_TRUE(contains(body, "manual_KX_SE.pdf')\">Swedish  (2500 kb)</a>"));
    // Without any manual the section is left out.
    fs::remove_all(env->path("site/kx/wwwroot"));
    fs::create_directories(env->path("site/kx/wwwroot"));
    for (const char* id : {"SE", "FI", "DE", "NO"}) fs::remove(env->path(std::string("site/wwwroot/manual_KX_") + id + ".pdf"));
    body = runProgram(cgiDir() + "/KX_Info.exe", cgi, req, base).body();
    env->sql("DELETE FROM ELQ_Languages WHERE LanguageID IN ('DE', 'FI', 'NO');");
    EXPECT_FALSE(contains(body, "User manual")) << body;
    EXPECT_FALSE(contains(body, "openManual('"));
    EXPECT_TRUE(contains(body, "Project planning and time reporting"));

    req.query = "Action=LoadTop&FrameSet=SA";
    body = runProgram(cgiDir() + "/KX_Info.exe", cgi, req, base).body();
    EXPECT_TRUE(contains(body, "KX_Guide.exe?Program=KX_Admin&amp;FrameSet=SA")) << body;
    EXPECT_TRUE(contains(body, ">Help</a>"));
    // LoadTop is a row of the table; an action no row serves is answered 400
    // with the refusal, never the main page.
    req.query = "Action=noSuchAction";
    CgiResult unknown = runProgram(cgiDir() + "/KX_Info.exe", cgi, req, base);
    EXPECT_TRUE(unknown.headers().starts_with("Status: 400")) << unknown.headers();
    EXPECT_FALSE(contains(unknown.body(), "Project planning and time reporting")) << unknown.body();
    EXPECT_TRUE(contains(unknown.body(), "The operation failed")) << unknown.body();
}

TEST_F(ProgramsTest, MissingTemplateLineAndThePageGoesOn) {
    env->writeConfig({{"MALLPATH", env->path("nomall/")}});
    CgiResult r = env->get("KX_Info", "", env->login("nomall"));
    env->writeConfig();
    // The file's name only: the server's folders never reach the page.
    EXPECT_EQ(r.body(), "<H5>Filen kx_info_main.htm kunde inte \xF6ppnas</H5>\n");
    EXPECT_EQ(r.exitCode, 0);
}

TEST_F(ProgramsTest, GuideChoosesTheHelpFile) {
    env->writeFile("help/KX_Guide_SE_Admin1.htm", "admin1 <%Tagg:1%> [<%AnchorName%>]");
    env->writeFile("help/KX_Guide_EN_Reports3.htm", "reports3");
    env->writeFile("help/NURV_Help_EN_Admin2.htm", "nurvadmin2");
    env->writeConfig({{"HELPDIR", env->path("help/")}});
    std::string admin = env->login("gadmin", 1, "SE");
    std::string member = env->login("gmember", 3, "EN");
    std::string leader = env->login("gleader", 2, "EN");
    struct Case {
        std::string cookie, query, expected;
    } cases[] = {
        {admin, "Program=KX_Admin&Anchor=users", "admin1 Hj\xE4lp [users]"},
        {admin, "Program=KX_Admin&Anchor=" + urlEncode("\"><script>x</script>"),
         "admin1 Hj\xE4lp [&#34;&gt;&lt;script&gt;x&lt;/script&gt;]"},
        {member, "Program=KX_Reports", "reports3"},
        {leader, "Program=NURV_Admin", "nurvadmin2"},
        // A missing help file is named in the user's words.
        {member, "Program=KX_Project", "<H5>The file KX_Guide_EN_Project.htm could not be opened</H5>\n"},
        {member, "Program=kx_admin", "<H5>The file kx_admin could not be opened</H5>\n"},
        {member, "Program=" + urlEncode("../../etc/passwd"), "<H5>The file passwd could not be opened</H5>\n"},
        {member, "", "<H5>The file (none) could not be opened</H5>\n"},
        {admin, "", "<H5>Filen (none) kunde inte \xF6ppnas</H5>\n"},
        {member, "Program=" + urlEncode("<b>"), "<H5>The file &lt;b&gt; could not be opened</H5>\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(env->get("KX_Guide", c.query, c.cookie).body(), c.expected) << c.query;
    env->writeConfig();
    // The shipped help pages fill for every key, language and role.
    for (const char* lang : {"EN", "SE"}) {
        for (int role : {1, 2, 3}) {
            std::string cookie = env->login(std::string("h") + lang + std::to_string(role), role, lang);
            for (const char* program :
                 {"KX_Admin", "KX_Project", "KX_ProjectAdm", "KX_Reports", "Nurv_Register", "Nurv_SA_Register", "NURV_Admin"}) {
                std::string body = env->get("KX_Guide", std::string("Program=") + program + "&Anchor=a", cookie).body();
                EXPECT_FALSE(contains(body, "<H5>")) << program << " " << lang << role;
                EXPECT_TRUE(contains(body, "title=\"a\"")) << program;
            }
        }
    }
}

// Every help section a page links to (Program=KEY&Anchor=NAME) is in the
// help page of that key for every language and role, so the link lands on
// it: the links of the templates, and those the article pages print.
TEST_F(ProgramsTest, EveryLinkedHelpSectionExists) {
    std::set<std::pair<std::string, std::string>> links = {{"KX_Project", "RegisterMaterial"},
                                                           {"Nurv_SA_Register", "Material"}};
    const std::regex link("KX_Guide\\.exe\\?Program=([A-Za-z_]+)&(?:amp;)?Anchor=([A-Za-z_]+)");
    for (const auto& e : fs::directory_iterator(sourceDir() + "/www/templates")) {
        std::ifstream in(e.path(), std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), {});
        for (std::sregex_iterator m(text.begin(), text.end(), link), end; m != end; ++m)
            links.insert({(*m)[1], (*m)[2]});
    }
    ASSERT_GE(links.size(), 7u);
    for (const char* lang : {"EN", "SE"}) {
        for (int role : {1, 2, 3}) {
            std::string cookie = env->login(std::string("s") + lang + std::to_string(role), role, lang);
            for (const auto& [program, anchor] : links) {
                std::string body = env->get("KX_Guide", "Program=" + program + "&Anchor=" + anchor, cookie).body();
                EXPECT_TRUE(contains(body, "<a name=\"" + anchor + "\">")) << program << " " << anchor << " " << lang << role;
            }
        }
    }
}

// Every image that a template or a program names by a fixed name is one of
// the site's static images.
TEST(StaticFiles, EveryNamedImageExists) {
    const std::regex image("images/([A-Za-z0-9_.-]+\\.(?:gif|png|jpg))");
    std::set<std::string> names;
    for (const char* folder : {"www/templates", "www/static", "www/help", "admin", "planning", "time", "reports",
                               "KX_Global", "KX_Gant_Image"}) {
        for (const auto& e : fs::recursive_directory_iterator(sourceDir() + "/" + folder)) {
            std::string ext = e.path().extension().string();
            if (!e.is_regular_file() || (ext != ".htm" && ext != ".js" && ext != ".css" && ext != ".cpp" && ext != ".h"))
                continue;
            std::ifstream in(e.path(), std::ios::binary);
            std::string text((std::istreambuf_iterator<char>(in)), {});
            for (std::sregex_iterator m(text.begin(), text.end(), image), end; m != end; ++m) names.insert((*m)[1]);
        }
    }
    EXPECT_TRUE(names.count("checkbox_unchecked.gif"));
    for (const std::string& name : names)
        EXPECT_TRUE(fs::is_regular_file(sourceDir() + "/www/static/images/" + name)) << name;
}

TEST_F(ProgramsTest, SignOffRemovesOnlyThisSession) {
    std::string cookie = env->login("leaving", 3, "SE");
    std::string other = env->login("leaving", 3, "SE");
    auto sessions = [&](const std::string& c) {
        return env->value("SELECT COUNT(*) FROM ELQ_UserSessions WHERE SessionID = '" + c.substr(10) + "'");
    };
    // A plain link only offers the logout button; a post from another site is refused.
    CgiResult r = env->get("KX_SignOff", "", cookie);
    EXPECT_TRUE(contains(r.body(), "<form method=\"post\" action=\"KX_SignOff.exe\" target=\"_top\">")) << r.body();
    EXPECT_TRUE(contains(r.body(), "Logga ut")) << r.body();
    EXPECT_EQ(env->get("KX_SignOff", "Action=signOff", cookie).headers().find("Status: 403"), 0u);
    CgiRequest foreign;
    foreign.method = "POST";
    foreign.contentType = "application/x-www-form-urlencoded";
    foreign.body = "Action=signOff";
    foreign.cookie = cookie;
    foreign.env = {{"HTTP_HOST", "kx.example"}, {"HTTP_ORIGIN", "http://evil.example"}};
    EXPECT_TRUE(contains(env->run("KX_SignOff", foreign).headers(), "Status: 403"));
    EXPECT_EQ(sessions(cookie), "1");

    r = env->post("KX_SignOff", "Action=signOff", cookie);
    EXPECT_TRUE(contains(r.body(), "Du \xE4r utloggad")) << r.body();
    // The browser is told to forget the cookie.
    EXPECT_TRUE(contains(r.headers(), "Set-Cookie: SessionID=; Path=/; Max-Age=0; HttpOnly; SameSite=Strict\n"))
        << r.headers();
    EXPECT_FALSE(contains(r.body(), cookie.substr(10)));
    EXPECT_EQ(sessions(cookie), "0");
    EXPECT_EQ(sessions(other), "1");
    // Logging out twice: the second request fails the check.
    EXPECT_EQ(env->post("KX_SignOff", "Action=signOff", cookie).output, "Location: " + kCheckFailed + "\n\n");
    EXPECT_EQ(env->get("KX_Info", "", cookie).location(), kCheckFailed);
}

TEST_F(ProgramsTest, ImageSweepRemovesTheUsersImagesOfTheType) {
    const std::vector<std::string> files = {
        "user1_UserGantt_1012345678_1.jpg", "user1_UserGantt_1012345678_2.JPG", "USER1_usergantt_3.jpg",
        "user1_UserGantt_1012345678_1.png", "user12_UserGantt_1.jpg",           "user2_UserGantt_1.jpg",
        "user1_ProjGantt_1.jpg",
    };
    auto reset = [&] {
        for (const auto& f : files) env->writeFile("excel/" + f, "img");
    };
    auto left = [&] {
        std::string s;
        for (const auto& f : files)
            if (env->fileExists("excel/" + f)) s += f + " ";
        return s;
    };
    std::string cookie = env->login("user1");
    struct Case {
        std::string query, remaining;
    } cases[] = {
        {"ImageType=UserGantt",
         "user1_UserGantt_1012345678_1.png user12_UserGantt_1.jpg user2_UserGantt_1.jpg user1_ProjGantt_1.jpg "},
        {"", "user1_UserGantt_1012345678_1.jpg user1_UserGantt_1012345678_2.JPG USER1_usergantt_3.jpg "
             "user1_UserGantt_1012345678_1.png user12_UserGantt_1.jpg user2_UserGantt_1.jpg user1_ProjGantt_1.jpg "},
    };
    for (Case& c : cases) {
        reset();
        std::string all = left();
        CgiResult r = env->post("KX_ImageSweep", c.query, cookie);
        EXPECT_EQ(r.output, "Location: ../logga_ex.htm\n\n") << c.query;
        EXPECT_EQ(left(), c.remaining.empty() ? all : c.remaining) << c.query;
    }
    // An image type the program does not serve is no request: its error
    // answer, and nothing removed.
    for (const std::string type : {"../x", "User Gantt"}) {
        reset();
        std::string all = left();
        CgiResult r = env->post("KX_ImageSweep", "ImageType=" + urlEncode(type), cookie);
        EXPECT_EQ(r.headers().find("Status: 400"), 0u) << r.output;
        EXPECT_EQ(left(), all) << type;
    }
    // user12's images are not user1's: "user1_" is the prefix.
    reset();
    env->post("KX_ImageSweep", "ImageType=UserGantt", env->login("user12"));
    EXPECT_FALSE(env->fileExists("excel/user12_UserGantt_1.jpg"));
    EXPECT_TRUE(env->fileExists("excel/user1_UserGantt_1012345678_1.jpg"));
    // Without a session: only the login redirect, nothing removed.
    reset();
    EXPECT_EQ(env->post("KX_ImageSweep", "ImageType=UserGantt", "SessionID=nope").output,
              "Location: " + kCheckFailed + "\n\n");
    EXPECT_TRUE(env->fileExists("excel/user1_UserGantt_1012345678_1.jpg"));
    // Removing is a write: a link or another site's form gets 403 and removes
    // nothing; a link without a type only goes to the logout page.
    const std::string all = left();
    EXPECT_EQ(env->get("KX_ImageSweep", "ImageType=UserGantt", cookie).headers().rfind("Status: 403", 0), 0u);
    CgiRequest foreign;
    foreign.method = "POST";
    foreign.contentType = "application/x-www-form-urlencoded";
    foreign.body = "ImageType=UserGantt";
    foreign.cookie = cookie;
    foreign.env = {{"HTTP_HOST", "kx.example"}, {"HTTP_REFERER", "http://evil.example/x.htm"}};
    EXPECT_EQ(env->run("KX_ImageSweep", foreign).headers().rfind("Status: 403", 0), 0u);
    EXPECT_EQ(env->get("KX_ImageSweep", "", cookie).output, "Location: ../logga_ex.htm\n\n");
    EXPECT_EQ(left(), all);
}

// A user with a password hash made by openssl.
void addLoginUser(TestEnv& env, const std::string& name, const std::string& password, int active) {
    std::FILE* p = ::popen(("openssl passwd -6 '" + password + "'").c_str(), "r");
    char buf[256] = {0};
    ASSERT_TRUE(p && std::fgets(buf, sizeof buf, p));
    ::pclose(p);
    std::string hash = buf;
    hash.erase(hash.find_last_not_of("\r\n") + 1);
    env.sql("INSERT INTO ELQ_Users (UserName, PassWord, User_FName, User_LName, Language) VALUES ('" + name + "', '" +
            hash + "', 'F', 'L', 'SE');" + "INSERT INTO KX_Users (UserName, User_Role, Active_Status) VALUES ('" +
            name + "', 3, " + std::to_string(active) + ");");
}

std::string setCookie(const CgiResult& r) {
    std::smatch m;
    std::string h = r.headers();
    return std::regex_search(h, m, std::regex("Set-Cookie: ([^\n]*)\n")) ? m[1].str() : "";
}

TEST_F(ProgramsTest, LoginStandIn) {
    addLoginUser(*env, "carl", "Secret#1", 1);
    addLoginUser(*env, "dora", "Secret#2", 0);
    CgiResult form = env->get("ELQ_Login", "Caller=KX");
    EXPECT_TRUE(contains(form.body(), "name=\"PassWord\""));
    EXPECT_FALSE(contains(form.body(), "id=\"message\""));
    EXPECT_TRUE(contains(env->get("ELQ_Login", "CheckFailed=1&Caller=KX").body(), "Your session has expired"));

    // Wrong password, unknown user, inactive user: the same answer, no session.
    for (auto [user, password] : std::vector<std::pair<std::string, std::string>>{
             {"carl", "secret#1"}, {"carl", ""}, {"nobody", "Secret#1"}, {"dora", "Secret#2"}, {"carl' --", "x"},
             {"carl", std::string("Secret#1\0junk", 13)}, {std::string("carl\0x", 6), "Secret#1"}}) {
        CgiResult r = env->post("ELQ_Login", formBody({{"UserName", user}, {"PassWord", password}, {"Caller", "KX"}}));
        EXPECT_TRUE(contains(r.body(), "The user name or password is wrong.")) << user;
        EXPECT_EQ(setCookie(r), "") << user;
    }
    EXPECT_EQ(env->value("SELECT COUNT(*) FROM ELQ_UserSessions WHERE UserName IN ('carl', 'dora')"), "0");

    struct Case {
        std::string caller, location;
    } cases[] = {
        {"KX", "/kx/cgi-bin/KX_Panel.exe"},
        {"KX_Info.exe", "/kx/cgi-bin/KX_Info.exe"},
        {"http://evil.example/x.exe", "/kx/cgi-bin/KX_Panel.exe"},
        {"//evil.example/KX_Info.exe", "/kx/cgi-bin/KX_Panel.exe"},
        {"../KX_Info.exe", "/kx/cgi-bin/KX_Panel.exe"},
        {"KX_Info.exe\nSet-Cookie: a=b", "/kx/cgi-bin/KX_Panel.exe"},
    };
    for (const Case& c : cases) {
        CgiResult r =
            env->post("ELQ_Login", formBody({{"UserName", "carl"}, {"PassWord", "Secret#1"}, {"Caller", c.caller}}));
        EXPECT_EQ(r.location(), c.location) << c.caller;
        std::smatch m;
        std::string sc = setCookie(r);
        ASSERT_TRUE(std::regex_match(sc, m, std::regex("SessionID=([0-9a-f]{32}); Path=/; HttpOnly; SameSite=Strict")))
            << sc;
        EXPECT_EQ(env->value("SELECT UserName FROM ELQ_UserSessions WHERE SessionID = '" + m[1].str() + "'"), "carl");
        EXPECT_FALSE(contains(r.headers(), "a=b"));
    }
    // The cookie opens the pages, in the user's language.
    CgiResult r = env->post("ELQ_Login", formBody({{"UserName", "carl"}, {"PassWord", "Secret#1"}}));
    std::string cookie = setCookie(r).substr(0, 42);
    EXPECT_TRUE(contains(env->get("KX_Info", "", cookie).body(), "<span id=\"language\">SE</span>"));
    EXPECT_EQ(env->value("SELECT COUNT(*) FROM ELQ_UserSessions WHERE UserName = 'carl'"), "7");

    // The cookie name follows SessionIDName; page texts follow DEFAULTLANGUAGE.
    env->writeConfig({{"SessionIDName", "KXS"}, {"DEFAULTLANGUAGE", "SE"}});
    r = env->post("ELQ_Login", formBody({{"UserName", "carl"}, {"PassWord", "wrong"}}));
    EXPECT_TRUE(contains(r.body(), "Anv\xE4ndarnamnet eller l\xF6senordet \xE4r fel."));
    r = env->post("ELQ_Login", formBody({{"UserName", "carl"}, {"PassWord", "Secret#1"}}));
    env->writeConfig();
    EXPECT_EQ(setCookie(r).rfind("KXS=", 0), 0u) << setCookie(r);
}
}  // namespace
