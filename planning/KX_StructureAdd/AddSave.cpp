// KX_StructureAdd saves. A phase or part taken into the project gets the
// next order, State 1, the catalogue description in the project's language,
// the project's (or phase's) dates and its leader (or responsible) as
// responsible and member; one that was removed (State 0) comes back the same
// way. Only entries the page's lists offer are taken: active ones of the
// standard catalogue ('Admin') or of the user's own. Each save is one
// transaction of a fixed number of statements.
#include <algorithm>

#include "StructureAdd.h"

namespace {

constexpr size_t kNameMax = 255;         // catalogue names
constexpr size_t kLanguageNameMax = 100;  // names edited per language
constexpr size_t kCatalogueTextMax = 4999;
constexpr size_t kProjectTextMax = 5000;

void refuse(AddRequest& req) {
    if (req.errorHtml.empty()) req.errorHtml = getWord(kRefusalWord);
}

const std::string& me() { return sessionUser().UserName; }

// The entry's name in every language column; a new catalogue row.
Sql languageColumns(const std::vector<LanguageRecord>& languages, Sql& values, const std::string& name) {
    Sql columns;
    for (const LanguageRecord& l : languages) {
        if (!isKnownLanguage(l.LanguageID)) continue;
        columns.append(", ?", sqlIdent(l.LanguageID));
        values.append(", ?", name);
    }
    return columns;
}

int insertCatalogueEntry(bool part, int phaseId, const std::string& name, bool inactive) {
    SqlIdent table = sqlIdent(part ? "KX_Part" : "KX_Phase"), key = sqlIdent(part ? "PartID" : "PhaseID");
    int id = 0;
    if (dbNextKey(table, key, Sql(), id) != 0) return 0;
    std::vector<LanguageRecord> languages = getLanguages(sessionUser().Language, false, false);
    Sql values;
    Sql columns = languageColumns(languages, values, name.substr(0, kNameMax));
    Sql phase = part ? sqlf(", ?", phaseId) : Sql();
    Sql insert = sqlf("INSERT INTO ? (?, State, CreatedBy, OwnedBy?", table, key, columns);
    if (part) insert.append(", PhaseID");
    insert.append(") VALUES (?, ?, ?, ??", id, inactive ? 0 : 1, me(), me(), values);
    insert += phase;
    insert.append(")");
    return dbExec(insert) == 0 ? id : 0;
}

// The phase is one the phase list offers: active and standard or own, or
// already in the project.
bool phaseOffered(const AddRequest& req, int phaseId) {
    int n = 0;
    return dbQueryInt(sqlf("SELECT COUNT(*) FROM KX_Phase a WHERE a.PhaseID = ? AND ((a.State > 0 AND (a.OwnedBy = "
                           "'Admin' OR a.OwnedBy = ?)) OR EXISTS (SELECT 1 FROM KX_Project_Phase b WHERE "
                           "b.ProjectID = ? AND b.PhaseID = a.PhaseID AND b.State > 0))",
                           phaseId, me(), req.projectId),
                      n) == 0 &&
           n > 0;
}

bool addPhaseToProject(const AddRequest& req, int phaseId) {
    int p = req.projectId;
    SqlIdent text = sqlIdent("a." + descLanguage(req) + "Phase_Description");
    Sql nextOrder = sqlf("(SELECT COALESCE(MAX(Phase_Order), 0) + 1 FROM KX_Project_Phase WHERE ProjectID = ?)", p);
    return dbExec(sqlf("UPDATE KX_Project_Phase t SET State = 1, Phase_Order = ?, StartDate = p.ProjectStart, "
                       "EndDate = p.ProjectEnd, Responsible_UserName = p.ProjectLeader_UserName FROM KX_Project p "
                       "WHERE p.ProjectID = t.ProjectID AND t.ProjectID = ? AND t.PhaseID = ? AND t.State = 0",
                       nextOrder, p, phaseId)) >= 0 &&
           dbExec(sqlf("INSERT INTO KX_Project_Phase (ProjectID, PhaseID, State, PhaseDescription, Phase_Order, "
                       "StartDate, EndDate, Responsible_UserName, CostPerHour, PricePerHour) SELECT p.ProjectID, "
                       "a.PhaseID, 1, ?, ?, p.ProjectStart, p.ProjectEnd, p.ProjectLeader_UserName, 0, 0 "
                       "FROM KX_Phase a, KX_Project p WHERE a.PhaseID = ? AND p.ProjectID = ? AND NOT EXISTS (SELECT 1 "
                       "FROM KX_Project_Phase b WHERE b.ProjectID = p.ProjectID AND b.PhaseID = a.PhaseID)",
                       text, nextOrder, phaseId, p)) >= 0 &&
           dbExec(sqlf("INSERT INTO KX_Project_Phase_Members (ProjectID, PhaseID, UserName) SELECT b.ProjectID, "
                       "b.PhaseID, b.Responsible_UserName FROM KX_Project_Phase b WHERE b.ProjectID = ? AND "
                       "b.PhaseID = ? AND b.Responsible_UserName IS NOT NULL AND NOT EXISTS (SELECT 1 FROM "
                       "KX_Project_Phase_Members m WHERE m.ProjectID = b.ProjectID AND m.PhaseID = b.PhaseID AND "
                       "m.UserName = b.Responsible_UserName)",
                       p, phaseId)) >= 0;
}

// Adds the parts (of the phase's catalogue) that the part list offers; a
// part made in this request is offered even when inactive.
bool addPartsToProject(const AddRequest& req, int phaseId, const std::vector<int>& partIds, bool madeNow) {
    if (partIds.empty()) return true;
    int p = req.projectId;
    Sql offered = sqlf("a.PhaseID = ? AND a.PartID IN (?)", phaseId, sqlJoinNumbers(partIds));
    if (!madeNow) offered.append(" AND a.State > 0 AND (a.OwnedBy = 'Admin' OR a.OwnedBy = ?)", me());
    SqlIdent text = sqlIdent("a." + descLanguage(req) + "Part_Description");
    Sql lastOrder = sqlf("(SELECT COALESCE(MAX(Part_Order), 0) FROM KX_Project_Phase_Part WHERE ProjectID = ? AND "
                         "PhaseID = ?)",
                         p, phaseId);
    return dbExec(sqlf("UPDATE KX_Project_Phase_Part t SET State = 1, Part_Order = v.o, StartDate = ph.StartDate, "
                       "EndDate = ph.EndDate, Responsible_UserName = ph.Responsible_UserName FROM (SELECT a.PartID, "
                       "? + ROW_NUMBER() OVER (ORDER BY a.PartID) AS o FROM KX_Part a WHERE ? AND EXISTS (SELECT 1 "
                       "FROM KX_Project_Phase_Part x WHERE x.ProjectID = ? AND x.PhaseID = a.PhaseID AND x.PartID = "
                       "a.PartID AND x.State = 0)) v, KX_Project_Phase ph WHERE t.ProjectID = ? AND t.PhaseID = ? "
                       "AND t.PartID = v.PartID AND t.State = 0 AND ph.ProjectID = t.ProjectID AND ph.PhaseID = "
                       "t.PhaseID",
                       lastOrder, offered, p, p, phaseId)) >= 0 &&
           dbExec(sqlf("INSERT INTO KX_Project_Phase_Part (ProjectID, PhaseID, PartID, State, PartDescription, "
                       "Part_Order, StartDate, EndDate, Responsible_UserName, CostPerHour, PricePerHour) SELECT "
                       "ph.ProjectID, a.PhaseID, a.PartID, 1, ?, ? + ROW_NUMBER() OVER (ORDER BY a.PartID), "
                       "ph.StartDate, ph.EndDate, ph.Responsible_UserName, 0, 0 FROM KX_Part a JOIN KX_Project_Phase "
                       "ph ON ph.ProjectID = ? AND ph.PhaseID = a.PhaseID WHERE ? AND NOT EXISTS (SELECT 1 FROM "
                       "KX_Project_Phase_Part x WHERE x.ProjectID = ph.ProjectID AND x.PhaseID = a.PhaseID AND "
                       "x.PartID = a.PartID)",
                       text, lastOrder, p, offered)) >= 0 &&
           dbExec(sqlf("INSERT INTO KX_Project_Phase_Part_Members (ProjectID, PhaseID, PartID, UserName, StartDate, "
                       "EndDate) SELECT b.ProjectID, b.PhaseID, b.PartID, b.Responsible_UserName, b.StartDate, "
                       "b.EndDate FROM KX_Project_Phase_Part b JOIN KX_Part a ON a.PartID = b.PartID AND a.PhaseID = "
                       "b.PhaseID WHERE b.ProjectID = ? AND ? AND b.State > 0 AND b.Responsible_UserName IS NOT "
                       "NULL AND NOT EXISTS (SELECT 1 FROM KX_Project_Phase_Part_Members m WHERE m.ProjectID = "
                       "b.ProjectID AND m.PhaseID = b.PhaseID AND m.PartID = b.PartID AND m.UserName = "
                       "b.Responsible_UserName)",
                       p, offered)) >= 0;
}

std::vector<int> postedParts() {
    std::vector<std::string> values;
    std::vector<int> ids;
    getFormStringMultiple("PartID", values);
    for (const std::string& v : values) {
        int id = std::atoi(v.c_str());
        if (id > 0 && std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
    }
    return ids;
}

}  // namespace

bool mayChangeStructure(AddRequest& req) { return req.haveProject && isProjectLeaderOrAdmin(req.projectId); }

bool ownsEntry(int phaseId, int partId) {
    int n = 0;
    Sql q = partId > 0 ? sqlf("SELECT COUNT(*) FROM KX_Part WHERE PhaseID = ? AND PartID = ? AND OwnedBy = ?", phaseId,
                              partId, me())
                       : sqlf("SELECT COUNT(*) FROM KX_Phase WHERE PhaseID = ? AND OwnedBy = ?", phaseId, me());
    return dbQueryInt(q, n) == 0 && n > 0;
}

std::string descLanguage(const AddRequest& req) {
    const std::string& l = req.project.DescLanguage;
    return isKnownLanguage(l) ? l : languageColumn().text;
}

void saveStructure(AddRequest& req) {
    std::string phaseName, newPartName;
    int inactivePhase = 0, inactivePart = 0, newPartId = 0;
    getFormString("PhaseName", phaseName, 255);
    getFormInteger("InactivePhase", inactivePhase, 0);
    getFormString("NewPartName", newPartName, 260);
    getFormInteger("InactivePart", inactivePart, 0);
    getFormInteger("NewPartID", newPartId, 0);
    std::vector<int> parts = postedParts();
    req.partId = -1;
    if (!mayChangeStructure(req)) {
        refuse(req);
        return;
    }
    if (req.phaseId <= 0 && phaseName.empty()) return;  // nothing chosen, nothing named
    if (req.phaseId > 0 && !phaseOffered(req, req.phaseId)) {
        refuse(req);
        return;
    }

    DbTransaction tx;
    bool ok = tx.started();
    int phaseId = req.phaseId;
    if (ok && phaseId <= 0) ok = (phaseId = insertCatalogueEntry(false, 0, phaseName, inactivePhase != 0)) > 0;
    ok = ok && addPhaseToProject(req, phaseId) && addPartsToProject(req, phaseId, parts, false);
    int newPart = -1;
    if (ok && !newPartName.empty()) {
        ok = (newPart = insertCatalogueEntry(true, phaseId, newPartName, inactivePart != 0)) > 0;
        if (ok && newPartId == 1) ok = addPartsToProject(req, phaseId, {newPart}, true);
    }
    if (!ok || tx.commit() != 0) {
        refuse(req);
        return;
    }
    req.phaseId = phaseId;
    req.partId = newPart;
}

void deletePart(AddRequest& req) {
    int partId = 0;
    getFormInteger("DeletePartID", partId, 0);
    req.partId = partId;
    if (!mayChangeStructure(req) || !ownsEntry(req.phaseId, partId)) {
        refuse(req);
        return;
    }
    // A part that anything uses stays, out of the lists, for its history.
    int r = dbExec(sqlf("DELETE FROM KX_Part a WHERE a.PartID = ? AND a.PhaseID = ? AND a.OwnedBy = ? "
                        "AND NOT EXISTS (SELECT 1 FROM KX_Project_Phase_Part b WHERE b.PartID = a.PartID) "
                        "AND NOT EXISTS (SELECT 1 FROM NURV_TimeTable b WHERE b.PartID = a.PartID) "
                        "AND NOT EXISTS (SELECT 1 FROM NURV_Extra b WHERE b.PartID = a.PartID) "
                        "AND NOT EXISTS (SELECT 1 FROM KX_PlannedTime b WHERE b.PartID = a.PartID)",
                        partId, req.phaseId, me()));
    if (r == 100)
        r = dbExec(sqlf("UPDATE KX_Part SET State = 0 WHERE PartID = ? AND PhaseID = ? AND OwnedBy = ?", partId,
                        req.phaseId, me()));
    if (r != 0) refuse(req);
}

void saveLanguages(AddRequest& req, bool part) {
    if (!mayChangeStructure(req) || !ownsEntry(req.phaseId, part ? req.partId : 0)) {
        refuse(req);
        return;
    }
    std::vector<std::string> ids;
    getFormStringMultiple("LanguageID", ids);
    std::string projectLanguage = descLanguage(req);
    const char* kind = part ? "Part" : "Phase";
    DbTransaction tx;
    bool ok = tx.started();
    for (const std::string& l : ids) {
        if (!ok) break;
        if (!isKnownLanguage(l)) continue;
        std::string name, text;
        getFormString(std::string(kind) + "Name#" + l, name, 101);
        getFormString(std::string(kind) + "Desc#" + l, text, 5000);
        if (name.size() > kLanguageNameMax) name.resize(kLanguageNameMax);
        SqlIdent nameColumn = sqlIdent(l), textColumn = sqlIdent(l + kind + "_Description");
        Sql entry = part ? sqlf("KX_Part SET ? = ?, ? = ? WHERE PhaseID = ? AND PartID = ?", nameColumn, name,
                                textColumn, text.substr(0, kCatalogueTextMax), req.phaseId, req.partId)
                         : sqlf("KX_Phase SET ? = ?, ? = ? WHERE PhaseID = ?", nameColumn, name, textColumn,
                                text.substr(0, kCatalogueTextMax), req.phaseId);
        ok = dbExec(sqlf("UPDATE ? AND OwnedBy = ?", entry, me())) == 0;
        // The project keeps its own copy of the description in its language.
        if (ok && l == projectLanguage) {
            std::string copy = text.substr(0, kProjectTextMax);
            Sql s = part ? sqlf("UPDATE KX_Project_Phase_Part SET PartDescription = ? WHERE ProjectID = ? AND "
                                "PhaseID = ? AND PartID = ?",
                                copy, req.projectId, req.phaseId, req.partId)
                         : sqlf("UPDATE KX_Project_Phase SET PhaseDescription = ? WHERE ProjectID = ? AND PhaseID = ?",
                                copy, req.projectId, req.phaseId);
            ok = dbExec(s) >= 0;
        }
    }
    if (!ok || tx.commit() != 0) refuse(req);
}

void loadLanguages(AddRequest& req, bool part) {
    std::vector<LanguageRecord> languages = getLanguages(sessionUser().Language, true, false);
    const char* kind = part ? "Part" : "Phase";
    for (const LanguageRecord& l : languages) {
        if (!isKnownLanguage(l.LanguageID)) continue;
        LanguageText t;
        t.id = l.LanguageID;
        t.language = l.name;
        SqlIdent nameColumn = sqlIdent(l.LanguageID), textColumn = sqlIdent(l.LanguageID + kind + "_Description");
        Sql q = part ? sqlf("SELECT ?, ? FROM KX_Part WHERE PhaseID = ? AND PartID = ?", nameColumn, textColumn,
                            req.phaseId, req.partId)
                     : sqlf("SELECT ?, ? FROM KX_Phase WHERE PhaseID = ?", nameColumn, textColumn, req.phaseId);
        if (dbQuery(q, [&](const DbRow& r) {
                t.name = r.text(1, part ? 256 : 101);
                t.description = r.text(2, 5000);
            }) != 0)
            outWrite(strPrintf(part ? "ERROR to select partname in %s" : "ERROR to select phasename in %s",
                               htmlQuote(l.LanguageID).c_str()));
        req.texts.push_back(std::move(t));
    }
}
