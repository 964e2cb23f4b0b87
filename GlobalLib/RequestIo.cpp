// Request body and answer streams: file descriptors 0 and 1, or FastCGI.
#include "RequestIo.h"

#include <cerrno>
#include <fcgiapp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {
FCGX_Stream* g_in = nullptr;
FCGX_Stream* g_out = nullptr;
int g_fd = -1;         // the connection to the web server
int g_requestId = 0;   // the FastCGI request the answer belongs to
bool g_failed = false;  // a write to the connection failed

// FastCGI's answer record: version 1, type 6 (standard output), the request
// id and the content length, both big-endian; no padding.
constexpr size_t kRecordContent = 65528;  // the largest multiple of 8 a record holds
constexpr size_t kRecordsPerWrite = 32;
// Answers from this size on go straight to the connection as full records;
// smaller ones through the library's stream buffer.
constexpr size_t kDirectFrom = 16 * 1024;

bool writeVector(iovec* v, int count) {
    while (count > 0) {
        ssize_t n = ::writev(g_fd, v, count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        auto done = static_cast<size_t>(n);
        while (count > 0 && done >= v->iov_len) {
            done -= v->iov_len;
            ++v;
            --count;
        }
        if (count > 0) {
            v->iov_base = static_cast<char*>(v->iov_base) + done;
            v->iov_len -= done;
        }
    }
    return true;
}

// Writes data as standard-output records of the current request, many
// records a system call, after what the library's stream still holds.
bool writeRecords(const char* data, size_t size) {
    if (g_failed || FCGX_FFlush(g_out) != 0) return false;
    unsigned char headers[kRecordsPerWrite][8];
    iovec v[2 * kRecordsPerWrite];
    while (size > 0) {
        int count = 0;
        for (size_t r = 0; r < kRecordsPerWrite && size > 0; ++r) {
            size_t len = size < kRecordContent ? size : kRecordContent;
            unsigned char* h = headers[r];
            h[0] = 1;
            h[1] = 6;
            h[2] = static_cast<unsigned char>(g_requestId >> 8);
            h[3] = static_cast<unsigned char>(g_requestId);
            h[4] = static_cast<unsigned char>(len >> 8);
            h[5] = static_cast<unsigned char>(len);
            h[6] = 0;
            h[7] = 0;
            v[count++] = {h, 8};
            v[count++] = {const_cast<char*>(data), len};
            data += len;
            size -= len;
        }
        if (!writeVector(v, count)) {
            g_failed = true;
            return false;
        }
    }
    return true;
}
}  // namespace

void setRequestStreams(void* in, void* out, int fd, int requestId) {
    g_in = static_cast<FCGX_Stream*>(in);
    g_out = static_cast<FCGX_Stream*>(out);
    g_fd = fd;
    g_requestId = requestId;
    g_failed = false;
}

ssize_t requestRead(char* buffer, size_t size) {
    if (g_in) {
        int n = FCGX_GetStr(buffer, static_cast<int>(size), g_in);
        return n < 0 ? -1 : n;
    }
    for (;;) {
        ssize_t n = ::read(STDIN_FILENO, buffer, size);
        if (n >= 0 || errno != EINTR) return n;
    }
}

bool requestWrite(const char* data, size_t size) {
    if (g_out) {
        if (g_failed) return false;
        if (size >= kDirectFrom && g_fd >= 0) return writeRecords(data, size);
        while (size > 0) {
            int chunk = size > 1 << 20 ? 1 << 20 : static_cast<int>(size);
            if (FCGX_PutStr(data, chunk, g_out) != chunk) return false;
            data += chunk;
            size -= static_cast<size_t>(chunk);
        }
        return true;
    }
    while (size > 0) {
        ssize_t n = ::write(STDOUT_FILENO, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;  // the web server went away
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool requestClientGone() {
    if (g_fd < 0) return false;
    pollfd p{g_fd, POLLRDHUP, 0};
    if (::poll(&p, 1, 0) != 1) return false;
    if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) return true;
    // The web server closing a unix socket gives POLLHUP; POLLRDHUP alone
    // there is only its half-close after the request was sent. Over TCP a
    // closed connection shows as POLLRDHUP.
    if (!(p.revents & POLLRDHUP)) return false;
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getsockname(g_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return false;
    return address.ss_family != AF_UNIX;
}
