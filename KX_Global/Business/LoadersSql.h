// Statement pieces shared by the project and time loaders (internal).
#pragma once
#include <ctime>
#include <functional>
#include "SourceSite.h"
#include <string>
#include <string_view>

#include "Db.h"
#include "Sql.h"

namespace loaders {

// Runs a loader statement; a failure is logged with the source file and
// line of where (the loader's caller, handed down).
[[nodiscard]] DbResult query(const Sql& statement, const std::function<void(const DbRow&)>& onRow,
                             SourceSite where = SourceSite::current());
[[nodiscard]] DbResult exec(const Sql& statement, SourceSite where = SourceSite::current());
// Writes one line to the SQL error log with the source file and line of where.
void logLine(std::string text, SourceSite where = SourceSite::current());

// "X" or "" names no single user.
inline bool noSingleUser(std::string_view userName) { return userName.empty() || userName == "X"; }

// " AND column >= from AND column <= to" for the limits given.
Sql dateRange(std::string_view column, std::string_view dateFrom, std::string_view dateTo);

// alias.<language><suffix>: a name column in the user's language (or the
// given LanguageID when it is known).
SqlIdent nameColumn(std::string_view alias, std::string_view suffix = "", std::string_view languageId = "");

// A broken-down date of a timestamp column; all zero for NULL.
std::tm dateOf(const DbRow& row, int column);

}  // namespace loaders
