// Option lists. Every printer formats one statement and prints one element
// per row, all of them once the statement has read them all. A failed
// statement is logged with its file and line and prints no options: one
// disabled element with the failure word instead, so that the list never
// reads as empty.
#include "KX_GlobalPrint.h"

#include <algorithm>
#include <functional>
#include "SourceSite.h"
#include <strings.h>

#include "Cgi.h"
#include "CodePage.h"
#include "Db.h"
#include "Loaders.h"
#include "LoadersSql.h"
#include "Html.h"
#include "Output.h"
#include "Rights.h"
#include "Session.h"
#include "Template.h"
#include "Words.h"

namespace {

// What a list prints in place of its options when its read failed.
void printOptionsFailure() {
    outHtml(htmlf("<option value=\"\" disabled>?</option>\n", failureText(kRefusalWord)));
}

// The rows of q collected into list (left empty when the read fails).
DbResult collectRows(const Sql& q, Html& list, const std::function<void(const DbRow&, Html&)>& onRow,
                     SourceSite where) {
    DbResult read = dbQuery(q, [&](const DbRow& r) { onRow(r, list); }, where);
    if (read.failed()) list = Html();
    return read;
}

// The options of q, printed whole or, after a failed read, not at all.
void printOptionsOf(const Sql& q, const std::function<void(const DbRow&, Html&)>& onRow,
                    SourceSite where = SourceSite::current()) {
    Html list;
    if (collectRows(q, list, onRow, where).failed()) return printOptionsFailure();
    outHtml(list);
}

// The display text: cut to maximum when above 0, then quoted.
Html optionText(std::string text, int maximum) {
    if (maximum > 0) truncateText(text, maximum);
    return htmlf("?", text);
}

enum class Form {
    Line,        // <option value="%d"%s>%s</option>\n
    NoLineFeed,  // <option value="%d"%s>%s</option>
    Spaced,      // <option value="%d" %s>%s</option>\n
};

void appendNumeric(Html& list, Form form, int key, bool selected, const Html& text) {
    const char* sel = selected ? " selected" : "";
    const char* spacedSel = selected ? "selected" : "";
    switch (form) {
    case Form::Line: list += htmlf("<option value=\"?\"?>?</option>\n", key, sel, text); break;
    case Form::NoLineFeed: list += htmlf("<option value=\"?\"?>?</option>", key, sel, text); break;
    case Form::Spaced: list += htmlf("<option value=\"?\" ?>?</option>\n", key, spacedSel, text); break;
    }
}

// Rows of (numeric key, text).
void numericOptions(const Sql& q, int selected, int maximum, Form form,
                    SourceSite where = SourceSite::current()) {
    printOptionsOf(
        q,
        [&](const DbRow& r, Html& list) {
            int key = r.integer(1);
            appendNumeric(list, form, key, key == selected, optionText(r.text(2, 259), maximum));
        },
        where);
}

// Rows of (text key, text).
void textOptions(const Sql& q, std::string_view selected, int maximum, bool ignoreCase,
                 SourceSite where = SourceSite::current()) {
    printOptionsOf(
        q,
        [&](const DbRow& r, Html& list) {
            std::string key = r.text(1, 259);
            bool sel = ignoreCase ? (key.size() == selected.size() &&
                                     strncasecmp(key.c_str(), selected.data(), key.size()) == 0)
                                  : key == selected;
            list += htmlf("<option value=\"?\"?>?</option>\n", key, sel ? " selected" : "",
                          optionText(r.text(2, 259), maximum));
        },
        where);
}

SqlIdent name(std::string_view alias, std::string_view suffix = "") { return loaders::nameColumn(alias, suffix); }

}  // namespace

ProjectOrder usersProjectOrder() { return static_cast<ProjectOrder>(sessionUser().ProjectOrder); }

void printProjectOptions(const ProjectOptions& list) {
    const UserRecord& user = sessionUser();
    ProjectRights rights = list.rights;
    if ((list.allFor == kAllForAdministrators && isAdministrator()) ||
        (list.allFor == kAllForLeaders && canLeadProjects()) || list.allFor == kAllForEveryone || standAloneMode())
        rights = kAllProjects;
    Sql filter;
    if (rights == kMemberProjects)
        filter.append(" AND a.ProjectID IN (SELECT ProjectID FROM KX_Project_Members WHERE UserName = ?)",
                      user.UserName);
    else if (rights == kLedProjects)
        filter.append(" AND a.ProjectLeader_UserName = ?", user.UserName);
    Sql state = stateFilter(list.state);
    if (!state.empty()) filter.append(" AND ?", state);
    if (list.projectGroup > 0) filter.append(" AND a.ProjectGroup = ?", list.projectGroup);

    auto print = [&](const DbRow& r, Html& options) {
        int id = r.integer(1);
        std::string whole = r.text(2, 150);
        Html title = optionText(whole, list.maximum);
        std::string shownId = std::to_string(id);
        Html attributes = trustedHtml(id == list.selectedProjectId ? " selected" : "");
        if (list.foldedText)
            attributes += htmlf(" data-search=\"?\"", searchFold(list.order == kOrderById ? shownId + " - " + whole
                                                                                    : whole + " - " + shownId));
        if (list.order == kOrderById)
            options += htmlf("<option value=\"?\"?>? - ?</option>\n", id, attributes, id, title);
        else
            options += htmlf("<option value=\"?\"?>? - ?</option>\n", id, attributes, title, id);
    };
    // The latest projects first, then the rest: both read or no option.
    Html options;
    if (list.order == kOrderLastEditedFirst) {
        Sql latest = sqlf("SELECT a.ProjectID, a.Project_Title FROM KX_Project a"
                          " JOIN KX_LastProjects l ON l.ProjectID = a.ProjectID AND l.UserName = ?"
                          " WHERE 1 = 1? ORDER BY l.LastEdited DESC",
                          user.UserName, filter);
        if (collectRows(latest, options, print, SourceSite::current()).failed()) return printOptionsFailure();
        filter.append(" AND a.ProjectID NOT IN (SELECT ProjectID FROM KX_LastProjects WHERE UserName = ?)",
                      user.UserName);
    }
    Sql q = sqlf("SELECT a.ProjectID, a.Project_Title FROM KX_Project a WHERE 1 = 1? ORDER BY ?", filter,
                 SqlIdent{list.order == kOrderById ? "a.ProjectID" : "a.Project_Title"});
    Html rest;
    if (collectRows(q, rest, print, SourceSite::current()).failed()) return printOptionsFailure();
    outHtml(options);
    outHtml(rest);
}

void printResultUnitOptions(std::string_view selected, int maximum, bool ownOnly) {
    Sql where;
    if (ownOnly && !isAdministrator()) where.append(" WHERE r.ResultUnit = ?", sessionUser().ResultUnit);
    textOptions(sqlf("SELECT r.ResultUnit, ? FROM KX_ResultUnit r? ORDER BY r.ResultUnit", name("r"), where), selected,
                maximum, false);
}

void printCompanyOptions(int selectedCustomerId, int maximum) {
    numericOptions(sqlf("SELECT CustomerID, Company FROM KX_Customers ORDER BY Company"), selectedCustomerId,
                   maximum, Form::Line);
}

void printProjectTypeOptions(int selectedTypeId, int maximum) {
    numericOptions(sqlf("SELECT t.TypeID, ? FROM KX_Project_Type t ORDER BY t.TypeID", name("t")), selectedTypeId,
                   maximum, Form::NoLineFeed);
}

void printUserOptions(std::string_view selectedUserName, int maximum, bool withTimeUsers) {
    Sql who = withTimeUsers
                  ? sqlf("v.Active_Status = 1"
                               " OR EXISTS (SELECT 1 FROM NURV_TimeTable t WHERE t.UserName = v.UserName)"
                               " OR EXISTS (SELECT 1 FROM KX_PlannedTime p WHERE p.UserName = v.UserName)"
                               " OR EXISTS (SELECT 1 FROM KX_UserCalendar c WHERE c.UserName = v.UserName)")
                  : sqlf("v.Active_Status = 1");
    textOptions(sqlf("SELECT v.UserName, COALESCE(v.User_LName, '') || ', ' || COALESCE(v.User_FName, '')"
                     " FROM vw_ELQ_KX_Users v WHERE ? ORDER BY v.User_LName, v.User_FName",
                     who),
                selectedUserName, maximum, true);
}

void printLeaderOptions(std::string_view selectedUserName, int maximum, bool onlyMe) {
    Sql me;
    if (onlyMe && !isAdministrator()) me.append(" AND v.UserName = ?", sessionUser().UserName);
    textOptions(sqlf("SELECT v.UserName, COALESCE(v.User_LName, '') || ', ' || COALESCE(v.User_FName, '')"
                     " FROM vw_ELQ_KX_Users v WHERE v.User_Role < 3 AND v.Active_Status > 0?"
                     " ORDER BY v.User_LName, v.User_FName",
                     me),
                selectedUserName, maximum, true);
}

void printDelivererOptions(int selectedDelivId, int maximum) {
    numericOptions(sqlf("SELECT DelivID, DelivName FROM KX_Deliverers WHERE DelivID > 0 ORDER BY DelivName"),
                   selectedDelivId, maximum, Form::Line);
}

void printUserRoleOptions(int selectedRole) {
    numericOptions(sqlf("SELECT r.User_Role, ? FROM KX_User_Roles r ORDER BY r.User_Role DESC", name("r")),
                   selectedRole, 0, Form::Spaced);
}

void printUserGroupOptions(int selectedGroupId, int maximum, bool ownOnly) {
    Sql where;
    if (ownOnly && !isAdministrator()) where.append(" WHERE g.UserGroupID = ?", sessionUser().UserGroupID);
    numericOptions(sqlf("SELECT g.UserGroupID, ? FROM KX_UserGroups g? ORDER BY g.UserGroupID", name("g"), where),
                   selectedGroupId, maximum, Form::Spaced);
}

void printLanguageOptions(std::string_view selectedLanguageId, int maximum) {
    textOptions(sqlf("SELECT l.LanguageID, ? FROM ELQ_Languages l WHERE l.Is_Active = 1 ORDER BY l.LanguageID",
                     name("l")),
                selectedLanguageId, maximum, false);
}

void printProjectStatusOptions(int selectedStatusId, int maximum) {
    numericOptions(sqlf("SELECT s.StatusID, ? FROM KX_Project_Status s ORDER BY s.StatusID", name("s")),
                   selectedStatusId, maximum, Form::NoLineFeed);
}

namespace {
// Outside stand-alone mode kinds above 4 are left out, in it the phase and
// part kinds.
void rateKindOptions(const char* table, const char* key, int selected, int maximum) {
    Sql where = standAloneMode() ? sqlf(" WHERE k.? NOT IN (2, 3)", SqlIdent{key}) : sqlf(" WHERE k.? <= 4", SqlIdent{key});
    numericOptions(sqlf("SELECT k.?, ? FROM ? k? ORDER BY k.?", SqlIdent{key}, name("k"), SqlIdent{table}, where,
                        SqlIdent{key}),
                   selected, maximum, Form::Line);
}
}  // namespace

void printCostTypeOptions(int selectedKind, int maximum) {
    rateKindOptions("KX_CostType", "CostType", selectedKind, maximum);
}

void printPriceTypeOptions(int selectedKind, int maximum) {
    rateKindOptions("KX_PriceType", "PriceType", selectedKind, maximum);
}

void printCountryGroupOptions(int selectedCountryGroup, int maximum) {
    numericOptions(sqlf("SELECT c.CountryGroup, ? FROM KX_CountryGroup c ORDER BY c.CountryGroup", name("c")),
                   selectedCountryGroup, maximum, Form::Spaced);
}

void printTimeTypeOptions(int selectedTimeTypeId, int maximum) {
    numericOptions(sqlf("SELECT t.TimeTypeID, ? FROM KX_TimeTypes t ORDER BY t.OrderBy", name("t")),
                   selectedTimeTypeId, maximum, Form::Line);
}

void printActivityOptions(int selectedActivityId, int maximum) {
    SqlIdent col = name("a");
    numericOptions(sqlf("SELECT a.ActivityID, ? FROM NURV_Activity a WHERE a.State > 0 ORDER BY ?, a.ActivityID", col,
                        col),
                   selectedActivityId, maximum, Form::Line);
}

void printTimeDimensionOptions(int selectedDimensionId, int typeMask, bool shortNames) {
    Sql where;
    const int kinds[] = {kDimensionBase, kDimensionDifference, kDimensionPercent};
    if (typeMask & (kDimensionBase | kDimensionDifference | kDimensionPercent)) {
        Sql types;
        for (int bit : kinds)
            if (typeMask & bit) {
                if (!types.empty()) types.append(", ");
                types.append("?", bit);
            }
        where.append(" AND d.DimensionType IN (?)", types);
    }
    if (standAloneMode()) where.append(" AND d.TimeSA = 1");
    numericOptions(sqlf("SELECT d.DimensionID, ? FROM KX_TimeDimensions d WHERE 1 = 1? ORDER BY d.OrderBy",
                        name("d", shortNames ? "short" : "tiny"), where),
                   selectedDimensionId, 0, Form::Line);
}

Sql offeredReportCondition(const SqlIdent& alias) {
    const UserRecord& user = sessionUser();
    Sql who = sqlf("(?.ReportCode = 2 OR ?.ReportOwner = ?", alias, alias, user.UserName);
    if (canLeadProjects()) who.append(" OR ?.ReportCode = 1", alias);
    who.append(")");
    return who;
}

void printReportOptions(const SqlIdent& reportTable, int selectedReportId, int maximum) {
    const UserRecord& user = sessionUser();
    Sql q = sqlf("SELECT r.ReportID, r.ReportTitle, r.ReportOwner FROM ? r WHERE ? ORDER BY r.ReportTitle",
                 reportTable, offeredReportCondition(SqlIdent{"r"}));
    printOptionsOf(q, [&](const DbRow& r, Html& list) {
        int id = r.integer(1);
        bool own = r.text(3, 15) == user.UserName;
        list += htmlf("<option value=\"?\"?>? ?</option>\n", own ? id : -id, id == selectedReportId ? " selected" : "",
                      optionText(r.text(2, 259), maximum), own ? "*" : "");
    });
}

void printMonthOptions(std::string_view wordsKey, int selectedMonth) {
    printMonthOptions(getWords(wordsKey, false), selectedMonth);
}

void printMonthOptions(const WordList& months, int selectedMonth) {
    for (int m = 1; m <= 12; ++m) {
        const std::string& text = m <= static_cast<int>(months.size()) ? months[static_cast<size_t>(m - 1)].text
                                                                        : std::string();
        // Words print as they are.
        outHtml(htmlf("<option value='?'?>?</option>\n", m, m == selectedMonth ? " selected" : "", trustedHtml(text)));
    }
}

void printUserArray() {
    int i = 0;
    Html list;
    DbResult read = collectRows(
        sqlf("SELECT v.UserName, v.User_LName, v.User_FName, v.UserGroupID, v.ResultUnit FROM vw_ELQ_KX_Users v"
                    " WHERE v.Active_Status = 1"
                    " OR EXISTS (SELECT 1 FROM NURV_TimeTable t WHERE t.UserName = v.UserName)"
                    " OR EXISTS (SELECT 1 FROM KX_PlannedTime p WHERE p.UserName = v.UserName)"
                    " OR EXISTS (SELECT 1 FROM KX_UserCalendar c WHERE c.UserName = v.UserName)"
                    " ORDER BY v.User_LName, v.User_FName, v.UserName"),
        list,
        [&](const DbRow& r, Html& out) {
            out += htmlf("userArray[?] = new User('?','?, ?',?,'?')\n", i++, scriptString(r.text(1, 15)),
                         scriptString(r.text(2, 50)), scriptString(r.text(3, 50)), r.integer(4),
                         scriptString(r.text(5, 8)));
        },
        SourceSite::current());
    // In the page script: no users, and the failure said aloud.
    if (read.failed()) return outHtml(htmlf("alert('?')\n", scriptString(failureText(kRefusalWord))));
    outHtml(list);
}

namespace {
void yearOptions(int first, int year) {
    for (int y = first; y <= year + 2; ++y)
        outHtml(htmlf("<option value=\"?\"?>?</option>\n", y, y == year ? htmlf(" selected") : Html(), y));
}
}  // namespace

void printYearOptions(int year) { yearOptions(year - 4, year); }
void printYearOptionsWide(int year) { yearOptions(year - 5, year); }

std::vector<std::string> postedLanguageIds() {
    std::vector<std::string> posted;
    getFormStringMultiple("LanguageID", posted);
    std::vector<std::string> ids;
    for (const std::string& id : posted) {
        if (!isKnownLanguage(id) || !isSqlIdentifier(id)) continue;
        if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
    }
    return ids;
}

void printReadFailure() { outHtml(htmlf("?\n", failureText(kRefusalWord))); }

bool noteReadFailure(DbResult read, std::string& error) {
    if (!read.failed()) return false;
    if (error.empty()) error = failureText(kRefusalWord);
    return true;
}
