// Buffered writer on standard output.
#include "FileBody.h"
#include "Output.h"
#include "OutputRaw.h"

#include <cstdarg>
#include <cstdio>

#include "RequestIo.h"

namespace {
std::string g_buffer;
bool g_capture = false;
// Part of this answer has gone out: its length is no longer known.
bool g_started = false;
// An answer up to this size is held whole and sent with its length, so
// that a client can tell a cut one (a worker that died) from a whole one;
// a larger answer goes out in pieces of this size (chunked by the server).
constexpr size_t kFlushAt = 16 * 1024 * 1024;

void writeAll(const char* data, size_t len) {
    requestWrite(data, len);  // a client that went away gets nothing more
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

// Where the CGI header of a whole answer ends (the offset of its empty
// line) and its body starts; false when there is no header to add a length
// to, or it names one already.
bool headerEnd(std::string_view answer, size_t& end, size_t& body) {
    size_t line = 0;
    while (line < answer.size()) {
        size_t nl = answer.find('\n', line);
        if (nl == std::string_view::npos) return false;
        size_t len = nl - line;
        if (len > 0 && answer[nl - 1] == '\r') --len;
        if (len == 0) {
            end = line;
            body = nl + 1;
            return line > 0;
        }
        if (startsWithNoCase(answer.substr(line, len), "content-length:")) return false;
        line = nl + 1;
    }
    return false;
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

void outRaw(std::string_view text) {
    g_buffer.append(text);
    maybeFlush();
}

void outRawChar(char c) {
    g_buffer.push_back(c);
    maybeFlush();
}

void outFileBody(std::string_view bytes) { outRaw(bytes); }

void outWrite(Literal text) { outRaw(text.text); }

void outChar(LiteralChar c) { outRawChar(c.c); }

void outNumbers(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    g_buffer += vformat(format, ap);
    va_end(ap);
    maybeFlush();
}

void outFlush() {
    if (g_capture) return;
    if (!g_buffer.empty()) g_started = true;
    writeAll(g_buffer.data(), g_buffer.size());
    g_buffer.clear();
}

void outFinish() {
    if (g_capture) return;
    size_t end = 0, body = 0;
    if (!g_started && headerEnd(g_buffer, end, body)) {
        // The header with its length, then the rest from the empty line on
        // (no copy of a large body).
        std::string head(g_buffer, 0, end);
        head += "Content-Length: " + std::to_string(g_buffer.size() - body);
        head += g_buffer[body - 2] == '\r' ? "\r\n" : "\n";
        g_started = true;
        writeAll(head.data(), head.size());
        writeAll(g_buffer.data() + end, g_buffer.size() - end);
        g_buffer.clear();
        return;
    }
    outFlush();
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
    g_started = false;
}

bool outDiscard(std::string* discarded) {
    if (discarded) *discarded = std::move(g_buffer);
    g_buffer.clear();
    return !g_started;
}

std::string strPrintf(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    std::string s = vformat(format, ap);
    va_end(ap);
    return s;
}
