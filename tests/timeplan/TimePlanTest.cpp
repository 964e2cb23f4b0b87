// The time-plan report: periods, their headings and keys, values, sums and
// rights.
#include <gtest/gtest.h>

#include <regex>

#include "Template.h"
#include "TimePlanFixture.h"

using namespace kxtest;

namespace {
class TimePlanTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        env = new TestEnv("timeplan");
        env->sql(kTimePlanFixture);
    }
    static void TearDownTestSuite() {
        delete env;
        env = nullptr;
    }
    static std::string report(const std::string& user, std::vector<std::pair<std::string, std::string>> fields) {
        fields.insert(fields.begin(), {"Action", "loadReport"});
        return env->post("KX_LoadPlan", formBody(fields), env->login(user, user == "lead" ? 2 : 3)).body();
    }
    static TestEnv* env;
};
TestEnv* TimePlanTest::env = nullptr;

// The table as lines "heading" / "cells|..." / "sum:cells" without markup.
std::vector<std::string> tableLines(const std::string& body) {
    std::vector<std::string> out;
    std::regex row("<tr>((?:(?!</tr>)[\\s\\S])*)</tr>");
    std::regex cell("<td([^>]*)>([^<]*)</td>");
    for (auto it = std::sregex_iterator(body.begin(), body.end(), row); it != std::sregex_iterator(); ++it) {
        std::string inner = (*it)[1].str();
        std::string line;
        for (auto c = std::sregex_iterator(inner.begin(), inner.end(), cell); c != std::sregex_iterator(); ++c) {
            if (!line.empty()) line += "|";
            line += (*c)[2].str();
        }
        if (line != "&nbsp;") out.push_back(line);
    }
    return out;
}

std::string table(const std::string& body) {
    size_t at = body.find("<table cellspacing=\"0\" cellpadding=\"3\"");
    if (at == std::string::npos) return "";
    return body.substr(at, body.find("</table>", at) - at);
}
}  // namespace

TEST_F(TimePlanTest, WeekHeadingsAndWeekYearsAcrossNewYear) {
    // Wednesday 2002-03-06: periods run Wednesday to Tuesday, named by the
    // Wednesday's week; the rows are those of that calendar week.
    std::string body = report("lead", {{"DateFrom", "2002-03-06"}, {"DateTo", "2002-03-12"}, {"ViewType", "1"},
                                       {"ReportType", "0"}, {"UserName", "X"}, {"TimeFormat", "1"},
                                       {"DimensionID", "4"}});
    EXPECT_EQ(tableLines(table(body)),
              (std::vector<std::string>{"020306-020312 week 10 week-year 2002", "Project|Phase|Part|Reg",
                                        "Alpha|Design|Sketch|1:30", "Sum|1:30", "Total&nbsp;&nbsp;&nbsp;2002-03-06 - 2002-03-12|1:30"}))
        << body;

    // 2029-12-31 lies in week 1 of 2030: the loader's rows of that week meet it.
    body = report("lead", {{"DateFrom", "2029-12-31"}, {"DateTo", "2030-01-06"}, {"ViewType", "1"},
                           {"ReportType", "1"}, {"UserName", "X"}, {"TimeFormat", "0"}, {"DimensionID", "4"}});
    EXPECT_EQ(tableLines(table(body)),
              (std::vector<std::string>{"291231-300106 week 1 week-year 2030|Reg", "Member, Maria|1.50",
                                        "Other, Otto|0.75", "Sum|2.25",
                                        "Total&nbsp;&nbsp;&nbsp;2029-12-31 - 2030-01-06|2.25"}))
        << body;
}

TEST_F(TimePlanTest, MonthsFromTheLastDayOfJanuaryKeepFebruary) {
    std::string body = report("lead", {{"DateFrom", "2002-01-31"}, {"DateTo", "2002-03-31"}, {"ViewType", "2"},
                                       {"ReportType", "0"}, {"UserName", "X"}, {"TimeFormat", "1"},
                                       {"DimensionID", "4"}});
    EXPECT_EQ(tableLines(table(body)),
              (std::vector<std::string>{"January 2002", "Project|Phase|Part|Reg", "Sum|0:00", "February 2002",
                                        "Project|Phase|Part|Reg", "Alpha|Design|Sketch|2:00", "Sum|2:00",
                                        "March 2002", "Project|Phase|Part|Reg", "Alpha|Design|Sketch|1:30",
                                        "Sum|1:30", "Total&nbsp;&nbsp;&nbsp;2002-01-31 - 2002-03-31|3:30"}))
        << body;
}

TEST_F(TimePlanTest, ZerosPercentsAndWorkingTime) {
    // mem on 2002-03-06: working 8:00, planned 4:00, registered 1:00. Working
    // time is blank in a project row (its sum row has it); a day without time
    // shows the formatted 0 in its sum row, percents of 0 as "0%".
    std::string body = report("mem", {{"DateFrom", "2002-03-06"}, {"DateTo", "2002-03-07"}, {"ViewType", "0"},
                                      {"ReportType", "0"}, {"TimeFormat", "1"}, {"DimensionID", "1"},
                                      {"DimensionID", "2"}, {"DimensionID", "5"}, {"DimensionID", "11"},
                                      {"DimensionID", "16"}, {"DimensionID", "12"}, {"DimensionID", "40"}});
    EXPECT_EQ(tableLines(table(body)),
              (std::vector<std::string>{
                  "Wednesday 6 March 2002   week 10 ", "Project|Phase|Part|Work|Plan|Work-Reg|Reg%Plan|Deb%Plan|Reg-Deb",
                  "Alpha|Design|Sketch|&nbsp;|4:00|7:00|25%|25%|&nbsp;", "Sum|8:00|4:00|7:00|25%|25%|0:00",
                  "Thursday 7 March 2002   week 10 ", "Project|Phase|Part|Work|Plan|Work-Reg|Reg%Plan|Deb%Plan|Reg-Deb",
                  "Sum|0:00|0:00|0:00|0%|0%|0:00",
                  "Total&nbsp;&nbsp;&nbsp;2002-03-06 - 2002-03-07|8:00|4:00|7:00|25%|25%|0:00"}))
        << body;
}

TEST_F(TimePlanTest, MembersReportOnThemselvesAndBadDatesRunNothing) {
    // mem names other and asks for all users: his own time only.
    std::string body = report("mem", {{"DateFrom", "2002-03-01"}, {"DateTo", "2002-03-31"}, {"ViewType", "3"},
                                      {"ReportType", "1"}, {"UserName", "other"}, {"DimensionID", "4"},
                                      {"TimeFormat", "1"}, {"UserFullName", "<b>Otto</b>"}});
    EXPECT_EQ(tableLines(table(body)),
              (std::vector<std::string>{"2002|Reg", "Member, Maria|1:00", "Sum|1:00",
                                        "Total&nbsp;&nbsp;&nbsp;2002-03-01 - 2002-03-31|1:00"}))
        << body;
    EXPECT_TRUE(contains(body, "<tr><td>User:</td><td>Maria Member</td></tr>"));
    EXPECT_FALSE(contains(body, "userArray["));  // the user list is for leaders

    // A leader with an empty name reports on himself too.
    body = report("lead", {{"DateFrom", "2002-03-01"}, {"DateTo", "2002-03-31"}, {"ReportType", "1"},
                           {"DimensionID", "4"}});
    EXPECT_EQ(tableLines(table(body)).size(), 3u) << body;  // heading, sum and total: lead has no time

    // A selection that cannot be read answers the selection page, whole,
    // with the field named and the choices kept.
    const std::vector<std::pair<std::vector<std::pair<std::string, std::string>>, std::string>> bad = {
        {{{"DateFrom", "2002-03'01"}}, "From date: is not a valid value."},
        {{{"DateFrom", "2002-02-30"}}, "From date: is not a valid value."},
        {{{"DateFrom", "2002-03-02"}, {"DateTo", "2002-03-01"}}, "To date: is outside the allowed values."},
        {{{"DateFrom", "2002-03-01"}, {"DimensionID", "4"}, {"DimensionID", "4x"}}, "Time dimensions: is not a valid value."},
        {{{"DateFrom", "2002-03-01"}, {"ViewType", "4"}}, "Periods of: is outside the allowed values."},
        {{{"DateFrom", "2002-03-01"}, {"ReportType", "abc"}}, "Rows: is not a valid value."},
        {{{"DateFrom", "2002-03-01"}, {"TimeFormat", "1'"}}, "Time format: is not a valid value."},
        {{{"DateFrom", "2002-03-01"}, {"ProjectType", "-1"}}, "Project type: is outside the allowed values."},
        {{{"DateFrom", "2002-03-01"}, {"UserGroupID", "x"}}, "User group: is not a valid value."},
        {{{"DateFrom", "2002-03-01"}, {"UserName", "a\x7f"}}, "User: is not a valid value."},
    };
    for (const auto& [fields, named] : bad) {
        SCOPED_TRACE(named + " " + formBody(fields));
        std::vector<std::pair<std::string, std::string>> all = {{"ViewType", "1"}, {"DimensionID", "4"}};
        for (const auto& f : fields) {
            if (f.first == "ViewType") all[0] = f;
            else all.push_back(f);
        }
        body = report("lead", all);
        EXPECT_EQ(body.find("<html>"), 0u) << body;
        EXPECT_TRUE(contains(body, "charset=windows-1252"));
        EXPECT_TRUE(contains(body, "href=\"../OVS_StyleSheet.css\""));
        EXPECT_TRUE(contains(body, "<p class=\"error\">The report was not made: a value of the selection cannot be "
                                   "used. " +
                                       named + "</p>"))
            << body;
        EXPECT_TRUE(contains(body, "<form name=\"selection\" method=\"post\" action=\"KX_LoadPlan.exe\""));
        EXPECT_TRUE(contains(body, "name=\"DateFrom\" size=\"11\" maxlength=\"10\" value=\"" +
                                       htmlQuote(fields[0].second) + "\""))
            << body;
        EXPECT_FALSE(contains(body, "Total&nbsp;") || contains(body, "name=\"again\""));  // no report
    }
    // An empty DateFrom is today, for the whole range.
    body = report("lead", {{"UserName", "X"}, {"ViewType", "0"}, {"DimensionID", "4"}, {"DateTo", "2002-01-01"}});
    std::vector<std::string> lines = tableLines(table(body));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.size(), 3u) << body;  // one day, no time
}
