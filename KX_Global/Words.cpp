// Words of ELQ_MultiLingua in the user's language, the language list and
// the named settings of KX_Settings.
#include "Words.h"

#include <cstdio>
#include <cstdlib>

#include "Cgi.h"
#include "Db.h"
#include "FileWriter.h"
#include "Html.h"
#include "Rights.h"
#include "Output.h"
#include "RequestScope.h"
#include "Session.h"
#include "Template.h"

namespace {
WordList& words() { return requestLocal<WordList>(); }
const std::string g_empty;

// ELQ_Languages, read once per request the first time a column is chosen.
struct LanguageCache {
    bool loaded = false;
    std::vector<std::string> ids;
    std::string defaultId;
};
LanguageCache& languages() { return requestLocal<LanguageCache>(); }

void loadLanguages() {
    if (languages().loaded) return;
    languages() = LanguageCache{};
    languages().loaded = true;
    Sql q;
    q.appendTrusted("SELECT LanguageID, Is_Default FROM ELQ_Languages ORDER BY LanguageID");
    dbQuery(q, [](const DbRow& row) {
        std::string id = row.text(1, 10);
        // Only a plain identifier can ever name a column.
        if (!isSqlIdentifier(id)) return;
        languages().ids.push_back(id);
        if (row.integer(2, 0) == 1 && languages().defaultId.empty()) languages().defaultId = id;
    }).dropped("a failure is logged; the words fall back to the default language");
}
}  // namespace

void resetLanguageCache() { languages() = LanguageCache{}; }

bool isKnownLanguage(std::string_view languageId) {
    if (languageId.empty()) return false;
    loadLanguages();
    for (const std::string& id : languages().ids)
        if (id == languageId) return true;
    return false;
}

std::string knownLanguageId(std::string_view languageId) {
    if (languageId.empty()) return {};
    loadLanguages();
    for (const std::string& id : languages().ids)
        if (equalsNoCase(id, languageId)) return id;
    return {};
}

SqlIdent languageColumn() {
    const std::string& lang = sessionUser().Language;
    if (isKnownLanguage(lang)) return SqlIdent{lang};
    loadLanguages();
    if (!languages().defaultId.empty()) return SqlIdent{languages().defaultId};
    return SqlIdent{"EN"};
}

SqlIdent languageColumnFor(std::string_view languageId) {
    if (isKnownLanguage(languageId)) return SqlIdent{std::string(languageId)};
    return languageColumn();
}

WordList getWords(std::string_view programKey, bool withShared) {
    WordList list;
    SqlIdent column = languageColumn();
    Sql q = withShared ? sqlf("SELECT ID, ? FROM ELQ_MultiLingua WHERE Program = ? OR Program = 'KX_Global' ORDER BY ID",
                              column, programKey)
                       : sqlf("SELECT ID, ? FROM ELQ_MultiLingua WHERE Program = ? ORDER BY ID", column, programKey);
    DbResult r = dbQuery(q, [&](const DbRow& row) {
        list.push_back(Word{static_cast<unsigned>(row.integer(1, 0)), row.text(2, 255)});
    });
    if (!r.done()) printFailure();
    return list;
}

std::vector<WordList> getWordLists(const std::vector<std::string_view>& programKeys) {
    std::vector<WordList> lists(programKeys.size());
    if (programKeys.empty()) return lists;
    Sql keys;
    for (size_t i = 0; i < programKeys.size(); ++i) {
        if (i) keys.append(", ");
        keys.append("?", programKeys[i]);
    }
    DbResult r = dbQuery(sqlf("SELECT Program, ID, ? FROM ELQ_MultiLingua WHERE Program IN (?) ORDER BY Program, ID",
                         languageColumn(), keys),
                    [&](const DbRow& row) {
                        std::string key = row.text(1, 50);
                        for (size_t i = 0; i < programKeys.size(); ++i)
                            if (programKeys[i] == key)
                                lists[i].push_back(Word{static_cast<unsigned>(row.integer(2, 0)), row.text(3, 255)});
                    });
    if (!r.done()) printFailure();
    return lists;
}

WordList getWordsIn(std::string_view programKey, std::string_view languageId) {
    WordList list;
    DbResult r = dbQuery(sqlf("SELECT ID, ? FROM ELQ_MultiLingua WHERE Program = ? ORDER BY ID", languageColumnFor(languageId),
                         programKey),
                    [&](const DbRow& row) {
                        list.push_back(Word{static_cast<unsigned>(row.integer(1, 0)), row.text(2, 255)});
                    });
    if (!r.done()) list.clear();
    return list;
}

const std::string& wordIn(const WordList& list, unsigned id) {
    static const std::string kNone;
    for (const Word& w : list)
        if (w.id == id) return w.text;
    return kNone;
}

void freeWords(WordList& list) { WordList().swap(list); }

WordList& currentWords() { return words(); }

void loadProgramWords(std::string_view programKey) { words() = getWords(programKey, true); }

const std::string& getWord(unsigned id) {
    for (const Word& w : words())
        if (w.id == id) return w.text;
    return g_empty;
}

std::string failureText(unsigned id) {
    const std::string& word = getWord(id);
    if (!word.empty()) return word;
    return strPrintf("The operation failed (%u).", id);
}

// Words are markup by design (some carry <br> or entities): as they are.
void printWord(unsigned id) { outHtml(trustedHtml(getWord(id))); }

void printWordTab(unsigned id) {
    FileWriter* f = exportFile();
    if (!f) return;
    f->write(getWord(id));
    f->put('\t');
}

void printMonthNames(int kx) {
    WordList months = getWords(kx ? "KX_Months" : "Nurv_Months", false);
    // A key with fewer than twelve words gives empty names for the rest.
    for (int i = 0; i < 12; ++i) {
        std::string name = i < static_cast<int>(months.size()) ? months[static_cast<size_t>(i)].text : std::string();
        outPrintf("monthName[%d] = \"", i);
        outHtml(scriptString(name));
        outWrite("\";\n");
    }
}

void printDayNames() {
    int i = 0;
    dbQuery(sqlf("SELECT ? FROM ELQ_MultiLingua WHERE Program = 'Nurv_Days' ORDER BY ID", languageColumn()),
            [&](const DbRow& row) {
                outPrintf("dayName[%d] = \"", i++);
                outHtml(scriptString(row.text(1, 24)));
                outWrite("\"\n");
            }).dropped("a failure is logged; the script keeps its own day names");
}

std::vector<LanguageRecord> getLanguages(std::string_view column, bool activeOnly, bool userLanguageOnly) {
    std::vector<LanguageRecord> list;
    SqlIdent shown = column.size() < 2 ? SqlIdent{"Language"} : languageColumnFor(column);
    const std::string& userLanguage = sessionUser().Language;
    Sql q = sqlf("SELECT LanguageID, ? FROM ELQ_Languages WHERE 1 = 1", shown);
    if (userLanguageOnly) {
        if (userLanguage.size() < 2) q.append(" AND Is_Default = 1");
        else q.append(" AND LanguageID = ?", userLanguage);
    }
    if (activeOnly) q.append(" AND Is_Active = 1");
    q.append(" ORDER BY ?", shown);
    DbResult r = dbQuery(q, [&](const DbRow& row) { list.push_back(LanguageRecord{row.text(1, 10), row.text(2, 259)}); });
    if (!r.done()) printFailure();
    return list;
}

void freeLanguages(std::vector<LanguageRecord>& list) { std::vector<LanguageRecord>().swap(list); }

void getSetting(std::string_view name, std::string& value) {
    value.clear();
    bool first = true;
    dbQuery(sqlf("SELECT SettingValue FROM KX_Settings WHERE SettingName = ?", name), [&](const DbRow& row) {
        if (first) value = row.text(1, 259);
        first = false;
    }).dropped("a failure is logged; the setting reads as empty");
}

int getSettingInt(std::string_view name) {
    std::string value;
    getSetting(name, value);
    return std::atoi(value.c_str());
}

std::vector<int> getSettingInts(const std::vector<std::string_view>& names) {
    std::vector<int> values(names.size(), 0);
    std::vector<bool> read(names.size(), false);
    Sql list;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i) list.append(", ");
        list.append("?", names[i]);
    }
    if (names.empty()) return values;
    dbQuery(sqlf("SELECT SettingName, SettingValue FROM KX_Settings WHERE SettingName IN (?)", list),
            [&](const DbRow& row) {
                std::string name = row.text(1, 259);
                for (size_t i = 0; i < names.size(); ++i)
                    if (!read[i] && names[i] == name) {
                        values[i] = std::atoi(row.text(2, 259).c_str());
                        read[i] = true;
                    }
            }).dropped("a failure is logged; the settings read as 0");
    return values;
}

int setSetting(std::string_view name, std::string_view value) {
    // A missing row changes nothing and is no failure: settings are never created here.
    DbResult r = dbExec(sqlf("UPDATE KX_Settings SET SettingValue = ? WHERE SettingName = ?", value, name));
    return r.failed() ? 1 : 0;
}
