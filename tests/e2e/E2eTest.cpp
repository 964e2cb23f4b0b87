// End-to-end: the programs served by lighttpd from a site made by
// scripts/site-conf.sh, driven with curl; and the timing of a page request
// against a bare connect and disconnect.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "TestSupport.h"

using namespace kxtest;
namespace fs = std::filesystem;

namespace {
std::string command(const std::string& cmd, int* status = nullptr) {
    std::FILE* p = ::popen(cmd.c_str(), "r");
    std::string out;
    char buf[4096];
    size_t n;
    while (p && (n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    int s = p ? ::pclose(p) : -1;
    if (status) *status = s;
    return out;
}

int freePort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

bool answers(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A status line and headers of a curl -i answer.
std::string header(const std::string& response, const std::string& name) {
    for (const std::string& l : splitLines(response)) {
        if (l.empty() || l == "\r") break;
        if (l.rfind(name + ": ", 0) == 0) {
            std::string v = l.substr(name.size() + 2);
            if (!v.empty() && v.back() == '\r') v.pop_back();
            return v;
        }
    }
    return {};
}
int status(const std::string& response) { return response.size() > 12 ? std::atoi(response.c_str() + 9) : 0; }

class Site {
public:
    explicit Site(TestEnv& env) : env_(env), dir_(env.path("site")), port_(freePort()) {
        std::string conf = command(sourceDir() + "/scripts/site-conf.sh '" + dir_ + "' " + std::to_string(port_) +
                                   " '" + std::string(KX_BUILD_DIR) + "'");
        std::ofstream(dir_ + "/lighttpd.conf") << conf;
        fs::copy_file(env.path("odbc.ini"), dir_ + "/etc/odbc.ini", fs::copy_options::overwrite_existing);
        std::string config = "SERVER kxtest\nLOGIN postgres\nPWD x\nDEFAULTLANGUAGE EN\nMALLPATH " + sourceDir() +
                             "/www/templates/\nHELPDIR " + sourceDir() + "/www/help/\nLOGDIR " + dir_ +
                             "/log/\nEXCELPATH " + dir_ + "/htdocs/kx/excelfiles/\n";
        if (const char* u = std::getenv("PGUSER")) config.replace(config.find("postgres"), 8, u);
        for (const char* cgi : {"/htdocs/kx/cgi-bin/config.ini", "/htdocs/cgi-bin/config.ini"})
            std::ofstream(dir_ + cgi) << config;
        pid_ = ::fork();
        if (pid_ == 0) {
            std::string c = dir_ + "/lighttpd.conf";
            ::execlp("lighttpd", "lighttpd", "-D", "-f", c.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        for (int i = 0; i < 100 && !answers(port_); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ~Site() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    bool up() const { return answers(port_); }
    const std::string& dir() const { return dir_; }
    // curl -i of a path, with optional extra arguments (cookie, post data).
    std::string curl(const std::string& path, const std::string& args = "") const {
        return command("curl -s -i " + args + " 'http://127.0.0.1:" + std::to_string(port_) + path + "'");
    }

private:
    TestEnv& env_;
    std::string dir_;
    int port_;
    pid_t pid_ = -1;
};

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
    EXPECT_TRUE(contains(setCookie, "HttpOnly") && contains(setCookie, "SameSite=Lax") && contains(setCookie, "Path=/"));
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

    // Nothing but the programs is served from the CGI folders.
    EXPECT_EQ(status(site.curl("/kx/cgi-bin/config.ini")), 403);
    EXPECT_EQ(status(site.curl("/cgi-bin/config.ini")), 403);

    // Image clean-up goes to the static logout page.
    env.writeFile("site/htdocs/kx/excelfiles/erik_UserGantt_1.jpg", "x");
    r = site.curl("/kx/cgi-bin/KX_ImageSweep.exe?ImageType=UserGantt", "-L -b '" + cookie + "'");
    EXPECT_FALSE(env.fileExists("site/htdocs/kx/excelfiles/erik_UserGantt_1.jpg"));
    EXPECT_TRUE(contains(r, "You are logged out")) << r;

    // Log out: the session row goes, and the old cookie is sent to log in again.
    std::string key = cookie.substr(10);
    r = site.curl("/kx/cgi-bin/KX_SignOff.exe", "-b '" + cookie + "'");
    EXPECT_TRUE(contains(r, "Du \xE4r utloggad")) << r;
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
    std::string image = site.curl("/kx/excelfiles/" + name);
    EXPECT_EQ(status(image), 200);
    EXPECT_EQ(header(image, "Content-Type"), "image/jpeg");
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
