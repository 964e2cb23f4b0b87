// KX_StructureBuild: a project's phases and parts with tick boxes and order
// fields. An unticked phase or part leaves the project with everything under
// it (parts, assignments, plan rows and members); ticked ones take their
// posted order. The save is one transaction of a fixed number of statements.
#include <map>

#include "KX_Global.h"

namespace {

struct BuildRequest {
    int projectId = 0, phaseId = 0;
    std::string errorHtml;
    bool hidden = false;  // not the user's project: the page holds only the refusal
    ProjectInfo project;
    std::vector<PhaseInfo> phases;
};

struct StructureChange {
    Sql keptParts, keptPhases;  // (phase, part, order) / (phase, order)
    Sql droppedParts;           // (phase, part)
    std::vector<int> droppedPhases;
    bool dropsAnything() const { return !droppedParts.empty() || !droppedPhases.empty(); }
};

void appendRow(Sql& list, const Sql& row) {
    if (!list.empty()) list.append(", ");
    list += row;
}

bool fieldGiven(const std::string& name) { return findFormEntry(name) != nullptr; }

// The posted ticks and orders; phase ids that are not numbers are skipped.
StructureChange readChange(BuildRequest& req) {
    StructureChange c;
    std::vector<std::string> phaseValues;
    getFormStringMultiple("PhaseID", phaseValues);
    if (phaseValues.size() > 1) req.phaseId = 0;
    for (const std::string& pv : phaseValues) {
        int phase = std::atoi(pv.c_str());
        if (phase <= 0) continue;
        std::string p = std::to_string(phase);
        std::vector<std::string> partValues;
        getFormStringMultiple("PartID#" + p, partValues);
        for (const std::string& qv : partValues) {
            int part = std::atoi(qv.c_str());
            if (part <= 0) continue;
            std::string key = p + "#" + std::to_string(part);
            if (fieldGiven("PartID#" + key)) {
                int order = 0;
                getFormInteger("Part_Order#" + key, order, 0);
                appendRow(c.keptParts, sqlf("(?, ?, ?)", phase, part, order));
            } else {
                appendRow(c.droppedParts, sqlf("(?, ?)", phase, part));
            }
        }
        if (fieldGiven("PhaseID#" + p)) {
            int order = 0;
            getFormInteger("Phase_Order#" + p, order, 0);
            appendRow(c.keptPhases, sqlf("(?, ?)", phase, order));
        } else {
            c.droppedPhases.push_back(phase);
            req.phaseId = 0;
        }
    }
    return c;
}

// The part rows that leave: those unticked and all parts of unticked phases.
Sql droppedPartRows(const StructureChange& c) {
    Sql s = sqlf("(PhaseID IN (?)", sqlJoinNumbers(c.droppedPhases));
    if (!c.droppedParts.empty()) s.append(" OR (PhaseID, PartID) IN (VALUES ?)", c.droppedParts);
    s.append(")");
    return s;
}

bool applyChange(int projectId, const StructureChange& c) {
    if (c.dropsAnything()) {
        Sql rows = droppedPartRows(c);
        // The users who lose plan rows or assignments, and the project, get a
        // new plan stamp: a planning page loaded before cannot save over this.
        Sql users = sqlf("SELECT UserName FROM KX_Project_Phase_Part_Members WHERE ProjectID = ? AND ? "
                         "UNION SELECT UserName FROM KX_PlannedTime WHERE ProjectID = ? AND ?",
                         projectId, rows, projectId, rows);
        if (advancePlanStamps(projectId, users) < 0) return false;
        for (const char* table : {"KX_PlannedTime", "KX_Project_Phase_Part_Members", "KX_Project_Phase_Part"})
            if (dbExec(sqlf("DELETE FROM ? WHERE ProjectID = ? AND ?", sqlIdent(table), projectId, rows)) < 0)
                return false;
        if (!c.droppedPhases.empty())
            for (const char* table : {"KX_Project_Phase_Members", "KX_Project_Phase"})
                if (dbExec(sqlf("DELETE FROM ? WHERE ProjectID = ? AND PhaseID IN (?)", sqlIdent(table), projectId,
                                sqlJoinNumbers(c.droppedPhases))) < 0)
                    return false;
    }
    if (!c.keptParts.empty() &&
        dbExec(sqlf("UPDATE KX_Project_Phase_Part t SET Part_Order = v.o FROM (VALUES ?) AS v(phase, part, o) "
                    "WHERE t.ProjectID = ? AND t.PhaseID = v.phase AND t.PartID = v.part",
                    c.keptParts, projectId)) < 0)
        return false;
    if (!c.keptPhases.empty() &&
        dbExec(sqlf("UPDATE KX_Project_Phase t SET Phase_Order = v.o FROM (VALUES ?) AS v(phase, o) "
                    "WHERE t.ProjectID = ? AND t.PhaseID = v.phase",
                    c.keptPhases, projectId)) < 0)
        return false;
    return true;
}

// False when the save was refused or failed (errorHtml says so).
bool saveProjectStructure(BuildRequest& req) {
    if (!isProjectLeaderOrAdmin(req.projectId)) {
        req.errorHtml = getWord(kRefusalWord);
        return false;
    }
    StructureChange c = readChange(req);
    DbTransaction tx;
    if (!tx.started() || !applyChange(req.projectId, c) || tx.commit() != 0) {
        req.errorHtml = getWord(kRefusalWord);
        return false;
    }
    touchLastProject(req.projectId);
    return true;
}

void loadStructure(BuildRequest& req) {
    std::vector<ProjectInfo> projects =
        getProjectInfo(req.projectId, 0, 0, 0, 0, "", 0, "", 0, true, 0, 0, false, "", "");
    if (!projects.empty()) req.project = std::move(projects.front());
    req.phases = getPhaseInfo(req.projectId, req.phaseId, 2, 0, true, 0, 0, "", "");
    std::vector<PartInfo> parts = getPartInfo(req.projectId, req.phaseId, 0, 2, 0, true, 0, 0, "", "");
    std::map<int, PhaseInfo*> byId;
    for (PhaseInfo& ph : req.phases) byId[ph.PhaseID] = &ph;
    for (PartInfo& p : parts)
        if (auto it = byId.find(p.PhaseID); it != byId.end()) it->second->parts.push_back(std::move(p));
}

void printMinutes(int minutes, std::string_view arg) {
    printTimeValue(minutes, std::atoi(std::string(arg).c_str()) & sessionUser().TimeFormat);
}

void printPhaseList(const BuildRequest& req) {
    std::string phaseRow, partRow;
    loadTemplate("createstructure_phases_ex.htm", phaseRow);
    loadTemplate("createstructure_parts_ex.htm", partRow);
    for (const PhaseInfo& ph : req.phases) {
        auto printParts = [&](std::string_view) {
            int lineNo = 0;
            for (const PartInfo& pt : ph.parts) {
                lineNo = lineNo == 1 ? 2 : 1;
                MarkerTable m = {
                    {"LineNo", [&](std::string_view) { outPrintf("%d", lineNo); }},
                    {"PartName", [&](std::string_view) { printHtml(pt.name); }},
                    {"PhaseID", [&](std::string_view) { outPrintf("%d", pt.PhaseID); }},
                    {"ProjectID", [&](std::string_view) { outPrintf("%d", req.projectId); }},
                    {"PartID", [&](std::string_view) { outPrintf("%d", pt.PartID); }},
                    {"Part_Order", [&](std::string_view) { outPrintf("%d", pt.Part_Order); }},
                    {"Part_Responsible_UserName", [&](std::string_view) { printHtml(pt.Responsible_UserName); }},
                    {"Part_StartDate", [&](std::string_view) { outWrite(tmDateText(pt.StartDate)); }},
                    {"Part_EndDate", [&](std::string_view) { outWrite(tmDateText(pt.EndDate)); }},
                    {"Part_PlannedTime", [&](std::string_view a) { printMinutes(pt.PlannedTime, a); }},
                    {"Part_RealTime", [&](std::string_view a) { printMinutes(pt.RegTime, a); }},
                };
                fillTemplateText(partRow, m);
            }
        };
        MarkerTable m = {
            {"PhaseName", [&](std::string_view) { printHtml(ph.name); }},
            {"PhaseID", [&](std::string_view) { outPrintf("%d", ph.PhaseID); }},
            {"PartList", printParts},
            {"ProjectID", [&](std::string_view) { outPrintf("%d", req.projectId); }},
            {"PlannedTime", [&](std::string_view a) { printMinutes(ph.PlannedTime, a); }},
            {"RealTime", [&](std::string_view a) { printMinutes(ph.RegTime, a); }},
            {"Phase_Order", [&](std::string_view) { outPrintf("%d", ph.Phase_Order); }},
            {"Responsible_UserName", [&](std::string_view) { printHtml(ph.Responsible_UserName); }},
            {"StartDate", [&](std::string_view) { outWrite(tmDateText(ph.StartDate)); }},
            {"EndDate", [&](std::string_view) { outWrite(tmDateText(ph.EndDate)); }},
        };
        fillTemplateText(phaseRow, m);
    }
}

void showStructurePage(BuildRequest& req) {
    // Only the administrator, the leader and the members see the project.
    req.hidden = !maySeeProject(req.projectId);
    if (req.hidden) req.errorHtml = getWord(kRefusalWord);
    else loadStructure(req);
    std::string newProject;
    bool isNew = getFormString("New_Project", newProject, 20) != FORM_MISSING;
    int bodyTop = 0;
    getFormInteger("BodyTop", bodyTop, 0);
    const ProjectInfo& p = req.project;
    MarkerTable m = {
        {"ErrorMsg",
         [&](std::string_view) {
             if (!req.errorHtml.empty()) outWrite("<p class=\"error\">" + req.errorHtml + "</p>\n");
         }},
        {"PhaseList", [&](std::string_view) { printPhaseList(req); }},
        {"Project_StartDate", [&](std::string_view) { if (!req.hidden) outWrite(tmDateText(p.ProjectStart)); }},
        {"Project_EndDate", [&](std::string_view) { if (!req.hidden) outWrite(tmDateText(p.ProjectEnd)); }},
        {"ProjectID", [&](std::string_view) { outPrintf("%d", req.projectId); }},
        {"CustomerID", [&](std::string_view) { outPrintf("%d", p.CustomerID); }},
        {"ProjectTypeID", [&](std::string_view) { outPrintf("%d", p.ProjectType); }},
        {"PhaseID", [&](std::string_view) { outPrintf("%d", req.phaseId); }},
        {"ProjectTitle", [&](std::string_view) { printHtml(p.Project_Title); }},
        {"Phase_Order",
         [&](std::string_view) { outPrintf("%d", req.phases.empty() ? 0 : req.phases.front().Phase_Order); }},
        {"All_Phases", [&](std::string_view) { outWrite(req.phaseId == 0 ? "All_Phases" : ""); }},
        {"New_Project", [&](std::string_view) { outWrite(isNew ? "true" : "false"); }},
        {"BodyTop", [&](std::string_view) { outPrintf("%d", bodyTop); }},
    };
    fillTemplate("updatestructure.htm", m);
}

const RequestKinds kRequests = {{{"Action", {""}, {"addParts", "saveStructure"}}}};

int structureBuildRequest() {
    BuildRequest req;
    std::string action;
    getFormInteger("ProjectID", req.projectId, 0);
    getFormInteger("PhaseID", req.phaseId, 0);
    if (req.phaseId < 0) req.phaseId = 0;
    getFormString("Action", action, 100);
    if (action == "addParts" || action == "saveStructure") {
        bool saved = saveProjectStructure(req);
        if (saved && action == "addParts") {
            printLocation(strPrintf("KX_StructureAdd.exe?ProjectID=%d", req.projectId));
            return 0;
        }
    }
    printContentType("text/html");
    showStructurePage(req);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    return runCgi(argc, argv, [] {
        RequestOptions o;
        o.ownHeader = true;
        return runRequest("KX_StructureBuild", kRequests, structureBuildRequest, o);
    });
}
