// Statement pieces shared by the project and time loaders.
#include "LoadersSql.h"

#include "Dates.h"
#include "Log.h"
#include "Words.h"

namespace loaders {

int query(const Sql& statement, const std::function<void(const DbRow&)>& onRow, SourceSite where) {
    return dbQueryAt(statement, onRow, "KX_Global", static_cast<int>(where.line()));
}

int exec(const Sql& statement, SourceSite where) {
    return dbExecAt(statement, "KX_Global", static_cast<int>(where.line()));
}

void logLine(std::string text, SourceSite where) {
    logSqlError("KX_Global", static_cast<int>(where.line()), std::move(text));
}

Sql dateRange(std::string_view column, std::string_view dateFrom, std::string_view dateTo) {
    Sql s;
    SqlIdent col{std::string(column)};
    if (!dateFrom.empty()) s.append(" AND ? >= ?", col, sqlDate(dateFrom));
    if (!dateTo.empty()) s.append(" AND ? <= ?", col, sqlDate(dateTo));
    return s;
}

SqlIdent nameColumn(std::string_view alias, std::string_view suffix, std::string_view languageId) {
    SqlIdent lang = languageId.empty() ? languageColumn() : languageColumnFor(languageId);
    std::string name = std::string(alias) + "." + lang.text + std::string(suffix);
    if (!isSqlIdentifier(name)) name = std::string(alias) + ".EN" + std::string(suffix);
    return SqlIdent{name};
}

std::tm dateOf(const DbRow& row, int column) {
    std::string ts = row.timestamp(column);
    if (ts.empty()) return std::tm{};
    return timestampToTm(ts);
}

}  // namespace loaders
