// Key-value files and cookies against reference readers: the value of an ini
// key, the registry stand-in's value, and the cookie of exactly a name.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "Cgi.h"
#include "Config.h"
#include "FuzzCheck.h"

namespace {
bool sameNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x + 32);
        if (y >= 'A' && y <= 'Z') y = char(y + 32);
        if (x != y) return false;
    }
    return true;
}
bool letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Lines starting with '*' are comments. A key starts at a letter and runs to
// a blank or a line end; the value follows the blanks after a matching key and
// runs to a space or a line end (both cut to 199 characters). Scanning goes on
// after it: the last match wins.
bool referenceIni(std::string_view file, std::string_view key, std::string& value) {
    bool found = false;
    std::size_t lineStart = 0;
    while (lineStart < file.size()) {
        std::size_t nl = file.find('\n', lineStart);
        std::string_view line = file.substr(lineStart, nl == std::string_view::npos ? std::string_view::npos : nl - lineStart);
        lineStart = nl == std::string_view::npos ? file.size() : nl + 1;
        if (!line.empty() && line[0] == '*') continue;
        std::size_t i = 0;
        while (i < line.size()) {
            if (!letter(line[i])) { ++i; continue; }
            std::size_t end = line.find_first_of(" \t\r", i);
            if (end == std::string_view::npos) end = line.size();
            std::string_view k = line.substr(i, end - i).substr(0, 199);
            i = end;
            if (!sameNoCase(k, key)) continue;
            while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
            std::size_t vend = line.find_first_of(" \r", i);
            if (vend == std::string_view::npos) vend = line.size();
            value = std::string(line.substr(i, vend - i).substr(0, 199));
            found = true;
            i = vend;
        }
    }
    return found;
}

// "a=1; b=2": items split at ';', leading blanks dropped, the name up to '='
// with trailing blanks dropped; the first item of exactly that name.
bool referenceCookie(std::string_view header, std::string_view name, std::string& value) {
    std::size_t pos = 0;
    while (pos < header.size()) {
        std::size_t semi = header.find(';', pos);
        std::string_view item = header.substr(pos, semi == std::string_view::npos ? std::string_view::npos : semi - pos);
        pos = semi == std::string_view::npos ? header.size() : semi + 1;
        std::size_t b = item.find_first_not_of(" \t");
        item = b == std::string_view::npos ? std::string_view() : item.substr(b);
        std::size_t eq = item.find('=');
        std::string_view n = item.substr(0, eq);
        std::size_t e = n.find_last_not_of(" \t");
        n = e == std::string_view::npos ? std::string_view() : n.substr(0, e + 1);
        if (n == name) {
            value = eq == std::string_view::npos ? std::string() : std::string(item.substr(eq + 1));
            return true;
        }
    }
    return false;
}

std::string writeTemp(std::string_view text) {
    static std::string path = [] {
        char name[] = "/tmp/kxfuzz-ini.XXXXXX";
        int fd = ::mkstemp(name);
        ::close(fd);
        return std::string(name);
    }();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    return path;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Pieces in(data, size);
    std::string_view key = in.next(), section = in.next(), body = in.rest();

    // Ini file.
    std::string path = writeTemp(body);
    std::string got = "unset", want = "unset";
    FUZZ_CHECK(readIniValue(path.c_str(), key, got) == 1);
    referenceIni(body, key, want);
    FUZZ_CHECK(got == want);

    // The same text as the registry stand-in: a found value is one that the
    // file holds, never longer than its limit.
    ::setenv("KX_REGISTRY_FILE", path.c_str(), 1);
    std::string reg;
    if (queryRegistryValue(section, key, reg)) {
        FUZZ_CHECK(reg.size() <= 255);
        FUZZ_CHECK(body.find(reg) != std::string_view::npos);
    }

    // Cookies.
    cgiResetForTest();
    cgiEnv().HTTP_COOKIE = std::string(body);
    std::string cookie = "unset", refCookie = "unset";
    bool found = findCookie(body, key, cookie);
    FUZZ_CHECK(found == referenceCookie(body, key, refCookie));
    FUZZ_CHECK(cookie == refCookie);
    for (int limit : {1, 5, 50}) {
        std::string v;
        int r = getCookieValue(key, v, limit);
        FUZZ_CHECK(v.size() <= std::size_t(limit - 1) || r == 4);
        if (key.empty() || !found) FUZZ_CHECK(r == 4);
        else FUZZ_CHECK(r == (refCookie.empty() ? 3 : 0) || (r == 3 && limit == 1));
    }
    return 0;
}
