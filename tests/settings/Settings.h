// Shared pieces of the settings tests: a fresh demo database per test and
// posts as the administrator or another user.
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <regex>

#include "HtmlForms.h"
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
    // Posts fields; a save that names no stamp gets the stamp and base that
    // its form's page hands it now, as a browser's save does.
    std::string post(const char* program, const Fields& fields, const std::string& cookie) {
        return env->post(program, kxtest::formBody(withStamp(program, fields, cookie)), cookie).body();
    }
    static std::string fieldOf(const Fields& fields, const std::string& name) {
        for (const auto& [n, v] : fields)
            if (n == name) return v;
        return {};
    }
    // The page of a save's form, "" for a post that is no such save.
    static std::string pageOf(const std::string& program, const Fields& fields) {
        static const std::map<std::string, std::string> pages = {
            {"saveBasic", "getBasic"},
            {"saveAccounts", "getAccounts"},
            {"saveInvoices", "getInvoices"},
            {"saveLanguages", "getLanguages"},
            {"saveTimeOrder", "getTimeTypes"},
            {"saveMinuteSettings", "getMinuteSettings"},
            {"saveCustomerFolders", "getCustomerFolders"},
            {"saveProjectFolders", "getProjectFolders"},
            {"saveWeekSettings", "editWeekSettings"},
        };
        const std::string action = fieldOf(fields, "Action");
        if (program == "KX_Set_Firm" && action == "saveTimeType")
            return "Action=editTimeType&TimeTypeID=" + kxtest::urlEncode(fieldOf(fields, "TimeTypeID"));
        if (program == "KX_Set_Firm" && action == "saveResultUnit")
            return fieldOf(fields, "OldUnit").empty()
                       ? ""
                       : "Action=editResultUnit&ResultUnit=" + kxtest::urlEncode(fieldOf(fields, "OldUnit"));
        if (program == "KX_Set_Teams" && action == "saveUserGroup")
            return "Action=editUserGroup&UserGroupID=" + kxtest::urlEncode(fieldOf(fields, "UserGroupID"));
        if (program == "KX_Set_Holidays" && action == "saveHoliday")
            return "Action=editHoliday&HolidayID=" + kxtest::urlEncode(fieldOf(fields, "HolidayID"));
        auto found = pages.find(action);
        return found == pages.end() ? "" : "Action=" + found->second;
    }
    Fields withStamp(const std::string& program, Fields fields, const std::string& cookie) {
        for (const auto& [n, v] : fields)
            if (n == "RowStamp") return fields;
        const std::string page = pageOf(program, fields);
        if (page.empty()) return fields;
        const std::string body = kxtest::htmlUnescape(env->get(program, page, cookie).body());
        std::smatch m;
        if (std::regex_search(body, m,
                              std::regex("name=\"RowStamp\" value=\"([0-9a-f]+)\"><input type=\"hidden\" "
                                         "name=\"RowStampBase\" value=\"([^\"]*)\"")))
            fields.insert(fields.end(), {{"RowStamp", m[1].str()}, {"RowStampBase", m[2].str()}});
        return fields;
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
