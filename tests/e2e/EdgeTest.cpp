// Hostile clients at the site's edge, through lighttpd as site-conf.sh lays
// it out: slow request bodies and a flood of fields never keep others from
// logging in, a body over a program's limit is refused from its length, the
// server does not name its version, and an answer cut short by a killed
// worker is seen as cut by the client.
#include <chrono>
#include <fcntl.h>
#include <future>

#include "Site.h"

using namespace kxe2e;

namespace {
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

int connectTo(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A client that announces a body and sends one byte of it every gap seconds:
// the seconds until the server closed the connection, or -1 when it was
// still open after limit seconds.
double trickle(int port, const std::string& head, int gap, int limit) {
    int fd = connectTo(port);
    if (fd < 0) return -2;
    auto start = Clock::now();
    bool open = ::send(fd, head.data(), head.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(head.size());
    while (open && secondsSince(start) < limit) {
        // Wait for the next byte's time, watching for the server's close.
        timeval tv{gap, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        char buf[4096];
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) break;
        if (n > 0) continue;  // an answer: the close follows
        open = ::send(fd, "a", 1, MSG_NOSIGNAL) == 1;
    }
    double seconds = secondsSince(start);
    ::close(fd);
    return seconds < limit ? seconds : -1;
}

long residentKb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

std::string userWithPassword(TestEnv& env) {
    std::string hash = command("openssl passwd -6 'Edge pass 1'");
    hash.erase(hash.find_last_not_of("\r\n") + 1);
    env.sql("INSERT INTO ELQ_Users (UserName, PassWord, User_FName, User_LName, Language) VALUES ('edith', '" + hash +
            "', 'Edith', 'E', 'EN');"
            "INSERT INTO KX_Users (UserName, User_Role, Active_Status) VALUES ('edith', 3, 1);");
    return "--data-urlencode 'UserName=edith' --data-urlencode 'PassWord=Edge pass 1'";
}

// Two clients sending their bodies a byte at a time and a flood of empty
// fields take neither of the login's two workers: another user logs in
// promptly all the while. The slow clients are cut off within seconds; the
// flood is refused from its count of fields and the worker keeps no memory
// of it.
TEST(Edge, SlowBodiesAndFieldFloodsDoNotHoldTheLogin) {
    if (command("command -v lighttpd").empty()) GTEST_SKIP() << "lighttpd is not installed";
    TestEnv env("edge_slow");
    const std::string credentials = userWithPassword(env);
    Site site(env);
    ASSERT_TRUE(site.up()) << env.readFile("site/log/lighttpd-error.log");
    auto login = [&] {
        auto start = Clock::now();
        std::string r = site.curl("/cgi-bin/ELQ_Login.exe", credentials + " --data 'Caller=KX_Info.exe'");
        EXPECT_EQ(status(r), 302) << r;
        EXPECT_EQ(header(r, "Set-Cookie").rfind("SessionID=", 0), 0u) << r;
        return secondsSince(start);
    };
    login();  // the workers are up

    const std::string head = "POST /cgi-bin/ELQ_Login.exe HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                             "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 100000\r\n\r\n";
    auto slow1 = std::async(std::launch::async, trickle, site.port(), head, 5, 40);
    auto slow2 = std::async(std::launch::async, trickle, site.port(), head, 5, 40);
    // Headers sent a byte at a time are no better.
    auto slowHead = std::async(std::launch::async, trickle, site.port(), std::string("POST /cgi-bin/ELQ_Login.exe HTTP/1.1\r\nHo"), 5, 40);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    for (int i = 0; i < 3; ++i) EXPECT_LT(login(), 5.0) << "login " << i << " while two bodies trickle in";

    // About 3.5 million empty fields in 10 MB: refused from its length.
    std::vector<pid_t> workers = site.workers("ELQ_Login.exe");
    ASSERT_FALSE(workers.empty());
    std::vector<long> before;
    for (pid_t w : workers) before.push_back(residentKb(w));
    std::string flood;
    flood.reserve(9800000);
    while (flood.size() < 9800000) flood += "a=&";
    env.writeFile("flood.txt", flood);
    auto start = Clock::now();
    std::string r = site.curl("/cgi-bin/ELQ_Login.exe", "-H 'Expect:' --data-binary @" + env.path("flood.txt"));
    EXPECT_EQ(status(r), 413) << r.substr(0, 400);
    EXPECT_LT(secondsSince(start), 5.0);
    // The login's 10,000 fields pass the count and are read (the login form
    // answers); afterwards the workers are as large as before.
    env.writeFile("flood.txt", flood.substr(0, 10000 * 3 - 1));
    r = site.curl("/cgi-bin/ELQ_Login.exe", "-H 'Expect:' --data-binary @" + env.path("flood.txt"));
    EXPECT_EQ(status(r), 200) << r.substr(0, 400);
    // (AddressSanitizer keeps freed memory in its quarantine: there the
    // workers' size says nothing of ours.)
    for (size_t i = 0; i < workers.size() && !kAddressSanitizer; ++i) {
        long after = residentKb(workers[i]);
        EXPECT_LT(after, before[i] + 16 * 1024) << "worker " << workers[i] << ": " << before[i] << " kB before, "
                                                 << after << " kB after";
    }
    EXPECT_LT(login(), 5.0);

    for (auto* slow : {&slow1, &slow2, &slowHead}) {
        double closed = slow->get();
        EXPECT_GT(closed, 0) << "a client sending a byte every 5 s was not cut off";
        EXPECT_LT(closed, 20);
    }
}

// A body over its program's own limit (what the program lists) is refused
// by the server from its length, before it is sent; within the limit it
// reaches the program. Forms take 256 KB, the uploads and the planner the
// folder's REQUEST_MAX_SIZE, the document cabinet up to the site's ceiling
// (it answers uploads over its own limit with its page); nothing else takes
// a body. The server names no version.
TEST(Edge, BodiesOverTheLimitAreRefusedFromTheirLength) {
    if (command("command -v lighttpd").empty()) GTEST_SKIP() << "lighttpd is not installed";
    TestEnv env("edge_limits");
    fs::create_directories(env.path("site/htdocs/cgi-bin"));
    std::ofstream(env.path("site/htdocs/cgi-bin/CgiUpload.ini")) << "REQUEST_MAX_SIZE 200000\n";
    Site site(env, "", 2000000);
    ASSERT_TRUE(site.up()) << env.readFile("site/log/lighttpd-error.log");

    struct Case {
        const char* path;
        long long length;
        bool refused;
    };
    // The login's 256 KB within its folder's 200,000 bytes; the kx folder
    // takes 2,000,000 bytes; KiB round up.
    for (const Case& c : {Case{"/cgi-bin/ELQ_Login.exe", 300000, true}, Case{"/cgi-bin/ELQ_Login.exe", 200000, false},
                          Case{"/kx/cgi-bin/KX_Info.exe", 270000, true}, Case{"/kx/cgi-bin/KX_Info.exe", 250000, false},
                          Case{"/kx/cgi-bin/Nurv_Logbook.exe", 270000, true},
                          Case{"/kx/cgi-bin/elq_chart.exe", 270000, true},
                          Case{"/kx/excelfiles/x.xls", 270000, true},
                          Case{"/kx/cgi-bin/KX_StaffImport.exe", 2100000, true},
                          Case{"/kx/cgi-bin/KX_StaffImport.exe", 1900000, false},
                          Case{"/kx/cgi-bin/KX_BarPlanner.exe", 1900000, false},
                          Case{"/kx/OVS_StyleSheet.css", 2000, true}, Case{"/nosuch.htm", 2000, true},
                          Case{"/kx/cgi-bin/KX_FileCabinet.exe", 3000000, false},
                          Case{"/kx/cgi-bin/KX_FileCabinet.exe", 70000000, true}}) {
        // A refused body is announced but not sent; one within the limit is.
        std::string request = std::string("POST ") + c.path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                              "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                              std::to_string(c.length) + "\r\n\r\na=1&b=";
        if (!c.refused) request.append(static_cast<size_t>(c.length) - 6, 'x');
        auto start = Clock::now();
        std::string r = rawRequest(site.port(), request, 10);
        if (c.refused) {
            EXPECT_EQ(status(r), 413) << c.path << " " << c.length << "\n" << r;
            EXPECT_LT(secondsSince(start), 5.0) << c.path;
        } else {
            EXPECT_NE(status(r), 413) << c.path << " " << c.length << "\n" << r;
            EXPECT_NE(status(r), 0) << c.path << " " << c.length;
        }
    }

    std::string r = site.curl("/cgi-bin/ELQ_Login.exe");
    EXPECT_EQ(status(r), 200);
    EXPECT_FALSE(contains(r, "lighttpd")) << r.substr(0, r.find("\r\n\r\n"));
    // A page held whole carries its length.
    EXPECT_EQ(header(r, "Content-Length"), std::to_string(r.size() - r.find("\r\n\r\n") - 4));
}

// The server itself refuses a body over the program's limit: its client has
// sent most of it and waits, yet nothing of it is in the server's temporary
// folder and the program was never started. A body under the limit, sent
// the same way, is spooled there and then reaches a worker of the program.
TEST(Edge, TheServerRefusesALongBodyWithoutTheProgram) {
    if (command("command -v lighttpd").empty()) GTEST_SKIP() << "lighttpd is not installed";
    TestEnv env("edge_spool");
    Site site(env, "", 2000000);
    ASSERT_TRUE(site.up()) << env.readFile("site/log/lighttpd-error.log");
    const std::string tmp = site.dir() + "/tmp";
    auto head = [](long long length) {
        return "POST /kx/cgi-bin/Nurv_Logbook.exe HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
               "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
               std::to_string(length) + "\r\n\r\n";
    };
    // A client that sends 200 KB of its body and then waits for the answer.
    auto sendPart = [&](long long length) {
        int fd = connectTo(site.port());
        std::string bytes = head(length) + "a=" + std::string(200000, 'x');
        EXPECT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
        return fd;
    };
    auto answer = [](int fd) {
        timeval tv{20, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        std::string out;
        char buf[4096];
        ssize_t n;
        while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) out.append(buf, static_cast<size_t>(n));
        return out;
    };

    int over = sendPart(300000);  // over the form limit of 256 KB
    std::string r = answer(over);
    EXPECT_EQ(status(r), 413) << r;
    EXPECT_TRUE(fs::is_empty(tmp));
    EXPECT_TRUE(site.workers("Nurv_Logbook.exe").empty());
    ::close(over);

    int under = sendPart(250000);
    bool spooled = false;
    for (int i = 0; i < 200 && !spooled; ++i) {
        spooled = !fs::is_empty(tmp);
        if (!spooled) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(spooled) << "the body under the limit is not in " << tmp;
    const std::string rest(250000 - 200002, 'x');
    EXPECT_EQ(::send(under, rest.data(), rest.size(), MSG_NOSIGNAL), static_cast<ssize_t>(rest.size()));
    r = answer(under);
    ::close(under);
    // No session: the program's own answer sends the browser to the login.
    EXPECT_NE(status(r), 413) << r;
    EXPECT_NE(status(r), 0);
    EXPECT_FALSE(site.workers("Nurv_Logbook.exe").empty());

    // The cabinet checks the session before it reads its body, and lighttpd
    // hands it the body as it comes: a post without a session is answered
    // while the rest of its body is still unsent, and nothing is spooled.
    for (int i = 0; i < 100 && !fs::is_empty(tmp); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    int cabinet = connectTo(site.port());
    std::string bytes = "POST /kx/cgi-bin/KX_FileCabinet.exe?Action=InsertContent HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                        "Connection: close\r\nContent-Type: multipart/form-data; boundary=b\r\n"
                        "Content-Length: 1000000\r\n\r\n--b\r\nContent-Disposition: form-data; name=\"File\"; "
                        "filename=\"a.txt\"\r\n\r\n" +
                        std::string(200000, 'x');
    EXPECT_EQ(::send(cabinet, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
    r = answer(cabinet);
    ::close(cabinet);
    EXPECT_TRUE(contains(r, "ELQ_Login.exe")) << r;
    EXPECT_TRUE(fs::is_empty(tmp));
}

// Through the site as it runs: the login takes bodies up to its own limit
// (256 KB, 10,000 fields) and refuses a larger one with 413 while a normal
// login answers; the session key counts from the cookie (or the page
// scripts' posted field), never from the query string.
TEST(Edge, LoginLimitsAndTheSessionKeyOnlyFromTheCookie) {
    if (command("command -v lighttpd").empty()) GTEST_SKIP() << "lighttpd is not installed";
    TestEnv env("edge_login_limits");
    fs::create_directories(env.path("site/htdocs/cgi-bin"));
    std::ofstream(env.path("site/htdocs/cgi-bin/CgiUpload.ini")) << "REQUEST_MAX_SIZE 2000000\n";
    const std::string credentials = userWithPassword(env);
    Site site(env);
    ASSERT_TRUE(site.up()) << env.readFile("site/log/lighttpd-error.log");
    auto post = [&](const std::string& body) {
        env.writeFile("body.txt", body);
        return status(site.curl("/cgi-bin/ELQ_Login.exe", "-H 'Expect:' --data-binary @" + env.path("body.txt")));
    };
    struct Case {
        const char* what;
        std::string body;
        int status;
    };
    const Case cases[] = {
        {"one byte over 256 KB", std::string(256 * 1024 + 1, 'x'), 413},
        {"10,001 fields", [] { std::string b; for (int i = 0; i < 10001; ++i) b += "a=&"; return b; }(), 413},
        {"10,000 fields", [] { std::string b; for (int i = 0; i < 10000; ++i) b += i ? "&a=" : "a="; return b; }(), 200},
    };
    for (const Case& c : cases) EXPECT_EQ(post(c.body), c.status) << c.what;
    std::string r = site.curl("/cgi-bin/ELQ_Login.exe", credentials + " --data 'Caller=KX_Info.exe'");
    ASSERT_EQ(status(r), 302) << r;
    std::string cookie = header(r, "Set-Cookie");
    cookie = cookie.substr(0, cookie.find(';'));
    ASSERT_EQ(cookie.rfind("SessionID=", 0), 0u) << r;

    // The report builder's tables: served with the cookie, refused with the
    // key in the URL (the login page or a redirect to it, never the lines).
    const std::string tables = "/kx/cgi-bin/KX_DataBrowser.exe?Code=4&Wanted=0";
    r = site.curl(tables, "-b '" + cookie + "'");
    EXPECT_EQ(status(r), 200) << r;
    EXPECT_TRUE(contains(r, "$new$")) << r;
    r = site.curl(tables + "&Cookie=" + cookie);
    EXPECT_FALSE(contains(r, "$new$")) << r;
    r = site.curl("/kx/cgi-bin/KX_DataBrowser.exe", "--data 'Code=4&Wanted=0' --data-urlencode 'Cookie=" + cookie + "'");
    EXPECT_TRUE(contains(r, "$new$")) << r;
}

// A worker killed in the middle of a download: the client sees the answer
// cut (fewer bytes than its length), over HTTP/1.1 and HTTP/1.0. The server
// here buffers little of an answer, so the worker is still sending when it
// is killed.
TEST(Edge, DownloadCutByAKilledWorkerIsSeenAsCut) {
    if (command("command -v lighttpd").empty()) GTEST_SKIP() << "lighttpd is not installed";
    TestEnv env("edge_cut", true);
    const std::string cookie = env.login("anna", 3);
    Site site(env, "server.stream-response-body = 2");
    ASSERT_TRUE(site.up()) << env.readFile("site/log/lighttpd-error.log");
    // 256 MB with no blocks on disk.
    const std::string file = site.dir() + "/export/anna_big.xls";
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, 256LL << 20), 0);
    ::close(fd);

    for (const char* version : {"--http1.1", "--http1.0"}) {
        auto download = std::async(std::launch::async, [&] {
            int exit = 0;
            std::string out = site.curl("/kx/excelfiles/anna_big.xls",
                                        std::string(version) + " -b '" + cookie + "' --limit-rate 4M -o /dev/null " +
                                        "-w '%{http_code} %{size_download} %{time_starttransfer}'", &exit);
            return std::make_pair(exit, out);
        });
        // Wait for the download to be under way, then kill its worker.
        std::vector<pid_t> workers;
        for (int i = 0; i < 100 && workers.empty(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            workers = site.workers("KX_ExportFile.exe");
        }
        ASSERT_FALSE(workers.empty()) << version;
        // A loaded machine may take seconds to the first byte; at 4 MB/s the
        // 256 MB take a minute, so the kill still falls in the middle.
        std::this_thread::sleep_for(std::chrono::seconds(8));
        for (pid_t w : workers) ::kill(w, SIGKILL);
        auto [exit, out] = download.get();
        // curl: 18, a transfer closed with bytes outstanding.
        EXPECT_EQ(WEXITSTATUS(exit), 18) << version << ": " << out;
        EXPECT_EQ(out.substr(0, 4), "200 ") << version << "\n" << env.readFile("site/log/lighttpd-error.log");
        EXPECT_LT(std::atoll(out.c_str() + 4), 256LL << 20) << version;
    }
    // The next download is served whole by a new worker.
    std::ofstream(site.dir() + "/export/anna_small.xls") << "small\t1\n";
    std::string r = site.curl("/kx/excelfiles/anna_small.xls", "-b '" + cookie + "'");
    EXPECT_EQ(status(r), 200) << r;
    EXPECT_EQ(header(r, "Content-Length"), "8");
}
}  // namespace
