// Page parameters of the time and invoicing programs read strictly: a number
// that is malformed, out of its range or sent twice with different values is
// answered 400 with the program's error, and a write that carries one stores
// nothing.
#include <gtest/gtest.h>

#include "TestSupport.h"

using namespace kxtest;

namespace {
using Fields = std::vector<std::pair<std::string, std::string>>;

TEST(PageParamsTest, BadNumbersAnswer400AndStoreNothing) {
    TestEnv env("timereg_pageparams", true);
    env.writeConfig();
    const std::string anna = env.login("anna", 3), leader = env.login("leader", 2);
    // Writes that store a row with good parameters (checked below).
    const Fields logbookInsert = {{"Action", "Insert"}, {"FrameSet", "KX"}, {"RegDate", "2027-03-01"},
                                  {"ProjectID", "1"},   {"PhaseID", "3"},   {"PartID", "5"},
                                  {"TimeType", "0"},    {"Hours", "1"},     {"Minutes", "0"},
                                  {"Comments", "kept out"}};
    const Fields extraSave = {{"Action", "SaveRow"}, {"Downer", "1"},   {"FrameSet", "KX"}, {"ProjectID", "3"},
                              {"PhaseID", "1"},      {"PartID", "1"},   {"MKey", "-1"},     {"Article", "1"},
                              {"Deliverer", "1"},    {"Quantity", "2"}, {"RegDate", "2027-03-01"}};
    const std::string kTwice = "twice";  // the field sent as "1" and as "2"
    struct Case {
        std::string program, cookie;
        bool post;
        Fields base;
        std::string field;
        std::vector<std::string> bad;
    } cases[] = {
        {"KX_BillingPrint", leader, true, {}, "RowCount", {"abc", "-1", "99999999999", kTwice}},
        {"KX_BillingPrint", leader, true, {}, "ProjectID", {"-2", "1.5"}},
        {"KX_BillingPrint", leader, true, {}, "FillPage", {"2"}},
        {"KX_PrintLayouts", leader, false, {{"Template", "l.htm"}}, "Code", {"x", "-1"}},
        {"KX_BillingDigest", leader, false, {}, "FirstSelection", {"one", "-1"}},
        {"KX_BillingDigest", leader, false, {{"Search", "1"}}, "SecondSelection", {"0", "5", kTwice}},
        {"KX_BillingDigest", leader, false, {{"Search", "1"}}, "ProjectID", {"-2", "0x10"}},
        {"Nurv_Panel", anna, false, {{"Action", "Reports"}}, "Reporttype", {"x", "-1"}},
        {"Nurv_Panel", leader, false, {{"Action", "Administration"}}, "Page", {"99999999999"}},
        {"Nurv_MonthCalendar", anna, false, {}, "ProjectID", {"abc", "-3"}},
        {"Nurv_GoodsLog", anna, false, {}, "PartID", {"1a"}},
        {"Nurv_GoodsLog", anna, true, extraSave, "ProjectID", {"3x", "-3", kTwice}},
        {"Nurv_Logbook", anna, false, {}, "ReloadMain", {"yes"}},
        {"Nurv_Logbook", anna, true, logbookInsert, "ReloadMain", {"2", "-1", kTwice}},
        {"ELQ_Login", "", false, {}, "CheckFailed", {"abc", "2"}},
    };
    auto count = [&env](const char* table) { return std::stoi(env.value(std::string("SELECT COUNT(*) FROM ") + table)); };
    const int times = count("NURV_TimeTable"), extras = count("NURV_Extra");
    for (const Case& c : cases) {
        for (const std::string& bad : c.bad) {
            Fields f;
            for (const auto& entry : c.base)
                if (entry.first != c.field) f.push_back(entry);
            if (bad == kTwice) {
                f.push_back({c.field, "1"});
                f.push_back({c.field, "2"});
            } else {
                f.push_back({c.field, bad});
            }
            CgiResult r = c.post ? env.post(c.program, formBody(f), c.cookie)
                                 : env.get(c.program, formBody(f), c.cookie);
            const std::string what = c.program + " " + c.field + "=" + bad;
            EXPECT_TRUE(contains(r.headers(), "Status: 400")) << what << "\n" << r.output;
            // The line protocol answers its error lines.
            if (c.program == "KX_BillingPrint") {
                EXPECT_TRUE(contains(r.body(), "$error$\n")) << what;
            }
        }
    }
    EXPECT_EQ(count("NURV_TimeTable"), times);
    EXPECT_EQ(count("NURV_Extra"), extras);

    // The same writes with good parameters store their rows: the table above
    // is refused for the parameter, not for the rest of the form.
    env.post("Nurv_Logbook", formBody(logbookInsert), anna);
    env.post("Nurv_GoodsLog", formBody(extraSave), anna);
    EXPECT_EQ(count("NURV_TimeTable"), times + 1);
    EXPECT_EQ(count("NURV_Extra"), extras + 1);
}
}  // namespace
