// SQL error log and logfile.log. Each entry is one open-append-close.
#include "Log.h"
#include "CFile.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <unistd.h>

#include "Config.h"
#include "Db.h"
#include "RequestScope.h"

namespace {
// The user's names for the log lines of this request.
struct LogNames {
    std::string first, last;
};
LogNames& logNames() { return requestLocal<LogNames>(); }

std::string localTimeText() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

long clockTicks() {
    std::clock_t c = std::clock();
    return c < 0 ? 0 : static_cast<long>(c);
}

CFile openWithRetries(const char* file) {
    for (int attempt = 0; attempt < 10; ++attempt) {
        CFile f = openFile(file, "a");
        if (f) return f;
        ::usleep(100 * 1000);
    }
    return nullptr;
}

// The log's own small format language: one argument per conversion letter.
std::string formatLogMessage(const char* format, va_list ap) {
    std::string out;
    char buf[512];
    for (const char* p = format; *p; ++p) {
        if (*p != '%') {
            out.push_back(*p);
            continue;
        }
        ++p;
        if (!*p) break;
        switch (*p) {
        case 's': case 'S': {
            const char* s = va_arg(ap, const char*);
            out += s ? s : "(null)";
            break;
        }
        case 'c': case 'C':
            out.push_back(static_cast<char>(va_arg(ap, int)));
            break;
        case 'd': case 'D': case 'i': case 'I':
            std::snprintf(buf, sizeof buf, "%d", va_arg(ap, int));
            out += buf;
            break;
        case 'x':
            std::snprintf(buf, sizeof buf, "%x", va_arg(ap, unsigned));
            out += buf;
            break;
        case 'X':
            std::snprintf(buf, sizeof buf, "%X", va_arg(ap, unsigned));
            out += buf;
            break;
        case 'f': case 'F':
            std::snprintf(buf, sizeof buf, "%f", va_arg(ap, double));
            out += buf;
            break;
        default:
            out.push_back(*p);
            break;
        }
    }
    return out;
}

int appendLogLine(const char* file, const std::string& message) {
    if (!file || !*file) return 0;
    CFile f = openWithRetries(file);
    if (!f) return 0;
    long ticks = clockTicks();
    char head[64];
    if (ticks > 99999998)
        std::snprintf(head, sizeof head, "99999999\t");
    else
        std::snprintf(head, sizeof head, "%8ld\t", ticks);
    std::string line = head + localTimeText() + "\t" + message + "\n";
    size_t n = std::fwrite(line.data(), 1, line.size(), f.get());
    return static_cast<int>(n);
}
}  // namespace

void setLogUserNames(std::string_view firstName, std::string_view lastName) {
    logNames().first.assign(firstName);
    logNames().last.assign(lastName);
}

std::string_view sourceFileName(std::string_view path) {
    size_t cut = path.find_last_of("\\/");
    return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

void flattenText(std::string& text) {
    for (char& c : text)
        if (c == '\n' || c == '\t') c = ' ';
}

namespace {
unsigned long g_sqlFailures = 0;
}  // namespace

unsigned long sqlFailureCount() { return g_sqlFailures; }

int logSqlError(std::string_view sourcePath, int line, std::string statement) {
    ++g_sqlFailures;
    std::string dir;
    getProductConfig("LOGDIR", dir);
    std::string path = dir + "KX_sqllog.log";
    CFile f = openFile(path.c_str(), "a");
    if (!f) return 0;
    std::string state, message;
    dbError(state, nullptr, message);
    flattenText(statement);
    flattenText(state);
    flattenText(message);
    std::string entry = localTimeText() + "\t" + std::string(sourceFileName(sourcePath)) + "  line:" +
                        std::to_string(line) + "  user:" + logNames().first + " " + logNames().last + "\n";
    if (!message.empty()) entry += "\t\t\t" + state + ": " + message + "\n";
    entry += "\t\t\t" + statement + " \n\n";
    std::fwrite(entry.data(), 1, entry.size(), f.get());
    return 1;
}

int writeLog(const char* file, const char* format, ...) {
    if (!file || !*file) return 0;
    va_list ap;
    va_start(ap, format);
    std::string message = formatLogMessage(format, ap);
    va_end(ap);
    return appendLogLine(file, message);
}

int logLine(const char* file, std::string_view sourcePath, int line, std::string_view text) {
    std::string message = std::to_string(clockTicks()) + "\t" + std::string(sourcePath) + " ( " +
                          std::to_string(line) + " ): " + std::string(text);
    return appendLogLine(file, message) > 0 ? 1 : 0;
}
