// Drawing a Gantt chart: header band, headings, row bands and grid, column
// lines, the calendar of the view, row texts and bars. Texts are rendered
// once a chart and copied, bands filled a row at a time: the pixels are those
// the chart library's own calls would set.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Dates.h"
#include "ChartFont.h"
#include "GanttImage.h"
#include "Output.h"
#include "Words.h"

namespace {
constexpr long long kDay = 86400;

// The pixels a text sets, relative to its origin: rendered once into a
// scratch image with room around it. nullptr when the text reached the
// scratch image's edge (it is then drawn directly every time).
const std::vector<std::pair<int, int>>* textPixels(GanttImage& g, double size, const std::string& utf8) {
    std::string key = g.fontFile + '\0' + std::to_string(size) + '\0' + utf8;
    if (auto it = g.textPixels.find(key); it != g.textPixels.end()) return &it->second;
    int box[8];
    if (gdImageStringFT(nullptr, box, -1, g.fontFile.c_str(), size, 0.0, 0, 0, utf8.c_str()) != nullptr) return nullptr;
    const int pad = 8;
    const int left = std::min({box[0], box[2], box[4], box[6]}), right = std::max({box[0], box[2], box[4], box[6]});
    const int top = std::min({box[1], box[3], box[5], box[7]}), bottom = std::max({box[1], box[3], box[5], box[7]});
    const int width = right - left + 2 * pad, height = bottom - top + 2 * pad;
    if (width <= 0 || height <= 0 || width > 4096 || height > 1024) return nullptr;
    GdImage scratch(gdImageCreate(width, height));
    if (!scratch) return nullptr;
    gdImageColorAllocate(scratch.get(), 255, 255, 255);
    gdImageColorAllocate(scratch.get(), 0, 0, 0);
    const int ox = pad - left, oy = pad - top;
    gdImageStringFT(scratch.get(), box, -1, g.fontFile.c_str(), size, 0.0, ox, oy, utf8.c_str());
    std::vector<std::pair<int, int>> pixels;
    bool edge = false;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (scratch->pixels[y][x] == 0) continue;
            if (scratch->pixels[y][x] != 1 || x == 0 || y == 0 || x == width - 1 || y == height - 1) edge = true;
            pixels.emplace_back(x - ox, y - oy);
        }
    if (edge) return nullptr;
    return &g.textPixels.emplace(std::move(key), std::move(pixels)).first->second;
}

// A vertical line of one pixel, as gdImageLine draws it.
void verticalLine(gdImagePtr im, int x, int y1, int y2, int color) {
    if (x < 0 || x >= gdImageSX(im)) return;
    fillGanttRect(im, x, y1, x, y2, color);
}

std::string twoDigits(int n) { return n < 10 ? strPrintf("0%d", n) : strPrintf("%d", n); }

void separator(GanttImage& g, int x) { verticalLine(g.image.get(), x, g.headerHeight, g.height - 1, g.gridLine.index); }

int rowStep(const GanttImage& g) { return kGanttCharHeight + 2 * g.margin + g.lineWidth; }

int chartOrigin(const GanttImage& g) { return g.labelWidth + g.hoursWidth + g.dateWidth + g.endDateWidth; }

void drawWeeks(GanttImage& g, long long t, int y, int firstWeekDay, int minimalDays) {
    int x = chartOrigin(g);
    drawGanttText(g, g.calendarFontSize, x, y, twoDigits(weekOfYear(t, firstWeekDay, minimalDays)));
    while (x < g.width) {
        x += 7 * g.pixelsPerDay;
        t += 7 * kDay;
        separator(g, x);
        drawGanttText(g, g.calendarFontSize, x, y, twoDigits(weekOfYear(t, firstWeekDay, minimalDays)));
    }
}

void drawCalendar(GanttImage& g, int firstWeekDay, int minimalDays, long long chartStart, int viewType) {
    const int upper = g.headerHeight / 2, lower = g.headerHeight;
    const int x0 = chartOrigin(g);
    switch (viewType) {
    case kGanttDays: {
        drawWeeks(g, chartStart, upper, firstWeekDay, minimalDays);
        int x = x0;
        long long t = chartStart;
        drawGanttText(g, g.calendarFontSize, x, lower, twoDigits(timeToTm(t).tm_mday));
        while (x < g.width) {
            x += g.pixelsPerDay;
            t += kDay;
            separator(g, x);
            drawGanttText(g, g.calendarFontSize, x, lower, twoDigits(timeToTm(t).tm_mday));
        }
        break;
    }
    case kGanttWeeks: {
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
                drawGanttText(g, g.calendarFontSize, x, upper, getGanttMonthName(d.tm_mon));
                lastKey = key;
            }
        }
        drawWeeks(g, chartStart, lower, firstWeekDay, minimalDays);
        break;
    }
    case kGanttMonths: {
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
                    drawGanttText(g, g.calendarFontSize, x, upper, strPrintf("%d", d.tm_year + 1900));
                } else {
                    separator(g, x);
                    drawGanttText(g, g.calendarFontSize, x, lower, getGanttMonthName(d.tm_mon));
                }
            }
        }
        break;
    }
    default:
        break;
    }
}

}  // namespace

void drawGanttText(GanttImage& g, double size, int x, int y, std::string_view text) {
    if (!g.image || g.fontFile.empty() || text.empty()) return;
    std::string utf8 = chartText(text);
    const std::vector<std::pair<int, int>>* pixels = gdImageTrueColor(g.image.get()) ? nullptr : textPixels(g, size, utf8);
    if (!pixels) {
        int box[8];
        gdImageStringFT(g.image.get(), box, -g.text.index, g.fontFile.c_str(), size, 0.0, x, y, utf8.c_str());
        return;
    }
    const int sx = gdImageSX(g.image.get()), sy = gdImageSY(g.image.get());
    for (const auto& [dx, dy] : *pixels) {
        const int px = x + dx, py = y + dy;
        if (px >= 0 && py >= 0 && px < sx && py < sy) g.image->pixels[py][px] = static_cast<unsigned char>(g.text.index);
    }
}

void fillGanttRect(gdImagePtr im, int x1, int y1, int x2, int y2, int color) {
    if (gdImageTrueColor(im) || color < 0 || color > 255) {
        gdImageFilledRectangle(im, x1, y1, x2, y2, color);
        return;
    }
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, gdImageSX(im) - 1);
    y2 = std::min(y2, gdImageSY(im) - 1);
    if (x1 > x2) return;
    for (int y = y1; y <= y2; ++y) std::memset(im->pixels[y] + x1, color, static_cast<size_t>(x2 - x1 + 1));
}

void drawGanttHeader(GanttImage& g, int firstWeekDay, int minimalDaysInWeek1, long long chartStart, int viewType) {
    fillGanttRect(g.image.get(), 0, 0, g.width - 1, g.headerHeight - 1, g.header.index);

    const int baseline = g.headerHeight - g.lineWidth;
    drawGanttText(g, g.fontSize, g.headerHeight - kGanttCharHeight, baseline, getWord(6));
    int x = g.labelWidth + g.lineWidth + g.margin;
    if (g.hoursWidth > 0) {
        drawGanttText(g, g.fontSize, x, baseline, getWord(44));
        x += g.hoursWidth + g.lineWidth + g.margin;
    }
    drawGanttText(g, g.fontSize, x, baseline, getWord(16));
    drawGanttText(g, g.fontSize, x + g.dateWidth, baseline, getWord(17));

    const int step = rowStep(g);
    for (int i = 0; i < g.rowCount; ++i) {
        const int y = g.headerHeight + step * i;
        const GanttColor& band = g.rows[i].type == kGanttPhaseRow  ? g.phaseBand
                                 : g.rows[i].type == kGanttPartRow ? g.partBand
                                                                   : g.userBand;
        fillGanttRect(g.image.get(), 0, y, g.width - 1, y + step, band.index);
        fillGanttRect(g.image.get(), 0, y, g.width - 1, y + g.lineWidth - 1, g.gridLine.index);
    }
    const int last = g.headerHeight + step * g.rowCount;
    fillGanttRect(g.image.get(), 0, last, g.width - 1, last + g.lineWidth - 1, g.gridLine.index);

    if (g.rowCount > 0) {
        fillGanttRect(g.image.get(), 0, 0, g.lineWidth - 1, g.height - 1, g.gridLine.index);
        auto column = [&](int cx) {
            fillGanttRect(g.image.get(), cx, g.headerHeight, cx + g.lineWidth - 1, g.height - 1, g.gridLine.index);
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
    const long long dayZero = viewType == kGanttMonths ? imageStart : chartStart;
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
        drawGanttText(g, g.fontSize, textX + indent, baseline, row.name);
        if (g.hoursWidth > 0) drawGanttText(g, g.fontSize, columnX, baseline, strPrintf("%.2f", row.minutes / 60.0));
        drawGanttText(g, g.fontSize, datesX, baseline, tmDateText(row.start));
        drawGanttText(g, g.fontSize, datesX + g.dateWidth, baseline, tmDateText(row.end));

        if (isEmptyDate(row.start) || isEmptyDate(row.end)) continue;
        // Days before the calendar are cut off at its first day.
        const long long v = (tmToSeconds(row.start) - imageStart) / kDay;
        const long long x1 = x0 + offset + v * g.pixelsPerDay;
        const long long x2 = x1 + (row.days + 1LL) * g.pixelsPerDay;
        if (x2 <= x0) continue;
        const GanttColor& bar = row.type == kGanttPhaseRow  ? g.phaseBar
                                : row.type == kGanttPartRow ? g.partBar
                                                            : g.userBar;
        fillGanttRect(g.image.get(), static_cast<int>(std::max<long long>(x1, x0)), top + 3,
                      static_cast<int>(std::min<long long>(x2, g.width + 1)), top + kGanttCharHeight - 3, bar.index);
    }
    verticalLine(g.image.get(), g.width - 1, g.headerHeight, g.height - 1, g.gridLine.index);
}
