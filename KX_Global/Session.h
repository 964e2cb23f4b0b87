// The session check and the logged-in user's record.
#pragma once
#include <cstddef>
#include <string>

#include "UserRole.h"

// Minutes a session may stay unused before the check refuses it, when
// config.ini's SessionTimeout gives no other number.
inline constexpr int kSessionIdleDefault = 8 * 60;
// Minutes a session may last from its login however busy it is, when
// config.ini's SessionMaxAge gives no other number.
inline constexpr int kSessionMaxAgeDefault = 12 * 60;

// A session key is up to 64 characters (the width of ELQ_UserSessions.SessionID).
inline constexpr std::size_t kSessionKeyMax = 64;

struct UserRecord {
    std::string SessionID;   // up to kSessionKeyMax
    std::string UserName;    // up to 15
    std::string User_FName;  // up to 50
    std::string User_LName;  // up to 50
    std::string Language;    // up to 5
    UserRole User_Role = RoleMember;
    int Active_Status = 0;
    int ProjectOrder = 0;
    int DepartmentID = 0;
    int UserGroupID = 0;
    int PlanSavedTime = 0;   // seconds since 1970
    std::string ResultUnit;  // up to 8
    double CostPerHour = 0;
    double PricePerHour = 0;
    int EmployeNumber = 0;
    int EmployeType = 0;
    int TimeFormat = 0;      // 0 decimal hours, else hours and minutes
};

// Frame and target names chosen by the form field FrameSet.
struct FrameNames {
    std::string FrameSet = "KX";
    std::string Target_Main = "main";
    std::string Target_Upper = "uppe2";
    std::string Target_Nav = "nav";
    std::string Frame_Main = "";
    std::string Frame_Upper = "uppe.";
    std::string helpKey = "KX_Billing";
};

struct BrowserFlags {
    bool windows = false, windowsNT = false, macintosh = false, linux = false;
    bool internetExplorer = false, internetExplorer5 = false, netscape = false, netscape6 = false;
};

// Process-wide results of the check.
UserRecord& sessionUser();        // the record checkSession fills
bool& standAloneMode();           // cleared by the check
FrameNames& frameNames();
BrowserFlags& browserFlags();
const std::string& styleSheetName();  // "OVS_StyleSheet.css"

// 1 logged in and active (connection open); 0 the answer (a redirect) was given.
// The user's Language is always one that ELQ_Languages holds afterwards.
int checkSession(UserRecord& user);
// The check of the session's key and user alone, reading no form field (and
// so no byte of the request's body): 1 or 0 as checkSession.
int checkSessionKey(UserRecord& user);
int getSessionId(std::string& sessionId);
// The session cookie's name: config.ini's SessionIDName, else "SessionID".
std::string sessionCookieName();
// Prints the header line that removes the session cookie from the browser.
void printSessionCookieClear();
// Reads the session row; a session unused for longer than the configured
// idle time (sessionIdleMinutes) or older than the maximum age
// (sessionMaxAgeMinutes) counts as none and is deleted.
int getSessionUser(UserRecord& user);
int sessionIdleMinutes();
int sessionMaxAgeMinutes();
int getSessionIdRecord(UserRecord& user);
int getSessionUserRecord(UserRecord& user);
void detectBrowser();

// Sets the FrameSet and the names that follow from it (as the check does).
void chooseFrameNames(const std::string& frameSet);
