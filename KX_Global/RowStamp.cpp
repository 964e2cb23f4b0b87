// Row stamps (see RowStamp.h).
#include "RowStamp.h"

#include <algorithm>

#include "Cgi.h"
#include "Db.h"
#include "Html.h"
#include "Output.h"
#include "RequestScope.h"
#include "Words.h"

namespace {

// md5 gives 32 hex digits, xmin at most 10 digits.
constexpr size_t kStampMax = 32;

Sql stampOf(const Sql& of) { return of.empty() ? xminStamp() : of; }

SaveMergeState& mergeState() { return requestLocal<SaveMergeState>(); }


const std::string* valueIn(const FormValues& values, const std::string& name) {
    for (const auto& [n, v] : values)
        if (n == name) return &v;
    return nullptr;
}

// The request's value of name: its entries' values joined, "" when absent.
std::string postedValue(const std::string& name, bool& posted) {
    std::string value;
    posted = false;
    for (const FormEntry& e : formEntries())
        if (e.name == name) {
            if (posted) value += kValueSeparator;
            value += e.value;
            posted = true;
        }
    return value;
}

// Replaces the request's entries of name by value (split at the separator);
// an empty value of a field the post did not hold stays absent.
void setPosted(const std::string& name, const std::string& value, bool posted) {
    std::vector<FormEntry>& entries = formEntries();
    auto at = std::find_if(entries.begin(), entries.end(), [&](const FormEntry& e) { return e.name == name; });
    size_t place = static_cast<size_t>(at - entries.begin());
    std::erase_if(entries, [&](const FormEntry& e) { return e.name == name; });
    if (value.empty() && !posted) return;
    std::vector<FormEntry> put;
    size_t a = 0;
    while (true) {
        size_t b = value.find(kValueSeparator, a);
        FormEntry e;
        e.name = name;
        e.value = value.substr(a, b == std::string::npos ? std::string::npos : b - a);
        put.push_back(std::move(e));
        if (b == std::string::npos) break;
        a = b + 1;
    }
    entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(std::min(place, entries.size())), put.begin(),
                   put.end());
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::optional<std::string> urlDecoded(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '+') out += ' ';
        else if (c == '%') {
            if (i + 2 >= text.size()) return std::nullopt;
            int h = hexDigit(text[i + 1]), l = hexDigit(text[i + 2]);
            if (h < 0 || l < 0) return std::nullopt;
            out += static_cast<char>(h * 16 + l);
            i += 2;
        } else out += c;
    }
    return out;
}

}  // namespace

std::string browserLines(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
        out += text[i];
    }
    return out;
}

std::string baseFieldOf(std::string_view stampField) { return std::string(stampField) + "Base"; }

std::string encodeFormValues(const FormValues& values) {
    std::string out;
    for (const auto& [name, value] : values) {
        if (!out.empty()) out += '&';
        out += urlEncode(name) + "=" + urlEncode(value);
    }
    return out;
}

std::optional<FormValues> decodeFormValues(std::string_view text) {
    FormValues values;
    size_t a = 0;
    while (a < text.size()) {
        size_t b = text.find('&', a);
        std::string_view pair = text.substr(a, b == std::string_view::npos ? std::string_view::npos : b - a);
        size_t eq = pair.find('=');
        if (eq == std::string_view::npos) return std::nullopt;
        auto name = urlDecoded(pair.substr(0, eq));
        auto value = urlDecoded(pair.substr(eq + 1));
        if (!name || !value || name->empty()) return std::nullopt;
        values.push_back({std::move(*name), std::move(*value)});
        if (b == std::string_view::npos) break;
        a = b + 1;
    }
    return values;
}

FormMerge mergeFormValues(const FormValues& typed, const std::optional<FormValues>& base, const FormValues& now) {
    // The form's fields: those it showed and those stored now (a list's new
    // rows), each once, in the order first seen.
    std::vector<std::string> names;
    auto add = [&](const FormValues& values) {
        for (const auto& [n, v] : values)
            if (std::find(names.begin(), names.end(), n) == names.end()) names.push_back(n);
    };
    if (base) add(*base);
    add(now);
    FormMerge m;
    for (const std::string& name : names) {
        const std::string* t = valueIn(typed, name);
        const std::string* b = base ? valueIn(*base, name) : nullptr;
        const std::string* n = valueIn(now, name);
        const std::string tv = t ? *t : "", bv = b ? *b : "", nv = n ? *n : "";
        if (!base) {
            if (tv != nv) m.conflicts.push_back(name);
            m.values.push_back({name, tv});
        } else if (tv == bv) {
            m.values.push_back({name, nv});
        } else {
            if (nv != bv && nv != tv) m.conflicts.push_back(name);
            m.values.push_back({name, tv});
        }
    }
    return m;
}

const SaveMergeState& saveMergeState() { return mergeState(); }

void noteMergedSave() {
    if (mergeState().outcome == SaveMerge::Merged)
        setPageNotice(htmlf("<p class=\"stale\">?</p>", getWord(kWordMergedSave)));
}

bool saveConflicts() { return mergeState().outcome == SaveMerge::Conflict; }

void refuseUnstampedSave(std::string_view field) {
    bool posted = false;
    const std::string stamp = postedValue(std::string(field), posted);
    mergeState() = SaveMergeState{};
    if (!posted || !isRowStampText(stamp)) mergeState().outcome = SaveMerge::Conflict;
}

StampedForm postedForm(std::string_view field) {
    StampedForm form;
    bool posted = false;
    std::string stamp = postedValue(std::string(field), posted);
    if (!posted || !isRowStampText(stamp)) return form;
    form.stamp = stamp;
    std::string base = postedValue(baseFieldOf(field), posted);
    if (auto values = posted ? decodeFormValues(base) : std::nullopt) form.base = std::move(*values);
    return form;
}

SaveMerge mergeStampedSave(const StampedForm& now, std::string_view field) {
    SaveMergeState& st = mergeState();
    st = SaveMergeState{};
    const std::string stampName(field), baseName = baseFieldOf(field);
    bool stampPosted = false, basePosted = false;
    const std::string posted = postedValue(stampName, stampPosted);
    const bool wellFormed = stampPosted && isRowStampText(posted);
    if (wellFormed && now.stamp && posted == *now.stamp) {
        st.outcome = SaveMerge::Fresh;
        return st.outcome;
    }
    std::optional<FormValues> base;
    if (wellFormed) {
        const std::string baseText = postedValue(baseName, basePosted);
        if (basePosted) base = decodeFormValues(baseText);
    }
    auto isBox = [&](const std::string& name) {
        for (const std::string& b : now.boxes)
            if (b == name || (b.ends_with('*') && name.starts_with(std::string_view(b).substr(0, b.size() - 1))))
                return true;
        return false;
    };
    // What the save holds per field: a field it does not send (but a box)
    // is one its user left as it was.
    FormValues typed;
    std::vector<std::string> sent;
    auto collect = [&](const FormValues& values) {
        for (const auto& [n, v] : values) {
            if (valueIn(typed, n)) continue;
            bool p = false;
            std::string value = postedValue(n, p);
            if (p || isBox(n)) sent.push_back(n);
            else if (const std::string* b = base ? valueIn(*base, n) : nullptr) value = *b;
            else value = v;
            typed.push_back({n, value});
        }
    };
    if (base) collect(*base);
    collect(now.base);
    FormMerge m = mergeFormValues(typed, base, now.base);
    for (const auto& [name, value] : m.values) {
        bool p = std::find(sent.begin(), sent.end(), name) != sent.end();
        if (p) setPosted(name, value, !isBox(name));
    }
    setPosted(stampName, now.stamp.value_or(""), true);
    setPosted(baseName, encodeFormValues(now.base), true);
    st.conflicts = std::move(m.conflicts);
    if (!st.conflicts.empty()) st.outcome = SaveMerge::Conflict;
    // A save without a base that differs nowhere has nothing to merge.
    else st.outcome = base ? SaveMerge::Merged : SaveMerge::Fresh;
    return st.outcome;
}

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

DbResult loadRowStamp(const char* table, const Sql& where, RowStamp& stamp, const Sql& of) {
    stamp.reset();
    DbResult r = dbQuery(sqlf("SELECT ? FROM ? WHERE ?", stampOf(of), sqlIdent(table), where),
                         [&](const DbRow& row) { stamp = row.text(1, kStampMax); });
    if (r.failed()) return r;
    return stamp ? DbResult(DbOutcome::Done) : DbResult(DbOutcome::NoRow);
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
    if (saveConflicts()) return sqlf(" AND FALSE");
    noteMergedSave();
    if (!stamp) return Sql();
    return sqlf(" AND ? = ?", stampOf(of), *stamp);
}

RowClaim unclaimedRow(const char* table, const Sql& where) {
    int n = 0;
    if (!dbQueryInt(sqlf("SELECT COUNT(*) FROM ? WHERE ?", sqlIdent(table), where), n).done()) return RowClaim::Failed;
    return n > 0 ? RowClaim::Changed : RowClaim::Missing;
}

RowClaim claimRow(const char* table, const char* column, const Sql& where, const RowStamp& stamp, const Sql& of) {
    if (saveConflicts()) return unclaimedRow(table, where);
    DbResult r = dbExec(sqlf("UPDATE ? SET ? = ? WHERE ??", sqlIdent(table), sqlIdent(column), sqlIdent(column), where,
                        rowStampCondition(stamp, of)));
    if (r.done()) {
        noteMergedSave();
        return RowClaim::Claimed;
    }
    if (!r.noRow()) return RowClaim::Failed;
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
    if (dbExec(sqlf("LOCK TABLE ? IN SHARE ROW EXCLUSIVE MODE", sqlIdent(table))).failed()) return RowClaim::Failed;
    if (saveConflicts()) return RowClaim::Changed;
    RowStamp now;
    if (stamp && loadRowStamp(table, where, now, of).failed()) return RowClaim::Failed;
    if (stamp && now != stamp) return RowClaim::Changed;
    noteMergedSave();
    return RowClaim::Claimed;
}

std::string rowChangedText() { return getWord(kWordRowChanged); }

std::string rowDeletedText() { return getWord(kWordRowDeleted); }

namespace {

// Whether the merge found a conflict in one of fields (a field the runtime's
// merge did not look at counts as one).
bool conflicting(const std::vector<std::string>& fields) {
    const SaveMergeState& st = mergeState();
    if (st.outcome != SaveMerge::Conflict || fields.empty()) return true;
    for (const std::string& f : fields)
        if (std::find(st.conflicts.begin(), st.conflicts.end(), f) != st.conflicts.end()) return true;
    return false;
}

}  // namespace

Html staleNotice(const StaleRow& row) {
    if (!row.current) return htmlf("<p class=\"stale\">?</p>", rowDeletedText());
    Html h = htmlf("<p class=\"stale\">?</p>", row.deleting ? getWord(kWordStaleDelete) : rowChangedText());
    if (!row.changedBy.empty())
        h += htmlf("<p class=\"stale\">? ? ?</p>", getWord(kWordStaleChangedBy), row.changedBy, row.changedAt);
    else if (!row.changedAt.empty())
        h += htmlf("<p class=\"stale\">? ?</p>", getWord(kWordStaleChanged), row.changedAt);
    Html lines;
    for (const StaleField& f : row.fields) {
        if (row.deleting) lines += htmlf("<tr><th>?</th><td>?</td></tr>", f.label, f.stored);
        else if (f.stored != f.typed && conflicting(f.fields))
            lines += htmlf("<tr><th>?</th><td>?</td><td>?</td></tr>", f.label, f.stored, f.typed);
    }
    if (!lines.empty() && row.deleting)
        h += htmlf("<table class=\"stale\"><tr><th></th><th>?</th></tr>?</table>", getWord(kWordStaleStored), lines);
    else if (!lines.empty())
        h += htmlf("<table class=\"stale\"><tr><th></th><th>?</th><th>?</th></tr>?</table>",
                   getWord(kWordStaleStored), getWord(kWordStaleTyped), lines);
    return h;
}

void printStampedForm(const StampedForm& form, const char* field) {
    if (!form.stamp) return;
    outHtml(htmlf("<input type=\"hidden\" name=\"?\" value=\"?\"><input type=\"hidden\" name=\"?\" value=\"?\">",
                  field, *form.stamp, baseFieldOf(field), encodeFormValues(form.base)));
}

MarkerPrinter stampedFormMarker(const StampedForm& form, const char* field) {
    return [&form, field](std::string_view) { printStampedForm(form, field); };
}

Html stampedFormAttributes(const StampedForm& form) {
    return htmlf(" data-stamp=\"?\" data-base=\"?\"", form.stamp.value_or(""), encodeFormValues(form.base));
}

void printRowStampField(const RowStamp& stamp, const char* field) {
    if (stamp) outHtml(htmlf("<input type=\"hidden\" name=\"?\" value=\"?\">", field, *stamp));
}

MarkerPrinter rowStampMarker(const RowStamp& stamp, const char* field) {
    return [&stamp, field](std::string_view) { printRowStampField(stamp, field); };
}
