// ELQ_Login: the suite's login page. Checks the user name and password
// against the crypt hash in ELQ_Users and the user's KX_Users.Active_Status,
// writes a session row with a random key, sets the session cookie and sends
// the browser on to the product. Failed logins are kept in
// ELQ_LoginFailures: too many of them lock further tries for a while.
#include <crypt.h>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <string>

#include "Accounts.h"
#include "DbOutage.h"
#include "ELQ_Global.h"
#include "FormRead.h"
#include "Html.h"
#include "Session.h"
#include "Template.h"

namespace {
const char* const kDefaultTarget = "/kx/cgi-bin/KX_Panel.exe";
const char* const kProgramFolder = "/kx/cgi-bin/";

// Failed logins count over the last kFailureWindow minutes. Tries are
// locked when there were kFailuresPerNameAddress failures for the name from
// this address, kFailuresPerAddress from this address for any names, or
// kFailuresPerName for the name from all addresses together. One address
// that guesses thus never locks the user out elsewhere; many addresses
// together are still bounded. Locked tries are not counted, so a lock ends
// at the latest a window after the failures that made it.
constexpr int kFailureWindow = 15;
constexpr int kFailuresPerNameAddress = 5;
constexpr int kFailuresPerAddress = 20;
constexpr int kFailuresPerName = 50;

enum class Message { None, CheckFailed, WrongLogin, Unavailable, Locked, Foreign };

// The page's language: the installation's (DEFAULTLANGUAGE). The outage
// answer follows the user's as the other programs' do: the language cookie,
// then the browser's choice, then the installation's.
bool swedish(Message message) {
    std::string language;
    if (message == Message::Unavailable) language = databaseLossLanguage();
    else readIniValue("config.ini", "DEFAULTLANGUAGE", language);
    return language == "SE";
}

// Texts of the page (plain text, escaped as printed): English, or Swedish
// (Windows-1252).
struct Texts {
    const char *title, *userName, *password, *login, *checkFailed, *wrongLogin, *unavailable, *locked, *foreign;
};
const Texts kEnglish = {"Log in", "User name", "Password", "Log in",
                        "Your session has expired or is not valid. Please log in again.",
                        "The user name or password is wrong.", "The database cannot be reached right now. You are not logged in; please try again in a moment.",
                        "Too many failed logins. Please wait a few minutes and try again.",
                        "The login was sent from another site and was refused. Please log in on this page."};
const Texts kSwedish = {"Logga in", "Anv\xE4ndarnamn", "L\xF6senord", "Logga in",
                        "Din session har g\xE5tt ut eller \xE4r ogiltig. Logga in igen.",
                        "Anv\xE4ndarnamnet eller l\xF6senordet \xE4r fel.", "Databasen g\xE5r inte att n\xE5 just nu. Du \xE4r inte inloggad; f\xF6rs\xF6k igen om en stund.",
                        "F\xF6r m\xE5nga misslyckade inloggningar. V\xE4nta n\xE5gra minuter och f\xF6rs\xF6k igen.",
                        "Inloggningen skickades fr\xE5n en annan webbplats och avvisades. Logga in p\xE5 den h\xE4r sidan."};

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
    const Texts& t = swedish(message) ? kSwedish : kEnglish;
    // The database is away (or failed): the browser's Back keeps the form.
    if (message == Message::Unavailable) outWrite("Status: 503 Service Unavailable\nRetry-After: 5\n");
    printContentType("text/html");
    outHtml(htmlf("<html>\n<head>\n<title>?</title>\n", t.title));
    outWrite("<link rel=\"stylesheet\" type=\"text/css\" href=\"/kx/OVS_StyleSheet.css\">\n</head>\n<body class=\"main\">\n");
    outHtml(htmlf("<h1>?</h1>\n", t.title));
    const char* text = message == Message::CheckFailed ? t.checkFailed
                       : message == Message::WrongLogin ? t.wrongLogin
                       : message == Message::Unavailable ? t.unavailable
                       : message == Message::Locked      ? t.locked
                       : message == Message::Foreign     ? t.foreign
                                                         : nullptr;
    if (text) outHtml(htmlf("<p class=\"error\" id=\"message\">?</p>\n", text));
    outWrite("<form class=\"login\" method=\"post\" action=\"ELQ_Login.exe\">\n");
    outHtml(htmlf("<input type=\"hidden\" name=\"Caller\" value=\"?\">\n<table>\n", caller));
    outHtml(htmlf("<tr><td>?</td><td><input type=\"text\" name=\"UserName\" maxlength=\"15\" value=\"?\" autofocus>"
                  "</td></tr>\n",
                  t.userName, userName));
    outHtml(htmlf("<tr><td>?</td><td><input type=\"password\" name=\"PassWord\" maxlength=\"128\"></td></tr>\n", t.password));
    outHtml(htmlf("<tr><td></td><td><input type=\"submit\" value=\"?\"></td></tr>\n", t.login));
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

// The setting crypt runs with when there is no stored hash to check (an
// unknown or inactive user, an unusable hash): the method and cost that
// hashPassword writes, with a fixed salt, so that the answer costs the same.
std::string dummySetting() {
    static const char salt[16] = {'k', 'x', 'N', 'o', 'S', 'u', 'c', 'h', 'U', 's', 'e', 'r', '0', '0', '0', '0'};
    char setting[CRYPT_GENSALT_OUTPUT_SIZE];
    if (!crypt_gensalt_rn(kPasswordHashPrefix, 0, salt, sizeof salt, setting, sizeof setting))
        return "$6$kxNoSuchUser0$";
    return setting;
}

// Runs exactly one crypt whatever the user: against the stored hash when it
// is a usable one and the user may log in, else against the dummy setting.
bool passwordMatches(const std::string& password, const std::string& hash, bool mayLogIn) {
    struct crypt_data data;
    std::memset(&data, 0, sizeof data);
    bool usable = mayLogIn && hash.size() > 3 && hash[0] == '$';
    std::string setting = usable ? hash : dummySetting();
    const char* result = crypt_r(password.c_str(), setting.c_str(), &data);
    bool match = usable && result && result[0] != '*' && equalConstantTime(result, hash);
    std::memset(&data, 0, sizeof data);
    return match;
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

// A text that can go into a statement: a NUL byte (which the formatter
// never sends) becomes '?'.
std::string withoutNul(std::string text) {
    for (char& c : text)
        if (c == '\0') c = '?';
    return text;
}

// Deletes, set-wise, failures older than the window and sessions that ended
// by idle time or age.
void deleteOld() {
    dbExec(sqlf("WITH failures AS (DELETE FROM ELQ_LoginFailures WHERE Failed < now() - make_interval(mins => ?)) "
                "DELETE FROM ELQ_UserSessions WHERE LastUsed < now() - make_interval(mins => ?) "
                "OR Created < now() - make_interval(mins => ?) OR Created IS NULL",
                kFailureWindow, sessionIdleMinutes(), sessionMaxAgeMinutes())).dropped("housekeeping: the next login tries again");
}

int logIn(const std::string& caller) {
    std::string userName, password;
    getFormString("UserName", userName, 16);
    int pr = getFormString("PassWord", password, 129);
    // A form on another site cannot log its visitor in here: nothing is
    // read or written for it.
    if (isForeignOrigin()) {
        outWrite("Status: 403 Forbidden\n");
        printForm(Message::Foreign, userName, caller);
        return 0;
    }
    if (!connect()) {
        printForm(Message::Unavailable, userName, caller);
        return 0;
    }
    deleteOld();
    std::string name = withoutNul(userName);
    std::string address = withoutNul(cgiEnv().REMOTE_ADDR.substr(0, 64));
    // The failure counts and the user's row in one statement; it always
    // answers one row.
    std::string hash, language;
    int active = 0;
    int byName = 0, byNameAddress = 0, byAddress = 0;
    DbResult r = dbQuery(
        sqlf("SELECT (SELECT COUNT(*) FROM ELQ_LoginFailures WHERE UserName = ? "
             "AND Failed >= now() - make_interval(mins => ?)), "
             "(SELECT COUNT(*) FROM ELQ_LoginFailures WHERE UserName = ? AND Address = ? "
             "AND Failed >= now() - make_interval(mins => ?)), "
             "(SELECT COUNT(*) FROM ELQ_LoginFailures WHERE Address = ? "
             "AND Failed >= now() - make_interval(mins => ?)), "
             "e.PassWord, k.Active_Status, e.Language FROM (SELECT 1) one "
             "LEFT JOIN ELQ_Users e ON e.UserName = ? LEFT JOIN KX_Users k ON k.UserName = e.UserName",
             name, kFailureWindow, name, address, kFailureWindow, address, kFailureWindow, name),
        [&](const DbRow& row) {
            byName = row.integer(1, 0);
            byNameAddress = row.integer(2, 0);
            byAddress = row.integer(3, 0);
            hash = row.text(4, 255);
            active = row.integer(5, 0);
            language = row.text(6, 10);
        });
    if (!r.done()) {
        dbClose();
        printForm(Message::Unavailable, userName, caller);
        return 0;
    }
    // A locked try is answered the same for every name and is not checked:
    // its password could otherwise still be learnt.
    // A web server always names the address; without one (a program run by
    // hand) only the name's count over all addresses applies.
    bool byAddressLocked =
        !address.empty() && (byNameAddress >= kFailuresPerNameAddress || byAddress >= kFailuresPerAddress);
    if (byAddressLocked || byName >= kFailuresPerName) {
        dbClose();
        outWrite("Status: 429 Too Many Requests\n");
        printForm(Message::Locked, userName, caller);
        return 0;
    }
    bool matches = passwordMatches(password, hash, active != 0);
    bool ok = !holdsNul() && pr == FORM_OK && matches;
    std::string key = ok ? newSessionKey() : std::string();
    // A login clears the failures of its name; the session row and the
    // clearing are one statement.
    if (ok && (key.empty() || !dbExec(sqlf("WITH cleared AS (DELETE FROM ELQ_LoginFailures WHERE UserName = ?) "
                                          "INSERT INTO ELQ_UserSessions (SessionID, UserName) VALUES (?, ?)",
                                          name, SqlSecret{key}, userName)).done())) {
        dbClose();
        printForm(Message::Unavailable, userName, caller);
        return 0;
    }
    if (!ok) dbExec(sqlf("INSERT INTO ELQ_LoginFailures (UserName, Address) VALUES (?, ?)", name, address)).dropped("the login is refused either way; a failure is logged");
    dbClose();
    if (!ok) {
        printForm(Message::WrongLogin, userName, caller);
        return 0;
    }
    printHeaderLine("Set-Cookie", cookieName() + "=" + key + "; Path=/; HttpOnly; SameSite=Strict");
    // The language of the outage page, which cannot read the session.
    if (const std::string cookie = languageCookie(language); !cookie.empty()) printHeaderLine("Set-Cookie", cookie);
    outWrite("Cache-Control: no-store\n");
    printLocation(isSafeCaller(caller) ? std::string(kProgramFolder) + caller : std::string(kDefaultTarget));
    return 0;
}

int handler() {
    // A body over the login's limit is answered 413 unread.
    if (!readRequestBody()) return 1;
    std::string caller;
    getFormString("Caller", caller, 51);
    if (equalsNoCase(cgiEnv().REQUEST_METHOD, "post")) return logIn(caller);
    FormCheck check;
    const int checkFailed = check.integer("CheckFailed", 0, 1, Need::Optional).value_or(0);
    // A flag that does not read is answered 400, with the plain form.
    if (!check.ok()) outWrite("Status: 400 Bad Request\n");
    printForm(checkFailed == 1 ? Message::CheckFailed : Message::None, "", caller);
    return 0;
}
}  // namespace

int main(int argc, char** argv) {
    // The login's form is a name and a password.
    CgiOptions options;
    options.bodyLimit = BodyLimit::forms();
    return runCgi(argc, argv, handler, options);
}
