// Row stamps: an edit page carries the stamp of the row it loaded, and its
// save goes through only while the row still holds that stamp. A stamp is
// read from the row by one SQL expression: by default PostgreSQL's xmin,
// which every write of the row moves (forms, imports, the database check's
// repairs alike, so no writer can forget it); for a row that other pages
// write often in columns the form does not show (a project's plan stamp), a
// digest of the columns the form shows, so only writes of those refuse it.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "FormRead.h"
#include "Sql.h"
#include "Template.h"

// The hidden field of the edit forms.
inline constexpr const char* kRowStampField = "RowStamp";
// Shared word: the row was changed by someone else since the page was opened.
inline constexpr unsigned kWordRowChanged = 40047;

// A stamp as loaded with its row (digits or hex digits), or empty: a new
// row, or a save posted without one.
using RowStamp = std::optional<std::string>;

// The stamp expressions. An empty Sql given to the functions below means
// xminStamp().
Sql xminStamp(const char* alias = nullptr);
// md5 of the columns' values as one row text (of alias, if given).
Sql columnsStamp(const std::vector<const char*>& columns, const char* alias = nullptr);

// Reads the stamp of the row of table that where selects; empty when there
// is none. 0 done, -1 failed (logged).
int loadRowStamp(const char* table, const Sql& where, RowStamp& stamp, const Sql& of = Sql());

// The posted stamp: empty when the form did not send one (a page from before
// stamps, whose save is not checked); a malformed one is a fault of check.
RowStamp readRowStamp(FormCheck& check, const char* field = kRowStampField);
// Whether text has the form of a stamp (for stamps sent in protocols).
bool isRowStampText(std::string_view text);

// " AND <of> = 'stamp'" for a save's own statement when a stamp was posted,
// empty otherwise.
Sql rowStampCondition(const RowStamp& stamp, const Sql& of = Sql());

enum class RowClaim { Claimed, Changed, Missing, Failed };
// Inside the save's transaction, before its writes: one UPDATE that checks
// the stamp and takes the row of table that where selects (its lock is held
// to the end of the transaction). Without a posted stamp the row is only
// taken. Changed: the row exists with another stamp; Missing: no such row.
RowClaim claimRow(const char* table, const char* column, const Sql& where, const RowStamp& stamp,
                  const Sql& of = Sql());
// After a save's own statement that held rowStampCondition changed no row:
// Changed when the row of table that where selects still exists, Missing
// when not, Failed when that could not be read.
RowClaim unclaimedRow(const char* table, const Sql& where);

// The refusal of a save against a changed row, in the user's language.
std::string rowChangedText();

// Prints <input type="hidden" name="RowStamp" value="..."> when stamp holds one.
void printRowStampField(const RowStamp& stamp, const char* field = kRowStampField);
// A marker printing that field.
MarkerPrinter rowStampMarker(const RowStamp& stamp, const char* field = kRowStampField);
