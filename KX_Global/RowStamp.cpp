// Row stamps (see RowStamp.h).
#include "RowStamp.h"

#include "Db.h"
#include "Html.h"
#include "Output.h"
#include "Words.h"

namespace {

// md5 gives 32 hex digits, xmin at most 10 digits.
constexpr size_t kStampMax = 32;

Sql stampOf(const Sql& of) { return of.empty() ? xminStamp() : of; }

}  // namespace

Sql xminStamp(const char* alias) {
    return alias ? sqlf("?.xmin::text", sqlIdent(alias)) : sqlf("xmin::text");
}

Sql columnsStamp(const std::vector<const char*>& columns, const char* alias) {
    Sql list;
    for (const char* c : columns) {
        if (!list.empty()) list.append(", ");
        if (alias) list.append("?.?", sqlIdent(alias), sqlIdent(c));
        else list.append("?", sqlIdent(c));
    }
    return sqlf("md5(ROW(?)::text)", list);
}

int loadRowStamp(const char* table, const Sql& where, RowStamp& stamp, const Sql& of) {
    stamp.reset();
    return dbQuery(sqlf("SELECT ? FROM ? WHERE ?", stampOf(of), sqlIdent(table), where),
                   [&](const DbRow& r) { stamp = r.text(1, kStampMax); });
}

bool isRowStampText(std::string_view text) {
    if (text.empty() || text.size() > kStampMax) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

RowStamp readRowStamp(FormCheck& check, const char* field) {
    std::optional<std::string> v = check.text(field, kStampMax, Need::Optional);
    if (!v || v->empty()) return RowStamp();
    if (!isRowStampText(*v)) {
        check.fault(field, FieldState::Malformed);
        return RowStamp();
    }
    return v;
}

Sql rowStampCondition(const RowStamp& stamp, const Sql& of) {
    if (!stamp) return Sql();
    return sqlf(" AND ? = ?", stampOf(of), *stamp);
}

RowClaim unclaimedRow(const char* table, const Sql& where) {
    int n = 0;
    if (dbQueryInt(sqlf("SELECT COUNT(*) FROM ? WHERE ?", sqlIdent(table), where), n) != 0) return RowClaim::Failed;
    return n > 0 ? RowClaim::Changed : RowClaim::Missing;
}

RowClaim claimRow(const char* table, const char* column, const Sql& where, const RowStamp& stamp, const Sql& of) {
    int r = dbExec(sqlf("UPDATE ? SET ? = ? WHERE ??", sqlIdent(table), sqlIdent(column), sqlIdent(column), where,
                        rowStampCondition(stamp, of)));
    if (r == 0) return RowClaim::Claimed;
    if (r != 100) return RowClaim::Failed;
    return unclaimedRow(table, where);
}

Sql rowsStamp(const std::vector<const char*>& columns, const std::vector<const char*>& orderBy) {
    Sql list, order;
    for (const char* c : columns) {
        if (!list.empty()) list.append(", ");
        list.append("?", sqlIdent(c));
    }
    for (const char* c : orderBy) {
        if (!order.empty()) order.append(", ");
        order.append("?", sqlIdent(c));
    }
    return sqlf("md5(COALESCE(string_agg(ROW(?)::text, ',' ORDER BY ?), ''))", list, order);
}

RowClaim claimRows(const char* table, const Sql& where, const RowStamp& stamp, const Sql& of) {
    if (dbExec(sqlf("LOCK TABLE ? IN SHARE ROW EXCLUSIVE MODE", sqlIdent(table))) < 0) return RowClaim::Failed;
    if (!stamp) return RowClaim::Claimed;
    RowStamp now;
    if (loadRowStamp(table, where, now, of) != 0) return RowClaim::Failed;
    return now == stamp ? RowClaim::Claimed : RowClaim::Changed;
}

std::string rowChangedText() { return getWord(kWordRowChanged); }

Html staleNotice(const StaleRow& row) {
    Html h = htmlf("<p class=\"stale\">?</p>", rowChangedText());
    if (!row.changedBy.empty() || !row.changedAt.empty())
        h += htmlf("<p class=\"stale\">? ? ?</p>", getWord(kWordStaleChangedBy), row.changedBy, row.changedAt);
    Html lines;
    for (const StaleField& f : row.fields)
        if (f.stored != f.typed) lines += htmlf("<tr><th>?</th><td>?</td><td>?</td></tr>", f.label, f.stored, f.typed);
    if (!lines.empty())
        h += htmlf("<table class=\"stale\"><tr><th></th><th>?</th><th>?</th></tr>?</table>",
                   getWord(kWordStaleStored), getWord(kWordStaleTyped), lines);
    return h;
}

void printRowStampField(const RowStamp& stamp, const char* field) {
    if (stamp) outHtml(htmlf("<input type=\"hidden\" name=\"?\" value=\"?\">", field, *stamp));
}

MarkerPrinter rowStampMarker(const RowStamp& stamp, const char* field) {
    return [&stamp, field](std::string_view) { printRowStampField(stamp, field); };
}
