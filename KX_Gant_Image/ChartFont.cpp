// Font lookup and text encoding of chart images.
#include "ChartFont.h"

#include <sys/stat.h>

#include <cstdlib>

#include "CodePage.h"

namespace {
bool isFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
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
            unsigned cp = windows1252CodePoint(c);
            appendUtf8(out, cp ? cp : '?');
        } else {
            appendUtf8(out, c);
        }
    }
    return out;
}
