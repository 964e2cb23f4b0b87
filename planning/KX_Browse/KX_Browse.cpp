// KX_Browse: the navigation frames of the project product. The upper
// navigation frame, and the project and project-administration navigation
// with customer and project selects sized to the browser window.
#include <climits>

#include "Actions.h"
#include "CodePage.h"
#include "FormRead.h"
#include "Html.h"
#include "KX_Global.h"
#include "KX_GlobalPrint.h"

namespace {

struct Browse {
    int customerId = 0, projectId = 0, statusId = 2, bodyWidth = 0;
    std::string linkTo, toAnchor;
    bool searchBox = false;  // the page filters its project list by a typed text
};
// The request's state (one per request: a worker serves many).
Browse& browse() { return requestLocal<Browse>(); }

bool present(const char* name) {
    std::string text;
    return getFormString(name, text, 21) != FORM_MISSING;
}

// The width that names are cut to. A window too narrow for any name (or no
// width at all) cuts nothing below three characters.
int nameWidth() {
    if (browse().bodyWidth <= 0) return 0;
    return browse().bodyWidth < 3 ? 3 : browse().bodyWidth;
}

// Customers with projects of the chosen status that the user leads (ledOnly)
// or leads or is a member of; every such customer for an administrator.
void printCustomerOptions(bool ledOnly) {
    const UserRecord& user = sessionUser();
    Sql condition;
    if (browse().statusId != -1) condition.append(" AND State = ?", browse().statusId);
    if (!isAdministrator()) {
        if (ledOnly)
            condition.append(" AND ProjectLeader_UserName = ?", user.UserName);
        else
            condition.append(" AND (ProjectLeader_UserName = ? OR ProjectID IN(SELECT ProjectID FROM "
                             "KX_Project_Members WHERE UserName = ? ))",
                             user.UserName, user.UserName);
    }
    int width = nameWidth();
    DbResult read = dbQuery(sqlf("SELECT CustomerID, Company FROM KX_Customers WHERE CustomerID IN(SELECT CustomerID FROM KX_Project "
                 "WHERE ProjectID > 0 ? ) ORDER BY Company",
                 condition),
            [&](const DbRow& row) {
                int id = row.integer(1);
                std::string company = row.text(2, 75);
                if (width > 0) truncateText(company, width);
                outHtml(htmlf("<option value=\"?\"?>?</option>\n", id,
                              id == browse().customerId ? trustedHtml(" selected") : Html(), company));
            });
    // A list cut short says so as its last entry.
    if (read.failed()) outHtml(htmlf("<option value=\"0\">?</option>\n", failureText(kRefusalWord)));
}

void printAdminMenu() {
    if (canLeadProjects()) {
        outWrite("<a class=\"menu1\" href=\"javascript:void(0)\" onclick=\"return loadProject(1)\">\n");
        printWord(12);
        outWrite("</a>\n");
    } else {
        outWrite("&nbsp");
    }
}

MarkerTable browseMarkers() {
    const ProjectOrder order = usersProjectOrder();
    return {
        {"AdminMenu", [](std::string_view) { printAdminMenu(); }},
        {"LinkTo", [](std::string_view) { printHtml(browse().linkTo); }},
        {"ToAnchor", [](std::string_view) { printHtml(browse().toAnchor); }},
        {"Projects",
         [order](std::string_view) {
             printProjectOptions({.allFor = kAllForAdministrators, .rights = kMemberProjects, .state = kStateOpen,
                                  .order = order, .selectedProjectId = browse().projectId, .maximum = nameWidth(),
                                  .foldedText = browse().searchBox});
         }},
        {"Projects_ProjectLeader",
         [order](std::string_view) {
             printProjectOptions({.allFor = kAllForAdministrators, .rights = kLedProjects,
                                  .state = stateCodeOfStatus(browse().statusId), .order = order,
                                  .selectedProjectId = browse().projectId, .maximum = nameWidth(),
                                  .foldedText = browse().searchBox});
         }},
        {"Customers", [](std::string_view) { printCustomerOptions(false); }},
        {"Customers_ProjectLeader", [](std::string_view) { printCustomerOptions(true); }},
        {"StatusOptions", [](std::string_view) { printProjectStatusOptions(browse().statusId, 0); }},
        {"ProjectID", [](std::string_view) { outPrintf("%d", browse().projectId); }},
        {"SearchSize", [](std::string_view) { outPrintf("%d", browse().bodyWidth / 5); }},
        // The search box folds what is typed as the options' texts are folded.
        {"SearchFoldFrom", [](std::string_view) { printScript(searchFoldTable().from); }},
        {"SearchFoldTo", [](std::string_view) { printScript(searchFoldTable().to); }},
        {"Language", [](std::string_view) { printHtml(sessionUser().Language); }},
        {"LoadProject",
         [](std::string_view) {
             std::string value;
             getSetting("AutoLoadProject", value);
             outWrite(value == "0" ? Literal("0") : Literal("1"));
         }},
    };
}

int browseMain() {
    FormCheck check;
    browse().customerId = check.integer("CustomerID", 0, INT_MAX, Need::Optional).value_or(0);
    browse().projectId = check.integer("ProjectID", 0, INT_MAX, Need::Optional).value_or(0);
    // A project status, or -1 for every status.
    browse().statusId = check.integer("StatusID", -1, 3, Need::Optional).value_or(2);
    browse().bodyWidth = check.integer("BodyWidth", 0, INT_MAX, Need::Optional).value_or(0);
    if (!check.ok()) return answerBadRequest();
    getFormString("LinkTo", browse().linkTo, 21);
    getFormString("ToAnchor", browse().toAnchor, 26);

    const char* page = "nav_default.htm";
    if (present("Uppe1")) {
        page = "nav_uppe.htm";
    } else if (present("Project")) {
        browse().bodyWidth = (browse().bodyWidth - 400) / 16;
        page = "nav_project.htm";
        browse().searchBox = true;
    } else if (present("ProjectAdm")) {
        browse().bodyWidth = (browse().bodyWidth - 500) / 16;
        page = "nav_projectadm.htm";
        browse().searchBox = true;
    }
    fillTemplate(page, browseMarkers());
    return 0;
}

// Every page here only reads; the lists keep to the user's own projects.
const ActionTable kActions{"", {{"", Access::Read, Who::AnyUser, browseMain}}};
}  // namespace

int main(int argc, char** argv) {
    return runCgi(argc, argv, [] { return runActions("KX_Browse", kActions); });
}
