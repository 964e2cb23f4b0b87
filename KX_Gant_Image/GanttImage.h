// Gantt chart images: one project drawn into a twelve-colour palette image
// (a header band with headings and a calendar, then one band per phase, part
// or user row with its name, optional planned hours, dates and a bar), and
// the image files and print pages the chart reports write from it.
//
// Layout arithmetic counts in the cell of a small fixed font (6 x 13 pixels);
// the texts themselves are TrueType, drawn without anti-aliasing so that an
// image keeps its twelve colours.
#pragma once
#include <gd.h>

#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Loaders.h"

// The scale of a chart (the reports' ViewType).
enum GanttView : int {
    kGanttDays = 0,
    kGanttWeeks = 1,
    kGanttMonths = 2,
};

inline constexpr int kGanttCharWidth = 6;
inline constexpr int kGanttCharHeight = 13;

struct GanttColor {
    int index = 0;
    int red = 0, green = 0, blue = 0;
};

enum GanttRowType : int { kGanttPhaseRow = 1, kGanttPartRow = 2, kGanttUserRow = 3 };

struct GanttRow {
    std::string name;  // "" = no label
    GanttRowType type = kGanttPhaseRow;
    std::tm start{}, end{};
    int days = 0;  // whole days from start to end
    std::string userName;             // user rows of a member, up to 15
    std::string firstName, lastName;  // up to 50
    int minutes = 0;
    int show = 0;  // 1 = always drawn
};

// An image that destroys itself.
struct GdImageDestroy {
    void operator()(gdImagePtr image) const { gdImageDestroy(image); }
};
using GdImage = std::unique_ptr<gdImage, GdImageDestroy>;

// One chart being drawn; owned by the program for the request.
struct GanttImage {
    GanttImage() = default;
    GanttImage(const GanttImage&) = delete;
    GanttImage& operator=(const GanttImage&) = delete;

    GdImage image;
    int width = 300, height = 300;
    int transparentBackground = 0;
    int headerHeight = 30;
    std::string fontName = "arial";
    std::string fontFile;  // found by initGanttImage; "" = texts left out
    double fontSize = 8.0;
    double calendarFontSize = 7.5;
    // The palette in allocation order; the background is index 0.
    GanttColor background, header, phaseBand, phaseBar, partBand, partBar, gridLine, black, text, red, userBand,
        userBar;
    std::vector<GanttRow> rows;
    int rowCount = 0;
    int maxLabelLength = 0;
    int labelLimit = 50;
    int margin = 1;
    int lineWidth = 1;
    int labelWidth = 0, dateWidth = 0, endDateWidth = 0, chartWidth = 0;
    int days = 0;
    int pixelsPerDay = 2;
    int rightSpace = 0;
    int hoursWidth = 0;
    std::tm start{}, end{};
    // The pixels of each text drawn so far, relative to its origin, by font,
    // size and text: a text is rendered once and then copied.
    std::unordered_map<std::string, std::vector<std::pair<int, int>>> textPixels;
};

// Planned minutes of one project by phase, part, user and day, read in one
// statement and summed over any window in memory.
class PlannedMinutes {
public:
    struct Entry {
        long long day = 0;  // day value
        std::string userName;
        int minutes = 0;
    };
    // Filters as the time loaders take them; userName "X" or "" = all users.
    // Dates limit the rows read when both are given.
    // A failed read leaves out empty.
    [[nodiscard]] static DbResult load(int projectId, int projectGroup, int projectType, int customerId,
                                       std::string_view resultUnit, std::string_view userName,
                                       std::string_view dateFrom, std::string_view dateTo, PlannedMinutes& out);
    // The same for several projects in one statement, by ProjectID (a
    // project without planned minutes has no entry).
    [[nodiscard]] static DbResult loadOf(const std::vector<int>& projectIds, int projectGroup, int projectType,
                                         int customerId, std::string_view resultUnit, std::string_view userName,
                                         std::string_view dateFrom, std::string_view dateTo,
                                         std::map<int, PlannedMinutes>& out);
    void add(int phaseId, int partId, Entry entry) { byPart_[{phaseId, partId}].push_back(std::move(entry)); }
    // The sum of a phase (partId 0) or a part within dateFrom..dateTo ("" =
    // open), for one user or ("X" / "") all.
    int sum(int phaseId, int partId, std::string_view userName, std::string_view dateFrom,
            std::string_view dateTo) const;
    // The first and last day (day values) on which the user has planned
    // minutes on the part within dateFrom..dateTo ("" = open); nullopt when
    // he has none there.
    std::optional<std::pair<long long, long long>> plannedDays(int phaseId, int partId, std::string_view userName,
                                                               std::string_view dateFrom,
                                                               std::string_view dateTo) const;

private:
    std::map<std::pair<int, int>, std::vector<Entry>> byPart_;
};

// Sets every field to its initial value, pixelsPerDay by viewType and the
// band colours by kind ("ProjectPlan" or any other text for the users'
// report). Once per request.
void initGanttImage(GanttImage& image, int viewType, std::string_view kind);
int pixelsPerDayOf(int viewType);

// Reads a project's phases and parts (and with members each part's members)
// into the record: a fixed number of statements whatever the project's size.
// False when the phases or parts could not be read.
[[nodiscard]] bool loadGanttProject(ProjectInfo& project, bool withMembers);
// The same for several projects, in the same number of statements.
[[nodiscard]] bool loadGanttProjects(const std::vector<ProjectInfo*>& projects, bool withMembers);

// Rows of the users' report from data already read. userName "-1" = all
// users (one row per part member); otherwise one user row per part named
// displayName. A user row spans the user's own planned days on the part
// (first to last) and has no dates and no bar where he has no planned
// minutes there. dateFrom and dateTo both given: the image period and every
// sum window; else the project's and each row's own dates.
void buildStaffRowsFrom(GanttImage& image, const ProjectInfo& project, const PlannedMinutes& planned,
                        std::string_view userName, const std::string& displayName, std::string_view dateFrom,
                        std::string_view dateTo, int showPhase, int showActivity);
// Every phase and part of the project with its full title.
int buildPlanGanttRows(GanttImage& image, const ProjectInfo& project, int days);

// --- Bounds -------------------------------------------------------------------
//
// A chart keeps a sensible size whatever its period and rows: its calendar
// moves to a coarser scale (days, weeks, months) while the chart area would
// be wider than kGanttChartWidth, the months' scale is cut after
// kGanttMonthsWidth days, and the rows go into images of at most
// kGanttRowsPerImage rows, each with the header. Charts within the bounds are
// drawn as before.
inline constexpr int kGanttChartWidth = 2000;
inline constexpr int kGanttMonthsWidth = 4000;
inline constexpr int kGanttRowsPerImage = 100;

// The view type in which a calendar of days days keeps within the bounds.
int ganttBoundedView(int viewType, int days);
// The days drawn of days in a view that ganttBoundedView chose.
int ganttBoundedDays(int viewType, int days);
// The number of images rowCount rows take (at least one).
int ganttRowImages(int rowCount);
// Puts the rows of image k of all into the chart, with the label column of
// all of them, so that every image of a chart has the same columns.
void selectGanttRows(GanttImage& image, const std::vector<GanttRow>& all, int k);

// Column widths and the image size from the rows.
void sizeGanttImage(GanttImage& image, int viewType);
// Sizes, creates the image and allocates the palette: 0, or -1 when the
// image could not be made.
int createGanttImage(GanttImage& image, int viewType);
void allocGanttColor(gdImagePtr image, GanttColor& color);
// Allocates the twelve colours in palette order.
void allocGanttPalette(gdImagePtr image, GanttImage& colors);

// A text with its baseline at (x, y) in the text colour, without
// anti-aliasing, as gdImageStringFT draws it: each text is rendered once and
// then copied.
void drawGanttText(GanttImage& image, double size, int x, int y, std::string_view text);
// gdImageFilledRectangle (corners in any order, cut at the image's edges),
// for a palette image a row at a time.
void fillGanttRect(gdImagePtr image, int x1, int y1, int x2, int y2, int color);

// chartStart is the day value of the first calendar day.
void drawGanttRows(GanttImage& image, int firstWeekDay, int minimalDaysInWeek1, long long chartStart, int viewType,
                   int showPhase, int showActivity);
void drawGanttHeader(GanttImage& image, int firstWeekDay, int minimalDaysInWeek1, long long chartStart,
                     int viewType);

// Planned minutes of a phase (partId 0) or part among the period sums of
// the selection (one statement a call; the reports use PlannedMinutes). The
// phase and part are picked from the sums, not selected by the statement.
// -1 when the sums could not be read.
int sumRowTime(const TimeSelection& projects, const PeriodRule& periods, int phaseId, int partId);

// Words 26 to 37 of the loaded words for months 0 to 11.
const std::string& getGanttMonthName(int month);
// "First Last" of vw_ELQ_KX_Users; "" when the statement failed or no row.
// The user's first and last name ("" when there is no such user).
[[nodiscard]] DbResult getGanttUserName(std::string_view userName, std::string& name);

// The first calendar day: start moved back to the first day of its week.
long long ganttChartStart(long long start, int firstWeekDay);
// Whole weeks from chartStart up to and including the week of end (at least one).
int ganttWeeks(long long chartStart, long long end);

// --- Image files and print pages --------------------------------------------

enum class GanttFormat { Png, Jpeg };

// Writes the image to path, whole or not at all (FileWriter): true when
// written; a failure is logged and the previous file stays.
bool writeGanttFile(gdImagePtr image, const std::string& path, GanttFormat format, int quality);

// How a chart is cut into print pages.
struct GanttPages {
    int labelBlock = 0;  // the columns left of the chart, on every page
    int pageChart = 0;   // chart pixels a page
    std::vector<int> widths;  // of pages 0..n
};
GanttPages ganttPages(int width, int labelBlock, int pixelsPerDay, int printFormat);
GanttPages ganttPages(const GanttImage& image, int printFormat);
// Page k as a new image (the chart's palette, background transparent); null
// when it could not be made.
GdImage makeGanttPrintPage(const GanttImage& image, const GanttPages& pages, int k);

// "YYYY-MM-DD_h-m-s" of the current local time.
std::string ganttStamp();
// Deletes the files of folder whose names begin with prefix and end with
// suffix ("" = any) with a digit (the stamp) right after the prefix. Only
// plain names directly in the folder are touched.
void removeGanttFiles(const std::string& folder, const std::string& prefix, const std::string& suffix);
// folder + name with one '/' between.
std::string joinGanttPath(const std::string& folder, const std::string& name);
// A date that is not set (it has no date text).
bool isEmptyDate(const std::tm& t);
