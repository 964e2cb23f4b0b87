// The one SQL formatter and its helpers.
//
// Every statement is composed with sqlf()/Sql::append() from a literal format
// whose '?' placeholders take typed arguments: texts are always quoted with
// their single quotes doubled, numbers print as numbers, dates pass the strict
// date check, and only SqlIdent/Sql values (made by the runtime) enter as
// SQL text. A request value can therefore never change what a statement does.
#pragma once
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

// The first year of a valid date: an earlier one is refused as malformed.
inline constexpr int kFirstSqlYear = 1753;
// True for a real calendar date "YYYY-MM-DD" or "YYYY-MM-DD HH:MM:SS" from
// kFirstSqlYear on.
bool isValidSqlDate(std::string_view text);

class Sql;

// A date argument: rendered as a quoted date literal, or NULL when malformed.
struct SqlDate {
    std::string text;
};
inline SqlDate sqlDate(std::string_view text) { return SqlDate{std::string(text)}; }

// A text that must not appear in logs (a password or its hash).
struct SqlSecret {
    std::string text;
};

// A trusted identifier (column, table or alias): letters, digits, '_' and '.'.
struct SqlIdent {
    std::string text;
};
// Throws std::invalid_argument when name is not a plain identifier.
SqlIdent sqlIdent(std::string_view name);
// True when name is a plain identifier (letters, digits, '_', '.'; not starting with a digit).
bool isSqlIdentifier(std::string_view name);

namespace sqldetail {
consteval size_t countPlaceholders(const char* s) {
    size_t n = 0;
    for (; *s; ++s)
        if (*s == '?') ++n;
    return n;
}
}  // namespace sqldetail

// A literal format whose placeholder count matches its arguments (checked at compile time).
template <class... Args>
struct SqlFormatString {
    const char* text;
    template <size_t N>
    consteval SqlFormatString(const char (&s)[N]) : text(s) {
        if (sqldetail::countPlaceholders(s) != sizeof...(Args))
            throw "SQL format: placeholder count differs from the argument count";
    }
};
template <class... Args>
using SqlFormat = SqlFormatString<std::type_identity_t<Args>...>;

class Sql {
public:
    Sql() = default;
    const std::string& text() const { return text_; }
    // The statement as it may be logged: secrets masked.
    const std::string& logText() const { return log_; }
    bool empty() const { return text_.empty(); }
    // False when a text argument held a NUL byte: such a statement is never
    // run (a quoted literal that stopped there would say less than was checked).
    bool valid() const { return valid_; }

    template <class... Args>
    Sql& append(SqlFormat<Args...> format, const Args&... args) {
        const char* p = format.text;
        (appendPiece(p, args), ...);
        appendRaw(p);
        return *this;
    }
    Sql& operator+=(const Sql& other) {
        text_ += other.text_;
        log_ += other.log_;
        valid_ = valid_ && other.valid_;
        return *this;
    }

    // Pieces used by the runtime's own helpers.
    void appendQuoted(std::string_view s);
    void appendSecret(std::string_view s);
    void appendTrusted(std::string_view s);

private:
    void appendRaw(const char*& p);  // up to the next placeholder (consumed) or the end
    template <class T>
    void appendPiece(const char*& p, const T& arg) {
        appendRaw(p);
        appendArg(arg);
    }
    void appendArg(std::string_view s) { appendQuoted(s); }
    void appendArg(const std::string& s) { appendQuoted(s); }
    void appendArg(const char* s) { appendQuoted(s ? s : ""); }
    void appendArg(int v);
    void appendArg(unsigned v);
    void appendArg(long v);
    void appendArg(long long v);
    void appendArg(unsigned long v);
    void appendArg(double v);
    void appendArg(const SqlDate& d);
    void appendArg(const SqlSecret& s) { appendSecret(s.text); }
    void appendArg(const SqlIdent& id) { appendTrusted(id.text); }
    void appendArg(const Sql& s) { *this += s; }
    void appendArg(bool) = delete;
    void appendArg(char) = delete;

    std::string text_;
    std::string log_;
    bool valid_ = true;
};

template <class... Args>
Sql sqlf(SqlFormat<Args...> format, const Args&... args) {
    Sql s;
    s.append<Args...>(format, args...);
    return s;
}

// Joins SQL pieces with a separator (e.g. an IN list of numbers).
template <class Range>
Sql sqlJoinNumbers(const Range& numbers) {
    Sql s;
    bool first = true;
    for (const auto& n : numbers) {
        if (!first) s.appendTrusted(",");
        s.append("?", n);
        first = false;
    }
    if (first) s.appendTrusted("NULL");
    return s;
}

// The search conditions: the column folded (kx_fold) against a LIKE pattern
// made from text and folded the same way. Every character of text matches
// itself: '%', '_' and the backslash are escaped here, with PostgreSQL's
// default LIKE escape (the backslash), and nothing else builds a pattern
// from a request.
// The text as a LIKE pattern that matches exactly that text.
std::string sqlLikeLiteral(std::string_view text);
// True when column contains text, in any case of the letters, å, ä and ö included.
Sql sqlContains(const SqlIdent& column, std::string_view text);
// True when column begins with text (folded as above). The pattern is a
// constant prefix, so an index on kx_fold(column) text_pattern_ops serves it.
Sql sqlStartsWith(const SqlIdent& column, std::string_view text);
