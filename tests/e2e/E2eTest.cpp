// End-to-end: the programs served by lighttpd from a site made by
// scripts/site-conf.sh, driven with curl; and the timing of a page request
// against a bare connect and disconnect.
#include <algorithm>
#include <chrono>

#include "CodePage.h"
#include "Site.h"

using namespace kxe2e;

namespace {
// Searches match every letter of the code page by its base letter, without
// regard to case (the runtime's table, which the letters suite holds equal to
// the database's).
std::string fold(const std::string& s) { return searchFold(s); }

TEST(EndToEnd, LoginPageLogoutThroughLighttpd) {
    if (command("command -v lighttpd").empty()) GTEST_SKIP() << "lighttpd is not installed";
    TestEnv env("e2e");
    std::string hash = command("openssl passwd -6 'Pass word 1'");
    hash.erase(hash.find_last_not_of("\r\n") + 1);
    env.sql("INSERT INTO ELQ_Users (UserName, PassWord, User_FName, User_LName, Language) VALUES ('erik', '" + hash +
            "', 'Erik', 'E', 'SE');"
            "INSERT INTO KX_Users (UserName, User_Role, Active_Status) VALUES ('erik', 3, 1);");
    Site site(env);
    ASSERT_TRUE(site.up()) << env.readFile("site/log/lighttpd-error.log");

    // No cookie: the program answers with the login redirect.
    std::string r = site.curl("/kx/cgi-bin/KX_Info.exe");
    EXPECT_EQ(status(r), 302) << r;
    EXPECT_EQ(header(r, "Location"), "../../cgi-bin/ELQ_Login.exe?Caller=KX");
    r = site.curl("/cgi-bin/ELQ_Login.exe?Caller=KX");
    EXPECT_EQ(status(r), 200);
    EXPECT_TRUE(contains(r, "name=\"PassWord\""));

    // Wrong password: the form again, no cookie.
    r = site.curl("/cgi-bin/ELQ_Login.exe", "--data-urlencode 'UserName=erik' --data-urlencode 'PassWord=pass word 1'");
    EXPECT_EQ(status(r), 200);
    EXPECT_TRUE(contains(r, "The user name or password is wrong."));
    EXPECT_EQ(header(r, "Set-Cookie"), "");

    // Log in: a cookie and the way to the calling program.
    r = site.curl("/cgi-bin/ELQ_Login.exe",
                  "--data-urlencode 'UserName=erik' --data-urlencode 'PassWord=Pass word 1' --data 'Caller=KX_Info.exe'");
    EXPECT_EQ(status(r), 302) << r;
    EXPECT_EQ(header(r, "Location"), "/kx/cgi-bin/KX_Info.exe");
    std::string setCookie = header(r, "Set-Cookie");
    ASSERT_EQ(setCookie.substr(0, 10), "SessionID=") << r;
    EXPECT_TRUE(contains(setCookie, "HttpOnly") && contains(setCookie, "SameSite=Strict") && contains(setCookie, "Path=/"));
    std::string cookie = setCookie.substr(0, setCookie.find(';'));

    // The page in the user's language. The manual size shows that the
    // program ran with its own folder as working folder (../wwwroot).
    env.writeFile("site/htdocs/kx/manual_KX_SE.pdf", std::string(3000, 'p'));
    r = site.curl("/kx/cgi-bin/KX_Info.exe", "-b '" + cookie + "'");
    EXPECT_EQ(status(r), 200) << r;
    EXPECT_TRUE(contains(r, "Projektplanering och tidrapportering")) << r;
    EXPECT_TRUE(contains(r, "openManual('../manual_KX_SE.pdf')\">Svenska  (3 kb)</a>")) << r;
    EXPECT_EQ(status(site.curl("/kx/manual_KX_SE.pdf")), 200);
    EXPECT_EQ(status(site.curl("/kx/OVS_StyleSheet.css")), 200);

    // Nothing but the programs is served from the CGI folders, and a
    // program file is never sent as a file, whatever the path.
    EXPECT_EQ(status(site.curl("/kx/cgi-bin/config.ini")), 403);
    EXPECT_EQ(status(site.curl("/cgi-bin/config.ini")), 403);
    // Bytes that are no UTF-8 pass (for the Windows-1252 queries), but an
    // overlong "." or "/" is no dot or slash in a path.
    for (const char* path : {"/kx/wwwroot/cgi-bin/KX_Info.exe", "/kx/wwwroot/cgi-bin/config.ini",
                             "/kx//cgi-bin/KX_Info.exe", "/kx/wwwroot/manual_KX_SE.pdf",
                             "/kx/cgi-bin/%C0%AE%C0%AE/cgi-bin/config.ini", "/kx%C0%AFcgi-bin%C0%AFconfig.ini"}) {
        r = site.curl(path, "--path-as-is");
        EXPECT_NE(status(r), 200) << path;
        EXPECT_FALSE(contains(r, "ELF")) << path;
    }

    // Exports only to the user they were made for; never a listing.
    env.writeFile("site/export/erik_report.xls", "mine\t1\n");
    env.writeFile("site/export/anna_report.xls", "hers\t2\n");
    r = site.curl("/kx/excelfiles/erik_report.xls?rnd=5", "-b '" + cookie + "'");
    EXPECT_EQ(status(r), 200) << r;
    EXPECT_EQ(header(r, "Content-type"), "application/vnd.ms-excel");
    EXPECT_TRUE(contains(r, "mine\t1"));
    for (const char* path : {"/kx/excelfiles/anna_report.xls", "/kx/excelfiles/", "/kx/excelfiles/..%2fexport",
                             "/kx/excelfiles/%2e%2e/config.ini", "/kx/excelfiles/%C0%AE%C0%AE%C0%AFconfig.ini"}) {
        r = site.curl(path, "-b '" + cookie + "'");
        EXPECT_NE(status(r), 200) << path << r;
        EXPECT_FALSE(contains(r, "hers")) << path;
    }
    EXPECT_EQ(status(site.curl("/kx/excelfiles/erik_report.xls")), 302);  // not logged in

    // Image clean-up goes to the static logout page.
    env.writeFile("site/export/erik_UserGantt_1.jpg", "x");
    r = site.curl("/kx/cgi-bin/KX_ImageSweep.exe", "-d ImageType=UserGantt -L -b '" + cookie + "'");
    EXPECT_FALSE(env.fileExists("site/export/erik_UserGantt_1.jpg"));
    EXPECT_TRUE(contains(r, "You are logged out")) << r;

    // Writes come only by POST from the site: a plain link or another site's
    // form is refused by the programs before anything is done.
    env.sql("INSERT INTO KX_Holidays (HolidayID, HolidayDate, EN, SE) VALUES (9001, '2026-12-31', 'e2e', 'e2e')");
    for (const std::string& args :
         {std::string("-b '") + cookie + "'", std::string("-d HolidayID=9001 -H 'Origin: http://evil.example' -b '") + cookie + "'"}) {
        bool get = args.starts_with("-b");
        r = site.curl(std::string("/kx/cgi-bin/KX_Set_Holidays.exe") + (get ? "?Action=deleteHoliday&HolidayID=9001" : "?Action=deleteHoliday"),
                      args);
        EXPECT_EQ(status(r), 403) << r;
    }
    EXPECT_EQ(env.value("SELECT COUNT(*) FROM KX_Holidays WHERE HolidayID = 9001"), "1");
    // A logout link shows the logout button; only its post ends the session.
    std::string key = cookie.substr(10);
    r = site.curl("/kx/cgi-bin/KX_SignOff.exe", "-b '" + cookie + "'");
    EXPECT_EQ(status(r), 200);
    EXPECT_TRUE(contains(r, "name=\"Action\" value=\"signOff\"")) << r;
    EXPECT_EQ(env.value("SELECT COUNT(*) FROM ELQ_UserSessions WHERE SessionID = '" + key + "'"), "1");

    // Log out: the session row goes, and the old cookie is sent to log in again.
    r = site.curl("/kx/cgi-bin/KX_SignOff.exe", "-d Action=signOff -b '" + cookie + "'");
    EXPECT_TRUE(contains(r, "Du \xE4r utloggad")) << r;
    EXPECT_TRUE(contains(header(r, "Set-Cookie"), "SessionID=; Path=/; Max-Age=0")) << r;
    EXPECT_EQ(env.value("SELECT COUNT(*) FROM ELQ_UserSessions WHERE SessionID = '" + key + "'"), "0");
    r = site.curl("/kx/cgi-bin/KX_Info.exe", "-b '" + cookie + "'");
    EXPECT_EQ(status(r), 302);
    EXPECT_EQ(header(r, "Location"), "../../cgi-bin/ELQ_Login.exe?CheckFailed=1&Caller=KX");
    r = site.curl("/cgi-bin/ELQ_Login.exe?CheckFailed=1&Caller=KX");
    EXPECT_TRUE(contains(r, "Your session has expired"));
}

// The chart reports through the site: images written into the served export
// folder with the site's font, and the bar chart program answering a year
// of daily bars (about 20 KB of URL).
TEST(EndToEnd, ChartsThroughLighttpd) {
    if (command("command -v lighttpd").empty()) GTEST_SKIP() << "lighttpd is not installed";
    TestEnv env("e2echarts", true);
    std::string cookie = env.login("leader", 2);
    Site site(env);
    ASSERT_TRUE(site.up()) << env.readFile("site/log/lighttpd-error.log");

    std::string url = "/kx/cgi-bin/elq_chart.exe?chartType=bar&sizeX=14600&sizeY=300&tickStep=2&maxY=10"
                      "&labelX=Days&labelY=Hours&labelXStyle=downrightcorner&useDecimal=yes";
    for (int day = 0; day < 365; ++day) {
        std::string text = std::to_string(day % 31 + 1);
        url += "&val=7.50&text=" + text + "&color=728B6C&val=6.25&text=" + text + "&color=256993";
    }
    EXPECT_GT(url.size(), 20000u);
    std::string r = site.curl(url, "-o /dev/null -w 'HTTP/1.1 %{http_code}\\nContent-Type: %{content_type}\\n'");
    EXPECT_EQ(status(r), 200) << r;
    EXPECT_EQ(header(r, "Content-Type"), "image/png");

    r = site.curl("/kx/cgi-bin/KX_StaffChart.exe",
                  "-b '" + cookie + "' --data 'Action=loadResult&UserName=-1&PrintMode=screen&ProjectID=1'");
    size_t at = r.find("../excelfiles/leader_UserGantt_");
    ASSERT_NE(at, std::string::npos) << r;
    std::string name = r.substr(at + 14, r.find('"', at) - at - 14);
    std::string image = site.curl("/kx/excelfiles/" + name, "-b '" + cookie + "'");
    EXPECT_EQ(status(image), 200);
    EXPECT_EQ(header(image, "Content-type"), "image/jpeg");
    // A chart image shows in its page; it is never sent to be saved.
    EXPECT_EQ(header(image, "Content-Disposition").rfind("inline; filename=\"" + name + "\"", 0), 0u) << image;
    EXPECT_EQ(status(site.curl("/kx/font/arial.ttf")), 403);

    r = site.curl("/kx/cgi-bin/KX_HoursSpent.exe",
                  "-b '" + cookie + "' --data 'Action=loadReport&DateFrom=2026-11-01&DateTo=2026-11-30&ViewType=0"
                  "&UserName=X&UserGroupID=-1&SingleSearch=1&DimensionID1=4'");
    at = r.find("<img src=\"elq_chart.exe?");
    ASSERT_NE(at, std::string::npos) << r;
    std::string src = r.substr(at + 10, r.find('"', at + 10) - at - 10);
    for (size_t amp = 0; (amp = src.find("&amp;", amp)) != std::string::npos;) src.replace(amp, 5, "&");
    std::string chart = site.curl("/kx/cgi-bin/" + src, "-o /dev/null -w 'HTTP/1.1 %{http_code}\\nContent-Type: %{content_type}\\n'");
    EXPECT_EQ(status(chart), 200) << chart;
    EXPECT_EQ(header(chart, "Content-Type"), "image/png");
}

// Nothing of a request is kept or read before its session check: an
// anonymous upload leaves no file, a body over the maximum is refused
// unread, a broken body gets an error page. Writes come by POST from this
// site only.
TEST(EndToEnd, RequestsBeforeAndAroundTheSession) {
    if (command("command -v lighttpd").empty()) GTEST_SKIP() << "lighttpd is not installed";
    TestEnv env("e2e_guard", true);
    Site site(env);
    ASSERT_TRUE(site.up()) << env.readFile("site/log/lighttpd-error.log");
    std::string file = env.path("upload-me.txt");
    std::ofstream(file) << "payload";

    std::string r = site.curl("/kx/cgi-bin/KX_Info.exe", "-F 'Action=x' -F 'f=@" + file + "'");
    EXPECT_EQ(status(r), 302) << r;
    EXPECT_TRUE(fs::is_empty(site.dir() + "/upload"));

    // Far over the maximum: answered from the length alone, while the rest
    // of the body has not even been sent.
    r = rawRequest(site.port(),
                   "POST /kx/cgi-bin/KX_Info.exe HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                   "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 50000000\r\n\r\na=1&b=",
                   10);
    EXPECT_EQ(status(r), 413) << r;

    std::string cookie = env.login("anna", 3);
    std::ofstream(env.path("broken.txt")) << "--B\nbroken\n";
    r = site.curl("/kx/cgi-bin/KX_Info.exe", "-b '" + cookie + "' -H 'Content-Type: multipart/form-data; boundary=B' "
                                             "--data-binary @" + env.path("broken.txt"));
    EXPECT_EQ(status(r), 400) << r;

    // A time row: refused by GET and from another site, stored from this one.
    std::string row = "Action=Insert&Registered=1&FrameSet=KX&RegDate=2026-12-01&ProjectID=1&PhaseID=3&PartID=5&"
                      "TimeType=0&Hours=1&Minutes=0&Comments=e2e";
    auto rows = [&] { return env.value("SELECT COUNT(*) FROM NURV_TimeTable WHERE Comments = 'e2e'"); };
    r = site.curl("/kx/cgi-bin/Nurv_Logbook.exe?" + row, "-b '" + cookie + "'");
    EXPECT_TRUE(contains(r, "The operation failed.")) << r;
    r = site.curl("/kx/cgi-bin/Nurv_Logbook.exe", "-b '" + cookie + "' -H 'Origin: http://evil.example' --data '" + row + "'");
    EXPECT_TRUE(contains(r, "The operation failed.")) << r;
    EXPECT_EQ(rows(), "0");
    r = site.curl("/kx/cgi-bin/Nurv_Logbook.exe", "-b '" + cookie + "' -H 'Origin: " + site.origin() + "' --data '" + row + "'");
    EXPECT_FALSE(contains(r, "The operation failed.")) << r;
    EXPECT_EQ(rows(), "1");

    // The planner entry of the project administration menu opens the planner page.
    std::string leader = env.login("leader", 2);
    r = site.curl("/kx/cgi-bin/KX_BrowseStages.exe?ProjectID=1&ProjectAdm=1&FrameSet=KX", "-b '" + leader + "'");
    const std::string call = "page('KX_BarPlanner.exe', '";
    size_t at = r.find(call);
    ASSERT_NE(at, std::string::npos) << r;
    std::string extra = r.substr(at + call.size(), r.find('\'', at + call.size()) - at - call.size());
    for (size_t amp; (amp = extra.find("&amp;")) != std::string::npos;) extra.replace(amp, 5, "&");
    r = site.curl("/kx/cgi-bin/KX_BarPlanner.exe?ProjectID=1" + extra + "&FrameSet=KX", "-b '" + leader + "'");
    EXPECT_EQ(status(r), 200);
    EXPECT_TRUE(contains(r, "plannerSetup")) << r;
    EXPECT_FALSE(contains(r, "<H5>Filen")) << r;
}

// An upload over the programs' limit but under the web server's own is
// answered by the document cabinet's page, in the user's language, and
// nothing of it is kept.
TEST(EndToEnd, CabinetAnswersAnUploadOverTheLimit) {
    if (command("command -v lighttpd").empty()) GTEST_SKIP() << "lighttpd is not installed";
    TestEnv env("e2e_upload", true);
    Site site(env);
    ASSERT_TRUE(site.up()) << env.readFile("site/log/lighttpd-error.log");
    std::ofstream(site.dir() + "/htdocs/kx/cgi-bin/CgiUpload.ini")
        << "UPLOAD_PATH " << site.dir() << "/upload/\nUPLOAD_MAX_SIZE 100000\nREQUEST_MAX_SIZE 1000000\n";
    std::string file = env.path("big.bin");
    std::ofstream(file) << std::string(300000, 'x');
    const std::string before = env.value("SELECT COUNT(*) FROM KX_FolderContent");
    std::string r = site.curl("/kx/cgi-bin/KX_FileCabinet.exe",
                              "-b '" + env.login("anna", 3, "SE") + "' -F Action=InsertContent -F ProjectID=1 "
                              "-F FolderID=2 -F 'ContentFile=@" + file + "'");
    EXPECT_EQ(status(r), 200) << r;
    EXPECT_TRUE(contains(r, "<p class=\"error\">Filen \xE4r f\xF6r stor f\xF6r att laddas upp.")) << r;
    EXPECT_TRUE(contains(r, "<form name=\"upload\"")) << r;
    EXPECT_EQ(env.value("SELECT COUNT(*) FROM KX_FolderContent"), before);
    EXPECT_TRUE(fs::is_empty(site.dir() + "/upload"));
}

// The programs' log lines go to the site's log folder (LOGDIR), written by
// the worker that serves the request: the help page without a help key
// logs the file it could not open and answers in the user's words. A log
// folder that cannot be written drops the lines: each worker tells the
// server's standard error once, and the pages still answer.
TEST(EndToEnd, LogLinesGoToTheSiteLogFolder) {
    if (command("command -v lighttpd").empty()) GTEST_SKIP() << "lighttpd is not installed";
    TestEnv env("e2e_log");
    Site site(env);
    ASSERT_TRUE(site.up()) << env.readFile("site/log/lighttpd-error.log");
    const std::string cookie = "-b '" + env.login("logger", 3, "EN") + "'";
    std::string r = site.curl("/kx/cgi-bin/KX_Guide.exe", cookie);
    EXPECT_EQ(status(r), 200) << r;
    EXPECT_TRUE(contains(r, "<H5>The file (none) could not be opened</H5>")) << r;
    ASSERT_FALSE(site.workers("KX_Guide.exe").empty());
    EXPECT_TRUE(contains(env.readFile("site/log/logfile.log"), "cannot open (none)"));
    EXPECT_FALSE(fs::exists(site.dir() + "/htdocs/kx/cgi-bin/logfile.log"));

    // A log folder below a file: no open can succeed, whoever runs it.
    const std::string config = site.dir() + "/htdocs/kx/cgi-bin/config.ini";
    std::string text = env.readFile("site/htdocs/kx/cgi-bin/config.ini");
    const size_t at = text.find("LOGDIR ");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, text.find('\n', at) - at, "LOGDIR " + site.dir() + "/lighttpd.conf/");
    std::ofstream(config) << text;
    for (int i = 0; i < 4; ++i) {
        r = site.curl("/kx/cgi-bin/KX_Guide.exe", cookie);
        EXPECT_EQ(status(r), 200) << r;
        EXPECT_TRUE(contains(r, "could not be opened")) << r;
    }
    const std::string errors = env.readFile("site/log/stderr.log");
    const std::string report = "cannot write the log " + site.dir() + "/lighttpd.conf/logfile.log";
    size_t reports = 0;
    for (size_t from = errors.find(report); from != std::string::npos; from = errors.find(report, from + 1)) ++reports;
    EXPECT_GE(reports, 1u) << errors;
    EXPECT_LE(reports, site.workers("KX_Guide.exe").size()) << errors;
}

// Every letter of the code page through the site: lighttpd hands the
// programs the Windows-1252 bytes of a query and a body (%C0, %C1 and
// %F5-%FF are no UTF-8), and they store, find and show them as they are. A
// document and an export keep their names when downloaded, and the SIE file
// says its code page.
TEST(EndToEnd, Windows1252LettersThroughLighttpd) {
    if (command("command -v lighttpd").empty()) GTEST_SKIP() << "lighttpd is not installed";
    TestEnv env("e2e_letters", true);
    const std::string session = env.login("leader", 2);
    Site site(env);
    ASSERT_TRUE(site.up()) << env.readFile("site/log/lighttpd-error.log");
    const std::string cookie = "-b '" + session + "' -H 'Origin: " + site.origin() + "'";
    // The code page's letters besides the Latin-1 ones, then 0xC0-0xFF (the
    // Swedish and German letters among them).
    std::string letters = "\x83\x8A\x8C\x8E\x9A\x9C\x9E\x9F";
    for (int b = 0xC0; b <= 0xFF; ++b) letters.push_back(static_cast<char>(b));
    auto hex = [](const std::string& text) {
        std::string out;
        char two[3];
        for (unsigned char c : text) {
            std::snprintf(two, sizeof two, "%02x", c);
            out += two;
        }
        return out;
    };
    auto htmlQuote = [](const std::string& text) {  // no other sign to quote in these names
        std::string out;
        for (char c : text) out += c == '&' ? std::string("&amp;") : std::string(1, c);
        return out;
    };
    auto post = [&](const std::string& program, const std::string& body, const std::string& type) {
        env.writeFile("body.bin", body);
        return site.curl("/kx/cgi-bin/" + program + ".exe",
                         cookie + " -H 'Content-Type: " + type + "' --data-binary @" + env.path("body.bin"));
    };
    auto form = [&](const std::string& program, const std::vector<std::pair<std::string, std::string>>& fields) {
        return post(program, formBody(fields), "application/x-www-form-urlencoded");
    };

    // Customers saved by POST, eight letters each, and one with '&'.
    std::vector<std::string> names;
    for (size_t i = 0; i < letters.size(); i += 8) names.push_back("Kund " + std::to_string(i / 8) + " " + letters.substr(i, 8));
    names.push_back("\xC5gren & S\xF6ner Bygg AB");
    const std::string ascii = "ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz";
    std::vector<std::string> saved = names;
    saved.push_back("Kund " + ascii);
    for (const std::string& name : saved) {
        std::string r = form("KX_Set_Clients", {{"Action", "SaveCustomer"}, {"CustomerID", "0"}, {"Company", name},
                                                {"City", "G\xF6teborg"}, {"Country", "Sverige"}, {"CountryGroup", "1"}});
        ASSERT_EQ(status(r), 200) << r;
        EXPECT_TRUE(contains(r, "value=\"" + htmlQuote(name) + "\"")) << r;
        EXPECT_EQ(env.value("SELECT encode(convert_to(Company, 'WIN1252'), 'hex') FROM KX_Customers "
                            "WHERE CustomerID = (SELECT MAX(CustomerID) FROM KX_Customers)"),
                  hex(name));
    }
    // Each letter found by a GET search: the customer that holds it, no other.
    for (char letter : letters) {
        std::string r = site.curl("/kx/cgi-bin/KX_Set_Clients.exe?Action=FreeSearch&FrameSet=KX&SearchVar=" +
                                  urlEncode(std::string(1, letter)), cookie);
        ASSERT_EQ(status(r), 200) << hex(std::string(1, letter)) << r;
        for (const std::string& name : names)
            EXPECT_EQ(contains(r, ">" + htmlQuote(name) + "<"),
                      fold(name).find(fold(std::string(1, letter))) != std::string::npos)
                << hex(std::string(1, letter)) << " " << name;
    }
    std::string r = site.curl("/kx/cgi-bin/KX_Set_Clients.exe?Action=FreeSearch&FrameSet=KX&SearchVar=" +
                              urlEncode("& S\xF6ner"), cookie);
    EXPECT_TRUE(contains(r, ">\xC5gren &amp; S\xF6ner Bygg AB<")) << r;
    // A browser's letters not percent-encoded at all reach the program too.
    r = rawRequest(site.port(), "GET /kx/cgi-bin/KX_Set_Clients.exe?Action=FreeSearch&SearchVar=\xF6 HTTP/1.1\r\n"
                                "Host: 127.0.0.1\r\nConnection: close\r\nCookie: " + session + "\r\n\r\n", 10);
    EXPECT_EQ(status(r), 200) << r;
    EXPECT_TRUE(contains(r, "\xC5gren &amp; S\xF6ner")) << r;

    // A project title with every letter, saved by POST.
    const std::string title = "Projekt " + letters + " " + ascii;
    r = form("KX_ProjectCard", {{"Action", "saveProject"}, {"ProjectID", "0"}, {"Project_Title", title},
                                {"PLeader", "leader"}, {"Customer", "1"}, {"StartDate", "2027-01-04"},
                                {"ReadyDate", "2027-03-31"}, {"ProjectType", "2"}, {"Status", "1"},
                                {"ProjectGroup", "1"}, {"DescLang", "SE"}, {"ResultUnit", "200"}, {"CostType", "4"},
                                {"PriceType", "2"}, {"PMember", "anna"}});
    EXPECT_EQ(status(r), 200) << r;
    EXPECT_TRUE(contains(r, htmlQuote(title))) << r;
    EXPECT_EQ(env.value("SELECT encode(convert_to(Project_Title, 'WIN1252'), 'hex') FROM KX_Project "
                        "WHERE ProjectID = (SELECT MAX(ProjectID) FROM KX_Project)"),
              hex(title));

    // A document named "Mötesprotokoll 1.txt": uploaded, and downloaded under
    // its own name in both forms of the header.
    site.curl("/kx/cgi-bin/KX_FileCabinet.exe?Action=LoadFolders&ProjectID=1", cookie);
    std::string root = env.value("SELECT FolderID FROM KX_Folders WHERE ProjectID = 1 AND ParentID = 0");
    ASSERT_FALSE(root.empty());
    form("KX_FileCabinet", {{"Action", "CreateFolder"}, {"ProjectID", "1"}, {"FolderID", root},
                            {"NewFolderName", "M\xF6ten"}, {"FolderAttribute", "3"}});
    std::string folder = env.value("SELECT MAX(FolderID) FROM KX_Folders WHERE ProjectID = 1");
    const std::string file = "M\xF6tesprotokoll 1.txt", text = "\xC5ret \xE4r slut.\r\n";
    std::string body;
    for (const auto& [k, v] : std::vector<std::pair<std::string, std::string>>{
             {"Action", "InsertContent"}, {"ProjectID", "1"}, {"FolderID", folder}})
        body += "--QqQ\r\nContent-Disposition: form-data; name=\"" + k + "\"\r\n\r\n" + v + "\r\n";
    body += "--QqQ\r\nContent-Disposition: form-data; name=\"ContentFile\"; filename=\"" + file +
            "\"\r\nContent-Type: text/plain\r\n\r\n" + text + "\r\n--QqQ--\r\n";
    r = post("KX_FileCabinet", body, "multipart/form-data; boundary=QqQ");
    EXPECT_EQ(status(r), 200) << r;
    std::string content = env.value("SELECT ContentID FROM KX_FolderContent WHERE FolderID = " + folder +
                                    " AND encode(convert_to(ContentName, 'WIN1252'), 'hex') = '" + hex(file) + "'");
    ASSERT_FALSE(content.empty()) << r;
    r = site.curl("/kx/cgi-bin/KX_FileCabinet.exe?Action=GetContent&ProjectID=1&FolderID=" + folder +
                  "&ContentID=" + content, cookie);
    EXPECT_EQ(status(r), 200);
    EXPECT_EQ(header(r, "Content-Disposition"),
              "attachment; filename=\"Motesprotokoll 1.txt\"; filename*=UTF-8''M%C3%B6tesprotokoll%201.txt");
    EXPECT_EQ(r.substr(r.find("\r\n\r\n") + 4), text);

    // The accounting file as written (code page 437, as "#FORMAT PC8" says):
    // said so, and sent to be saved, its bytes untouched; a user's export
    // with a letter in its name (a %F6 in the path) keeps it.
    const std::string sie = "#FORMAT PC8\r\n#FNAMN \"\x8Fgren & S\x94ner Bygg AB\"\r\n";
    env.writeFile("site/export/Fakt.si", sie);
    env.writeFile("site/export/leader_m\xF6te.xls", "m\xF6te\t1\n");
    r = site.curl("/kx/excelfiles/Fakt.si?rnd=7", cookie);
    EXPECT_EQ(status(r), 200) << r;
    EXPECT_EQ(header(r, "Content-type"), "text/plain; charset=IBM437");
    EXPECT_EQ(header(r, "Content-Disposition"), "attachment; filename=\"Fakt.si\"; filename*=UTF-8''Fakt.si");
    EXPECT_EQ(r.substr(r.find("\r\n\r\n") + 4), sie);
    r = site.curl("/kx/excelfiles/" + urlEncode("leader_m\xF6te.xls"), cookie);
    EXPECT_EQ(status(r), 200) << r;
    EXPECT_EQ(header(r, "Content-Disposition"),
              "attachment; filename=\"leader_mote.xls\"; filename*=UTF-8''leader_m%C3%B6te.xls");
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Reports (does not assert) the median wall time of the about page as a CGI
// process and of a bare connect-and-disconnect through the same data source.
TEST(Timing, AboutPageAgainstBareConnection) {
    TestEnv env("timing");
    std::string cookie = env.login("timer", 3, "SE");
    std::map<std::string, std::string> base = {{"ODBCINI", env.path("odbc.ini")}, {"ODBCSYSINI", env.workDir()}};
    std::vector<double> page, connect;
    for (int i = 0; i < 20; ++i) {
        auto t0 = std::chrono::steady_clock::now();
        CgiResult r = env.get("KX_Info", "", cookie);
        auto t1 = std::chrono::steady_clock::now();
        CgiResult c = runProgram(testBinDir() + "/KX_ConnectProbe", env.workDir(), CgiRequest{}, base);
        auto t2 = std::chrono::steady_clock::now();
        ASSERT_TRUE(contains(r.body(), "Projektplanering")) << r.output;
        ASSERT_EQ(c.exitCode, 0);
        page.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        connect.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
    }
    std::printf("median KX_Info request: %.1f ms; median bare connect+disconnect: %.1f ms (20 runs each)\n",
                median(page), median(connect));
    RecordProperty("kx_info_median_ms", std::to_string(median(page)));
    RecordProperty("connect_median_ms", std::to_string(median(connect)));
}
}  // namespace
