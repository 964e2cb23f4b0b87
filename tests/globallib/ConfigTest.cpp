// config.ini syntax, cookies and the registry stand-in.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "Cgi.h"
#include "Config.h"
#include "Output.h"

namespace {
std::string writeTemp(const std::string& name, const std::string& content) {
    std::string path = (std::filesystem::temp_directory_path() / ("kxcfg_" + std::to_string(getpid()) + name)).string();
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

std::string ini(const std::string& content, const std::string& key, const std::string& start = "(unset)") {
    std::string path = writeTemp("a.ini", content);
    std::string value = start;
    EXPECT_EQ(readIniValue(path.c_str(), key, value), 1);
    std::filesystem::remove(path);
    return value;
}

// Runs the lookup in a scratch folder holding config.ini (or none).
struct ConfigFolder {
    std::filesystem::path old = std::filesystem::current_path();
    std::filesystem::path dir;
    explicit ConfigFolder(const std::string* configIni) {
        dir = std::filesystem::temp_directory_path() / ("kxcfgdir_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        std::filesystem::remove(dir / "config.ini");
        if (configIni) std::ofstream(dir / "config.ini") << *configIni;
        std::filesystem::current_path(dir);
        cgiResetForTest();
        configResetForTest();
        outCapture(true);
        outTakeBuffer();
    }
    ~ConfigFolder() {
        std::filesystem::current_path(old);
        std::filesystem::remove_all(dir);
        outCapture(false);
    }
};
}  // namespace

TEST(IniReader, Syntax) {
    EXPECT_EQ(ini("SERVER db1\nserver db2\n", "SERVER"), "db2");
    EXPECT_EQ(ini("LOGIN  user name\n", "LOGIN"), "user");
    EXPECT_EQ(ini("LOGIN  user name\n", "name"), "");  // the rest of the line is tried as a key
    EXPECT_EQ(ini("*SERVER x\nOTHER y\n", "SERVER"), "(unset)");
    EXPECT_EQ(ini("SERVER a\n*SERVER x", "SERVER"), "a");
    EXPECT_EQ(ini("PWD\n", "PWD"), "");
    EXPECT_EQ(ini("PWD\tsecret\n", "pwd"), "secret");
    EXPECT_EQ(ini("KEY a\tb c\n", "KEY"), "a\tb");
    EXPECT_EQ(ini("SERVER db1\r\n", "SERVER"), "db1");
    std::string untouched = "keep";
    EXPECT_EQ(readIniValue("/nonexistent/config.ini", "X", untouched), 0);
    EXPECT_EQ(untouched, "keep");
}

TEST(Cookies, MatchesNamesAtCookieBoundaries) {
    struct Case { std::string header, name, value; int result; };
    const Case cases[] = {
        {"SessionID=abc; Other=1", "SessionID", "abc", 0},
        {"Other=1;SessionID=abc", "SessionID", "abc", 0},
        {"KeyNameID=", "KeyNameID", "", 3},
        {"KeyNameID; x=1", "KeyNameID", "", 3},
        {"a=1", "KeyNameID", "", 4},
        // Only a cookie of exactly that name: never one whose name ends with
        // it or whose value holds it.
        {"XKeyNameID=site2", "KeyNameID", "", 4},
        {"a=KeyNameID=site2", "KeyNameID", "", 4},
        {"a=KeyNameID=site2;  KeyNameID=site3", "KeyNameID", "site3", 0},
    };
    for (const auto& c : cases) {
        cgiResetForTest();
        cgiEnv().HTTP_COOKIE = c.header;
        std::string v;
        EXPECT_EQ(getCookieValue(c.name, v, 50), c.result) << c.header;
        EXPECT_EQ(v, c.value) << c.header;
    }
}

TEST(ConfigLookup, ConfigIniWhenNoRegistryKeyIsNamed) {
    std::string content = "SERVER kxdb\nLOGIN kx\n";
    ConfigFolder f(&content);
    std::string v;
    getProductConfig("SERVER", v);
    EXPECT_EQ(v, "kxdb");
    std::string untouched = "dflt";
    getProductConfig("MISSING", untouched);
    EXPECT_EQ(untouched, "dflt");
}

TEST(ConfigLookup, MissingConfigIniPrintsItsLine) {
    ConfigFolder f(nullptr);
    std::string v = "dflt";
    getProductConfig("SERVER", v);
    EXPECT_EQ(v, "dflt");
    EXPECT_NE(outTakeBuffer().find("<H5>The file config.ini could not be opened</H5>\n"), std::string::npos);
}

TEST(ConfigLookup, RegistryChosenByCookieWithFallback) {
    std::string content = "SERVER fromini\n";
    ConfigFolder f(&content);
    std::string reg = writeTemp("reg.ini",
                                "[HKEY_LOCAL_MACHINE\\SOFTWARE\\ELQ\\inst7\\KX]\nSERVER=kxreg\n"
                                "[HKEY_LOCAL_MACHINE\\SOFTWARE\\ELQ\\inst7]\nLOGIN=shared\nSERVER=outer\n"
                                "LONG=" + std::string(300, 'x') + "\n");
    setenv("KX_REGISTRY_FILE", reg.c_str(), 1);
    cgiEnv().HTTP_COOKIE = "a=1; KeyNameID=inst7; SessionID=abc";
    std::string server, login, longValue = "absent", missing = "absent";
    getProductConfig("SERVER", server);
    getProductConfig("LOGIN", login);
    getProductConfig("LONG", longValue);
    getProductConfig("PWD", missing);
    EXPECT_EQ(server, "kxreg");
    EXPECT_EQ(login, "shared");
    EXPECT_EQ(longValue, "absent");
    EXPECT_EQ(missing, "absent");  // no fall-through to config.ini once the registry is chosen
    unsetenv("KX_REGISTRY_FILE");
    std::filesystem::remove(reg);
}

TEST(ConfigLookup, KeyNameInConfigIniSelectsRegistryWithoutFallback) {
    std::string content = "KeyName Planning\\Live\nSERVER fromini\n";
    ConfigFolder f(&content);
    std::string reg = writeTemp("reg2.ini", "[SOFTWARE\\Planning\\Live]\nSERVER=live\n[SOFTWARE\\Planning]\nLOGIN=no\n");
    setenv("KX_REGISTRY_FILE", reg.c_str(), 1);
    std::string server, login = "absent";
    getProductConfig("SERVER", server);
    getProductConfig("LOGIN", login);
    EXPECT_EQ(server, "live");
    EXPECT_EQ(login, "absent");
    unsetenv("KX_REGISTRY_FILE");
    std::filesystem::remove(reg);
}

TEST(ConfigLookup, EmptyKeyNameIdCookieLeavesConfigIni) {
    std::string content = "SERVER fromini\n";
    ConfigFolder f(&content);
    cgiEnv().HTTP_COOKIE = "KeyNameID=";
    std::string v;
    getProductConfig("SERVER", v);
    EXPECT_EQ(v, "fromini");
}

// One process serving several requests: each request's own KeyNameID cookie
// (or none) chooses its source; the first request's choice never sticks.
namespace {
std::string g_seen;
int recordServer() {
    std::string v = "(unset)";
    getProductConfig("SERVER", v);
    g_seen += v + ";";
    return 0;
}
}  // namespace

TEST(ConfigLookup, ChosenAnewForEveryRequest) {
    std::string content = "SERVER fromini\n";
    ConfigFolder f(&content);
    std::string reg = writeTemp("reg3.ini", "[HKEY_LOCAL_MACHINE\\SOFTWARE\\ELQ\\one\\KX]\nSERVER=one\n"
                                            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\ELQ\\two\\KX]\nSERVER=two\n");
    setenv("KX_REGISTRY_FILE", reg.c_str(), 1);
    unsetenv("REQUEST_METHOD");
    g_seen.clear();
    for (const char* cookie : {"KeyNameID=one", "", "KeyNameID=two", "a=KeyNameID=one"}) {
        setenv("HTTP_COOKIE", cookie, 1);
        runCgi(0, nullptr, recordServer);
    }
    unsetenv("HTTP_COOKIE");
    unsetenv("KX_REGISTRY_FILE");
    std::filesystem::remove(reg);
    EXPECT_EQ(g_seen, "one;fromini;two;fromini;");
}
