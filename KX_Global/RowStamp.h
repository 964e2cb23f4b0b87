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
#include "Html.h"
#include "Sql.h"
#include "Template.h"

// The hidden field of the edit forms.
inline constexpr const char* kRowStampField = "RowStamp";
// Shared word: the row was changed by someone else since the page was opened.
inline constexpr unsigned kWordRowChanged = 40047;
// Shared words of the stale refusal: "Stored now", "You typed", "Changed by".
inline constexpr unsigned kWordStaleStored = 40048;
inline constexpr unsigned kWordStaleTyped = 40049;
inline constexpr unsigned kWordStaleChangedBy = 40050;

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

// A stamp of a list of rows (a calendar, a grid): md5 of the columns of the
// rows as one text, in order; a stamp also when there are no rows.
Sql rowsStamp(const std::vector<const char*>& columns, const std::vector<const char*>& orderBy);
// claimRow for a list of rows stamped by rowsStamp: inside the save's
// transaction, before its writes, locks table against other writes (to the
// end of the transaction) and compares the stamp of the rows where selects.
// Without a posted stamp the table is only locked. Claimed or Changed.
RowClaim claimRows(const char* table, const Sql& where, const RowStamp& stamp, const Sql& of);

// The refusal of a save against a changed row, in the user's language.
std::string rowChangedText();

// A save refused because its row changed since the page was loaded. The
// refusal page keeps what the user typed in its form, shows what is stored
// now beside it and carries the row's current stamp, so that saving the form
// as it stands stores the typed values: a deliberate second click.
struct StaleField {
    std::string label;   // the field's name as the page shows it
    std::string stored;  // the value stored now, as the page shows values
    std::string typed;   // the value the user sent
};
struct StaleRow {
    RowStamp current;               // the row's stamp now; the form carries it
    std::string changedBy;          // who changed it, where the row keeps that
    std::string changedAt;          // and when
    std::vector<StaleField> fields; // fields whose stored and typed values differ are shown
};
// The refusal notice: the reason, then a table of the fields whose stored
// value differs from the typed one ("Stored now" / "You typed"), in the
// user's language. A removed row (no current stamp) says so instead.
Html staleNotice(const StaleRow& row);

// Prints <input type="hidden" name="RowStamp" value="..."> when stamp holds one.
void printRowStampField(const RowStamp& stamp, const char* field = kRowStampField);
// A marker printing that field.
MarkerPrinter rowStampMarker(const RowStamp& stamp, const char* field = kRowStampField);
