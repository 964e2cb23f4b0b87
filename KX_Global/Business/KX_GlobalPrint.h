// Option lists: printers that read a register or code table and print one
// <option> element per row, the current value marked " selected". Texts are
// cut to maximum (when above 0) and quoted for the page.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "Loaders.h"
#include "Sql.h"
#include "Words.h"

// Who is offered every project although the list's rights would keep fewer
// (in stand-alone mode everyone is).
enum AllProjectsFor : int {
    kAllForNobody = 0,
    kAllForAdministrators = 1,
    kAllForLeaders = 2,  // User_Role 1 and 2
    kAllForEveryone = 3,
};
// Order of a project list; the users' ProjectOrder setting holds one. Any
// other value orders by title.
enum ProjectOrder : int {
    kOrderById = 0,              // "id - title"
    kOrderByTitle = 1,           // "title - id"
    kOrderLastEditedFirst = 2,   // the user's last edited projects, then the rest by title
};
// The project list of a page. A field left as it is filters nothing:
//   printProjectOptions({.rights = kMemberProjects, .selectedProjectId = id, .maximum = 28})
struct ProjectOptions {
    AllProjectsFor allFor = kAllForNobody;
    ProjectRights rights = kAllProjects;  // of the session user
    StateCode state = kAnyState;
    int projectGroup = 0;                 // above 0: this group only
    ProjectOrder order = kOrderById;
    int selectedProjectId = 0;
    int maximum = 0;                      // of a title's characters, when above 0
    // Each option carries its whole text, title uncut, folded by searchFold
    // (data-search), for a search box that filters the list.
    bool foldedText = false;
};
void printProjectOptions(const ProjectOptions& list);
// The session user's ProjectOrder setting.
ProjectOrder usersProjectOrder();
void printResultUnitOptions(std::string_view selected, int maximum, bool ownOnly);
void printCompanyOptions(int selectedCustomerId, int maximum);
void printProjectTypeOptions(int selectedTypeId, int maximum);
// Active users, or with withTimeUsers also any user with time, plans or a
// calendar. The selected name is compared without regard to case.
void printUserOptions(std::string_view selectedUserName, int maximum, bool withTimeUsers);
// Users of roles 1 and 2 (only the current user with onlyMe for a
// non-administrator). Compared without regard to case.
void printLeaderOptions(std::string_view selectedUserName, int maximum, bool onlyMe);
void printDelivererOptions(int selectedDelivId, int maximum);
void printUserRoleOptions(int selectedRole);
void printUserGroupOptions(int selectedGroupId, int maximum, bool ownOnly);
void printLanguageOptions(std::string_view selectedLanguageId, int maximum);
void printProjectStatusOptions(int selectedStatusId, int maximum);
void printCostTypeOptions(int selectedKind, int maximum);
void printPriceTypeOptions(int selectedKind, int maximum);
void printCountryGroupOptions(int selectedCountryGroup, int maximum);
void printTimeTypeOptions(int selectedTimeTypeId, int maximum);
void printActivityOptions(int selectedActivityId, int maximum);
// typeMask: the DimensionKind bits to keep (0 all); shortNames chooses
// the short name column over the tiny one.
void printTimeDimensionOptions(int selectedDimensionId, int typeMask, bool shortNames);
// A saved-report table (KX_MonthSheet, KX_LoadPlan, KX_HoursSpent): own
// reports as +ReportID with "*", others' as -ReportID.
void printReportOptions(const SqlIdent& reportTable, int selectedReportId, int maximum);
// Whom a saved report is shared with (its ReportCode).
enum ReportSharing : int {
    kReportOwner = 0,
    kReportLeaders = 1,  // also the leaders
    kReportEveryone = 2,
};
// The definitions of a saved-report table that the current user is offered,
// as a condition on the table's alias: ReportCode 2, his own, and ReportCode
// 1 for User_Role below 3. The option list above and every load or run of a
// definition use it, so a user reaches only what the list offers him.
Sql offeredReportCondition(const SqlIdent& alias);
// Months 1 to 12 named by the words of wordsKey (KX_Months or Nurv_Months).
void printMonthOptions(std::string_view wordsKey, int selectedMonth);
// The same from month names already loaded (the n-th word is month n).
void printMonthOptions(const WordList& months, int selectedMonth);
// The page script's user list of the report pages, one line a user:
// userArray[i] = new User('UserName','Last, First',UserGroupID,'ResultUnit')
// for active users and users with time, plans or a calendar, by last name.
void printUserArray();
// year - 4 (wide: year - 5) to year + 2, year selected.
void printYearOptions(int year);
void printYearOptionsWide(int year);

// The posted LanguageIDs that ELQ_Languages holds (others are skipped), each
// once, in the posted order. A save that must refuse unknown ones reads its
// names through readPostedNames (LanguageNames.h).
std::vector<std::string> postedLanguageIds();

// What a page prints where a list it could not read would stand: the shared
// failure word (the loader has logged the statement).
void printReadFailure();
// For pages that show one error text: a failed read puts the same word into
// error unless it holds a text already. Answers whether the read failed.
bool noteReadFailure(DbResult read, std::string& error);
