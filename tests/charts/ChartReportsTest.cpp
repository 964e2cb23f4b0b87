// The two chart reports run as the web server runs them; the images they
// write are decoded and measured.
//
// Fixture: leader "lead" (role 2), members "mem" and "other" (role 3).
// Project 10 Alpha 2026-03-02 (Monday) .. 2026-03-29, members mem and other:
//   phase 1 Design 03-02..03-15: part 11 Sketch 03-02..03-06 (mem, 60 min on
//   each of 03-02..03-06), part 12 Review 03-09..03-13 (mem, 30 min 03-09);
//   phase 2 Build 03-16..03-29: part 21 Code (other 03-16..03-20, 120 min 03-16).
// Project 20 Beta 2026-03-02..2026-03-29, member other: phase 1 Only, part 11
//   (other, 60 min 03-03).
#include <gd.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>

#include "TestSupport.h"

using namespace kxtest;
namespace fs = std::filesystem;

namespace {
const char* kFixture = R"SQL(
INSERT INTO ELQ_Users (UserName, User_FName, User_LName, Active_Status, Language) VALUES
  ('lead', 'Lena', 'Leader', 1, 'EN'), ('mem', 'Maria', 'Member', 1, 'EN'), ('other', 'Otto', 'Other', 1, 'EN');
INSERT INTO KX_Users (UserName, User_Role, Active_Status) VALUES ('lead', 2, 1), ('mem', 3, 1), ('other', 3, 1);
INSERT INTO KX_Phase (PhaseID, EN, SE) VALUES (1, 'Design', 'Design'), (2, 'Build', 'Bygg');
INSERT INTO KX_Part (PartID, PhaseID, EN, SE) VALUES (11, 1, 'Sketch', 'Skiss'), (12, 1, 'Review', 'Granskning'),
  (21, 2, 'Code', 'Kod');
INSERT INTO KX_Project (ProjectID, Project_Title, ProjectLeader_UserName, State, ProjectGroup, ProjectStart,
  ProjectEnd, CustomerID) VALUES
  (10, 'Alpha <A&B>', 'lead', 1, 1, '2026-03-02', '2026-03-29', 0),
  (20, 'Beta', 'lead', 1, 1, '2026-03-02', '2026-03-29', 0);
INSERT INTO KX_Project_Phase (ProjectID, PhaseID, State, Phase_Order, StartDate, EndDate) VALUES
  (10, 1, 1, 1, '2026-03-02', '2026-03-15'), (10, 2, 1, 2, '2026-03-16', '2026-03-29'),
  (20, 1, 1, 1, '2026-03-02', '2026-03-29');
INSERT INTO KX_Project_Phase_Part (ProjectID, PhaseID, PartID, State, Part_Order, StartDate, EndDate) VALUES
  (10, 1, 11, 1, 1, '2026-03-02', '2026-03-06'), (10, 1, 12, 1, 2, '2026-03-09', '2026-03-13'),
  (10, 2, 21, 1, 1, '2026-03-16', '2026-03-29'), (20, 1, 11, 1, 1, '2026-03-02', '2026-03-29');
INSERT INTO KX_Project_Members (ProjectID, UserName) VALUES (10, 'mem'), (10, 'other'), (20, 'other');
INSERT INTO KX_Project_Phase_Part_Members (ProjectID, PhaseID, PartID, UserName, StartDate, EndDate) VALUES
  (10, 1, 11, 'mem', '2026-03-02', '2026-03-06'), (10, 1, 12, 'mem', '2026-03-09', '2026-03-13'),
  (10, 2, 21, 'other', '2026-03-16', '2026-03-20'), (20, 1, 11, 'other', '2026-03-02', '2026-03-29');
INSERT INTO KX_PlannedTime (RegDate, UserName, ProjectID, PhaseID, PartID, PlannedTime)
  SELECT d, 'mem', 10, 1, 11, 60 FROM generate_series('2026-03-02'::timestamp, '2026-03-06', '1 day') d;
INSERT INTO KX_PlannedTime (RegDate, UserName, ProjectID, PhaseID, PartID, PlannedTime) VALUES
  ('2026-03-09', 'mem', 10, 1, 12, 30), ('2026-03-16', 'other', 10, 2, 21, 120), ('2026-03-03', 'other', 20, 1, 11, 60);
)SQL";

const char* kMsie = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)";

class ChartReportsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        env = std::make_unique<TestEnv>("charts");
        env->sql(kFixture);
        // The font folder the site lays out beside the CGI folder.
        fs::create_directories(env->path("font"));
        fs::create_symlink("/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf",
                           env->path("font/arial.ttf"));
    }
    static void TearDownTestSuite() {
        env.reset();
    }
    void SetUp() override {
        for (const auto& e : fs::directory_iterator(env->path("excel"))) fs::remove(e.path());
    }

    static CgiResult post(const std::string& program, const std::string& user,
                          const std::vector<std::pair<std::string, std::string>>& fields,
                          const std::string& agent = kMsie) {
        CgiRequest r;
        r.method = "POST";
        r.contentType = "application/x-www-form-urlencoded";
        r.body = formBody(fields);
        r.cookie = env->login(user, user == "lead" ? 2 : 3);
        r.env["GDFONTPATH"] = env->path("font");
        r.env["HTTP_USER_AGENT"] = agent;
        return env->run(program, r);
    }

    // The files of the export folder, by name.
    static std::vector<std::string> files() {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(env->path("excel"))) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

    static std::unique_ptr<TestEnv> env;
};
std::unique_ptr<TestEnv> ChartReportsTest::env;

// A decoded image file.
struct Image {
    gdImagePtr im = nullptr;
    explicit Image(const std::string& path) {
        if (FILE* f = std::fopen(path.c_str(), "rb")) {
            unsigned char magic[2] = {0, 0};
            size_t n = std::fread(magic, 1, 2, f);
            std::rewind(f);
            if (n == 2 && magic[0] == 0x89) im = gdImageCreateFromPng(f);
            else if (n == 2 && magic[0] == 0xFF && magic[1] == 0xD8) im = gdImageCreateFromJpeg(f);
            std::fclose(f);
        }
    }
    ~Image() {
        if (im) gdImageDestroy(im);
    }
    int width() const { return gdImageSX(im); }
    int height() const { return gdImageSY(im); }
    int rgb(int x, int y) const {
        int c = gdImageGetPixel(im, x, y);
        if (gdImageTrueColor(im))
            return (gdTrueColorGetRed(c) << 16) | (gdTrueColorGetGreen(c) << 8) | gdTrueColorGetBlue(c);
        return (gdImageRed(im, c) << 16) | (gdImageGreen(im, c) << 8) | gdImageBlue(im, c);
    }
    // Within a tolerance per channel (JPEG).
    bool near(int x, int y, int expected, int tolerance) const {
        int got = rgb(x, y);
        for (int shift : {16, 8, 0})
            if (std::abs(((got >> shift) & 255) - ((expected >> shift) & 255)) > tolerance) return false;
        return true;
    }
    int countInHeader(int colour) const {
        int n = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < width(); ++x) n += rgb(x, y) == colour;
        return n;
    }
};

// The image names of a result page, in order.
std::vector<std::string> imageNames(const std::string& body) {
    std::vector<std::string> out;
    std::regex img("<img src=\"\\.\\./excelfiles/([^\"]+)\"");
    for (auto it = std::sregex_iterator(body.begin(), body.end(), img); it != std::sregex_iterator(); ++it)
        out.push_back((*it)[1].str());
    return out;
}

const std::string kChartFault = "<p class=\"error\">The chart was not drawn: a value of the selection cannot be used. ";

std::string hex(uint64_t v) {
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
    return buf;
}

// FNV-1a.
uint64_t hashOf(const std::string& s) {
    uint64_t h = 14695981039346656037ull;
    for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
    return h;
}

// Delta: 20 weeks from Monday 2026-03-02 (1,960 pixels of days) and 100
// rows, phase 3 with 99 parts of five days each, spread over 19 weeks.
const char* kDelta = R"SQL(
INSERT INTO KX_Phase (PhaseID, EN, SE) VALUES (3, 'Many', 'Flera');
INSERT INTO KX_Part (PartID, PhaseID, EN, SE) SELECT 300 + n, 3, 'Step ' || n, 'Steg ' || n FROM generate_series(1, 99) n;
INSERT INTO KX_Project (ProjectID, Project_Title, ProjectLeader_UserName, State, ProjectGroup, ProjectStart,
  ProjectEnd, CustomerID) VALUES (40, 'Delta', 'lead', 1, 1, '2026-03-02', '2026-07-19', 0);
INSERT INTO KX_Project_Phase (ProjectID, PhaseID, State, Phase_Order, StartDate, EndDate) VALUES
  (40, 3, 1, 1, '2026-03-02', '2026-07-19');
INSERT INTO KX_Project_Phase_Part (ProjectID, PhaseID, PartID, State, Part_Order, StartDate, EndDate)
  SELECT 40, 3, 300 + n, 1, n, DATE '2026-03-02' + (n % 19) * 7, DATE '2026-03-06' + (n % 19) * 7
    FROM generate_series(1, 99) n;
)SQL";

const char* kDeltaGone = "DELETE FROM KX_Project_Phase_Part WHERE ProjectID = 40; DELETE FROM KX_Project_Phase WHERE"
                         " ProjectID = 40; DELETE FROM KX_Project WHERE ProjectID = 40; DELETE FROM KX_Part WHERE"
                         " PhaseID = 3; DELETE FROM KX_Phase WHERE PhaseID = 3;";
}  // namespace

TEST_F(ChartReportsTest, ScreenImagesOfAllUsersDrawRowsBarsAndCalendar) {
    env->writeFile("excel/lead_UserGantt_2020-01-01_1-2-3_0.jpg", "old");
    env->writeFile("excel/leadx_UserGantt_2020-01-01_1-2-3_0.jpg", "kept");
    env->writeFile("excel/lead_UserGantt_x.jpg", "kept");
    env->writeFile("excel/mem_UserGantt_2020-01-01_1-2-3_0.png", "kept");
    CgiResult r = post("KX_StaffChart", "lead",
                       {{"Action", "loadResult"}, {"UserName", "-1"}, {"PrintMode", "screen"}, {"ViewType", "0"}});
    ASSERT_EQ(r.exitCode, 0);
    std::string body = r.body();
    std::vector<std::string> names = imageNames(body);
    ASSERT_EQ(names.size(), 2u) << body;
    EXPECT_TRUE(std::regex_match(names[0], std::regex("lead_UserGantt_\\d{4}-\\d\\d-\\d\\d_\\d+-\\d+-\\d+_0\\.png")))
        << names[0];
    EXPECT_EQ(names[1], names[0].substr(0, names[0].size() - 5) + "1.png");
    EXPECT_TRUE(contains(body, "<td><font class=\"listTitle\">10 - Alpha &lt;A&amp;B&gt;</font></td>")) << body;
    EXPECT_TRUE(contains(body, "<td><font class=\"listTitle\">20 - Beta</font></td>"));
    std::vector<std::string> expected = {"lead_UserGantt_x.jpg", "leadx_UserGantt_2020-01-01_1-2-3_0.jpg",
                                         "mem_UserGantt_2020-01-01_1-2-3_0.png", names[0], names[1]};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(files(), expected);

    // Alpha: Design, Sketch, Maria Member, Review, Maria Member, Build, Code,
    // Otto Other; labels of 12 characters, four weeks at 14 pixels a day.
    Image a(env->path("excel/" + names[0]));
    ASSERT_TRUE(a.im);
    EXPECT_EQ(a.height(), 31 + 16 * 8);
    const int labelWidth = (12 + 3) * 6 + 4, x0 = labelWidth + 63 + 2 * 63;
    EXPECT_EQ(a.width(), x0 + 28 * 14);
    EXPECT_EQ(a.rgb(x0 - 5, 5), 0xB8B8B8);               // header band
    EXPECT_EQ(a.rgb(labelWidth - 3, 44), 0xC8C8C8);      // phase band
    EXPECT_EQ(a.rgb(labelWidth - 3, 60), 0xE0E0E0);      // part band
    EXPECT_EQ(a.rgb(labelWidth - 3, 76), 0xFFFFFF);      // user band
    // Maria's Sketch bar: 03-02 to 03-06, slot 2.
    EXPECT_EQ(a.rgb(x0 + 1, 32 + 32 + 5), 0xB50D37);
    EXPECT_EQ(a.rgb(x0 + 5 * 14, 32 + 32 + 5), 0xB50D37);
    EXPECT_EQ(a.rgb(x0 + 5 * 14 + 1, 32 + 32 + 5), 0xFFFFFF);
    // Week separator after seven days, below the Design bar.
    EXPECT_EQ(a.rgb(x0 + 7 * 14, 45), 0xB8B8B8);
    EXPECT_EQ(a.rgb(x0 + 7 * 14 + 1, 45), 0xC8C8C8);
    EXPECT_GT(a.countInHeader(0x000000), 50);  // the headings: the font was found
    EXPECT_TRUE(contains(body, "var maxTextLength = 12;"));
}

TEST_F(ChartReportsTest, PrintPagesAreCountedOverProjectsAndOtherBrowsersGetJpeg) {
    CgiResult r = post("KX_StaffChart", "lead",
                       {{"Action", "loadResult"}, {"UserName", "-1"}, {"PrintMode", "print"}, {"ViewType", "0"},
                        {"ImageQuality", "1"}},
                       "Mozilla/5.0 (X11; Linux x86_64) Chrome/120");
    std::string body = r.body();
    std::vector<std::string> names = imageNames(body);
    ASSERT_EQ(names.size(), 4u) << body;
    for (int k = 0; k < 4; ++k) EXPECT_EQ(names[k].substr(names[k].size() - 6), "_" + std::to_string(k) + ".jpg");
    // Titles on files 0 and 2.
    std::regex entry("<tr>\n(<td><font class=\"listTitle\">(\\d+) - [^<]*</font></td>|<td>&nbsp;</td>)<tr><td>");
    std::vector<std::string> titles;
    for (auto it = std::sregex_iterator(body.begin(), body.end(), entry); it != std::sregex_iterator(); ++it)
        titles.push_back((*it)[2].str());
    EXPECT_EQ(titles, (std::vector<std::string>{"10", "", "20", ""}));
    EXPECT_TRUE(contains(body, "onload=\"doOnLoad()\""));
    // Alpha's label block 283: three weeks a 600-pixel page, two pages.
    Image p0(env->path("excel/" + names[0])), p1(env->path("excel/" + names[1]));
    ASSERT_TRUE(p0.im && p1.im);
    EXPECT_EQ(p0.width(), 283 + 294 + 1);
    EXPECT_EQ(p1.width(), 283 + 294);
    EXPECT_EQ(p0.height(), 31 + 16 * 8);
    EXPECT_TRUE(p0.near(5, 5, 0xB8B8B8, 12));
    // Page 1 starts with week 4 (03-23): the Code bar (slot 6, to 03-29) goes
    // on, Otto's (slot 7, his one planned day 03-16) is on page 0.
    EXPECT_TRUE(p1.near(283 + 7, 32 + 16 * 6 + 5, 0xB8B8B8, 12));
    EXPECT_TRUE(p1.near(283 + 7, 32 + 16 * 7 + 5, 0xFFFFFF, 12));
    EXPECT_TRUE(p0.near(283 + 14 * 14 + 7, 32 + 16 * 7 + 5, 0xB50D37, 40));
    EXPECT_TRUE(p0.near(283 + 15 * 14 + 7, 32 + 16 * 7 + 5, 0xFFFFFF, 12));
}

TEST_F(ChartReportsTest, MemberSeesOnlyHimself) {
    CgiResult r = post("KX_StaffChart", "mem",
                       {{"Action", "loadResult"}, {"UserName", "other"}, {"UserOrLeader", "1"},
                        {"ProjectLeader", "lead"}, {"PrintMode", "screen"}, {"ShowPhase", "0"}, {"ShowActivity", "0"},
                        {"UserNameText", "Somebody"}});
    std::string body = r.body();
    std::vector<std::string> names = imageNames(body);
    ASSERT_EQ(names.size(), 1u) << body;  // Alpha only
    EXPECT_TRUE(contains(body, "<font>Maria Member</font>")) << body;
    EXPECT_FALSE(contains(body, "Somebody"));
    Image a(env->path("excel/" + names[0]));
    ASSERT_TRUE(a.im);
    EXPECT_EQ(a.height(), 31 + 16 * 5);  // Design, Sketch, Maria, Review, Maria

    // A member without planned time in the period: only the header.
    r = post("KX_StaffChart", "other",
             {{"Action", "loadResult"}, {"PrintMode", "screen"}, {"ShowPhase", "0"}, {"ShowActivity", "0"},
              {"DateFrom", "2026-03-23"}, {"DateTo", "2026-03-29"}});
    names = imageNames(r.body());
    ASSERT_EQ(names.size(), 2u);
    Image empty(env->path("excel/" + names[0]));
    ASSERT_TRUE(empty.im);
    EXPECT_EQ(empty.height(), 30);
    EXPECT_EQ(empty.width(), 148 + 63 + 126 + 7 * 2 + 28);  // ends on the 29th: room for a month name
}

// A user's bar lies on his own planned days of the part, not on the part's
// span or his assignment's; where he has no planned time he has no bar.
TEST_F(ChartReportsTest, UserBarsCoverOnlyTheirPlannedDays) {
    // Epsilon: one part over four weeks; both members are assigned to all of
    // it, Maria plans 03-10 and 03-12, Otto nothing.
    env->sql("INSERT INTO KX_Project (ProjectID, Project_Title, ProjectLeader_UserName, State, ProjectGroup,"
             "  ProjectStart, ProjectEnd, CustomerID) VALUES (50, 'Epsilon', 'lead', 1, 1, '2026-03-02', '2026-03-29', 0);"
             "INSERT INTO KX_Project_Members (ProjectID, UserName) VALUES (50, 'mem'), (50, 'other');"
             "INSERT INTO KX_Project_Phase (ProjectID, PhaseID, State, Phase_Order, StartDate, EndDate) VALUES"
             "  (50, 1, 1, 1, '2026-03-02', '2026-03-29');"
             "INSERT INTO KX_Project_Phase_Part (ProjectID, PhaseID, PartID, State, Part_Order, StartDate, EndDate)"
             "  VALUES (50, 1, 11, 1, 1, '2026-03-02', '2026-03-29');"
             "INSERT INTO KX_Project_Phase_Part_Members (ProjectID, PhaseID, PartID, UserName, StartDate, EndDate)"
             "  VALUES (50, 1, 11, 'mem', '2026-03-02', '2026-03-29'), (50, 1, 11, 'other', '2026-03-02', '2026-03-29');"
             "INSERT INTO KX_PlannedTime (RegDate, UserName, ProjectID, PhaseID, PartID, PlannedTime) VALUES"
             "  ('2026-03-10', 'mem', 50, 1, 11, 60), ('2026-03-12', 'mem', 50, 1, 11, 30);");
    struct Cleanup {
        ~Cleanup() {
            env->sql("DELETE FROM KX_PlannedTime WHERE ProjectID = 50; DELETE FROM KX_Project_Phase_Part_Members"
                     " WHERE ProjectID = 50; DELETE FROM KX_Project_Phase_Part WHERE ProjectID = 50; DELETE FROM"
                     " KX_Project_Phase WHERE ProjectID = 50; DELETE FROM KX_Project_Members WHERE ProjectID = 50;"
                     " DELETE FROM KX_Project WHERE ProjectID = 50;");
        }
    } cleanup;
    auto draw = [&](const std::string& userName, int project) {
        CgiResult r = post("KX_StaffChart", "lead",
                           {{"Action", "loadResult"}, {"UserName", userName}, {"ProjectID", std::to_string(project)},
                            {"PrintMode", "screen"}, {"ViewType", "0"}, {"ShowPhase", "1"}, {"ShowActivity", "1"}});
        std::vector<std::string> names = imageNames(r.body());
        EXPECT_EQ(names.size(), 1u) << r.body();
        return std::make_unique<Image>(env->path("excel/" + (names.empty() ? std::string("none") : names[0])));
    };
    // The bar's first and last pixel of a row (-1, -1 without a bar).
    auto bar = [](const Image& a, int slot) {
        int first = -1, last = -1;
        for (int x = 0; x < a.width(); ++x)
            if (a.rgb(x, 32 + 16 * slot + 5) == 0xB50D37) {
                if (first < 0) first = x;
                last = x;
            }
        return std::make_pair(first, last);
    };
    using Span = std::pair<int, int>;
    const Span none(-1, -1);
    {
        // Design, Sketch, Maria Member, Otto Other.
        auto a = draw("-1", 50);
        ASSERT_TRUE(a->im);
        ASSERT_EQ(a->height(), 31 + 16 * 4);
        const int x0 = (12 + 3) * 6 + 4 + 63 + 2 * 63;
        EXPECT_EQ(bar(*a, 2), Span(x0 + 8 * 14, x0 + 11 * 14));  // 03-10 to 03-12
        EXPECT_EQ(bar(*a, 3), none);
    }
    {
        auto a = draw("mem", 50);
        ASSERT_TRUE(a->im);
        const int x0 = (12 + 3) * 6 + 4 + 63 + 2 * 63;
        EXPECT_EQ(bar(*a, 2), Span(x0 + 8 * 14, x0 + 11 * 14));
    }
    {
        // Otto on Alpha: Design, Sketch, Otto, Review, Otto, Build, Code,
        // Otto; he plans on Code only, on 03-16 (the part runs to 03-29).
        auto a = draw("other", 10);
        ASSERT_TRUE(a->im);
        ASSERT_EQ(a->height(), 31 + 16 * 8);
        const int x0 = (10 + 3) * 6 + 4 + 63 + 2 * 63;
        EXPECT_EQ(bar(*a, 2), none);
        EXPECT_EQ(bar(*a, 4), none);
        EXPECT_EQ(bar(*a, 7), Span(x0 + 14 * 14, x0 + 15 * 14));
        EXPECT_EQ(a->rgb(x0 + 19 * 14 + 1, 32 + 16 * 6 + 5), 0xB8B8B8);  // the part's bar goes on
    }
}

TEST_F(ChartReportsTest, PeriodStartsOnTheWeeksFirstDayAndBadDatesDrawNothing) {
    CgiResult r = post("KX_StaffChart", "lead",
                       {{"Action", "loadResult"}, {"UserName", "-1"}, {"PrintMode", "screen"}, {"ProjectID", "10"},
                        {"DateFrom", "2026-03-04"}, {"DateTo", "2026-03-20"}, {"ViewType", "0"}});
    std::string body = r.body();
    std::vector<std::string> names = imageNames(body);
    ASSERT_EQ(names.size(), 1u) << body;
    EXPECT_TRUE(contains(body, "width=\"246\""));  // three weeks
    EXPECT_TRUE(contains(body, "<font>2026-03-04 - 2026-03-20</font>"));
    Image a(env->path("excel/" + names[0]));
    ASSERT_TRUE(a.im);
    const int x0 = 94 + 63 + 126;
    EXPECT_EQ(a.width(), x0 + 21 * 14);
    // Sketch starts 03-02, before the period: its bar starts at Monday 03-02;
    // Maria's covers her planned days within the period, 03-04 to 03-06.
    EXPECT_EQ(a.rgb(x0 + 1, 32 + 16 + 5), 0xB8B8B8);
    EXPECT_EQ(a.rgb(x0 + 1, 32 + 32 + 5), 0xFFFFFF);
    EXPECT_EQ(a.rgb(x0 + 2 * 14 + 1, 32 + 32 + 5), 0xB50D37);
    EXPECT_EQ(a.rgb(x0 + 5 * 14, 32 + 32 + 5), 0xB50D37);
    EXPECT_EQ(a.rgb(x0 + 5 * 14 + 1, 32 + 32 + 5), 0xFFFFFF);

    for (const char* bad : {"2026-03'04", "2026-02-30", "04.03.2026"}) {
        SCOPED_TRACE(bad);
        r = post("KX_StaffChart", "lead",
                 {{"Action", "loadResult"}, {"UserName", "-1"}, {"PrintMode", "screen"}, {"DateFrom", bad},
                  {"DateTo", "2026-03-20"}});
        EXPECT_TRUE(contains(r.body(), kChartFault + "From: is not a valid value.</p>")) << r.body();
        EXPECT_TRUE(imageNames(r.body()).empty());
    }
    EXPECT_EQ(files().size(), 1u);
}

// However long the period and however many the rows, the images keep a
// bounded size: a day view of a year is drawn in weeks (the same image as the
// week view), the months' view is cut after 4,000 days, and a chart of many
// rows is drawn into several palette PNG images of at most 100 rows.
TEST_F(ChartReportsTest, LongPeriodsAndManyRowsKeepTheImagesBounded) {
    const std::string chrome = "Mozilla/5.0 (X11; Linux x86_64) Chrome/120";
    auto draw = [&](const std::vector<std::pair<std::string, std::string>>& more) {
        std::vector<std::pair<std::string, std::string>> fields = {
            {"Action", "loadResult"}, {"UserName", "-1"}, {"PrintMode", "screen"}};
        fields.insert(fields.end(), more.begin(), more.end());
        return post("KX_StaffChart", "lead", fields, chrome).body();
    };
    const int x0 = 94 + 63 + 126;  // Alpha's columns
    std::string body = draw({{"ProjectID", "10"}, {"ViewType", "0"}, {"DateFrom", "2026-01-05"}, {"DateTo", "2026-12-27"}});
    std::vector<std::string> names = imageNames(body);
    ASSERT_EQ(names.size(), 1u) << body;
    EXPECT_EQ(names[0].substr(names[0].size() - 4), ".jpg");
    std::string days = env->readFile("excel/" + names[0]);
    {
        Image a(env->path("excel/" + names[0]));
        ASSERT_TRUE(a.im);
        EXPECT_EQ(a.width(), x0 + 51 * 7 * 2 + 28);
    }
    names = imageNames(draw({{"ProjectID", "10"}, {"ViewType", "1"}, {"DateFrom", "2026-01-05"}, {"DateTo", "2026-12-27"}}));
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(env->readFile("excel/" + names[0]), days);

    names = imageNames(draw({{"ProjectID", "10"}, {"ViewType", "2"}, {"DateFrom", "2000-01-01"}, {"DateTo", "2039-12-31"}}));
    ASSERT_EQ(names.size(), 1u);
    {
        Image a(env->path("excel/" + names[0]));
        ASSERT_TRUE(a.im);
        EXPECT_EQ(a.width(), x0 + 4000 + 20);
    }

    // Gamma: one phase and part with 120 members and no planned time.
    env->sql("INSERT INTO ELQ_Users (UserName, User_FName, User_LName, Active_Status, Language)"
             "  SELECT 'g' || n, 'Gus', 'No' || n, 1, 'EN' FROM generate_series(1, 120) n;"
             "INSERT INTO KX_Users (UserName, User_Role, Active_Status) SELECT 'g' || n, 3, 1 FROM generate_series(1, 120) n;"
             "INSERT INTO KX_Project (ProjectID, Project_Title, ProjectLeader_UserName, State, ProjectGroup, ProjectStart,"
             "  ProjectEnd, CustomerID) VALUES (30, 'Gamma', 'lead', 1, 1, '2026-03-02', '2026-03-29', 0);"
             "INSERT INTO KX_Project_Phase (ProjectID, PhaseID, State, Phase_Order, StartDate, EndDate) VALUES"
             "  (30, 1, 1, 1, '2026-03-02', '2026-03-29');"
             "INSERT INTO KX_Project_Phase_Part (ProjectID, PhaseID, PartID, State, Part_Order, StartDate, EndDate) VALUES"
             "  (30, 1, 11, 1, 1, '2026-03-02', '2026-03-29');"
             "INSERT INTO KX_Project_Phase_Part_Members (ProjectID, PhaseID, PartID, UserName, StartDate, EndDate)"
             "  SELECT 30, 1, 11, 'g' || n, '2026-03-02', '2026-03-06' FROM generate_series(1, 120) n;");
    body = draw({{"ProjectID", "30"}, {"ViewType", "0"}});
    env->sql("DELETE FROM KX_Project_Phase_Part_Members WHERE ProjectID = 30; DELETE FROM KX_Project_Phase_Part WHERE"
             " ProjectID = 30; DELETE FROM KX_Project_Phase WHERE ProjectID = 30; DELETE FROM KX_Project WHERE"
             " ProjectID = 30; DELETE FROM KX_Users WHERE UserName LIKE 'g%'; DELETE FROM ELQ_Users WHERE UserName"
             " LIKE 'g%';");
    names = imageNames(body);
    ASSERT_EQ(names.size(), 2u) << body;
    EXPECT_EQ(names[0].substr(names[0].size() - 6), "_0.png");
    EXPECT_EQ(names[1].substr(names[1].size() - 6), "_1.png");
    EXPECT_EQ(body.find("<td><font class=\"listTitle\">30 - Gamma</font></td>"),
              body.rfind("<td><font class=\"listTitle\">"));  // on the first image only
    Image first(env->path("excel/" + names[0])), second(env->path("excel/" + names[1]));
    ASSERT_TRUE(first.im && second.im);
    const int gammaX0 = (9 + 3) * 6 + 4 + 63 + 126;  // the longest label: "Gus No100"
    EXPECT_EQ(first.width(), gammaX0 + 28 * 14);
    EXPECT_EQ(second.width(), first.width());
    EXPECT_EQ(first.height(), 31 + 16 * 100);
    EXPECT_EQ(second.height(), 31 + 16 * 22);
    EXPECT_EQ(second.rgb(5, 5), 0xB8B8B8);  // the header again
    EXPECT_EQ(second.rgb(gammaX0 + 1, 32 + 5), 0xFFFFFF);  // a member without planned time has no bar
}

// A selection of many projects is drawn a page of 20 projects at a time,
// with the same statements as a selection of one project; the page's links
// carry the selection to the other pages.
TEST_F(ChartReportsTest, ManyProjectsAreDrawnAPageAtATime) {
    env->sql("INSERT INTO KX_Project (ProjectID, Project_Title, ProjectLeader_UserName, State, ProjectGroup,"
             "  ProjectStart, ProjectEnd, CustomerID)"
             "  SELECT 100 + n, 'P' || n, 'lead', 1, 1, '2026-03-02', '2026-03-29', 0 FROM generate_series(1, 45) n;");
    struct Cleanup {
        ~Cleanup() { env->sql("DELETE FROM KX_Project WHERE ProjectID > 100;"); }
    } cleanup;
    const std::vector<std::pair<std::string, std::string>> selection = {
        {"Action", "loadResult"}, {"UserName", "-1"}, {"PrintMode", "screen"}, {"DateFrom", "2026-03-01"},
        {"DateTo", "2026-03-31"}};
    auto titles = [](const std::string& body) {
        std::vector<std::string> out;
        std::regex title("<font class=\"listTitle\">(\\d+) - ");
        for (auto it = std::sregex_iterator(body.begin(), body.end(), title); it != std::sregex_iterator(); ++it)
            out.push_back((*it)[1].str());
        return out;
    };
    auto link = [](const std::string& body, const std::string& text) {
        std::smatch m;
        std::regex a("<a href=\"KX_StaffChart\\.exe\\?([^\"]+)\">" + text + "</a>");
        if (!std::regex_search(body, m, a)) return std::string();
        std::string query = m[1].str();
        for (size_t amp = 0; (amp = query.find("&amp;", amp)) != std::string::npos;) query.replace(amp, 5, "&");
        return query;
    };
    std::string body = post("KX_StaffChart", "lead", selection).body();
    std::vector<std::string> expected = {"10", "20"};
    for (int n = 101; n <= 118; ++n) expected.push_back(std::to_string(n));
    EXPECT_EQ(titles(body), expected) << body;
    EXPECT_EQ(imageNames(body).size(), 20u);
    EXPECT_EQ(files().size(), 20u);
    EXPECT_TRUE(contains(body, "<tr><td><font>Project 1 - 20 / 47</font> <a href=\"KX_StaffChart.exe?")) << body;
    EXPECT_EQ(link(body, "&laquo;"), "");
    const std::string last = link(body, "&raquo;");
    EXPECT_TRUE(contains(last, "&DateFrom=2026-03-01&DateTo=2026-03-31&")) << last;
    EXPECT_TRUE(contains(last, "&Page=3")) << last;
    EXPECT_TRUE(contains(link(body, "&rsaquo;"), "&Page=2"));

    // The last page by its link; a page past the end is the last page.
    CgiRequest get;
    get.query = last;
    get.cookie = env->login("lead", 2);
    get.env["GDFONTPATH"] = env->path("font");
    get.env["HTTP_USER_AGENT"] = kMsie;
    body = env->run("KX_StaffChart", get).body();
    expected.clear();
    for (int n = 139; n <= 145; ++n) expected.push_back(std::to_string(n));
    EXPECT_EQ(titles(body), expected) << body;
    EXPECT_TRUE(contains(body, "<font>Project 41 - 47 / 47</font>"));
    EXPECT_TRUE(contains(link(body, "&laquo;"), "&Page=1"));
    EXPECT_TRUE(contains(link(body, "&lsaquo;"), "&Page=2"));
    EXPECT_EQ(link(body, "&raquo;"), "");
    EXPECT_EQ(files().size(), 7u);  // the first page's images are gone
    auto past = selection;
    past.push_back({"Page", "99"});
    EXPECT_EQ(titles(post("KX_StaffChart", "lead", past).body()), expected);

    // The statements of a page are those of a single project (counted in the
    // driver manager's trace of a process of its own).
    auto statements = [&](std::vector<std::pair<std::string, std::string>> fields) {
        std::string trace = env->path("odbc.trace");
        std::remove(trace.c_str());
        env->writeFile("odbcinst.ini", "[ODBC]\nTrace = Yes\nTraceFile = " + trace + "\n");
        CgiRequest counted;
        counted.method = "POST";
        counted.contentType = "application/x-www-form-urlencoded";
        counted.body = formBody(fields);
        counted.cookie = env->login("lead", 2);
        counted.env["GDFONTPATH"] = env->path("font");
        counted.runAs = RunAs::Cgi;
        env->run("KX_StaffChart", counted);
        env->writeFile("odbcinst.ini", "");
        std::string text = env->readFile("odbc.trace");
        size_t n = 0;
        for (size_t at = 0; (at = text.find("[SQLPrepare.c]", at)) != std::string::npos; ++at) ++n;
        return n / 2;
    };
    auto one = selection;
    one.push_back({"ProjectID", "10"});
    const size_t single = statements(one), page = statements(selection);
    EXPECT_GT(single, 5u);
    EXPECT_EQ(page, single);
}

// A selection that cannot be read answers the chart's selection page, whole,
// with the field named and the choices kept; nothing is drawn or written.
TEST_F(ChartReportsTest, UnreadableSelectionAnswersTheSelectionPage) {
    struct Case {
        const char* program;
        std::vector<std::pair<std::string, std::string>> fields;
        std::string named, kept;
    };
    const std::string staffForm = "<form name=\"selection\" method=\"post\" action=\"KX_StaffChart.exe\"";
    const std::string planForm = "<form name=\"selection\" method=\"post\" action=\"KX_PlanChart.exe\"";
    const Case cases[] = {
        {"KX_StaffChart", {{"DateFrom", "2026-03-20"}, {"DateTo", "2026-03-04"}}, "To: is outside the allowed values.",
         "name=\"DateFrom\" size=\"11\" maxlength=\"10\" value=\"2026-03-20\""},
        {"KX_StaffChart", {{"ProjectID", "10'"}, {"DateFrom", "2026-03-04"}}, "Project: is not a valid value.",
         "value=\"2026-03-04\""},
        {"KX_StaffChart", {{"ViewType", "abc"}, {"ProjectGroup", "2"}}, "Show: is not a valid value.",
         "name=\"ProjectGroup\" value=\"2\" checked"},
        {"KX_StaffChart", {{"ShowPhase", "2"}}, "Phases: is outside the allowed values.", staffForm},
        {"KX_StaffChart", {{"CustomerID", "-1"}}, "Customer: is outside the allowed values.", staffForm},
        {"KX_StaffChart", {{"UserName", "-1"}, {"UserName", "lead"}}, "User: is not a valid value.", staffForm},
        {"KX_StaffChart", {{"PrintMode", "paper"}}, "Screen: is outside the allowed values.", staffForm},
        {"KX_PlanChart", {{"ToDo", "2"}, {"ProjectID", "10'"}}, "Project: is not a valid value.", planForm},
        {"KX_PlanChart", {{"ToDo", "3"}, {"ProjectID", "10"}, {"TimeFormat", "3"}}, "Calendar: is outside the allowed values.",
         "<option value=\"10\" selected>"},
        {"KX_PlanChart", {{"ToDo", "2"}, {"ProjectID", "10"}, {"PrintFormat", "1.0"}}, "Page width: is not a valid value.",
         planForm},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + c.named);
        std::vector<std::pair<std::string, std::string>> fields = {
            {std::string(c.program) == "KX_StaffChart" ? "Action" : "Search", std::string(c.program) == "KX_StaffChart" ? "loadResult" : "1"},
            {"PrintMode", "screen"}};
        for (const auto& f : c.fields) {
            if (f.first == "PrintMode") fields[1] = f;
            else fields.push_back(f);
        }
        std::string body = post(c.program, "lead", fields).body();
        EXPECT_EQ(body.find("<html>"), 0u) << body;
        EXPECT_TRUE(contains(body, "charset=windows-1252"));
        EXPECT_TRUE(contains(body, "href=\"../OVS_StyleSheet.css\""));
        EXPECT_TRUE(contains(body, "<body class=\"main\">" + kChartFault + c.named + "</p>")) << body;
        EXPECT_TRUE(contains(body, std::string(c.program) == "KX_StaffChart" ? staffForm : planForm));
        EXPECT_TRUE(contains(body, c.kept)) << body;
        EXPECT_TRUE(imageNames(body).empty());
    }
    // A request neither program serves (what to show, or no page named) is
    // no request: 400 and the refusal, no selection page.
    const std::vector<std::pair<const char*, std::vector<std::pair<std::string, std::string>>>> unknown = {
        {"KX_PlanChart", {{"ToDo", "x"}, {"Search", "1"}, {"ProjectID", "10"}}},
        {"KX_PlanChart", {{"ToDo", "4"}, {"Search", "1"}, {"ProjectID", "10"}}},
        {"KX_StaffChart", {{"Action", "loadAll"}, {"ProjectID", "10"}}},
        {"KX_StaffChart", {{"ProjectID", "10"}}},
    };
    for (const auto& [program, fields] : unknown) {
        CgiResult r = post(program, "lead", fields);
        EXPECT_EQ(r.headers().find("Status: 400"), 0u) << program << "\n" << r.output.substr(0, 400);
        EXPECT_TRUE(contains(r.body(), "The operation failed")) << r.body();
        EXPECT_FALSE(contains(r.body(), "name=\"selection\"")) << r.body();
    }
    EXPECT_TRUE(files().empty());
}

TEST_F(ChartReportsTest, PlanChartDrawsEveryRowForMembersOfTheProjectOnly) {
    CgiResult r = post("KX_PlanChart", "mem", {{"ToDo", "2"}, {"Search", "1"}, {"ProjectID", "10"}, {"TimeFormat", "0"}});
    std::string body = r.body();
    std::vector<std::string> names = imageNames(body);
    ASSERT_EQ(names.size(), 1u) << body;
    EXPECT_TRUE(std::regex_match(names[0], std::regex("mem_ProjPlan_\\d{4}-\\d\\d-\\d\\d_\\d+-\\d+-\\d+\\.jpg")));
    Image a(env->path("excel/" + names[0]));
    ASSERT_TRUE(a.im);
    const int labelWidth = (6 + 3) * 6 + 4;
    EXPECT_EQ(a.height(), 31 + 16 * 5);
    EXPECT_EQ(a.width(), labelWidth + 126 + 28 * 14);
    EXPECT_TRUE(a.near(labelWidth - 3, 44, 0xE0E0E0, 8));  // phase band
    EXPECT_TRUE(a.near(labelWidth - 3, 60, 0xFFFFFF, 8));  // part band
    EXPECT_TRUE(a.near(labelWidth + 126 + 20, 32 + 5, 0x9A9A9A, 16));  // Design's bar

    // Default calendar: 2 pixels a day; print pages; earlier plans removed.
    r = post("KX_PlanChart", "mem", {{"ToDo", "3"}, {"Search", "1"}, {"ProjectID", "10"}});
    names = imageNames(r.body());
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].substr(names[0].size() - 6), "_0.jpg");
    EXPECT_EQ(files(), names);
    Image page(env->path("excel/" + names[0]));
    ASSERT_TRUE(page.im);
    EXPECT_EQ(page.width(), labelWidth + 126 + 29 * 14);  // the last page: 29 weeks of 14 pixels

    // Not a member of Beta, or a project that does not exist: the
    // no-project line, no chart, no file; the list leaves Beta out. Without a
    // project: the word that asks for one.
    for (const char* project : {"20", "99999"}) {
        r = post("KX_PlanChart", "mem", {{"ToDo", "2"}, {"Search", "1"}, {"ProjectID", project}});
        EXPECT_TRUE(contains(r.body(), "</table>\n<p>No project matches the selection.</p>\n\n<form")) << r.body();
        EXPECT_TRUE(imageNames(r.body()).empty());
    }
    r = post("KX_PlanChart", "mem", {{"ToDo", "3"}, {"Search", "1"}, {"ProjectID", "0"}});
    EXPECT_TRUE(contains(r.body(), "<p>Choose a project.</p>")) << r.body();
    EXPECT_EQ(files(), names);
    EXPECT_TRUE(contains(post("KX_PlanChart", "mem", {{"ToDo", "1"}, {"CustomerID", "99999"}}).body(),
                         "<tr><td colspan=\"5\">No project matches the selection.</td></tr>"));
    body = post("KX_PlanChart", "mem", {{"ToDo", "1"}}).body();
    EXPECT_TRUE(contains(body, "showProject(10,0)"));
    EXPECT_FALSE(contains(body, "showProject(20,0)"));
    body = post("KX_PlanChart", "lead", {{"ToDo", "1"}}).body();
    EXPECT_TRUE(contains(body, "showProject(20,0)")) << body;
}

// A plan chart within the bounds is drawn as it was recorded in
// planchart.golden (one line per case: a hash of the page with the time
// stamp of the names left out, then each image's name after the stamp, size
// and a hash of its bytes): Alpha in every calendar, quality and page width,
// and Delta at the bounds, 100 rows and 1,960 pixels of days.
// KX_CHARTS_RECORD=1 writes planchart.golden anew.
TEST_F(ChartReportsTest, PlanChartsWithinTheBoundsStayAsRecorded) {
    const std::string golden = std::string(KX_CHARTS_SOURCE_DIR) + "/planchart.golden";
    const char* recordFlag = std::getenv("KX_CHARTS_RECORD");
    const bool record = recordFlag && *recordFlag;
    std::map<std::string, std::string> expected;
    {
        std::ifstream in(golden);
        for (std::string line; std::getline(in, line);)
            if (size_t tab = line.find('\t'); tab != std::string::npos) expected[line.substr(0, tab)] = line.substr(tab + 1);
    }
    env->sql(kDelta);
    struct Cleanup {
        ~Cleanup() { env->sql(kDeltaGone); }
    } cleanup;
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> fields;
    };
    const Case cases[] = {
        {"alpha_days", {{"ToDo", "2"}, {"ProjectID", "10"}, {"TimeFormat", "0"}}},
        {"alpha_weeks", {{"ToDo", "2"}, {"ProjectID", "10"}}},
        {"alpha_months_quality", {{"ToDo", "2"}, {"ProjectID", "10"}, {"TimeFormat", "2"}, {"ImageQuality", "1"}}},
        {"alpha_print_days_wide", {{"ToDo", "3"}, {"ProjectID", "10"}, {"TimeFormat", "0"}, {"PrintFormat", "1"}}},
        {"alpha_print_weeks", {{"ToDo", "3"}, {"ProjectID", "10"}}},
        {"alpha_print_months", {{"ToDo", "3"}, {"ProjectID", "10"}, {"TimeFormat", "2"}}},
        {"delta_days", {{"ToDo", "2"}, {"ProjectID", "40"}, {"TimeFormat", "0"}}},
        {"delta_print_days", {{"ToDo", "3"}, {"ProjectID", "40"}, {"TimeFormat", "0"}}},
    };
    const std::regex stamp("\\d{4}-\\d\\d-\\d\\d_\\d+-\\d+-\\d+");
    std::ostringstream recorded;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto fields = c.fields;
        fields.push_back({"Search", "1"});
        std::string body = post("KX_PlanChart", "lead", fields).body();
        std::string line = hex(hashOf(std::regex_replace(body, stamp, "STAMP")));
        for (const std::string& name : imageNames(body)) {
            Image image(env->path("excel/" + name));
            ASSERT_TRUE(image.im) << name;
            std::smatch m;
            ASSERT_TRUE(std::regex_search(name, m, stamp)) << name;
            line += " " + m.suffix().str() + ":" + std::to_string(image.width()) + "x" +
                    std::to_string(image.height()) + ":" + hex(hashOf(env->readFile("excel/" + name)));
        }
        recorded << c.name << "\t" << line << "\n";
        if (!record) {
            EXPECT_EQ(line, expected[c.name]) << body;
        }
    }
    if (record) std::ofstream(golden) << recorded.str();
}

// However long the project and however many its phases and parts, the plan's
// images keep a bounded size: a year in days is drawn in weeks (the same
// images as the week view, on screen and in print), 40 years in months are
// cut after 4,000 days, and 101 rows go into two palette PNG images of the
// same columns, listed one under the other; print pages are numbered over
// both, and the next chart removes the earlier images.
TEST_F(ChartReportsTest, PlanChartsOfLongOrLargeProjectsKeepTheImagesBounded) {
    env->sql(std::string(kDelta) +
             "INSERT INTO KX_Part (PartID, PhaseID, EN, SE) VALUES (400, 3, 'Step 100', 'Steg 100');"
             "INSERT INTO KX_Project_Phase_Part (ProjectID, PhaseID, PartID, State, Part_Order, StartDate, EndDate)"
             "  VALUES (40, 3, 400, 1, 100, '2026-04-06', '2026-04-10');"
             "INSERT INTO KX_Project (ProjectID, Project_Title, ProjectLeader_UserName, State, ProjectGroup,"
             "  ProjectStart, ProjectEnd, CustomerID) VALUES (50, 'Epsilon', 'lead', 1, 1, '2026-01-05', '2026-12-27', 0);"
             "INSERT INTO KX_Project_Phase (ProjectID, PhaseID, State, Phase_Order, StartDate, EndDate) VALUES"
             "  (50, 1, 1, 1, '2026-01-05', '2026-12-27');"
             "INSERT INTO KX_Project_Phase_Part (ProjectID, PhaseID, PartID, State, Part_Order, StartDate, EndDate)"
             "  VALUES (50, 1, 11, 1, 1, '2026-02-02', '2026-03-01');");
    struct Cleanup {
        ~Cleanup() {
            env->sql(std::string(kDeltaGone) + "DELETE FROM KX_Project_Phase_Part WHERE ProjectID = 50; DELETE FROM"
                                               " KX_Project_Phase WHERE ProjectID = 50; DELETE FROM KX_Project WHERE"
                                               " ProjectID = 50;");
        }
    } cleanup;
    auto draw = [&](const std::string& project, const std::string& toDo, const std::string& timeFormat) {
        return post("KX_PlanChart", "lead",
                    {{"ToDo", toDo}, {"Search", "1"}, {"ProjectID", project}, {"TimeFormat", timeFormat}})
            .body();
    };
    auto bytes = [&](const std::vector<std::string>& names) {
        std::vector<std::string> out;
        for (const std::string& name : names) out.push_back(env->readFile("excel/" + name));
        return out;
    };

    // Epsilon: 51 weeks; Design and Sketch, 6 characters.
    const int x0 = (6 + 3) * 6 + 4 + 126;
    std::vector<std::string> names = imageNames(draw("50", "2", "0"));
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].substr(names[0].size() - 4), ".jpg");
    {
        Image a(env->path("excel/" + names[0]));
        ASSERT_TRUE(a.im);
        EXPECT_EQ(a.width(), x0 + 51 * 7 * 2 + 28);
        EXPECT_EQ(a.height(), 31 + 16 * 2);
    }
    const std::vector<std::string> days = bytes(names);
    EXPECT_EQ(bytes(imageNames(draw("50", "2", "1"))), days);
    const std::vector<std::string> printDays = bytes(imageNames(draw("50", "3", "0")));
    EXPECT_EQ(printDays.size(), 2u);  // pages of 29 weeks, not 13 pages of 4 weeks
    EXPECT_EQ(bytes(imageNames(draw("50", "3", "1"))), printDays);

    env->sql("UPDATE KX_Project SET ProjectStart = '2000-01-03', ProjectEnd = '2039-12-31' WHERE ProjectID = 50;");
    names = imageNames(draw("50", "2", "0"));
    ASSERT_EQ(names.size(), 1u);
    {
        Image a(env->path("excel/" + names[0]));
        ASSERT_TRUE(a.im);
        EXPECT_EQ(a.width(), x0 + 4000 + 20);
    }
    EXPECT_EQ(bytes(imageNames(draw("50", "2", "2"))), bytes(names));

    // Delta with a hundred and first row, "Step 100": 20 weeks of days.
    std::string body = draw("40", "2", "0");
    names = imageNames(body);
    ASSERT_EQ(names.size(), 2u) << body;
    EXPECT_TRUE(std::regex_match(names[0], std::regex("lead_ProjPlan_\\d{4}-\\d\\d-\\d\\d_\\d+-\\d+-\\d+_0\\.png")))
        << names[0];
    EXPECT_EQ(names[1], names[0].substr(0, names[0].size() - 5) + "1.png");
    EXPECT_TRUE(contains(body, names[0] + "\" border=\"0\"> </td>\n</tr> \n<tr><td>&nbsp;</td></tr> \n<tr> \n<td> "
                                          "<img src=\"../excelfiles/" + names[1] + "\" border=\"0\"> </td>\n</tr> \n"))
        << body;
    EXPECT_EQ(files(), names);
    const int deltaX0 = (8 + 3) * 6 + 4 + 126;
    {
        Image first(env->path("excel/" + names[0])), second(env->path("excel/" + names[1]));
        ASSERT_TRUE(first.im && second.im);
        EXPECT_FALSE(gdImageTrueColor(first.im));
        EXPECT_EQ(first.width(), deltaX0 + 140 * 14);
        EXPECT_EQ(second.width(), first.width());
        EXPECT_EQ(first.height(), 31 + 16 * 100);
        EXPECT_EQ(second.height(), 31 + 16 * 1);
        EXPECT_EQ(second.rgb(5, 5), 0xB8B8B8);                       // the header again
        EXPECT_EQ(second.rgb(deltaX0 + 35 * 14 + 1, 32 + 5), 0xB8B8B8);  // Step 100 from 04-06
        EXPECT_EQ(second.rgb(deltaX0 + 35 * 14 - 1, 32 + 5), 0xFFFFFF);
    }

    // Print: five pages of each image, PNG, numbered over both.
    body = draw("40", "3", "0");
    names = imageNames(body);
    ASSERT_EQ(names.size(), 10u) << body;
    for (int k = 0; k < 10; ++k) {
        SCOPED_TRACE(names[k]);
        EXPECT_EQ(names[k].substr(names[k].size() - 6), "_" + std::to_string(k) + ".png");
        Image page(env->path("excel/" + names[k]));
        ASSERT_TRUE(page.im);
        EXPECT_EQ(page.height(), k < 5 ? 31 + 16 * 100 : 31 + 16);
    }
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(files(), sorted);
}
