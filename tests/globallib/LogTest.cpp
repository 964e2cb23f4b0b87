// logfile.log lines and the log's own format language.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "Log.h"

namespace {
std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}
}  // namespace

TEST(PlainLog, WriteLogAndLogLine) {
    std::string path = (std::filesystem::temp_directory_path() / ("kxlog_" + std::to_string(getpid()))).string();
    std::filesystem::remove(path);
    int n = writeLog(path.c_str(), "%s|%d|%X|%c|%f|%q|100%%", "abc", 42, 255, 'z', 1.5);
    std::string text = slurp(path);
    EXPECT_EQ(n, static_cast<int>(text.size()));
    std::regex line(R"(^[ 0-9]{8}\t\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\tabc\|42\|FF\|z\|1\.500000\|q\|100%\n$)");
    EXPECT_TRUE(std::regex_match(text, line)) << text;

    std::filesystem::remove(path);
    EXPECT_EQ(logLine(path.c_str(), "GlobalLib/ELQ_Global", 17, "SELECT 1"), 1);
    text = slurp(path);
    std::regex line2(R"(^[ 0-9]{8}\t[-0-9 :]{19}\t\d+\tGlobalLib/ELQ_Global \( 17 \): SELECT 1\n$)");
    EXPECT_TRUE(std::regex_match(text, line2)) << text;
    std::filesystem::remove(path);
    EXPECT_EQ(writeLog(nullptr, "x"), 0);
    EXPECT_EQ(writeLog("/nonexistent-dir/x.log", "x"), 0);
}

TEST(PlainLog, FlattenAndSourceNames) {
    std::string s = "SELECT a\n\tFROM b\r";
    flattenText(s);
    EXPECT_EQ(s, "SELECT a  FROM b\r");
    EXPECT_EQ(sourceFileName("C:\\src\\KX_Billing.cpp"), "KX_Billing.cpp");
    EXPECT_EQ(sourceFileName("/work/KX_Global/Words.cpp"), "Words.cpp");
    EXPECT_EQ(sourceFileName("KX_Global"), "KX_Global");
}
