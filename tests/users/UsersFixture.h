// Shared steps of the user register and import tests: one demo database for
// the suite, logins, and the files a test must find no password in.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "HtmlForms.h"
#include "TestSupport.h"

namespace userstest {

using Fields = std::vector<std::pair<std::string, std::string>>;

inline std::string setCookie(const kxtest::CgiResult& r) {
    std::smatch m;
    std::string h = r.headers();
    return std::regex_search(h, m, std::regex("Set-Cookie: ([^\n]*)\n")) ? m[1].str() : "";
}

// A save posted without a stamp is made from its page as it stands now
// (page: the query that opens it, "" for none): the page's stamp and base
// are added.
inline Fields fromPage(const kxtest::TestEnv& env, const char* program, const std::string& page, Fields f,
                       const std::string& cookie) {
    if (page.empty()) return f;
    for (const auto& [k, v] : f)
        if (k == "RowStamp") return f;
    for (auto& field : kxtest::stampFields(env.get(program, page, cookie).body())) f.push_back(field);
    return f;
}

// The value of a field, "" when absent.
inline std::string fieldOf(const Fields& f, const std::string& name) {
    for (const auto& [k, v] : f)
        if (k == name) return v;
    return {};
}

// The first row of a query, whole (columns joined by '|'), or "".
inline std::string row(const kxtest::TestEnv& env, const std::string& query) {
    std::vector<std::string> rows = env.rows(query);
    return rows.empty() ? std::string() : rows[0];
}

// True when the login program accepts the name and password.
inline bool logsIn(kxtest::TestEnv& env, const std::string& user, const std::string& password) {
    kxtest::CgiResult r = env.post("ELQ_Login", kxtest::formBody({{"UserName", user}, {"PassWord", password}, {"Caller", "KX"}}));
    return !setCookie(r).empty();
}

// True when the session key of the cookie still opens a page (a dead one is
// sent to the login page).
inline bool sessionWorks(kxtest::TestEnv& env, const std::string& cookie) {
    kxtest::CgiResult r = env.get("KX_Set_Staff", "Action=FreeSearch", cookie);
    return r.exitCode == 0 && r.location().empty() && r.body().find("<form") != std::string::npos;
}

// Every file of the working folder's log and export folders, concatenated.
inline std::string logsAndExports(const kxtest::TestEnv& env) {
    std::string all;
    for (const char* dir : {"log", "excel"}) {
        std::error_code ec;
        for (const auto& f : std::filesystem::directory_iterator(env.path(dir), ec))
            all += env.readFile(std::string(dir) + "/" + f.path().filename().string());
    }
    return all;
}

}  // namespace userstest
