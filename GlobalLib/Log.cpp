// SQL error log and logfile.log. Each entry is one open-append-close, in the
// site's log folder (LOGDIR); a log that cannot be opened costs that one
// failed open and is reported once to the server's error log (stderr).
#include "Log.h"
#include "CFile.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <set>
#include <utility>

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

// Where a log named by its plain file name ("logfile.log") lives: the
// configured log folder; a path is taken as it is.
std::string logPath(std::string_view file) {
    if (file.find('/') != std::string_view::npos) return std::string(file);
    std::string dir;
    getProductConfig("LOGDIR", dir);
    return dir + std::string(file);
}

// Tells the server's error log once per process and file that a log cannot
// be written; the lines themselves are dropped. (Process state on purpose:
// a worker reports once, not once per request.)
void reportUnwritable(const std::string& path, int error) {
    static std::set<std::string> reported;
    if (!reported.insert(path).second) return;
    std::fprintf(stderr, "kx: cannot write the log %s: %s\n", path.c_str(), std::strerror(error));
    std::fflush(stderr);
}

CFile openLog(const std::string& path) {
    CFile f = openFile(path.c_str(), "a");
    if (!f) reportUnwritable(path, errno);
    return f;
}

// Writes the entry whole; a failed write is reported like a failed open.
bool writeEntry(CFile f, const std::string& path, const std::string& entry) {
    errno = 0;
    bool ok = std::fwrite(entry.data(), 1, entry.size(), f.get()) == entry.size();
    int error = errno;
    ok = std::fclose(f.release()) == 0 && ok;
    if (!ok) reportUnwritable(path, error ? error : errno);
    return ok;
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
    const std::string path = logPath(file);
    CFile f = openLog(path);
    if (!f) return 0;
    long ticks = clockTicks();
    char head[64];
    if (ticks > 99999998)
        std::snprintf(head, sizeof head, "99999999\t");
    else
        std::snprintf(head, sizeof head, "%8ld\t", ticks);
    std::string line = head + localTimeText() + "\t" + message + "\n";
    return writeEntry(std::move(f), path, line) ? static_cast<int>(line.size()) : 0;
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
    const std::string path = logPath("KX_sqllog.log");
    CFile f = openLog(path);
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
    return writeEntry(std::move(f), path, entry) ? 1 : 0;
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
