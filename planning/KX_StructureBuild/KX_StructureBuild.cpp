// KX_StructureBuild: a project's phases and parts with tick boxes and order
// fields. An unticked phase or part leaves the project with everything under
// it (parts, assignments, plan rows and members); ticked ones take their
// posted order. The save is one transaction of a fixed number of statements.
#include <algorithm>
#include <climits>
#include <map>
#include <set>

#include "Actions.h"
#include "FormFaults.h"
#include "FormRead.h"
#include "Html.h"
#include "KX_Global.h"
#include "RowStamp.h"

namespace {

struct BuildRequest {
    int projectId = 0, phaseId = 0, bodyTop = 0;
    Html errorHtml;
    bool keepInput = false;  // a refused save: the rows show the posted ticks and orders
    bool hidden = false;  // not the user's project: the page holds only the refusal
    ProjectInfo project;
    std::vector<PhaseInfo> phases;
    StampedForm form;  // the stamp and base of the orders and ticks the page shows
    bool stale = false;  // a save from a page older than the stored orders
};

struct StructureChange {
    Sql keptParts, keptPhases;  // (phase, part, order) / (phase, order)
    Sql droppedParts;           // (phase, part)
    std::vector<int> droppedPhases;
    Sql postedParts;            // (phase, part) of every posted row
    std::vector<int> postedPhases;
    std::set<std::pair<int, int>> partKeys;
    size_t partCount = 0;
    bool dropsAnything() const { return !droppedParts.empty() || !droppedPhases.empty(); }
};

// The orders a row may take: what the page's five-digit field holds.
constexpr int kLowestOrder = 0;
constexpr int kHighestOrder = 99999;

// Labels of the fault message: the list's column headings.
const FieldLabels kLabels = {{"PhaseID", 2}, {"PartID", 2}, {"Phase_Order", 3}, {"Part_Order", 3}};

void appendRow(Sql& list, const Sql& row) {
    if (!list.empty()) list.append(", ");
    list += row;
}

// A row's tick: absent (unticked) or the box's value "1". A malformed tick
// is a fault of the row's column (field).
bool ticked(FormCheck& check, const std::string& name, const char* field) {
    FormCheck one;
    bool given = one.choice(name, {"1"}, Need::Optional).has_value();
    if (!one.ok()) check.fault(field, one.first()->state);
    return given;
}

// A ticked row's order: required, a whole number of the order range.
int postedOrder(FormCheck& check, const std::string& name, const char* field) {
    FormCheck one;
    std::optional<int> order = one.integer(name, kLowestOrder, kHighestOrder);
    if (!order) check.fault(field, one.first()->state);
    return order.value_or(0);
}

// A posted row key: a positive whole number.
std::optional<int> rowKey(FormCheck& check, const std::string& value, const char* field) {
    long long id = 0;
    FieldState s = parseWhole(value, 1, INT_MAX, id);
    if (s == FieldState::Good) return static_cast<int>(id);
    check.fault(field, s == FieldState::Absent ? FieldState::Malformed : s);
    return std::nullopt;
}

// The posted ticks and orders, every value checked.
StructureChange readChange(BuildRequest& req, FormCheck& check) {
    StructureChange c;
    std::vector<std::string> phaseValues;
    getFormStringMultiple("PhaseID", phaseValues);
    // The page shows one phase again when the save holds only that one.
    req.phaseId = 0;
    if (phaseValues.size() == 1) {
        long long only = 0;
        if (parseWhole(phaseValues.front(), 1, INT_MAX, only) == FieldState::Good) req.phaseId = static_cast<int>(only);
    }
    std::set<int> seenPhases;
    for (const std::string& pv : phaseValues) {
        std::optional<int> phase = rowKey(check, pv, "PhaseID");
        if (!phase || !seenPhases.insert(*phase).second) continue;
        std::string p = std::to_string(*phase);
        c.postedPhases.push_back(*phase);
        std::vector<std::string> partValues;
        getFormStringMultiple("PartID#" + p, partValues);
        std::set<int> seenParts;
        for (const std::string& qv : partValues) {
            std::optional<int> part = rowKey(check, qv, "PartID");
            if (!part || !seenParts.insert(*part).second) continue;
            appendRow(c.postedParts, sqlf("(?, ?)", *phase, *part));
            c.partKeys.insert({*phase, *part});
            ++c.partCount;
            std::string key = p + "#" + std::to_string(*part);
            if (ticked(check, "PartID#" + key, "PartID"))
                appendRow(c.keptParts, sqlf("(?, ?, ?)", *phase, *part,
                                            postedOrder(check, "Part_Order#" + key, "Part_Order")));
            else
                appendRow(c.droppedParts, sqlf("(?, ?)", *phase, *part));
        }
        if (ticked(check, "PhaseID#" + p, "PhaseID")) {
            appendRow(c.keptPhases, sqlf("(?, ?)", *phase, postedOrder(check, "Phase_Order#" + p, "Phase_Order")));
        } else {
            c.droppedPhases.push_back(*phase);
            req.phaseId = 0;
        }
    }
    return c;
}

// Every posted row must be one of the project's.
void checkRowsExist(int projectId, const StructureChange& c, FormCheck& check) {
    int found = 0;
    if (!c.postedPhases.empty() &&
        (!dbQueryInt(sqlf("SELECT COUNT(*) FROM KX_Project_Phase WHERE ProjectID = ? AND PhaseID IN (?)", projectId,
                         sqlJoinNumbers(c.postedPhases)),
                    found).done() ||
         found != static_cast<int>(c.postedPhases.size())))
        check.fault("PhaseID", FieldState::OutOfRange);
    found = 0;
    if (c.partCount > 0 &&
        (!dbQueryInt(sqlf("SELECT COUNT(*) FROM KX_Project_Phase_Part WHERE ProjectID = ? AND (PhaseID, PartID) IN "
                         "(VALUES ?)",
                         projectId, c.postedParts),
                    found).done() ||
         found != static_cast<int>(c.partCount)))
        check.fault("PartID", FieldState::OutOfRange);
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
            if (dbExec(sqlf("DELETE FROM ? WHERE ProjectID = ? AND ?", sqlIdent(table), projectId, rows)).failed())
                return false;
        if (!c.droppedPhases.empty())
            for (const char* table : {"KX_Project_Phase_Members", "KX_Project_Phase"})
                if (dbExec(sqlf("DELETE FROM ? WHERE ProjectID = ? AND PhaseID IN (?)", sqlIdent(table), projectId,
                                sqlJoinNumbers(c.droppedPhases))).failed())
                    return false;
    }
    if (!c.keptParts.empty() &&
        dbExec(sqlf("UPDATE KX_Project_Phase_Part t SET Part_Order = v.o FROM (VALUES ?) AS v(phase, part, o) "
                    "WHERE t.ProjectID = ? AND t.PhaseID = v.phase AND t.PartID = v.part",
                    c.keptParts, projectId)).failed())
        return false;
    if (!c.keptPhases.empty() &&
        dbExec(sqlf("UPDATE KX_Project_Phase t SET Phase_Order = v.o FROM (VALUES ?) AS v(phase, o) "
                    "WHERE t.ProjectID = ? AND t.PhaseID = v.phase",
                    c.keptPhases, projectId)).failed())
        return false;
    return true;
}

// The stamp of the structure form: a digest of the orders of the given
// phases and parts (with lock, taken for the rest of the transaction); a
// row removed since changes it too.
[[nodiscard]] DbResult structureStamp(int projectId, const std::set<int>& phases,
                                      const std::set<std::pair<int, int>>& parts, bool lock, RowStamp& stamp) {
    Sql partKeys;
    for (const auto& [phase, part] : parts) appendRow(partKeys, sqlf("(?, ?)", phase, part));
    std::vector<int> phaseIds(phases.begin(), phases.end());
    Sql partWhere = parts.empty() ? sqlf("FALSE") : sqlf("(PhaseID, PartID) IN (VALUES ?)", partKeys);
    Sql phaseWhere = phases.empty() ? sqlf("FALSE") : sqlf("PhaseID IN (?)", sqlJoinNumbers(phaseIds));
    Sql lockRows = lock ? sqlf(" FOR UPDATE") : Sql();
    stamp.reset();
    DbResult r = dbQuery(sqlf("WITH p AS (SELECT 'p' || PhaseID || '_' || PartID || ':' || Part_Order AS k "
                     "FROM KX_Project_Phase_Part WHERE ProjectID = ? AND ? ?), "
                     "f AS (SELECT 'f' || PhaseID || ':' || Phase_Order AS k FROM KX_Project_Phase "
                     "WHERE ProjectID = ? AND ? ?) "
                     "SELECT md5(COALESCE(string_agg(k, ',' ORDER BY k), '')) "
                     "FROM (SELECT k FROM p UNION ALL SELECT k FROM f) s",
                     projectId, partWhere, lockRows, projectId, phaseWhere, lockRows),
                [&](const DbRow& row) { stamp = row.text(1, 32); });
    if (r.failed()) return r;
    return stamp ? DbResult(DbOutcome::Done) : DbResult(DbOutcome::NoRow);
}

// The structure form of those rows: the stamp, each row's tick (the page
// ticks every row it shows) and order.
DbResult structureForm(int projectId, const std::set<int>& phases, const std::set<std::pair<int, int>>& parts,
                       StampedForm& form) {
    form = StampedForm{};
    DbResult r = structureStamp(projectId, phases, parts, false, form.stamp);
    if (!r.done()) return r;
    if (!phases.empty()) {
        std::vector<int> ids(phases.begin(), phases.end());
        r = dbQuery(sqlf("SELECT PhaseID, Phase_Order FROM KX_Project_Phase WHERE ProjectID = ? AND PhaseID IN (?) "
                         "ORDER BY PhaseID",
                         projectId, sqlJoinNumbers(ids)),
                    [&](const DbRow& row) {
                        std::string p = std::to_string(row.integer(1));
                        form.base.push_back({"PhaseID#" + p, "1"});
                        form.base.push_back({"Phase_Order#" + p, std::to_string(row.integer(2))});
                    });
        if (r.failed()) return r;
    }
    if (!parts.empty()) {
        Sql keys;
        for (const auto& [phase, part] : parts) appendRow(keys, sqlf("(?, ?)", phase, part));
        r = dbQuery(sqlf("SELECT PhaseID, PartID, Part_Order FROM KX_Project_Phase_Part WHERE ProjectID = ? AND "
                         "(PhaseID, PartID) IN (VALUES ?) ORDER BY PhaseID, PartID",
                         projectId, keys),
                    [&](const DbRow& row) {
                        std::string key = std::to_string(row.integer(1)) + "#" + std::to_string(row.integer(2));
                        form.base.push_back({"PartID#" + key, "1"});
                        form.base.push_back({"Part_Order#" + key, std::to_string(row.integer(3))});
                    });
        if (r.failed()) return r;
    }
    form.boxes = {"PhaseID#*", "PartID#*"};
    return DbOutcome::Done;
}

// The structure form of the rows a save posts, as stored now (its loader).
DbResult loadStructureForm(StampedForm& now) {
    now = StampedForm{};
    FormCheck keys;
    std::optional<int> projectId = keys.integer("ProjectID", 1, INT_MAX);
    if (!keys.ok()) return DbOutcome::NoRow;
    BuildRequest req;
    StructureChange c = readChange(req, keys);
    if (!keys.ok()) return DbOutcome::NoRow;
    return structureForm(*projectId, std::set<int>(c.postedPhases.begin(), c.postedPhases.end()), c.partKeys, now);
}

// False when the save was refused or failed (errorHtml says so). Every
// field is read first; on any fault nothing is stored.
bool saveProjectStructure(BuildRequest& req) {
    FormCheck check;
    std::optional<int> projectId = check.integer("ProjectID", 1, INT_MAX);
    RowStamp posted = readRowStamp(check);
    StructureChange c = readChange(req, check);
    DbTransaction tx;
    // The orders the page showed must still be stored (a row removed since
    // included): a page loaded before another save would undo it.
    // (A stale save comes merged by the runtime, with the stamp of now, or
    // refused as a conflict.)
    if (check.ok() && (posted || saveConflicts()) && tx.started()) {
        RowStamp now;
        if (!structureStamp(*projectId, std::set<int>(c.postedPhases.begin(), c.postedPhases.end()), c.partKeys, true,
                            now)
                 .done()) {
            req.errorHtml = trustedHtml(getWord(kRefusalWord));
            return false;
        }
        if (saveConflicts() || *now != *posted) {
            tx.rollback();
            req.stale = true;
            req.keepInput = true;
            return false;
        }
    }
    if (check.ok()) checkRowsExist(*projectId, c, check);
    if (!check.ok()) {
        req.errorHtml = htmlf("?", formFaultText(check, kRefusalWord, kLabels));
        req.keepInput = true;
        return false;
    }
    if (!tx.started() || !applyChange(*projectId, c) || touchLastProject(*projectId).failed() ||
        tx.commit().failed()) {
        req.errorHtml = trustedHtml(getWord(kRefusalWord));
        return false;
    }
    noteMergedSave();
    return true;
}

// After a stale save: the orders stored now beside those typed (a row
// unticked shows no order).
Html staleOrders(const BuildRequest& req) {
    auto typed = [](const std::string& tick, const std::string& order) {
        std::string v;
        if (findFormEntry(tick)) getFormString(order, v, 20);
        return v;
    };
    StaleRow row;
    row.current = req.form.stamp;
    for (const PhaseInfo& ph : req.phases) {
        if (!findFormEntry(strPrintf("Phase_Order#%d", ph.PhaseID)) && !findFormEntry(strPrintf("PhaseID#%d", ph.PhaseID)))
            continue;
        row.fields.push_back({ph.name, std::to_string(ph.Phase_Order),
                              typed(strPrintf("PhaseID#%d", ph.PhaseID), strPrintf("Phase_Order#%d", ph.PhaseID)),
                              {strPrintf("PhaseID#%d", ph.PhaseID), strPrintf("Phase_Order#%d", ph.PhaseID)}});
        for (const PartInfo& pt : ph.parts)
            row.fields.push_back({pt.name, std::to_string(pt.Part_Order),
                                  typed(strPrintf("PartID#%d#%d", pt.PhaseID, pt.PartID),
                                        strPrintf("Part_Order#%d#%d", pt.PhaseID, pt.PartID)),
                                  {strPrintf("PartID#%d#%d", pt.PhaseID, pt.PartID),
                                   strPrintf("Part_Order#%d#%d", pt.PhaseID, pt.PartID)}});
    }
    return staleNotice(row);
}

// False when a read failed.
bool loadStructure(BuildRequest& req) {
    std::vector<ProjectInfo> projects;
    std::vector<PartInfo> parts;
    const LevelQuery level{
        .projectId = req.projectId, .phaseId = req.phaseId, .stateCode = kStateNotInactive, .withTime = true};
    if (getProjectInfo({.projectId = req.projectId, .withTime = true}, projects).failed() ||
        getPhaseInfo(level, req.phases).failed() || getPartInfo(level, parts).failed())
        return false;
    if (!projects.empty()) req.project = std::move(projects.front());
    std::map<int, PhaseInfo*> byId;
    for (PhaseInfo& ph : req.phases) byId[ph.PhaseID] = &ph;
    for (PartInfo& p : parts)
        if (auto it = byId.find(p.PhaseID); it != byId.end()) it->second->parts.push_back(std::move(p));
    std::set<int> phaseKeys;
    std::set<std::pair<int, int>> partKeys;
    for (const PhaseInfo& ph : req.phases) {
        phaseKeys.insert(ph.PhaseID);
        for (const PartInfo& pt : ph.parts) partKeys.insert({pt.PhaseID, pt.PartID});
    }
    // A fault of a field: the form as it was posted, to be saved again.
    if (req.keepInput && !req.stale) req.form = postedForm();
    else if (structureForm(req.projectId, phaseKeys, partKeys, req.form).failed()) return false;
    if (req.stale) req.errorHtml = staleOrders(req);
    return true;
}

void printMinutes(int minutes, std::string_view arg) {
    printTimeValue(minutes, std::atoi(std::string(arg).c_str()) & sessionUser().TimeFormat);
}

// A row's order field: after a refused save the text as posted, else the
// stored order.
void printOrder(const BuildRequest& req, const std::string& field, int stored) {
    std::string posted;
    if (req.keepInput && getFormString(field, posted, 20) != FORM_MISSING) printHtml(posted);
    else outPrintf("%d", stored);
}

// A row's tick box: after a refused save as posted, else ticked (a row the
// refused form did not hold, added since, stays ticked). keyField holds the
// keys of the rows the form posted.
void printTick(const BuildRequest& req, const std::string& field, const std::string& keyField, int key) {
    if (!req.keepInput || findFormEntry(field) != nullptr) return outWrite(" checked");
    std::vector<std::string> keys;
    getFormStringMultiple(keyField, keys);
    if (std::find(keys.begin(), keys.end(), std::to_string(key)) == keys.end()) outWrite(" checked");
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
                    {"Part_Order",
                     [&](std::string_view) {
                         printOrder(req, strPrintf("Part_Order#%d#%d", pt.PhaseID, pt.PartID), pt.Part_Order);
                     }},
                    {"Part_Checked",
                     [&](std::string_view) {
                         printTick(req, strPrintf("PartID#%d#%d", pt.PhaseID, pt.PartID),
                                   strPrintf("PartID#%d", pt.PhaseID), pt.PartID);
                     }},
                    {"Part_Responsible_UserName", [&](std::string_view) { printHtml(pt.Responsible_UserName); }},
                    {"Part_StartDate", [&](std::string_view) { outHtml(htmlf("?", tmDateText(pt.StartDate))); }},
                    {"Part_EndDate", [&](std::string_view) { outHtml(htmlf("?", tmDateText(pt.EndDate))); }},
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
            {"Phase_Order",
             [&](std::string_view) { printOrder(req, strPrintf("Phase_Order#%d", ph.PhaseID), ph.Phase_Order); }},
            {"Phase_Checked",
             [&](std::string_view) {
                 printTick(req, strPrintf("PhaseID#%d", ph.PhaseID), "PhaseID", ph.PhaseID);
             }},
            {"Responsible_UserName", [&](std::string_view) { printHtml(ph.Responsible_UserName); }},
            {"StartDate", [&](std::string_view) { outHtml(htmlf("?", tmDateText(ph.StartDate))); }},
            {"EndDate", [&](std::string_view) { outHtml(htmlf("?", tmDateText(ph.EndDate))); }},
        };
        fillTemplateText(phaseRow, m);
    }
}

void showStructurePage(BuildRequest& req) {
    // Only the administrator, the leader and the members see the project
    // (a refused request's page comes here too).
    req.hidden = !maySeeProject(req.projectId);
    if (req.hidden) req.errorHtml = trustedHtml(getWord(kRefusalWord));
    else if (!loadStructure(req)) req.errorHtml = htmlf("?", failureText(kRefusalWord));
    std::string newProject;
    bool isNew = getFormString("New_Project", newProject, 20) != FORM_MISSING;
    const ProjectInfo& p = req.project;
    MarkerTable m = {
        {"ErrorMsg",
         [&](std::string_view) {
             if (req.stale) outHtml(req.errorHtml);
             else if (!req.errorHtml.empty()) outHtml(htmlf("<p class=\"error\">?</p>\n", req.errorHtml));
         }},
        {"RowStamp", stampedFormMarker(req.form)},
        {"PhaseList", [&](std::string_view) { printPhaseList(req); }},
        {"Project_StartDate", [&](std::string_view) { if (!req.hidden) outHtml(htmlf("?", tmDateText(p.ProjectStart))); }},
        {"Project_EndDate", [&](std::string_view) { if (!req.hidden) outHtml(htmlf("?", tmDateText(p.ProjectEnd))); }},
        {"ProjectID", [&](std::string_view) { outPrintf("%d", req.projectId); }},
        {"CustomerID", [&](std::string_view) { outPrintf("%d", p.CustomerID); }},
        {"ProjectTypeID", [&](std::string_view) { outPrintf("%d", p.ProjectType); }},
        {"PhaseID", [&](std::string_view) { outPrintf("%d", req.phaseId); }},
        {"ProjectTitle", [&](std::string_view) { printHtml(p.Project_Title); }},
        {"Phase_Order",
         [&](std::string_view) { outPrintf("%d", req.phases.empty() ? 0 : req.phases.front().Phase_Order); }},
        {"All_Phases", [&](std::string_view) { outWrite(req.phaseId == 0 ? Literal("All_Phases") : Literal("")); }},
        {"New_Project", [&](std::string_view) { outWrite(isNew ? Literal("true") : Literal("false")); }},
        {"BodyTop", [&](std::string_view) { outPrintf("%d", req.bodyTop); }},
    };
    fillTemplate("updatestructure.htm", m);
}

// The page's fields; false when one does not read (it keeps its default).
// A save posts a PhaseID per row: it reads them itself.
bool readRequest(BuildRequest& req, bool saving) {
    FormCheck check;
    req.projectId = check.integer("ProjectID", 0, INT_MAX, Need::Optional).value_or(0);
    // A phase below 0 shows every phase, as 0 does.
    if (!saving) req.phaseId = std::max(0, check.integer("PhaseID", INT_MIN, INT_MAX, Need::Optional).value_or(0));
    req.bodyTop = check.integer("BodyTop", 0, INT_MAX, Need::Optional).value_or(0);
    return check.ok();
}

int showStructure() {
    BuildRequest req;
    if (!readRequest(req, false)) return answerBadRequest();
    printContentType("text/html");
    showStructurePage(req);
    return 0;
}

// Saves, then shows the structure again, or (addParts) goes on to the
// catalogue page once saved.
int saveThen(bool toCatalogue) {
    BuildRequest req;
    // The save shows a project that does not read as its own fault.
    FormCheck scroll;
    scroll.integer("BodyTop", 0, INT_MAX, Need::Optional);
    if (!scroll.ok()) return answerBadRequest();
    readRequest(req, true);
    if (saveProjectStructure(req) && toCatalogue) {
        printLocation(strPrintf("KX_StructureAdd.exe?ProjectID=%d", req.projectId));
        return 0;
    }
    printContentType("text/html");
    showStructurePage(req);
    return 0;
}

int saveAndShow() { return saveThen(false); }
int saveAndAddParts() { return saveThen(true); }

// A request refused or not served: the page with the refusal.
int printRefusedPage() {
    BuildRequest req;
    readRequest(req, false);
    req.errorHtml = trustedHtml(getWord(kRefusalWord));
    showStructurePage(req);
    return 0;
}

const ActionTable kActions("Action", {
    {"", Access::Read, Who::ProjectMember, showStructure},
    {"addParts", Writes::stamped(loadStructureForm), Who::ProjectLeader, saveAndAddParts},
    {"saveStructure", Writes::stamped(loadStructureForm), Who::ProjectLeader, saveAndShow},
}, Refusal{printRefusedPage});

}  // namespace

int main(int argc, char** argv) {
    return runCgi(argc, argv, [] {
        RequestOptions o;
        o.ownHeader = true;
        return runActions("KX_StructureBuild", kActions, o);
    });
}
