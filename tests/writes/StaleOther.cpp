// Stale-save cases (see StaleForms.h): the month sheet's definitions, the
// catalogue's texts and structure, the invoice base's lines.
#include "StaleForms.h"

namespace stale {

namespace {

// A month sheet definition of user's, with the columns its form shows.
std::string monthSheetRow(int id, const std::string& owner) {
    const std::string key = std::to_string(id);
    return "INSERT INTO KX_MonthSheet (ReportID, ReportTitle, ReportOwner, ReportCode, UserResultUnit, UserGroupID, "
           "UserName, ProjectGroup, ProjectResultUnit, ProjectType, CustomerID, ProjectID, TimeFormat, "
           "PerUserResultUnit, PerUserGroupID, PerUserName, PerProjectGroup, PerProjectResultUnit, PerProjectType, "
           "PerCustomerID, PerProjectID, DimensionID1, DimensionID2, DepartmentID, PerDepartment) VALUES (" +
           key + ", 'Stale sheet', '" + owner + "', 0, ' ', -1, 'X', -1, ' ', -1, -1, -1, 1, 0, 0, 0, 0, 0, 0, 0, 0, "
           "4, 0, -1, 0);";
}

}  // namespace

std::vector<StaleForm> otherForms() {
    return {
        {.row = "KX_MonthSheet|Action|saveReport",
         .user = "leader",
         .page = "KX_MonthSheet.exe?Action=editReport&ReportID=9301",
         .first = {{"ReportTitle", "First sheet"}},
         .second = {{"ReportTitle", "Second sheet"}},
         .check = "SELECT ReportTitle FROM KX_MonthSheet WHERE ReportID = 9301",
         .kept = "First sheet",
         .secondKept = "Second sheet",
         .setupSql = monthSheetRow(9301, "leader")},
    };
}

}  // namespace stale
