// ELQ_Login: the suite's login page. Checks the user name and password
// against the crypt hash in ELQ_Users and the user's KX_Users.Active_Status,
// writes a session row with a random key, sets the session cookie and sends
// the browser on to the product.
#include <crypt.h>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <string>

#include "ELQ_Global.h"
#include "Template.h"

namespace {
const char* const kDefaultTarget = "/kx/cgi-bin/KX_Panel.exe";
const char* const kProgramFolder = "/kx/cgi-bin/";
// A setting for the hash that is computed when the user is unknown, so that
// the answer takes as long as for a known user.
const char* const kDummySetting = "$6$kxNoSuchUser0$";

enum class Message { None, CheckFailed, WrongLogin, Unavailable };

bool swedish() {
    std::string language;
    readIniValue("config.ini", "DEFAULTLANGUAGE", language);
    return language == "SE";
}

// Texts of the page: English, or Swedish (Windows-1252) by DEFAULTLANGUAGE.
struct Texts {
    const char *title, *userName, *password, *login, *checkFailed, *wrongLogin, *unavailable;
};
const Texts kEnglish = {"Log in", "User name", "Password", "Log in",
                        "Your session has expired or is not valid. Please log in again.",
                        "The user name or password is wrong.", "The service cannot be reached right now."};
const Texts kSwedish = {"Logga in", "Anv\xE4ndarnamn", "L\xF6senord", "Logga in",
                        "Din session har g\xE5tt ut eller \xE4r ogiltig. Logga in igen.",
                        "Anv\xE4ndarnamnet eller l\xF6senordet \xE4r fel.", "Tj\xE4nsten g\xE5r inte att n\xE5 just nu."};

// Only a plain program name of the product's CGI folder, like KX_Info.exe.
bool isSafeCaller(const std::string& caller) {
    if (caller.size() < 5 || caller.compare(caller.size() - 4, 4, ".exe") != 0) return false;
    if (!std::isalpha(static_cast<unsigned char>(caller[0]))) return false;
    for (size_t i = 0; i + 4 < caller.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(caller[i]);
        if (!std::isalnum(c) && c != '_') return false;
    }
    return true;
}

void printForm(Message message, const std::string& userName, const std::string& caller) {
    const Texts& t = swedish() ? kSwedish : kEnglish;
    printContentType("text/html");
    outPrintf("<html>\n<head>\n<title>%s</title>\n", t.title);
    outWrite("<link rel=\"stylesheet\" type=\"text/css\" href=\"/kx/OVS_StyleSheet.css\">\n</head>\n<body class=\"main\">\n");
    outPrintf("<h1>%s</h1>\n", t.title);
    const char* text = message == Message::CheckFailed ? t.checkFailed
                       : message == Message::WrongLogin ? t.wrongLogin
                       : message == Message::Unavailable ? t.unavailable
                                                         : nullptr;
    if (text) outPrintf("<p class=\"error\" id=\"message\">%s</p>\n", text);
    outWrite("<form class=\"login\" method=\"post\" action=\"ELQ_Login.exe\">\n");
    outWrite("<input type=\"hidden\" name=\"Caller\" value=\"" + htmlQuote(caller) + "\">\n<table>\n");
    outPrintf("<tr><td>%s</td><td><input type=\"text\" name=\"UserName\" maxlength=\"15\" value=\"", t.userName);
    outWrite(htmlQuote(userName));
    outWrite("\" autofocus></td></tr>\n");
    outPrintf("<tr><td>%s</td><td><input type=\"password\" name=\"PassWord\" maxlength=\"128\"></td></tr>\n",
              t.password);
    outPrintf("<tr><td></td><td><input type=\"submit\" value=\"%s\"></td></tr>\n", t.login);
    outWrite("</table>\n</form>\n</body>\n</html>\n");
}

bool equalConstantTime(const std::string& a, const std::string& b) {
    size_t n = a.size() > b.size() ? a.size() : b.size();
    unsigned char diff = a.size() == b.size() ? 0 : 1;
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        diff |= static_cast<unsigned char>(x ^ y);
    }
    return diff == 0;
}

bool passwordMatches(const std::string& password, const std::string& hash) {
    struct crypt_data data;
    std::memset(&data, 0, sizeof data);
    bool usable = hash.size() > 3 && hash[0] == '$';
    const char* result = crypt_r(password.c_str(), usable ? hash.c_str() : kDummySetting, &data);
    if (!usable || !result || result[0] == '*') return false;
    return equalConstantTime(result, hash);
}

// 128 random bits as 32 hex digits; "" when no randomness is available.
std::string newSessionKey() {
    unsigned char bytes[16];
    size_t got = 0;
    while (got < sizeof bytes) {
        ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    if (got < sizeof bytes) {
        int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
        if (fd < 0) return {};
        ssize_t n = ::read(fd, bytes, sizeof bytes);
        ::close(fd);
        if (n != static_cast<ssize_t>(sizeof bytes)) return {};
    }
    static const char* hex = "0123456789abcdef";
    std::string key;
    for (unsigned char b : bytes) {
        key.push_back(hex[b >> 4]);
        key.push_back(hex[b & 15]);
    }
    return key;
}

std::string cookieName() {
    std::string name;
    readIniValue("config.ini", "SessionIDName", name);
    for (unsigned char c : name)
        if (!std::isalnum(c) && c != '_' && c != '-') return "SessionID";
    return name.empty() ? "SessionID" : name;
}

bool connect() {
    std::string server, login, password;
    getProductConfig("SERVER", server);
    getProductConfig("LOGIN", login);
    getProductConfig("PWD", password);
    if (dbOpen(login, password, server) == 0) return true;
    dbClose();
    return false;
}

// A field holding a NUL byte would be compared only up to it.
bool holdsNul() {
    for (const FormEntry& e : formEntries())
        if (e.value.find('\0') != std::string::npos || e.name.find('\0') != std::string::npos) return true;
    return false;
}

int logIn(const std::string& caller) {
    std::string userName, password;
    getFormString("UserName", userName, 16);
    int pr = getFormString("PassWord", password, 129);
    if (!connect()) {
        printForm(Message::Unavailable, userName, caller);
        return 0;
    }
    std::string hash;
    int active = 0;
    dbQuery(sqlf("SELECT e.PassWord, k.Active_Status FROM ELQ_Users e LEFT JOIN KX_Users k ON k.UserName = e.UserName "
                 "WHERE e.UserName = ?",
                 userName),
            [&](const DbRow& row) {
                hash = row.text(1, 255);
                active = row.integer(2, 0);
            });
    bool ok = !holdsNul() && pr == FORM_OK && active != 0 && passwordMatches(password, hash);
    std::string key = ok ? newSessionKey() : std::string();
    if (ok && (key.empty() || dbExec(sqlf("INSERT INTO ELQ_UserSessions (SessionID, UserName) VALUES (?, ?)", SqlSecret{key},
                                          userName)) != 0)) {
        dbClose();
        printForm(Message::Unavailable, userName, caller);
        return 0;
    }
    dbClose();
    if (!ok) {
        printForm(Message::WrongLogin, userName, caller);
        return 0;
    }
    outWrite("Set-Cookie: " + cookieName() + "=" + key + "; Path=/; HttpOnly; SameSite=Strict\n");
    printLocation(isSafeCaller(caller) ? std::string(kProgramFolder) + caller : std::string(kDefaultTarget));
    return 0;
}

int handler() {
    std::string caller;
    getFormString("Caller", caller, 51);
    if (equalsNoCase(cgiEnv().REQUEST_METHOD, "post")) return logIn(caller);
    int checkFailed = 0;
    getFormInteger("CheckFailed", checkFailed, 0);
    printForm(checkFailed == 1 ? Message::CheckFailed : Message::None, "", caller);
    return 0;
}
}  // namespace

int main(int argc, char** argv) { return runCgi(argc, argv, handler); }
