// Nurv_Logbook: the pages, their markers, the script arrays the page scripts
// build their choices from, and the day's registered rows.
#include <algorithm>
#include <ctime>
#include <map>
#include <tuple>

#include "Html.h"
#include "KX_GlobalPrint.h"
#include "Logbook.h"

namespace {
// Words of the row links.
constexpr unsigned kEditWord = 26;
constexpr unsigned kDeleteWord = 28;

struct PageState {
    std::string regDate;  // the page's date, "YYYY-MM-DD"
    bool rowsLoaded = false;
    bool rowsRead = true;  // false after a failed read: no rows and no total
    std::vector<TimeRow> rows;
    std::vector<int> extras;  // extras on each row's part
    std::map<int, StampedForm> forms;  // each row's edit form (stamp and base) by its DayPos
    int sumMinutes = 0;
    int titleColumn = -1;  // 1 ProjectID3 titles a project, 0 its title; -1 not read yet
    Html notice;           // the page's notice, empty when none
};

PageState& page() {
    return requestLocal<PageState>();  // one per request: a worker serves many
}

bool isGiven(const char* field) {
    std::string value;
    return getFormString(field, value, 20) == FORM_OK;
}

void printQuotedScript(std::string text, int width) { outHtml(scriptString(truncateText(text, width))); }

// Adds a paragraph to the page's notice. The script lists come before the
// page's <body>, so a list that failed is told there too.
void addNotice(const std::string& text) {
    PageState& s = page();
    s.notice += htmlf("<p class=\"error\">?</p>\n", text);
    setPageNotice(s.notice);
}

// A script list that could not be read (the statement is in the SQL log).
void noteFailedList(const DbResult& read) {
    if (read.failed()) addNotice(failureText(kRefusalWord));
}

// The column that titles a project: ProjectID3 when the setting asks for it.
SqlIdent titleColumn() {
    int& use = page().titleColumn;
    if (use < 0) {
        std::string value;
        getSetting("ProjectID3_on", value);
        use = value.empty() ? 0 : 1;
    }
    return sqlIdent(use ? "p.ProjectID3" : "p.Project_Title");
}

// The registered user is a member of a part of project p.
Sql memberOfProject() {
    return sqlf("EXISTS (SELECT 1 FROM KX_Project_Phase_Part_Members m WHERE m.ProjectID = p.ProjectID "
                "AND m.UserName = ?)",
                logbookRequest().userName);
}

// ORDER BY of a project list by the session user's ProjectOrder: lastOrder
// >= 0 puts the session user's last-edited projects first (newest first).
Sql projectOrder(int projectOrder, bool lastFirst, const SqlIdent& lastOrderTitle) {
    if (lastFirst)
        return sqlf(" ORDER BY CASE WHEN l.LastEdited IS NULL THEN 1 ELSE 0 END, l.LastEdited DESC, ?, p.ProjectID",
                    lastOrderTitle);
    if (projectOrder == kOrderByTitle) return sqlf(" ORDER BY ?, p.ProjectID", titleColumn());
    return sqlf(" ORDER BY p.ProjectID");
}

Sql lastProjectsJoin() {
    return sqlf(" LEFT JOIN KX_LastProjects l ON l.ProjectID = p.ProjectID AND l.UserName = ?",
                sessionUser().UserName);
}

void printCustomers() {
    int i = 1;
    noteFailedList(dbQuery(sqlf("SELECT DISTINCT c.CustomerID, c.Company FROM KX_Customers c, KX_Project p "
                                "WHERE c.CustomerID = p.CustomerID AND p.State IN (1, 2) AND ? ORDER BY c.Company, "
                                "c.CustomerID",
                                memberOfProject()),
                           [&](const DbRow& r) {
                               outPrintf("customer[%d] = new Customer(\"", i++);
                               printQuotedScript(r.text(2, 75), 40);
                               outPrintf("\",%d)\n", r.integer(1));
                           }));
}

void printProjects() {
    int order = sessionUser().ProjectOrder;
    Sql q = sqlf("SELECT p.CustomerID, ?, p.ProjectID FROM KX_Project p", titleColumn());
    if (order == 2) q += lastProjectsJoin();
    q.append(" WHERE p.State IN (1, 2) AND ?", memberOfProject());
    q += projectOrder(order, order == kOrderLastEditedFirst, titleColumn());
    int i = 1;
    noteFailedList(dbQuery(q, [&](const DbRow& r) {
        outPrintf("project[%d] = new Project(%d,\"", i++, r.integer(1));
        printQuotedScript(r.text(2, 150), 60);
        outPrintf("\",%d)\n", r.integer(3));
    }));
}

void printPhases() {
    int i = 1;
    SqlIdent name = languageColumn();
    DbResult read =
        dbQuery(sqlf("SELECT DISTINCT pp.ProjectID, f.? AS Name, pp.PhaseID FROM KX_Project_Phase pp, KX_Phase f, "
                     "KX_Project p WHERE f.PhaseID = pp.PhaseID AND p.ProjectID = pp.ProjectID AND pp.State > 0 "
                     "AND p.State IN (1, 2) AND EXISTS (SELECT 1 FROM KX_Project_Phase_Part_Members m "
                     "WHERE m.ProjectID = pp.ProjectID AND m.PhaseID = pp.PhaseID AND m.UserName = ?) "
                     "ORDER BY pp.ProjectID, Name, pp.PhaseID",
                     name, logbookRequest().userName),
                [&](const DbRow& r) {
                    outPrintf("phase[%d] = new Phase(%d,\"", i++, r.integer(1));
                    printQuotedScript(r.text(2, 100), 40);
                    outPrintf("\",%d)\n", r.integer(3));
                });
    noteFailedList(read);
}

void printParts() {
    int i = 1;
    SqlIdent name = languageColumn();
    DbResult read =
        dbQuery(sqlf("SELECT DISTINCT pp.ProjectID, pp.PhaseID, t.? AS Name, pp.PartID FROM KX_Project_Phase_Part pp, "
                     "KX_Part t, KX_Project p, KX_Project_Phase_Part_Members m WHERE t.PhaseID = pp.PhaseID "
                     "AND t.PartID = pp.PartID AND p.ProjectID = pp.ProjectID AND pp.State > 0 AND p.State IN (1, 2) "
                     "AND m.ProjectID = pp.ProjectID AND m.PhaseID = pp.PhaseID AND m.PartID = pp.PartID "
                     "AND m.UserName = ? ORDER BY pp.ProjectID, pp.PhaseID, Name, pp.PartID",
                     name, logbookRequest().userName),
                [&](const DbRow& r) {
                    outPrintf("part[%d] = new Part(%d,%d,\"", i++, r.integer(1), r.integer(2));
                    printQuotedScript(r.text(3, 259), 40);
                    outPrintf("\",%d)\n", r.integer(4));
                });
    noteFailedList(read);
}

// Stand-alone: every customer of an open project. A list cut short says so
// as its last entry.
void printCustomerOptions() {
    DbResult read = dbQuery(sqlf("SELECT DISTINCT c.CustomerID, c.Company FROM KX_Customers c, KX_Project p "
                                 "WHERE c.CustomerID = p.CustomerID AND p.State IN (1, 2) ORDER BY c.Company, "
                                 "c.CustomerID"),
                            [](const DbRow& r) {
                                std::string company = r.text(2, 75);
                                outHtml(htmlf("<option value=\"?\">?</option>\n", r.integer(1),
                                              truncateText(company, 35)));
                            });
    if (read.failed()) {
        outWrite("<option value=\"0\">");
        printHtml(failureText(kRefusalWord));
        outWrite("</option>\n");
    }
}

// Stand-alone: every open project, whatever the memberships.
void printProjectArraySA() {
    int order = sessionUser().ProjectOrder;
    bool lastFirst = order >= kOrderLastEditedFirst;
    Sql q = sqlf("SELECT p.CustomerID, ?, p.ProjectID FROM KX_Project p", titleColumn());
    if (lastFirst) q += lastProjectsJoin();
    q.append(" WHERE p.State IN (1, 2)");
    q += projectOrder(order, lastFirst, sqlIdent("p.Project_Title"));
    int i = 1;
    noteFailedList(dbQuery(q, [&](const DbRow& r) {
        outPrintf("project[%d] = new Project(%d,\"", i++, r.integer(1));
        printQuotedScript(r.text(2, 150), 35);
        outPrintf("\",%d)\n", r.integer(3));
    }));
}

void printHoursSelector() {
    if (logbookRequest().minuteInterval == 1) {
        outWrite("<input type=\"text\" name=\"Hours\" value=\"\" size=3 maxlength=3>\n");
        return;
    }
    outWrite("<select name=\"Hours\">\n");
    for (int h = 0; h <= 16; ++h) outPrintf("<option value=\"%d\">%d</option>\n", h, h);
    outWrite("</select>\n");
}

void printMinutesSelector() {
    int step = logbookRequest().minuteInterval;
    if (step == 1) {
        outWrite("<input type=\"text\" name=\"Minutes\" value=\"\" size=3 maxlength=3>\n");
        return;
    }
    outWrite("<select name=\"Minutes\">\n");
    for (int m = 0; m < 60; m += step) outPrintf("<option value=\"%d\">%d</option>\n", m, m);
    outWrite("</select>\n");
}

// The day's rows of the registered user, with the extras on each row's part;
// false when the rows, their forms or the extras could not be read. A row
// is not shown without its form's stamp and base.
bool loadRows() {
    PageState& s = page();
    DbResult rows = getTimeRows(0, 0, 0, s.regDate, s.regDate, logbookRequest().userName, s.rows);
    std::vector<TimeRowForm> forms;
    if (!rows.failed() && !s.rows.empty()) rows = readTimeRowForms(s.regDate, 0, forms);
    s.rowsLoaded = true;
    s.rowsRead = !rows.failed();
    if (rows.failed()) s.rows.clear();
    s.extras.assign(s.rows.size(), 0);
    if (rows.failed()) return false;
    if (s.rows.empty()) return true;
    for (TimeRowForm& f : forms) s.forms[f.dayPos] = std::move(f.form);
    std::map<std::tuple<int, int, int>, int> counts;
    DbResult read =
        dbQuery(sqlf("SELECT e.ProjectID, e.PhaseID, e.PartID, COUNT(*) FROM NURV_Extra e WHERE EXISTS "
                     "(SELECT 1 FROM NURV_TimeTable t WHERE t.UserName = ? AND t.RegDate = ? "
                     "AND t.ProjectID = e.ProjectID AND t.PhaseID = e.PhaseID AND t.PartID = e.PartID) "
                     "GROUP BY e.ProjectID, e.PhaseID, e.PartID",
                     logbookRequest().userName, sqlDate(s.regDate)),
                [&](const DbRow& r) { counts[{r.integer(1), r.integer(2), r.integer(3)}] = r.integer(4); });
    for (size_t i = 0; i < s.rows.size(); ++i) {
        auto it = counts.find({s.rows[i].ProjectID, s.rows[i].PhaseID, s.rows[i].PartID});
        if (it != counts.end()) s.extras[i] = it->second;
    }
    return read.done();
}

void printTimeTable() {
    const PageState& s = page();
    for (size_t i = 0; i < s.rows.size(); ++i)
        outPrintf("timetable[%zu] = new timeTable(%d,%d,%d)\n", i, s.rows[i].ProjectID, s.rows[i].PhaseID,
                  s.rows[i].PartID);
}

void printMaterial() {
    const PageState& s = page();
    for (size_t i = 0; i < s.extras.size(); ++i) outPrintf("material[%zu] = %d\n", i, s.extras[i]);
}

void printLastEdited() {
    const PageState& s = page();
    if (s.rows.empty()) return;
    auto latest = std::max_element(s.rows.begin(), s.rows.end(), [](const TimeRow& a, const TimeRow& b) {
        return tmToSeconds(a.LastEdited) < tmToSeconds(b.LastEdited);
    });
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &latest->LastEdited);
    outHtml(htmlf("?", buf));
}

void printCut(std::string text, int width) { printHtml(truncateText(text, width)); }

void printRegisteredRows() {
    PageState& s = page();
    std::string rowTemplate;
    if (!loadTemplate(logbookRequest().frameSet == "SA" ? "TimeTableRows_SA.htm" : "TimeTableRows.htm", rowTemplate))
        return;
    int counter = 0;
    int lineNo = 1;
    int timeFormat = sessionUser().TimeFormat;
    for (const TimeRow& row : s.rows) {
        bool open = row.InvoiceStatus == kStatusOpen || row.InvoiceStatus == kStatusWrittenOff;
        MarkerTable markers = {
            {"Counter", [&](std::string_view) { outPrintf("%d", counter); }},
            {"LineNo", [&](std::string_view) { outPrintf("%d", lineNo); }},
            {"Position", [&](std::string_view) { outPrintf("%d", row.DayPos); }},
            {"StampedForm", [&](std::string_view) { outHtml(stampedFormAttributes(s.forms[row.DayPos])); }},
            {"ProjectID", [&](std::string_view) { outPrintf("%d", row.ProjectID); }},
            {"PhaseID", [&](std::string_view) { outPrintf("%d", row.PhaseID); }},
            {"PartID", [&](std::string_view) { outPrintf("%d", row.PartID); }},
            {"TimeTypeID", [&](std::string_view) { outPrintf("%d", row.TimeTypeID); }},
            {"ProjectTitle", [&](std::string_view) { printCut(row.Project_Title, 45); }},
            {"PhaseTitle", [&](std::string_view) { printCut(row.PhaseName, 45); }},
            {"PartTitle", [&](std::string_view) { printCut(row.PartName, 45); }},
            {"TimeType", [&](std::string_view) { printCut(row.TimeTypeName, 45); }},
            {"Comment", [&](std::string_view) { printHtml(row.Comments); }},
            {"CommentShort", [&](std::string_view) { printCut(row.Comments, 80); }},
            {"Time", [&](std::string_view) { printTimeValue(row.RegTime, timeFormat); }},
            {"Hours", [&](std::string_view) { outPrintf("%d", row.RegTime / 60); }},
            {"Minutes", [&](std::string_view) { outPrintf("%d", row.RegTime % 60); }},
            {"TdWidth", [&](std::string_view) { if (open) outWrite(" width=170"); }},
            {"EditLink",
             [&](std::string_view) {
                 if (!open) return;
                 outPrintf("<br><img name=\"editImg%d\" src=\"../images/gra_prick.gif\" width=9 height=9>"
                           "<a href=\"javascript:void(0)\" onClick=\"return editRow('edit','%d')\">",
                           row.DayPos, row.DayPos);
                 printWord(kEditWord);
                 outPrintf("</a>&nbsp;/&nbsp;<a href=\"javascript:void(0)\" onClick=\"return deletePos('%d')\">",
                           row.DayPos);
                 printWord(kDeleteWord);
                 outPrintf("</a><img name=\"deleteImg%d\" src=\"../images/gra_prick.gif\" width=9 height=9>",
                           row.DayPos);
             }},
        };
        fillTemplateText(rowTemplate, markers);
        s.sumMinutes += row.RegTime;
        ++counter;
        lineNo = lineNo == 1 ? 2 : 1;
    }
}

MarkerTable pageMarkers() {
    return {
        {"DayNameArray", [](std::string_view) { printDayNames(); }},
        {"Months", [](std::string_view) { printMonthOptions("Nurv_Months", 0); }},
        {"PrintCustomers", [](std::string_view) { printCustomers(); }},
        {"PrintProjects", [](std::string_view) { printProjects(); }},
        {"PrintPhases", [](std::string_view) { printPhases(); }},
        {"PrintParts", [](std::string_view) { printParts(); }},
        {"PrintTimeTable", [](std::string_view) { printTimeTable(); }},
        {"Material", [](std::string_view) { printMaterial(); }},
        {"RegDate", [](std::string_view) { printHtml(page().regDate); }},
        {"Registered", [](std::string_view) { printRegisteredRows(); }},
        {"LastEdited", [](std::string_view) { printLastEdited(); }},
        {"SumHours",
         [](std::string_view) {
             if (page().rowsRead) printTimeValue(page().sumMinutes, sessionUser().TimeFormat);
         }},
        {"Customer_Options", [](std::string_view) { if (standAloneMode()) printCustomerOptions(); }},
        {"Project_Array_SA", [](std::string_view) { if (standAloneMode()) printProjectArraySA(); }},
        {"Activity_Options", [](std::string_view) { printActivityOptions(-1, 35); }},
        {"TimeType_Options", [](std::string_view) { printTimeTypeOptions(-1, 50); }},
        // After a refused save the choice frame keeps what the user typed.
        {"ReloadMain",
         [](std::string_view) {
             const LogbookRequest& req = logbookRequest();
             outPrintf("%d", req.refused() ? 0 : req.reloadMain);
         }},
        // After a save refused as stale: the row's key, its form now (stamp
        // and base; none when the row was deleted) and the values to save,
        // for the choice frame's form.
        {"StaleRow",
         [](std::string_view) {
             const LogbookRequest& req = logbookRequest();
             if (!req.staleShown) {
                 outWrite("null");
                 return;
             }
             Html values;
             for (const auto& [name, value] : req.staleValues) {
                 if (!values.empty()) values += htmlf(", ");
                 values += htmlf("?: \"?\"", name, scriptString(value));
             }
             outHtml(htmlf("{date: \"?\", position: ?, stamp: \"?\", base: \"?\", values: {?}}", scriptString(req.staleDate),
                           req.stalePosition, scriptString(req.staleForm.stamp.value_or("")),
                           scriptString(encodeFormValues(req.staleForm.base)), values));
         }},
        {"ProjectIDOrder", [](std::string_view) { outWrite(sessionUser().ProjectOrder == 0 ? Literal("true") : Literal("false")); }},
        {"MinuteInterval", [](std::string_view) { outPrintf("%d", logbookRequest().minuteInterval); }},
        {"HoursSelector", [](std::string_view) { printHoursSelector(); }},
        {"MinutesSelector", [](std::string_view) { printMinutesSelector(); }},
        {"Random", [](std::string_view) { outPrintf("%lld", static_cast<long long>(std::time(nullptr))); }},
        {"HelpPage", [](std::string_view) { outHtml(htmlf("?", frameNames().helpKey)); }},
    };
}
}  // namespace

void printLogbookPage() {
    const LogbookRequest& req = logbookRequest();
    bool sa = standAloneMode();
    PageState& s = page();
    // The page's date: a malformed one (it is printed back and names the
    // rows) reads as today.
    if (getFormString("RegDate", s.regDate, 20) != FORM_OK || !isValidSqlDate(s.regDate) || s.regDate.size() != 10)
        s.regDate = req.today.date;

    if (!req.error.empty()) addNotice(req.error);
    if (!req.stale.empty()) {
        s.notice += req.stale;
        setPageNotice(s.notice);
    }
    std::string file;
    if (isGiven("TimeFrame")) {
        file = sa ? "TimeFrame_SA.htm" : "TimeFrame.htm";
    } else if (isGiven("TimeCounter")) {
        file = sa ? "SA_TimeCounter.htm" : "KX_TimeCounter.htm";
    } else if (isGiven("Selection")) {
        file = sa ? "TimeTable_Selection_SA.htm" : "TimeTable_Selection.htm";
    } else if (isGiven("Registered")) {
        file = sa ? "TimeTable_Registered_SA.htm" : "TimeTable_Registered.htm";
        if (!loadRows()) addNotice(failureText(kRefusalWord));
    } else {
        file = sa ? "TimeTable_ex_SA.htm" : "TimeTable_ex.htm";
    }
    fillTemplate(file, pageMarkers());
}
