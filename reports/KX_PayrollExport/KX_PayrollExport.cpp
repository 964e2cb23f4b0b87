// KX_PayrollExport: the salary report. For a period and all users or a
// chosen set it shows each user's salary time per time type and his salary
// articles; with CreateSIE4 = 1 it writes the file for the salary program
// instead (PayrollFiles.cpp).
#include "Actions.h"
#include "FormFaults.h"
#include "Html.h"
#include "KX_Global.h"
#include "Payroll.h"

namespace {

// The page's error word and the labels of its fields.
constexpr unsigned kSelectionFault = 31;
const FieldLabels kLabels = {
    {"FromDate", 2}, {"ToDate", 3}, {"FirstSelection", 20}, {"UserName", 20}, {"CreateSIE4", 7}};

// Reads the selection strictly: a value that cannot be read is a fault,
// never a default. The dates as sent are kept for the page. A report (or a
// file) needs both dates, in order; "chosen users" needs at least one.
void readRequest(PayrollRequest& r, FormCheck& check, bool search) {
    r.CreateSIE4 = check.choice("CreateSIE4", {"0", "1"}, Need::Optional).value_or("0") == "1" ? 1 : 0;
    r.FirstSelection = check.integer("FirstSelection", 0, kChosenUsers, Need::Optional).value_or(0);
    // A date that does not read is shown back as sent, cut to the field's width.
    FormCheck::Period period = check.period("FromDate", "ToDate", search ? Need::Required : Need::Optional);
    r.FromDate = period.from.substr(0, 19);
    r.ToDate = period.to.substr(0, 19);
    // A member reports on himself only, whatever the request names.
    if (!canLeadProjects()) {
        r.FirstSelection = kChosenUsers;
        r.UserNames = {sessionUser().UserName};
        return;
    }
    if (r.FirstSelection != kChosenUsers) return;
    for (const FormEntry* e = findFirstEntry("UserName"); e; e = findNextEntry()) {
        std::string name;
        FieldState state = parseText(e->value, 15, false, name);
        if (state == FieldState::Good) r.UserNames.push_back(name);
        else if (state != FieldState::Absent) check.fault("UserName", state);
    }
    if (search && r.UserNames.empty()) check.fault("UserName", FieldState::Absent);
}

const char* helpKey() { return standAloneMode() ? "NURV_Admin" : "KX_Admin"; }

void printUsers() {
    if (!canLeadProjects()) return;
    int i = 0;
    if (!dbQuery(sqlf("SELECT User_LName, User_FName, UserName, ResultUnit FROM vw_ELQ_KX_Users "
                     "WHERE Active_Status > 0 ORDER BY User_LName, User_FName, UserName"),
                [&](const DbRow& row) {
                    outHtml(htmlf("from_op[?] = new FromOption(\"?, ?\",\"?\",\"?\")\n", i++, scriptString(row.text(1, 50)), scriptString(row.text(2, 50)), scriptString(row.text(3, 15)), scriptString(row.text(4, 8))));
                }).done())
        outWrite("Error in PrintUsers in KX_PayrollExport: please report error");
}

void printSalaryRows(const PayrollUser& u) {
    const int timeFormat = sessionUser().TimeFormat;
    for (const SalaryRow& s : u.salary) {
        std::string name = s.TypeName;
        outHtml(htmlf("<tr> \n<td class=\"viewLabel\" width=\"10%\">?</td> \n<td class=\"viewLabel\" width=\"24%\"> "
                      "?</td> \n<td class=\"viewLabel\" width=\"24%\">&nbsp;</td> \n",
                      s.TypeNumber, truncateText(name, 20)));
        outWrite("<td class=\"viewLabel\" width=\"9%\" align=\"right\"> ");
        printTimeValue(s.minutes, timeFormat);
        outWrite("&nbsp;</td> \n");
        outHtml(htmlf("<td class=\"viewLabel\" width=\"12%\">&nbsp;?</td> \n", timeFormat ? "t:mm" : "t:tt"));
        outWrite("<td class=\"viewLabel\" width=\"10%\" align=\"right\">&nbsp;</td> \n");
        outWrite("<td class=\"viewLabel\" width=\"100%\" align=\"right\">&nbsp;</td> \n");
        outWrite("</tr>");
    }
}

void printExpenses(const PayrollUser& u) {
    outWrite("<tr><td colspan=\"7\">&nbsp;</td></tr> \n<tr><td colspan=\"7\">&nbsp;</td></tr> \n");
    if (u.articles.empty()) return;
    outWrite("<tr><td colspan=\"7\"><font class=\"tiny\">");
    printWord(25);
    outWrite(":</font></td></tr> \n");
    for (const ArticleRow& a : u.articles) {
        std::string text = a.Article + " " + a.name, unit = a.Unit;
        outHtml(htmlf("<tr> \n<td class=\"viewLabel\" width=\"10%\">?</td> \n"
                      "<td class=\"viewLabel\" width=\"24%\">?&nbsp;</td> \n"
                      "<td class=\"viewLabel\" width=\"24%\">?&nbsp;</td> \n"
                      "<td class=\"viewLabel\" width=\"9%\" align=\"right\">?&nbsp;</td> \n "
                      "<td class=\"viewLabel\" width=\"12%\">?&nbsp;</td> \n"
                      "<td class=\"viewLabel\" width=\"10%\" align=\"right\">?</td> \n"
                      "<td class=\"viewLabel\" width=\"100%\" align=\"right\">?</td> \n</tr>",
                      a.ArtID, truncateText(text, 35), a.day, a.Quantity, truncateText(unit, 10), a.Price,
                      a.Price * a.Quantity));
    }
}

void printSections(const PayrollRequest& r, const std::vector<PayrollUser>& users) {
    std::string section;
    if (!loadTemplate("report_salary_ex.htm", section)) return;
    for (const PayrollUser& u : users) {
        auto text = [](const std::string& value) { return [&value](std::string_view) { printHtml(value); }; };
        fillTemplateText(section, {
                                      {"EmployeeNo", [&u](std::string_view) { outPrintf("%d", u.EmployeNumber); }},
                                      {"FName", text(u.FName)},
                                      {"LName", text(u.LName)},
                                      {"Address", text(u.Address)},
                                      {"ZipCode", text(u.ZipCode)},
                                      {"City", text(u.City)},
                                      {"FromDate", text(r.FromDate)},
                                      {"ToDate", text(r.ToDate)},
                                      {"PrintSalaryRows", [&u](std::string_view) { printSalaryRows(u); }},
                                      {"PrintExpenses", [&u](std::string_view) { printExpenses(u); }},
                                  });
    }
}

MarkerTable pageMarkers(const PayrollRequest& r, const std::vector<PayrollUser>& users) {
    auto text = [](const std::string& value) { return [&value](std::string_view) { printHtml(value); }; };
    return {
        {"Months", [](std::string_view) { printMonthOptions("Nurv_Months", 0); }},
        {"Users", [](std::string_view) { printUsers(); }},
        {"SelectedUsers",
         [&r](std::string_view) {
             if (r.FirstSelection != kChosenUsers) return;
             for (size_t i = 0; i < r.UserNames.size(); ++i)
                 outHtml(htmlf("userName[?] = new UserName(\"?\")\n", i, scriptString(r.UserNames[i])));
         }},
        {"PrintSalaryReport", [&r, &users](std::string_view) { printSections(r, users); }},
        {"FirstSelection", [&r](std::string_view) { outPrintf("%d", r.FirstSelection); }},
        {"FromDate", text(r.FromDate)},
        {"ToDate", text(r.ToDate)},
        {"FirstWeekDay",
         [](std::string_view) {
             std::string v;
             getSetting("FirstWeekDay", v);
             printHtml(v);
         }},
        {"MinimalDaysWeek1",
         [](std::string_view) {
             std::string v;
             getSetting("MinimalDaysInWeek1", v);
             printHtml(v);
         }},
        {"printResultUnits", [](std::string_view) { printResultUnitOptions("", 0, false); }},
        {"HelpPage", [](std::string_view) { outHtml(htmlf("?", helpKey())); }},
    };
}

// The search page again, with a notice (what was wrong) on top and the
// user's choices in it.
void answerSearchPage(const std::string& notice, const PayrollRequest& r) {
    std::vector<PayrollUser> none;
    setPageNotice(htmlf("<p class=\"error\">?</p>\n", notice));
    fillTemplate("searchpage_report_salary.htm", pageMarkers(r, none));
}

// The page, the report, or with CreateSIE4 = 1 (exporting) the salary file.
int servePayroll(bool exportRow) {
    PayrollRequest r;
    const bool search = findFormEntry("Search") != nullptr;
    const bool top = findFormEntry("Top") != nullptr;
    std::vector<PayrollUser> users;
    // The top frames read no selection; the report's shows the period.
    if (top) {
        getFormString("FromDate", r.FromDate, 20);
        getFormString("ToDate", r.ToDate, 20);
        fillTemplate(search ? "report_salary_top.htm" : "searchpage_report_salary_top.htm", pageMarkers(r, users));
        return 0;
    }
    FormCheck check;
    readRequest(r, check, search);
    const bool exporting = exportRow && search && r.CreateSIE4 == 1;
    if (!check.ok()) {
        answerSearchPage(formFaultText(check, kSelectionFault, kLabels), r);
        return 0;
    }
    if (!search) {
        fillTemplate("searchpage_report_salary.htm", pageMarkers(r, users));
        return 0;
    }
    PayrollLoad loaded = loadPayroll(r, exporting, users);
    if (loaded == PayrollLoad::SalaryFailed)
        setPageNotice(htmlf("Error in search in Salary report: please report error."));
    if (exporting) {
        clearPageNotice();
        // A file made from part of the rows would replace a whole one: the
        // file is written only when every read succeeded.
        if (loaded == PayrollLoad::SalaryFailed) {
            outWrite("Error in search in Salary report: please report error.");
        } else if (loaded == PayrollLoad::ArticlesFailed) {
            std::string program;
            getSetting("SalaryProgram", program);
            outWrite(program == "hogia"
                         ? Literal("Error in PrintExpenses in KX_PayrollExport when creating export file for Hogia.")
                         : Literal("Error in PrintExpenses in KX_PayrollExport when creating SI4 file."));
        } else {
            writePayrollExport(r, users);
        }
        return 0;
    }
    if (loaded == PayrollLoad::ArticlesFailed)
        setPageNotice(htmlf("Error in PrintExpenses in KX_PayrollExport: please report error"));
    fillTemplate("Report_Salary.htm", pageMarkers(r, users));
    return 0;
}

int showReport() { return servePayroll(false); }
int exportFile() { return servePayroll(true); }

// A refused export (or a value of CreateSIE4 not served): the search page
// with the refusal on top and the user's choices in it.
int refuseExport() {
    PayrollRequest r;
    FormCheck check;
    readRequest(r, check, findFormEntry("Search") != nullptr);
    answerSearchPage(failureText(kRefusalWord), r);
    return 0;
}

// CreateSIE4 = 1 rewrites the shared salary export file, which holds every
// chosen user's salary under one fixed name: a leader's only.
const ActionTable kActions("CreateSIE4", {
    {"", Access::Read, Who::AnyUser, showReport},
    {"0", Access::Read, Who::AnyUser, showReport},
    {"1", Writes::noEdit("an export file"), Who::Leaders, exportFile},
}, Refusal{refuseExport});
}  // namespace

int main(int argc, char** argv) {
    return runCgi(argc, argv, [] {
        RequestOptions o;
        return runActions("KX_PayrollExport", kActions, o);
    });
}
