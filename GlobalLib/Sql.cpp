// SQL formatter and its helpers.
#include "Sql.h"

#include <cstdio>

namespace {
bool digits(std::string_view s, size_t from, size_t count) {
    for (size_t i = from; i < from + count; ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}
int num(std::string_view s, size_t from, size_t count) {
    int v = 0;
    for (size_t i = from; i < from + count; ++i) v = v * 10 + (s[i] - '0');
    return v;
}
}  // namespace

bool isValidSqlDate(std::string_view t) {
    if (t.size() != 10 && t.size() != 19) return false;
    if (!digits(t, 0, 4) || t[4] != '-' || !digits(t, 5, 2) || t[7] != '-' || !digits(t, 8, 2)) return false;
    int y = num(t, 0, 4), m = num(t, 5, 2), d = num(t, 8, 2);
    if (y < kFirstSqlYear || m < 1 || m > 12 || d < 1) return false;
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int maxDay = days[m - 1];
    if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) maxDay = 29;
    if (d > maxDay) return false;
    if (t.size() == 19) {
        if (t[10] != ' ' || !digits(t, 11, 2) || t[13] != ':' || !digits(t, 14, 2) || t[16] != ':' ||
            !digits(t, 17, 2))
            return false;
        if (num(t, 11, 2) > 23 || num(t, 14, 2) > 59 || num(t, 17, 2) > 59) return false;
    }
    return true;
}

bool isSqlIdentifier(std::string_view name) {
    if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
    for (char c : name) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
        if (!ok) return false;
    }
    return true;
}

SqlIdent sqlIdent(std::string_view name) {
    if (!isSqlIdentifier(name)) throw std::invalid_argument("not an SQL identifier: " + std::string(name));
    return SqlIdent{std::string(name)};
}

void Sql::appendRaw(const char*& p) {
    const char* start = p;
    while (*p && *p != '?') ++p;
    text_.append(start, static_cast<size_t>(p - start));
    log_.append(start, static_cast<size_t>(p - start));
    if (*p == '?') ++p;
}

void Sql::appendQuoted(std::string_view s) {
    std::string q;
    q.reserve(s.size() + 2);
    q.push_back('\'');
    for (char c : s) {
        if (c == '\0') {
            valid_ = false;
            continue;
        }
        if (c == '\'') q.push_back('\'');
        q.push_back(c);
    }
    q.push_back('\'');
    text_ += q;
    log_ += q;
}

void Sql::appendSecret(std::string_view s) {
    std::string saved = log_;
    appendQuoted(s);
    log_ = saved + "'***'";
}

void Sql::appendTrusted(std::string_view s) {
    text_.append(s);
    log_.append(s);
}

void Sql::appendArg(int v) { appendTrusted(std::to_string(v)); }
void Sql::appendArg(unsigned v) { appendTrusted(std::to_string(v)); }
void Sql::appendArg(long v) { appendTrusted(std::to_string(v)); }
void Sql::appendArg(long long v) { appendTrusted(std::to_string(v)); }
void Sql::appendArg(unsigned long v) { appendTrusted(std::to_string(v)); }
void Sql::appendArg(double v) {
    if (v != v || v > 1e300 || v < -1e300) v = 0;  // no NaN or infinity in a statement
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", v);
    appendTrusted(buf);
}
void Sql::appendArg(const SqlDate& d) {
    if (isValidSqlDate(d.text)) appendQuoted(d.text);
    else appendTrusted("NULL");
}

std::string sqlLikeLiteral(std::string_view text) {
    std::string pattern;
    pattern.reserve(text.size() + 4);
    for (char c : text) {
        if (c == '%' || c == '_' || c == '\\') pattern.push_back('\\');
        pattern.push_back(c);
    }
    return pattern;
}

// kx_fold (db/schema.sql) folds every letter of the code page to its base
// letter in lower case (searchFold in CodePage.h), where UPPER under the
// database's C locale folds only A to Z. It leaves '%', '_' and the backslash as
// they are, so the escapes survive the fold of the pattern.
Sql sqlContains(const SqlIdent& column, std::string_view text) {
    return sqlf("kx_fold(?) LIKE kx_fold(?)", column, "%" + sqlLikeLiteral(text) + "%");
}

Sql sqlStartsWith(const SqlIdent& column, std::string_view text) {
    return sqlf("kx_fold(?) LIKE kx_fold(?)", column, sqlLikeLiteral(text) + "%");
}
