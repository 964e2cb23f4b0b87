// The names of a per-language register row (time types, result units, user
// groups): one column per language of ELQ_Languages. A save reads them
// strictly and checks them against the other rows' names; the edit page
// prints one name row per active language.
#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "FormRead.h"
#include "RowStamp.h"
#include "Sql.h"

// The names as a write reads them.
struct PostedNames {
    std::vector<std::pair<std::string, std::string>> names;  // posted LanguageID, name
    std::string first;  // a new row's name for the languages not posted
};

// Reads the posted LanguageIDs and their "<field>#<LanguageID>" names: each
// LanguageID must be one that ELQ_Languages holds, and each name is required,
// at most 50 characters. A new row also needs a name in the user's language
// (or one posted) for the other language columns. Faults are labelled
// "<namesWord> (<language>)", namesWord being a word of the calling program.
PostedNames readPostedNames(FormCheck& check, std::string_view field, bool newRow, unsigned namesWord);
// A new row's language columns and values (", col" and ", 'name'"): the
// posted name, else the first.
void appendNewRowNames(const PostedNames& names, Sql& columns, Sql& values);
// The SET list of the posted names ("" when none was posted).
Sql postedNamesSet(const PostedNames& names);
// Rows that have one of the names in its language (blanks around and the
// case of letters aside), among the rows otherRows selects (all when empty):
// every language of a new row, the posted ones of an existing row. -1 when
// the rows could not be read.
int countTakenNames(const SqlIdent& table, const Sql& otherRows, const PostedNames& names, bool newRow);

// The stale refusal's lines of the posted names: each language's name
// stored now in the row where selects beside the posted one, labelled with
// the language's name; given field, each line names its form field.
std::vector<StaleField> staleNameFields(const SqlIdent& table, const Sql& where, const PostedNames& names,
                                        std::string_view field = {});

// Name rows of a per-language register, one per active language (ordered by
// name in the user's language): the label, an input "<field>#<LanguageID>"
// (size, at most 50 characters) holding the name read from table where the
// condition holds (empty when where is empty), and a hidden LanguageID. With
// keepPosted the posted names stand in for the stored ones (a refused save).
void printLanguageNameRows(const SqlIdent& table, const Sql& where, std::string_view field, int size,
                           bool keepPosted = false);
// The names as the name rows show them, for an edit form's base:
// "<field>#<LanguageID>" and the name stored in the row where selects, for
// each active language. NoRow when there is no such row.
[[nodiscard]] DbResult loadLanguageNameValues(const SqlIdent& table, const Sql& where, std::string_view field,
                                              FormValues& base);
