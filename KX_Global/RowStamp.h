// Row stamps: an edit page carries the stamp of the row it loaded, and its
// save goes through only while the row still holds that stamp. The stamp is
// PostgreSQL's xmin, which every write of a row moves (forms, imports, the
// database check's repairs alike), so no writer can forget to set it.
#pragma once
#include <optional>
#include <string>

#include "FormRead.h"
#include "Sql.h"
#include "Template.h"

// The hidden field of the edit forms.
inline constexpr const char* kRowStampField = "RowStamp";
// Shared word: the row was changed by someone else since the page was opened.
inline constexpr unsigned kWordRowChanged = 40047;

// A stamp as loaded with its row: the number, or empty (a new row).
using RowStamp = std::optional<long long>;

// The stamp column for a SELECT list: "xmin::text::bigint" (of alias, if given).
Sql rowStampColumn(const char* alias = nullptr);
// Reads the stamp of the row of table that where selects; empty when there
// is none. 0 done, -1 failed (logged).
int loadRowStamp(const char* table, const Sql& where, RowStamp& stamp);

// The posted stamp: empty when the form did not send one (a page from before
// stamps, whose save is not checked); a malformed one is a fault of check.
RowStamp readRowStamp(FormCheck& check, const char* field = kRowStampField);

// " AND xmin = 'n'::xid" (of alias, if given) for a save's own statement
// when the stamp was posted, empty otherwise.
Sql rowStampCondition(const RowStamp& stamp, const char* alias = nullptr);

enum class RowClaim { Claimed, Changed, Missing, Failed };
// Inside the save's transaction, before its writes: one UPDATE that checks
// the stamp and takes the row of table that where selects (its lock is held
// to the end of the transaction, and its stamp moves with the save). Without
// a posted stamp the row is only taken. Changed: the row exists with another
// stamp; Missing: no such row.
RowClaim claimRow(const char* table, const char* column, const Sql& where, const RowStamp& stamp);
// After a save's own statement that held rowStampCondition changed no row:
// Changed when the row of table that where selects still exists, Missing
// when not, Failed when that could not be read.
RowClaim unclaimedRow(const char* table, const Sql& where);

// The refusal of a save against a changed row, in the user's language.
std::string rowChangedText();

// Prints <input type="hidden" name="RowStamp" value="n"> when stamp holds one.
void printRowStampField(const RowStamp& stamp, const char* field = kRowStampField);
// A marker printing that field.
MarkerPrinter rowStampMarker(const RowStamp& stamp, const char* field = kRowStampField);
