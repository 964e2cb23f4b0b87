// The database check's frame: the order of the stages, the status lines,
// the repair form head and foot, the table of row counts and the closing
// form. Every stage works set-wise, so the number of statements of a check
// does not grow with the number of rows.
#include <climits>
#include <new>

#include "Log.h"

#include "DbCheck.h"

namespace dbcheck {

// Runs the database check and builds its page. runChecks makes one CheckRun, lets survey fill it,
// then calls the stages in three groups; a stage that returns false stops the groups after it.
// Stages mend rows with single set-wise statements through run, nullTo, orphanTo and
// indexedOrphanTo, and they list the rows that need a choice in repair forms through
// printRepairForm. The CheckRun fields failed, forms, changed and countsBefore decide the closing
// status, the row counts and the return value. printCheckTopForm writes the end of the page, so it
// must run last; each entry of this table gives a counted table and the word shown for it.
const std::vector<CountedTable> kCountedTables = {
    {"NURV_TimeTable", 62, true},  {"NURV_Extra", 63, true},
    {"NURV_Activity", 64},         {"KX_PlannedTime", 84},
    {"KX_ArticlesAndServices", 57}, {"KX_Customers", 58},
    {"KX_Customer_Contacts", 59},  {"KX_Deliverers", 60},
    {"KX_Deliverer_Contacts", 61}, {"KX_Holidays", 65},
    {"KX_ResultUnit", 66},         {"KX_TimeTypes", 67},
    {"KX_Users", 68},              {"KX_UserGroups", 69},
    {"KX_UserCalendar", 88},       {"KX_UserHolidays", 89},
    {"KX_DefaultTimes", 98},       {"KX_Billing_Header", 70},
    {"KX_Billing_Line", 71},       {"KX_BillingBase_Header", 72},
    {"KX_BillingBase_Line", 73},   {"KX_LastProjects", 74},
    {"KX_ClientContacts", 75},     {"KX_Project", 40008},
    {"KX_Phase", 40009},           {"KX_Part", 40010},
    {"KX_Project_Phase", 76},      {"KX_Project_Phase_Part", 77},
    {"KX_Project_Members", 78},    {"KX_Project_Phase_Members", 79},
    {"KX_Project_Phase_Part_Members", 80}, {"KX_Project_Type", 81},
    {"KX_Phase_ProjectType", 82},  {"KX_Phase_Part_ProjectType", 83},
    {"KX_Folders", 85},            {"KX_FolderClosed", 86},
    {"KX_FolderContent", 87},      {"KX_UserSettings", 90},
};

// NURV_TimeTable is not counted row by row: its count is the sum of KX_PartUserRows.TimeRows, and
// COALESCE turns the NULL sum of an empty table into 0.
Sql countOf(const CountedTable& table) {
    if (std::string_view(table.name) == "NURV_TimeTable")
        return sqlf("SELECT COALESCE(SUM(TimeRows), 0)::bigint FROM KX_PartUserRows");
    return sqlf("SELECT COUNT(*) FROM ?", sqlIdent(table.name));
}

// Only a done result calls rowsChanged, so an update or delete that matched nothing is neither a
// change nor a failure.
void run(CheckRun& check, const Sql& statement, SourceSite where) {
    // NoRow: a searched update or delete that changed no row.
    DbResult r = dbExec(statement, where);
    if (r.done()) check.rowsChanged();
    else if (r.failed()) check.failed = true;
}

// On failure the partial list is dropped and the run is marked failed, so callers get an empty
// list and print no form.
std::vector<DbRow> rows(CheckRun& check, const Sql& query, SourceSite where) {
    std::vector<DbRow> out;
    if (dbQuery(query, [&](const DbRow& row) { out.push_back(row); }, where).failed()) {
        check.failed = true;
        out.clear();
    }
    return out;
}

// For example, nullTo(check, "KX_Users", "TimeFormat", sqlf("0")) becomes UPDATE KX_Users SET
// TimeFormat = 0 WHERE TimeFormat IS NULL.
void nullTo(CheckRun& check, const char* table, const char* column, const Sql& value, SourceSite where) {
    run(check, sqlf("UPDATE ? SET ? = ? WHERE ? IS NULL", sqlIdent(table), sqlIdent(column), value, sqlIdent(column)),
        where);
}

// Rows that already hold value are skipped even when value has no row in refTable, so such a value
// (0, for instance) is not written again on every run.
void orphanTo(CheckRun& check, const char* table, const char* column, const char* refTable, const char* refColumn,
              const Sql& value, SourceSite where) {
    SqlIdent col = sqlIdent(std::string("t.") + column);
    run(check,
        sqlf("UPDATE ? t SET ? = ? WHERE ? IS NULL OR (? <> ? AND NOT EXISTS (SELECT 1 FROM ? r WHERE ? = ?))",
             sqlIdent(table), sqlIdent(column), value, col, col, value, sqlIdent(refTable),
             sqlIdent(std::string("r.") + refColumn), col),
        where);
}

// Lists each distinct non-NULL value by skipping: it starts at MIN, then repeatedly takes the
// smallest value above the last one and stops when that is NULL. With an index this costs one seek
// per distinct value, not a scan of every row. For example, values 3, 3, 7 and NULL give v = 3, 7,
// NULL and the result 3, 7.
Sql distinctValues(const char* table, const char* column) {
    SqlIdent t = sqlIdent(table), c = sqlIdent(column), xc = sqlIdent(std::string("x.") + column);
    return sqlf("WITH RECURSIVE v (k) AS (SELECT MIN(?) FROM ? UNION ALL SELECT (SELECT MIN(?) FROM ? x WHERE ? > v.k) "
                "FROM v WHERE v.k IS NOT NULL) SELECT v.k FROM v WHERE v.k IS NOT NULL",
                c, t, xc, t, xc);
}

// For an integer column. The query yields each distinct value that is not value and has no row in
// refTable, plus at most one NULL row when any row holds NULL.
void indexedOrphanTo(CheckRun& check, const char* table, const char* column, const char* refTable,
                     const char* refColumn, int value, SourceSite where) {
    // The values to mend (a NULL row stands for the NULLs), then the update
    // of exactly those: nothing is written when none is found.
    SqlIdent t = sqlIdent(table), c = sqlIdent(column);
    std::vector<int> orphans;
    bool nulls = false, any = false;
    DbResult read =
        dbQuery(sqlf("SELECT d.k FROM (?) d WHERE d.k <> ? AND NOT EXISTS (SELECT 1 FROM ? r WHERE ? = d.k) UNION ALL "
                     "SELECT NULL FROM (SELECT 1 FROM ? WHERE ? IS NULL LIMIT 1) n",
                     distinctValues(table, column), value, sqlIdent(refTable), sqlIdent(std::string("r.") + refColumn),
                     t, c),
                [&](const DbRow& r) {
                    any = true;
                    if (r.isNull(1)) nulls = true;
                    else orphans.push_back(r.integer(1));
                },
                where);
    if (read.failed()) check.failed = true;
    // If nothing was found or the read failed, no update is sent.
    if (!any || read.failed()) return;
    Sql which;
    // For example, NULLs plus the orphans 5 and 9 give c IS NULL OR c IN (5, 9); without NULLs the
    // condition is just c IN (5, 9).
    if (nulls) which.append("? IS NULL", c);
    if (!orphans.empty()) {
        if (nulls) which.append(" OR ");
        which.append("? IN (?)", c, sqlJoinNumbers(orphans));
    }
    run(check, sqlf("UPDATE ? SET ? = ? WHERE ?", t, c, value, which), where);
}

// The flush sends the status to the page before the statements of the next stage run.
void setStatusText(unsigned word) {
    outHtml(htmlf("<script>setText(\"?\")</script>\n", scriptString(getWord(word))));
    outFlush();
}

// action serves both as the form's name and as its hidden Action field. The rows printed
// afterwards go into the open three-column table, which printRepairFormFoot closes.
void printRepairFormHead(const char* action, unsigned word) {
    const FrameNames& f = frameNames();
    outHtml(htmlf("<br><form name=\"?\" action=\"KX_DbCheck.exe\" method=\"post\" target=\"?\">\n"
                  "<input type=\"hidden\" name=\"FrameSet\" value=\"?\">\n"
                  "<input type=\"hidden\" name=\"Action\" value=\"?\">\n"
                  "<table width=\"100%\" cellpadding=3 cellspacing=0><tr><td class=\"listLabel\" colspan=3>?</td></tr>",
                  action, f.Target_Upper, f.FrameSet, action, wordHtml(word)));
}

void printRepairFormFoot() {
    outHtml(htmlf("</table><table width=\"100%\" cellpadding=0 cellspacing=0><tr><td class=\"buttonBg\" align=\"right\" " "colspan=3>\n<input type=\"text\" name=\"Message\" value=\"?\" size=30 disabled><input " "type=\"submit\" value=\"?\"></td></tr></table>\n</form>\n", trustedHtml(getWord(kWordFormMessage)), trustedHtml(getWord(40002))));
    outFlush();
}

bool printRepairForm(CheckRun& check, const char* action, unsigned word, const std::vector<DbRow>& list,
                     const std::function<void(int lineClass, const DbRow& row)>& printRow) {
    if (list.empty()) return false;
    printRepairFormHead(action, word);
    int line = 0;
    for (const DbRow& r : list) printRow(line++ % 2 + 1, r);
    printRepairFormFoot();
    ++check.forms;
    return true;
}

std::vector<int> countTables(const CheckRun* check, bool& failed) {
    // Every count in one statement; after a check that changed no row, the
    // counts before, and the tables whose rows the check keeps take their
    // count from before.
    const std::vector<int>* before = check ? &check->countsBefore : nullptr;
    // When nothing has changed, the earlier counts are the answer and no statement runs. The size
    // test catches a before list that is missing or short.
    if (before && !check->changed && before->size() == kCountedTables.size()) return *before;
    Sql counts;
    size_t i = 0;
    for (const CountedTable& t : kCountedTables) {
        if (i > 0) counts.append(", ");
        // A rowsKept table that has a before count goes in as a literal number instead of a
        // subquery.
        if (before && t.rowsKept && i < before->size()) counts.append("?", (*before)[i]);
        else counts.append("(?)", countOf(t));
        ++i;
    }
    std::vector<int> result;
    if (dbQuery(sqlf("SELECT ?", counts),
                [&](const DbRow& r) {
                    for (size_t k = 1; k <= kCountedTables.size(); ++k)
                        result.push_back(r.integer(static_cast<int>(k)));
                })
            .done() &&
        result.size() == kCountedTables.size())
        return result;
    // A table that cannot be counted counts 0.
    result.clear();
    // The fallback counts every table again, one statement each, including the rowsKept tables.
    // Only this path sets failed.
    for (const CountedTable& t : kCountedTables) {
        int n = 0;
        if (dbQuery(countOf(t), [&](const DbRow& r) { n = r.integer(1); }).failed()) {
            n = 0;
            failed = true;
        }
        result.push_back(n);
    }
    return result;
}

void printCheckTopForm(const CheckRun& check) {
    bool countFailed = false;
    std::vector<int> after = countTables(&check, countFailed);
    outHtml(htmlf("<br><table width=\"100%\" cellpadding=3 cellspacing=0>\n<tr><td class=\"listLabel\">?</td><td " "class=\"listLabel\">?</td><td class=\"listLabel\" align=\"right\">?</td><td class=\"listLabel\" " "align=\"right\">?</td></tr>\n", trustedHtml(getWord(91)), trustedHtml(getWord(92)), trustedHtml(getWord(94)), trustedHtml(getWord(95))));
    size_t i = 0;
    for (const CountedTable& t : kCountedTables) {
        // A table missing from countsBefore counts as 0 before, so its difference equals its
        // count.
        int before = i < check.countsBefore.size() ? check.countsBefore[i] : 0;
        outHtml(htmlf("<tr class=\"listLine?\"><td>?</td><td>?</td><td align=\"right\">?</td><td " "align=\"right\">?</td></tr>\n", static_cast<int>(i % 2 + 1), t.name, trustedHtml(getWord(t.word)), after[i], after[i] - before));
        ++i;
    }
    outWrite("</table>\n");
    outHtml(htmlf("<br><form action=\"KX_DbCheck.exe\" method=\"post\" target=\"?\">\n"
                  "<input type=\"hidden\" name=\"Action\" value=\"getLogTop\">\n"
                  "<input type=\"hidden\" name=\"LoadTop\" value=\"1\">\n"
                  "<table width=\"100%\" cellpadding=0 cellspacing=0><tr><td class=\"buttonBg\" align=\"right\">\n"
                  "<input type=\"button\" value=\"?\" onClick=\"getErrorLog()\">",
                  frameNames().Target_Main, wordHtml(kWordShowLog)));
    // A failure outranks printed forms. Both cases offer a fresh check; a run with neither only
    // sets the status.
    if (check.failed || countFailed) {
        setStatusText(kWordCheckFailed);
        outHtml(htmlf("<input type=\"button\" value=\"?\" onClick=\"checkDatabase()\">", trustedHtml(getWord(kWordCheckAgain))));
    } else if (check.forms > 0) {
        setStatusText(kWordFormsPrinted);
        outHtml(htmlf("<input type=\"button\" value=\"?\" onClick=\"checkDatabase()\">", trustedHtml(getWord(kWordCheckAgain))));
    } else {
        setStatusText(kWordNoForms);
    }
    outWrite("</td></tr></table>\n</form>\n</BODY>\n</HTML>\n");
}

Html captureOptions(const std::function<void()>& printer) { return capturePage(printer); }

// Marks the first option whose tag is exactly <option value="value"> as selected. For example, 12
// turns <option value="12"> into <option value="12" selected>. The quote in key keeps 12 from
// matching 123. If nothing matches, the options come back unchanged and no option is chosen.
Html withSelected(const Html& options, const std::string& value) {
    const std::string key = htmlf("<option value=\"?\"", value).text();
    const std::string& text = options.text();
    size_t at = text.find(key + ">");
    if (at == std::string::npos) return options;
    // The options' own markup with a literal attribute put in: still Html.
    return trustedHtml(text.substr(0, at + key.size()) + " selected" + text.substr(at + key.size()));
}

// Fills the caller's cache only while it is empty. Each stage passes its own Html, so the project
// options are captured at most once per stage.
const Html& projectOptions(Html& cache) {
    if (cache.empty()) cache = captureOptions([] { printProjectOptions({.allFor = kAllForEveryone, .selectedProjectId = INT_MIN, .maximum = 40}); });
    return cache;
}

// Two statements load all listed projects, grouped by ProjectID and ordered by Phase_Order and
// Part_Order. An empty list returns before an empty IN () is built. A failed read leaves that map
// empty and marks the run failed.
void ProjectStructure::load(CheckRun& check, const std::vector<int>& projectIds) {
    if (projectIds.empty()) return;
    Sql ids = sqlJoinNumbers(projectIds);
    for (const DbRow& r : rows(check, sqlf("SELECT ProjectID, PhaseID, PhaseDescription FROM KX_Project_Phase WHERE "
                                    "ProjectID IN (?) ORDER BY ProjectID, Phase_Order, PhaseID",
                                    ids)))
        phases[r.integer(1)].emplace_back(r.integer(2), r.text(3, 5000));
    for (const DbRow& r : rows(check, sqlf("SELECT ProjectID, PartID, PartDescription FROM KX_Project_Phase_Part WHERE "
                                    "ProjectID IN (?) ORDER BY ProjectID, Part_Order, PhaseID, PartID",
                                    ids)))
        parts[r.integer(1)].emplace_back(r.integer(2), r.text(3, 5000));
}

namespace {
// A null list prints nothing, which leaves the select empty. Each name is cut to 40 by
// truncateText.
void printKeyOptions(const std::vector<std::pair<int, std::string>>* list, int selected) {
    if (!list) return;
    for (const auto& [key, name] : *list) {
        std::string text = name;
        truncateText(text, 40);
        outHtml(htmlf("<option value=\"?\"?>?</option>\n", key, key == selected ? " selected" : "", text));
    }
}
}  // namespace

void ProjectStructure::printPhaseOptions(int projectId, int selected) const {
    auto it = phases.find(projectId);
    printKeyOptions(it == phases.end() ? nullptr : &it->second, selected);
}

void ProjectStructure::printPartOptions(int projectId, int selected) const {
    auto it = parts.find(projectId);
    printKeyOptions(it == parts.end() ? nullptr : &it->second, selected);
}

}  // namespace dbcheck

namespace {

// Returns -1 when the run failed. If every group ran, it returns the number of forms printed. If a
// stage stopped the groups, it returns the number of forms but at least 1, so a stopped run never
// returns 0; for example, checkUsers printing two forms gives 2.
int runChecks() {
    using namespace dbcheck;
    CheckRun check;
    check.admin = sessionUser().UserName;
    check.language = sessionUser().Language;
    survey(check);

    // A check whose survey failed finds nothing it could trust.
    bool go = !check.failed && checkUsers(check);
    if (go) {
        checkProjects(check);
        checkStructure(check);
        checkArticles(check);
        // checkTimeRows runs only when checkExtras returned true.
        go = checkExtras(check) && checkTimeRows(check);
    }
    if (go) {
        checkContacts(check);
        checkFolders(check);
        checkCatalogue(check);
        checkMembers(check);
        go = checkCalendars(check);
    }
    if (go) {
        checkInvoices(check);
        checkPlansAndReports(check);
    }
    printCheckTopForm(check);
    if (check.failed) return -1;
    return go ? check.forms : (check.forms > 0 ? check.forms : 1);
}

}  // namespace

// Only std::bad_alloc is caught here; any other exception leaves this call.
int checkDatabase() {
    try {
        return runChecks();
    } catch (const std::bad_alloc&) {
        // Out of memory: the log names it; the page ends where it stopped.
        logLine("logfile.log", "KX_DbCheck", __LINE__, getWord(kWordOutOfMemory));
        return -1;
    }
}
