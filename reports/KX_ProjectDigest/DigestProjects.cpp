// KX_ProjectDigest: the project, phase and part loops of the report page.
#include <algorithm>
#include <map>

#include "Digest.h"
#include "ReportFile.h"

namespace {
// Loads one project, one customer's or one result unit's projects (key given),
// or all projects that any key could name (key empty), with time and extras.
std::vector<ProjectInfo> loadProjects(const DigestRequest& r, const std::string& key) {
    int id = 0, customer = 0;
    std::string unit;
    if (!key.empty()) {
        if (r.UsersChoice == 3) unit = key;
        else if (r.UsersChoice == 2) customer = std::atoi(key.c_str());
        else id = std::atoi(key.c_str());
        // A key of 0 or below would name every project: it names none.
        if ((r.UsersChoice != 3 && id <= 0 && customer <= 0) || (r.UsersChoice == 3 && unit.empty())) return {};
    }
    return getProjectInfo(id, stateCodeOfStatus(r.ProjStatus), 0, 0, customer, unit, r.member ? 1 : 0,
                          sessionUser().UserName, 0, true, 0, kRateProject, false, "", "");
}

bool matches(const DigestRequest& r, const ProjectInfo& p, const std::string& key) {
    if (r.UsersChoice == 3) return p.ResultUnit == key;
    int value = std::atoi(key.c_str());
    return r.UsersChoice == 2 ? p.CustomerID == value : p.ProjectID == value;
}

void printProject(DigestRequest& r, const ProjectInfo& p) {
    r.project = &p;
    r.projectSum = 0;
    MarkerTable t = pageMarkers(r);
    fillTemplate("report_project_ex.htm", t);
    r.project = nullptr;
}

// The time-row sub-template's markers.
MarkerTable rowMarkers(DigestRequest& r) {
    return {
        {"Datum",
         [&r](std::string_view) {
             std::string d = tmDateText(r.row->RegDate);
             outWrite(d);
             exportPrintf("\n%s", d.c_str());
         }},
        {"User",
         [&r](std::string_view) {
             printHtml(r.row->User_FName + " " + r.row->User_LName);
             exportPrintf("\t");
             exportText(r.row->User_FName + " " + r.row->User_LName);
         }},
        {"Comment",
         [&r](std::string_view) {
             printHtml(r.row->Comments);
             exportPrintf("\t");
             exportText(r.row->Comments);
         }},
        {"Time",
         [&r](std::string_view) {
             printHtml(pageTime(r.row->RegTime));
             exportPrintf("\t%.2f", hours(r.row->RegTime));
         }},
    };
}

MarkerTable partMarkers(DigestRequest& r) {
    return {
        {"PartName",
         [&r](std::string_view) {
             printHtml(r.part->name);
             exportPrintf("\n");
             exportText(r.part->name);
         }},
        {"PartTime", [&r](std::string_view) { if (r.UsedTime == 1) printHtml(pageTime(r.partSum)); }},
    };
}
}  // namespace

// Many keys are loaded in one pass over all projects and printed in the
// order posted; a few keys are loaded one by one.
void printProjects(DigestRequest& r) {
    if (r.UsersChoice < 0 || r.UsersChoice > 3) return;
    if (r.UsersChoice == 2 || r.UsersChoice == 3) r.ProjectID = 0;
    if (r.UsersChoice != 2) r.CustomerID = 0;
    if (r.UsersChoice != 3) r.ResultUnit.clear();
    constexpr size_t kOneByOne = 3;
    if (r.posted.size() <= kOneByOne) {
        for (const std::string& key : r.posted) {
            if (r.UsersChoice == 2) r.CustomerID = std::atoi(key.c_str());
            if (r.UsersChoice == 3) r.ResultUnit = key;
            std::vector<ProjectInfo> list = loadProjects(r, key);
            for (const ProjectInfo& p : list) printProject(r, p);
        }
        return;
    }
    std::vector<ProjectInfo> all = loadProjects(r, "");
    for (const std::string& key : r.posted) {
        if (r.UsersChoice == 2) r.CustomerID = std::atoi(key.c_str());
        if (r.UsersChoice == 3) r.ResultUnit = key;
        for (const ProjectInfo& p : all)
            if (matches(r, p, key)) printProject(r, p);
    }
}

void printPhases(DigestRequest& r) {
    if (!r.project) return;
    const ProjectInfo& p = *r.project;
    std::vector<PhaseInfo> phases = getPhaseInfo(p.ProjectID, 0, 0, 0, true, 0, 0, "", "");
    // The parts and time rows of the whole project, in one statement each.
    r.parts = getPartInfo(p.ProjectID, 0, 0, 0, 0, false, 0, 0, "", "");
    r.rows = getTimeRows(p.ProjectID, 0, 0, r.DateFrom, r.DateTo, r.UserName);
    if (!loadTemplate("report_project_phase.htm", r.phaseBuffer)) return;
    MarkerTable t = phaseMarkers(r);
    for (const PhaseInfo& phase : phases) {
        r.phase = &phase;
        r.phaseSum = 0;
        fillTemplateText(r.phaseBuffer, t);
    }
    r.phase = nullptr;
    r.parts.clear();
    r.rows.clear();
}

void printParts(DigestRequest& r) {
    if (!r.phase) return;
    const int phaseId = r.phase->PhaseID;
    if (!loadTemplate("report_project_parts.htm", r.partBuffer)) return;
    MarkerTable partTable = partMarkers(r);
    MarkerTable rowTable = rowMarkers(r);
    bool rowTemplate = false;
    for (const PartInfo& part : r.parts) {
        if (part.PhaseID != phaseId) continue;
        r.part = &part;
        auto first = std::find_if(r.rows.begin(), r.rows.end(), [&](const TimeRow& t) {
            return t.PhaseID == phaseId && t.PartID == part.PartID;
        });
        auto last = std::find_if(first, r.rows.end(), [&](const TimeRow& t) {
            return t.PhaseID != phaseId || t.PartID != part.PartID;
        });
        r.partSum = 0;
        for (auto it = first; it != last; ++it) {
            r.partSum += it->RegTime;
            r.phaseSum += it->RegTime;
            r.projectSum += it->RegTime;
        }
        fillTemplateText(r.partBuffer, partTable);
        if (r.ActivityTime) {
            if (!rowTemplate && !loadTemplate("report_project_parts_ex.htm", r.rowBuffer)) continue;
            rowTemplate = true;
            for (auto it = first; it != last; ++it) {
                r.row = &*it;
                fillTemplateText(r.rowBuffer, rowTable);
            }
            r.row = nullptr;
        }
    }
    r.part = nullptr;
}
