// KX_ProjectDigest: the project report. Per chosen project (or per project of
// the chosen customers or result units) the planned, registered and remaining
// time, leader, customer and extras; per phase and part the time of the
// chosen user and period; and a page of a project's articles and extras. The
// report pages are written at once to the page and to an export file.
#include <climits>
#include <cstdio>
#include <ctime>

#include "Actions.h"
#include "Digest.h"
#include "ExportDecimals.h"
#include "FormFaults.h"
#include "Html.h"
#include "RegisterExport.h"
#include "ReportFile.h"
#include "KX_GlobalPrint.h"

namespace {
// The page's error word and the labels of its fields.
constexpr unsigned kSelectionFault = 53;
constexpr unsigned kProjectsLabel = 4, kCustomersLabel = 5, kResultUnitsLabel = 6;

// Maps each form field to the word number that names it in fault text. The ProjectID label follows
// UsersChoice: 2 gives the customers label, 3 gives result units, and any other value (0 or 1)
// gives projects.
FieldLabels labels(const DigestRequest& r) {
    return {{"InitValues", 18},    {"ProjStatus", 21},  {"UsedTime", 11},    {"PlannedTime", 12},
            {"RemainingTime", 13}, {"ActivityTime", 19}, {"Material", 27},   {"UsersChoice", 56},
            {"UserName", 7},       {"DateFrom", 54},     {"DateTo", 55},
            {"ProjectID", r.UsersChoice == 2 ? kCustomersLabel : r.UsersChoice == 3 ? kResultUnitsLabel : kProjectsLabel}};
}

// Reads the selection strictly: a value that cannot be read is a fault,
// never a default. The dates as sent are kept for the page. The posted keys
// are projects or customers (whole numbers; 0 names none) or result units.
void readFields(DigestRequest& r, FormCheck& check) {
    const UserRecord& user = sessionUser();
    // A user who cannot lead projects is a member. That narrows the chosen user below and, through
    // memberCondition, the project lists.
    r.member = !canLeadProjects();
    // InitValues is absent-means-1 in the range 0..1. It is OR-ed into every *Checked marker by
    // orInit in pageMarkers, so with 1 all those markers print 1.
    r.InitValues = check.integer("InitValues", 0, 1, Need::Optional).value_or(1);
    // ProjStatus defaults to -1 when absent. printUserOptions turns it into a state condition
    // through stateCodeOfStatus.
    r.ProjStatus = check.integer("ProjStatus", -1, 3, Need::Optional).value_or(-1);
    // A section flag is any non-negative whole number. Absent reads as 0 (section off), and any
    // value above 0 counts as set.
    auto flag = [&check](const char* field) { return check.integer(field, 0, INT_MAX, Need::Optional).value_or(0); };
    r.UsedTime = flag("UsedTime");
    r.PlannedTime = flag("PlannedTime");
    r.RemainingTime = flag("RemainingTime");
    r.ActivityTime = flag("ActivityTime");
    r.Material = flag("Material");
    // UsersChoice fixes what the posted ProjectID keys mean: 0 or 1 projects, 2 customers, 3
    // result units.
    r.UsersChoice = check.integer("UsersChoice", 0, 3, Need::Optional).value_or(0);
    r.UserName = check.text("UserName", 15, Need::Optional).value_or("");
    // The option value "0" means no user chosen, the same as an empty field.
    if (r.UserName == "0") r.UserName.clear();
    // A member always reports on his own user name, whatever was posted. This comes after the "0"
    // check, so a member never ends with an empty name.
    if (r.member) r.UserName = user.UserName;
    // A date that does not read is shown back as sent, cut to the field's width.
    FormCheck::Period period = check.period("DateFrom", "DateTo");
    r.DateFrom = period.from.substr(0, 19);
    r.DateTo = period.to.substr(0, 19);
    // first marks the first good key; only that key can become ProjectID, which GetMaterial uses.
    bool first = true;
    for (const FormEntry* e = findFirstEntry("ProjectID"); e; e = findNextEntry()) {
        std::string unit;
        long long key = 0;
        // Result unit keys are text of up to 8 characters. Every other choice reads a whole number
        // in 0..INT_MAX.
        FieldState state = r.UsersChoice == 3 ? parseText(e->value, 8, false, unit)
                                              : parseWhole(e->value, 0, INT_MAX, key);
        // Empty entries are skipped without a fault.
        if (state == FieldState::Absent) continue;
        // Each bad entry adds its own fault and is left out of posted. Reading goes on, so every
        // bad entry is reported at once.
        if (state != FieldState::Good) {
            check.fault("ProjectID", state);
            continue;
        }
        // posted keeps the good keys as text in the order sent; the ProjectID marker prints them
        // back as a script list. Keys "12" and "7" give {"12","7"}.
        r.posted.push_back(r.UsersChoice == 3 ? unit : std::to_string(key));
        // Only a project choice sets ProjectID. Any good entry clears first, so for "12","7"
        // ProjectID becomes 12, and for customers or result units it keeps its default.
        if (first && (r.UsersChoice == 0 || r.UsersChoice == 1)) r.ProjectID = static_cast<int>(key);
        first = false;
    }
}

// Builds the label of the chosen user for the ChoosenUser marker. With no user chosen, the label
// is word 45.
void readChosenUser(DigestRequest& r) {
    if (r.UserName.empty()) {
        r.chosenUser = getWord(45);
        return;
    }
    Sql q = sqlf("SELECT User_FName, User_LName FROM ELQ_Users WHERE UserName = ?", r.UserName);
    bool found = false;
    dbQuery(q, [&](const DbRow& row) {
        // Only the first matching row is used; found stops later rows from overwriting the label.
        if (found) return;
        found = true;
        r.chosenUser = row.text(1, 50) + " " + row.text(2, 50);
    }).dropped("only the label of the chosen user; a failure is logged as a missing row");
    // No row, or a failed query as the drop note says, leaves chosenUser empty and is logged with
    // this file and line.
    if (!found) logSqlError(__FILE__, __LINE__, q.logText());
}

// Member projects condition on a (KX_Project) for a member, else nothing.
Sql memberCondition(const DigestRequest& r) {
    // Stays empty for a non-member. Callers append it after "WHERE 1 = 1", which is why the
    // condition carries its own leading AND.
    Sql s;
    if (r.member)
        s.append(" AND EXISTS (SELECT 1 FROM KX_Project_Members m WHERE m.ProjectID = a.ProjectID AND m.UserName = ?)",
                 sessionUser().UserName);
    return s;
}

// The selection page's arrays of projects, customers and result units, as
// script lines; false when a statement failed.
bool readArrays(const DigestRequest& r, Html& out) {
    const UserRecord& user = sessionUser();
    // The first append replaces out, so nothing from an earlier call survives. The three arrays
    // follow in a fixed order: projects, customers, result units.
    out = htmlf("var projektArray = new Array()\n");
    Sql q;
    // Projects the user never edited get 1970-01-01 through COALESCE, so they sort after every
    // edited project, with ties broken by ProjectID.
    if (user.ProjectOrder == kOrderLastEditedFirst) {
        q = sqlf("SELECT a.ProjectID, a.Project_Title, a.State, a.ProjectLeader_UserName FROM KX_Project a"
                 " LEFT JOIN KX_LastProjects l ON l.ProjectID = a.ProjectID AND l.UserName = ? WHERE 1 = 1?"
                 " ORDER BY COALESCE(l.LastEdited, ?) DESC, a.ProjectID",
                 user.UserName, memberCondition(r), sqlDate("1970-01-01"));
    } else {
        // Otherwise the list is ordered by id or by title, passed as a column name through
        // sqlIdent.
        q = sqlf("SELECT a.ProjectID, a.Project_Title, a.State, a.ProjectLeader_UserName FROM KX_Project a"
                 " WHERE 1 = 1? ORDER BY ?",
                 memberCondition(r), sqlIdent(user.ProjectOrder == kOrderById ? "a.ProjectID" : "a.Project_Title"));
    }
    // i gives each array consecutive indexes from 0; it is reset before each new array.
    int i = 0;
    if (dbQuery(q, [&](const DbRow& row) {
            // Cut before quoting, so no escape is cut in two.
            std::string title = row.text(2, 150);
            // The title is read up to 150 characters and cut to 28 for the list.
            truncateText(title, 28);
            out.append("projektArray[?] = new Projekt(?,\"?\",?,\"?\")\n", i++, row.integer(1), scriptString(title),
                       row.integer(3), scriptString(row.text(4, 15)));
        }).failed())
        return false;
    out.append("\n\nvar customerArray = new Array()\n");
    i = 0;
    if (dbQuery(sqlf("SELECT CustomerID, Company FROM KX_Customers ORDER BY CustomerID"), [&](const DbRow& row) {
            out.append("customerArray[?] = new Customer(?,\"?\")\n", i++, row.integer(1), scriptString(row.text(2, 75)));
        }).failed())
        return false;
    out.append("\n\nvar resultUnitArray = new Array()\n");
    i = 0;
    // The result unit name is read from the column of the session language.
    return !dbQuery(sqlf("SELECT ResultUnit, ? FROM KX_ResultUnit ORDER BY ResultUnit", languageColumn()),
                    [&](const DbRow& row) {
                        out.append("resultUnitArray[?] = new ResultUnit(\"?\",\"?\")\n", i++,
                                   scriptString(row.text(1, 8)), scriptString(row.text(2, 50)));
                    })
                .failed();
}

// Prints one radio button per project status in StatusID order. Each button passes its id to the
// page script's setProjects.
void printStatusButtons() {
    DbResult rc = dbQuery(sqlf("SELECT StatusID, ? FROM KX_Project_Status ORDER BY StatusID", languageColumn()),
                     [](const DbRow& row) {
                         int id = row.integer(1);
                         outPrintf("<input type=\"radio\" name=\"ProjectStatus\" value=\"%d\" onClick=\"setProjects(%d)\"> ",
                                   id, id);
                         printHtml(row.text(2));
                         outWrite("&nbsp;&nbsp;\n");
                     });
    // On failure the failure text follows any buttons already written.
    if (!rc.done()) printFailure();
}

// The members of the projects that the list would offer (same state
// condition); a member sees only himself.
void printUserOptions(const DigestRequest& r) {
    // Uses the same state condition as the project list. When stateFilter gives nothing, no state
    // condition is added.
    Sql state = stateFilter(stateCodeOfStatus(r.ProjStatus));
    Sql where;
    if (!state.empty()) where.append(" AND ?", state);
    // A member is offered only himself.
    if (r.member) where.append(" AND m.UserName = ?", sessionUser().UserName);
    // DISTINCT keeps one option per user, however many chosen projects he is a member of.
    DbResult rc = dbQuery(sqlf("SELECT DISTINCT u.UserName, u.User_FName, u.User_LName FROM KX_Project a"
                          " JOIN KX_Project_Members m ON m.ProjectID = a.ProjectID"
                          " JOIN vw_ELQ_KX_Users u ON u.UserName = m.UserName WHERE 1 = 1?"
                          " ORDER BY u.User_FName, u.User_LName, u.UserName",
                          where),
                     [](const DbRow& row) {
                         outWrite("<option value=\"");
                         printHtml(row.text(1, 15));
                         outWrite("\">");
                         printHtml(row.text(2, 50));
                         outWrite(" ");
                         printHtml(row.text(3, 50));
                         outWrite("</option>\n");
                     });
    if (!rc.done()) printFailure();
}

// Gives the attribute placed inside a font tag: minutes of -30 give <font class="red">, while 0 or
// more give a plain <font>.
Html redIf(bool below) { return trustedHtml(below ? " class=\"red\"" : ""); }

// The marker of a small template that is filled only when its flag is set.
MarkerPrinter smallTemplate(const int& flag, const char* file, DigestRequest& r) {
    return [&flag, file, &r](std::string_view) {
        if (flag) fillSubTemplate(r, file, r.pageTable);
    };
}

// True when a user or a start date was chosen; this gates the per-user time sections. Only
// DateFrom is checked, not DateTo.
bool userOrPeriod(const DigestRequest& r) { return !r.UserName.empty() || !r.DateFrom.empty(); }
}  // namespace

// Caches each sub-template's text in r.templates by file name. A load failure returns nullptr and
// is not cached, so a later call tries the load again.
const std::string* subTemplate(DigestRequest& r, std::string_view file) {
    auto it = r.templates.find(file);
    if (it == r.templates.end()) {
        std::string text;
        if (!loadTemplate(std::string(file), text)) return nullptr;
        it = r.templates.emplace(std::string(file), std::move(text)).first;
    }
    return &it->second;
}

void fillSubTemplate(DigestRequest& r, std::string_view file, const MarkerTable& markers) {
    // A template that cannot be loaded prints nothing.
    if (const std::string* text = subTemplate(r, file)) fillTemplateText(*text, markers);
}

// pageTime formats minutes in the session user's time format for the page. hours gives decimal
// hours with the session's decimal sign for the export file.
std::string pageTime(int minutes) { return formatTimeValue(minutes, sessionUser().TimeFormat); }
std::string hours(int minutes) { return decimalHours(minutes, sessionDecimalComma()); }

// Rounds to two decimals, then applies the session's decimal sign: 12.5 becomes "12.50" or
// "12,50".
std::string fileDecimal(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", value);
    return decimalText(text, sessionDecimalComma());
}

// Every marker captures r or its fields by reference. The table therefore must not outlive r, and
// it prints the values current at fill time; that is why r.project and r.phase are set before
// templates are filled.
MarkerTable pageMarkers(DigestRequest& r) {
    auto number = [](const int& v) { return [&v](std::string_view) { outPrintf("%d", v); }; };
    // Prints the flag OR-ed with InitValues: UsedTime 0 with InitValues 1 prints 1, and with
    // InitValues 0 it prints 0.
    auto orInit = [&r](const int& v) { return [&v, &r](std::string_view) { outPrintf("%d", v | r.InitValues); }; };
    auto check = [](const int& v) { return [&v](std::string_view) { if (v) outWrite("checked"); }; };
    auto text = [](const std::string& v) { return [&v](std::string_view) { printHtml(v); }; };
    // The setting is read afresh each time the marker is filled.
    auto setting = [](const char* name) {
        return [name](std::string_view) {
            std::string value;
            getSetting(name, value);
            printHtml(value);
        };
    };
    // which 0 prints planned, 1 registered, 2 remaining (planned minus registered). Planned 600
    // and registered 690 give -90, shown in red. The export row is a tab, the word, two tabs and
    // the decimal hours.
    auto timeLine = [&r](const int& flag, unsigned word, int which) {
        return [&flag, word, which, &r](std::string_view) {
            if (!flag || !r.project) return;
            const ProjectInfo& p = *r.project;
            int minutes = which == 0 ? p.PlannedTime : which == 1 ? p.RegTime : p.PlannedTime - p.RegTime;
            printWord(word);
            if (which == 2) outHtml(htmlf(" <font?>", redIf(minutes < 0)));
            else outWrite(" ");
            printHtml(pageTime(minutes));
            if (which == 2) outWrite("</font>");
            exportPrintf("\t%s\t\t%s", getWord(word).c_str(), hours(minutes).c_str());
        };
    };
    return {
        {"Random", [](std::string_view) { outPrintf("%lld", static_cast<long long>(std::time(nullptr))); }},
        {"Report", [&r](std::string_view) { printArticles(r); }},
        {"DateFrom", text(r.DateFrom)},
        {"DateTo", text(r.DateTo)},
        {"StatusValue", number(r.ProjStatus)},
        {"FirstWeekDay", setting("FirstWeekDay")},
        {"MinimalDaysInWeek1", setting("MinimalDaysInWeek1")},
        {"UsersChoice", number(r.UsersChoice)},
        {"UsedChecked", orInit(r.UsedTime)},
        {"PlannedChecked", orInit(r.PlannedTime)},
        {"RemainingChecked", orInit(r.RemainingTime)},
        {"ActivityChecked", orInit(r.ActivityTime)},
        {"MaterialChecked", orInit(r.Material)},
        {"CheckUsed", check(r.UsedTime)},
        {"CheckPlanned", check(r.PlannedTime)},
        {"CheckRemaining", check(r.RemainingTime)},
        {"CheckActivity", check(r.ActivityTime)},
        {"CheckMaterial", check(r.Material)},
        {"UserName", text(r.UserName)},
        {"ProjectID",
         [&r](std::string_view) {
             // Prints the posted keys as quoted script values separated by commas, e.g. "12","7".
             for (size_t i = 0; i < r.posted.size(); ++i) {
                 if (i) outWrite(",");
                 outHtml(htmlf("?", scriptQuote(r.posted[i])));
             }
         }},
        {"ProjectName",
         [&r](std::string_view) {
             if (!r.project) return;
             printHtml(r.project->Project_Title);
             // Starts a new export row holding a label and the title; ProjectTitle below starts
             // its row with the title alone.
             exportPrintf("\n%s\t", getWord(40008).c_str());
             exportText(r.project->Project_Title);
         }},
        {"Projects", [&r](std::string_view) { printProjects(r); }},
        {"PrintAllArrays", [&r](std::string_view) { outHtml(r.arrays); }},
        {"CurrentUser", [](std::string_view) { printHtml(sessionUser().UserName); }},
        {"ProjectStatus", [](std::string_view) { printStatusButtons(); }},
        {"Month_Array", [](std::string_view) { printMonthNames(0); }},
        {"UserOptions", [&r](std::string_view) { printUserOptions(r); }},
        {"ExcelPath", [](std::string_view) { outHtml(reportFileLink("_report.xls")); }},
        {"ExcelLink", [](std::string_view word) { printReportLink("_report.xls", word); }},
        {"M_ExcelLink", [](std::string_view word) { printReportLink("_reportmaterial.xls", word); }},
        {"ProjectTitle",
         [&r](std::string_view) {
             if (!r.project) return;
             printHtml(r.project->Project_Title);
             exportPrintf("\n");
             exportText(r.project->Project_Title);
         }},
        {"ProjectIDNumber", [&r](std::string_view) { if (r.project) outPrintf("%d", r.project->ProjectID); }},
        {"PlannedTime", timeLine(r.PlannedTime, 15, 0)},
        {"UsedTime", timeLine(r.UsedTime, 16, 1)},
        {"RemainingTime", timeLine(r.RemainingTime, 17, 2)},
        {"MTotal",
         [&r](std::string_view) {
             if (!r.project) return;
             // The page shows two decimals via printf, while the export file uses fileDecimal with
             // the session's decimal sign.
             outPrintf(" %.2f ", r.project->ExtraPrice);
             exportPrintf("\n\t\t\t\t\t\t\t%s\n", fileDecimal(r.project->ExtraPrice).c_str());
         }},
        {"ProjectLeader",
         [&r](std::string_view) {
             if (!r.project) return;
             printWord(14);
             outWrite("&nbsp;");
             printHtml(r.project->User_FName + " " + r.project->User_LName);
             exportPrintf("\n%s\t", getWord(14).c_str());
             exportText(r.project->User_FName + " " + r.project->User_LName);
         }},
        {"Customer",
         [&r](std::string_view) {
             if (!r.project) return;
             printWord(39);
             outWrite("&nbsp;");
             printHtml(r.project->Company);
             outWrite("<br>");
             exportPrintf("\n%s\t", getWord(39).c_str());
             exportText(r.project->Company);
         }},
        {"Material",
         [&r](std::string_view) {
             // The link appears only when the Material flag is set. It asks the page script's
             // getMaterial for this project's id.
             if (!r.Material || !r.project) return;
             outPrintf("<a href=\"javascript:void(0)\" onClick=\"return getMaterial(%d)\">", r.project->ProjectID);
             printWord(27);
             outPrintf("</a>\n%.2f", r.project->ExtraPrice);
             exportPrintf("\n%s\t%s", getWord(27).c_str(), fileDecimal(r.project->ExtraPrice).c_str());
         }},
        {"Phases", [&r](std::string_view) { printPhases(r); }},
        {"Real_PhaseTime",
         [&r](std::string_view) {
             // Prints nothing outside a phase, i.e. while r.phase is null.
             if (!r.phase) return;
             printHtml(pageTime(r.phase->RegTime));
             exportPrintf("\n\t\t%s\t\t%s", getWord(11).c_str(), hours(r.phase->RegTime).c_str());
         }},
        {"Remaining_PhaseTime",
         [&r](std::string_view) {
             if (!r.phase) return;
             // The remaining time can be negative, in which case it is shown in red.
             int minutes = r.phase->PlannedTime - r.phase->RegTime;
             outHtml(htmlf("<font?>", redIf(minutes < 0)));
             printHtml(pageTime(minutes));
             outWrite("</font>");
             exportPrintf("\n\t\t%s\t\t%s", getWord(13).c_str(), hours(minutes).c_str());
         }},
        {"Budget_PhaseTime",
         [&r](std::string_view) {
             if (!r.phase) return;
             printHtml(pageTime(r.phase->PlannedTime));
             exportPrintf("\n\t\t%s\t\t%s", getWord(12).c_str(), hours(r.phase->PlannedTime).c_str());
         }},
        {"ChoosenUser",
         [&r](std::string_view) {
             printHtml(r.chosenUser);
             // The period is shown only when DateFrom is set. DateTo is then printed as it stands,
             // even if it is empty.
             if (!r.DateFrom.empty()) {
                 outWrite(" ");
                 printHtml(r.DateFrom + " - " + r.DateTo);
             }
             exportPrintf("\n\n\t\t%s", getWord(10).c_str());
             // Inside the cell after the word: only kept on one line.
             exportPrintf(" %s", protocolField(r.chosenUser).c_str());
             if (!r.DateFrom.empty()) exportPrintf(" %s - %s", r.DateFrom.c_str(), r.DateTo.c_str());
         }},
        {"Registered_ProjectTime",
         [&r](std::string_view) {
             // Prints the registered totals held in projectSum and phaseSum, in page format and as
             // decimal hours in the export file.
             printHtml(pageTime(r.projectSum));
             exportPrintf("\t\t%s", hours(r.projectSum).c_str());
         }},
        {"Registered_PhaseTime",
         [&r](std::string_view) {
             printHtml(pageTime(r.phaseSum));
             exportPrintf("\t\t%s", hours(r.phaseSum).c_str());
         }},
        {"ProjectTime",
         [&r](std::string_view) {
             // The project-time part appears only when used time is asked for and a user or a
             // start date was chosen.
             if (!r.UsedTime || !userOrPeriod(r)) return;
             fillSubTemplate(r, "report_project_projecttime.htm", r.pageTable);
         }},
        {"HelpPage", [](std::string_view) { printHtml(frameNames().helpKey); }},
    };
}

// The phase sub-template's markers: the three time markers fill their small
// templates when asked for.
MarkerTable phaseMarkers(DigestRequest& r) {
    // r.phase is dereferenced without a check, so this table is meant to be used only while
    // r.phase points at a phase.
    return {
        {"PhaseName",
         [&r](std::string_view) {
             printHtml(r.phase->name);
             exportPrintf("\n");
             exportText(r.phase->name);
         }},
        {"ChoosenTime",
         [&r](std::string_view) {
             // Uses the same gate as the page's ProjectTime marker.
             if (!r.UsedTime || !userOrPeriod(r)) return;
             fillSubTemplate(r, "report_project_choosentime.htm", r.pageTable);
         }},
        {"Budget_PhaseTime", smallTemplate(r.PlannedTime, "report_project_plannedtime.htm", r)},
        {"Real_PhaseTime", smallTemplate(r.UsedTime, "report_project_realtime.htm", r)},
        {"Remaining_PhaseTime", smallTemplate(r.RemainingTime, "report_project_remainingtime.htm", r)},
        {"Parts", [&r](std::string_view) { printParts(r); }},
    };
}

namespace {
// The selection page, with a notice on top when one is given; arrays that
// cannot be read answer the error instead of short lists.
void showSelection(DigestRequest& r, const std::string& notice) {
    // The error starts as the given notice; failed arrays replace it with the refusal text.
    std::string error = notice;
    if (!readArrays(r, r.arrays)) {
        // Discards the partial arrays so the page gets none.
        r.arrays = Html();
        error = failureText(kRefusalWord);
    }
    if (!error.empty()) setPageNotice(htmlf("<p class=\"error\">?</p>\n", error));
    // The table is built here because the fault path reaches this function before serveDigest
    // builds its own.
    r.pageTable = pageMarkers(r);
    fillTemplate("searchpage_report_project.htm", r.pageTable);
}

// The report (Search), the material file (GetMaterial) or the selection
// page; with a top row's page (topPage) that frame, unless searched.
int serveDigest(const char* topPage) {
    DigestRequest r;
    frameNames().helpKey = standAloneMode() ? "NURV_Admin" : "KX_Admin";
    std::string search, material;
    // Search takes precedence over a top frame, which in turn takes precedence over GetMaterial.
    // With none of them, the selection page is shown.
    bool isSearch = getFormString("Search", search, 20) == 0;
    bool isTop = !isSearch && topPage;
    bool isMaterial = !isSearch && !isTop && getFormString("GetMaterial", material, 20) == 0;
    FormCheck check;
    // A top frame reads no fields, so its check stays good and its request keeps the defaults.
    if (!isTop) readFields(r, check);
    if (!check.ok()) {
        // The selection page again, with what was wrong on top; no file is written.
        showSelection(r, formFaultText(check, kSelectionFault, labels(r)));
        return 0;
    }
    // Runs for every page whose fields read well, including the selection page and the top frames.
    readChosenUser(r);
    r.pageTable = pageMarkers(r);
    const MarkerTable& markers = r.pageTable;
    if (isSearch) {
        ReportFile file;
        // If the export file cannot be opened, only the failure text is shown.
        if (!file.open("_report.xls")) {
            printFailure();
            return 0;
        }
        // The page is held before filling, so the report goes both to the page and to the export
        // file.
        file.holdPage();
        fillTemplate("report_project.htm", markers);
        // A report that lacks rows keeps the previous file (and has no link).
        if (!r.failed) file.finish();
    } else if (isTop) {
        fillTemplate(topPage, markers);
    } else if (isMaterial) {
        ReportFile file;
        if (!file.open("_reportmaterial.xls")) {
            printFailure();
            return 0;
        }
        file.holdPage();
        // Reads the head of the chosen project under member rights for a member, and under
        // all-project rights otherwise.
        if (getProjectInfo({.projectId = r.ProjectID, .rightsKind = r.member ? kMemberProjects : kAllProjects,
                            .userName = sessionUser().UserName, .priceKind = kRateProject},
                           r.head)
                .failed()) {
            printReadFailure();
            return 0;
        }
        // An empty head leaves project null, so every project marker prints nothing.
        if (!r.head.empty()) r.project = &r.head.front();
        fillTemplate("Article_Report.htm", markers);
        // project points into head, so it is reset before head is cleared.
        r.project = nullptr;
        r.head.clear();
        // The material file is finished even when no project was found.
        file.finish();
    } else {
        showSelection(r, "");
    }
    return 0;
}

// The plain digest, whose selection or report is chosen by the form.
int showDigest() { return serveDigest(nullptr); }
// The top and excel frames fill their own page, unless the form asks for Search.
int showTopFrame() { return serveDigest("report_project_top.htm"); }
int showExcelFrame() { return serveDigest("report_project_excel.htm"); }

// Every page only reads; a member sees only his projects (readFields).
const ActionTable kActions("Top", {
    {"", Access::Read, Who::AnyUser, showDigest},
    {"Top", Access::Read, Who::AnyUser, showTopFrame},
    {"excel", Access::Read, Who::AnyUser, showExcelFrame},
});
}  // namespace

int main(int argc, char** argv) {
    // runCgi runs the action table for this request. The table's first argument ("Top") names the
    // form field that picks the action.
    return runCgi(argc, argv, [] { return runActions("KX_ProjectDigest", kActions); });
}
