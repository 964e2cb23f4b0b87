// KX_MonthSheet: the monthly calendar report. Users keep named report
// definitions (KX_MonthSheet rows: dimension, filters, breakdowns, sharing);
// a definition is run for one month and printed as calendars of weeks, one
// block per combination of its breakdowns (MonthSheetReport.cpp).
#include <cstdlib>

#include "MonthSheet.h"

namespace {

const SqlIdent kTable{"KX_MonthSheet"};

void readRequestFields(MonthSheetRequest& r) {
    getFormString("Action", r.Action, 31);
    getFormString("MonthName", r.MonthName, 51);
    getFormInteger("Month", r.Month, 0);
    getFormInteger("Year", r.Year, 0);
    r.reportIdPosted = getFormInteger("ReportID", r.ReportID, 1) == FORM_OK;
    if (r.ReportID < 0) r.ReportID = -r.ReportID;
    getFormInteger("DoEdit", r.DoEdit, 0);
    // The week arithmetic holds from 1901 to 2099; anything else is this month.
    if (r.Month < 1 || r.Month > 12 || r.Year < 1901 || r.Year > 2099) {
        DateRecord today;
        getCurrentDate(today);
        r.Year = today.year;
        r.Month = today.month;
    }
    WordList months = getWords("Nurv_Months", false);
    r.MonthName.clear();
    for (const Word& w : months)
        if (w.id == static_cast<unsigned>(r.Month)) r.MonthName = w.text;
}

void fail(MonthSheetRequest& r) { r.ErrorMsg = getWord(kRefusalWord); }

// Empties a text stored as a single blank.
void unblank(std::string& text) {
    if (text == " ") text.clear();
}

// 0 read (or no row: values unchanged), 1 failed statement, 2 not offered to
// this user (values unchanged).
int loadMonthlyReport(MonthSheetRequest& r) {
    MonthSheetDefinition d = r.def;
    bool offered = true;
    int rc = dbQuery(
        sqlf("SELECT r.ReportTitle, r.ReportOwner, r.ReportCode, r.UserResultUnit, r.UserGroupID, r.UserName,"
             " r.ProjectGroup, r.ProjectResultUnit, r.ProjectType, r.CustomerID, r.ProjectID, r.TimeFormat,"
             " r.PerUserResultUnit, r.PerUserGroupID, r.PerUserName, r.PerProjectGroup, r.PerProjectResultUnit,"
             " r.PerProjectType, r.PerCustomerID, r.PerProjectID, r.DimensionID1, r.DimensionID2, r.DepartmentID,"
             " r.PerDepartment, CASE WHEN ? THEN 1 ELSE 0 END FROM KX_MonthSheet r WHERE r.ReportID = ?",
             offeredReportCondition(SqlIdent{"r"}), r.ReportID),
        [&](const DbRow& row) {
            d.ReportTitle = row.text(1, 50);
            d.ReportOwner = row.text(2, 15);
            d.ReportCode = row.integer(3);
            d.UserResultUnit = row.text(4, 8);
            d.UserGroupID = row.integer(5, -1);
            d.UserName = row.text(6, 15);
            d.ProjectGroup = row.integer(7, -1);
            d.ResultUnit = row.text(8, 8);
            d.ProjectType = row.integer(9, -1);
            d.CustomerID = row.integer(10, -1);
            d.ProjectID = row.integer(11, -1);
            d.TimeFormat = row.integer(12, -1);
            d.PerUserResult = row.integer(13);
            d.PerUserGroup = row.integer(14);
            d.PerUserName = row.integer(15);
            d.PerProjectGroup = row.integer(16);
            d.PerResultUnit = row.integer(17);
            d.PerProjectType = row.integer(18);
            d.PerCustomer = row.integer(19);
            d.PerProject = row.integer(20);
            d.DimensionID1 = row.integer(21);
            d.DimensionID2 = row.integer(22);
            d.DepartmentID = row.integer(23, -1);
            d.PerDepartment = row.integer(24);
            offered = row.integer(25) == 1;
        });
    if (rc != 0) return 1;
    if (!offered) return 2;
    unblank(d.UserName);
    unblank(d.UserResultUnit);
    unblank(d.ResultUnit);
    r.def = d;
    return 0;
}

void readDefinitionForm(MonthSheetDefinition& d) {
    getFormString("ReportTitle", d.ReportTitle, 51);
    getFormString("ResultUnit", d.ResultUnit, 9);
    getFormString("UserResultUnit", d.UserResultUnit, 9);
    getFormString("UserName", d.UserName, 16);
    getFormInteger("ReportCode", d.ReportCode, 0);
    getFormInteger("UserGroupID", d.UserGroupID, -1);
    getFormInteger("TimeFormat", d.TimeFormat, -1);
    getFormInteger("DimensionID1", d.DimensionID1, 4);
    getFormInteger("DimensionID2", d.DimensionID2, 0);
    getFormInteger("ProjectID", d.ProjectID, -1);
    getFormInteger("ProjectGroup", d.ProjectGroup, -1);
    getFormInteger("ProjectType", d.ProjectType, -1);
    getFormInteger("CustomerID", d.CustomerID, -1);
    getFormInteger("DepartmentID", d.DepartmentID, -1);
    getFormInteger("PerUserName", d.PerUserName, 0);
    getFormInteger("PerUserGroup", d.PerUserGroup, 0);
    getFormInteger("PerUserResult", d.PerUserResult, 0);
    getFormInteger("PerProject", d.PerProject, 0);
    getFormInteger("PerProjectGroup", d.PerProjectGroup, 0);
    getFormInteger("PerProjectType", d.PerProjectType, 0);
    getFormInteger("PerResultUnit", d.PerResultUnit, 0);
    getFormInteger("PerCustomer", d.PerCustomer, 0);
    getFormInteger("PerDepartment", d.PerDepartment, 0);
}

// DimensionID1 names a time dimension; DimensionID2 is 0 or a percent one.
bool dimensionsAllowed(const MonthSheetDefinition& d) {
    std::vector<TimeDimension> dims = getTimeDimensions(-1);
    if (!findTimeDimension(d.DimensionID1, dims)) return false;
    if (d.DimensionID2 == 0) return true;
    const TimeDimension* p = findTimeDimension(d.DimensionID2, dims);
    return p && p->DimensionType == 4;
}

Sql definitionColumns(const MonthSheetDefinition& d) {
    return sqlf("ReportTitle = ?, ReportCode = ?, UserResultUnit = ?, UserGroupID = ?, UserName = ?,"
                " ProjectGroup = ?, ProjectResultUnit = ?, ProjectType = ?, CustomerID = ?, ProjectID = ?,"
                " TimeFormat = ?, PerUserResultUnit = ?, PerUserGroupID = ?, PerUserName = ?, PerProjectGroup = ?,"
                " PerProjectResultUnit = ?, PerProjectType = ?, PerCustomerID = ?, PerProjectID = ?,"
                " DimensionID1 = ?, DimensionID2 = ?, DepartmentID = ?, PerDepartment = ?",
                d.ReportTitle, d.ReportCode, d.UserResultUnit, d.UserGroupID, d.UserName, d.ProjectGroup,
                d.ResultUnit, d.ProjectType, d.CustomerID, d.ProjectID, d.TimeFormat, d.PerUserResult,
                d.PerUserGroup, d.PerUserName, d.PerProjectGroup, d.PerResultUnit, d.PerProjectType, d.PerCustomer,
                d.PerProject, d.DimensionID1, d.DimensionID2, d.DepartmentID, d.PerDepartment);
}

// 0 saved; 1 no key, 2 insert failed, 3 update failed, 4 refused.
int saveMonthlyReport(MonthSheetRequest& r) {
    MonthSheetDefinition d;
    readDefinitionForm(d);
    const UserRecord& user = sessionUser();
    // Only an administrator chooses whom a definition is shared with.
    if (d.ReportCode != 0 && !isAdministrator()) return 4;
    if (d.ReportCode < 0 || d.ReportCode > 2) return 4;
    if (!dimensionsAllowed(d)) return 4;
    if (r.ReportID != 0) {
        int rc = dbExec(sqlf("UPDATE KX_MonthSheet SET ? WHERE ReportID = ? AND ReportOwner = ?", definitionColumns(d),
                             r.ReportID, user.UserName));
        if (rc == 100) return 4;
        if (rc != 0) return 3;
        d.ReportOwner = user.UserName;
        r.def = d;
        return 0;
    }
    DbTransaction tx;
    if (!tx.started()) return 1;
    int key = 0;
    if (dbNextKey(kTable, SqlIdent{"ReportID"}, Sql(), key) != 0) return 1;
    if (dbExec(sqlf("INSERT INTO KX_MonthSheet (ReportID, ReportTitle, ReportOwner) VALUES (?, ' ', ?)", key,
                    user.UserName)) != 0)
        return 2;
    if (dbExec(sqlf("UPDATE KX_MonthSheet SET ? WHERE ReportID = ?", definitionColumns(d), key)) != 0) return 3;
    if (tx.commit() != 0) return 3;
    r.ReportID = key;
    d.ReportOwner = user.UserName;
    r.def = d;
    return 0;
}

// 0 deleted; 1 failed statement; 4 not the owner's (or no such) definition.
int deleteMonthlyReport(const MonthSheetRequest& r) {
    int rc = dbExec(
        sqlf("DELETE FROM KX_MonthSheet WHERE ReportID = ? AND ReportOwner = ?", r.ReportID, sessionUser().UserName));
    if (rc == 100) return 4;
    return rc == 0 ? 0 : 1;
}

// Loads the definition to edit or run; a definition that the option list
// would not offer leaves every value at its default and sets the refusal.
void loadForUse(MonthSheetRequest& r) {
    int rc = loadMonthlyReport(r);
    if (rc == 2 && !r.reportIdPosted && r.Action == "editReport") {
        // The menu opens the form without a ReportID: a new definition then.
        r.ReportID = 0;
        r.def.ReportTitle = getWord(40);
        return;
    }
    if (rc != 0) {
        r.refused = true;
        fail(r);
    }
}

void printPercentArray() {
    int i = 0;
    for (const TimeDimension& d : getTimeDimensions(-1)) {
        if (d.DimensionType != 4) continue;
        outPrintf("percentArray[%d] = new Percent(\"%s\", %d, %d, %d)\n", i++,
                  scriptQuote(htmlQuote(d.shortName)).c_str(), d.DimensionID, d.CalcID1, d.CalcID2);
    }
}

void printReportCodeOptions(const MonthSheetRequest& r) {
    if (!isAdministrator()) return;
    auto checked = [&r](int v) { return r.def.ReportCode == v ? " checked" : ""; };
    outPrintf("<tr><td valign=\"top\">%s:</td>\n<td><input type=\"radio\" name=\"ReportCode\" value=\"0\" "
              "onClick=\"checkReportCode()\"%s>%s<br>\n<input type=\"radio\" name=\"ReportCode\" value=\"1\" "
              "onClick=\"checkReportCode()\"%s>%s<br>\n<input type=\"radio\" name=\"ReportCode\" value=\"2\" "
              "onClick=\"checkReportCode()\"%s>%s\n</td>\n",
              getWord(46).c_str(), checked(0), getWord(47).c_str(), checked(1), getWord(48).c_str(), checked(2),
              getWord(49).c_str());
}

MarkerTable pageMarkers(MonthSheetRequest& r, const MarkerTable& self) {
    MonthSheetDefinition& d = r.def;
    auto text = [](const std::string& value) { return [&value](std::string_view) { printHtml(value); }; };
    auto number = [](const int& value) { return [&value](std::string_view) { outPrintf("%d", value); }; };
    auto checkPer = [](const int& flag) {
        return [&flag](std::string_view) {
            if (flag > 0) outWrite(" checked");
        };
    };
    auto checkArg = [](const int& value) {
        return [&value](std::string_view arg) {
            if (!arg.empty() && std::atoi(std::string(arg).c_str()) == value) outWrite("checked");
        };
    };
    const UserRecord& user = sessionUser();
    return {
        {"ErrorMsg", text(r.ErrorMsg)},
        {"ReportID", number(r.ReportID)},
        {"ReportCode", number(d.ReportCode)},
        {"UserGroupID", number(d.UserGroupID)},
        {"ProjectID", number(d.ProjectID)},
        {"TimeFormat", number(d.TimeFormat)},
        {"DimensionID1", number(d.DimensionID1)},
        {"DimensionID2", number(d.DimensionID2)},
        {"ProjectGroup", number(d.ProjectGroup)},
        {"ProjectType", number(d.ProjectType)},
        {"CustomerID", number(d.CustomerID)},
        {"PerUserName", number(d.PerUserName)},
        {"PerUserGroup", number(d.PerUserGroup)},
        {"PerUserResult", number(d.PerUserResult)},
        {"PerProject", number(d.PerProject)},
        {"PerProjectGroup", number(d.PerProjectGroup)},
        {"PerProjectType", number(d.PerProjectType)},
        {"PerResultUnit", number(d.PerResultUnit)},
        {"PerCustomer", number(d.PerCustomer)},
        {"Year", number(r.Year)},
        {"Month", number(r.Month)},
        {"ReportTitle", text(d.ReportTitle)},
        {"UserName", text(d.UserName)},
        {"UserResultUnit", text(d.UserResultUnit)},
        {"ResultUnit", text(d.ResultUnit)},
        {"MonthName", text(r.MonthName)},
        {"UserRole", [&user](std::string_view) { outPrintf("%d", user.User_Role); }},
        {"IsKX", [](std::string_view) { outWrite("1"); }},
        {"IsLeader", [](std::string_view) { outWrite(canLeadProjects() ? "1" : "0"); }},
        {"IsAdmin", [](std::string_view) { outWrite(isAdministrator() ? "1" : "0"); }},
        {"DoEdit", number(r.DoEdit)},
        {"ReportCodeOptions", [&r](std::string_view) { printReportCodeOptions(r); }},
        {"CheckTimeFormat", checkArg(d.TimeFormat)},
        {"CheckProjectGroup", checkArg(d.ProjectGroup)},
        {"CheckPerUserName", checkPer(d.PerUserName)},
        {"CheckPerUserGroup", checkPer(d.PerUserGroup)},
        {"CheckPerUserResult", checkPer(d.PerUserResult)},
        {"CheckPerProject", checkPer(d.PerProject)},
        {"CheckPerProjectGroup", checkPer(d.PerProjectGroup)},
        {"CheckPerProjectType", checkPer(d.PerProjectType)},
        {"CheckPerResultUnit", checkPer(d.PerResultUnit)},
        {"CheckPerCustomer", checkPer(d.PerCustomer)},
        {"TimeDimensionName1", [&r](std::string_view) { if (r.dim1) printHtml(r.dim1->shortName); }},
        {"TimeDimensionTiny1", [&r](std::string_view) { if (r.dim1) printHtml(r.dim1->tinyName); }},
        {"PrintSelectboxes", [&r](std::string_view) { printSelectboxes(r); }},
        {"LeaderTemplate",
         [&self](std::string_view) {
             if (canLeadProjects()) fillTemplate("KX_MonthSheet_leader.htm", self);
         }},
        {"KX_Template", [&self](std::string_view) { fillTemplate("KX_MonthSheet_kx.htm", self); }},
        {"DayName",
         [&r](std::string_view arg) {
             long n = std::strtol(std::string(arg).c_str(), nullptr, 10) + r.FirstWeekDay;
             if (n >= 0 && n < static_cast<long>(r.shortDays.size())) outWrite(r.shortDays[static_cast<size_t>(n)].text);
         }},
        {"UserArray", [](std::string_view) { if (canLeadProjects()) printUserArray(); }},
        {"UserGroupOptions", [&d](std::string_view) { printUserGroupOptions(d.UserGroupID, 0, true); }},
        {"TimeOptions", [&d](std::string_view) { printTimeDimensionOptions(d.DimensionID1, 3, true); }},
        {"PercentArray", [](std::string_view) { printPercentArray(); }},
        {"YearOptions", [&r](std::string_view) { printYearOptions(r.Year); }},
        {"MonthOptions", [&r](std::string_view) { printMonthOptions("Nurv_Months", r.Month); }},
        {"ProjectOptions",
         [&d, &user](std::string_view) { printProjectOptions(2, 1, 2, 0, user.ProjectOrder, d.ProjectID, 30); }},
        {"ReportOptions", [&r](std::string_view) { printReportOptions(kTable, r.ReportID, 35); }},
        {"CustomerOptions", [&d](std::string_view) { printCompanyOptions(d.CustomerID, 30); }},
        {"ProjectTypeOptions", [&d](std::string_view) { printProjectTypeOptions(d.ProjectType, 30); }},
        {"ResultUnitOptions", [&d](std::string_view) { printResultUnitOptions(d.ResultUnit, 30, false); }},
        {"UserResultUnitOptions", [&d](std::string_view) { printResultUnitOptions(d.UserResultUnit, 30, false); }},
        {"HelpPage", [](std::string_view) { outWrite("KX_Admin"); }},
        {"PrintReport", [&r, &self](std::string_view) { printReport(r, self); }},
        {"Calendar", [&r](std::string_view) { printCalendar(r); }},
        {"MonthTime", [&r](std::string_view) { printMonthTime(r); }},
        {"UserSelection", [&r](std::string_view) { printUserSelection(r); }},
        {"ProjectSelection", [&r](std::string_view) { printProjectSelection(r); }},
        {"BottomLines", [&r](std::string_view) { printBottomLines(r); }},
    };
}

const RequestKinds kRequests = {
    {{"Action", {"", "loadTop", "loadSettings", "editReport", "loadReport"}, {"saveReport", "deleteReport"}}}};

int monthSheetDispatch() {
    MonthSheetRequest r;
    readRequestFields(r);
    const char* page = nullptr;
    if (r.Action == "saveReport") {
        if (saveMonthlyReport(r) != 0) fail(r);
        page = "KX_MonthSheet_top.htm";
    } else if (r.Action == "deleteReport") {
        if (deleteMonthlyReport(r) != 0) fail(r);
        else r.ReportID = 0;
        page = "KX_MonthSheet_top.htm";
    } else if (r.Action == "loadTop") {
        page = "KX_MonthSheet_top.htm";
    } else if (r.Action == "loadSettings") {
        page = "KX_MonthSheet_settings.htm";
    } else if (r.Action == "editReport") {
        if (r.ReportID != 0) loadForUse(r);
        else r.def.ReportTitle = getWord(40);
        page = "KX_MonthSheet_main.htm";
    } else if (r.Action == "loadReport") {
        loadForUse(r);
        if (!r.refused) prepareReport(r);
        page = "KX_MonthSheet_report.htm";
    }
    if (!page) return 0;
    MarkerTable markers;
    markers = pageMarkers(r, markers);
    fillTemplate(page, markers);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    return runCgi(argc, argv, [] { return runRequest("KX_MonthSheet", kRequests, monthSheetDispatch); });
}
