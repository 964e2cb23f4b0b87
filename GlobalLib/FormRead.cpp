// Strict form readers (see FormRead.h).
#include "FormRead.h"

#include <climits>
#include <cmath>

#include "Cgi.h"
#include "CodePage.h"
#include "Db.h"

namespace {
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view trimmed(std::string_view t) {
    while (!t.empty() && isBlank(t.front())) t.remove_prefix(1);
    while (!t.empty() && isBlank(t.back())) t.remove_suffix(1);
    return t;
}

// Digits only, at least one.
bool allDigits(std::string_view t) {
    if (t.empty()) return false;
    for (char c : t)
        if (!isDigit(c)) return false;
    return true;
}
}  // namespace

FieldState parseWhole(std::string_view text, long long low, long long high, long long& out) {
    std::string_view t = trimmed(text);
    if (t.empty()) return FieldState::Absent;
    bool negative = false;
    if (t.front() == '+' || t.front() == '-') {
        negative = t.front() == '-';
        t.remove_prefix(1);
    }
    if (!allDigits(t)) return FieldState::Malformed;
    // Accumulated as a negative number, so that the lowest value fits too.
    long long value = 0;
    for (char c : t) {
        int d = c - '0';
        if (value < (LLONG_MIN + d) / 10) return FieldState::OutOfRange;
        value = value * 10 - d;
    }
    if (!negative) {
        if (value == LLONG_MIN) return FieldState::OutOfRange;
        value = -value;
    }
    if (value < low || value > high) return FieldState::OutOfRange;
    out = value;
    return FieldState::Good;
}

FieldState parseDecimal(std::string_view text, double low, double high, int maxDecimals, double& out) {
    std::string_view t = trimmed(text);
    if (t.empty()) return FieldState::Absent;
    std::string plain;
    size_t i = 0;
    if (t[0] == '+' || t[0] == '-') {
        if (t[0] == '-') plain.push_back('-');
        i = 1;
    }
    size_t intDigits = 0, fracDigits = 0;
    bool point = false;
    for (; i < t.size(); ++i) {
        char c = t[i];
        if (isDigit(c)) {
            (point ? fracDigits : intDigits)++;
            plain.push_back(c);
        } else if ((c == '.' || c == ',') && !point) {
            point = true;
            plain.push_back('.');
        } else {
            return FieldState::Malformed;
        }
    }
    if (intDigits + fracDigits == 0 || (point && fracDigits == 0 && intDigits == 0)) return FieldState::Malformed;
    if (maxDecimals >= 0 && fracDigits > static_cast<size_t>(maxDecimals)) return FieldState::Malformed;
    // More digits than a double holds exactly is out of any column's range.
    if (intDigits > 15) return FieldState::OutOfRange;
    double value = std::strtod(plain.c_str(), nullptr);
    if (!std::isfinite(value) || value < low || value > high) return FieldState::OutOfRange;
    out = value == 0 ? 0.0 : value;  // no "-0"
    return FieldState::Good;
}

FieldState parseDate(std::string_view text, std::string& out) {
    std::string_view t = trimmed(text);
    if (t.empty()) return FieldState::Absent;
    if (t.size() != 10 || !isValidSqlDate(t)) return FieldState::Malformed;
    out.assign(t);
    return FieldState::Good;
}

FieldState parseDuration(std::string_view text, int lowMinutes, int highMinutes, int& out) {
    std::string_view t = trimmed(text);
    if (t.empty()) return FieldState::Absent;
    bool negative = false;
    if (t.front() == '-') {
        negative = true;
        t.remove_prefix(1);
    }
    long long minutes = 0;
    size_t colon = t.find(':');
    if (colon != std::string_view::npos) {
        std::string_view h = t.substr(0, colon), m = t.substr(colon + 1);
        if (!allDigits(h) || m.size() != 2 || !allDigits(m)) return FieldState::Malformed;
        if (h.size() > 6) return FieldState::OutOfRange;
        int mm = (m[0] - '0') * 10 + (m[1] - '0');
        if (mm >= 60) return FieldState::Malformed;
        minutes = std::stoll(std::string(h)) * 60 + mm;
    } else {
        double hours = 0;
        FieldState s = parseDecimal(t, 0, 1e6, -1, hours);
        if (s != FieldState::Good) return s;
        if (t.front() == '+') return FieldState::Malformed;
        minutes = std::llround(hours * 60);
    }
    if (negative) minutes = -minutes;
    if (minutes < lowMinutes || minutes > highMinutes) return FieldState::OutOfRange;
    out = static_cast<int>(minutes);
    return FieldState::Good;
}

FieldState parseText(std::string_view text, size_t maxLength, bool multiLine, std::string& out) {
    std::string folded;
    folded.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (multiLine && (c == '\r' || c == '\n')) {
            // A run of line ends becomes as many line feeds as it holds lines.
            size_t cr = 0, lf = 0;
            for (; i < text.size() && (text[i] == '\r' || text[i] == '\n'); ++i) ++(text[i] == '\r' ? cr : lf);
            --i;
            folded.append(cr > lf ? cr : lf, '\n');
            continue;
        }
        // Control characters, and the bytes Windows-1252 leaves undefined.
        if ((c < 0x20 && c != '\t') || c == 0x7f || isUndefinedInWindows1252(c))
            return FieldState::Malformed;
        folded.push_back(static_cast<char>(c));
    }
    if (trimmed(folded).empty()) return FieldState::Absent;
    if (folded.size() > maxLength) return FieldState::OutOfRange;
    out = std::move(folded);
    return FieldState::Good;
}

std::optional<std::string> FormCheck::raw(std::string_view field, Need need) {
    const FormEntry* e = findFirstEntry(field);
    std::optional<std::string> value;
    for (; e; e = findNextEntry()) {
        if (value && *value != e->value) {
            fault(field, FieldState::Malformed);
            return std::nullopt;
        }
        value = e->value;
    }
    if (!value || trimmed(*value).empty()) {
        // An empty text is a value of its own for a text reader; the
        // others treat it as not sent.
        if (need == Need::Required) fault(field, FieldState::Absent);
        return std::nullopt;
    }
    return value;
}

template <class T>
std::optional<T> FormCheck::keep(std::string_view field, FieldState state, T value, Need need) {
    if (state == FieldState::Good) return value;
    if (state != FieldState::Absent || need == Need::Required) fault(field, state);
    return std::nullopt;
}

void FormCheck::fault(std::string_view field, FieldState state) {
    for (const FieldFault& f : faults_)
        if (f.field == field) return;
    faults_.push_back(FieldFault{std::string(field), state});
}

std::optional<long long> FormCheck::whole(std::string_view field, long long low, long long high, Need need) {
    std::optional<std::string> v = raw(field, need);
    if (!v) return std::nullopt;
    long long n = 0;
    FieldState s = parseWhole(*v, low, high, n);
    return keep(field, s, n, need);
}

std::optional<int> FormCheck::integer(std::string_view field, int low, int high, Need need) {
    std::optional<long long> n = whole(field, low, high, need);
    if (!n) return std::nullopt;
    return static_cast<int>(*n);
}

std::optional<double> FormCheck::decimal(std::string_view field, double low, double high, Need need,
                                         int maxDecimals) {
    std::optional<std::string> v = raw(field, need);
    if (!v) return std::nullopt;
    double d = 0;
    FieldState s = parseDecimal(*v, low, high, maxDecimals, d);
    return keep(field, s, d, need);
}

std::optional<std::string> FormCheck::date(std::string_view field, Need need) {
    std::optional<std::string> v = raw(field, need);
    if (!v) return std::nullopt;
    std::string d;
    FieldState s = parseDate(*v, d);
    return keep(field, s, d, need);
}

FormCheck::Period FormCheck::period(std::string_view fromField, std::string_view toField, Need need) {
    Period p;
    getFormString(fromField, p.from, 31);
    getFormString(toField, p.to, 31);
    const std::optional<std::string> from = date(fromField, need), to = date(toField, need);
    if (from) p.from = *from;
    if (to) p.to = *to;
    if (from && to && *to < *from) fault(toField, FieldState::OutOfRange);
    return p;
}

std::optional<int> FormCheck::duration(std::string_view field, int lowMinutes, int highMinutes, Need need) {
    std::optional<std::string> v = raw(field, need);
    if (!v) return std::nullopt;
    int m = 0;
    FieldState s = parseDuration(*v, lowMinutes, highMinutes, m);
    return keep(field, s, m, need);
}

std::optional<std::string> FormCheck::text(std::string_view field, size_t maxLength, Need need, bool multiLine) {
    const FormEntry* e = findFirstEntry(field);
    if (!e) {
        if (need == Need::Required) fault(field, FieldState::Absent);
        return std::nullopt;
    }
    std::string value = e->value;
    for (e = findNextEntry(); e; e = findNextEntry()) {
        if (e->value != value) {
            fault(field, FieldState::Malformed);
            return std::nullopt;
        }
    }
    std::string out;
    FieldState s = parseText(value, maxLength, multiLine, out);
    // A sent but blank optional text is a value: it clears the stored one.
    if (s == FieldState::Absent && need == Need::Optional) return std::string();
    return keep(field, s, out, need);
}

std::optional<std::string> FormCheck::choice(std::string_view field, const std::vector<std::string_view>& values,
                                             Need need) {
    std::optional<std::string> v = raw(field, need);
    if (!v) return std::nullopt;
    for (std::string_view allowed : values)
        if (*v == allowed) return v;
    fault(field, FieldState::OutOfRange);
    return std::nullopt;
}

bool FormCheck::exists(const SqlIdent& table, const SqlIdent& column, const Sql& value, const Sql& condition) {
    Sql q = sqlf("SELECT 1 FROM ? WHERE ? = ?", table, column, value);
    if (!condition.empty()) q.append(" AND ?", condition);
    bool found = false;
    if (!dbQuery(q, [&](const DbRow&) { found = true; }).done()) return false;
    return found;
}

std::optional<long long> FormCheck::keyNumber(std::string_view field, const SqlIdent& table, const SqlIdent& column,
                                              Need need, const Sql& condition) {
    std::optional<long long> n = whole(field, LLONG_MIN + 1, LLONG_MAX, need);
    if (!n) return std::nullopt;
    if (!exists(table, column, sqlf("?", *n), condition)) {
        fault(field, FieldState::OutOfRange);
        return std::nullopt;
    }
    return n;
}

std::optional<std::string> FormCheck::keyText(std::string_view field, const SqlIdent& table, const SqlIdent& column,
                                              size_t maxLength, Need need, const Sql& condition) {
    std::optional<std::string> v = raw(field, need);
    if (!v) return std::nullopt;
    std::string t;
    FieldState s = parseText(*v, maxLength, false, t);
    std::optional<std::string> key = keep(field, s, t, need);
    if (!key) return std::nullopt;
    if (!exists(table, column, sqlf("?", *key), condition)) {
        fault(field, FieldState::OutOfRange);
        return std::nullopt;
    }
    return key;
}
