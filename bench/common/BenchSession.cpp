#include "BenchSession.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

#include "KX_Global.h"

namespace fs = std::filesystem;

namespace {

std::string envOr(const char* name, const char* fallback) {
    const char* v = std::getenv(name);
    return v && *v ? v : fallback;
}

}  // namespace

BenchSession::BenchSession(const std::string& tool)
    : dir_(fs::temp_directory_path() / (tool + "_" + std::to_string(::getpid()))) {}

BenchSession::~BenchSession() {
    if (open_) {
        finish();
        return;
    }
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
}

bool BenchSession::open(const std::string& database) {
    fs::create_directories(dir_ / "log");
    std::ofstream(dir_ / "odbc.ini") << "[kxbench]\nDriver = "
                                     << envOr("KX_ODBC_DRIVER", "/usr/lib/x86_64-linux-gnu/odbc/psqlodbca.so")
                                     << "\nServername = " << envOr("PGHOST", "/var/run/postgresql")
                                     << "\nPort = " << envOr("PGPORT", "5432") << "\nDatabase = " << database
                                     << "\nUsername = " << envOr("PGUSER", "postgres")
                                     << "\nConnSettings = SET client_encoding TO 'WIN1252'\nUseServerSidePrepare = 0\n";
    std::ofstream(dir_ / "odbcinst.ini") << "";
    std::ofstream(dir_ / "config.ini") << "LOGDIR " << (dir_ / "log").string() << "/\n";
    setenv("ODBCINI", (dir_ / "odbc.ini").c_str(), 1);
    setenv("ODBCSYSINI", dir_.c_str(), 1);
    fs::current_path(dir_);
    if (dbOpen(envOr("PGUSER", "postgres"), "", "kxbench") != 0) {
        std::fprintf(stderr, "cannot connect to %s\n", database.c_str());
        return false;
    }
    open_ = true;
    UserRecord& user = sessionUser();
    user.Language = "EN";
    user.User_Role = RoleAdministrator;
    outCapture(true);
    return true;
}

int BenchSession::finish() {
    open_ = false;
    outTakeBuffer();
    std::string errors;
    std::ifstream log(dir_ / "log" / "KX_sqllog.log");
    if (log) std::getline(log, errors, '\0');
    dbClose();
    fs::remove_all(dir_);
    if (!errors.empty()) {
        std::fprintf(stderr, "SQL errors:\n%s\n", errors.c_str());
        return 1;
    }
    return 0;
}

double timeIt(int repeats, const std::function<void()>& fn) {
    double best = 1e30;
    for (int i = 0; i < repeats; ++i) {
        auto t0 = std::chrono::steady_clock::now();
        fn();
        auto t1 = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    return best;
}
