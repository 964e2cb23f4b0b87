// Configuration lookup. The source (registry or config.ini) is chosen on the
// first lookup of a request that settles it and then holds for that request.
#include "Config.h"
#include "CFile.h"

#include "RequestScope.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "Cgi.h"
#include "Output.h"

namespace {
constexpr size_t kIniMax = 199;
constexpr size_t kRegistryMax = 255;

// Which registry key this request's settings come from.
struct ConfigChoice {
    std::string keyPath;
    bool registryChosen = false;
    bool fallback = false;
    bool iniSettled = false;
};
ConfigChoice& choice() { return requestLocal<ConfigChoice>(); }

bool isLetter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isLineEnd(int c) { return c == '\n' || c == '\r'; }

// Scans an open key-value file; every matching key assigns its value.
void scanIni(std::FILE* f, std::string_view key, std::string& value) {
    int c = std::fgetc(f);
    bool lineStart = true;
    while (c != EOF) {
        if (lineStart && c == '*') {
            while (c != EOF && c != '\n') c = std::fgetc(f);
            continue;
        }
        if (c == '\n') {
            lineStart = true;
            c = std::fgetc(f);
            continue;
        }
        lineStart = false;
        if (!isLetter(c)) {
            c = std::fgetc(f);
            continue;
        }
        std::string k;
        while (c != EOF && c != ' ' && c != '\t' && !isLineEnd(c)) {
            if (k.size() < kIniMax) k.push_back(static_cast<char>(c));
            c = std::fgetc(f);
        }
        if (!equalsNoCase(k, key)) continue;  // the rest of the line is scanned for keys again
        while (c == ' ' || c == '\t') c = std::fgetc(f);
        std::string v;
        while (c != EOF && c != ' ' && !isLineEnd(c)) {
            if (v.size() < kIniMax) v.push_back(static_cast<char>(c));
            c = std::fgetc(f);
        }
        value = v;
    }
}

std::string lower(std::string_view s) {
    std::string r(s);
    for (char& ch : r) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return r;
}

std::string normaliseKeyPath(std::string_view path) {
    std::string p = lower(path);
    const std::string hive = "hkey_local_machine\\";
    if (p.rfind(hive, 0) == 0) p.erase(0, hive.size());
    while (!p.empty() && p.back() == '\\') p.pop_back();
    return p;
}

std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

std::string unquote(const std::string& s) {
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"') return s.substr(1, s.size() - 2);
    return s;
}

void readConfigIni(std::string_view name, std::string& value) {
    CFile f = openFile("config.ini", "r");
    if (!f) {
        outWrite("<H5>The file config.ini could not be opened</H5>\n");
        return;
    }
    scanIni(f.get(), name, value);
}

std::string installationKey(std::string_view id, std::string_view productKey) {
    std::string path = "SOFTWARE\\ELQ\\";
    path.append(id);
    if (!productKey.empty()) {
        path.push_back('\\');
        path.append(productKey);
    }
    return path;
}
}  // namespace

std::string registryFilePath() {
    const char* env = std::getenv("KX_REGISTRY_FILE");
    return (env && *env) ? env : "/etc/kx/registry.ini";
}

int queryRegistryValue(std::string_view keyPath, std::string_view name, std::string& value) {
    std::ifstream in(registryFilePath());
    if (!in) return 0;
    const std::string wantKey = normaliseKeyPath(keyPath);
    const std::string wantName = lower(name);
    bool inKey = false, keyFound = false;
    std::string line;
    while (std::getline(in, line)) {
        std::string t = trim(line);
        if (t.empty() || t[0] == ';' || t[0] == '#') continue;
        if (t.front() == '[' && t.back() == ']') {
            inKey = normaliseKeyPath(t.substr(1, t.size() - 2)) == wantKey;
            keyFound = keyFound || inKey;
            continue;
        }
        if (!inKey) continue;
        size_t eq = t.find('=');
        if (eq == std::string::npos) continue;
        if (lower(unquote(trim(t.substr(0, eq)))) != wantName) continue;
        std::string v = unquote(trim(t.substr(eq + 1)));
        if (v.size() > kRegistryMax) return 0;  // longer values read as absent
        value = v;
        return 1;
    }
    (void)keyFound;
    return 0;
}

void readRegistryValue(std::string_view name, std::string& value) {
    if (queryRegistryValue(choice().keyPath, name, value)) return;
    if (!choice().fallback) return;
    // The installation key: the first three components of the path.
    size_t pos = 0;
    for (int i = 0; i < 3 && pos != std::string::npos; ++i) pos = choice().keyPath.find('\\', pos + (i ? 1 : 0));
    if (pos == std::string::npos) return;
    queryRegistryValue(choice().keyPath.substr(0, pos), name, value);
}

int getCookieValue(std::string_view name, std::string& value, int size) {
    if (name.empty()) return 4;
    // Only a cookie of exactly this name counts, never one whose name or
    // value merely holds the text.
    if (!findCookie(cgiEnv().HTTP_COOKIE, name, value)) return 4;
    if (size > 0 && value.size() > static_cast<size_t>(size - 1)) value.resize(static_cast<size_t>(size - 1));
    return value.empty() ? 3 : 0;
}

void getConfigValue(std::string_view name, std::string& value, std::string_view productKey) {
    if (!choice().registryChosen) {
        std::string id;
        if (getCookieValue("KeyNameID", id, 50) == 0) {
            choice().keyPath = installationKey(id, productKey);
            choice().registryChosen = true;
            choice().fallback = true;
        } else if (equalsNoCase(name, "KeyName") || equalsNoCase(name, "KeyNameID") || choice().iniSettled) {
            readConfigIni(name, value);
            return;
        } else {
            std::string keyName, keyNameId;
            getConfigValue("KeyName", keyName, "");
            getConfigValue("KeyNameID", keyNameId, "");
            if (!keyName.empty()) {
                choice().keyPath = "SOFTWARE\\" + keyName;
                choice().registryChosen = true;
                choice().fallback = false;
            } else if (!keyNameId.empty()) {
                choice().keyPath = installationKey(keyNameId, productKey);
                choice().registryChosen = true;
                choice().fallback = true;
            } else {
                choice().iniSettled = true;
                readConfigIni(name, value);
                return;
            }
        }
    }
    readRegistryValue(name, value);
}

void getProductConfig(std::string_view name, std::string& value) { getConfigValue(name, value, "KX"); }

int readIniValue(const char* file, std::string_view key, std::string& value) {
    CFile f = openFile(file, "r");
    if (!f) return 0;
    scanIni(f.get(), key, value);
    return 1;
}

int getIniValue(const char* file, std::string_view key, std::string& value) {
    return readIniValue(file, key, value);
}

void readIniEntry(const char* file, std::string_view key, std::string& value) {
    readIniValue(file, key, value);
}

void resetConfigChoice() { choice() = ConfigChoice{}; }

void configResetForTest() { resetConfigChoice(); }
