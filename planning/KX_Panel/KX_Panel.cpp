// KX_Panel: the menu frames of the project workspace. The main menu (which
// holds the workspace frames), the lower frame with the current project,
// the report links, the administration menu of the user's role and an empty
// link frame. Entries are marked by the user's role and browser. Writes
// nothing.
#include <cctype>
#include <climits>

#include "Actions.h"
#include "FormRead.h"
#include "Html.h"
#include "KX_Global.h"
#include "MenuEntries.h"

namespace {

struct Panel {
    int projectId = 0, phaseId = 0, customerId = 0;
    int loadProject = 0, loadAdmin = 0;
    int allowEdit = 0, allowAdmin = 0;
    std::string projectTitle;
    bool autoTitle = false;
};
// The request's state (one per request: a worker serves many).
Panel& panel() { return requestLocal<Panel>(); }

// A switch field: present and not empty.
bool given(const char* name, std::string* value = nullptr) {
    std::string text;
    int r = getFormString(name, text, 21);
    if (value) *value = text;
    return r == FORM_OK || r == FORM_TRUNCATED;
}

bool onlyLettersAndDigits(const std::string& text) {
    for (unsigned char c : text)
        if (!std::isalnum(c)) return false;
    return !text.empty();
}


// Report and invoice entries need a browser other than a Macintosh one,
// except Netscape 6.
bool browserAllowed() { return !browserFlags().macintosh || browserFlags().netscape6; }

unsigned wordArg(std::string_view arg) {
    return static_cast<unsigned>(std::strtoul(std::string(arg).c_str(), nullptr, 10));
}

void printWordEntry(unsigned id) {
    outWrite("&nbsp;");
    printWord(id);
}

// The user's most recently edited project, then the project's head data.
void loadCurrentProject() {
    if (panel().loadProject != 0) {
        panel().projectId = 0;
        bool first = true;
        DbResult last = dbQuery(sqlf("SELECT ProjectID FROM KX_LastProjects WHERE UserName = ? ORDER BY "
                                     "LastEdited DESC",
                                     sessionUser().UserName),
                                [&](const DbRow& row) {
                                    if (first) panel().projectId = row.integer(1);
                                    first = false;
                                });
        panel().allowEdit = 1;
        if (last.failed()) {
            printFailure();
            return;
        }
    }
    if (panel().projectId <= 0) return;
    DbResult result = dbQuery(
        sqlf("SELECT Project_Title, ProjectLeader_UserName, State, CustomerID FROM KX_Project WHERE ProjectID = ?",
             panel().projectId),
        [&](const DbRow& row) {
            panel().projectTitle = row.text(1, 150);
            truncateText(panel().projectTitle, 30);
            std::string leader = row.text(2, 15);
            int state = row.integer(3);
            if (leader == sessionUser().UserName || isAdministrator()) panel().allowAdmin = 1;
            if (state == kNotStarted || state == kStarted) panel().allowEdit = 1;
            panel().customerId = row.integer(4);
        });
    if (!result.done()) printFailure();
}

void printCustomer() {
    std::string company;
    DbResult result = dbQuery(sqlf("SELECT Company FROM KX_Customers WHERE CustomerID = ?", panel().customerId),
                              [&](const DbRow& row) { company = row.text(1, 75); });
    if (!result.done()) {
        printFailure();
        return;
    }
    printHtml(company);
    outWrite("&nbsp;");
}

// A folder entry of the administration menu (automatic titles only).
void printFolderEntry(int number, const char* action, unsigned word) {
    if (!panel().autoTitle) return;
    outHtml(htmlf("<tr><td><img src=\"../images/gra_prick.gif\" border=0 name=\"?\"></td>\n" "<td class=\"menu3\"><a class=\"menu3\" href=\"javascript:void(0)\"\n" "\t onclick=\"return reloadPage( 'KX_Set_Firm.exe??FrameSet=KX&Action=getBasicTop',\n" "\t\t\t'KX_Set_Firm.exe??FrameSet=KX&Action=?',?)\">\n&nbsp;&nbsp;&nbsp;", number, action, number));
    printWord(word);
    outWrite("</a>\n</td></tr>\n");
}

void printReportProject() {
    if (!canLeadProjects()) return;
    // The frame set name goes into a script string inside an attribute.
    outHtml(htmlf("<tr><td><img src=\"../images/gra_prick.gif\" border=0 name=\"1\"></td><td class=\"menu3\">\n"
                  "<a class=\"menu3\" href=\"javascript:void(0)\" onClick=\"return reloadPage('../blank.htm',\n"
                  "'KX_ProjectDigest.exe??Top=Top&FrameSet=?','1')\">\n&nbsp;&nbsp;&nbsp;?</a></td></tr>\n",
                  scriptQuote(frameNames().FrameSet), trustedHtml(getWord(41))));
}

MarkerTable panelMarkers() {
    auto number = [](const int& value) { return [&value](std::string_view) { outPrintf("%d", value); }; };
    auto when = [](bool (*test)(), Html text) {
        return [test, text](std::string_view) {
            if (test()) outHtml(text);
        };
    };
    return {
        {"New_Project", [](std::string_view) { if (canLeadProjects()) printWord(1); }},
        {"Administration", [](std::string_view) { if (isAdministrator()) printWord(2); }},
        // The session key stays in its cookie; pages never carry it.
        {"SessionID", [](std::string_view) {}},
        {"CustomerID", number(panel().customerId)},
        {"ProjectID", number(panel().projectId)},
        {"PhaseID", number(panel().phaseId)},
        {"ProjectTitle", [](std::string_view) { printHtml(panel().projectTitle); }},
        {"LoadProject", number(panel().loadProject)},
        {"LoadAdmin", number(panel().loadAdmin)},
        {"AllowAdmin", number(panel().allowAdmin)},
        {"AllowEdit", number(panel().allowEdit)},
        {"Customer", [](std::string_view) { printCustomer(); }},
        {"isProjectLeader", [](std::string_view) { outWrite(canLeadProjects() ? Literal("true") : Literal("false")); }},
        {"Report_Project", [](std::string_view) { printReportProject(); }},
        {"Report_Week", [](std::string_view) { if (canLeadProjects()) printWordEntry(16); }},
        {"Report_Salary", [](std::string_view) { if (canLeadProjects()) printWordEntry(25); }},
        {"Report_Controle", [](std::string_view) { if (canLeadProjects() && browserAllowed()) printWordEntry(26); }},
        {"Report_Invoice", [](std::string_view) { if (canLeadProjects()) printWordEntry(28); }},
        {"InvoiceBase_Tagg", [](std::string_view arg) { if (canLeadProjects() && browserAllowed()) printWordEntry(wordArg(arg)); }},
        {"Invoice_Tagg", [](std::string_view arg) { if (isAdministrator() && browserAllowed()) printWordEntry(wordArg(arg)); }},
        {"User_FName", [](std::string_view) { printHtml(sessionUser().User_FName); }},
        {"User_LName", [](std::string_view) { printHtml(sessionUser().User_LName); }},
        {"UserName", [](std::string_view) { printHtml(sessionUser().UserName); }},
        {"ClassRights", when(isAdministrator, htmlf(" class=\"menu3\""))},
        {"PL_ClassRights", when(canLeadProjects, htmlf(" class=\"menu3\""))},
        {"ClassRights_ReportAdm2", when([] { return isAdministrator() && browserAllowed(); }, htmlf(" class=\"menu2\""))},
        {"ClassRights_ReportAdm3", when(isAdministrator, htmlf(" class=\"menu3\""))},
        {"ClassRights_Reports2", when(canLeadProjects, htmlf(" class=\"menu2\""))},
        {"ClassRights_Reports3", when(canLeadProjects, htmlf(" class=\"menu3\""))},
        {"CustomerFolders", [](std::string_view) { printFolderEntry(10, "getCustomerFolders", 67); }},
        {"ProjectFolders", [](std::string_view) { printFolderEntry(9, "getProjectFolders", 66); }},
    };
}

// The right each rights marker of the report and administration menus
// stands for; an entry (row or tab) holding one the user lacks is left out.
bool lacksRight(std::string_view marker) {
    auto leadsInBrowser = [] { return canLeadProjects() && browserAllowed(); };
    auto administersInBrowser = [] { return isAdministrator() && browserAllowed(); };
    static const std::pair<std::string_view, bool (*)()> kRights[] = {
        {"ClassRights", isAdministrator},
        {"PL_ClassRights", canLeadProjects},
        {"ClassRights_ReportAdm2", administersInBrowser},
        {"ClassRights_ReportAdm3", isAdministrator},
        {"ClassRights_Reports2", canLeadProjects},
        {"ClassRights_Reports3", canLeadProjects},
        {"Report_Week", canLeadProjects},
        {"Report_Salary", canLeadProjects},
        {"Report_Controle", leadsInBrowser},
        {"Report_Invoice", canLeadProjects},
        {"InvoiceBase_Tagg", leadsInBrowser},
        {"Invoice_Tagg", administersInBrowser},
    };
    for (const auto& [name, has] : kRights)
        if (marker == name) return !has();
    return false;
}

int panelMain() {
    std::string autoTitle;
    getSetting("AutoTitle_on", autoTitle);
    panel().autoTitle = autoTitle == "1";
    FormCheck check;
    panel().projectId = check.integer("ProjectID", 0, INT_MAX, Need::Optional).value_or(0);
    panel().phaseId = check.integer("PhaseID", 0, INT_MAX, Need::Optional).value_or(0);
    panel().customerId = check.integer("CustomerID", 0, INT_MAX, Need::Optional).value_or(0);
    panel().loadProject = check.integer("LoadProject", 0, 1, Need::Optional).value_or(0);
    panel().loadAdmin = check.integer("LoadAdmin", 0, 1, Need::Optional).value_or(0);
    // The report menus there are: reportlinks_<type>_ex.htm.
    int reportType = check.integer("Reporttype", 1, 3, Need::Optional).value_or(1);
    if (!check.ok()) return answerBadRequest();

    std::string adminMenu;
    bool adminGiven = given("AdminMenu", &adminMenu) && onlyLettersAndDigits(adminMenu);
    std::string page;
    bool rightsMenu = false;  // a report or administration menu
    if (given("Menu")) {
        page = "nolinks.htm";
    } else if (given("Nere")) {
        loadCurrentProject();
        page = "nere_ex.htm";
    } else if (given("Reports")) {
        page = strPrintf("reportlinks_%d_ex.htm", reportType);
        rightsMenu = true;
    } else if (!adminGiven) {
        page = "menu.htm";
    } else {
        rightsMenu = true;
        UserRole role = sessionUser().User_Role;
        if (isAdministrator()) page = "KX_Panel_Adm_Admin" + adminMenu + ".htm";
        else if (role == RoleLeader) page = "KX_Panel_Adm_Leader.htm";
        else if (role == RoleMember) page = "KX_Panel_Adm_Member.htm";
    }
    if (page.empty()) return 0;
    if (rightsMenu) fillMenuTemplate(page, panelMarkers(), lacksRight);
    else fillTemplate(page, panelMarkers());
    return 0;
}

// Every menu here only reads; what a menu offers follows the user's role.
const ActionTable kActions("", {{"", Access::Read, Who::AnyUser, panelMain}});
}  // namespace

int main(int argc, char** argv) {
    return runCgi(argc, argv, [] { return runActions("KX_Panel", kActions); });
}
