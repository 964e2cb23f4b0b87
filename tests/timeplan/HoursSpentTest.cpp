// The time-use report's chart link, its arithmetic, and the bar chart
// program that answers it.
#include <gd.h>
#include <gtest/gtest.h>

#include <chrono>
#include <algorithm>

#include "Dates.h"
#include "HoursSpent.h"
#include "Template.h"
#include "TimePlanFixture.h"

using namespace kxtest;

TEST(ChartLink, ScaleByTheLargestBar) {
    struct Case {
        int minutes;
        const char* tickStep;
        int maxY;
    };
    for (const Case& c : {Case{37 * 60 + 30, "10", 50}, Case{8 * 60, "2", 10}, Case{100 * 60, "30", 150},
                          Case{119, "1", 2}, Case{0, "1", 2}, Case{11 * 60, "5", 20}, Case{-300, "1", 2}}) {
        SCOPED_TRACE(c.minutes);
        ChartScale s = chartScale(c.minutes);
        EXPECT_EQ(tickStepText(s.tickStep), c.tickStep);
        EXPECT_EQ(s.maxY, c.maxY);
    }
}

TEST(ChartLink, MonthBucketsFromTheFifteenth) {
    HoursSpentRequest r;
    r.DateFrom = "2002-01-15";
    r.DateTo = "2002-04-01";
    r.ViewType = 2;
    std::vector<ChartBucket> b = chartBuckets(r, {"Jan", "Feb", "Mar", "Apr"});
    ASSERT_EQ(b.size(), 3u);
    EXPECT_EQ(timeToDateText(b[0].to), "2002-02-14");
    EXPECT_EQ(timeToDateText(b[1].from), "2002-02-15");
    EXPECT_EQ(timeToDateText(b[1].to), "2002-03-14");
    EXPECT_EQ(timeToDateText(b[2].from), "2002-03-15");
    EXPECT_EQ(b[1].label, "Feb");
    EXPECT_EQ(::urlEncode("M\xE5n & 1/2"), "M%E5n%20%26%201%2F2");
}

namespace {
class HoursSpentTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        env = std::make_unique<TestEnv>("hoursspent");
        env->sql(kTimePlanFixture);
    }
    static void TearDownTestSuite() {
        env.reset();
    }
    static std::string report(const std::string& user, std::vector<std::pair<std::string, std::string>> fields) {
        fields.insert(fields.begin(), {"Action", "loadReport"});
        return env->post("KX_HoursSpent", formBody(fields), env->login(user, user == "lead" ? 2 : 3)).body();
    }
    // The chart URL of a page, unquoted. (Plain searches: std::regex recurses
    // once per character and a long URL overflows the stack.)
    static std::string chartUrl(const std::string& body) {
        const std::string open = "<img src=\"";
        size_t start = body.find(open);
        while (start != std::string::npos) {
            start += open.size();
            size_t end = body.find('"', start);
            if (end == std::string::npos) return "";
            const std::string close = "\" border=0>";
            if (body.compare(end, close.size(), close) == 0) {
                std::string url = body.substr(start, end - start);
                for (size_t at = 0; (at = url.find("&amp;", at)) != std::string::npos;) url.replace(at, 5, "&");
                return url;
            }
            start = body.find(open, end);
        }
        return "";
    }
    // The bars of a chart URL: "value text color" for each &val=&text=&color=.
    static std::vector<std::string> bars(const std::string& url) {
        std::vector<std::string> out;
        auto field = [&](size_t& at, const std::string& name, std::string& value) {
            if (url.compare(at, name.size(), name) != 0) return false;
            at += name.size();
            size_t end = std::min(url.find('&', at), url.size());
            value = url.substr(at, end - at);
            at = end;
            return true;
        };
        for (size_t at = 0; (at = url.find("&val=", at)) != std::string::npos;) {
            size_t next = at + 1;
            std::string val, text, color;
            if (field(at, "&val=", val) && field(at, "&text=", text) && field(at, "&color=", color) &&
                color.size() == 6 && color.find_first_not_of("0123456789ABCDEF") == std::string::npos)
                out.push_back(val + " " + text + " " + color);
            else
                at = next;
        }
        return out;
    }
    static std::unique_ptr<TestEnv> env;
};
std::unique_ptr<TestEnv> HoursSpentTest::env;

std::string param(const std::string& url, const std::string& name) {
    for (const char* lead : {"?", "&"}) {
        size_t at = url.find(lead + name + "=");
        if (at == std::string::npos) continue;
        at += name.size() + 2;
        return url.substr(at, std::min(url.find('&', at), url.size()) - at);
    }
    return "<none>";
}
}  // namespace

TEST_F(HoursSpentTest, SeriesBucketsAndWidth) {
    // Two series (registered, debitable) by month from 15 January, all users:
    // 15 January to 14 February holds 1:00 + 10:00 + 2:00.
    std::string url = chartUrl(report("lead", {{"DateFrom", "2002-01-15"}, {"DateTo", "2002-03-31"},
                                               {"ViewType", "2"}, {"UserName", "X"}, {"UserGroupID", "-1"},
                                               {"DimensionID1", "4"}, {"DimensionID2", "8"}}));
    EXPECT_EQ(url.rfind("elq_chart.exe?chartType=bar&sizeX=540&sizeY=300&tickStep=5&maxY=20&labelX=Months"
                        "&labelY=Hours&labelXStyle=downrightcorner&useDecimal=yes&val=",
                        0),
              0u)
        << url;
    EXPECT_EQ(bars(url), (std::vector<std::string>{"13.00 January 728B6C", "13.00 January 256993",
                                                   "1.50 February 728B6C", "1.50 February 256993",
                                                   "0.00 March 728B6C", "0.00 March 256993"}));

    // One series; a member gets his own time whatever he names.
    url = chartUrl(report("mem", {{"DateFrom", "2002-03-04"}, {"DateTo", "2002-03-06"}, {"ViewType", "0"},
                                  {"UserName", "other"}, {"SingleSearch", "1"}, {"DimensionID1", "4"}}));
    EXPECT_EQ(param(url, "sizeX"), "300");
    EXPECT_EQ(param(url, "tickStep"), "1");
    EXPECT_EQ(bars(url), (std::vector<std::string>{"0.00 4 728B6C", "0.00 5 728B6C", "1.00 6 728B6C"}));

    // ComplexSearch: the two base dimensions of Plan-Reg (planned, registered).
    url = chartUrl(report("mem", {{"DateFrom", "2002-03-06"}, {"DateTo", "2002-03-06"}, {"ViewType", "1"},
                                  {"SingleSearch", "1"}, {"ComplexSearch", "1"}, {"DimensionID1", "6"}}));
    EXPECT_EQ(bars(url), (std::vector<std::string>{"4.00 10 728B6C", "1.00 10 256993"}));

    // Twelve months are 2160 pixels wide.
    url = chartUrl(report("lead", {{"DateFrom", "2002-01-01"}, {"DateTo", "2002-12-31"}, {"UserName", "X"},
                                   {"UserGroupID", "-1"}, {"DimensionID1", "4"}, {"DimensionID2", "0"}}));
    EXPECT_EQ(param(url, "sizeX"), "2160");
}

// A long period is drawn at a coarser scale, so that the chart keeps within
// 4,000 pixels: 100 days are still days, 101 days are weeks, a year of days
// is 53 weeks, and 40 years of months are no wider than 4,000 pixels.
TEST_F(HoursSpentTest, LongPeriodsMoveToACoarserScale) {
    struct Case {
        const char* from;
        const char* to;
        const char* view;
        const char* sizeX;
        const char* labelX;
        const char* title;
        size_t bars;
    };
    const Case cases[] = {
        {"2002-01-01", "2002-04-10", "0", "4000", "Days", "/ day", 100},
        {"2002-01-01", "2002-04-11", "0", "600", "Weeks", "/ week", 15},
        {"2002-01-01", "2002-12-31", "0", "2120", "Weeks", "/ week", 53},
        {"2002-01-01", "2003-11-30", "1", "4000", "Weeks", "/ week", 100},
        {"2002-01-01", "2003-12-31", "1", "4000", "Months", "/ month", 24},  // 105 weeks; 24 months are wider
        {"1990-01-01", "2029-12-31", "2", "4000", "Months", "/ month", 480},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + ".." + c.to);
        std::string body = report("lead", {{"DateFrom", c.from}, {"DateTo", c.to}, {"ViewType", c.view},
                                           {"UserName", "X"}, {"UserGroupID", "-1"}, {"SingleSearch", "1"},
                                           {"DimensionID1", "4"}});
        std::string url = chartUrl(body);
        EXPECT_EQ(param(url, "sizeX"), c.sizeX) << url;
        EXPECT_EQ(param(url, "labelX"), c.labelX);
        EXPECT_EQ(bars(url).size(), c.bars);
        EXPECT_TRUE(contains(body, c.title)) << body;
        EXPECT_TRUE(contains(body, std::string("name=\"ViewType\" value=\"") + c.view + "\"")) << body;
    }
}

// Only the sources of the chosen series are summed, yet a period whose only
// rows are of other sources is a chart of nothing, as when every source was
// summed; a period without any row is the no-time line.
TEST_F(HoursSpentTest, OtherSourcesStillMakeAChartOfNothing) {
    env->sql("INSERT INTO KX_UserCalendar (RegDate, UserName, WorkingTime) VALUES ('2002-06-03', 'mem', 480);"
             "INSERT INTO KX_PlannedTime (RegDate, UserName, ProjectID, PhaseID, PartID, PlannedTime) VALUES"
             "  ('2002-07-01', 'mem', 10, 1, 11, 120);");
    struct Case {
        const char* from;
        const char* to;
        const char* dimension;
        std::vector<std::string> bars;  // empty: the no-time line
    };
    const Case cases[] = {
        {"2002-06-01", "2002-06-30", "4", {"0.00 June 728B6C"}},    // only working time
        {"2002-07-01", "2002-07-31", "8", {"0.00 July 728B6C"}},    // only planned time
        {"2002-06-01", "2002-06-30", "1", {"8.00 June 728B6C"}},
        {"2002-07-01", "2002-07-31", "6", {"2.00 July 728B6C"}},    // planned less registered
        {"2002-08-01", "2002-08-31", "4", {}},
        {"2002-08-01", "2002-08-31", "5", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " " + c.dimension);
        std::string body = report("lead", {{"DateFrom", c.from}, {"DateTo", c.to}, {"ViewType", "2"}, {"UserName", "X"},
                                           {"UserGroupID", "-1"}, {"SingleSearch", "1"}, {"DimensionID1", c.dimension}});
        if (c.bars.empty()) {
            EXPECT_TRUE(contains(body, "<p>No time in the period.</p>")) << body;
            EXPECT_EQ(chartUrl(body), "");
        } else {
            EXPECT_EQ(bars(chartUrl(body)), c.bars) << body;
        }
    }
    env->sql("DELETE FROM KX_UserCalendar WHERE RegDate = '2002-06-03'; DELETE FROM KX_PlannedTime WHERE RegDate ="
             " '2002-07-01';");
}

// A selection that cannot be read, or a dimension the register does not
// hold, answers the selection page with the field named and the choices
// kept; no chart is linked.
TEST_F(HoursSpentTest, UnreadableSelectionAnswersTheSelectionPage) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> fields;
        std::string named, kept;
    };
    const Case cases[] = {
        {{{"DateFrom", "2002-03-01"}, {"DimensionID1", "99"}}, "Time dimension: is outside the allowed values.",
         "name=\"DateFrom\" size=\"11\" maxlength=\"10\" value=\"2002-03-01\""},
        {{{"DateFrom", "2002-03-01"}, {"DimensionID1", "4"}, {"DimensionID2", "-3"}},
         "Time dimension: is outside the allowed values.", "value=\"2002-03-01\""},
        {{{"DateFrom", "2002-03'01"}, {"DimensionID1", "4"}}, "From date: is not a valid value.",
         "value=\"2002-03&#39;01\""},
        {{{"DateFrom", "2002-03-01"}, {"DateTo", "2002-02-30"}, {"DimensionID1", "4"}}, "To date: is not a valid value.",
         "value=\"2002-02-30\""},
        {{{"DateFrom", "2002-03-31"}, {"DateTo", "2002-03-01"}, {"DimensionID1", "4"}},
         "To date: is outside the allowed values.", "value=\"2002-03-31\""},
        {{{"DateFrom", "2002-03-01"}, {"ViewType", "1x"}, {"DimensionID1", "4"}}, "Bars per: is not a valid value.",
         "value=\"2002-03-01\""},
        {{{"DateFrom", "2002-03-01"}, {"ProjectGroup", "3"}, {"ViewType", "0"}, {"DimensionID1", "4"}},
         "Project group: is outside the allowed values.", "name=\"ViewType\" value=\"0\" checked"},
        {{{"DateFrom", "2002-03-01"}, {"CustomerID", "1'"}, {"DimensionID1", "4"}}, "Customer: is not a valid value.",
         "value=\"2002-03-01\""},
        {{{"DateFrom", "2002-03-01"}, {"UserGroupID", "-2"}, {"DimensionID1", "4"}},
         "User group: is outside the allowed values.", "value=\"2002-03-01\""},
        {{{"DateFrom", "2002-03-01"}, {"ResultUnit", "123456789"}, {"DimensionID1", "4"}},
         "Result unit: is outside the allowed values.", "value=\"2002-03-01\""},
        {{{"DateFrom", "2002-03-01"}, {"SingleSearch", "2"}, {"DimensionID1", "4"}}, "Series: is outside the allowed values.",
         "value=\"2002-03-01\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named + " " + formBody(c.fields));
        std::string body = report("lead", c.fields);
        EXPECT_EQ(body.find("<html>"), 0u) << body;
        EXPECT_TRUE(contains(body, "charset=windows-1252"));
        EXPECT_TRUE(contains(body, "href=\"../OVS_StyleSheet.css\""));
        EXPECT_TRUE(contains(body, "<body class=\"main\" onLoad=\"fillUsers()\"><p class=\"error\">The report was not "
                                   "made: a value of the selection cannot be used. " +
                                       c.named + "</p>"))
            << body;
        EXPECT_TRUE(contains(body, "<form name=\"selection\" method=\"post\" action=\"KX_HoursSpent.exe\""));
        EXPECT_TRUE(contains(body, c.kept)) << body;
        EXPECT_EQ(chartUrl(body), "");
    }
    std::string body = report("mem", {{"DateFrom", "2002-05-01"}, {"DimensionID1", "4"}});
    EXPECT_TRUE(contains(body, "<p>No time in the period.</p>")) << body;
}

namespace {
CgiResult chart(const std::string& query) {
    CgiRequest r;
    r.query = query;
    r.env["GDFONTPATH"] = "/usr/share/fonts/truetype/liberation";
    return runProgram(cgiDir() + "/elq_chart.exe", "/tmp", r, {});
}

gdImagePtr decode(const CgiResult& r) {
    std::string body = r.body();
    return gdImageCreateFromPngPtr(static_cast<int>(body.size()), body.data());
}
}  // namespace

TEST(ChartProgram, DrawsBarsOfTheirColourAndGuardsItsInput) {
    CgiResult r = chart("chartType=bar&sizeX=300&sizeY=300&tickStep=2&maxY=10&labelX=Days&labelY=Hours"
                        "&labelXStyle=downrightcorner&useDecimal=yes&val=8.00&text=1&color=728B6C"
                        "&val=4.00&text=1&color=256993&val=2.00&text=M%E5n&color=728B6C&val=0&text=M%E5n&color=256993");
    ASSERT_TRUE(contains(r.headers(), "Content-Type: image/png")) << r.headers();
    gdImagePtr im = decode(r);
    ASSERT_TRUE(im);
    EXPECT_EQ(gdImageSX(im), 300);
    EXPECT_EQ(gdImageSY(im), 300);
    // The first bucket's first bar: 80 % of the plot height above the axis.
    int c = gdImageGetPixel(im, 60 + 20, 300 - 80 - 10);
    EXPECT_EQ((gdTrueColorGetRed(c) << 16) | (gdTrueColorGetGreen(c) << 8) | gdTrueColorGetBlue(c), 0x728B6C);
    c = gdImageGetPixel(im, 60 + 90, 300 - 80 - 10);
    EXPECT_EQ((gdTrueColorGetRed(c) << 16) | (gdTrueColorGetGreen(c) << 8) | gdTrueColorGetBlue(c), 0x256993);
    gdImageDestroy(im);

    // No tick step, absurd sizes and numbers: an answer at once, within bounds.
    auto t0 = std::chrono::steady_clock::now();
    r = chart("tickStep=0&maxY=1e300&sizeX=99999999&sizeY=x&val=abc&text=a&color=zz");
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
    im = decode(r);
    ASSERT_TRUE(im);
    EXPECT_EQ(gdImageSX(im), 16000);
    EXPECT_EQ(gdImageSY(im), 100);
    gdImageDestroy(im);
    r = chart("tickStep=-1&maxY=10&sizeX=300&sizeY=300");
    im = decode(r);
    EXPECT_TRUE(im != nullptr);
    if (im) gdImageDestroy(im);
}
