// Shared steps of the register tests: one demo database per test suite.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"

namespace registerstest {

using Fields = std::vector<std::pair<std::string, std::string>>;

inline const std::string kRefused = "The operation failed. Nothing was changed";

inline bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The first row of a query, whole (columns joined by '|'), or "".
inline std::string row(const kxtest::TestEnv& env, const std::string& query) {
    std::vector<std::string> rows = env.rows(query);
    return rows.empty() ? std::string() : rows[0];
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

}  // namespace registerstest
