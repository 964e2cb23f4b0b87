// KX_DbCheck: the administrator's maintenance program. The SQL error log,
// the database check with its repair forms, and the repair posts. The
// request's state lives in one DbCheckRequest made per request.
#pragma once
#include <functional>
#include <map>
#include "SourceSite.h"
#include <string>
#include <vector>

#include "Html.h"
#include "KX_Global.h"

// A word of the page, printed as it is.
inline Html wordHtml(unsigned id) { return trustedHtml(getWord(id)); }

struct DbCheckRequest {
    std::string action;
    std::string formName;  // FormName: the Action of a repair post
    std::string errorMsg;  // ErrorMsg: word 4 or 40012 after a repair post
    int loadTop = 0;
};

// Word numbers of the program.
inline constexpr unsigned kWordCheckAgain = 1, kWordFormMessage = 3, kWordSaved = 4, kWordShowLog = 6,
                          kWordOutOfMemory = 7, kWordNoForms = 12, kWordFormsPrinted = 21, kWordNoDeliverer = 22,
                          kWordCheckFailed = 99;

// The page of a template file with the program's markers.
void printDbCheckPage(const DbCheckRequest& req, const std::string& fileName);
// The log table of LOGDIR + "KX_sqllog.log" (nothing when it cannot be read).
void printErrorLogList();
// Removes the log file; true when it is gone afterwards.
bool deleteErrorLog();

// The database check below the already printed page: the number of repair
// forms printed (the closing form ends the page in every case).
int checkDatabase();

// True when action is one of the repair actions.
bool isRepairAction(const std::string& action);
// The names of the repair actions.
std::vector<std::string_view> repairActionNames();
// Carries out a repair action; true when every row succeeded.
bool runRepairAction(const std::string& action);

// The check's shared machinery (CheckPage.cpp).
namespace dbcheck {

// What the survey at the start of a check found: for each costly statement
// of the stages, how many rows it would find or change (a row count where
// the page shows it, any number above 0 where it only decides whether the
// statement runs).
enum class Gate {
    UserRows, ProjectRows, InvoiceRows, InvoiceBaseRows,
    PhaseOrphans, PhaseCostUnset, PhasePriceUnset, PhaseResponsible, MissingPhases,
    PartOrphans, PartCostUnset, PartPriceUnset, PartResponsible,
    ExtraArticleUnset, ExtraArticleUnknown, ExtraSupplier, ExtraNumbersUnset, ExtraQuantityUnset,
    ExtraNoProject, ExtraNoPart, ExtraNoUser,
    TimeNoPart, TimeNoUser,
    ProjectMembers, LeaderMembers, PhaseMembersNoPhase, PhaseResponsibleMembers,
    PartMembersNoPart, PartResponsibleMembers, RegisteredMembers,
    PlansNoPart,
    Count
};

// One check run: the counts before, the number of repair forms printed.
struct CheckRun {
    std::vector<int> countsBefore;
    int forms = 0;
    std::string admin;     // the logged-in administrator
    std::string language;  // the session language
    // The survey's figures, valid until a statement of the check changes a
    // row that a later figure counts (stale); afterwards each statement runs.
    // changed: the check changed some row (the counts after are read anew).
    bool surveyed = false;
    bool stale = false;
    bool changed = false;
    // While set, the statements change no row that a later figure counts.
    bool apart = false;
    // A statement of the check failed: the page says the check failed
    // instead of finding nothing.
    bool failed = false;
    long long gates[static_cast<int>(Gate::Count)] = {};
    // Whether the statement that gate stands for must run.
    bool needs(Gate gate) const { return !surveyed || stale || gates[static_cast<int>(gate)] != 0; }
    // The survey's exact row count for gate, when it still holds.
    bool known(Gate gate, int& n) const {
        if (!surveyed || stale) return false;
        n = static_cast<int>(gates[static_cast<int>(gate)]);
        return true;
    }
    // A row changed by a statement of the check.
    void rowsChanged() {
        changed = true;
        if (!apart) stale = true;
    }
};

// A stage whose statements change no row that a later figure of the survey
// counts (statuses, unset numbers, rows no later statement reads).
class ApartStage {
public:
    explicit ApartStage(CheckRun& check) : check_(check) { check_.apart = true; }
    ~ApartStage() { check_.apart = false; }
    ApartStage(const ApartStage&) = delete;
    ApartStage& operator=(const ApartStage&) = delete;

private:
    CheckRun& check_;
};

// A statement of the check: a failure is logged (with the caller's line) and
// marks the check failed; one that changes rows (or may have: an insert) is told to
// check.rowsChanged().
void run(CheckRun& check, const Sql& statement, SourceSite where = SourceSite::current());
// Rows of a query, read whole before anything else runs; none when the read
// fails, which marks the check failed.
std::vector<DbRow> rows(CheckRun& check, const Sql& query, SourceSite where = SourceSite::current());
// col := value where col IS NULL.
void nullTo(CheckRun& check, const char* table, const char* column, const Sql& value,
            SourceSite where = SourceSite::current());
// col := value where col is NULL or (not value and) not found in refTable.refColumn.
void orphanTo(CheckRun& check, const char* table, const char* column, const char* refTable, const char* refColumn,
              const Sql& value, SourceSite where = SourceSite::current());
// The distinct non-NULL values of table.column, one index probe each: for a
// large table with an index that leads with column and few distinct values.
// A query of one column k.
Sql distinctValues(const char* table, const char* column);
// orphanTo for an integer column of a large table that leads an index: the
// values to mend are found among the column's distinct values (see
// distinctValues) and only their rows are updated.
void indexedOrphanTo(CheckRun& check, const char* table, const char* column, const char* refTable,
                     const char* refColumn, int value, SourceSite where = SourceSite::current());
// The row counts before the check and the gates, in one statement whose
// parts run side by side. A failed survey marks the check failed.
void survey(CheckRun& check);
// The query of the phase rows that parts of the structure need and lack.
Sql missingPhases();

void setStatusText(unsigned word);
void printRepairFormHead(const char* action, unsigned word);
void printRepairFormFoot();
// A repair form of list's rows: its heading word, each row printed by
// printRow with its line class (1 or 2), the button; counted in check.forms.
// Prints nothing and returns false when list is empty.
bool printRepairForm(CheckRun& check, const char* action, unsigned word, const std::vector<DbRow>& list,
                     const std::function<void(int lineClass, const DbRow& row)>& printRow);
// The end of a row's select and of the row.
inline constexpr char kSelectEnd[] = "</select>\n</td></tr>\n";
void printCheckTopForm(const CheckRun& check);
// The tables whose rows the check counts, each with the word that names it.
struct CountedTable {
    const char* name;
    unsigned word;
    // The check only updates the table's rows, never adds or removes one:
    // its count after the check is the count before.
    bool rowsKept = false;
};
extern const std::vector<CountedTable> kCountedTables;
// How a counted table is counted: NURV_TimeTable through KX_PartUserRows,
// which keeps its rows per key.
Sql countOf(const CountedTable& table);
// The row counts of the counted tables; with check, the counts after it:
// the counts before where the check changed no row, and the tables whose
// rows it keeps are not counted again. A table that cannot be counted
// counts 0 and sets failed.
std::vector<int> countTables(const CheckRun* check, bool& failed);

// What an option printer prints, taken so that a list of many rows reads its
// options once.
Html captureOptions(const std::function<void()>& printer);
// options with value marked selected (as the printers mark it).
Html withSelected(const Html& options, const std::string& value);
// The project options with none selected.
const Html& projectOptions(Html& cache);

// Phases and parts of the projects named, each as (key, name) in the
// project's order.
struct ProjectStructure {
    std::map<int, std::vector<std::pair<int, std::string>>> phases, parts;
    void load(CheckRun& check, const std::vector<int>& projectIds);
    void printPhaseOptions(int projectId, int selected) const;
    void printPartOptions(int projectId, int selected) const;
};

// The stages; each returns false when the check stops at its forms.
bool checkUsers(CheckRun& check);
void checkProjects(CheckRun& check);
void checkStructure(CheckRun& check);
void checkArticles(CheckRun& check);
bool checkExtras(CheckRun& check);
bool checkTimeRows(CheckRun& check);
void checkContacts(CheckRun& check);
void checkFolders(CheckRun& check);
void checkCatalogue(CheckRun& check);
void checkMembers(CheckRun& check);
bool checkCalendars(CheckRun& check);
void checkInvoices(CheckRun& check);
void checkPlansAndReports(CheckRun& check);

}  // namespace dbcheck
