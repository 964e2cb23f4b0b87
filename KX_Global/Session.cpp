// The session check: finds the session key in the cookie, opens the
// connection, reads the session row and the user's KX_Users row into the
// process-wide user record, and chooses frame names and browser flags.
#include "Session.h"

#include <cctype>
#include <cstdlib>

#include "Cgi.h"
#include "Config.h"
#include "Db.h"
#include "Log.h"
#include "Output.h"
#include "OutputRaw.h"
#include "RequestScope.h"
#include "Sql.h"
#include "Words.h"

namespace {
// What the session check chose for this request; gone when it ends.
struct SessionState {
    UserRecord user;
    bool standAlone = false;
    FrameNames frames;
    BrowserFlags browser;
};
SessionState& state() { return requestLocal<SessionState>(); }
const std::string g_styleSheet = "OVS_StyleSheet.css";

const char* const kLoginRedirect = "../../cgi-bin/ELQ_Login.exe?Caller=%s";
const char* const kCheckFailedRedirect = "../../cgi-bin/ELQ_Login.exe?CheckFailed=1&Caller=%s";
const char* const kCallerCode = "KX";

std::string cut(std::string s, size_t width) {
    if (s.size() > width) s.resize(width);
    return s;
}

void redirect(const char* format) { printLocation(strPrintf(format, kCallerCode)); }
}  // namespace

UserRecord& sessionUser() { return state().user; }
bool& standAloneMode() { return state().standAlone; }
FrameNames& frameNames() { return state().frames; }
BrowserFlags& browserFlags() { return state().browser; }
const std::string& styleSheetName() { return g_styleSheet; }

std::string sessionCookieName() {
    // The cookie name comes from config.ini itself, never from the registry.
    std::string name;
    readIniValue("config.ini", "SessionIDName", name);
    return name.empty() ? "SessionID" : name;
}

void printSessionCookieClear() {
    std::string name = sessionCookieName();
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-') return;
    outRaw("Set-Cookie: " + name + "=; Path=/; Max-Age=0; HttpOnly; SameSite=Strict\n");
}

int getSessionId(std::string& sessionId) {
    std::string name = sessionCookieName();
    // Matched at cookie boundaries: "XSessionID=..." is another cookie.
    return findCookie(cgiEnv().HTTP_COOKIE, name, sessionId) ? 1 : 0;
}

namespace {
// A configured number of minutes, or the default when the key is absent or
// not a sensible number.
int configMinutes(const char* key, int defaultMinutes) {
    std::string value;
    getProductConfig(key, value);
    char* end = nullptr;
    long minutes = std::strtol(value.c_str(), &end, 10);
    if (value.empty() || *end != '\0' || minutes <= 0 || minutes > 10 * 365 * 24 * 60) return defaultMinutes;
    return static_cast<int>(minutes);
}
}  // namespace

int sessionIdleMinutes() { return configMinutes("SessionTimeout", kSessionIdleDefault); }
int sessionMaxAgeMinutes() { return configMinutes("SessionMaxAge", kSessionMaxAgeDefault); }

int getSessionUser(UserRecord& user) {
    user.User_FName.clear();
    user.User_LName.clear();
    user.UserName.clear();
    user.Language.clear();
    bool found = false;
    // A session idle longer than the configured time, or older than the
    // maximum age (a missing Created counts as too old), reads as none and
    // its row goes. A live one is marked as used (at most once a minute, so
    // a burst of requests writes the row once). Deletion, mark and read are
    // one statement; the read sees the row as it was before either.
    int idle = sessionIdleMinutes();
    int maxAge = sessionMaxAgeMinutes();
    Sql q = sqlf("WITH ended AS (DELETE FROM ELQ_UserSessions WHERE SessionID = ? "
                 "AND (LastUsed < now() - make_interval(mins => ?) OR Created IS NULL "
                 "OR Created < now() - make_interval(mins => ?))), "
                 "used AS (UPDATE ELQ_UserSessions SET LastUsed = now() WHERE SessionID = ? "
                 "AND LastUsed >= now() - make_interval(mins => ?) AND Created >= now() - make_interval(mins => ?) "
                 "AND LastUsed < now() - interval '1 minute') "
                 "SELECT v.User_FName, v.User_LName, v.UserName, v.Language FROM ELQ_Users_UserSessions v "
                 "JOIN ELQ_UserSessions s ON s.SessionID = v.SessionID "
                 "WHERE v.SessionID = ? AND s.LastUsed >= now() - make_interval(mins => ?) "
                 "AND s.Created >= now() - make_interval(mins => ?)",
                 SqlSecret{user.SessionID}, idle, maxAge, SqlSecret{user.SessionID}, idle, maxAge,
                 SqlSecret{user.SessionID}, idle, maxAge);
    DbResult r = dbQuery(q, [&](const DbRow& row) {
        // With several rows the last one's values remain.
        user.User_FName = row.text(1, 50);
        user.User_LName = row.text(2, 50);
        user.UserName = row.text(3, 15);
        user.Language = row.text(4, 5);
        found = true;
    });
    if (!r.done()) logLine("logfile.log", "GlobalLib/ELQ_Global", __LINE__, q.logText());
    return found ? 1 : 0;
}

int getSessionIdRecord(UserRecord& user) { return getSessionId(user.SessionID); }
int getSessionUserRecord(UserRecord& user) { return getSessionUser(user); }

namespace {
// Reads the user's KX_Users row; false when there is none (or it cannot be read).
bool readKxUser(UserRecord& user) {
    user.User_Role = RoleMember;
    user.Active_Status = 0;
    user.ProjectOrder = 0;
    user.DepartmentID = 0;
    user.UserGroupID = 0;
    user.PlanSavedTime = 0;
    user.ResultUnit.clear();
    user.CostPerHour = 0;
    user.PricePerHour = 0;
    user.EmployeNumber = 0;
    user.EmployeType = 0;
    user.TimeFormat = 0;
    bool found = false;
    DbResult r = dbQuery(sqlf("SELECT User_Role, Active_Status, ProjectOrder, DepartmentID, ResultUnit, CostPerHour, "
                         "PricePerHour, UserGroupID, TimeFormat, PlanSavedTime, EmployeNumber, EmployeType "
                         "FROM KX_Users WHERE UserName = ?",
                         user.UserName),
                    [&](const DbRow& row) {
                        if (found) return;  // one fetch
                        found = true;
                        user.User_Role = static_cast<UserRole>(row.integer(1, RoleMember));
                        user.Active_Status = row.integer(2, 0);
                        user.ProjectOrder = row.integer(3, 0);
                        user.DepartmentID = row.integer(4, 0);
                        user.ResultUnit = row.text(5, 8);
                        user.CostPerHour = row.real(6, 0);
                        user.PricePerHour = row.real(7, 0);
                        user.UserGroupID = row.integer(8, 0);
                        user.TimeFormat = row.integer(9, 0);
                        user.PlanSavedTime = row.integer(10, 0);
                        user.EmployeNumber = row.integer(11, 0);
                        user.EmployeType = row.integer(12, 0);
                    });
    if (!r.done()) {
        user.Active_Status = 0;
        return false;
    }
    return found;
}
}  // namespace

void chooseFrameNames(const std::string& frameSet) {
    FrameNames& f = frameNames();
    f.FrameSet = frameSet;
    if (frameSet == "KX") {
        f.Target_Main = "main";
        f.Target_Upper = "uppe2";
        f.Target_Nav = "nav";
        f.Frame_Main = "";
        f.Frame_Upper = "uppe.";
        f.helpKey = "KX_Billing";
    } else {
        f.Target_Main = "Page4";
        f.Target_Upper = "uppe2";
        f.Target_Nav = "Page3";
        f.Frame_Main = "Set3.";
        f.Frame_Upper = "parent.Set2.";
        f.helpKey = "NURV_Invoice";
    }
}

void detectBrowser() {
    BrowserFlags& b = browserFlags();
    b = BrowserFlags{};
    const std::string& agent = cgiEnv().HTTP_USER_AGENT;
    size_t win = agent.find("Win");
    if (win != std::string::npos) {
        b.windows = true;
        b.windowsNT = agent.find("NT", win) != std::string::npos;
    } else if (agent.find("Mac") != std::string::npos) {
        b.macintosh = true;
    } else if (agent.find("Linux") != std::string::npos) {
        b.linux = true;
    }
    size_t msie = agent.find("MSIE");
    if (msie != std::string::npos) {
        b.internetExplorer = true;
        b.internetExplorer5 = agent.find("5.", msie) != std::string::npos;
    } else {
        b.netscape = true;
        b.netscape6 = agent.find("Netscape6") != std::string::npos;
    }
}

int checkSessionKey(UserRecord& user) {
    standAloneMode() = false;
    std::string key;
    if (!getSessionId(key)) {
        redirect(kLoginRedirect);
        return 0;
    }
    // The session column is 64 wide: a longer key names no session.
    if (key.size() > kSessionKeyMax) {
        redirect(kCheckFailedRedirect);
        return 0;
    }
    user.SessionID = key;

    std::string server, login, password;
    getProductConfig("SERVER", server);
    getProductConfig("LOGIN", login);
    getProductConfig("PWD", password);
    // A database that cannot be reached says nothing about the session: no
    // redirect then (the runtime answers that the database is away).
    if (dbOpen(login, password, server) != 0) {
        dbClose();  // frees the handles a half-made connection left
        if (!dbConnectionLost()) redirect(kLoginRedirect);
        return 0;
    }
    if (!getSessionUser(user)) {
        dbClose();
        if (!dbConnectionLost()) redirect(kCheckFailedRedirect);
        return 0;
    }
    if (user.Language.empty()) {
        getProductConfig("DEFAULTLANGUAGE", user.Language);
        user.Language = cut(user.Language, 5);
    }
    if (!readKxUser(user) || user.Active_Status == 0) {
        dbClose();
        if (!dbConnectionLost()) redirect(kCheckFailedRedirect);
        return 0;
    }
    setLogUserNames(user.User_FName, user.User_LName);
    // The Language names columns and file names: only one ELQ_Languages
    // holds, spelled as it holds it ("se" is "SE").
    std::string known = knownLanguageId(user.Language);
    user.Language = known.empty() ? cut(languageColumn().text, 5) : cut(known, 5);
    return 1;
}

int checkSession(UserRecord& user) {
    if (!checkSessionKey(user)) return 0;
    std::string frameSet;
    if (getFormString("FrameSet", frameSet, 10) != FORM_OK) frameSet = "KX";
    chooseFrameNames(frameSet);
    detectBrowser();
    return 1;
}
