// The per-language names of a register row: read strictly from a save,
// compared with the other rows' names and printed back into the edit page.
#include "LanguageNames.h"

#include <algorithm>

#include "Html.h"
#include "KX_Global.h"

namespace {

// "Names (English)": the label of a language's name in a fault text.
std::string nameLabel(unsigned namesWord, const std::string& languageId) {
    std::string language = languageId;
    for (const LanguageRecord& l : getLanguages(sessionUser().Language, false, false))
        if (l.LanguageID == languageId && !l.name.empty()) language = l.name;
    return getWord(namesWord) + " (" + language + ")";
}

// One required name of at most 50 characters; a fault under the language's label.
std::optional<std::string> readName(FormCheck& check, std::string_view field, unsigned namesWord,
                                    const std::string& languageId) {
    FormCheck one;
    std::optional<std::string> name = one.text(std::string(field) + "#" + languageId, 50);
    if (!one.ok()) check.fault(nameLabel(namesWord, languageId), one.faults().front().state);
    return name;
}

// A new row's name in a language: the posted one, else the first.
const std::string& newRowName(const PostedNames& names, const std::string& languageId) {
    for (const auto& [id, posted] : names.names)
        if (id == languageId) return posted;
    return names.first;
}

// A name as two names are compared: without blanks around it, its letters
// (Windows-1252) in lower case.
std::string comparedName(std::string_view name) {
    size_t first = name.find_first_not_of(" \t"), last = name.find_last_not_of(" \t");
    std::string out =
        first == std::string_view::npos ? std::string() : std::string(name.substr(first, last - first + 1));
    for (char& ch : out) {
        unsigned char c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) c = static_cast<unsigned char>(c + 32);
        else if (c == 0x8A || c == 0x8C || c == 0x8E) c = static_cast<unsigned char>(c + 16);
        else if (c == 0x9F) c = 0xFF;
        ch = static_cast<char>(c);
    }
    return out;
}

}  // namespace

PostedNames readPostedNames(FormCheck& check, std::string_view field, bool newRow, unsigned namesWord) {
    PostedNames out;
    std::vector<std::string> ids;
    getFormStringMultiple("LanguageID", ids);
    for (const std::string& id : ids) {
        if (!isKnownLanguage(id) || !isSqlIdentifier(id)) {
            check.fault("LanguageID", FieldState::OutOfRange);
            continue;
        }
        if (std::any_of(out.names.begin(), out.names.end(), [&](const auto& n) { return n.first == id; })) continue;
        if (std::optional<std::string> name = readName(check, field, namesWord, id)) out.names.emplace_back(id, *name);
    }
    if (!newRow) return out;
    // The user's language names the new row in every other language.
    const std::string own = languageColumn().text;
    auto posted = std::find_if(out.names.begin(), out.names.end(), [&](const auto& n) { return n.first == own; });
    if (posted != out.names.end()) {
        out.first = posted->second;
    } else if (findFormEntry(std::string(field) + "#" + own) || out.names.empty()) {
        if (std::optional<std::string> name = readName(check, field, namesWord, own)) out.first = *name;
    } else {
        out.first = out.names.front().second;
    }
    return out;
}

void appendNewRowNames(const PostedNames& names, Sql& columns, Sql& values) {
    for (const LanguageRecord& l : getLanguages("", false, false)) {
        if (!isSqlIdentifier(l.LanguageID)) continue;
        columns.append(", ?", sqlIdent(l.LanguageID));
        values.append(", ?", newRowName(names, l.LanguageID));
    }
}

Sql postedNamesSet(const PostedNames& names) {
    Sql set;
    for (const auto& [id, name] : names.names) {
        if (!set.empty()) set.appendTrusted(", ");
        set.append("? = ?", sqlIdent(id), name);
    }
    return set;
}

int countTakenNames(const SqlIdent& table, const Sql& otherRows, const PostedNames& names, bool newRow) {
    std::vector<std::pair<std::string, std::string>> wanted;  // column, name as compared
    if (newRow) {
        for (const LanguageRecord& l : getLanguages("", false, false))
            if (isSqlIdentifier(l.LanguageID))
                wanted.emplace_back(l.LanguageID, comparedName(newRowName(names, l.LanguageID)));
    } else {
        for (const auto& [id, name] : names.names) wanted.emplace_back(id, comparedName(name));
    }
    if (wanted.empty()) return 0;
    Sql columns;
    for (const auto& w : wanted) columns.append(", ?", sqlIdent(w.first));
    Sql q = sqlf("SELECT 1 ? FROM ?", columns, table);
    if (!otherRows.empty()) q.append(" WHERE ?", otherRows);
    int count = 0;
    DbResult r = dbQuery(q, [&](const DbRow& row) {
        for (size_t i = 0; i < wanted.size(); ++i)
            if (comparedName(row.text(static_cast<int>(i + 2), 50)) == wanted[i].second) {
                ++count;
                return;
            }
    });
    return r.done() ? count : -1;
}

void printLanguageNameRows(const SqlIdent& table, const Sql& where, std::string_view field, int size, bool keepPosted) {
    std::vector<LanguageRecord> languages = getLanguages(sessionUser().Language, true, false);
    std::vector<std::string> names(languages.size());
    Sql columns;
    for (const LanguageRecord& l : languages) {
        if (!columns.empty()) columns.appendTrusted(", ");
        columns.append("?", isSqlIdentifier(l.LanguageID) ? sqlIdent(l.LanguageID) : SqlIdent{"NULL"});
    }
    if (!languages.empty() && !where.empty())
        dbQuery(sqlf("SELECT ? FROM ? WHERE ?", columns, table, where), [&](const DbRow& row) {
            for (size_t i = 0; i < names.size(); ++i) names[i] = row.text(static_cast<int>(i + 1), 50);
        }).dropped("a failure is logged; the names read as empty");
    for (size_t i = 0; i < languages.size(); ++i) {
        const FormEntry* posted =
            keepPosted ? findFormEntry(std::string(field) + "#" + languages[i].LanguageID) : nullptr;
        if (posted) names[i] = posted->value.substr(0, 200);
        const std::string& id = languages[i].LanguageID;
        outHtml(htmlf("<tr><td valign=\"center\" class=\"viewLabel\">?:</td>\n<td colspan=3 valign=\"top\"><input "
                      "type=\"text\" name=\"?#?\" value=\"?\" size=? maxlength=50><font class=\"boldRed\">*</font>"
                      "</td></tr>\n<input type=\"hidden\" name=\"LanguageID\" value=\"?\">\n",
                      languages[i].name, std::string(field), id, names[i], size, id));
    }
}

std::vector<StaleField> staleNameFields(const SqlIdent& table, const Sql& where, const PostedNames& names,
                                        std::string_view field) {
    std::vector<StaleField> fields;
    Sql columns;
    for (const auto& [id, name] : names.names) {
        if (!columns.empty()) columns.append(", ");
        columns.append("?", sqlIdent(id));
    }
    if (columns.empty()) return fields;
    std::vector<LanguageRecord> languages = getLanguages(sessionUser().Language, false, false);
    DbResult read = dbQuery(sqlf("SELECT ? FROM ? WHERE ?", columns, table, where), [&](const DbRow& row) {
        int column = 1;
        for (const auto& [id, name] : names.names) {
            std::string label = id;
            for (const LanguageRecord& l : languages)
                if (l.LanguageID == id && !l.name.empty()) label = l.name;
            fields.push_back({label, row.text(column++, 50), name});
            if (!field.empty()) fields.back().fields = {std::string(field) + "#" + id};
        }
    });
    if (read.failed()) fields.clear();
    return fields;
}

DbResult loadLanguageNameValues(const SqlIdent& table, const Sql& where, std::string_view field, FormValues& base) {
    std::vector<LanguageRecord> languages = getLanguages(sessionUser().Language, true, false);
    Sql columns = sqlf("1");
    for (const LanguageRecord& l : languages)
        columns.append(", ?", isSqlIdentifier(l.LanguageID) ? sqlIdent(l.LanguageID) : SqlIdent{"NULL"});
    bool found = false;
    DbResult read = dbQuery(sqlf("SELECT ? FROM ? WHERE ?", columns, table, where), [&](const DbRow& row) {
        if (found) return;
        found = true;
        for (size_t i = 0; i < languages.size(); ++i)
            base.push_back({std::string(field) + "#" + languages[i].LanguageID, row.text(static_cast<int>(i + 2), 50)});
    });
    if (read.failed()) return read;
    return found ? DbResult(DbOutcome::Done) : DbResult(DbOutcome::NoRow);
}
