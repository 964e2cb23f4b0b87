// User accounts: password hashes, acceptable user names, the group week a
// user starts from and the end of a user's sessions. Shared by the user
// register, the user import and the command that makes the first
// administrator.
#pragma once
#include <string>
#include <string_view>

#include "Db.h"
#include "SourceSite.h"
#include "Sql.h"

// The most characters a user name or a password may have.
inline constexpr std::size_t kUserNameMax = 15;
inline constexpr std::size_t kPasswordMax = 15;

// The crypt method (and its default cost) of the hashes written: SHA-512.
// The login runs the same when there is no hash to check.
inline constexpr const char* kPasswordHashPrefix = "$6$";

// A SHA-512 crypt hash of password with a fresh random salt, the form the
// login program checks; "" when no salt or hash could be made.
std::string hashPassword(std::string_view password);

// A name for a new account: 1 to 15 characters, one plain file name (user
// names name export files), and not "X", which marks a group's own rows.
bool isAcceptableUserName(std::string_view name);

// Replaces the user's KX_DefaultTimes rows by a copy of the group's own row
// (UserName 'X'); a group without one leaves the user without default times.
// 0 done, 2 failed (logged). Runs inside the caller's transaction.
int copyGroupDefaultTimes(std::string_view userName, int groupId);

// Ends the user's sessions: all of them, or with keepCurrent all but the one
// this request runs in (a user who changes his own password stays logged in
// here). Runs inside the caller's transaction; the current session key is
// masked in the SQL log. 0 done (also when there was none), -1 failed
// (logged at the caller's line).
int endSessionsOf(const std::string& userName, bool keepCurrent, SourceSite where = SourceSite::current());
// The same for every user a query names (a SELECT of one column of user
// names), in one statement.
[[nodiscard]] DbResult endSessionsOfUsers(const Sql& userNames, bool keepCurrent,
                                          SourceSite where = SourceSite::current());
