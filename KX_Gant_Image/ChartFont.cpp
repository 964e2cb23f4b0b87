// Font lookup and text encoding of chart images.
#include "ChartFont.h"

#include <sys/stat.h>

#include <cstdlib>

namespace {
bool isFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Code points of 0x80-0x9F in Windows-1252; 0 for the five unused bytes.
constexpr unsigned kHighControls[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

void appendUtf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}
}  // namespace

std::string chartFontPath() {
    const char* env = std::getenv("GDFONTPATH");
    return env && *env ? std::string(env) : std::string("../font");
}

std::string findChartFont(std::string_view name) {
    if (name.empty()) return {};
    std::string folders = chartFontPath();
    size_t at = 0;
    while (at <= folders.size()) {
        size_t end = folders.find(':', at);
        if (end == std::string::npos) end = folders.size();
        std::string folder = folders.substr(at, end - at);
        at = end + 1;
        if (folder.empty()) continue;
        if (folder.back() != '/') folder.push_back('/');
        for (const char* suffix : {".ttf", ""}) {
            std::string path = folder + std::string(name) + suffix;
            if (isFile(path)) return path;
        }
    }
    return {};
}

std::string chartText(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 8);
    for (unsigned char c : text) {
        if (c == '&') {
            out += "&#38;";
        } else if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0xA0) {
            unsigned cp = kHighControls[c - 0x80];
            appendUtf8(out, cp ? cp : '?');
        } else {
            appendUtf8(out, c);
        }
    }
    return out;
}
