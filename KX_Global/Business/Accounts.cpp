// User accounts (see Accounts.h).
#include "Accounts.h"

#include <crypt.h>

#include <cstring>

#include "Db.h"
#include "Session.h"
#include "Upload.h"

std::string hashPassword(std::string_view password) {
    // crypt reads a C string: a password with a NUL inside is never hashed short.
    if (password.find('\0') != std::string_view::npos) return {};
    char setting[CRYPT_GENSALT_OUTPUT_SIZE];
    // Without given random bytes the salt comes from the system's randomness.
    if (!crypt_gensalt_rn(kPasswordHashPrefix, 0, nullptr, 0, setting, sizeof setting)) return {};
    struct crypt_data data;
    std::memset(&data, 0, sizeof data);
    std::string clear(password);
    const char* hash = crypt_r(clear.c_str(), setting, &data);
    std::string result = hash && hash[0] == '$' ? hash : "";
    std::memset(clear.data(), 0, clear.size());
    std::memset(&data, 0, sizeof data);
    return result;
}

bool isAcceptableUserName(std::string_view name) {
    return !name.empty() && name.size() <= kUserNameMax && name != "X" && isPlainFileName(name);
}

int copyGroupDefaultTimes(std::string_view userName, int groupId) {
    std::string user(userName);
    if (dbExec(sqlf("DELETE FROM KX_DefaultTimes WHERE UserName = ?", user)).failed()) return 2;
    if (dbExec(sqlf("INSERT INTO KX_DefaultTimes (UserGroupID, UserName, Sunday, Monday, Tuesday, Wednesday, "
                    "Thursday, Friday, Saturday) SELECT ?, ?, Sunday, Monday, Tuesday, Wednesday, Thursday, "
                    "Friday, Saturday FROM KX_DefaultTimes WHERE UserGroupID = ? AND UserName = 'X'",
                    groupId, user, groupId)).failed())
        return 2;
    return 0;
}

int endSessionsOf(const std::string& userName, bool keepCurrent, SourceSite where) {
    return endSessionsOfUsers(sqlf("SELECT ?", userName), keepCurrent, where).failed() ? -1 : 0;
}

DbResult endSessionsOfUsers(const Sql& userNames, bool keepCurrent, SourceSite where) {
    Sql s = sqlf("DELETE FROM ELQ_UserSessions WHERE UserName IN (?)", userNames);
    if (keepCurrent) s.append(" AND SessionID <> ?", SqlSecret{sessionUser().SessionID});
    DbResult r = dbExec(s, where);
    return r.failed() ? r : DbResult(DbOutcome::Done);
}
