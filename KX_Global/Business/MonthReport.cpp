// The month reports' shared request handling (see MonthReport.h).
#include "MonthReport.h"

#include "FormRead.h"
#include "KX_GlobalPrint.h"

namespace {
// A month or year that is missing, empty, not a number or out of range is
// the current one: the month reports answer with the current month, never
// an error.
int monthField(const char* name, int low, int high, int current) {
    std::string text;
    long long value = 0;
    // Reads at most 32 characters. A failed read, text that is not a whole number, or a value
    // outside low..high all fall back to current, so a posted Month of 13 yields today's month.
    if (getFormString(name, text, 32) != FORM_OK || parseWhole(text, low, high, value) != FieldState::Good)
        return current;
    return static_cast<int>(value);
}
}  // namespace

void readMonthReportFields(MonthReportRequest& r) {
    getFormString("Action", r.action, 49);
    getFormString("Top", r.top, 4);
    DateRecord today;
    getCurrentDate(today);
    // Month and Year fall back separately, so a bad Year with a good Month keeps the posted month
    // in the current year.
    r.month = monthField("Month", 1, 12, today.month);
    r.year = monthField("Year", 1900, 2100, today.year);
    r.userName = sessionUser().UserName;
    std::string posted;
    // Only a user who can lead projects may report on someone else; for anyone else a posted
    // UserName is ignored and the session user stays.
    if (canLeadProjects() && getFormString("UserName", posted, 16) == FORM_OK) r.userName = posted;
    // Computed after month and year are settled; for month 2 of a leap year days is 29, so monthTo
    // ends on day 29 and monthFrom..monthTo covers the whole month.
    r.days = daysInMonth(r.year, r.month);
    r.monthFrom = strPrintf("%d-%02d-01", r.year, r.month);
    r.monthTo = strPrintf("%d-%02d-%02d", r.year, r.month, r.days);
}

MonthPage chooseMonthPage(const MonthReportRequest& r, std::string_view reportAction) {
    // A non-empty Top wins over any action.
    if (!r.top.empty()) return MonthPage::Top;
    // An empty reportAction accepts any action; otherwise a different action selects the Wrong
    // page.
    if (!reportAction.empty() && r.action != reportAction) return MonthPage::Wrong;
    return MonthPage::Report;
}

bool loadReportUser(MonthReportRequest& r) {
    // userRead is true whenever the statement succeeds, even if no row matched and the names are
    // left unchanged.
    r.userRead = dbQuery(sqlf("SELECT User_FName, User_LName FROM vw_ELQ_KX_Users WHERE UserName = ?", r.userName),
                         [&](const DbRow& row) {
                             r.firstName = row.text(1, 50);
                             r.lastName = row.text(2, 50);
                         }).done();
    return r.userRead;
}

void loadMonthNames(MonthReportRequest& r, std::string_view dayKey, WordList* dayNames) {
    if (dayNames && !dayKey.empty()) {
        // One call fetches both lists, and the result is indexed in request order: month names
        // first, day names second.
        std::vector<WordList> lists = getWordLists({"Nurv_Months", dayKey});
        r.monthNames = std::move(lists[0]);
        *dayNames = std::move(lists[1]);
        if (dayNames->empty()) printFailure();
    } else {
        r.monthNames = getWords("Nurv_Months", false);
    }
    // An empty month list prints a failure marker but does not stop the caller.
    if (r.monthNames.empty()) printFailure();
}

const std::string& monthName(const MonthReportRequest& r) {
    // A static empty string keeps the returned reference valid when no word matches the month.
    static const std::string none;
    // Word ids are matched against the month number, so month 3 returns the text of the word with
    // id 3.
    for (const Word& w : r.monthNames)
        if (w.id == static_cast<unsigned>(r.month)) return w.text;
    return none;
}

std::string reportTime(int minutes) { return formatTimeValue(minutes, sessionUser().TimeFormat); }

void addMonthReportMarkers(MarkerTable& markers, const MonthReportRequest& r, unsigned userLabelWord) {
    // leader is captured by value, but r is captured by reference, so r must outlive every use of
    // these markers.
    const bool leader = canLeadProjects();
    markers.push_back({"Months", [&r](std::string_view) { printMonthOptions(r.monthNames, r.month); }});
    markers.push_back({"Users", [&r, leader](std::string_view) {
                           // Non-leaders get no selector. Changing the selection submits the form
                           // with a new UserName, which readMonthReportFields accepts only from
                           // leaders.
                           if (!leader) return;
                           outWrite("\n<select name=\"UserName\" onChange=\"this.form.submit()\">\n");
                           printUserOptions(r.userName, 30, true);
                           outWrite("</select>\n");
                       }});
    markers.push_back({"UserLabel", [leader, userLabelWord](std::string_view) {
                           if (leader) printWord(userLabelWord);
                       }});
    markers.push_back({"NameOfUser", [&r](std::string_view) {
                           // Shows the failure marker when the user lookup did not succeed,
                           // instead of blank names.
                           if (!r.userRead) printFailure();
                           else printHtml(r.firstName + " " + r.lastName);
                       }});
    markers.push_back({"ReportDate", [&r](std::string_view) {
                           printHtml(monthName(r));
                           outPrintf(" %d", r.year);
                       }});
    markers.push_back({"Help_Program", [](std::string_view) { outWrite("KX_Admin"); }});
    markers.push_back({"HelpPage", [](std::string_view) { outWrite("KX_Admin"); }});
}
