// Drawing a Gantt chart: header band, headings, row bands and grid, column
// lines, the calendar of the view, row texts and bars.
#include <algorithm>
#include <cstdio>

#include "Dates.h"
#include "ChartFont.h"
#include "GanttImage.h"
#include "Output.h"
#include "Words.h"

namespace {
constexpr long long kDay = 86400;

// Texts in the text colour, without anti-aliasing (a negative colour).
void drawText(GanttImage& g, double size, int x, int y, std::string_view text) {
    if (g.fontFile.empty() || text.empty()) return;
    std::string utf8 = chartText(text);
    int box[8];
    gdImageStringFT(g.image, box, -g.text.index, g.fontFile.c_str(), size, 0.0, x, y, utf8.c_str());
}

std::string twoDigits(int n) { return n < 10 ? strPrintf("0%d", n) : strPrintf("%d", n); }

void separator(GanttImage& g, int x) { gdImageLine(g.image, x, g.headerHeight, x, g.height - 1, g.gridLine.index); }

int rowStep(const GanttImage& g) { return kGanttCharHeight + 2 * g.margin + g.lineWidth; }

int chartOrigin(const GanttImage& g) { return g.labelWidth + g.hoursWidth + g.dateWidth + g.endDateWidth; }

void drawWeeks(GanttImage& g, long long t, int y, int firstWeekDay, int minimalDays) {
    int x = chartOrigin(g);
    drawText(g, g.calendarFontSize, x, y, twoDigits(weekOfYear(t, firstWeekDay, minimalDays)));
    while (x < g.width) {
        x += 7 * g.pixelsPerDay;
        t += 7 * kDay;
        separator(g, x);
        drawText(g, g.calendarFontSize, x, y, twoDigits(weekOfYear(t, firstWeekDay, minimalDays)));
    }
}

void drawCalendar(GanttImage& g, int firstWeekDay, int minimalDays, long long chartStart, int viewType) {
    const int upper = g.headerHeight / 2, lower = g.headerHeight;
    const int x0 = chartOrigin(g);
    switch (viewType) {
    case 0: {
        drawWeeks(g, chartStart, upper, firstWeekDay, minimalDays);
        int x = x0;
        long long t = chartStart;
        drawText(g, g.calendarFontSize, x, lower, twoDigits(timeToTm(t).tm_mday));
        while (x < g.width) {
            x += g.pixelsPerDay;
            t += kDay;
            separator(g, x);
            drawText(g, g.calendarFontSize, x, lower, twoDigits(timeToTm(t).tm_mday));
        }
        break;
    }
    case 1: {
        int x = x0;
        long long t = chartStart;
        std::tm d = timeToTm(t);
        int lastKey = d.tm_year * 12 + d.tm_mon;
        while (x < g.width) {
            x += g.pixelsPerDay;
            t += kDay;
            d = timeToTm(t);
            int key = d.tm_year * 12 + d.tm_mon;
            if (key > lastKey) {
                drawText(g, g.calendarFontSize, x, upper, getGanttMonthName(d.tm_mon));
                lastKey = key;
            }
        }
        drawWeeks(g, chartStart, lower, firstWeekDay, minimalDays);
        break;
    }
    case 2: {
        const long long start = tmToSeconds(g.start);
        for (int pass = 0; pass < 2; ++pass) {
            int x = x0;
            long long t = start;
            std::tm d = timeToTm(t);
            int lastKey = pass == 0 ? d.tm_year : d.tm_year * 12 + d.tm_mon;
            while (x < g.width) {
                x += g.pixelsPerDay;
                t += kDay;
                d = timeToTm(t);
                int key = pass == 0 ? d.tm_year : d.tm_year * 12 + d.tm_mon;
                if (key <= lastKey) continue;
                lastKey = key;
                if (pass == 0) {
                    drawText(g, g.calendarFontSize, x, upper, strPrintf("%d", d.tm_year + 1900));
                } else {
                    separator(g, x);
                    drawText(g, g.calendarFontSize, x, lower, getGanttMonthName(d.tm_mon));
                }
            }
        }
        break;
    }
    default:
        break;
    }
}

bool isEmptyDate(const std::tm& t) { return tmDateText(t).empty(); }
}  // namespace

void drawGanttHeader(GanttImage& g, int firstWeekDay, int minimalDaysInWeek1, long long chartStart, int viewType) {
    gdImageFilledRectangle(g.image, 0, 0, g.width - 1, g.headerHeight - 1, g.header.index);

    const int baseline = g.headerHeight - g.lineWidth;
    drawText(g, g.fontSize, g.headerHeight - kGanttCharHeight, baseline, getWord(6));
    int x = g.labelWidth + g.lineWidth + g.margin;
    if (g.hoursWidth > 0) {
        drawText(g, g.fontSize, x, baseline, getWord(44));
        x += g.hoursWidth + g.lineWidth + g.margin;
    }
    drawText(g, g.fontSize, x, baseline, getWord(16));
    drawText(g, g.fontSize, x + g.dateWidth, baseline, getWord(17));

    const int step = rowStep(g);
    for (int i = 0; i < g.rowCount; ++i) {
        const int y = g.headerHeight + step * i;
        const GanttColor& band = g.rows[i].type == kGanttPhaseRow  ? g.phaseBand
                                 : g.rows[i].type == kGanttPartRow ? g.partBand
                                                                   : g.userBand;
        gdImageFilledRectangle(g.image, 0, y, g.width - 1, y + step, band.index);
        gdImageFilledRectangle(g.image, 0, y, g.width - 1, y + g.lineWidth - 1, g.gridLine.index);
    }
    const int last = g.headerHeight + step * g.rowCount;
    gdImageFilledRectangle(g.image, 0, last, g.width - 1, last + g.lineWidth - 1, g.gridLine.index);

    if (g.rowCount > 0) {
        gdImageFilledRectangle(g.image, 0, 0, g.lineWidth - 1, g.height - 1, g.gridLine.index);
        auto column = [&](int cx) {
            gdImageFilledRectangle(g.image, cx, g.headerHeight, cx + g.lineWidth - 1, g.height - 1, g.gridLine.index);
        };
        int cx = g.labelWidth;
        column(cx);
        if (g.hoursWidth > 0) column(cx += g.hoursWidth);
        column(cx += g.dateWidth);
        column(cx += g.dateWidth);
    }
    drawCalendar(g, firstWeekDay, minimalDaysInWeek1, chartStart, viewType);
}

void drawGanttRows(GanttImage& g, int firstWeekDay, int minimalDaysInWeek1, long long chartStart, int viewType,
                   int showPhase, int showActivity) {
    if (!g.image) return;
    drawGanttHeader(g, firstWeekDay, minimalDaysInWeek1, chartStart, viewType);
    const int x0 = chartOrigin(g);
    const long long imageStart = isEmptyDate(g.start) ? chartStart : tmToSeconds(g.start);
    const long long dayZero = viewType == 2 ? imageStart : chartStart;
    const int offset = static_cast<int>((imageStart - dayZero) / kDay) * g.pixelsPerDay;
    const int textX = g.margin + g.lineWidth;
    const int columnX = g.labelWidth + g.margin + g.lineWidth;
    const int datesX = columnX + g.hoursWidth;
    int slot = 0;
    for (const GanttRow& row : g.rows) {
        const bool drawn = row.show == 1 || (row.type == kGanttPhaseRow && showPhase == 1) ||
                           (row.type == kGanttPartRow && showActivity == 1);
        if (!drawn) continue;
        const int top = g.headerHeight + g.margin + g.lineWidth + rowStep(g) * slot++;
        const int baseline = top + 12;
        const int indent = row.type == kGanttPartRow ? 2 * kGanttCharWidth
                           : row.type == kGanttPhaseRow ? 0
                                                        : 4 * kGanttCharWidth;
        drawText(g, g.fontSize, textX + indent, baseline, row.name);
        if (g.hoursWidth > 0) drawText(g, g.fontSize, columnX, baseline, strPrintf("%.2f", row.minutes / 60.0));
        drawText(g, g.fontSize, datesX, baseline, tmDateText(row.start));
        drawText(g, g.fontSize, datesX + g.dateWidth, baseline, tmDateText(row.end));

        if (isEmptyDate(row.start) || isEmptyDate(row.end)) continue;
        // Days before the calendar are cut off at its first day.
        const long long v = (tmToSeconds(row.start) - imageStart) / kDay;
        const long long x1 = x0 + offset + v * g.pixelsPerDay;
        const long long x2 = x1 + (row.days + 1LL) * g.pixelsPerDay;
        if (x2 <= x0) continue;
        const GanttColor& bar = row.type == kGanttPhaseRow  ? g.phaseBar
                                : row.type == kGanttPartRow ? g.partBar
                                                            : g.userBar;
        gdImageFilledRectangle(g.image, static_cast<int>(std::max<long long>(x1, x0)), top + 3,
                               static_cast<int>(std::min<long long>(x2, g.width + 1)), top + kGanttCharHeight - 3,
                               bar.index);
    }
    gdImageLine(g.image, g.width - 1, g.headerHeight, g.width - 1, g.height - 1, g.gridLine.index);
}
