// KX_BrowseStages: the phase navigation of one project (a link per active
// phase) and, with automatic titles, a link to the project's folder on the
// file server.
#include "Actions.h"
#include "Html.h"
#include "KX_Global.h"

namespace {

struct PhaseLink {
    int phaseId = 0;
    std::string name;
};

struct Stages {
    int projectId = 0;
    std::string imageName;
    std::vector<PhaseLink> phases;
};
// The request's state (one per request: a worker serves many).
Stages& stages() { return requestLocal<Stages>(); }

void loadPhases() {
    DbResult result = dbQuery(sqlf("SELECT a.PhaseID, a.? FROM KX_Phase a, KX_Project_Phase b WHERE a.PhaseID = b.PhaseID "
                              "AND b.ProjectID = ? AND b.State > 0 ORDER BY b.Phase_Order",
                              languageColumn(), stages().projectId),
                         [](const DbRow& row) { stages().phases.push_back({row.integer(1), row.text(2, 100)}); });
    if (!result.done()) printFailure();
}

// One row template per phase.
void printPhaseRows(const char* rowTemplate) {
    std::string text;
    if (!loadTemplate(rowTemplate, text)) return;
    for (const PhaseLink& phase : stages().phases) {
        std::string name = phase.name;
        truncateText(name, 40);
        MarkerTable row = {
            {"ProjectID", [](std::string_view) { outPrintf("%d", stages().projectId); }},
            {"PhaseID", [&phase](std::string_view) { outPrintf("%d", phase.phaseId); }},
            {"PhaseName", [&name](std::string_view) { printHtml(name); }},
        };
        fillTemplateText(text, row);
    }
}

void printProjectPath() {
    std::string autoTitle;
    getSetting("AutoTitle_on", autoTitle);
    if (autoTitle != "1") return;
    std::string title, path;
    DbResult read = dbQuery(sqlf("SELECT Project_Title, ProjectPath FROM KX_Project WHERE ProjectID = ?", stages().projectId),
            [&](const DbRow& row) {
                title = row.text(1, 159);
                path = row.text(2, 259);
            });
    // No link to a folder that could not be read.
    if (read.failed()) {
        outHtml(htmlf("<tr><td></td>\n<td class=\"menu3\">?</td></tr>\n", failureText(kRefusalWord)));
        return;
    }
    // The word is the page's own markup.
    outHtml(htmlf("<tr><td><img src=\"../images/gra_prick.gif\" name=\"-5\"></td>\n<td class=\"menu3\">\n"
                  "<a class=\"menu3\" href=\"FILE://?\" target=\"?\">\n&nbsp;?</a>\n</td></tr>\n",
                  path, title, trustedHtml(getWord(6))));
}

int stagesMain() {
    FormCheck check;
    stages().projectId = check.integer("ProjectID", 0, INT_MAX, Need::Optional).value_or(0);
    if (!check.ok()) return answerBadRequest();
    if (getFormString("ImageName", stages().imageName, 21) >= FORM_EMPTY) stages().imageName.assign(1, '0');
    std::string flag;
    bool projectAdm = getFormString("ProjectAdm", flag, 21) != FORM_MISSING;

    loadPhases();
    MarkerTable markers = {
        {"Phases", [](std::string_view) { printPhaseRows("nav_phases_ex.htm"); }},
        {"UpdatePhases", [](std::string_view) { printPhaseRows("nav_phases_update_ex.htm"); }},
        {"ProjectID", [](std::string_view) { outPrintf("%d", stages().projectId); }},
        // Printed into a script string inside an attribute.
        {"ImageName", [](std::string_view) { outHtml(htmlf("?", scriptQuote(stages().imageName))); }},
        {"ProjectPath", [](std::string_view) { printProjectPath(); }},
    };
    fillTemplate(projectAdm ? "nav_projectadm_project.htm" : "nav_phases.htm", markers);
    return 0;
}

// Every page here only reads.
const ActionTable kActions{"", {{"", Access::Read, Who::AnyUser, stagesMain}}};
}  // namespace

int main(int argc, char** argv) {
    return runCgi(argc, argv, [] { return runActions("KX_BrowseStages", kActions); });
}
