// kx_first_admin: makes the first administrator of a fresh installation.
//
//   kx_first_admin [CGI_FOLDER]
//
// Connects as the programs in CGI_FOLDER (default: the current folder) do,
// through its config.ini or the registry stand-in it names; asks for the
// user name and twice for the password (without echo on a terminal,
// otherwise the three lines are read from standard input); and in one
// transaction writes the login account and the user card: role 1, active,
// group 0 with its default week, the first result unit. An existing name is refused. The password is stored only as a hash;
// it is never taken from an argument or the environment.
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "Accounts.h"
#include "Config.h"
#include "Db.h"

namespace {

bool readLine(std::string& out) {
    out.clear();
    if (!std::getline(std::cin, out)) return false;
    if (!out.empty() && out.back() == '\r') out.pop_back();
    return true;
}

// Reads a line without echo when standard input is a terminal.
bool readSecret(const char* prompt, std::string& out) {
    bool terminal = ::isatty(STDIN_FILENO);
    struct termios saved {};
    if (terminal) {
        std::fputs(prompt, stderr);
        std::fflush(stderr);
        if (::tcgetattr(STDIN_FILENO, &saved) == 0) {
            struct termios quiet = saved;
            quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
            ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
        }
    }
    bool ok = readLine(out);
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        std::fputc('\n', stderr);
    }
    return ok;
}

int fail(const char* message) {
    std::fprintf(stderr, "kx_first_admin: %s\n", message);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2) {
        std::fprintf(stderr, "usage: %s [CGI_FOLDER]\n", argv[0]);
        return 2;
    }
    if (argc == 2 && ::chdir(argv[1]) != 0) return fail("the CGI folder cannot be opened");

    std::string name, password, again;
    if (::isatty(STDIN_FILENO)) std::fputs("User name: ", stderr);
    if (!readLine(name)) return fail("no user name given");
    if (!isAcceptableUserName(name))
        return fail("the user name must be 1 to 15 characters, one plain file name, and not X");
    if (!readSecret("Password: ", password) || !readSecret("Password again: ", again))
        return fail("no password given");
    if (password != again) return fail("the two passwords differ");
    if (password.empty() || password.size() > kPasswordMax) return fail("the password must be 1 to 15 characters");
    std::string hash = hashPassword(password);
    std::memset(password.data(), 0, password.size());
    std::memset(again.data(), 0, again.size());
    if (hash.empty()) return fail("the password could not be hashed");

    std::string server, login, dbPassword;
    getProductConfig("SERVER", server);
    getProductConfig("LOGIN", login);
    getProductConfig("PWD", dbPassword);
    if (dbOpen(login, dbPassword, server) != 0) {
        dbClose();
        return fail("the database cannot be reached with the folder's configuration");
    }

    int result = 0;
    {
        DbTransaction tx;
        int exists = 1;
        std::string language, resultUnit;
        bool ok = tx.started() &&
                  dbQueryInt(sqlf("SELECT COUNT(*) FROM ELQ_Users WHERE UserName = ?", name), exists).done();
        if (ok && exists > 0) {
            result = fail("a user of that name exists");
        } else {
            ok = ok &&
                 dbQuery(sqlf("SELECT LanguageID FROM ELQ_Languages ORDER BY Is_Default DESC, LanguageID"),
                         [&](const DbRow& row) {
                             if (language.empty()) language = row.text(1, 10);
                         }).done() &&
                 dbQuery(sqlf("SELECT ResultUnit FROM KX_ResultUnit ORDER BY ResultUnit"),
                         [&](const DbRow& row) {
                             if (resultUnit.empty()) resultUnit = row.text(1, 8);
                         }).done() &&
                 dbExec(sqlf("INSERT INTO ELQ_Users (UserName, PassWord, User_FName, User_LName, Active_Status, "
                             "Language, CompID) VALUES (?, ?, '', '', 1, ?, 1)",
                             name, SqlSecret{hash}, language)).done() &&
                 // A session row left under this name must not log anybody in as him.
                 endSessionsOf(name, false) == 0 &&
                 dbExec(sqlf("INSERT INTO KX_Users (UserName, User_Role, Active_Status, ProjectOrder, DepartmentID, "
                             "ResultUnit, CostPerHour, PricePerHour, UserGroupID, User_Rights, TimeFormat, "
                             "EmployeNumber, EmployeType, PlanSavedTime) VALUES (?, 1, 1, 0, 0, ?, 0, 0, 0, 0, 0, 0, "
                             "0, 0)",
                             name, resultUnit)).done() &&
                 copyGroupDefaultTimes(name, 0) == 0 && tx.commit().done();
            if (!ok) result = fail("the administrator could not be saved (see the SQL log of the folder)");
            else std::fprintf(stderr, "kx_first_admin: administrator %s made\n", name.c_str());
        }
    }
    dbClose();
    return result;
}
