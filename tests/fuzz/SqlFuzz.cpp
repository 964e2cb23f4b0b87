// The SQL formatter: every text argument appears exactly once, as one quoted
// literal that reads back equal to the argument; the rest of the statement is
// the format itself. A text holding a zero byte marks the statement invalid.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzCheck.h"
#include "Sql.h"

namespace {
// Reads a quoted literal at pos ('' stands for one quote); advances pos.
bool readLiteral(const std::string& sql, std::size_t& pos, std::string& out) {
    out.clear();
    if (pos >= sql.size() || sql[pos] != '\'') return false;
    ++pos;
    while (pos < sql.size()) {
        if (sql[pos] == '\'') {
            if (pos + 1 < sql.size() && sql[pos + 1] == '\'') {
                out += '\'';
                pos += 2;
                continue;
            }
            ++pos;
            return true;
        }
        out += sql[pos++];
    }
    return false;
}

std::string withoutZeros(std::string_view s) {
    std::string r;
    for (char c : s)
        if (c != '\0') r += c;
    return r;
}

// The statement must be format with each '?' a literal of the next text.
void checkTexts(const Sql& sql, std::string_view format, const std::vector<std::string_view>& texts) {
    const std::string& s = sql.text();
    std::size_t pos = 0, arg = 0;
    bool zero = false;
    for (char f : format) {
        if (f != '?') {
            FUZZ_CHECK(pos < s.size() && s[pos] == f);
            ++pos;
            continue;
        }
        std::string literal;
        FUZZ_CHECK(readLiteral(s, pos, literal));
        FUZZ_CHECK(arg < texts.size());
        FUZZ_CHECK(literal == withoutZeros(texts[arg]));
        zero = zero || texts[arg].find('\0') != std::string_view::npos;
        ++arg;
    }
    FUZZ_CHECK(pos == s.size());
    FUZZ_CHECK(arg == texts.size());
    FUZZ_CHECK(sql.valid() == !zero);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Pieces in(data, size);
    std::string_view a = in.next(), b = in.next(), c = in.next();

    checkTexts(sqlf("SELECT x FROM t WHERE a = ? AND b LIKE ?", a, b), "SELECT x FROM t WHERE a = ? AND b LIKE ?",
               {a, b});
    checkTexts(sqlf("UPDATE t SET a = ?, b = ?, c = ? WHERE k = 1", std::string(a), b, c),
               "UPDATE t SET a = ?, b = ?, c = ? WHERE k = 1", {a, b, c});

    // A secret reads back in the statement but never in its logged form.
    Sql secret = sqlf("UPDATE u SET p = ? WHERE n = ?", SqlSecret{std::string(a)}, b);
    checkTexts(secret, "UPDATE u SET p = ? WHERE n = ?", {a, b});
    FUZZ_CHECK(secret.logText().find("'***'") != std::string::npos);

    // Numbers and dates never open a literal that a text could close.
    int n = in.number();
    Sql mixed = sqlf("INSERT INTO t VALUES (?, ?, ?)", n, sqlDate(c), a);
    const std::string& s = mixed.text();
    std::string dateLiteral = isValidSqlDate(c) ? "'" + std::string(c) + "'" : "NULL";
    std::string head = "INSERT INTO t VALUES (" + std::to_string(n) + ", " + dateLiteral + ", ";
    FUZZ_CHECK(s.compare(0, head.size(), head) == 0);
    std::size_t pos = head.size();
    std::string literal;
    FUZZ_CHECK(readLiteral(s, pos, literal));
    FUZZ_CHECK(literal == withoutZeros(a));
    FUZZ_CHECK(s.substr(pos) == ")");

    checkTexts(sqlContains(sqlIdent("t.Name"), b), "kx_fold(t.Name) LIKE kx_fold(?)", {"%" + sqlLikeLiteral(b) + "%"});
    // A pattern made from a text matches that text only: no wildcard is left
    // unescaped, and no escape is left without the character it escapes.
    std::string pattern = sqlLikeLiteral(b), unescaped;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        FUZZ_CHECK(pattern[i] != '%' && pattern[i] != '_');
        if (pattern[i] == '\\') {
            FUZZ_CHECK(i + 1 < pattern.size());
            ++i;
        }
        unescaped.push_back(pattern[i]);
    }
    FUZZ_CHECK(unescaped == b);

    // Identifiers: only plain ones are taken.
    if (isSqlIdentifier(a)) {
        FUZZ_CHECK(sqlIdent(a).text == a);
    } else {
        bool thrown = false;
        try {
            sqlIdent(a);
        } catch (const std::invalid_argument&) {
            thrown = true;
        }
        FUZZ_CHECK(thrown);
    }

    // Joined pieces keep their validity.
    Sql joined = sqlf("? AND ?", a, b);
    joined += sqlf(" OR ?", c);
    checkTexts(joined, "? AND ? OR ?", {a, b, c});
    return 0;
}
