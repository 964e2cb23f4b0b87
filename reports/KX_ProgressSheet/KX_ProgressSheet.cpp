// KX_ProgressSheet: the project status report. A selection page, a list of
// projects to pick from, and one project's phases and parts with their
// states, responsible users, planned, registered and remaining time and
// extras. A member (User_Role 3 or higher) lists and sees only his projects.
#include <climits>

#include "Actions.h"
#include "FormFaults.h"
#include "Html.h"
#include "KX_Global.h"
#include "ProjectTree.h"

namespace {
// Words: the page's error word, the no-project line and the labels of the
// fields.
constexpr unsigned kSelectionFault = 21, kNoProject = 20;
const FieldLabels kLabels = {{"ProjectID", 5}, {"CustomerID", 3}, {"ResultUnitID", 4}};

struct ProgressRequest {
    int ProjectID = 0, CustomerID = 0;
    std::string ResultUnitID;
    bool member = false;
    std::vector<ProjectInfo> projects;
    std::vector<PhaseInfo> phases;
    std::vector<PartInfo> parts;
    const ProjectInfo* project = nullptr;
    const PhaseInfo* phase = nullptr;
    const PartInfo* part = nullptr;
    std::string phaseBuffer, partBuffer;
};

void printTime(int minutes) { printTimeValue(minutes, sessionUser().TimeFormat); }

void printStateImage(int state) {
    static const char* const images[] = {"../images/checkbox_unchecked.gif", "../images/checkbox_partly_checked.gif",
                                         "../images/checkbox_checked.gif"};
    if (state < kNotStarted || state > kFinished) return;
    outHtml(htmlf("<img width=\"20\" height=\"20\" src=\"?\">", images[state - kNotStarted]));
}

void printName(const std::string& first, const std::string& last) { printHtml(first + " " + last); }

void printProjectRows(const ProgressRequest& r) {
    if (r.projects.empty()) {
        outWrite("<tr><td colspan=\"5\">");
        printWord(kNoProject);
        outWrite("</td></tr>\n");
        return;
    }
    int line = 1;
    for (const ProjectInfo& p : r.projects) {
        outPrintf("<tr class=\"listLine%d\"> \n", line);
        outPrintf("<td valign=\"top\">%d</td> \n", p.ProjectID);
        outPrintf("<td valign=\"top\"><a href=\"javascript:void(0)\" onClick=\"return showProject('%d')\">", p.ProjectID);
        printHtml(p.Project_Title);
        outWrite("</a></td> \n ");
        outWrite("<td valign=\"top\">");
        printHtml(p.Company);
        outWrite("</td>\n<td valign=\"top\">");
        printHtml(p.ResultUnitName);
        outWrite("</td>\n<td valign=\"top\" nowrap>");
        printHtml(p.StateName);
        outWrite("</td> \n</tr> \n ");
        line = line == 1 ? 2 : 1;
    }
}

MarkerTable partMarkers(ProgressRequest& r) {
    return {
        {"Part_Material", [&r](std::string_view) { outPrintf("%.2f", r.part->ExtraPrice); }},
        {"Part_State", [&r](std::string_view) { printStateImage(r.part->State); }},
        {"PartName", [&r](std::string_view) { printHtml(r.part->name); }},
        {"Part_Resp_User", [&r](std::string_view) { printName(r.part->User_FName, r.part->User_LName); }},
        {"Part_PlannedTime", [&r](std::string_view) { printTime(r.part->PlannedTime); }},
        {"Part_RealTime", [&r](std::string_view) { printTime(r.part->RegTime); }},
        {"Part_RemainingTime", [&r](std::string_view) { printTime(r.part->PlannedTime - r.part->RegTime); }},
    };
}

void printParts(ProgressRequest& r) {
    if (!loadTemplate("report_status_part_ex.htm", r.partBuffer)) return;
    MarkerTable t = partMarkers(r);
    for (const PartInfo& part : r.parts) {
        if (part.PhaseID != r.phase->PhaseID) continue;
        r.part = &part;
        fillTemplateText(r.partBuffer, t);
    }
    r.part = nullptr;
}

// The phase sub-template has no words: Tagg prints nothing there.
MarkerTable phaseMarkers(ProgressRequest& r) {
    return {
        {"Tagg", nullptr},
        {"Phase_Material", [&r](std::string_view) { outPrintf("%.2f", r.phase->ExtraPrice); }},
        {"Phase", [&r](std::string_view) { printHtml(r.phase->name); }},
        {"Resp_User", [&r](std::string_view) { printName(r.phase->User_FName, r.phase->User_LName); }},
        {"PlannedTime", [&r](std::string_view) { printTime(r.phase->PlannedTime); }},
        {"RealTime", [&r](std::string_view) { printTime(r.phase->RegTime); }},
        {"RemainingTime", [&r](std::string_view) { printTime(r.phase->PlannedTime - r.phase->RegTime); }},
        {"Phase_State", [&r](std::string_view) { printStateImage(r.phase->State); }},
        {"Parts", [&r](std::string_view) { printParts(r); }},
    };
}

void printPhases(ProgressRequest& r) {
    if (!r.project || !loadTemplate("report_status_ex.htm", r.phaseBuffer)) return;
    MarkerTable t = phaseMarkers(r);
    for (const PhaseInfo& phase : r.phases) {
        r.phase = &phase;
        fillTemplateText(r.phaseBuffer, t);
    }
    r.phase = nullptr;
}

ProjectOrder titleOrder() {
    const ProjectOrder order = usersProjectOrder();
    return order == kOrderById || order == kOrderLastEditedFirst ? order : kOrderByTitle;
}

MarkerTable pageMarkers(ProgressRequest& r) {
    auto project = [&r](auto print) {
        return [&r, print](std::string_view) {
            if (r.project) print(*r.project);
        };
    };
    return {
        {"Customer_Options", [&r](std::string_view) { printCompanyOptions(r.CustomerID, 25); }},
        {"ResultUnit_Options", [&r](std::string_view) { printResultUnitOptions(r.ResultUnitID, 25, false); }},
        {"ProjectID", [&r](std::string_view) { outPrintf("%d", r.ProjectID); }},
        {"CustomerID", [&r](std::string_view) { outPrintf("%d", r.CustomerID); }},
        {"ResultUnitID", [&r](std::string_view) { printHtml(r.ResultUnitID); }},
        {"Project_Options",
         [&r](std::string_view) {
             printProjectOptions({.allFor = kAllForLeaders, .rights = kMemberProjects, .order = titleOrder(),
                                  .selectedProjectId = r.ProjectID, .maximum = 25});
         }},
        {"PrintProjects", [&r](std::string_view) { printProjectRows(r); }},
        {"Project_Material", project([](const ProjectInfo& p) { outPrintf("%.2f", p.ExtraPrice); })},
        {"Project_PlannedTime", project([](const ProjectInfo& p) { printTime(p.PlannedTime); })},
        {"Project_RealTime", project([](const ProjectInfo& p) { printTime(p.RegTime); })},
        {"Project_RemainingTime", project([](const ProjectInfo& p) { printTime(p.PlannedTime - p.RegTime); })},
        {"ProjectNumber", project([](const ProjectInfo& p) { outPrintf("%d", p.ProjectID); })},
        {"ProjectTitle", project([](const ProjectInfo& p) { printHtml(p.Project_Title); })},
        {"ProjectLeader_FName", project([](const ProjectInfo& p) { printHtml(p.User_FName); })},
        {"ProjectLeader_LName", project([](const ProjectInfo& p) { printHtml(p.User_LName); })},
        {"CustomerCompany", project([](const ProjectInfo& p) { printHtml(p.Company); })},
        {"Phases", [&r](std::string_view) { printPhases(r); }},
    };
}

// The selection page again with a notice on top: what was wrong with the
// selection, or the no-project line.
void answerSelection(ProgressRequest& r, const Html& notice) {
    setPageNotice(notice);
    r.projects.clear();
    r.project = nullptr;
    fillTemplate("searchpage_report_status.htm", pageMarkers(r));
}

// Reads the request strictly (a value that cannot be read is a fault,
// never a default); false, with the selection page and what was wrong on
// top, when a field cannot be read.
bool readRequest(ProgressRequest& r) {
    r.member = !canLeadProjects();
    FormCheck check;
    r.ProjectID = check.integer("ProjectID", 0, INT_MAX, Need::Optional).value_or(0);
    r.CustomerID = check.integer("CustomerID", 0, INT_MAX, Need::Optional).value_or(0);
    r.ResultUnitID = check.text("ResultUnitID", 8, Need::Optional).value_or("");
    if (check.ok()) return true;
    answerSelection(r, htmlf("<p class=\"error\">?</p>\n", formFaultText(check, kSelectionFault, kLabels)));
    return false;
}

ProjectRights rightsOf(const ProgressRequest& r) { return r.member ? kMemberProjects : kAllProjects; }

// The ToDo values.
enum ProgressToDo : int { kToDoSelection = 0, kToDoProjects = 1, kToDoProject = 2 };

// ToDo 0: the selection page.
int showSelection() {
    ProgressRequest r;
    if (!readRequest(r)) return 0;
    MarkerTable markers = pageMarkers(r);
    fillTemplate("searchpage_report_status.htm", markers);
    return 0;
}

// ToDo 1: the projects of the selection.
int showProjectList() {
    ProgressRequest r;
    if (!readRequest(r)) return 0;
    if (getProjectInfo({.projectId = r.ProjectID, .customerId = r.CustomerID, .resultUnit = r.ResultUnitID,
                        .rightsKind = rightsOf(r), .userName = sessionUser().UserName},
                       r.projects)
            .failed()) {
        printRefusalDocument();
        return 0;
    }
    MarkerTable markers = pageMarkers(r);
    fillTemplate("report_status_project_list.htm", markers);
    return 0;
}

// ToDo 2: one project's report.
int showProject() {
    ProgressRequest r;
    if (!readRequest(r)) return 0;
    // A key of 0 names no project; an unknown project or one the user
    // may not see answers the no-project line.
    if (r.ProjectID > 0 &&
        getProjectInfo({.projectId = r.ProjectID, .rightsKind = rightsOf(r), .userName = sessionUser().UserName},
                       r.projects)
            .failed()) {
        printRefusalDocument();
        return 0;
    }
    if (r.projects.empty()) {
        answerSelection(r, htmlf("<p>?</p>\n", getWord(kNoProject)));
        return 0;
    }
    r.project = &r.projects.front();
    // The structure, then the figures of every level from the project's rows read once.
    const LevelQuery level{.projectId = r.ProjectID};
    if (getPhaseInfo(level, r.phases).failed() || getPartInfo(level, r.parts).failed() ||
        addProjectTreeSums(kRateProject, r.projects.front(), r.phases, r.parts).failed()) {
        printRefusalDocument();
        return 0;
    }
    MarkerTable markers = pageMarkers(r);
    fillTemplate("report_status.htm", markers);
    return 0;
}

// Every page only reads; a member sees only his projects.
const ActionTable kActions("ToDo", {
    {"", Access::Read, Who::AnyUser, showSelection},
    {codeText(kToDoSelection), Access::Read, Who::AnyUser, showSelection},
    {codeText(kToDoProjects), Access::Read, Who::AnyUser, showProjectList},
    {codeText(kToDoProject), Access::Read, Who::AnyUser, showProject},
});
}  // namespace

int main(int argc, char** argv) {
    return runCgi(argc, argv, [] { return runActions("KX_ProgressSheet", kActions); });
}
