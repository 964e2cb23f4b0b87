// Test support implementation: psql for fixtures, fork/exec for programs.
#include "TestSupport.h"

#include "FcgiClient.h"

#include <gtest/gtest.h>

#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <mutex>
#include <fstream>
#include <random>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace kxtest {

std::string sourceDir() { return KX_SOURCE_DIR; }
std::string cgiDir() { return KX_CGI_DIR; }
std::string testBinDir() { return KX_TEST_BIN_DIR; }

namespace {
std::string envOr(const char* name, const char* fallback) {
    const char* v = std::getenv(name);
    return (v && *v) ? v : fallback;
}

std::string shellQuote(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        if (c == '\'') q += "'\\''";
        else q.push_back(c);
    }
    return q + "'";
}

// Runs psql with the statements on standard input; returns its output.
std::string psql(const std::string& db, const std::string& statements, bool tuplesOnly, int& status) {
    char tmpl[] = "/tmp/kxsqlXXXXXX";
    int fd = mkstemp(tmpl);
    if (fd < 0) { status = -1; return {}; }
    if (::write(fd, statements.data(), statements.size()) < 0) { /* reported by psql */ }
    ::close(fd);
    std::string cmd = "PGCLIENTENCODING=UTF8 psql -X -q -v ON_ERROR_STOP=1 " + std::string(tuplesOnly ? "-A -t -F '|' " : "") +
                      "-d " + shellQuote(db) + " -f " + tmpl + " 2>&1";
    std::FILE* p = ::popen(cmd.c_str(), "r");
    std::string out;
    char buf[4096];
    size_t n;
    while (p && (n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    status = p ? ::pclose(p) : -1;
    ::unlink(tmpl);
    return out;
}

std::string randomSuffix() {
    std::random_device rd;
    return std::to_string(getpid()) + "_" + std::to_string(rd() % 100000);
}

void writeText(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}
}  // namespace

std::string CgiResult::headers() const {
    size_t end = output.find("\n\n");
    return end == std::string::npos ? output : output.substr(0, end + 1);
}

std::string CgiResult::body() const {
    size_t end = output.find("\n\n");
    return end == std::string::npos ? std::string() : output.substr(end + 2);
}

std::string CgiResult::location() const {
    std::string h = headers();
    size_t at = h.find("Location: ");
    if (at == std::string::npos) return {};
    size_t end = h.find('\n', at);
    return h.substr(at + 10, end == std::string::npos ? std::string::npos : end - at - 10);
}

TestEnv::TestEnv(const std::string& name, bool demo) {
    db_ = "kxt_" + name + "_" + randomSuffix();
    for (char& c : db_) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string tmpl = demo ? envOr("KX_TEST_DEMO_TEMPLATE", "kx_demo_template") : envOr("KX_TEST_TEMPLATE", "kx_template");
    int status = 0;
    std::string out = psql("postgres", "CREATE DATABASE " + db_ + " TEMPLATE " + tmpl + ";", false, status);
    if (status != 0) ADD_FAILURE() << "cannot create test database: " << out;

    work_ = (fs::temp_directory_path() / ("kxwork_" + db_)).string();
    fs::create_directories(work_ + "/log");
    fs::create_directories(work_ + "/excel");
    fs::create_directories(work_ + "/upload");
    fs::create_directories(work_ + "/docs");
    std::string host = envOr("PGHOST", "/var/run/postgresql");
    std::string port = envOr("PGPORT", "5432");
    writeText(work_ + "/odbc.ini",
              "[kxtest]\nDriver = " + envOr("KX_ODBC_DRIVER", "/usr/lib/x86_64-linux-gnu/odbc/psqlodbca.so") +
                  "\nServername = " + host + "\nPort = " + port + "\nDatabase = " + db_ +
                  "\nUsername = " + envOr("PGUSER", "postgres") +
                  "\nConnSettings = SET client_encoding TO 'WIN1252'\nUseServerSidePrepare = 0\n");
    writeText(work_ + "/odbcinst.ini", "");
    writeText(work_ + "/registry.ini", "");
    writeText(work_ + "/CgiUpload.ini", "UPLOAD_PATH " + work_ + "/upload/\n");
    writeConfig();
}

TestEnv::~TestEnv() {
    stopWorkers(work_);
    int status = 0;
    psql("postgres", "DROP DATABASE IF EXISTS " + db_ + " WITH (FORCE);", false, status);
    if (!std::getenv("KX_TEST_KEEP")) {
        std::error_code ec;
        fs::remove_all(work_, ec);
    }
}

void TestEnv::writeConfig(const std::map<std::string, std::string>& overrides) const {
    std::map<std::string, std::string> keys = {
        {"SERVER", "kxtest"},
        {"LOGIN", envOr("PGUSER", "postgres")},
        {"PWD", "x"},
        {"DEFAULTLANGUAGE", "EN"},
        {"LOGDIR", work_ + "/log/"},
        {"MALLPATH", sourceDir() + "/www/templates/"},
        {"HELPDIR", sourceDir() + "/www/help/"},
        {"EXCELPATH", work_ + "/excel/"},
        {"APPVERSION", "1.0"},
        {"DocumentPath", work_ + "/docs/"},
    };
    for (const auto& [k, v] : overrides) {
        if (v.empty()) keys.erase(k);
        else keys[k] = v;
    }
    std::string text = "* test configuration\n";
    for (const auto& [k, v] : keys) text += k + " " + v + "\n";
    writeText(work_ + "/config.ini", text);
}

void TestEnv::sql(const std::string& statements) const {
    int status = 0;
    std::string out = psql(db_, statements, false, status);
    if (status != 0) ADD_FAILURE() << "SQL failed: " << out << "\n--- statements:\n" << statements;
}

std::vector<std::string> TestEnv::rows(const std::string& query) const {
    int status = 0;
    std::string out = psql(db_, query, true, status);
    if (status != 0) {
        ADD_FAILURE() << "query failed: " << out << "\n--- query:\n" << query;
        return {};
    }
    std::vector<std::string> lines = splitLines(out);
    std::vector<std::string> result;
    for (auto& l : lines)
        if (!l.empty()) result.push_back(l);
    return result;
}

std::string TestEnv::value(const std::string& query) const {
    auto r = rows(query);
    if (r.empty()) return {};
    size_t bar = r[0].find('|');
    return bar == std::string::npos ? r[0] : r[0].substr(0, bar);
}

std::string TestEnv::tablesDigest(const std::vector<std::string>& tables) const {
    const std::vector<std::string> names =
        !tables.empty() ? tables
                        : rows("SELECT table_name FROM information_schema.tables WHERE table_schema = 'public' "
                               "AND table_type = 'BASE TABLE' ORDER BY 1");
    std::string q = "SELECT concat_ws('|'";
    for (const std::string& t : names) {
        std::string lower = t;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const std::string from = lower == "elq_usersessions" ? "(SELECT SessionID, UserName FROM ELQ_UserSessions)" : t;
        q += ", coalesce((SELECT md5(string_agg(t::text, '|' ORDER BY t::text)) FROM " + from + " t), '-')";
    }
    return value(q + ")");
}

void TestEnv::writeFile(const std::string& relative, const std::string& content) const {
    fs::path p = fs::path(work_) / relative;
    fs::create_directories(p.parent_path());
    writeText(p.string(), content);
}

std::string TestEnv::readFile(const std::string& relative) const {
    std::ifstream in(fs::path(work_) / relative, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool TestEnv::fileExists(const std::string& relative) const { return fs::exists(fs::path(work_) / relative); }

CgiResult TestEnv::run(const std::string& program, const CgiRequest& request) const {
    std::string exe = program.find('/') != std::string::npos ? program : cgiDir() + "/" + program + ".exe";
    std::map<std::string, std::string> base = {
        {"ODBCINI", work_ + "/odbc.ini"},
        {"ODBCSYSINI", work_},
        {"KX_REGISTRY_FILE", work_ + "/registry.ini"},
    };
    return runProgram(exe, work_, request, base);
}

CgiResult TestEnv::get(const std::string& program, const std::string& query, const std::string& cookie) const {
    CgiRequest r;
    r.method = "GET";
    r.query = query;
    r.cookie = cookie;
    return run(program, r);
}

CgiResult TestEnv::post(const std::string& program, const std::string& body, const std::string& cookie) const {
    CgiRequest r;
    r.method = "POST";
    r.contentType = "application/x-www-form-urlencoded";
    r.body = body;
    r.cookie = cookie;
    return run(program, r);
}

std::string TestEnv::login(const std::string& userName, int role, const std::string& language) {
    std::string key = "T" + std::to_string(std::random_device{}()) + std::to_string(std::random_device{}());
    key = key.substr(0, 30);
    sql("INSERT INTO ELQ_Users (UserName, User_FName, User_LName, Language) SELECT '" + userName + "', 'First" +
        userName + "', 'Last" + userName + "', '" + language +
        "' WHERE NOT EXISTS (SELECT 1 FROM ELQ_Users WHERE UserName = '" + userName + "');\n" +
        "INSERT INTO KX_Users (UserName, User_Role, Active_Status) SELECT '" + userName + "', " +
        std::to_string(role) + ", 1 WHERE NOT EXISTS (SELECT 1 FROM KX_Users WHERE UserName = '" + userName +
        "');\n" + "INSERT INTO ELQ_UserSessions (SessionID, UserName, Language) VALUES ('" + key + "', '" +
        userName + "', '" + language + "');\n");
    return "SessionID=" + key;
}

bool workerMode() {
    static const bool worker = [] {
        const char* mode = std::getenv("KX_TEST_MODE");
        return mode && std::string(mode) == "worker";
    }();
    return worker;
}

namespace {
// The suite's workers, by program, working folder, start environment and
// preloaded library (the only variable that must be there at start). A
// request takes an idle one; requests sent at the same time (tests of
// concurrent saves) get one each, as the web server's several processes of
// one program would serve them.
struct Worker {
    std::unique_ptr<FcgiWorker> process;
    bool busy = false;
};
std::mutex g_poolLock;
std::multimap<std::string, Worker> g_pool;
int g_workersStarted = 0;

std::string workerKey(const std::string& executable, const std::string& workDir,
                      const std::map<std::string, std::string>& start) {
    std::string key = executable + '\n' + workDir;
    for (const auto& [k, v] : start) key += '\n' + k + '=' + v;
    return key;
}

// A worker ends cleanly when the web server ends it.
void stopWorker(const std::string& key, FcgiWorker& worker) {
    int status = worker.stop();
    if (status != -1 && WIFSIGNALED(status) && WTERMSIG(status) != SIGTERM)
        ADD_FAILURE() << "a worker ended by signal " << WTERMSIG(status) << ": " << key;
}

CgiResult runInWorker(const std::string& executable, const std::string& workDir, const CgiRequest& request,
                      const std::map<std::string, std::string>& start, std::map<std::string, std::string> params) {
    CgiResult result;
    std::string key = workerKey(executable, workDir, start);
    std::multimap<std::string, Worker>::iterator it;
    {
        std::lock_guard<std::mutex> lock(g_poolLock);
        auto [from, to] = g_pool.equal_range(key);
        for (it = from; it != to; ++it)
            if (!it->second.busy && it->second.process->alive()) break;
        if (it == to) {
            it = g_pool.emplace(key, Worker{std::make_unique<FcgiWorker>(executable, workDir, start)});
            ++g_workersStarted;
        }
        it->second.busy = true;
    }
    params.erase("LD_PRELOAD");
    bool answered = it->second.process->request(params, request.body, result.output, result.exitCode);
    std::lock_guard<std::mutex> lock(g_poolLock);
    it->second.busy = false;
    if (!answered) {
        // A worker that died mid-request is a fault the test sees; the next
        // request gets a new one.
        ADD_FAILURE() << "the worker of " << executable << " gave no complete answer";
        result.exitCode = -1;
        g_pool.erase(it);
    }
    return result;
}
}  // namespace

int workersStarted() {
    std::lock_guard<std::mutex> lock(g_poolLock);
    return g_workersStarted;
}

void stopWorkers(const std::string& workDir) {
    std::lock_guard<std::mutex> lock(g_poolLock);
    for (auto it = g_pool.begin(); it != g_pool.end();) {
        if (it->first.find('\n' + workDir + '\n') != std::string::npos || it->first.ends_with('\n' + workDir)) {
            stopWorker(it->first, *it->second.process);
            it = g_pool.erase(it);
        } else {
            ++it;
        }
    }
}

namespace {
// The runtime gives an answer held whole its length: checked against the
// body here and left out of what the tests compare, so their pages stay as
// the programs print them.
void takeContentLength(CgiResult& result) {
    size_t end = result.output.find("\n\n");
    if (end == std::string::npos) return;
    size_t line = 0;
    while (line <= end) {
        size_t nl = result.output.find('\n', line);
        if (result.output.compare(line, 16, "Content-Length: ") == 0) {
            std::string length = result.output.substr(line + 16, nl - line - 16);
            size_t body = result.output.size() - end - 2;
            if (length != std::to_string(body))
                ADD_FAILURE() << "Content-Length " << length << " for a body of " << body << " bytes";
            result.output.erase(line, nl + 1 - line);
            return;
        }
        line = nl + 1;
    }
}

CgiResult runProgramAs(const std::string& executable, const std::string& workDir, const CgiRequest& request,
                       const std::map<std::string, std::string>& baseEnv);

// What a program keeps of the test's own environment: the sanitizers'
// options among it, so that a sanitized build's programs report the way the
// test command set up.
constexpr const char* kKeptEnvironment[] = {"PATH",         "HOME",          "TZ",          "LANG", "GDFONTPATH",
                                            "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"};

// The exit status the test command gives the sanitizers (exitcode=86): a
// program that ends with it found an error or a leak, whatever it printed.
constexpr int kSanitizerExit = 86;
}  // namespace

CgiResult runProgram(const std::string& executable, const std::string& workDir, const CgiRequest& request,
                     const std::map<std::string, std::string>& baseEnv) {
    CgiResult result = runProgramAs(executable, workDir, request, baseEnv);
    if (result.exitCode == kSanitizerExit)
        ADD_FAILURE() << executable << " ended on a sanitizer report (on the test's standard error)";
    takeContentLength(result);
    return result;
}

namespace {
CgiResult runProgramAs(const std::string& executable, const std::string& workDir, const CgiRequest& request,
                       const std::map<std::string, std::string>& baseEnv) {
    CgiResult result;
    std::map<std::string, std::string> env;
    for (const char* keep : kKeptEnvironment) {
        const char* v = std::getenv(keep);
        if (v) env[keep] = v;
    }
    for (const auto& [k, v] : baseEnv) env[k] = v;
    env["GATEWAY_INTERFACE"] = "CGI/1.1";
    env["SERVER_PROTOCOL"] = "HTTP/1.1";
    env["SERVER_SOFTWARE"] = "kxtest";
    env["REQUEST_METHOD"] = request.method;
    env["QUERY_STRING"] = request.query;
    if (!request.contentType.empty()) env["CONTENT_TYPE"] = request.contentType;
    if (request.setContentLength && (request.method != "GET" || !request.body.empty()))
        env["CONTENT_LENGTH"] =
            std::to_string(request.contentLength >= 0 ? request.contentLength : (long long)request.body.size());
    if (!request.cookie.empty()) env["HTTP_COOKIE"] = request.cookie;
    env["HTTP_USER_AGENT"] = "Mozilla/5.0 (X11; Linux x86_64) kxtest";
    for (const auto& [k, v] : request.env) env[k] = v;

    // Worker mode runs the programs of the CGI folder as the web server's
    // FastCGI workers would; test-only programs always run as CGI.
    bool worker = request.runAs == RunAs::Worker ||
                  (request.runAs == RunAs::Default && workerMode() && executable.starts_with(cgiDir() + "/"));
    if (worker) {
        std::map<std::string, std::string> start;
        for (const char* keep : kKeptEnvironment) {
            const char* v = std::getenv(keep);
            if (v) start[keep] = v;
        }
        for (const auto& [k, v] : baseEnv) start[k] = v;
        auto preload = request.env.find("LD_PRELOAD");
        if (preload != request.env.end()) start["LD_PRELOAD"] = preload->second;
        return runInWorker(executable, workDir, request, start, env);
    }

    char inName[] = "/tmp/kxinXXXXXX";
    int inFd = mkstemp(inName);
    if (inFd < 0) return result;
    if (::write(inFd, request.body.data(), request.body.size()) < 0) { /* an empty body then */ }
    ::lseek(inFd, 0, SEEK_SET);
    ::unlink(inName);

    int pipeFd[2];
    if (::pipe(pipeFd) != 0) { ::close(inFd); return result; }
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(inFd, 0);
        ::dup2(pipeFd[1], 1);
        ::close(pipeFd[0]);
        if (::chdir(workDir.c_str()) != 0) ::_exit(126);
        std::vector<std::string> strings;
        for (const auto& [k, v] : env) strings.push_back(k + "=" + v);
        std::vector<char*> envp;
        for (auto& s : strings) envp.push_back(s.data());
        envp.push_back(nullptr);
        char* argv[] = {const_cast<char*>(executable.c_str()), nullptr};
        ::execve(executable.c_str(), argv, envp.data());
        ::_exit(127);
    }
    ::close(pipeFd[1]);
    ::close(inFd);
    char buf[65536];
    ssize_t n;
    while ((n = ::read(pipeFd[0], buf, sizeof buf)) > 0) result.output.append(buf, static_cast<size_t>(n));
    ::close(pipeFd[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}
}  // namespace

std::string urlEncode(const std::string& s) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') out.push_back(static_cast<char>(c));
        else if (c == ' ') out.push_back('+');
        else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

std::string formBody(const std::vector<std::pair<std::string, std::string>>& fields) {
    std::string out;
    for (const auto& [k, v] : fields) {
        if (!out.empty()) out.push_back('&');
        out += urlEncode(k) + "=" + urlEncode(v);
    }
    return out;
}

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string cur;
    for (char c : text) {
        if (c == '\n') {
            lines.push_back(cur);
            cur.clear();
        } else {
            cur.push_back(c);
        }
    }
    if (!cur.empty()) lines.push_back(cur);
    return lines;
}

}  // namespace kxtest
