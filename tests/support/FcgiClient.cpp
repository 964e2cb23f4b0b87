// The FastCGI test client: record framing of the responder role.
#include "FcgiClient.h"
#include "TestServers.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <malloc.h>
#include <mutex>
#include <filesystem>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace kxtest {
namespace {
enum : unsigned char {
    kBeginRequest = 1,
    kEndRequest = 3,
    kParams = 4,
    kStdin = 5,
    kStdout = 6,
    kStderr = 7,
};

bool writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool readAll(int fd, char* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::read(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

void appendRecord(std::string& out, unsigned char type, std::string_view content) {
    unsigned char header[8] = {1, type, 0, 1, static_cast<unsigned char>(content.size() >> 8),
                               static_cast<unsigned char>(content.size() & 0xff), 0, 0};
    out.append(reinterpret_cast<char*>(header), 8);
    out.append(content);
}

// A stream's records: content in pieces of at most 65535 bytes, then the
// empty record that ends it.
void appendStream(std::string& out, unsigned char type, std::string_view content) {
    while (!content.empty()) {
        size_t n = content.size() > 65535 ? 65535 : content.size();
        appendRecord(out, type, content.substr(0, n));
        content.remove_prefix(n);
    }
    appendRecord(out, type, {});
}

void appendLength(std::string& out, size_t n) {
    if (n < 128) {
        out.push_back(static_cast<char>(n));
    } else {
        out.push_back(static_cast<char>(((n >> 24) & 0x7f) | 0x80));
        out.push_back(static_cast<char>((n >> 16) & 0xff));
        out.push_back(static_cast<char>((n >> 8) & 0xff));
        out.push_back(static_cast<char>(n & 0xff));
    }
}
}  // namespace

FcgiWorker::FcgiWorker(const std::string& executable, const std::string& workDir,
                       const std::map<std::string, std::string>& env) {
    // The client keeps the memory of one answer for the next, as a web
    // server keeps its buffers: a large answer is timed by its transport,
    // not by the kernel handing this process fresh pages for every one.
    static std::once_flag keep;
    std::call_once(keep, [] {
        ::mallopt(M_MMAP_MAX, 0);
        ::mallopt(M_TRIM_THRESHOLD, 1 << 30);
    });
    char tmpl[] = "/tmp/kxfcgiXXXXXX";
    if (!::mkdtemp(tmpl)) return;
    dir_ = tmpl;
    socketPath_ = dir_ + "/socket";
    int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (listener < 0) return;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, socketPath_.c_str(), sizeof addr.sun_path - 1);
    if (::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener, 16) != 0) {
        ::close(listener);
        return;
    }
    std::vector<std::string> strings;
    for (const auto& [k, v] : env) strings.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (auto& s : strings) envp.push_back(s.data());
    envp.push_back(nullptr);
    const pid_t parent = ::getpid();
    pid_t pid = ::fork();
    if (pid == 0) {
        kxtest::endWithParent(parent);
        ::dup2(listener, 0);
        if (listener != 0) ::close(listener);
        int devnull = ::open("/dev/null", O_WRONLY);
        if (devnull >= 0) ::dup2(devnull, 1);
        if (::chdir(workDir.c_str()) != 0) ::_exit(126);
        char* argv[] = {const_cast<char*>(executable.c_str()), nullptr};
        ::execve(executable.c_str(), argv, envp.data());
        ::_exit(127);
    }
    ::close(listener);
    pid_ = pid;
}

int FcgiWorker::stop() {
    if (pid_ <= 0) return -1;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
}

FcgiWorker::~FcgiWorker() {
    stop();
    if (!dir_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
}

bool FcgiWorker::alive() {
    if (pid_ <= 0) return false;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
    }
    return true;
}

int FcgiWorker::send(const std::map<std::string, std::string>& params, const std::string& body) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, socketPath_.c_str(), sizeof addr.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    std::string out;
    const unsigned char begin[8] = {0, 1 /* responder */, 0 /* close after */, 0, 0, 0, 0, 0};
    appendRecord(out, kBeginRequest, std::string_view(reinterpret_cast<const char*>(begin), 8));
    std::string pairs;
    for (const auto& [k, v] : params) {
        appendLength(pairs, k.size());
        appendLength(pairs, v.size());
        pairs += k;
        pairs += v;
    }
    appendStream(out, kParams, pairs);
    appendStream(out, kStdin, body);
    // The program may answer before it read the whole body: a failed send of
    // the rest is no error as long as the answer comes.
    writeAll(fd, out.data(), out.size());
    return fd;
}

bool FcgiWorker::sendAndLeave(const std::map<std::string, std::string>& params, const std::string& body) {
    int fd = send(params, body);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

bool FcgiWorker::request(const std::map<std::string, std::string>& params, const std::string& body,
                         std::string& output, int& status) {
    output.clear();
    output.reserve(lastAnswer_);  // room for an answer as large as the last one
    status = -1;
    if (!alive()) return false;
    int fd = send(params, body);
    if (fd < 0) return false;
    ::shutdown(fd, SHUT_WR);

    bool ended = false;
    for (;;) {
        unsigned char header[8];
        if (!readAll(fd, reinterpret_cast<char*>(header), 8)) break;
        size_t length = static_cast<size_t>(header[4]) << 8 | header[5];
        size_t padding = header[6];
        if (header[1] == kStdout) {
            // Straight into the answer: large answers are read once.
            size_t at = output.size();
            output.resize(at + length + padding);
            if (!readAll(fd, output.data() + at, length + padding)) break;
            output.resize(at + length);
            continue;
        }
        std::string content(length + padding, '\0');
        if (!readAll(fd, content.data(), content.size())) break;
        content.resize(length);
        if (header[1] == kEndRequest && length >= 4) {
            const auto* c = reinterpret_cast<const unsigned char*>(content.data());
            status = static_cast<int>(static_cast<unsigned>(c[0]) << 24 | c[1] << 16 | c[2] << 8 | c[3]);
            ended = true;
            break;
        }
    }
    ::close(fd);
    lastAnswer_ = output.size();
    return ended;
}

}  // namespace kxtest
