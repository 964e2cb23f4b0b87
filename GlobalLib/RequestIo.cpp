// Request body and answer streams: file descriptors 0 and 1, or FastCGI.
#include "RequestIo.h"

#include <cerrno>
#include <fcgiapp.h>
#include <unistd.h>

namespace {
FCGX_Stream* g_in = nullptr;
FCGX_Stream* g_out = nullptr;
}  // namespace

void setRequestStreams(void* in, void* out) {
    g_in = static_cast<FCGX_Stream*>(in);
    g_out = static_cast<FCGX_Stream*>(out);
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
