// The site benchmark's HTTP client: times pages, measures throughput under
// concurrent clients and runs parallel time saves against a running site,
// appending its figures to a results file; "report" prints the table of a
// results file with the target ratios. run.sh starts the sites and calls it.
//
//   kx_bench_site pages PORT TAG USER PASSWORD PROJECTID DATE RESULTS [REPEATS]
//   kx_bench_site throughput PORT TAG USER PASSWORD DATE RESULTS [SECONDS]
//   kx_bench_site saves PORT TAG TARGETS DATE COUNT RESULTS
//   kx_bench_site flood PORT TAG USER PASSWORD PROJECTID CLIENTS RESULTS
//   kx_bench_site report RESULTS
//
// TAG is "MODE/SET" (cgi/demo, worker/large, ...). TARGETS is a file of
// lines "user password projectId phaseId partId". A results line is
// "TAG<TAB>NAME<TAB>VALUE".
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Set once in main before any command runs; every request connects to this port on the loopback
// address.
int g_port = 0;

// Status 0 means no HTTP answer was read: the socket or connect failed, or the reply lacked a
// status line or the end of its headers.
struct Response {
    int status = 0;
    std::string headers;
    std::string body;
    bool ok() const { return status == 200; }
};

// One request on a new connection (as a browser's first request), read to
// the end.
Response request(const std::string& method, const std::string& path, const std::string& cookie = "",
                 const std::string& body = "") {
    // The request is HTTP/1.0 without keep-alive, so the server closes the connection after
    // answering and reading until recv returns 0 gets the whole answer.
    Response r;
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return r;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(g_port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return r;
    }
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::string origin = "http://127.0.0.1:" + std::to_string(g_port);
    std::string req = method + " " + path + " HTTP/1.0\r\nHost: 127.0.0.1:" + std::to_string(g_port) +
                      "\r\nUser-Agent: kx_bench_site\r\n";
    if (!cookie.empty()) req += "Cookie: " + cookie + "\r\n";
    // POST carries an Origin equal to the site's own address and a form content type; GET sends no
    // body.
    if (method == "POST") {
        req += "Origin: " + origin + "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
               std::to_string(body.size()) + "\r\n";
    }
    // The blank line ends the headers; the body follows as is.
    req += "\r\n" + body;
    size_t sent = 0;
    while (sent < req.size()) {
        // MSG_NOSIGNAL turns a peer that has closed into an error instead of SIGPIPE; short sends
        // loop, and on an error sending stops but the answer is still read.
        ssize_t n = ::send(fd, req.data() + sent, req.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
    }
    std::string all;
    char buf[65536];
    ssize_t n;
    while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) all.append(buf, static_cast<size_t>(n));
    ::close(fd);
    size_t end = all.find("\r\n\r\n");
    // The status is the number after the first space of the status line: "HTTP/1.1 302 Found"
    // gives 302.
    if (end == std::string::npos || all.compare(0, 5, "HTTP/") != 0) return r;
    r.headers = all.substr(0, end);
    r.body = all.substr(end + 4);
    size_t sp = r.headers.find(' ');
    r.status = sp == std::string::npos ? 0 : std::atoi(r.headers.c_str() + sp + 1);
    return r;
}

// Keeps letters, digits, '-', '_' and '.', and writes every other byte as '%' plus two upper-case
// hex digits, so '/' becomes "%2F" and a space "%20", never '+'.
std::string urlEncode(const std::string& s) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.') out.push_back(static_cast<char>(c));
        else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

// Logs in through the login page; the session cookie, or "" on failure.
std::string login(const std::string& user, const std::string& password) {
    Response r = request("POST", "/cgi-bin/ELQ_Login.exe", "",
                         "UserName=" + urlEncode(user) + "&PassWord=" + urlEncode(password) + "&Caller=KX_Info.exe");
    std::istringstream in(r.headers);
    std::string line;
    while (std::getline(in, line)) {
        // Header names are matched case-insensitively; the first cookie named SessionID is
        // returned without its attributes, so "Set-Cookie: SessionID=ab; Path=/" gives
        // "SessionID=ab".
        if (line.size() > 12 && strncasecmp(line.c_str(), "Set-Cookie: ", 12) == 0) {
            std::string c = line.substr(12);
            c = c.substr(0, c.find(';'));
            if (c.rfind("SessionID=", 0) == 0) return c;
        }
    }
    std::fprintf(stderr, "kx_bench_site: login of %s failed (status %d)\n", user.c_str(), r.status);
    return {};
}

// A page answer that is not the page: an error status, a redirect to the
// login, a database failure text.
bool isPage(const Response& r) {
    // A 200 answer still fails when its body holds the database's too-many-clients text or a link
    // back to the login's CheckFailed.
    return r.ok() && r.body.find("too many clients") == std::string::npos &&
           r.body.find("ELQ_Login.exe?CheckFailed") == std::string::npos;
}

double msSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Sorts a copy; an even count averages the middle two, so {4, 1, 3, 2} gives 2.5, and an empty
// list gives 0.
double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The lock serialises file appends and printing across the save and throughput threads; the file
// is opened in append mode on each call, so figures from several runs build up in it.
std::mutex g_outLock;
void record(const std::string& file, const std::string& tag, const std::string& name, double value) {
    std::lock_guard<std::mutex> hold(g_outLock);
    std::ofstream out(file, std::ios::app);
    out << tag << '\t' << name << '\t' << value << '\n';
    std::printf("%-14s %-28s %10.2f\n", tag.c_str(), name.c_str(), value);
    std::fflush(stdout);
}

// session false sends the page without the cookie.
struct Page {
    std::string name;
    std::string path;
    bool session;
};

// Pages are measured and recorded in this order.
std::vector<Page> pages(const std::string& projectId, const std::string& date) {
    const std::string p = "/kx/cgi-bin/";
    return {
        {"static", "/kx/OVS_StyleSheet.css", false},
        {"KX_Info", p + "KX_Info.exe", true},
        {"KX_Panel", p + "KX_Panel.exe", true},
        {"KX_Browse", p + "KX_Browse.exe", true},
        {"Nurv_Logbook week", p + "Nurv_Logbook.exe?Selection=1&FrameSet=KX&RegDate=" + date, true},
        {"KX_ProjectCard", p + "KX_ProjectCard.exe?ProjectID=" + projectId + "&FrameSet=KX", true},
        {"KX_ProjectOverview", p + "KX_ProjectOverview.exe?ProjectID=" + projectId, true},
        {"KX_BarPlanner Code 1", p + "KX_BarPlanner.exe?ProjectID=" + projectId + "&Code=1&FrameSet=KX", true},
    };
}

// Sends each page repeats + 2 times and records the median of all but the first two; failures
// count every request, warm-ups included.
int cmdPages(const std::string& tag, const std::string& user, const std::string& password,
             const std::string& projectId, const std::string& date, const std::string& results, int repeats) {
    std::string cookie = login(user, password);
    if (cookie.empty()) return 1;
    int failures = 0;
    for (const Page& pg : pages(projectId, date)) {
        std::vector<double> times;
        for (int i = 0; i < repeats + 2; ++i) {
            auto t0 = Clock::now();
            Response r = request("GET", pg.path, pg.session ? cookie : "");
            double ms = msSince(t0);
            if (!isPage(r)) {
                ++failures;
                std::fprintf(stderr, "kx_bench_site: %s answered %d\n", pg.path.c_str(), r.status);
            }
            if (i >= 2) times.push_back(ms);  // two warm-up requests
        }
        record(results, tag, "ms " + pg.name, median(times));
    }
    // Recorded only when some request failed.
    if (failures) record(results, tag, "page failures", failures);
    return 0;
}

// Requests per second of clients that each send one request after the
// other for the given time.
double throughput(const std::string& path, const std::string& cookie, int clients, double seconds, int& failures) {
    // Each client thread loops until stop is set; a request in flight then still completes and is
    // counted. The rate divides good pages by the time up to after the join, so 300 pages in 3.0 s
    // give 100 req/s; failed answers are left out of the rate.
    std::atomic<long> done{0}, failed{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    auto t0 = Clock::now();
    for (int c = 0; c < clients; ++c)
        threads.emplace_back([&] {
            while (!stop.load()) {
                Response r = request("GET", path, cookie);
                if (isPage(r)) ++done;
                else ++failed;
            }
        });
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    stop = true;
    for (auto& t : threads) t.join();
    failures += static_cast<int>(failed.load());
    return static_cast<double>(done.load()) / (msSince(t0) / 1000.0);
}

// Passes "0" as project because only KX_Info and the logbook week are measured, and neither path
// carries the project.
int cmdThroughput(const std::string& tag, const std::string& user, const std::string& password,
                  const std::string& date, const std::string& results, double seconds) {
    std::string cookie = login(user, password);
    if (cookie.empty()) return 1;
    int failures = 0;
    for (const Page& pg : pages("0", date)) {
        if (pg.name != "KX_Info" && pg.name != "Nurv_Logbook week") continue;
        // Four client counts for each of the two pages, each lasting seconds, so the default of 3
        // s takes at least 24 s.
        for (int clients : {1, 8, 32, 64})
            record(results, tag, "req/s " + pg.name + " @" + std::to_string(clients),
                   throughput(pg.path, cookie, clients, seconds, failures));
    }
    // Recorded even when zero, unlike the page failures.
    record(results, tag, "throughput failures", failures);
    return 0;
}

struct Target {
    std::string user, password, projectId, phaseId, partId;
};

// Each target user logs in and saves count time rows, all users at once.
int cmdSaves(const std::string& tag, const std::string& targetsFile, const std::string& date, int count,
             const std::string& results) {
    std::vector<Target> targets;
    std::ifstream in(targetsFile);
    Target t;
    while (in >> t.user >> t.password >> t.projectId >> t.phaseId >> t.partId) targets.push_back(t);
    if (targets.empty()) {
        std::fprintf(stderr, "kx_bench_site: no save targets in %s\n", targetsFile.c_str());
        return 1;
    }
    std::vector<std::string> cookies;
    // A failed login leaves an empty cookie, and that user's saves are still sent, without a
    // cookie.
    for (const Target& x : targets) cookies.push_back(login(x.user, x.password));
    std::atomic<int> failed{0};
    std::vector<double> times;
    std::mutex timesLock;
    std::vector<std::thread> threads;
    auto t0 = Clock::now();
    for (size_t u = 0; u < targets.size(); ++u)
        threads.emplace_back([&, u] {
            const Target& x = targets[u];
            for (int i = 0; i < count; ++i) {
                // The comment carries the tag and the save's index, so each row can be told apart.
                std::string body = "Action=Insert&Registered=1&FrameSet=KX&RegDate=" + date + "&ProjectID=" +
                                   x.projectId + "&PhaseID=" + x.phaseId + "&PartID=" + x.partId +
                                   "&TimeType=0&Hours=0&Minutes=15&Comments=" + urlEncode("kxbench " + tag + " " + std::to_string(i));
                auto s0 = Clock::now();
                Response r = request("POST", "/kx/cgi-bin/Nurv_Logbook.exe", cookies[u], body);
                double ms = msSince(s0);
                // A save fails when the answer is not the page or contains an error class; its
                // time is recorded in either case.
                if (!isPage(r) || r.body.find("class=\"error\"") != std::string::npos) ++failed;
                std::lock_guard<std::mutex> hold(timesLock);
                times.push_back(ms);
            }
        });
    for (auto& th : threads) th.join();
    double total = msSince(t0);
    // Saves sent is targets times count: 10 targets with COUNT 5 give 50.
    record(results, tag, "saves sent", static_cast<double>(targets.size()) * count);
    record(results, tag, "saves failed", failed.load());
    record(results, tag, "ms save (median)", median(times));
    // The rate counts every timed save, failed ones included, over the time until all threads have
    // joined.
    record(results, tag, "saves/s", static_cast<double>(times.size()) / (total / 1000.0));
    return 0;
}

// Many clients at once over many programs: every answer must be the page.
int cmdFlood(const std::string& tag, const std::string& user, const std::string& password,
             const std::string& projectId, int clients, const std::string& results) {
    // Every client sends four requests on one shared session, all clients at once.
    std::string cookie = login(user, password);
    if (cookie.empty()) return 1;
    const std::string p = "/kx/cgi-bin/";
    const std::vector<std::string> paths = {
        p + "KX_Info.exe", p + "KX_Panel.exe", p + "KX_Browse.exe", p + "Nurv_Logbook.exe?Selection=1&FrameSet=KX",
        p + "KX_ProjectCard.exe?ProjectID=" + projectId + "&FrameSet=KX",
        p + "KX_ProjectOverview.exe?ProjectID=" + projectId,
        p + "KX_BarPlanner.exe?ProjectID=" + projectId + "&Code=1&FrameSet=KX", p + "Nurv_Logbook.exe?TimeCounter=1&FrameSet=KX",
        p + "Nurv_Logbook.exe?Registered=1&FrameSet=KX",
        p + "KX_ClientProjects.exe?FrameSet=KX", p + "KX_Guide.exe"};
    std::atomic<int> good{0}, bad{0};
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c)
        threads.emplace_back([&, c] {
            for (int i = 0; i < 4; ++i) {
                // Client c starts at path c modulo the 11 paths and takes four in a row, so client
                // 9 asks for paths 9, 10, 0 and 1.
                const std::string& path = paths[static_cast<size_t>(c + i) % paths.size()];
                Response r = request("GET", path, cookie);
                // Looser than isPage: only the status and the too-many-clients text are checked,
                // so a redirect to the login counts as a good page.
                if (r.status == 200 && r.body.find("too many clients") == std::string::npos) ++good;
                else ++bad;
            }
        });
    for (auto& t : threads) t.join();
    record(results, tag, "flood " + std::to_string(clients) + " clients: pages", good.load());
    record(results, tag, "flood " + std::to_string(clients) + " clients: failures", bad.load());
    return 0;
}

// --- report -----------------------------------------------------------------

int cmdReport(const std::string& results) {
    // Rows are figure names in order of first appearance, columns are tags; a later line for the
    // same name and tag overwrites the earlier value.
    std::ifstream in(results);
    std::map<std::string, std::map<std::string, double>> v;  // name -> tag -> value
    std::vector<std::string> names;
    std::string line;
    while (std::getline(in, line)) {
        // The tag is before the first tab, the value after the last, the name between; lines with
        // fewer than two tabs are skipped.
        size_t a = line.find('\t'), b = line.rfind('\t');
        if (a == std::string::npos || a == b) continue;
        std::string tag = line.substr(0, a), name = line.substr(a + 1, b - a - 1);
        if (!v.count(name)) names.push_back(name);
        v[name][tag] = std::atof(line.c_str() + b + 1);
    }
    // Only these four tags become columns; figures of any other tag are still checked for faults
    // below.
    const std::vector<std::string> tags = {"cgi/demo", "worker/demo", "cgi/large", "worker/large"};
    auto has = [&](const std::string& n, const std::string& t) { return v.count(n) && v[n].count(t); };
    // Prints "-" where a figure is missing for that tag.
    auto cell = [&](const std::string& n, const std::string& t) {
        char b[32];
        if (has(n, t)) std::snprintf(b, sizeof b, "%10.1f", v[n][t]);
        else std::snprintf(b, sizeof b, "%10s", "-");
        return std::string(b);
    };
    std::printf("\n%-34s", "figure");
    for (const auto& t : tags) std::printf("%14s", t.c_str());
    std::printf("\n");
    for (const auto& n : names) {
        std::printf("%-34s", n.c_str());
        for (const auto& t : tags) std::printf("    %s", cell(n, t).c_str());
        std::printf("\n");
    }
    // Targets: worker pages <= 0.35x CGI and <= static + 20 ms; throughput
    // at 32 clients >= 3x CGI.
    std::printf("\ntargets (worker against CGI, same data set)\n");
    bool any = false, all = true;
    for (const std::string set : {"demo", "large"}) {
        std::string c = "cgi/" + set, w = "worker/" + set;
        for (const auto& n : names) {
            // Page times other than the static file and the save median, present in both modes of
            // the set.
            if (n.rfind("ms ", 0) == 0 && n != "ms static" && n != "ms save (median)" && has(n, c) && has(n, w)) {
                double ratio = v[n][w] / v[n][c];
                // When the worker's static time is missing overStatic is 0 and only the ratio
                // decides; worker 30 ms, CGI 100 ms and static 5 ms give 0.30x but 25 ms over
                // static, so MISSED.
                double overStatic = has("ms static", w) ? v[n][w] - v["ms static"][w] : 0;
                bool pass = ratio <= 0.35 && overStatic <= 20;
                any = true;
                all = all && pass;
                std::printf("  %-6s %-30s %5.2fx CGI (<= 0.35)  static + %6.1f ms (<= 20)  %s\n", set.c_str(),
                            n.substr(3).c_str(), ratio, overStatic, pass ? "met" : "MISSED");
            }
            // Throughput figures taken at 32 clients, in both modes of the set.
            if (n.rfind("req/s ", 0) == 0 && n.size() > 3 && n.compare(n.size() - 3, 3, "@32") == 0 && has(n, c) &&
                has(n, w)) {
                double ratio = v[n][w] / v[n][c];
                any = true;
                all = all && ratio >= 3;
                std::printf("  %-6s %-30s %5.2fx CGI (>= 3)  %s\n", set.c_str(), n.substr(6).c_str(), ratio,
                            ratio >= 3 ? "met" : "MISSED");
            }
        }
    }
    // any stays false when no figure exists in both modes.
    if (!any) std::printf("  (no worker-mode figures: the targets compare both modes)\n");
    else std::printf("  %s\n", all ? "all targets met" : "some targets missed");

    // Faults, as against figures: a failed page or save, rows lost or doubled.
    int faults = 0;
    for (const auto& n : names)
        for (const auto& [tag, value] : v[n]) {
            // Any name containing "failures", "saves failed" and "saves: duplicate positions" is a
            // fault as soon as its value is above zero.
            bool failure = n.find("failures") != std::string::npos || n == "saves failed" ||
                           n == "saves: duplicate positions";
            if (failure && value > 0) {
                std::printf("FAULT %s: %s %g\n", tag.c_str(), n.c_str(), value);
                ++faults;
            }
            // The most database connections seen in a flood must not exceed the number allowed for
            // the same tag; this is checked only when both figures are in the file.
            if (n == "flood: most database connections" && has("database connections allowed", tag) &&
                value > v["database connections allowed"][tag]) {
                std::printf("FAULT %s: %g database connections, %g allowed\n", tag.c_str(), value,
                            v["database connections allowed"][tag]);
                ++faults;
            }
            // Rows stored must equal saves sent for the same tag; a missing saves-sent figure is a
            // fault too.
            if (n == "saves: rows stored" && (!has("saves sent", tag) || value != v["saves sent"][tag])) {
                std::printf("FAULT %s: %g rows stored of %g saves\n", tag.c_str(), value,
                            has("saves sent", tag) ? v["saves sent"][tag] : 0.0);
                ++faults;
            }
        }
    // The exit status is 1 when any fault was printed, so run.sh can tell faults from missed
    // targets.
    return faults ? 1 : 0;
}

// Exits with status 2 for any unknown command or wrong argument count.
[[noreturn]] void usage() {
    std::fprintf(stderr,
                 "usage: kx_bench_site pages PORT TAG USER PASSWORD PROJECTID DATE RESULTS [REPEATS]\n"
                 "       kx_bench_site throughput PORT TAG USER PASSWORD DATE RESULTS [SECONDS]\n"
                 "       kx_bench_site saves PORT TAG TARGETS DATE COUNT RESULTS\n"
                 "       kx_bench_site flood PORT TAG USER PASSWORD PROJECTID CLIENTS RESULTS\n"
                 "       kx_bench_site report RESULTS\n");
    std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> a(argv + 1, argv + argc);
    if (a.empty()) usage();
    // report needs no port, so it is checked before a[1] is read as one.
    if (a[0] == "report" && a.size() == 2) return cmdReport(a[1]);
    if (a.size() < 2) usage();
    // A non-numeric port parses as 0.
    g_port = std::atoi(a[1].c_str());
    // REPEATS defaults to 20 and is raised to at least 1.
    if (a[0] == "pages" && (a.size() == 8 || a.size() == 9))
        return cmdPages(a[2], a[3], a[4], a[5], a[6], a[7], a.size() == 9 ? std::max(1, std::atoi(a[8].c_str())) : 20);
    // SECONDS defaults to 3.0.
    if (a[0] == "throughput" && (a.size() == 7 || a.size() == 8))
        return cmdThroughput(a[2], a[3], a[4], a[5], a[6], a.size() == 8 ? std::atof(a[7].c_str()) : 3.0);
    if (a[0] == "saves" && a.size() == 7) return cmdSaves(a[2], a[3], a[4], std::atoi(a[5].c_str()), a[6]);
    if (a[0] == "flood" && a.size() == 8) return cmdFlood(a[2], a[3], a[4], a[5], std::atoi(a[6].c_str()), a[7]);
    // Reached for any other command or argument count.
    usage();
}
