// KX_DbCheck: the administrator's maintenance program. The SQL error log,
// the database check with its repair forms, and the repair posts. The
// request's state lives in one DbCheckRequest made per request.
#pragma once
#include <functional>
#include <map>
#include "SourceSite.h"
#include <string>
#include <vector>

#include "KX_Global.h"

struct DbCheckRequest {
    std::string action;
    std::string formName;  // FormName: the Action of a repair post
    std::string errorMsg;  // ErrorMsg: word 4 or 40012 after a repair post
    int loadTop = 0;
};

// Word numbers of the program.
inline constexpr unsigned kWordCheckAgain = 1, kWordFormMessage = 3, kWordSaved = 4, kWordShowLog = 6,
                          kWordOutOfMemory = 7, kWordNoForms = 12, kWordFormsPrinted = 21, kWordNoDeliverer = 22;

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

// What one read of the keys that time rows and extras name found: how many
// of them name no project, no part of the structure or no user (time rows),
// and how many lack a membership that the member stage would add. -1: not
// known (the read failed or did not run); that stage then reads for itself.
struct KeySurvey {
    int projects = -1, parts = -1, users = -1, members = -1;
};

// One check run: the counts before, the number of repair forms printed.
struct CheckRun {
    std::vector<int> countsBefore;
    int forms = 0;
    std::string admin;     // the logged-in administrator
    std::string language;  // the session language
    KeySurvey survey;
};

// A statement of the check: a failure is logged (with the caller's line) and skipped.
void run(const Sql& statement, SourceSite where = SourceSite::current());
// Rows of a query, read whole before anything else runs.
std::vector<DbRow> rows(const Sql& query, SourceSite where = SourceSite::current());
// col := value where col IS NULL.
void nullTo(const char* table, const char* column, const Sql& value,
            SourceSite where = SourceSite::current());
// col := value where col is NULL or (not value and) not found in refTable.refColumn.
void orphanTo(const char* table, const char* column, const char* refTable, const char* refColumn, const Sql& value,
              SourceSite where = SourceSite::current());
// The distinct non-NULL values of table.column, one index probe each: for a
// large table with an index that leads with column and few distinct values.
// A query of one column k.
Sql distinctValues(const char* table, const char* column);
// orphanTo for an integer column of a large table that leads an index: the
// values to mend are found among the column's distinct values (see
// distinctValues) and only their rows are updated.
void indexedOrphanTo(const char* table, const char* column, const char* refTable, const char* refColumn, int value,
                     SourceSite where = SourceSite::current());
// Reads the keys of every time row and extra once and fills check.survey.
void surveyKeys(CheckRun& check);

void setStatusText(unsigned word);
void printRepairFormHead(const char* action, unsigned word);
void printRepairFormFoot();
// A repair form of list's rows: its heading word, each row printed by
// printRow with its line class (1 or 2), the button; counted in check.forms.
// Prints nothing and returns false when list is empty.
bool printRepairForm(CheckRun& check, const char* action, unsigned word, const std::vector<DbRow>& list,
                     const std::function<void(int lineClass, const DbRow& row)>& printRow);
// The end of a row's select and of the row.
inline constexpr const char* kSelectEnd = "</select>\n</td></tr>\n";
void printCheckTopForm(const CheckRun& check);
// The row counts of the counted tables; with before, the tables whose rows
// the check keeps are not counted again.
std::vector<int> countTables(const std::vector<int>* before);

// What an option printer prints, taken as a text so that a list of many rows
// reads its options once.
std::string captureOptions(const std::function<void()>& printer);
// options with value marked selected (as the printers mark it).
std::string withSelected(const std::string& options, const std::string& value);
// The project options with none selected.
const std::string& projectOptions(std::string& cache);

// Phases and parts of the projects named, each as (key, name) in the
// project's order.
struct ProjectStructure {
    std::map<int, std::vector<std::pair<int, std::string>>> phases, parts;
    void load(const std::vector<int>& projectIds);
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
