// Test support: run a built CGI program as the web server would, and give
// each test suite its own database copied from the template database.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kxtest {

// Folders known at build time.
std::string sourceDir();   // the project's source root
std::string cgiDir();      // built programs (NAME.exe)
std::string testBinDir();  // test-only programs

struct CgiResult {
    int exitCode = -1;
    std::string output;  // everything the program wrote to standard output
    // The header block (up to the first empty line) and the body after it.
    std::string headers() const;
    std::string body() const;
    // The Location header's value, or "".
    std::string location() const;
};

// How a program runs: as the suite's mode says (KX_TEST_MODE), or always as
// a new CGI process, or always through the suite's worker for it.
enum class RunAs { Default, Cgi, Worker };

struct CgiRequest {
    std::string method = "GET";
    std::string query;
    std::string contentType;
    std::string body;
    std::string cookie;
    std::map<std::string, std::string> env;  // extra or overriding variables
    bool setContentLength = true;
    long long contentLength = -1;  // -1: the body's length
    RunAs runAs = RunAs::Default;
};

// A database made from the template for one suite, and a working folder that
// holds config.ini, CgiUpload.ini, odbc.ini and the folders the programs use.
class TestEnv {
public:
    // name: a short suite name (letters, digits, '_'). With demo the
    // database is a copy of the demo data template, else of the template
    // that holds only the installation data.
    explicit TestEnv(const std::string& name, bool demo = false);
    ~TestEnv();
    TestEnv(const TestEnv&) = delete;
    TestEnv& operator=(const TestEnv&) = delete;

    const std::string& dbName() const { return db_; }
    const std::string& workDir() const { return work_; }
    std::string path(const std::string& relative) const { return work_ + "/" + relative; }

    // Runs SQL through psql (ON_ERROR_STOP); fails the test on error.
    void sql(const std::string& statements) const;
    // Runs a query and returns its rows, columns separated by '|'.
    std::vector<std::string> rows(const std::string& query) const;
    // The first column of the first row, or "".
    std::string value(const std::string& query) const;
    // A digest of every row of these tables, or of every table of the
    // database when none is named, to show that a request wrote nothing.
    // Sessions count by who holds one only (every request renews its time).
    std::string tablesDigest(const std::vector<std::string>& tables = {}) const;

    // Writes config.ini with these keys on top of the defaults (an empty
    // value removes a key).
    void writeConfig(const std::map<std::string, std::string>& overrides = {}) const;
    void writeFile(const std::string& relative, const std::string& content) const;
    std::string readFile(const std::string& relative) const;
    bool fileExists(const std::string& relative) const;

    // Runs a program with the working folder as current folder.
    CgiResult run(const std::string& program, const CgiRequest& request) const;
    CgiResult get(const std::string& program, const std::string& query, const std::string& cookie = "") const;
    CgiResult post(const std::string& program, const std::string& formBody, const std::string& cookie = "") const;

    // Creates a session for a user (with ELQ_Users/KX_Users rows if missing)
    // and returns the cookie header to send.
    std::string login(const std::string& userName, int role = 3, const std::string& language = "EN");

private:
    std::string db_;
    std::string work_;
};

// Whether text holds part.
inline bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// True when KX_TEST_MODE=worker: the programs of the CGI folder then run as
// FastCGI workers, one kept per program and working folder, each request a
// FastCGI request to it (see FcgiClient.h); otherwise each run is a new CGI
// process.
bool workerMode();
// Ends the workers that run in workDir.
void stopWorkers(const std::string& workDir);
// Workers started since the test process began.
int workersStarted();

// Runs a program file directly (for tests of test-only programs). In worker
// mode a program of the CGI folder is sent the request as a FastCGI request.
CgiResult runProgram(const std::string& executable, const std::string& workDir, const CgiRequest& request,
                     const std::map<std::string, std::string>& baseEnv);

// Url-encodes a value for a form body or query string.
std::string urlEncode(const std::string& s);
// Builds "a=1&b=2" from pairs, encoding each value.
std::string formBody(const std::vector<std::pair<std::string, std::string>>& fields);

// Splits text into lines (without the line feeds).
std::vector<std::string> splitLines(const std::string& text);

}  // namespace kxtest
