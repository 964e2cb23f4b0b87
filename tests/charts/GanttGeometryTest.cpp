// The chart module's layout arithmetic and drawing, without a database.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "ChartFont.h"
#include "Dates.h"
#include "GanttImage.h"

namespace fs = std::filesystem;

namespace {
std::tm day(const char* text) { return parseDate(text); }

GanttRow row(GanttRowType type, const char* name, const char* start, const char* end) {
    GanttRow r;
    r.type = type;
    r.name = name;
    r.start = day(start);
    r.end = day(end);
    r.days = static_cast<int>((dateTextToTime(end) - dateTextToTime(start)) / 86400);
    r.show = 1;
    return r;
}

ProjectInfo project(const char* start, const char* end) {
    ProjectInfo p;
    p.ProjectID = 1;
    p.ProjectStart = day(start);
    p.ProjectEnd = day(end);
    return p;
}

int rgb(gdImagePtr im, int x, int y) {
    int c = gdImageGetPixel(im, x, y);
    return (gdImageRed(im, c) << 16) | (gdImageGreen(im, c) << 8) | gdImageBlue(im, c);
}
}  // namespace

TEST(GanttGeometry, HeightWidthAndRightSpaceFollowTheRowsAndTheEndDay) {
    struct Case {
        int rows, viewType;
        const char* end;
        int height, rightSpace;
    };
    for (const Case& c : {Case{0, 0, "2026-03-24", 30, 0}, Case{1, 1, "2026-03-24", 47, 28},
                          Case{3, 1, "2026-03-04", 79, 28}, Case{2, 1, "2026-03-15", 63, 0},
                          Case{1, 2, "2026-03-31", 47, 20}, Case{1, 2, "2026-03-05", 47, 0},
                          Case{1, 5, "2026-03-31", 47, 0}}) {
        SCOPED_TRACE(testing::Message() << c.rows << " rows, view " << c.viewType << ", end " << c.end);
        GanttImage g;
        initGanttImage(g, c.viewType, "UserGantt");
        g.end = day(c.end);
        g.days = 28;
        for (int i = 0; i < c.rows; ++i) g.rows.push_back(row(kGanttPhaseRow, "Design", "2026-03-02", "2026-03-06"));
        g.rowCount = c.rows;
        g.maxLabelLength = 6;
        ASSERT_EQ(createGanttImage(g, c.viewType), 0);
        EXPECT_EQ(g.height, c.height);
        EXPECT_EQ(g.rightSpace, c.rightSpace);
        EXPECT_EQ(g.width, (6 + 3) * 6 + 4 + 2 * 63 + 28 * pixelsPerDayOf(c.viewType) + c.rightSpace);
        EXPECT_EQ(gdImageSX(g.image.get()), g.width);
        EXPECT_EQ(gdImageSY(g.image.get()), g.height);
    }
}

TEST(GanttGeometry, EmptyStaffChartAndPlanWithoutPhasesGetTheirOwnWidths) {
    GanttImage g;
    initGanttImage(g, 1, "UserGantt");
    ProjectInfo p = project("2026-03-02", "2026-03-29");
    buildStaffRowsFrom(g, p, PlannedMinutes(), "-1", "", "", "", 0, 0);
    g.hoursWidth = 63;
    g.days = 28;
    ASSERT_EQ(createGanttImage(g, 1), 0);
    EXPECT_EQ(g.height, 30);
    EXPECT_EQ(g.labelWidth, 148);

    // A plan after a wide one: nothing of the earlier image carries over.
    GanttImage plan;
    initGanttImage(plan, 1, "ProjectPlan");
    ProjectInfo wide = project("2026-03-02", "2026-03-24");
    wide.phases.emplace_back().name = std::string(80, 'x');
    wide.phases.back().StartDate = wide.ProjectStart;
    wide.phases.back().EndDate = wide.ProjectEnd;
    buildPlanGanttRows(plan, wide, 28);
    ASSERT_EQ(createGanttImage(plan, 1), 0);
    EXPECT_EQ(plan.labelWidth, 83 * 6 + 4);  // titles are not cut in the plan
    EXPECT_EQ(plan.rightSpace, 28);
    buildPlanGanttRows(plan, project("2026-04-01", "2026-04-15"), 14);
    ASSERT_EQ(createGanttImage(plan, 1), 0);
    EXPECT_EQ(plan.height, 30);
    EXPECT_EQ(plan.rightSpace, 0);
    EXPECT_EQ(plan.width, 3 * 6 + 4 + 2 * 63 + 14 * 2);
}

TEST(GanttGeometry, StaffRowsCutLongTitlesAndFollowPlannedTime) {
    ProjectInfo p = project("2026-03-02", "2026-03-29");
    PhaseInfo& phase = p.phases.emplace_back();
    phase.PhaseID = 1;
    phase.name = std::string(51, 'P');
    phase.StartDate = day("2026-03-02");
    phase.EndDate = day("2026-03-15");
    for (int id : {11, 12}) {
        PartInfo& part = phase.parts.emplace_back();
        part.PhaseID = 1;
        part.PartID = id;
        part.name = id == 11 ? "Sketch" : "Review";
        part.StartDate = day("2026-03-02");
        part.EndDate = day("2026-03-06");
        MemberInfo& m = part.members.emplace_back();
        m.UserName = "mem";
        m.User_FName = "Maria";
        m.User_LName = "Member";
        if (id == 11) {  // her own plan within Sketch; Review's assignment has no dates
            m.StartDate = day("2026-03-03");
            m.EndDate = day("2026-03-04");
        }
    }
    PlannedMinutes planned;
    planned.add(1, 11, {dateTextToTime("2026-03-02"), "mem", 60});
    planned.add(1, 11, {dateTextToTime("2026-03-09"), "mem", 45});  // outside the part's dates

    GanttImage g;
    initGanttImage(g, 1, "UserGantt");
    buildStaffRowsFrom(g, p, planned, "-1", "", "", "", 0, 0);
    ASSERT_EQ(g.rowCount, 3);  // the phase, Sketch and its member; Review has no time
    EXPECT_EQ(g.rows[0].name, std::string(47, 'P') + "...");
    EXPECT_EQ(g.rows[0].minutes, 105);
    EXPECT_EQ(g.rows[1].minutes, 60);
    EXPECT_EQ(g.rows[2].name, "Maria Member");
    EXPECT_EQ(g.rows[2].userName, "mem");
    EXPECT_EQ(g.maxLabelLength, 50);

    // The member's bar covers her own planned days within the part's dates,
    // not her assignment.
    EXPECT_EQ(tmDateText(g.rows[2].start) + " " + tmDateText(g.rows[2].end), "2026-03-02 2026-03-02");
    EXPECT_EQ(g.rows[2].days, 0);

    // One named user: a user row under every part shown, with the part's
    // figures, over the user's own planned days in the chosen window; none
    // where she has no planned time.
    buildStaffRowsFrom(g, p, planned, "mem", "Maria Member", "2026-03-01", "2026-03-31", 1, 1);
    ASSERT_EQ(g.rowCount, 5);
    EXPECT_EQ(g.rows[1].minutes, 105);
    EXPECT_EQ(g.rows[2].type, kGanttUserRow);
    EXPECT_EQ(tmDateText(g.rows[2].start) + " " + tmDateText(g.rows[2].end), "2026-03-02 2026-03-09");
    EXPECT_EQ(g.rows[2].days, 7);
    EXPECT_EQ(tmDateText(g.rows[4].start) + " " + tmDateText(g.rows[4].end), " ");
    EXPECT_EQ(g.rows[4].minutes, 0);
    // Another user, no member and without planned time: no bar.
    buildStaffRowsFrom(g, p, planned, "other", "Otto Other", "2026-03-01", "2026-03-31", 1, 1);
    EXPECT_EQ(tmDateText(g.rows[2].start) + " " + tmDateText(g.rows[2].end), " ");
    EXPECT_EQ(tmDateText(g.start), "2026-03-01");
}

TEST(GanttGeometry, PrintPagesKeepAtLeastOneWeek) {
    struct Case {
        int width, labelBlock, pixelsPerDay, printFormat;
        std::vector<int> widths;
        int pageChart;
    };
    for (const Case& c : {Case{1000, 300, 2, 0, {595, 595, 594}, 294},
                          Case{1000, 300, 2, 1, {945, 944}, 644},
                          // Label blocks wider than the page: one week a page.
                          Case{900, 700, 14, 0, {799, 799, 798}, 98},
                          Case{1050, 1000, 2, 0, {1015, 1015, 1015, 1014}, 14},
                          Case{400, 300, 2, 0, {594}, 294}}) {
        SCOPED_TRACE(testing::Message() << c.width << "/" << c.labelBlock);
        GanttPages pages = ganttPages(c.width, c.labelBlock, c.pixelsPerDay, c.printFormat);
        EXPECT_EQ(pages.pageChart, c.pageChart);
        EXPECT_EQ(pages.widths, c.widths);
    }
}

TEST(GanttGeometry, EveryRowIsDrawnAndBarsStartAtTheCalendar) {
    GanttImage g;
    initGanttImage(g, 0, "UserGantt");
    g.start = day("2026-03-04");
    g.end = day("2026-03-15");
    g.days = 14;
    // A bar begun before the calendar's first day, then 1,000 more rows.
    g.rows.push_back(row(kGanttPartRow, "Early", "2026-02-20", "2026-03-03"));
    for (int i = 0; i < 1000; ++i) g.rows.push_back(row(kGanttUserRow, "", "2026-03-05", "2026-03-05"));
    g.rowCount = static_cast<int>(g.rows.size());
    g.maxLabelLength = 5;
    ASSERT_EQ(createGanttImage(g, 0), 0);
    const long long chartStart = ganttChartStart(dateTextToTime("2026-03-04"), 1);
    EXPECT_EQ(timeToDateText(chartStart), "2026-03-02");
    drawGanttRows(g, 1, 4, chartStart, 0, 0, 0);
    EXPECT_EQ(g.height, 31 + 16 * 1001);
    const int x0 = g.labelWidth + 2 * 63;
    // Early: clipped at the first calendar day (2026-03-02), ending with 03-03.
    EXPECT_EQ(rgb(g.image.get(), x0 + 1, 32 + 7), 0xB8B8B8);
    EXPECT_EQ(rgb(g.image.get(), x0 + 2 * 14 - 1, 32 + 7), 0xB8B8B8);
    EXPECT_NE(rgb(g.image.get(), x0 + 2 * 14 + 1, 32 + 7), 0xB8B8B8);
    // The last row: 2026-03-05 is day 3 of the calendar.
    const int top = 32 + 16 * 1000;
    EXPECT_EQ(rgb(g.image.get(), x0 + 3 * 14 + 5, top + 5), 0xB50D37);
    EXPECT_EQ(rgb(g.image.get(), x0 + 2 * 14 + 5, top + 5), 0xFFFFFF);
}

// Whatever the period, the calendar keeps within the width bound by moving
// to a coarser scale (the months' scale is cut), and rows go into images of
// at most kGanttRowsPerImage rows that share their columns.
TEST(GanttGeometry, BoundsFollowThePeriodAndSplitTheRows) {
    struct Case {
        int viewType, days, view, drawn;
    };
    for (const Case& c : {Case{0, 140, 0, 140}, Case{0, 147, 1, 147}, Case{0, 371, 1, 371}, Case{1, 1000, 1, 1000},
                          Case{1, 1001, 2, 1001}, Case{0, 3003, 2, 3003}, Case{2, 4000, 2, 4000},
                          Case{2, 73052, 2, 4000}, Case{0, 73052, 2, 4000}}) {
        SCOPED_TRACE(testing::Message() << "view " << c.viewType << ", " << c.days << " days");
        const int view = ganttBoundedView(c.viewType, c.days);
        EXPECT_EQ(view, c.view);
        EXPECT_EQ(ganttBoundedDays(view, c.days), c.drawn);
        EXPECT_LE(ganttBoundedDays(view, c.days) * pixelsPerDayOf(view), 4000);
    }
    for (auto [rows, images] : {std::pair{0, 1}, {1, 1}, {100, 1}, {101, 2}, {345, 4}, {1053, 11}})
        EXPECT_EQ(ganttRowImages(rows), images) << rows;

    std::vector<GanttRow> all;
    for (int i = 0; i < 250; ++i)
        all.push_back(row(kGanttUserRow, i == 240 ? "A much longer name of a member" : "Ann", "2026-03-02", "2026-03-06"));
    GanttImage g;
    initGanttImage(g, 1, "UserGantt");
    g.rows = all;
    g.rowCount = 250;
    g.maxLabelLength = 30;
    g.days = 28;
    g.end = day("2026-03-29");
    std::vector<std::pair<int, int>> sizes;
    for (int k = 0; k < ganttRowImages(250); ++k) {
        selectGanttRows(g, all, k);
        ASSERT_EQ(createGanttImage(g, 1), 0);
        sizes.push_back({g.width, g.height});
    }
    const int width = (30 + 3) * 6 + 4 + 2 * 63 + 28 * 2 + 28;
    EXPECT_EQ(sizes, (std::vector<std::pair<int, int>>{{width, 31 + 16 * 100}, {width, 31 + 16 * 100},
                                                       {width, 31 + 16 * 50}}));
    EXPECT_EQ(g.rows.front().name, "Ann");
    EXPECT_EQ(g.rows[40].name, "A much longer name of a member");
}

// Texts are rendered once and copied, rows and bands filled a row at a time:
// the pixels are those the chart library draws itself, also where a text or
// a rectangle reaches past the image's edge.
TEST(GanttGeometry, CopiedTextsAndFillsMatchTheLibrarysDrawing) {
    const std::string font = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";
    ASSERT_TRUE(fs::exists(font));
    GanttImage g;
    initGanttImage(g, 0, "UserGantt");
    g.fontFile = font;
    gdImagePtr expected = gdImageCreate(220, 60);
    g.image.reset(gdImageCreate(220, 60));
    for (gdImagePtr im : {expected, g.image.get()}) allocGanttPalette(im, g);
    struct Text {
        double size;
        int x, y;
        const char* text;
    };
    const Text texts[] = {{8.0, 5, 20, "Design"},        {7.5, 60, 20, "2026-03-02"}, {8.0, 5, 40, "Maria Member"},
                          {8.0, 120, 40, "12.50"},        {8.0, -4, 6, "Design"},      {7.5, 200, 64, "2026-03-02"},
                          {8.0, 140, 58, "\xC5sa \xD6" "berg"}, {7.5, 180, 12, "01"},       {7.5, 186, 26, "01"}};
    for (const Text& t : texts) {
        drawGanttText(g, t.size, t.x, t.y, t.text);
        int box[8];
        gdImageStringFT(expected, box, -g.text.index, font.c_str(), t.size, 0.0, t.x, t.y, chartText(t.text).c_str());
    }
    struct Rect {
        int x1, y1, x2, y2, colour;
    };
    const Rect rects[] = {{0, 0, 219, 5, 1}, {10, 50, 3, 45, 2}, {-5, 30, 8, 70, 3}, {215, -2, 230, 3, 4},
                          {100, 10, 100, 10, 5}, {230, 10, 240, 20, 6}, {50, 20, 50, 59, 11}};
    for (const Rect& r : rects) {
        fillGanttRect(g.image.get(), r.x1, r.y1, r.x2, r.y2, r.colour);
        gdImageFilledRectangle(expected, r.x1, r.y1, r.x2, r.y2, r.colour);
    }
    int differing = 0, text = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 220; ++x) {
            differing += gdImageGetPixel(g.image.get(), x, y) != gdImageGetPixel(expected, x, y);
            text += gdImageGetPixel(expected, x, y) == g.text.index;
        }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(text, 100);
    EXPECT_EQ(g.textPixels.size(), 6u);  // one rendering a text and size
    gdImageDestroy(expected);
}

TEST(GanttGeometry, WeeksCoverTheEndWeek) {
    struct Case {
        const char* start;
        int firstWeekDay;
        const char* chartStart;
        const char* end;
        int weeks;
    };
    for (const Case& c : {Case{"2026-03-04", 1, "2026-03-02", "2026-03-20", 3},
                          Case{"2026-03-04", 0, "2026-03-01", "2026-03-07", 1},
                          Case{"2026-03-01", 1, "2026-02-23", "2026-03-01", 1},
                          Case{"2026-03-04", 1, "2026-03-02", "2026-01-01", 1}}) {  // end before start
        SCOPED_TRACE(c.start);
        long long cs = ganttChartStart(dateTextToTime(c.start), c.firstWeekDay);
        EXPECT_EQ(timeToDateText(cs), c.chartStart);
        EXPECT_EQ(ganttWeeks(cs, dateTextToTime(c.end)), c.weeks);
    }
}

TEST(ChartFont, FolderFromTheEnvironmentElseBesideTheWorkingFolder) {
    fs::path base = fs::temp_directory_path() / ("kxfont_" + std::to_string(::getpid()));
    fs::create_directories(base / "font");
    fs::create_directories(base / "cgi");
    fs::create_directories(base / "env");
    std::ofstream(base / "font" / "arial.ttf") << "x";
    std::ofstream(base / "env" / "arial") << "x";
    fs::path old = fs::current_path();
    fs::current_path(base / "cgi");
    unsetenv("GDFONTPATH");
    EXPECT_EQ(findChartFont("arial"), "../font/arial.ttf");
    EXPECT_EQ(findChartFont("verdana"), "");
    setenv("GDFONTPATH", ("/nonexistent:" + (base / "env").string()).c_str(), 1);
    EXPECT_EQ(findChartFont("arial"), (base / "env" / "arial").string());
    unsetenv("GDFONTPATH");
    fs::current_path(old);
    fs::remove_all(base);
}

TEST(ChartFont, TextsBecomeUtf8WithoutCharacterReferences) {
    EXPECT_EQ(chartText("Sm\xF6rg\xE5s \x80 5"), "Sm\xC3\xB6rg\xC3\xA5s \xE2\x82\xAC 5");
    EXPECT_EQ(chartText("A&#66;"), "A&#38;#66;");
}

TEST(PlannedMinutes, WindowsUsersAndPhases) {
    PlannedMinutes p;
    p.add(1, 11, {dateTextToTime("2026-03-02"), "anna", 60});
    p.add(1, 12, {dateTextToTime("2026-03-03"), "bob", 30});
    p.add(2, 21, {dateTextToTime("2026-03-04"), "anna", 15});
    EXPECT_EQ(p.sum(1, 0, "X", "", ""), 90);
    EXPECT_EQ(p.sum(1, 12, "", "", ""), 30);
    EXPECT_EQ(p.sum(1, 0, "anna", "", ""), 60);
    EXPECT_EQ(p.sum(1, 0, "X", "2026-03-03", "2026-03-03"), 30);
    EXPECT_EQ(p.sum(2, 0, "X", "2026-03-05", ""), 0);
    EXPECT_EQ(p.sum(3, 0, "X", "", ""), 0);
}
