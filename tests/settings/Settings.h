// Shared pieces of the settings tests: a fresh demo database per test and
// posts as the administrator or another user.
#pragma once
#include <gtest/gtest.h>

#include <memory>

#include "TestSupport.h"

namespace settingstest {

using Fields = std::vector<std::pair<std::string, std::string>>;

using kxtest::contains;

inline const std::string kRefused = "The operation failed. Nothing was changed";
inline const std::string kNotFound = "The item was not found. Nothing was changed.";
// The fault texts of a refused value.
inline const std::string kMissing = "is missing", kMalformed = "is not a valid value",
                         kOutOfRange = "is outside the allowed values";

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        env = std::make_unique<kxtest::TestEnv>("settings", true);
        admin = env->login("admin", 1);
    }
    std::string post(const char* program, const Fields& fields, const std::string& cookie) {
        return env->post(program, kxtest::formBody(fields), cookie).body();
    }
    std::string firm(const Fields& fields) { return post("KX_Set_Firm", fields, admin); }
    std::string firm(const Fields& fields, const std::string& cookie) { return post("KX_Set_Firm", fields, cookie); }
    std::string value(const std::string& q) { return env->value(q); }
    // A digest of every row of the tables, for "nothing changed".
    std::string digest(std::initializer_list<const char*> tables) {
        return env->tablesDigest(std::vector<std::string>(tables.begin(), tables.end()));
    }
    std::string sqlLog() { return env->fileExists("log/KX_sqllog.log") ? env->readFile("log/KX_sqllog.log") : ""; }

    std::unique_ptr<kxtest::TestEnv> env;
    std::string admin;
};

}  // namespace settingstest
