// Nurv_Panel: the menu frame of the time registration: the main menu, the
// report links, the administration menu by role and an extra page. Menu
// entries are marked by the user's role; without a frame set the program
// serves the stand-alone time frame set.
#include <climits>
#include <cstdio>

#include "Actions.h"
#include "FormRead.h"
#include "Html.h"
#include "KX_Global.h"
#include "MenuEntries.h"

namespace {
struct PanelRequest {
    std::string frameSet;
    bool standAlone = false;
    DateRecord today;
};

PanelRequest& panel() {
    return requestLocal<PanelRequest>();  // one per request: a worker serves many
}

void readFrameSet() {
    PanelRequest& p = panel();
    if (getFormString("FrameSet", p.frameSet, 15) != FORM_OK) {
        p.frameSet = "SA";
        p.standAlone = true;
        standAloneMode() = true;
        chooseFrameNames("SA");
        return;
    }
    frameNames().FrameSet = p.frameSet;
}

// "YYYY-MM-DD  Week N"; a link to the time counter when time is entered
// minute by minute.
void printCurrentDate() {
    const DateRecord& today = panel().today;
    int week = weekOfYear(dateTextToTime(today.date), getSettingInt("FirstWeekDay"), getSettingInt("MinimalDaysInWeek1"));
    const Html text = htmlf("?&nbsp;&nbsp;? ?", today.date, trustedHtml(getWord(6)), week);
    std::string interval;
    getSetting("MinuteInterval", interval);
    int step = std::atoi(interval.c_str());
    if (step <= 0 || step > 30) step = 15;
    if (step == 1) {
        outWrite("<a class=\"black\" href=\"javascript:void(0)\" onclick=\"openTimeCounter()\">");
        outHtml(text);
        outWrite("</a>");
    } else {
        outHtml(text);
    }
}

void printProjectReportEntry() {
    if (!canLeadProjects()) return;
    outWrite("<tr><td><img src=\"../images/gra_prick.gif\" border=0 name=\"1\"></td><td class=\"menu3\">\n"
             "<a class=\"menu3\" href=\"javascript:void(0)\" onClick=\"return reloadPage('../blank.htm',\n"
             "'KX_ProjectDigest.exe?Top=Top&FrameSet=");
    outHtml(htmlf("?", scriptQuote(panel().frameSet)));
    outWrite("','1')\">\n&nbsp;&nbsp;&nbsp;");
    printWord(42);
    outWrite("</a></td></tr>\n");
}

unsigned wordArg(std::string_view arg) {
    unsigned n = 0;
    for (char c : arg) {
        if (c < '0' || c > '9') return 0;
        n = n * 10 + static_cast<unsigned>(c - '0');
    }
    return n;
}

// "&nbsp;" and a word when the condition holds.
MarkerPrinter wordEntry(bool (*condition)(), unsigned word) {
    return [condition, word](std::string_view) {
        if (!condition()) return;
        outWrite("&nbsp;");
        printWord(word);
    };
}

MarkerPrinter classEntry(bool (*condition)(), const char* className) {
    return [condition, className](std::string_view) {
        if (condition()) outHtml(htmlf(" class=\"?\"", className));
    };
}

bool isStandAlone() { return panel().standAlone; }

MarkerTable panelMarkers() {
    return {
        {"Tagg",
         [](std::string_view arg) {
             unsigned word = wordArg(arg);
             if (word == 3 && !isStandAlone()) return;
             if (word == 20 && isStandAlone()) {
                 outWrite("&nbsp;");
                 return;
             }
             printWord(word);
         }},
        {"CurrentDate", [](std::string_view) { printCurrentDate(); }},
        {"UserName", [](std::string_view) { printHtml(sessionUser().UserName); }},
        {"Language", [](std::string_view) { printHtml(sessionUser().Language); }},
        {"CurrentUser",
         [](std::string_view) {
             printHtml(sessionUser().User_FName);
             outWrite(" ");
             printHtml(sessionUser().User_LName);
         }},
        {"CurrentMonth", [](std::string_view) { outPrintf("%d", panel().today.month); }},
        {"isProjectLeader", [](std::string_view) { outWrite(canLeadProjects() ? Literal("true") : Literal("false")); }},
        {"Report_Project", [](std::string_view) { printProjectReportEntry(); }},
        {"ClassRights_ReportSA", classEntry(isStandAlone, "menu3")},
        {"ClassRights_Admin2", classEntry(isAdministrator, "menu2")},
        {"ClassRights_Admin3", classEntry(isAdministrator, "menu3")},
        {"ClassRights_ReportAdm2", classEntry(isAdministrator, "menu2")},
        {"ClassRights_ReportAdm3", classEntry(isAdministrator, "menu3")},
        {"ClassRights_PL", classEntry(canLeadProjects, "menu3")},
        {"ClassRights_Reports2", classEntry(canLeadProjects, "menu2")},
        {"ClassRights_Reports3", classEntry(canLeadProjects, "menu3")},
        {"ClassRights_Report_KX", classEntry(canLeadProjects, "menu2")},
        {"Report_5", wordEntry(isStandAlone, 22)},
        {"Report_Week", wordEntry(canLeadProjects, 26)},
        {"Report_Controle", wordEntry(canLeadProjects, 31)},
        {"Report_Salary", wordEntry(canLeadProjects, 29)},
        {"Report_Invoice", wordEntry(canLeadProjects, 35)},
        {"InvoiceBase_Tagg",
         [](std::string_view arg) {
             if (!canLeadProjects()) return;
             outWrite("&nbsp;");
             printWord(wordArg(arg));
         }},
        {"Invoice_Tagg",
         [](std::string_view arg) {
             if (!isAdministrator()) return;
             outWrite("&nbsp;");
             printWord(wordArg(arg));
         }},
    };
}

// A missing menu page shows the shared line with its file name only.
void fillPanelTemplate(const std::string& fileName) { fillTemplate(fileName, panelMarkers()); }

// The right each rights marker of the menus stands for; an entry (row or
// tab) holding one the user lacks is left out of the report and
// administration menus.
bool lacksRight(std::string_view marker) {
    static const std::pair<std::string_view, bool (*)()> kRights[] = {
        {"ClassRights_ReportSA", isStandAlone},
        {"Report_5", isStandAlone},
        {"ClassRights_Admin2", isAdministrator},
        {"ClassRights_Admin3", isAdministrator},
        {"ClassRights_ReportAdm2", isAdministrator},
        {"ClassRights_ReportAdm3", isAdministrator},
        {"Invoice_Tagg", isAdministrator},
        {"ClassRights_PL", canLeadProjects},
        {"ClassRights_Reports2", canLeadProjects},
        {"ClassRights_Reports3", canLeadProjects},
        {"ClassRights_Report_KX", canLeadProjects},
        {"Report_Week", canLeadProjects},
        {"Report_Controle", canLeadProjects},
        {"Report_Salary", canLeadProjects},
        {"Report_Invoice", canLeadProjects},
        {"InvoiceBase_Tagg", canLeadProjects},
    };
    for (const auto& [name, has] : kRights)
        if (marker == name) return !has();
    return false;
}

void fillMenuPage(const std::string& fileName) { fillMenuTemplate(fileName, panelMarkers(), lacksRight); }

// Every page reads the frame set and today first.
void readPanel() {
    readFrameSet();
    getCurrentDate(panel().today);
}

int printMainMenu() {
    readPanel();
    fillPanelTemplate(panel().standAlone ? "Menu_SA.htm" : "Menu.htm");
    return 0;
}

int printPage5() {
    readPanel();
    fillPanelTemplate("Page5.htm");
    return 0;
}

int printReportMenu() {
    readPanel();
    FormCheck check;
    int reportType = check.integer("Reporttype", 0, INT_MAX, Need::Optional).value_or(1);
    if (!check.ok()) return answerBadRequest();
    if (panel().standAlone)
        fillMenuPage(canLeadProjects() ? strPrintf("reportlinks_%d_SA.htm", reportType) : "reportlinks_0_SA.htm");
    else
        fillMenuPage(strPrintf("reportlinks_%d_time.htm", reportType));
    return 0;
}

// The administration menu of the user's role; another role has none.
int printAdministrationMenu() {
    readPanel();
    FormCheck check;
    int page = check.integer("Page", 0, INT_MAX, Need::Optional).value_or(1);
    if (!check.ok()) return answerBadRequest();
    if (isAdministrator()) fillMenuPage(strPrintf("Nurv_Panel_Adm_Admin%d.htm", page));
    else if (canLeadProjects()) fillMenuPage("Nurv_Panel_Adm_Leader.htm");
    else if (sessionUser().User_Role == RoleMember) fillMenuPage("Nurv_Panel_Adm_Member.htm");
    return 0;
}

// The menus only read.
const ActionTable kActions("Action", {
    {"", Access::Read, Who::AnyUser, printMainMenu},
    {"Page5", Access::Read, Who::AnyUser, printPage5},
    {"Reports", Access::Read, Who::AnyUser, printReportMenu},
    {"Administration", Access::Read, Who::AnyUser, printAdministrationMenu},
});
}  // namespace

int main(int argc, char** argv) {
    return runCgi(argc, argv, [] { return runActions("Nurv_Panel", kActions); });
}
