// A site laid out by scripts/site-conf.sh and served by lighttpd on a free
// port, for the end-to-end tests, with raw socket and curl helpers.
#pragma once
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "TestServers.h"
#include "TestSupport.h"

namespace kxe2e {
using namespace kxtest;
namespace fs = std::filesystem;

inline std::string command(const std::string& cmd, int* status = nullptr) {
    std::FILE* p = ::popen(cmd.c_str(), "r");
    std::string out;
    char buf[4096];
    size_t n;
    while (p && (n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    int s = p ? ::pclose(p) : -1;
    if (status) *status = s;
    return out;
}

inline bool answers(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

// Sends raw bytes and reads the answer until the server closes or timeout
// seconds pass without a byte.
inline std::string rawRequest(int port, const std::string& bytes, int timeout) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string out;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size())) {
        timeval tv{timeout, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        char buf[4096];
        ssize_t n;
        while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) out.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return out;
}

// A status line and headers of a curl -i answer.
inline std::string header(const std::string& response, const std::string& name) {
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
inline int status(const std::string& response) { return response.size() > 12 ? std::atoi(response.c_str() + 9) : 0; }

class Site {
public:
    // setting: a "name = value" line that replaces the one of that name in
    // the configuration site-conf.sh writes. requestMax: the REQUEST_MAX_SIZE
    // of the kx program folder.
    explicit Site(TestEnv& env, const std::string& setting = "", long long requestMax = 100000)
        : env_(env), dir_(env.path("site")), port_(freePort()) {
        std::string conf = command(sourceDir() + "/scripts/site-conf.sh '" + dir_ + "' " + std::to_string(port_) +
                                   " '" + std::string(KX_BUILD_DIR) + "'");
        if (!setting.empty()) {
            size_t at = conf.find("\n" + setting.substr(0, setting.find(" = ") + 3));
            if (at == std::string::npos) ADD_FAILURE() << "no such setting: " << setting;
            else conf.replace(at + 1, conf.find('\n', at + 1) - at - 1, setting);
        }
        std::ofstream(dir_ + "/lighttpd.conf") << conf;
        fs::copy_file(env.path("odbc.ini"), dir_ + "/etc/odbc.ini", fs::copy_options::overwrite_existing);
        std::string config = "SERVER kxtest\nLOGIN postgres\nPWD x\nDEFAULTLANGUAGE EN\nMALLPATH " + sourceDir() +
                             "/www/templates/\nHELPDIR " + sourceDir() + "/www/help/\nLOGDIR " + dir_ +
                             "/log/\nEXCELPATH " + dir_ + "/export/\nDocumentPath " + dir_ + "/docs/\n";
        if (const char* u = std::getenv("PGUSER")) config.replace(config.find("postgres"), 8, u);
        for (const char* cgi : {"/htdocs/kx/cgi-bin/config.ini", "/htdocs/cgi-bin/config.ini"})
            std::ofstream(dir_ + cgi) << config;
        fs::create_directories(dir_ + "/upload");
        fs::create_directories(dir_ + "/docs");
        std::ofstream(dir_ + "/htdocs/kx/cgi-bin/CgiUpload.ini")
            << "UPLOAD_PATH " << dir_ << "/upload/\nREQUEST_MAX_SIZE " << requestMax << "\n";
        const pid_t parent = ::getpid();
        pid_ = ::fork();
        if (pid_ == 0) {
            endWithParent(parent);
            // The server's own standard error, which its workers share.
            int err = ::open((dir_ + "/log/stderr.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            if (err >= 0) ::dup2(err, 2);
            std::string c = dir_ + "/lighttpd.conf";
            ::execlp("lighttpd", "lighttpd", "-D", "-f", c.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // Up to a minute: a loaded two-core machine may take that long.
        for (int i = 0; i < 600 && !answers(port_); ++i) {
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    ~Site() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    bool up() const { return answers(port_); }
    // The pids of the running workers of a program (NAME.exe): children of
    // the server.
    std::vector<pid_t> workers(const std::string& program) const {
        std::vector<pid_t> found;
        std::ifstream children("/proc/" + std::to_string(pid_) + "/task/" + std::to_string(pid_) + "/children");
        pid_t child;
        while (children >> child) {
            std::ifstream cmdline("/proc/" + std::to_string(child) + "/cmdline");
            std::string argv0;
            std::getline(cmdline, argv0, '\0');
            if (argv0.ends_with("/" + program)) found.push_back(child);
        }
        return found;
    }
    std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
    int port() const { return port_; }
    const std::string& dir() const { return dir_; }
    // curl -i of a path, with optional extra arguments (cookie, post data).
    std::string curl(const std::string& path, const std::string& args = "", int* exit = nullptr) const {
        return command("curl -s -i " + args + " 'http://127.0.0.1:" + std::to_string(port_) + path + "'", exit);
    }

private:
    TestEnv& env_;
    std::string dir_;
    int port_;
    pid_t pid_ = -1;
};
}  // namespace kxe2e
