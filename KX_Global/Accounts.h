// User accounts: password hashes, acceptable user names and the group week
// a user starts from. Shared by the user register, the user import and the
// command that makes the first administrator.
#pragma once
#include <string>
#include <string_view>

// The most characters a user name or a password may have.
inline constexpr std::size_t kUserNameMax = 15;
inline constexpr std::size_t kPasswordMax = 15;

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
