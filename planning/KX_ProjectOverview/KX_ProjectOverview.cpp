// KX_ProjectOverview: one project's head, description, phases with their
// states and times, and members, read only.
#include <climits>

#include "Actions.h"
#include "FormRead.h"
#include "Html.h"
#include "KX_Global.h"

namespace {

// A phase's state as the tick picture of its row.
const char* stateMark(int state) {
    if (state == kFinished) return "checked";
    if (state == kStarted) return "partly_checked";
    return "unchecked";
}

int projectOverviewRequest() {
    FormCheck check;
    int projectId = check.integer("ProjectID", 0, INT_MAX, Need::Optional).value_or(0);
    if (!check.ok()) return answerBadRequest();
    // The loader reads every project for an id of 0 or less.
    std::vector<ProjectInfo> list;
    if (projectId > 0 && getProjectInfo({.projectId = projectId, .withTime = true}, list).failed()) {
        printRefusalDocument();
        return 0;
    }
    if (list.empty()) {
        fillTemplate("wrong.htm", {});
        return 0;
    }
    ProjectInfo& p = list.front();
    if (getProjectDescription(p.ProjectID, p.Description).failed() ||
        getPhaseInfo({.projectId = p.ProjectID, .stateCode = kStateNotInactive, .withTime = true}, p.phases)
            .failed() ||
        getMemberInfo({.projectId = p.ProjectID}, p.members).failed()) {
        printRefusalDocument();
        return 0;
    }
    const int timeFormat = sessionUser().TimeFormat;

    std::string phaseTemplate;
    auto printPhases = [&](std::string_view) {
        if (phaseTemplate.empty() && !loadTemplate("editproject_ex.htm", phaseTemplate)) return;
        for (const PhaseInfo& phase : p.phases) {
            MarkerTable row = {
                {"ProjectID", [&](std::string_view) { outPrintf("%d", phase.ProjectID); }},
                {"PhaseID", [&](std::string_view) { outPrintf("%d", phase.PhaseID); }},
                {"Phase", [&](std::string_view) { printHtml(phase.name); }},
                {"State", [&](std::string_view) { outHtml(htmlf("?", stateMark(phase.State))); }},
                {"PlannedTime", [&](std::string_view) { printTimeValue(phase.PlannedTime, timeFormat); }},
                {"RealTime", [&](std::string_view) { printTimeValue(phase.RegTime, timeFormat); }},
            };
            fillTemplateText(phaseTemplate, row);
        }
    };
    MarkerTable page = {
        {"ProjectTitle", [&](std::string_view) { printHtml(p.Project_Title); }},
        {"ProjectID", [&](std::string_view) { outPrintf("%d", p.ProjectID); }},
        {"ProjectDescription",
         [&](std::string_view) {
             // Each line break of the text shows as one.
             outHtml(htmlLines(p.Description));
         }},
        {"PlannedTime", [&](std::string_view) { printTimeValue(p.PlannedTime, timeFormat); }},
        {"RealTime", [&](std::string_view) { printTimeValue(p.RegTime, timeFormat); }},
        {"ProjectLeader_FName", [&](std::string_view) { printHtml(p.User_FName); }},
        {"ProjectLeader_LName", [&](std::string_view) { printHtml(p.User_LName); }},
        {"ProjectType", [&](std::string_view) { printHtml(p.ProjectTypeName); }},
        {"PhaseList", printPhases},
        {"ProjectStart", [&](std::string_view) { printDate(p.ProjectStart); }},
        {"ProjectEnd", [&](std::string_view) { printDate(p.ProjectEnd); }},
        {"ProjectMembers",
         [&](std::string_view) {
             for (const MemberInfo& m : p.members) {
                 printHtml(m.User_LName);
                 outWrite(" ");
                 printHtml(m.User_FName);
                 outWrite("<br>");
             }
         }},
        {"CustomerID", [&](std::string_view) { outPrintf("%d", p.CustomerID); }},
    };
    fillTemplate("editproject.htm", page);
    return 0;
}

// The overview only reads.
const ActionTable kActions("", {{"", Access::Read, Who::AnyUser, projectOverviewRequest}});

}  // namespace

int main(int argc, char** argv) {
    return runCgi(argc, argv, [] { return runActions("KX_ProjectOverview", kActions); });
}
