// Words of the word table, languages and settings.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "Sql.h"

struct Word {
    unsigned id = 0;
    std::string text;  // up to 255
};
using WordList = std::vector<Word>;  // ascending id

struct LanguageRecord {
    std::string LanguageID;  // up to 10
    std::string name;        // up to 259
};

// The words of programKey (and with withShared those of KX_Global) in the
// user's language.
WordList getWords(std::string_view programKey, bool withShared);
// The words of several keys (without the shared ones) in one statement, one
// list per key in the order given.
std::vector<WordList> getWordLists(const std::vector<std::string_view>& programKeys);
void freeWords(WordList& list);
// The words of programKey (without the shared ones) in a document's
// language (languageColumnFor: the user's when it is unknown).
WordList getWordsIn(std::string_view programKey, std::string_view languageId);
// The word id of list, or "" when the list lacks it.
const std::string& wordIn(const WordList& list, unsigned id);
// The current list that getWord and printWord read.
WordList& currentWords();
// Loads programKey's words with the shared ones as the current list.
void loadProgramWords(std::string_view programKey);
const std::string& getWord(unsigned id);
void printWord(unsigned id);
// The text of a refusal or failure: the word, or, when the words did not
// load, a fixed text, so a failure never looks like a success.
std::string failureText(unsigned id);
// Writes the word and a tab into the program's export file (exportFile()).
void printWordTab(unsigned id);
void printMonthNames(int kx);
void printDayNames();

std::vector<LanguageRecord> getLanguages(std::string_view column, bool activeOnly, bool userLanguageOnly);
void freeLanguages(std::vector<LanguageRecord>& list);
// True when ELQ_Languages holds languageId (read once per process; see
// resetLanguageCache after ELQ_Languages changed).
bool isKnownLanguage(std::string_view languageId);
// The id as ELQ_Languages spells it when it holds languageId compared
// without regard to case, else "".
std::string knownLanguageId(std::string_view languageId);
// The user's Language as a column name when ELQ_Languages holds it, else the
// default language's id (Is_Default = 1), else "EN".
SqlIdent languageColumn();
// A given language id as a column name when known, else languageColumn().
SqlIdent languageColumnFor(std::string_view languageId);
// Forgets the language list read from ELQ_Languages.
void resetLanguageCache();

void getSetting(std::string_view name, std::string& value);
int getSettingInt(std::string_view name);  // an absent setting reads as 0
// Several settings as getSettingInt reads them, in one statement.
std::vector<int> getSettingInts(const std::vector<std::string_view>& names);
int setSetting(std::string_view name, std::string_view value);
