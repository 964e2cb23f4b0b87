// Statement pieces shared by the project and time loaders.
#include "LoadersSql.h"

#include "Dates.h"
#include "Log.h"
#include "Words.h"

namespace loaders {

DbResult query(const Sql& statement, const std::function<void(const DbRow&)>& onRow, SourceSite where) {
    return dbQuery(statement, onRow, where);
}

DbResult exec(const Sql& statement, SourceSite where) { return dbExec(statement, where); }

void logLine(std::string text, SourceSite where) {
    logSqlError(where.file_name(), static_cast<int>(where.line()), std::move(text));
}

// Each limit is added only when given, so an empty dateFrom leaves the range open below, an empty
// dateTo leaves it open above, and both empty give an empty fragment that adds no condition.
Sql dateRange(std::string_view column, std::string_view dateFrom, std::string_view dateTo) {
    Sql s;
    SqlIdent col{std::string(column)};
    if (!dateFrom.empty()) s.append(" AND ? >= ?", col, sqlDate(dateFrom));
    if (!dateTo.empty()) s.append(" AND ? <= ?", col, sqlDate(dateTo));
    return s;
}

SqlIdent nameColumn(std::string_view alias, std::string_view suffix, std::string_view languageId) {
    SqlIdent lang = languageId.empty() ? languageColumn() : languageColumnFor(languageId);
    // Builds alias.<language column><suffix>; if that text is not a valid identifier, the EN
    // column with the same alias and suffix is used instead, so a language code that makes a bad
    // name still yields a usable column.
    std::string name = std::string(alias) + "." + lang.text + std::string(suffix);
    if (!isSqlIdentifier(name)) name = std::string(alias) + ".EN" + std::string(suffix);
    return SqlIdent{name};
}

std::tm dateOf(const DbRow& row, int column) {
    std::string ts = row.timestamp(column);
    // A NULL column comes back as empty text, which gives an all-zero tm instead of being parsed.
    if (ts.empty()) return std::tm{};
    return timestampToTm(ts);
}

}  // namespace loaders
