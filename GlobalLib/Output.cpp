// Buffered writer on standard output.
#include "Output.h"

#include <cstdarg>
#include <cstdio>

#include "RequestIo.h"

namespace {
std::string g_buffer;
bool g_capture = false;
constexpr size_t kFlushAt = 512 * 1024;

void writeAll(const char* data, size_t len) {
    requestWrite(data, len);  // a client that went away gets nothing more
}

void maybeFlush() {
    if (!g_capture && g_buffer.size() >= kFlushAt) outFlush();
}

std::string vformat(const char* format, va_list ap) {
    va_list copy;
    va_copy(copy, ap);
    char small[512];
    int n = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (n < 0) return {};
    if (static_cast<size_t>(n) < sizeof small) return std::string(small, static_cast<size_t>(n));
    std::string big(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(big.data(), big.size(), format, ap);
    big.resize(static_cast<size_t>(n));
    return big;
}
}  // namespace

void outWrite(std::string_view text) {
    g_buffer.append(text);
    maybeFlush();
}

void outChar(char c) {
    g_buffer.push_back(c);
    maybeFlush();
}

void outPrintf(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    g_buffer += vformat(format, ap);
    va_end(ap);
    maybeFlush();
}

void outFlush() {
    if (g_capture) return;
    writeAll(g_buffer.data(), g_buffer.size());
    g_buffer.clear();
}

std::string outTakeBuffer() {
    std::string taken;
    taken.swap(g_buffer);
    return taken;
}

void outCapture(bool on) { g_capture = on; }

void outReset() {
    g_buffer.clear();
    g_buffer.shrink_to_fit();
    g_capture = false;
}

std::string strPrintf(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    std::string s = vformat(format, ap);
    va_end(ap);
    return s;
}
