// KX_WeekSheet: the time-plan report of running projects. For a period the
// chosen unfinished projects, their unfinished phases and their parts with
// state, dates, days left and remaining time, on the page and in an export
// file. A member (User_Role 3 or higher) is shown and offered only his
// projects.
#include <algorithm>
#include <climits>
#include <ctime>
#include <map>
#include <tuple>

#include "ExportDecimals.h"
#include "FormFaults.h"
#include "KX_Global.h"
#include "LoadersSql.h"
#include "ReportFile.h"

namespace {
struct WeekRequest {
    std::string DateFrom, DateTo;
    std::int64_t from = 0, to = 0;  // day values; 0 = open side
    std::int64_t now = 0;           // the local wall clock read as a day value
    std::vector<int> projectIds;
    int ProjectType = 0, ProjectSelection = 0;
    bool member = false;
    int shown = 0;  // projects shown so far
    int lineNo = 1;
    const ProjectInfo* project = nullptr;
    const PhaseInfo* phase = nullptr;
    const PartInfo* part = nullptr;
    // The unfinished phases (by ProjectID, Phase_Order) and the parts (by
    // ProjectID, PhaseID, Part_Order) of every project shown, loaded once.
    std::vector<PhaseInfo> phases;
    std::vector<PartInfo> parts;
    std::string projectBuffer, phaseBuffer, partBuffer;
};

// The page's error word and the labels of its fields.
constexpr unsigned kSelectionFault = 25;
const FieldLabels kLabels = {{"DateFrom", 26}, {"DateTo", 27}, {"ProjectSelection", 6}, {"ProjectID", 6},
                             {"ProjectType", 7}};

// Reads the selection strictly: a value that cannot be read is a fault,
// never a default. The dates as sent are kept for the page.
void readFields(WeekRequest& r, FormCheck& check) {
    r.ProjectType = check.integer("ProjectType", 0, INT_MAX, Need::Optional).value_or(0);
    r.ProjectSelection = check.integer("ProjectSelection", 0, 3, Need::Optional).value_or(0);
    for (const FormEntry* e = findFirstEntry("ProjectID"); e; e = findNextEntry()) {
        long long id = 0;
        FieldState state = parseWhole(e->value, 1, INT_MAX, id);
        if (state == FieldState::Good) r.projectIds.push_back(static_cast<int>(id));
        else if (state != FieldState::Absent) check.fault("ProjectID", state);
    }
    getFormString("DateFrom", r.DateFrom, 15);
    getFormString("DateTo", r.DateTo, 15);
    std::optional<std::string> from = check.date("DateFrom", Need::Optional), to = check.date("DateTo", Need::Optional);
    if (from) r.DateFrom = *from;
    if (to) r.DateTo = *to;
    if (from && to && *to < *from) check.fault("DateTo", FieldState::OutOfRange);
}

// Start on or before DateTo and end on or after DateFrom; an empty side is open.
bool overlaps(const WeekRequest& r, const std::tm& start, const std::tm& end) {
    if (!r.DateTo.empty() && tmToSeconds(start) > r.to) return false;
    if (!r.DateFrom.empty() && tmToSeconds(end) < r.from) return false;
    return true;
}

void printTime(int minutes) { printTimeValue(minutes, sessionUser().TimeFormat); }

MarkerTable partMarkers(WeekRequest& r) {
    auto date = [&r](bool end) {
        return [&r, end](std::string_view) {
            std::string d = tmDateText(end ? r.part->EndDate : r.part->StartDate);
            outWrite(d);
            exportPrintf("%s\t", d.c_str());
        };
    };
    return {
        {"Tagg", nullptr},
        {"LineNo", [&r](std::string_view) { outPrintf("%d", r.lineNo); }},
        {"PartName",
         [&r](std::string_view) {
             printHtml(r.part->name);
             exportPrintf("\t");
             exportText(r.part->name);
             exportPrintf("\t");
         }},
        {"PartState",
         [&r](std::string_view) {
             static const char* const images[] = {"../images/checkbox_unchecked.gif",
                                                  "../images/checkbox_partly_checked.gif",
                                                  "../images/checkbox_checked.gif"};
             int state = r.part->State;
             if (state >= 1 && state <= 3) {
                 const unsigned word = 15u + static_cast<unsigned>(state);
                 outPrintf("<img width=\"20\" height=\"20\" src=\"%s\" alt=\"", images[state - 1]);
                 printHtml(getWord(word));
                 outWrite("\" title=\"");
                 printHtml(getWord(word));
                 outWrite("\">");
                 printWordTab(word);
             } else {
                 exportPrintf("\t");  // an empty cell keeps the columns in place
             }
         }},
        {"PartStartDate", date(false)},
        {"PartEndDate", date(true)},
        {"NumberOfDays",
         [&r](std::string_view) {
             long long days = (tmToSeconds(r.part->EndDate) - r.now) / 86400;
             outPrintf("%lld", days);
             exportPrintf("%lld\t", days);
         }},
        {"RemainingTime",
         [&r](std::string_view) {
             int minutes = r.part->PlannedTime - r.part->RegTime;
             printTime(minutes);
             exportPrintf("%s\n", decimalHours(minutes, sessionDecimalComma()).c_str());
         }},
        {"RemainingFont",
         [&r](std::string_view) {
             if (r.part->PlannedTime < r.part->RegTime) outWrite(" class=\"red\"");
         }},
    };
}

void printParts(WeekRequest& r) {
    r.lineNo = 1;
    MarkerTable t = partMarkers(r);
    const std::pair<int, int> phaseKey{r.phase->ProjectID, r.phase->PhaseID};
    auto first = std::lower_bound(r.parts.begin(), r.parts.end(), phaseKey, [](const PartInfo& p, const auto& k) {
        return std::pair<int, int>{p.ProjectID, p.PhaseID} < k;
    });
    for (auto part = first; part != r.parts.end() && part->ProjectID == phaseKey.first &&
                            part->PhaseID == phaseKey.second;
         ++part) {
        if (!overlaps(r, part->StartDate, part->EndDate)) continue;
        r.part = &*part;
        fillTemplateText(r.partBuffer, t);
        r.lineNo = r.lineNo == 1 ? 2 : 1;
    }
    r.part = nullptr;
}

void printPhases(WeekRequest& r) {
    const int projectId = r.project->ProjectID;
    MarkerTable t = {
        {"Tagg", nullptr},
        {"PhaseName",
         [&r](std::string_view) {
             printHtml(r.phase->name);
             exportPrintf("\n");
             exportText(r.phase->name);
             exportPrintf("\n");
         }},
        {"Parts", [&r](std::string_view) { printParts(r); }},
    };
    auto first = std::lower_bound(r.phases.begin(), r.phases.end(), projectId,
                                  [](const PhaseInfo& p, int id) { return p.ProjectID < id; });
    for (auto phase = first; phase != r.phases.end() && phase->ProjectID == projectId; ++phase) {
        if (!overlaps(r, phase->StartDate, phase->EndDate)) continue;
        r.phase = &*phase;
        fillTemplateText(r.phaseBuffer, t);
    }
    r.phase = nullptr;
}

// The project sub-template also writes its words to the file: a word and a TAB.
MarkerTable projectMarkers(WeekRequest& r) {
    return {
        {"Tagg",
         [](std::string_view arg) {
             unsigned word = wordNumber(arg);
             printWord(word);
             printWordTab(word);
         }},
        {"ProjectTitle",
         [&r](std::string_view) {
             printHtml(r.project->Project_Title);
             exportPrintf("\n\n");
             exportText(r.project->Project_Title);
             exportPrintf("\t");
         }},
        {"Phases", [&r](std::string_view) { printPhases(r); }},
    };
}

// Above this many projects the period's sums are read for every project
// by date (the rows of the period, whatever the state of the table's
// visibility map) and those of other projects are left aside; up to it by
// the projects' keys.
constexpr size_t kKeyedProjects = 100;

// The unfinished phases of projects ids, by ProjectID and Phase_Order, with
// only what the page prints of them.
std::vector<PhaseInfo> loadPhases(const std::vector<int>& ids) {
    std::vector<PhaseInfo> list;
    dbQuery(sqlf("SELECT a.ProjectID, a.PhaseID, ?, a.StartDate, a.EndDate FROM KX_Project_Phase a"
                 " LEFT JOIN KX_Phase k ON k.PhaseID = a.PhaseID WHERE a.ProjectID IN (?) AND ?"
                 " ORDER BY a.ProjectID, a.Phase_Order",
                 loaders::nameColumn("k"), sqlJoinNumbers(ids), stateFilter(3)),
            [&](const DbRow& row) {
                if (list.empty()) list.reserve(row.resultRows());
                PhaseInfo& p = list.emplace_back();
                p.ProjectID = row.integer(1);
                p.PhaseID = row.integer(2);
                p.name = row.text(3, 100);
                p.StartDate = loaders::dateOf(row, 4);
                p.EndDate = loaders::dateOf(row, 5);
            });
    return list;
}

// The parts of projects ids, by ProjectID, PhaseID and Part_Order, with only
// what the page prints of them.
std::vector<PartInfo> loadParts(const std::vector<int>& ids) {
    std::vector<PartInfo> list;
    dbQuery(sqlf("SELECT a.ProjectID, a.PhaseID, a.PartID, a.State, ?, a.StartDate, a.EndDate"
                 " FROM KX_Project_Phase_Part a LEFT JOIN KX_Part k ON k.PartID = a.PartID"
                 " WHERE a.ProjectID IN (?) ORDER BY a.ProjectID, a.PhaseID, a.Part_Order",
                 loaders::nameColumn("k"), sqlJoinNumbers(ids)),
            [&](const DbRow& row) {
                if (list.empty()) list.reserve(row.resultRows());
                PartInfo& p = list.emplace_back();
                p.ProjectID = row.integer(1);
                p.PhaseID = row.integer(2);
                p.PartID = row.integer(3);
                p.State = row.integer(4);
                p.name = row.text(5, 259);
                p.StartDate = loaders::dateOf(row, 6);
                p.EndDate = loaders::dateOf(row, 7);
            });
    return list;
}

// The registered and planned minutes of the parts of projects ids in the
// period: without a period the minutes kept per part, else the sums of the
// rows of the period.
void addPartMinutes(WeekRequest& r, const std::vector<int>& ids) {
    Sql q;
    if (r.DateFrom.empty() && r.DateTo.empty()) {
        q = sqlf("SELECT ProjectID, PhaseID, PartID, RegTime, PlannedTime FROM KX_PartMinutes WHERE ProjectID IN (?)",
                 sqlJoinNumbers(ids));
    } else {
        Sql projects;
        if (ids.size() <= kKeyedProjects) projects.append(" AND b.ProjectID IN (?)", sqlJoinNumbers(ids));
        Sql period = loaders::dateRange("b.RegDate", r.DateFrom, r.DateTo);
        q = sqlf("SELECT s.ProjectID, s.PhaseID, s.PartID, SUM(s.reg), SUM(s.planned) FROM"
                 " (SELECT b.ProjectID, b.PhaseID, b.PartID, b.RegTime AS reg, 0 AS planned FROM NURV_TimeTable b"
                 " WHERE 1 = 1??"
                 " UNION ALL SELECT b.ProjectID, b.PhaseID, b.PartID, 0, b.PlannedTime FROM KX_PlannedTime b"
                 " WHERE 1 = 1?" "?) s GROUP BY s.ProjectID, s.PhaseID, s.PartID",
                 projects, period, projects, period);
    }
    std::map<std::tuple<int, int, int>, PartInfo*> byKey;
    for (PartInfo& p : r.parts) byKey[{p.ProjectID, p.PhaseID, p.PartID}] = &p;
    dbQuery(q, [&](const DbRow& row) {
        auto it = byKey.find({row.integer(1), row.integer(2), row.integer(3)});
        if (it == byKey.end()) return;
        it->second->RegTime = row.integer(4);
        it->second->PlannedTime = row.integer(5);
    });
}

// The running projects chosen (ProjectSelection 1: the posted ones, in the
// order posted; 3: those the user leads; else all, by ProjectID) that
// overlap the period, with their phases and parts: the same statements
// whatever the number of projects.
void printProjects(WeekRequest& r) {
    if (!loadTemplate("report_week_ex.htm", r.projectBuffer) || !loadTemplate("report_week_phase_ex.htm", r.phaseBuffer) ||
        !loadTemplate("report_week_part_ex.htm", r.partBuffer))
        return;
    const std::string& user = sessionUser().UserName;
    const int rights = r.ProjectSelection == 3 ? 2 : r.member ? 1 : 0;
    const int type = r.ProjectType > 0 ? r.ProjectType : 0;
    std::vector<ProjectInfo> loaded;
    std::vector<const ProjectInfo*> shown;
    if (r.ProjectSelection == 1) {
        ProjectKeys keys;
        keys.projectIds = r.projectIds;
        loaded = getProjectInfoOf(keys, 3, rights, user, false, 0, 0, false, "", "");
        for (int id : r.projectIds)
            for (const ProjectInfo& p : loaded)
                if (p.ProjectID == id && (type == 0 || p.ProjectType == type || standAloneMode())) shown.push_back(&p);
    } else {
        loaded = getProjectInfo(0, 3, 0, type, 0, "", rights, user, 0, false, 0, 0, false, "", "");
        for (const ProjectInfo& p : loaded) shown.push_back(&p);
    }
    std::erase_if(shown, [&](const ProjectInfo* p) { return !overlaps(r, p->ProjectStart, p->ProjectEnd); });
    if (shown.empty()) return;
    std::vector<int> ids;
    for (const ProjectInfo* p : shown) ids.push_back(p->ProjectID);
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    r.phases = loadPhases(ids);
    r.parts = loadParts(ids);
    addPartMinutes(r, ids);
    MarkerTable t = projectMarkers(r);
    for (const ProjectInfo* p : shown) {
        ++r.shown;
        r.project = p;
        fillTemplateText(r.projectBuffer, t);
        r.project = nullptr;
    }
    r.phases.clear();
    r.parts.clear();
}

void printProjectArray(const WeekRequest& r) {
    Sql where;
    if (r.member)
        where.append(" AND EXISTS (SELECT 1 FROM KX_Project_Members m WHERE m.ProjectID = a.ProjectID AND m.UserName = ?)",
                     sessionUser().UserName);
    int i = 0;
    int rc = dbQuery(sqlf("SELECT a.Project_Title, a.ProjectID FROM KX_Project a WHERE a.State IN (1, 2)?"
                          " ORDER BY a.Project_Title, a.ProjectID",
                          where),
                     [&](const DbRow& row) {
                         std::string title = scriptQuote(row.text(1, 150));
                         truncateText(title, 28);
                         size_t slashes = 0;
                         while (slashes < title.size() && title[title.size() - 1 - slashes] == '\\') ++slashes;
                         if (slashes % 2) title.pop_back();
                         outPrintf("projekt[%d] = new Projekt(\"", i++);
                         outWrite(title);
                         outPrintf("\",%d)\n", row.integer(2));
                     });
    if (rc != 0) outWrite("ERROR to select Projects.");
}

void printProjectTypeArray() {
    int i = 0;
    SqlIdent name = languageColumn();
    int rc = dbQuery(sqlf("SELECT ?, TypeID FROM KX_Project_Type WHERE Active_Status = 1 ORDER BY ?, TypeID", name, name),
                     [&](const DbRow& row) {
                         outPrintf("ptyp[%d] = new PType(\"", i++);
                         outWrite(scriptQuote(row.text(1)));
                         outPrintf("\",%d)\n", row.integer(2));
                     });
    if (rc != 0) outWrite("ERROR to select Projecttypes.");
}

MarkerTable pageMarkers(WeekRequest& r) {
    return {
        {"ExcelPath", [](std::string_view) { outWrite(reportFileLink("_report_timeplan.xls")); }},
        {"ProjectArray", [&r](std::string_view) { printProjectArray(r); }},
        {"ProjectTypeArray", [](std::string_view) { printProjectTypeArray(); }},
        {"MonthOptions", [](std::string_view) { printMonthOptions("Nurv_Months", 0); }},
        {"TodayDate",
         [](std::string_view) {
             DateRecord today;
             getCurrentDate(today);
             outWrite(today.date);
             exportPrintf("\t\t\t\t\t%s\n", today.date.c_str());
         }},
        {"Projects", [&r](std::string_view) { printProjects(r); }},
        {"FromDate",
         [&r](std::string_view) {
             printHtml(r.DateFrom);
             exportPrintf("%s - ", r.DateFrom.c_str());
         }},
        {"ToDate",
         [&r](std::string_view) {
             printHtml(r.DateTo);
             exportPrintf("%s\t", r.DateTo.c_str());
         }},
        {"No_Hits", [&r](std::string_view) { if (r.shown == 0) printWord(8); }},
        // The selection page keeps the user's choices.
        {"ProjectSelection", [&r](std::string_view) { outPrintf("%d", r.ProjectSelection); }},
        {"ProjectType", [&r](std::string_view) { outPrintf("%d", r.ProjectType); }},
        {"ChosenProjects",
         [&r](std::string_view) {
             for (size_t i = 0; i < r.projectIds.size(); ++i) outPrintf(i ? ",%d" : "%d", r.projectIds[i]);
         }},
    };
}

std::int64_t localDayValue(std::time_t t) {
    std::tm local{};
    localtime_r(&t, &local);
    return tmToSeconds(local);
}

int weekDispatch() {
    WeekRequest r;
    r.member = sessionUser().User_Role >= 3;
    r.now = localDayValue(std::time(nullptr));
    std::string search, top;
    bool isSearch = getFormString("Search", search, 20) == 0;
    bool isTop = !isSearch && getFormString("Top", top, 7) == 0;
    MarkerTable markers = pageMarkers(r);
    if (isTop) {
        fillTemplate(top == "excel" ? "report_week_excel.htm" : "report_week_top.htm", markers);
        return 0;
    }
    FormCheck check;
    readFields(r, check);
    if (!check.ok()) {
        // The selection page again, with what was wrong on top; no file is written.
        setPageNotice("<p class=\"error\">" + htmlQuote(formFaultText(check, kSelectionFault, kLabels)) + "</p>\n");
        fillTemplate("searchpage_report_week.htm", markers);
        return 0;
    }
    if (!isSearch) {
        fillTemplate("searchpage_report_week.htm", markers);
        return 0;
    }
    if (!r.DateFrom.empty()) r.from = dateTextToTime(r.DateFrom);
    if (!r.DateTo.empty()) r.to = dateTextToTime(r.DateTo);
    ReportFile file;
    if (!file.open("_report_timeplan.xls")) {
        outWrite("ERROR to find excelpath.");
        return 0;
    }
    fillTemplate("report_week.htm", markers);
    file.finish();
    return 0;
}
}  // namespace

int main(int argc, char** argv) {
    return runCgi(argc, argv, [] { return runRequest("KX_WeekSheet", readOnlyRequests(), weekDispatch); });
}
