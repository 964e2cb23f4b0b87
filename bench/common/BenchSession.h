// A benchmark's connection to a large database: a scratch folder that holds
// odbc.ini and config.ini, the PostgreSQL ODBC driver (KX_ODBC_DRIVER,
// default the Debian path) with PGHOST, PGPORT and PGUSER, and a user of
// role 1 whose page output is captured and dropped.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "Db.h"

class BenchSession {
public:
    // tool names the scratch folder.
    explicit BenchSession(const std::string& tool);
    ~BenchSession();
    BenchSession(const BenchSession&) = delete;
    BenchSession& operator=(const BenchSession&) = delete;

    // False (with a line on stderr) when the database cannot be reached.
    bool open(const std::string& database);
    // Closes the connection, removes the scratch folder and prints the SQL
    // errors of the run to stderr; the tool's exit code (1 with errors).
    int finish();

private:
    std::filesystem::path dir_;
    bool open_ = false;
};

// The best of repeats runs, in milliseconds.
double timeIt(int repeats, const std::function<void()>& fn);

// A failed statement makes every figure meaningless: the run stops.
inline void must(DbResult r) {
    if (r.failed()) {
        std::fprintf(stderr, "a statement failed (see the SQL error log)\n");
        std::exit(1);
    }
}
