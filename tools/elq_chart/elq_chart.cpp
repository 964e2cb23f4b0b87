// elq_chart: draws a bar chart as a PNG from its query string.
//
//   chartType=bar&sizeX=&sizeY=&tickStep=&maxY=&labelX=&labelY=
//   &labelXStyle=downrightcorner&useDecimal=yes
//   &val=<hours>&text=<label>&color=<RRGGBB> ... (one triple a bar)
//
// Bars with the same text in a row form one bucket, drawn side by side.
// Texts are Windows-1252, percent-encoded. It reads no database and no file
// but its font; every input is bounded: sizes are clamped, a bad number
// reads as 0, and a tick step that is not positive or exceeds maxY becomes
// maxY / 5.
#include <gd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "FileBody.h"
#include "Cgi.h"
#include "Output.h"

#include "ChartFont.h"

namespace {
// A year of daily bars at 40 pixels fits.
constexpr int kMaxWidth = 16000, kMaxHeight = 2000, kMinSize = 100;
constexpr int kMaxTicks = 200;
constexpr int kLeft = 60, kRight = 20, kTop = 30, kBottom = 80;

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string decode(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '+') {
            out.push_back(' ');
        } else if (s[i] == '%' && i + 2 < s.size() + 0 && hexValue(s[i + 1]) >= 0 && hexValue(s[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2])));
            i += 2;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

// A number, or 0 when the text is not one.
double number(const std::string& s) {
    char* end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    if (end == s.c_str() || !std::isfinite(v)) return 0;
    return v;
}

int colorOf(gdImagePtr im, const std::string& hex) {
    int rgb = 0;
    if (hex.size() == 6) {
        for (char c : hex) {
            int v = hexValue(c);
            if (v < 0) {
                rgb = 0;
                break;
            }
            rgb = rgb * 16 + v;
        }
    }
    return gdImageColorAllocate(im, (rgb >> 16) & 255, (rgb >> 8) & 255, rgb & 255);
}

struct Bar {
    double value = 0;
    std::string text, color;
};

struct Chart {
    int sizeX = 0, sizeY = 0;
    double tickStep = 0, maxY = 0;
    std::string labelX, labelY;
    bool decimals = false;
    std::vector<Bar> bars;
};

Chart parse(const char* query) {
    Chart c;
    std::string q = query ? query : "";
    size_t at = 0;
    while (at <= q.size()) {
        size_t end = q.find('&', at);
        if (end == std::string::npos) end = q.size();
        std::string pair = q.substr(at, end - at);
        at = end + 1;
        size_t eq = pair.find('=');
        std::string name = decode(pair.substr(0, eq));
        std::string value = eq == std::string::npos ? "" : decode(pair.substr(eq + 1));
        if (name == "sizeX") c.sizeX = static_cast<int>(std::clamp(number(value), 0.0, 1e6));
        else if (name == "sizeY") c.sizeY = static_cast<int>(std::clamp(number(value), 0.0, 1e6));
        else if (name == "tickStep") c.tickStep = number(value);
        else if (name == "maxY") c.maxY = number(value);
        else if (name == "labelX") c.labelX = value;
        else if (name == "labelY") c.labelY = value;
        else if (name == "useDecimal") c.decimals = value == "yes";
        else if (name == "val") c.bars.push_back(Bar{number(value), "", ""});
        else if (name == "text" && !c.bars.empty()) c.bars.back().text = value;
        else if (name == "color" && !c.bars.empty()) c.bars.back().color = value;
    }
    c.sizeX = std::clamp(c.sizeX, kMinSize, kMaxWidth);
    c.sizeY = std::clamp(c.sizeY, kMinSize, kMaxHeight);
    if (c.maxY <= 0) c.maxY = 1;
    if (c.tickStep <= 0 || c.tickStep > c.maxY || c.maxY / c.tickStep > kMaxTicks) c.tickStep = c.maxY / 5;
    return c;
}

void text(gdImagePtr im, const std::string& font, int color, double size, double angle, int x, int y,
          const std::string& windows1252) {
    if (font.empty() || windows1252.empty()) return;
    std::string utf8 = chartText(windows1252);
    int box[8];
    gdImageStringFT(im, box, color, font.c_str(), size, angle, x, y, utf8.c_str());
}

void draw(gdImagePtr im, const Chart& c) {
    const std::string font = findChartFont("arial");
    const int white = gdImageColorAllocate(im, 255, 255, 255);
    const int black = gdImageColorAllocate(im, 0, 0, 0);
    const int grid = gdImageColorAllocate(im, 220, 220, 220);
    gdImageFilledRectangle(im, 0, 0, c.sizeX - 1, c.sizeY - 1, white);
    const int x0 = kLeft, y0 = c.sizeY - kBottom, x1 = c.sizeX - kRight, y1 = kTop;
    const double plotHeight = std::max(1, y0 - y1);
    auto yOf = [&](double v) { return y0 - static_cast<int>(std::lround(std::clamp(v, 0.0, c.maxY) / c.maxY * plotHeight)); };

    // Ticks and their values.
    for (int i = 0; i <= kMaxTicks; ++i) {
        double v = i * c.tickStep;
        if (v > c.maxY + 1e-9) break;
        int y = yOf(v);
        if (i > 0) gdImageLine(im, x0 + 1, y, x1, y, grid);
        gdImageLine(im, x0 - 4, y, x0, y, black);
        char label[32];
        std::snprintf(label, sizeof label, c.decimals ? "%.1f" : "%.0f", v);
        text(im, font, black, 8, 0, 4, y + 4, label);
    }

    // Buckets: runs of bars with the same text.
    std::vector<std::pair<size_t, size_t>> buckets;
    for (size_t i = 0; i < c.bars.size(); ++i) {
        if (buckets.empty() || c.bars[i].text != c.bars[buckets.back().first].text) buckets.push_back({i, i});
        buckets.back().second = i;
    }
    if (!buckets.empty()) {
        const double width = static_cast<double>(x1 - x0) / static_cast<double>(buckets.size());
        for (size_t b = 0; b < buckets.size(); ++b) {
            const auto [first, last] = buckets[b];
            const int count = static_cast<int>(last - first + 1);
            const double left = x0 + b * width + width * 0.1, barWidth = width * 0.8 / count;
            for (int k = 0; k < count; ++k) {
                const Bar& bar = c.bars[first + static_cast<size_t>(k)];
                int bx0 = static_cast<int>(left + k * barWidth), bx1 = static_cast<int>(left + (k + 1) * barWidth) - 1;
                if (bx1 < bx0) bx1 = bx0;
                int top = yOf(bar.value);
                if (top < y0) gdImageFilledRectangle(im, bx0, top, bx1, y0 - 1, colorOf(im, bar.color));
            }
            // The bucket's text below the axis, running down to the right.
            text(im, font, black, 8, -M_PI / 4, static_cast<int>(x0 + b * width + width / 2) - 3, y0 + 12,
                 c.bars[first].text);
        }
    }
    // Axes and captions.
    gdImageLine(im, x0, y1 - 10, x0, y0, black);
    gdImageLine(im, x0, y0, x1, y0, black);
    text(im, font, black, 9, 0, 4, 16, c.labelY);
    text(im, font, black, 9, 0, std::max(x0, x1 - 8 * static_cast<int>(c.labelX.size())), c.sizeY - 6, c.labelX);
}

// The image and the PNG made from it, each freed by its owner however the
// request ends (a worker serves the next one).
struct GdImageDestroy {
    void operator()(gdImagePtr image) const { gdImageDestroy(image); }
};
using GdImage = std::unique_ptr<gdImage, GdImageDestroy>;
struct GdFree {
    void operator()(void* data) const { gdFree(data); }
};
using GdBuffer = std::unique_ptr<void, GdFree>;

// One request: the chart of the query string as a PNG.
int drawChart() {
    // Its request is the query string; a body is refused over a form's size.
    if (!readRequestBody()) return 1;
    Chart chart = parse(cgiEnv().QUERY_STRING.c_str());
    GdImage im(gdImageCreateTrueColor(chart.sizeX, chart.sizeY));
    if (!im) {
        outWrite("Status: 500 Internal Server Error\nContent-Type: text/plain\n\nNo image.\n");
        return 0;
    }
    draw(im.get(), chart);
    int size = 0;
    GdBuffer png(gdImagePngPtr(im.get(), &size));
    im.reset();
    outWrite("Content-Type: image/png\nCache-Control: no-store\n");
    outPrintf("Content-Length: %d\n\n", png ? size : 0);
    if (png) outFileBody(std::string_view(static_cast<const char*>(png.get()), static_cast<size_t>(size)));
    return 0;
}
}  // namespace

// A CGI program, or a worker serving one chart a request (see Worker.h).
int main(int argc, char** argv) {
    CgiOptions options;
    options.bodyLimit = BodyLimit::forms();
    return runCgi(argc, argv, drawChart, options);
}
