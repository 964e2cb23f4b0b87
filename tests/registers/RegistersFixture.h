// Shared steps of the register tests: one demo database per test suite.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HtmlForms.h"
#include "TestSupport.h"

namespace registerstest {

using Fields = std::vector<std::pair<std::string, std::string>>;

inline const std::string kRefused = "The operation failed. Nothing was changed";
inline const std::string kNotFound = "The item was not found. Nothing was changed.";
// A save of a row that is not there (deleted since its page was loaded).
inline const std::string kDeleted = "This row was deleted since your page was loaded. Nothing was saved.";
// Windows-1252 names, as the pages send them.
inline const std::string kAgren = "\xC5gren & S\xF6ner Bygg AB", kGoteborg = "G\xF6teborg";

// Two texts with a NUL byte between them.
inline std::string withNul(const std::string& a, const std::string& b) { return a + std::string(1, '\0') + b; }

// The first row of a query, whole (columns joined by '|'), or "".
inline std::string row(const kxtest::TestEnv& env, const std::string& query) {
    std::vector<std::string> rows = env.rows(query);
    return rows.empty() ? std::string() : rows[0];
}

// One digest of every row of the tables: equal digests, nothing changed.
inline std::string digest(const kxtest::TestEnv& env, const std::vector<std::string>& tables) {
    std::string out;
    for (const std::string& t : tables)
        out += env.value("SELECT md5(COALESCE(string_agg(t::text, '|' ORDER BY t::text), '')) FROM " + t + " t") + ";";
    return out;
}

inline Fields with(Fields f, const std::string& name, const std::string& v) {
    for (auto& [k, val] : f)
        if (k == name) {
            val = v;
            return f;
        }
    f.emplace_back(name, v);
    return f;
}

inline Fields without(Fields f, const std::string& name) {
    std::erase_if(f, [&](const auto& field) { return field.first == name; });
    return f;
}

// The value of a field, "" when absent.
inline std::string fieldOf(const Fields& f, const std::string& name) {
    for (const auto& [k, v] : f)
        if (k == name) return v;
    return {};
}

// A key of a stored row: digits, not 0.
inline bool isStoredKey(const std::string& v) {
    return !v.empty() && v != "0" && v.find_first_not_of("0123456789") == std::string::npos;
}

// A save posted without a stamp is made from its page as it stands now
// (page: the query that opens it, "" for none): the page's stamp and base
// are added.
inline Fields fromPage(const kxtest::TestEnv& env, const char* program, const std::string& page, Fields f,
                       const std::string& cookie) {
    if (page.empty() || !fieldOf(f, "RowStamp").empty()) return f;
    for (auto& field : kxtest::stampFields(env.get(program, page, cookie).body())) f.push_back(field);
    return f;
}

}  // namespace registerstest
