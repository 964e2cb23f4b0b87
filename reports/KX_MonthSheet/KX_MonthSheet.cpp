// KX_MonthSheet: the monthly calendar report. Users keep named report
// definitions (KX_MonthSheet rows: dimension, filters, breakdowns, sharing);
// a definition is run for one month and printed as calendars of weeks, one
// block per combination of its breakdowns (MonthSheetReport.cpp).
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <map>

#include "Actions.h"
#include "MonthSheet.h"

const FieldLabels& monthSheetLabels() {
    static const FieldLabels labels = {
        {"ReportID", 28},        {"ReportTitle", 8},      {"ReportCode", 46},     {"DimensionID1", 17},
        {"DimensionID2", 18},    {"TimeFormat", 9},       {"UserName", 1},        {"UserGroupID", 12},
        {"UserResultUnit", 25},  {"ResultUnit", 25},      {"ProjectID", 22},      {"ProjectGroup", 23},
        {"ProjectType", 36},     {"CustomerID", 24},      {"PerUserName", 20},    {"PerUserGroup", 20},
        {"PerUserResult", 20},   {"PerProject", 20},      {"PerProjectGroup", 20}, {"PerProjectType", 20},
        {"PerResultUnit", 20},   {"PerCustomer", 20},     {"PerDepartment", 20},
    };
    return labels;
}

namespace {

const SqlIdent kTable{"KX_MonthSheet"};

// Words of the page.
constexpr unsigned kTitleExistsWord = 50;

// Reads the page's fields; false when the month, the year or DoEdit does
// not read. A ReportID that does not read is the fault of the handler that
// needs one (reportIdGiven).
bool readRequestFields(MonthSheetRequest& r) {
    getFormString("MonthName", r.MonthName, 51);
    FormCheck check;
    // 0 (or not sent) is this month.
    r.Month = check.integer("Month", 0, 12, Need::Optional).value_or(0);
    r.Year = check.integer("Year", 0, 9999, Need::Optional).value_or(0);
    r.DoEdit = check.integer("DoEdit", 0, 1, Need::Optional).value_or(0);
    // The option list names the definitions of others by negative ids.
    FormCheck id;
    std::optional<int> reportId = id.integer("ReportID", -INT_MAX, INT_MAX, Need::Optional);
    r.reportIdState = !id.ok() ? id.first()->state : reportId ? FieldState::Good : FieldState::Absent;
    r.ReportID = reportId ? std::abs(*reportId) : 0;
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
    return check.ok();
}

void fail(MonthSheetRequest& r, unsigned word = kRefusalWord) { r.ErrorMsg = failureText(word); }

void fail(MonthSheetRequest& r, const FormCheck& check) { r.ErrorMsg = formFaultText(check, kRefusalWord, monthSheetLabels()); }

// A request whose ReportID must name a definition: false, with the fault,
// when it was not sent or cannot be read.
bool reportIdGiven(MonthSheetRequest& r) {
    if (r.reportIdState == FieldState::Good) return true;
    FormCheck check;
    check.fault("ReportID", r.reportIdState);
    fail(r, check);
    return false;
}

bool countsAny(const Sql& query) {
    int count = 0;
    return dbQueryInt(query, count).done() && count > 0;
}

// Empties a text stored as a single blank.
void unblank(std::string& text) {
    if (text == " ") text.clear();
}

// The values the definition form shows for what its user may change, as
// its page prints them: the sharing for an administrator, the user filters
// for a leader; a breakdown box is "1" when ticked. The user select offers
// all users first, so a definition of none shows all.
FormValues definitionFormValues(const MonthSheetDefinition& d) {
    auto n = [](int v) { return std::to_string(v); };
    auto box = [](int flag) { return std::string(flag > 0 ? "1" : ""); };
    FormValues v = {{"ReportTitle", d.ReportTitle}};
    if (isAdministrator()) v.push_back({"ReportCode", n(d.ReportCode)});
    v.insert(v.end(), {{"DimensionID1", n(d.DimensionID1)}, {"DimensionID2", n(d.DimensionID2)},
                       {"TimeFormat", n(d.TimeFormat)}});
    if (canLeadProjects())
        v.insert(v.end(), {{"UserResultUnit", d.UserResultUnit}, {"PerUserResult", box(d.PerUserResult)},
                           {"UserGroupID", n(d.UserGroupID)},      {"PerUserGroup", box(d.PerUserGroup)},
                           {"UserName", d.UserName.empty() ? "X" : d.UserName},
                           {"PerUserName", box(d.PerUserName)}});
    v.insert(v.end(), {{"ProjectGroup", n(d.ProjectGroup)}, {"PerProjectGroup", box(d.PerProjectGroup)},
                       {"ProjectType", n(d.ProjectType)},   {"PerProjectType", box(d.PerProjectType)},
                       {"ResultUnit", d.ResultUnit},        {"PerResultUnit", box(d.PerResultUnit)},
                       {"CustomerID", n(d.CustomerID)},     {"PerCustomer", box(d.PerCustomer)},
                       {"ProjectID", n(d.ProjectID)},       {"PerProject", box(d.PerProject)}});
    return v;
}

// Reads definition reportId with its stamp, and whether the option list
// offers it to the user; its form (stamp and shown values) into form.
// NoRow: no such definition.
DbResult readDefinition(int reportId, MonthSheetDefinition& d, bool& offered, StampedForm& form) {
    bool found = false;
    DbResult rc = dbQuery(
        sqlf("SELECT r.ReportTitle, r.ReportOwner, r.ReportCode, r.UserResultUnit, r.UserGroupID, r.UserName,"
             " r.ProjectGroup, r.ProjectResultUnit, r.ProjectType, r.CustomerID, r.ProjectID, r.TimeFormat,"
             " r.PerUserResultUnit, r.PerUserGroupID, r.PerUserName, r.PerProjectGroup, r.PerProjectResultUnit,"
             " r.PerProjectType, r.PerCustomerID, r.PerProjectID, r.DimensionID1, r.DimensionID2, r.DepartmentID,"
             " r.PerDepartment, CASE WHEN ? THEN 1 ELSE 0 END, ? FROM KX_MonthSheet r WHERE r.ReportID = ?",
             offeredReportCondition(SqlIdent{"r"}), xminStamp("r"), reportId),
        [&](const DbRow& row) {
            found = true;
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
            form.stamp = row.text(26, 32);
        });
    if (!rc.done()) return rc;
    if (!found) return DbResult(DbOutcome::NoRow);
    unblank(d.UserName);
    unblank(d.UserResultUnit);
    unblank(d.ResultUnit);
    form.base = definitionFormValues(d);
    form.boxes = {"PerUserResult", "PerUserGroup", "PerUserName", "PerProjectGroup", "PerProjectType",
                  "PerResultUnit", "PerCustomer",   "PerProject"};
    return rc;
}

// The loader of the save's form (Writes::stamped): the definition the
// request names; a new one (0) has none.
DbResult loadDefinitionForm(StampedForm& now) {
    FormCheck key;
    std::optional<int> id = key.integer("ReportID", -INT_MAX, INT_MAX);
    if (!id || *id == 0) return DbResult(DbOutcome::NoRow);
    MonthSheetDefinition d;
    bool offered = false;
    return readDefinition(std::abs(*id), d, offered, now);
}

// 0 read, 1 failed statement, 2 not offered to this user, 3 no such
// definition; the values and the form change only on 0.
int loadMonthlyReport(MonthSheetRequest& r) {
    MonthSheetDefinition d = r.def;
    StampedForm form;
    bool offered = true;
    DbResult rc = readDefinition(r.ReportID, d, offered, form);
    if (rc.failed()) return 1;
    if (!rc.done()) return 3;
    if (!offered) return 2;
    r.def = d;
    r.form = form;
    return 0;
}

// A key filter: -1 (all) or a row of table.
int keyOrAll(FormCheck& check, std::string_view field, const char* table, const char* column) {
    std::optional<int> v = check.integer(field, -1, INT_MAX, Need::Optional);
    if (!v || *v == -1) return -1;
    if (!countsAny(sqlf("SELECT COUNT(*) FROM ? WHERE ? = ?", sqlIdent(table), sqlIdent(column), *v)))
        check.fault(field, FieldState::OutOfRange);
    return *v;
}

// A text key filter: empty or all (all users: "X"), or a row of table.
std::string textKeyOrAll(FormCheck& check, std::string_view field, const char* table, const char* column,
                         size_t width, std::string_view all = "") {
    std::string v = check.text(field, width, Need::Optional).value_or("");
    if (v.empty() || v == all) return v;
    if (!countsAny(sqlf("SELECT COUNT(*) FROM ? WHERE ? = ?", sqlIdent(table), sqlIdent(column), v)))
        check.fault(field, FieldState::OutOfRange);
    return v;
}

// DimensionID1 names a time dimension; DimensionID2 is 0 or a percent one.
// A failed read finds none, as the key checks above do.
void checkDimensions(FormCheck& check, const MonthSheetDefinition& d) {
    std::vector<TimeDimension> dims;
    if (getTimeDimensions(-1, dims).failed()) dims.clear();
    if (!findTimeDimension(d.DimensionID1, dims)) check.fault("DimensionID1", FieldState::OutOfRange);
    if (d.DimensionID2 == 0) return;
    const TimeDimension* p = findTimeDimension(d.DimensionID2, dims);
    if (!p || p->DimensionType != kDimensionPercent) check.fault("DimensionID2", FieldState::OutOfRange);
}

// Every field of the definition form; a field the page leaves out (the
// leader's filters for a member, the sharing for all but an administrator)
// takes its default.
MonthSheetDefinition readDefinitionForm(FormCheck& check) {
    MonthSheetDefinition d;
    d.ReportTitle = check.text("ReportTitle", 50).value_or("");
    d.ReportCode = check.integer("ReportCode", 0, 2, Need::Optional).value_or(0);
    d.ResultUnit = textKeyOrAll(check, "ResultUnit", "KX_ResultUnit", "ResultUnit", 8);
    d.UserResultUnit = textKeyOrAll(check, "UserResultUnit", "KX_ResultUnit", "ResultUnit", 8);
    d.UserName = textKeyOrAll(check, "UserName", "KX_Users", "UserName", 15, "X");
    d.UserGroupID = keyOrAll(check, "UserGroupID", "KX_UserGroups", "UserGroupID");
    d.TimeFormat = check.integer("TimeFormat", -1, 1, Need::Optional).value_or(-1);
    d.DimensionID1 = check.integer("DimensionID1", 1, INT_MAX, Need::Optional).value_or(4);
    d.DimensionID2 = check.integer("DimensionID2", 0, INT_MAX, Need::Optional).value_or(0);
    d.ProjectID = keyOrAll(check, "ProjectID", "KX_Project", "ProjectID");
    // The page offers all (-1), external (1) and internal (2) projects.
    d.ProjectGroup = std::stoi(check.choice("ProjectGroup", {"-1", "1", "2"}, Need::Optional).value_or("-1"));
    d.ProjectType = keyOrAll(check, "ProjectType", "KX_Project_Type", "TypeID");
    d.CustomerID = keyOrAll(check, "CustomerID", "KX_Customers", "CustomerID");
    d.DepartmentID = check.integer("DepartmentID", -1, INT_MAX, Need::Optional).value_or(-1);
    auto flag = [&check](std::string_view field) { return check.integer(field, 0, 1, Need::Optional).value_or(0); };
    d.PerUserName = flag("PerUserName");
    d.PerUserGroup = flag("PerUserGroup");
    d.PerUserResult = flag("PerUserResult");
    d.PerProject = flag("PerProject");
    d.PerProjectGroup = flag("PerProjectGroup");
    d.PerProjectType = flag("PerProjectType");
    d.PerResultUnit = flag("PerResultUnit");
    d.PerCustomer = flag("PerCustomer");
    d.PerDepartment = flag("PerDepartment");
    if (check.ok()) checkDimensions(check, d);
    return d;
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

// The labelled values of a definition, as the refusal of a stale save
// compares them.
std::map<std::string, std::string> definitionValues(const MonthSheetDefinition& d) {
    auto n = [](int v) { return std::to_string(v); };
    return {{"ReportTitle", d.ReportTitle},       {"ReportCode", n(d.ReportCode)},
            {"DimensionID1", n(d.DimensionID1)},  {"DimensionID2", n(d.DimensionID2)},
            {"TimeFormat", n(d.TimeFormat)},      {"UserName", d.UserName},
            {"UserGroupID", n(d.UserGroupID)},    {"UserResultUnit", d.UserResultUnit},
            {"ResultUnit", d.ResultUnit},         {"ProjectID", n(d.ProjectID)},
            {"ProjectGroup", n(d.ProjectGroup)},  {"ProjectType", n(d.ProjectType)},
            {"CustomerID", n(d.CustomerID)},      {"PerUserName", n(d.PerUserName)},
            {"PerUserGroup", n(d.PerUserGroup)},  {"PerUserResult", n(d.PerUserResult)},
            {"PerProject", n(d.PerProject)},      {"PerProjectGroup", n(d.PerProjectGroup)},
            {"PerProjectType", n(d.PerProjectType)}, {"PerResultUnit", n(d.PerResultUnit)},
            {"PerCustomer", n(d.PerCustomer)},    {"PerDepartment", n(d.PerDepartment)}};
}

// A save refused because the definition changed since its form was read,
// in a field the user changed too: the form again with what was typed (the
// user's changes, the rest as stored now), the conflicting fields stored
// beside typed, and the definition's stamp and values now, so that saving
// it as it stands stores just the user's changes.
void refuseStale(MonthSheetRequest& r, const MonthSheetDefinition& typed) {
    r.def = MonthSheetDefinition();
    if (loadMonthlyReport(r) != 0) {
        r.form = StampedForm{};
        fail(r);
        return;
    }
    const MonthSheetDefinition stored = r.def;
    StaleRow row;
    row.current = r.form.stamp;
    const auto before = definitionValues(stored), after = definitionValues(typed);
    for (const auto& [field, word] : monthSheetLabels()) {
        // Only what the form sends.
        bool shown = std::any_of(r.form.base.begin(), r.form.base.end(),
                                 [&field](const auto& v) { return v.first == field; });
        auto b = before.find(field), a = after.find(field);
        if (shown && b != before.end() && a != after.end())
            row.fields.push_back({getWord(word), b->second, a->second, {field}});
    }
    r.def = typed;
    r.def.ReportOwner = sessionUser().UserName;
    r.stale = true;
    r.ErrorMsg.clear();
    setPageNotice(staleNotice(row));
}

// A save of a definition deleted since its form was read: the form again
// with what was typed, as a new definition.
void refuseDeleted(MonthSheetRequest& r, const MonthSheetDefinition& typed) {
    r.def = typed;
    r.def.ReportOwner = sessionUser().UserName;
    r.ReportID = 0;
    r.form = StampedForm{};
    r.stale = true;
    r.ErrorMsg = rowDeletedText();
}

// After a write that found no row of the user's: another's definition is
// refused; one deleted since its page was loaded (a stamp was sent) says
// so; any other is not found. True for the deleted one.
bool explainMissing(MonthSheetRequest& r, const RowStamp& stamp) {
    int count = 0;
    if (!dbQueryInt(sqlf("SELECT COUNT(*) FROM KX_MonthSheet WHERE ReportID = ?", r.ReportID), count).done()) {
        fail(r);
        return false;
    }
    if (count > 0) fail(r);
    else if (stamp) return true;
    else fail(r, kWordNotFound);
    return false;
}

// The form of the definition just saved, for the form that saved it.
void savedForm(MonthSheetRequest& r) {
    MonthSheetDefinition d;
    bool offered = false;
    r.form = StampedForm{};
    r.saved = readDefinition(r.ReportID, d, offered, r.form).done();
    if (!r.saved) r.form = StampedForm{};
}

// Saves the posted definition: ReportID 0 makes a new one of the user's,
// another changes one of his own. The answer goes into r.ErrorMsg.
void saveMonthlyReport(MonthSheetRequest& r) {
    if (!reportIdGiven(r)) return;
    FormCheck check;
    RowStamp stamp;
    if (r.ReportID != 0) stamp = readRowStamp(check);
    MonthSheetDefinition d = readDefinitionForm(check);
    if (!check.ok()) {
        fail(r, check);
        return;
    }
    const UserRecord& user = sessionUser();
    // Only an administrator chooses whom a definition is shared with.
    if (d.ReportCode != kReportOwner && !isAdministrator()) {
        fail(r);
        return;
    }
    if (r.ReportID != 0) {
        // Check and write in one statement: a definition changed since the
        // form read it is left as it is (the runtime merged what did not
        // clash, see loadDefinitionForm).
        Sql own = sqlf("ReportID = ? AND ReportOwner = ?", r.ReportID, user.UserName);
        DbResult rc = dbExec(sqlf("UPDATE KX_MonthSheet SET ? WHERE ??", definitionColumns(d), own,
                             rowStampCondition(stamp)));
        if (rc.noRow()) {
            RowClaim why = stamp || saveConflicts() ? unclaimedRow("KX_MonthSheet", own) : RowClaim::Missing;
            if (why == RowClaim::Changed) refuseStale(r, d);
            else if (why == RowClaim::Missing && explainMissing(r, stamp)) refuseDeleted(r, d);
            else if (why != RowClaim::Missing) fail(r);
        } else if (!rc.done()) {
            fail(r);
        }
        if (!rc.done()) return;
        d.ReportOwner = user.UserName;
        r.def = d;
        savedForm(r);
        return;
    }
    DbTransaction tx;
    int key = 0;
    if (!tx.started() || !dbNextKey(kTable, SqlIdent{"ReportID"}, Sql(), key).done()) {
        fail(r);
        return;
    }
    // A second send of the new-report form makes no second definition: the
    // owner has that title already. Under the next-key lock, so that two
    // sends at once see each other.
    if (countsAny(sqlf("SELECT COUNT(*) FROM KX_MonthSheet WHERE ReportOwner = ? AND ReportTitle = ?", user.UserName,
                       d.ReportTitle))) {
        fail(r, kTitleExistsWord);
        return;
    }
    if (!dbExec(sqlf("INSERT INTO KX_MonthSheet (ReportID, ReportTitle, ReportOwner) VALUES (?, ' ', ?)", key,
                    user.UserName)).done() ||
        !dbExec(sqlf("UPDATE KX_MonthSheet SET ? WHERE ReportID = ?", definitionColumns(d), key)).done() ||
        tx.commit().failed()) {
        fail(r);
        return;
    }
    r.ReportID = r.savedNewId = key;
    d.ReportOwner = user.UserName;
    r.def = d;
    savedForm(r);
}

// Deletes one of the user's definitions; the answer goes into r.ErrorMsg.
void deleteMonthlyReport(MonthSheetRequest& r) {
    if (!reportIdGiven(r)) return;
    FormCheck check;
    RowStamp stamp = readRowStamp(check);
    if (!check.ok()) {
        fail(r, check);
        return;
    }
    // Sent with the stamp of the form beside: only the definition as shown there.
    Sql own = sqlf("ReportID = ? AND ReportOwner = ?", r.ReportID, sessionUser().UserName);
    DbResult rc = dbExec(sqlf("DELETE FROM KX_MonthSheet WHERE ??", own, rowStampCondition(stamp)));
    if (rc.noRow()) {
        RowClaim why = stamp ? unclaimedRow("KX_MonthSheet", own) : RowClaim::Missing;
        if (why == RowClaim::Changed) r.ErrorMsg = rowChangedText();
        else if (why == RowClaim::Missing && explainMissing(r, stamp)) r.ErrorMsg = rowDeletedText();
        else if (why != RowClaim::Missing) fail(r);
    } else if (!rc.done()) {
        fail(r);
    } else {
        r.ReportID = 0;
    }
}

// Loads the definition to edit or run; one that does not exist, or that the
// option list would not offer, leaves every value at its default and sets
// the error.
void loadForUse(MonthSheetRequest& r) {
    if (!reportIdGiven(r)) {
        r.refused = true;
        return;
    }
    int rc = loadMonthlyReport(r);
    if (rc == 0) return;
    r.refused = true;
    fail(r, rc == 3 ? kWordNotFound : kRefusalWord);
}

// Inside the page script: a failed read prints no entries and puts the
// failure into the error line further down the page.
void printPercentArray(MonthSheetRequest& r) {
    std::vector<TimeDimension> dims;
    if (noteReadFailure(getTimeDimensions(-1, dims), r.ErrorMsg)) return;
    int i = 0;
    for (const TimeDimension& d : dims) {
        if (d.DimensionType != kDimensionPercent) continue;
        outHtml(htmlf("percentArray[?] = new Percent(\"?\", ?, ?, ?)\n", i++, scriptString(htmlQuote(d.shortName)), d.DimensionID, d.CalcID1, d.CalcID2));
    }
}

void printReportCodeOptions(const MonthSheetRequest& r) {
    if (!isAdministrator()) return;
    auto checked = [&r](int v) { return trustedHtml(r.def.ReportCode == v ? " checked" : ""); };
    auto word = [](unsigned n) { return trustedHtml(getWord(n)); };
    outHtml(htmlf("<tr><td valign=\"top\">?:</td>\n<td><input type=\"radio\" name=\"ReportCode\" value=\"0\" "
                  "onClick=\"checkReportCode()\"?>?<br>\n<input type=\"radio\" name=\"ReportCode\" value=\"1\" "
                  "onClick=\"checkReportCode()\"?>?<br>\n<input type=\"radio\" name=\"ReportCode\" value=\"2\" "
                  "onClick=\"checkReportCode()\"?>?\n</td>\n",
                  word(46), checked(kReportOwner), word(47), checked(kReportLeaders), word(48), checked(kReportEveryone),
                  word(49)));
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
        // The markers of a report's block, bound once per report (BlockTemplate).
        {"UserSelection", [&r](std::string_view) { printUserSelection(r); }},
        {"ProjectSelection", [&r](std::string_view) { printProjectSelection(r); }},
        {"Calendar", [&r](std::string_view) { printCalendar(r); }},
        {"TimeDimensionTiny1", [&r](std::string_view) { if (r.dim1) printHtml(r.dim1->tinyName); }},
        {"TimeDimensionName1", [&r](std::string_view) { if (r.dim1) printHtml(r.dim1->shortName); }},
        {"MonthTime", [&r](std::string_view) { printMonthTime(r); }},
        {"BottomLines", [&r](std::string_view) { printBottomLines(r); }},
        {"ErrorMsg", text(r.ErrorMsg)},
        {"ReportID", number(r.ReportID)},
        {"SavedReportID", number(r.savedNewId)},
        {kRowStampField, stampedFormMarker(r.form)},
        // The list's page hands the saved definition's form to the form beside.
        {"SavedForm", [&r](std::string_view) { if (r.saved) outHtml(stampedFormAttributes(r.form)); }},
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
        {"UserRole", [&user](std::string_view) { outPrintf("%d", static_cast<int>(user.User_Role)); }},
        {"IsKX", [](std::string_view) { outWrite("1"); }},
        {"IsLeader", [](std::string_view) { outWrite(canLeadProjects() ? Literal("1") : Literal("0")); }},
        {"IsAdmin", [](std::string_view) { outWrite(isAdministrator() ? Literal("1") : Literal("0")); }},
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
        {"PrintSelectboxes", [&r](std::string_view) { printSelectboxes(r); }},
        {"LeaderTemplate",
         [&self](std::string_view) {
             if (canLeadProjects()) fillTemplate("KX_MonthSheet_leader.htm", self);
         }},
        {"KX_Template", [&self](std::string_view) { fillTemplate("KX_MonthSheet_kx.htm", self); }},
        {"DayName",
         [&r](std::string_view arg) {
             long n = std::strtol(std::string(arg).c_str(), nullptr, 10) + r.FirstWeekDay;
             if (n >= 0 && n < static_cast<long>(r.shortDays.size())) outHtml(trustedHtml(r.shortDays[static_cast<size_t>(n)].text));  // a word
         }},
        {"UserArray", [](std::string_view) { if (canLeadProjects()) printUserArray(); }},
        {"UserGroupOptions", [&d](std::string_view) { printUserGroupOptions(d.UserGroupID, 0, true); }},
        {"TimeOptions",
         [&d](std::string_view) {
             printTimeDimensionOptions(d.DimensionID1, kDimensionBase | kDimensionDifference, true);
         }},
        {"PercentArray", [&r](std::string_view) { printPercentArray(r); }},
        {"YearOptions", [&r](std::string_view) { printYearOptions(r.Year); }},
        {"MonthOptions", [&r](std::string_view) { printMonthOptions("Nurv_Months", r.Month); }},
        {"ProjectOptions",
         [&d, &user](std::string_view) {
             printProjectOptions({.allFor = kAllForLeaders, .rights = kMemberProjects, .state = kStateNotInactive,
                                  .order = static_cast<ProjectOrder>(user.ProjectOrder),
                                  .selectedProjectId = d.ProjectID, .maximum = 30});
         }},
        {"ReportOptions", [&r](std::string_view) { printReportOptions(kTable, r.ReportID, 35); }},
        {"CustomerOptions", [&d](std::string_view) { printCompanyOptions(d.CustomerID, 30); }},
        {"ProjectTypeOptions", [&d](std::string_view) { printProjectTypeOptions(d.ProjectType, 30); }},
        {"ResultUnitOptions", [&d](std::string_view) { printResultUnitOptions(d.ResultUnit, 30, false); }},
        {"UserResultUnitOptions", [&d](std::string_view) { printResultUnitOptions(d.UserResultUnit, 30, false); }},
        {"HelpPage", [](std::string_view) { outWrite("KX_Admin"); }},
        {"PrintReport", [&r, &self](std::string_view) { printReport(r, self); }},
    };
}

// The request's fields, the handler's work on them, then its page.
int serve(void (*work)(MonthSheetRequest&), const char* page) {
    MonthSheetRequest r;
    if (!readRequestFields(r)) return answerBadRequest();
    if (work) work(r);
    MarkerTable markers;
    markers = pageMarkers(r, markers);
    fillTemplate(r.stale ? "KX_MonthSheet_main.htm" : page, markers);
    return 0;
}

// The menu opens the form without a ReportID: a new definition then.
void loadForEdit(MonthSheetRequest& r) {
    if (r.reportIdState == FieldState::Absent || (r.reportIdState == FieldState::Good && r.ReportID == 0)) {
        r.ReportID = 0;
        r.def.ReportTitle = getWord(40);
        return;
    }
    loadForUse(r);
}

void loadToRun(MonthSheetRequest& r) {
    loadForUse(r);
    if (!r.refused) prepareReport(r);
}

// The list of saved reports, as the menu opens it.
int showList() { return serve(nullptr, "KX_MonthSheet_top.htm"); }
// A post without an Action stored nothing and is no request of the pages.
int showListByLink() { return isPostRequest() ? answerBadRequest() : showList(); }
int showSettings() { return serve(nullptr, "KX_MonthSheet_settings.htm"); }
int editReport() { return serve(loadForEdit, "KX_MonthSheet_main.htm"); }
int runReport() { return serve(loadToRun, "KX_MonthSheet_report.htm"); }
// A save or delete answers with the list, its outcome on top; a save
// refused as stale, or of a definition deleted meanwhile, with its form.
int saveReport() { return serve(saveMonthlyReport, "KX_MonthSheet_top.htm"); }
int deleteReport() { return serve(deleteMonthlyReport, "KX_MonthSheet_top.htm"); }

// Every user keeps his own definitions: a save or delete touches only the
// user's rows, and only an administrator shares one (saveMonthlyReport).
const ActionTable kActions("Action", {
    {"", Access::Read, Who::AnyUser, showListByLink},
    {"loadTop", Access::Read, Who::AnyUser, showList},
    {"loadSettings", Access::Read, Who::AnyUser, showSettings},
    {"editReport", Access::Read, Who::AnyUser, editReport},
    {"loadReport", Access::Read, Who::AnyUser, runReport},
    {"saveReport", Writes::stamped(kRowStampField, loadDefinitionForm), Who::AnyUser, saveReport},
    {"deleteReport", Writes::noEdit("a delete by key"), Who::AnyUser, deleteReport},
});

}  // namespace

int main(int argc, char** argv) {
    return runCgi(argc, argv, [] { return runActions("KX_MonthSheet", kActions); });
}
