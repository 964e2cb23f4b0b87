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

#include "Db.h"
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

// Shared words of the merge: the save went through and kept what others
// changed meanwhile; "Changed" (no name kept); the row was deleted since the
// page was loaded; the user asked to delete a row that was changed.
inline constexpr unsigned kWordMergedSave = 40051;
inline constexpr unsigned kWordStaleChanged = 40052;
inline constexpr unsigned kWordRowDeleted = 40053;
inline constexpr unsigned kWordStaleDelete = 40054;

// A stamp as loaded with its row (digits or hex digits), or empty: a new
// row, or a save posted without one.
using RowStamp = std::optional<std::string>;

// The values an edit form shows for what its user may change, field name to
// value as a browser sends it ("" for an unchecked box; several values of
// one name joined by kValueSeparator). A list names its rows' fields by the
// rows' own keys.
using FormValues = std::vector<std::pair<std::string, std::string>>;
inline constexpr char kValueSeparator = '\x1f';

// What an edit form carries of the row it shows: the stamp, and the values
// it showed (its base). The two are written by one helper
// (printStampedForm), so no form carries one without the other.
struct StampedForm {
    RowStamp stamp;
    FormValues base;
    // The fields of base that a browser sends only when ticked or chosen
    // (check boxes, multiple choices): exact names, or prefixes ending in
    // '*'. Any other field that a save does not send keeps its value.
    std::vector<std::string> boxes = {};
};

// A text area's value as a browser sends it (every line end CR LF), for a
// base that holds one.
std::string browserLines(const std::string& text);

// The hidden field carrying the base beside the stamp field named field.
std::string baseFieldOf(std::string_view stampField);
// The base as one field value (url-encoded pairs) and back; nullopt when
// the text is not one.
std::string encodeFormValues(const FormValues& values);
std::optional<FormValues> decodeFormValues(std::string_view text);

// Merging a save made from an older load with what is stored now. Per
// field: what the user left as shown (typed equals base) takes the stored
// value; what only this user changed keeps the typed value; a field that
// both changed to different values is a conflict (it keeps the typed
// value). Without a base (no stamp, or a malformed one) every field whose
// typed value differs from the stored one is a conflict.
struct FormMerge {
    FormValues values;                   // the save as it must be stored
    std::vector<std::string> conflicts;  // fields both changed differently
};
FormMerge mergeFormValues(const FormValues& typed, const std::optional<FormValues>& base, const FormValues& now);

// What the runtime's merge made of the request's stamped save (see
// Writes::stamped in Actions.h).
enum class SaveMerge {
    None,      // no merge ran (no loader, or not a save of an existing row)
    Fresh,     // the posted stamp is the row's stamp: nothing to merge
    Merged,    // the row changed meanwhile; the post now holds both changes
    Conflict,  // both changed some field differently: the save is refused
};
struct SaveMergeState {
    SaveMerge outcome = SaveMerge::None;
    std::vector<std::string> conflicts;
};
const SaveMergeState& saveMergeState();
// Runs the merge for the request's save against now (the row's stamp and
// form values as loaded now) and the stamp field posted as field: rewrites
// the request's fields to the merged values and its stamp to now's, so the
// handler saves them; a conflict makes the save's claim (claimRow,
// claimRows, rowStampCondition) fail as Changed, so the handler draws its
// refusal page with the merged values as typed. A merged save's page shows
// the shared merge notice.
SaveMerge mergeStampedSave(const StampedForm& now, std::string_view field = kRowStampField);
// For a form without a loader: a save posted without its stamp, or with an
// empty or malformed one, is refused as a conflict (its claim fails as
// Changed), never taken as fresh.
void refuseUnstampedSave(std::string_view field = kRowStampField);
// True when the runtime's merge refused the request's save.
bool saveConflicts();
// A merged save's page says so (the shared notice); the claims call it, a
// save that compares its stamps itself calls it once it has stored.
void noteMergedSave();
// The stamp and base a save was posted with, for a page that shows the
// save again (a fault of a field): saved again, it merges as the first did.
StampedForm postedForm(std::string_view field = kRowStampField);

// The stamp expressions. An empty Sql given to the functions below means
// xminStamp().
Sql xminStamp(const char* alias = nullptr);
// md5 of the columns' values as one row text (of alias, if given).
Sql columnsStamp(const std::vector<const char*>& columns, const char* alias = nullptr);

// Reads the stamp of the row of table that where selects; empty when there
// is none (NoRow). Failed is logged.
[[nodiscard]] DbResult loadRowStamp(const char* table, const Sql& where, RowStamp& stamp, const Sql& of = Sql());

// The posted stamp: empty when the form did not send one; a malformed one
// is a fault of check. Saves served through a form loader never see either
// (the runtime's merge sets the row's stamp and decides the conflict).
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
    // The form fields it shows (one, or a list row's fields); when the
    // runtime's merge found conflicts, only conflicting fields are shown.
    std::vector<std::string> fields = {};
};
struct StaleRow {
    RowStamp current;               // the row's stamp now; the form carries it
    std::string changedBy;          // who changed it, where the row keeps that
    std::string changedAt;          // and when
    std::vector<StaleField> fields; // fields whose stored and typed values differ are shown
    bool deleting = false;          // the user asked to delete the row
};
// The refusal notice: the reason, who changed the row and when ("Changed
// by" only with a name), then a table of the fields whose stored value
// differs from the typed one ("Stored now" / "You typed"), in the user's
// language; for a delete, the stored row. A removed row (no current stamp)
// says it was deleted since the page was loaded.
Html staleNotice(const StaleRow& row);
// The text of a save or delete of a row deleted since the page was loaded.
std::string rowDeletedText();

// Prints the stamp field and its base field (hidden inputs) when the form
// has a stamp.
void printStampedForm(const StampedForm& form, const char* field = kRowStampField);
// A marker printing them.
MarkerPrinter stampedFormMarker(const StampedForm& form, const char* field = kRowStampField);
// The two as element attributes (data-stamp, data-base) for forms that a
// script fills from a list's row.
Html stampedFormAttributes(const StampedForm& form);

// The stamp field alone, for forms not yet carrying their base.
void printRowStampField(const RowStamp& stamp, const char* field = kRowStampField);
MarkerPrinter rowStampMarker(const RowStamp& stamp, const char* field = kRowStampField);
