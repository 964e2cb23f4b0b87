// Row stamps (see RowStamp.h).
#include "RowStamp.h"

#include <string>

#include "Db.h"
#include "Output.h"
#include "Words.h"

namespace {

Sql xminOf(const char* alias) {
    return alias ? sqlf("?.xmin", sqlIdent(alias)) : sqlf("xmin");
}

}  // namespace

Sql rowStampColumn(const char* alias) { return sqlf("?::text::bigint", xminOf(alias)); }

int loadRowStamp(const char* table, const Sql& where, RowStamp& stamp) {
    stamp.reset();
    return dbQuery(sqlf("SELECT ? FROM ? WHERE ?", rowStampColumn(), sqlIdent(table), where),
                   [&](const DbRow& r) { stamp = std::stoll("0" + r.text(1, 20)); });
}

RowStamp readRowStamp(FormCheck& check, const char* field) {
    // xmin is an unsigned 32-bit transaction number.
    std::optional<long long> v = check.whole(field, 0, 4294967295LL, Need::Optional);
    return v ? RowStamp(*v) : RowStamp();
}

Sql rowStampCondition(const RowStamp& stamp, const char* alias) {
    if (!stamp) return Sql();
    return sqlf(" AND ? = ?::xid", xminOf(alias), std::to_string(*stamp));
}

RowClaim unclaimedRow(const char* table, const Sql& where) {
    int n = 0;
    if (dbQueryInt(sqlf("SELECT COUNT(*) FROM ? WHERE ?", sqlIdent(table), where), n) != 0) return RowClaim::Failed;
    return n > 0 ? RowClaim::Changed : RowClaim::Missing;
}

RowClaim claimRow(const char* table, const char* column, const Sql& where, const RowStamp& stamp) {
    int r = dbExec(sqlf("UPDATE ? SET ? = ? WHERE ??", sqlIdent(table), sqlIdent(column), sqlIdent(column), where,
                        rowStampCondition(stamp)));
    if (r == 0) return RowClaim::Claimed;
    if (r != 100) return RowClaim::Failed;
    return unclaimedRow(table, where);
}

std::string rowChangedText() { return getWord(kWordRowChanged); }

void printRowStampField(const RowStamp& stamp, const char* field) {
    if (stamp) outWrite(strPrintf("<input type=\"hidden\" name=\"%s\" value=\"%lld\">", field, *stamp));
}

MarkerPrinter rowStampMarker(const RowStamp& stamp, const char* field) {
    return [&stamp, field](std::string_view) { printRowStampField(stamp, field); };
}
