// KX_StructureAdd saves. A phase or part taken into the project gets the
// next order, State 1, the catalogue description in the project's language,
// the project's (or phase's) dates and its leader (or responsible) as
// responsible and member; one that was removed (State 0) comes back the same
// way. Only entries the page's lists offer are taken: active ones of the
// standard catalogue ('Admin') or of the user's own. Every field is read
// first and on any fault nothing is stored. A new phase or part whose name
// the project (or the phase) already has is refused, so a form sent twice
// makes one. Each save is one transaction of a fixed number of statements.
#include <algorithm>
#include <climits>

#include "FormFaults.h"
#include "FormRead.h"
#include "LanguageNames.h"
#include "StructureAdd.h"

namespace {

constexpr size_t kNameMax = 255;         // catalogue names
constexpr size_t kLanguageNameMax = 100;  // names edited per language
constexpr size_t kCatalogueTextMax = 4999;

// Words of the program: refusals of a name already taken, a label.
constexpr unsigned kPhaseTakenWord = 25, kPartTakenWord = 26, kLanguageLabel = 27;

void refuse(AddRequest& req, unsigned word = kRefusalWord) {
    if (req.errorHtml.empty()) req.errorHtml = htmlf("?", failureText(word));
}

// The answer to a request with faults: the error word and each field.
void refuseFaults(AddRequest& req, const FormCheck& check, const FieldLabels& labels) {
    req.errorHtml = htmlf("?", formFaultText(check, kRefusalWord, labels));
    req.keepInput = true;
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

// The next key of the phase or part catalogue, under its lock: a second
// request that makes an entry waits here until this one has ended.
int nextCatalogueKey(bool part) {
    int id = 0;
    return dbNextKey(sqlIdent(part ? "KX_Part" : "KX_Phase"), sqlIdent(part ? "PartID" : "PhaseID"), Sql(), id).done()
               ? id
               : 0;
}

// A new phase (or part of phaseId) of the catalogue under key id, named
// alike in every language.
[[nodiscard]] DbResult insertCatalogueEntry(bool part, int id, int phaseId, const std::string& name, bool inactive) {
    SqlIdent table = sqlIdent(part ? "KX_Part" : "KX_Phase"), key = sqlIdent(part ? "PartID" : "PhaseID");
    std::vector<LanguageRecord> languages = getLanguages(sessionUser().Language, false, false);
    Sql values;
    Sql columns = languageColumns(languages, values, name);
    Sql phase = part ? sqlf(", ?", phaseId) : Sql();
    Sql insert = sqlf("INSERT INTO ? (?, State, CreatedBy, OwnedBy?", table, key, columns);
    if (part) insert.append(", PhaseID");
    insert.append(") VALUES (?, ?, ?, ??", id, inactive ? 0 : 1, me(), me(), values);
    insert += phase;
    insert.append(")");
    return dbExec(insert);
}

// The phase is one the phase list offers: active and standard or own, or
// already in the project.
bool phaseOffered(const AddRequest& req, int phaseId) {
    int n = 0;
    return dbQueryInt(sqlf("SELECT COUNT(*) FROM KX_Phase a WHERE a.PhaseID = ? AND ((a.State > 0 AND (a.OwnedBy = "
                           "'Admin' OR a.OwnedBy = ?)) OR EXISTS (SELECT 1 FROM KX_Project_Phase b WHERE "
                           "b.ProjectID = ? AND b.PhaseID = a.PhaseID AND b.State > 0))",
                           phaseId, me(), req.projectId),
                      n).done() &&
           n > 0;
}

bool addPhaseToProject(const AddRequest& req, int phaseId) {
    int p = req.projectId;
    SqlIdent text = sqlIdent("a." + descLanguage(req) + "Phase_Description");
    Sql nextOrder = sqlf("(SELECT COALESCE(MAX(Phase_Order), 0) + 1 FROM KX_Project_Phase WHERE ProjectID = ?)", p);
    return !dbExec(sqlf("UPDATE KX_Project_Phase t SET State = 1, Phase_Order = ?, StartDate = p.ProjectStart, "
                       "EndDate = p.ProjectEnd, Responsible_UserName = p.ProjectLeader_UserName FROM KX_Project p "
                       "WHERE p.ProjectID = t.ProjectID AND t.ProjectID = ? AND t.PhaseID = ? AND t.State = 0",
                       nextOrder, p, phaseId)).failed() &&
           !dbExec(sqlf("INSERT INTO KX_Project_Phase (ProjectID, PhaseID, State, PhaseDescription, Phase_Order, "
                       "StartDate, EndDate, Responsible_UserName, CostPerHour, PricePerHour) SELECT p.ProjectID, "
                       "a.PhaseID, 1, ?, ?, p.ProjectStart, p.ProjectEnd, p.ProjectLeader_UserName, 0, 0 "
                       "FROM KX_Phase a, KX_Project p WHERE a.PhaseID = ? AND p.ProjectID = ? AND NOT EXISTS (SELECT 1 "
                       "FROM KX_Project_Phase b WHERE b.ProjectID = p.ProjectID AND b.PhaseID = a.PhaseID)",
                       text, nextOrder, phaseId, p)).failed() &&
           !dbExec(sqlf("INSERT INTO KX_Project_Phase_Members (ProjectID, PhaseID, UserName) SELECT b.ProjectID, "
                       "b.PhaseID, b.Responsible_UserName FROM KX_Project_Phase b WHERE b.ProjectID = ? AND "
                       "b.PhaseID = ? AND b.Responsible_UserName IS NOT NULL AND NOT EXISTS (SELECT 1 FROM "
                       "KX_Project_Phase_Members m WHERE m.ProjectID = b.ProjectID AND m.PhaseID = b.PhaseID AND "
                       "m.UserName = b.Responsible_UserName)",
                       p, phaseId)).failed();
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
    return !dbExec(sqlf("UPDATE KX_Project_Phase_Part t SET State = 1, Part_Order = v.o, StartDate = ph.StartDate, "
                       "EndDate = ph.EndDate, Responsible_UserName = ph.Responsible_UserName FROM (SELECT a.PartID, "
                       "? + ROW_NUMBER() OVER (ORDER BY a.PartID) AS o FROM KX_Part a WHERE ? AND EXISTS (SELECT 1 "
                       "FROM KX_Project_Phase_Part x WHERE x.ProjectID = ? AND x.PhaseID = a.PhaseID AND x.PartID = "
                       "a.PartID AND x.State = 0)) v, KX_Project_Phase ph WHERE t.ProjectID = ? AND t.PhaseID = ? "
                       "AND t.PartID = v.PartID AND t.State = 0 AND ph.ProjectID = t.ProjectID AND ph.PhaseID = "
                       "t.PhaseID",
                       lastOrder, offered, p, p, phaseId)).failed() &&
           !dbExec(sqlf("INSERT INTO KX_Project_Phase_Part (ProjectID, PhaseID, PartID, State, PartDescription, "
                       "Part_Order, StartDate, EndDate, Responsible_UserName, CostPerHour, PricePerHour) SELECT "
                       "ph.ProjectID, a.PhaseID, a.PartID, 1, ?, ? + ROW_NUMBER() OVER (ORDER BY a.PartID), "
                       "ph.StartDate, ph.EndDate, ph.Responsible_UserName, 0, 0 FROM KX_Part a JOIN KX_Project_Phase "
                       "ph ON ph.ProjectID = ? AND ph.PhaseID = a.PhaseID WHERE ? AND NOT EXISTS (SELECT 1 FROM "
                       "KX_Project_Phase_Part x WHERE x.ProjectID = ph.ProjectID AND x.PhaseID = a.PhaseID AND "
                       "x.PartID = a.PartID)",
                       text, lastOrder, p, offered)).failed() &&
           !dbExec(sqlf("INSERT INTO KX_Project_Phase_Part_Members (ProjectID, PhaseID, PartID, UserName, StartDate, "
                       "EndDate) SELECT b.ProjectID, b.PhaseID, b.PartID, b.Responsible_UserName, b.StartDate, "
                       "b.EndDate FROM KX_Project_Phase_Part b JOIN KX_Part a ON a.PartID = b.PartID AND a.PhaseID = "
                       "b.PhaseID WHERE b.ProjectID = ? AND ? AND b.State > 0 AND b.Responsible_UserName IS NOT "
                       "NULL AND NOT EXISTS (SELECT 1 FROM KX_Project_Phase_Part_Members m WHERE m.ProjectID = "
                       "b.ProjectID AND m.PhaseID = b.PhaseID AND m.PartID = b.PartID AND m.UserName = "
                       "b.Responsible_UserName)",
                       p, offered)).failed();
}

// A checked text as the other readers give it: line ends folded.
std::string folded(std::string_view field) {
    std::string out;
    if (const FormEntry* e = findFormEntry(field)) copyEntryString(*e, out, INT_MAX, true);
    return out;
}

// The posted parts of the list, once each; a value that is no key is a
// fault.
std::vector<int> postedParts(FormCheck& check) {
    std::vector<std::string> values;
    std::vector<int> ids;
    getFormStringMultiple("PartID", values);
    for (const std::string& v : values) {
        long long id = 0;
        FieldState s = parseWhole(v, 1, INT_MAX, id);
        if (s != FieldState::Good) check.fault("PartID", s == FieldState::Absent ? FieldState::Malformed : s);
        else if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(static_cast<int>(id));
    }
    return ids;
}

// Every posted part is one the part list offers for the phase: an active
// standard or own part of it, or one the project has already (a form sent
// again).
bool partsOffered(const AddRequest& req, int phaseId, const std::vector<int>& partIds) {
    if (partIds.empty()) return true;
    int n = 0;
    return dbQueryInt(sqlf("SELECT COUNT(*) FROM KX_Part a WHERE a.PhaseID = ? AND a.PartID IN (?) AND ((a.State > 0 "
                           "AND (a.OwnedBy = 'Admin' OR a.OwnedBy = ?)) OR EXISTS (SELECT 1 FROM "
                           "KX_Project_Phase_Part b WHERE b.ProjectID = ? AND b.PhaseID = a.PhaseID AND b.PartID = "
                           "a.PartID AND b.State > 0))",
                           phaseId, sqlJoinNumbers(partIds), me(), req.projectId),
                      n).done() &&
           n == static_cast<int>(partIds.size());
}

// Names compare with every letter of the code page folded, not only A to Z.
Sql sameName(const std::string& name) {
    return sqlf("kx_fold(TRIM(a.?)) = kx_fold(TRIM(?))", languageColumn(), name);
}

// 1 when a phase of the project has the name (in the user's language), 0
// when none, -1 when the check failed.
int phaseNameTaken(const AddRequest& req, const std::string& name) {
    int n = 0;
    if (!dbQueryInt(sqlf("SELECT COUNT(*) FROM KX_Phase a JOIN KX_Project_Phase b ON b.PhaseID = a.PhaseID WHERE "
                        "b.ProjectID = ? AND b.State > 0 AND ?",
                        req.projectId, sameName(name)),
                   n).done())
        return -1;
    return n > 0 ? 1 : 0;
}

// The same for a part of the catalogue phase: one in the project, one the
// part list offers, or an own part that no project uses (made inactive and
// not taken into the project).
int partNameTaken(const AddRequest& req, int phaseId, const std::string& name) {
    int n = 0;
    if (!dbQueryInt(sqlf("SELECT COUNT(*) FROM KX_Part a WHERE a.PhaseID = ? AND ? AND (EXISTS (SELECT 1 FROM "
                        "KX_Project_Phase_Part b WHERE b.ProjectID = ? AND b.PhaseID = a.PhaseID AND b.PartID = "
                        "a.PartID AND b.State > 0) OR (a.State > 0 AND (a.OwnedBy = 'Admin' OR a.OwnedBy = ?)) OR "
                        "(a.OwnedBy = ? AND NOT EXISTS (SELECT 1 FROM KX_Project_Phase_Part b WHERE b.PartID = "
                        "a.PartID)))",
                        phaseId, sameName(name), req.projectId, me(), me()),
                   n).done())
        return -1;
    return n > 0 ? 1 : 0;
}

const FieldLabels kStructureLabels = {{"ProjectID", 40008}, {"PhaseID", 3},      {"PhaseName", 2},
                                      {"InactivePhase", 21}, {"NewPartName", 5}, {"InactivePart", 21},
                                      {"NewPartID", 6},      {"PartID", 4},      {"DeletePartID", 40010}};

}  // namespace

bool mayChangeStructure(AddRequest& req) { return req.haveProject; }

void refuseRequest(AddRequest& req) { refuse(req); }

bool ownsEntry(int phaseId, int partId) {
    int n = 0;
    Sql q = partId > 0 ? sqlf("SELECT COUNT(*) FROM KX_Part WHERE PhaseID = ? AND PartID = ? AND OwnedBy = ?", phaseId,
                              partId, me())
                       : sqlf("SELECT COUNT(*) FROM KX_Phase WHERE PhaseID = ? AND OwnedBy = ?", phaseId, me());
    return dbQueryInt(q, n).done() && n > 0;
}

std::string descLanguage(const AddRequest& req) {
    const std::string& l = req.project.DescLanguage;
    return isKnownLanguage(l) ? l : languageColumn().text;
}

void saveStructure(AddRequest& req) {
    req.partId = -1;
    if (!mayChangeStructure(req)) {
        refuse(req);
        return;
    }
    FormCheck check;
    check.integer("ProjectID", 1, INT_MAX);
    int phaseId = check.integer("PhaseID", 0, INT_MAX, Need::Optional).value_or(0);
    std::string phaseName = check.text("PhaseName", kNameMax, Need::Optional).value_or("");
    bool inactivePhase = check.choice("InactivePhase", {"0", "1"}, Need::Optional).value_or("0") == "1";
    std::string newPartName = check.text("NewPartName", kNameMax, Need::Optional).value_or("");
    bool inactivePart = check.choice("InactivePart", {"0", "1"}, Need::Optional).value_or("0") == "1";
    bool addNewPart = check.choice("NewPartID", {"0", "1"}, Need::Optional).value_or("0") == "1";
    std::vector<int> parts = postedParts(check);
    bool newPhase = phaseId == 0;
    // A new part needs its phase: chosen, or named as a new one.
    if (newPhase && phaseName.empty() && (!newPartName.empty() || !parts.empty()))
        check.fault("PhaseName", FieldState::Absent);
    if (check.ok() && !newPhase && !phaseOffered(req, phaseId)) check.fault("PhaseID", FieldState::OutOfRange);
    if (check.ok() && !parts.empty() && (newPhase || !partsOffered(req, phaseId, parts)))
        check.fault("PartID", FieldState::OutOfRange);
    if (!check.ok()) return refuseFaults(req, check, kStructureLabels);
    if (newPhase && phaseName.empty()) return;  // nothing chosen, nothing named

    DbTransaction tx;
    bool ok = tx.started();
    // The names are compared under the catalogue's key lock, so a form sent
    // twice at once finds the first one's entries.
    int newPhaseKey = 0, newPartKey = 0, taken = 0;
    if (ok && newPhase) {
        ok = (newPhaseKey = nextCatalogueKey(false)) > 0 && (taken = phaseNameTaken(req, phaseName)) == 0;
        if (taken > 0) refuse(req, kPhaseTakenWord);
    }
    if (ok && !newPartName.empty()) {
        ok = (newPartKey = nextCatalogueKey(true)) > 0 &&
             (newPhase || (taken = partNameTaken(req, phaseId, newPartName)) == 0);
        if (taken > 0) refuse(req, kPartTakenWord);
    }
    if (taken > 0) {
        req.keepInput = true;
        return;
    }
    if (ok && newPhase) {
        phaseId = newPhaseKey;
        ok = insertCatalogueEntry(false, phaseId, 0, phaseName, inactivePhase).done();
    }
    ok = ok && addPhaseToProject(req, phaseId) && addPartsToProject(req, phaseId, parts, false);
    int newPart = -1;
    if (ok && !newPartName.empty()) {
        newPart = newPartKey;
        ok = insertCatalogueEntry(true, newPart, phaseId, newPartName, inactivePart).done();
        if (ok && addNewPart) ok = addPartsToProject(req, phaseId, {newPart}, true);
    }
    if (!ok || tx.commit().failed()) {
        refuse(req);
        return;
    }
    req.phaseId = phaseId;
    req.partId = newPart;
    req.structureSaved = true;
}

void deletePart(AddRequest& req) {
    FormCheck check;
    check.integer("ProjectID", 1, INT_MAX);
    std::optional<int> phase = check.integer("PhaseID", 1, INT_MAX);
    std::optional<int> part = check.integer("DeletePartID", 1, INT_MAX);
    req.partId = part.value_or(0);
    if (!mayChangeStructure(req)) {
        refuse(req);
        return;
    }
    if (!check.ok()) return refuseFaults(req, check, kStructureLabels);
    int partId = *part;
    int exists = 0;
    if (!dbQueryInt(sqlf("SELECT COUNT(*) FROM KX_Part WHERE PhaseID = ? AND PartID = ?", *phase, partId), exists).done()) {
        refuse(req);
        return;
    }
    if (exists == 0) {
        refuse(req, kWordNotFound);
        return;
    }
    if (!ownsEntry(*phase, partId)) {
        refuse(req);
        return;
    }
    // A part that anything uses stays, out of the lists, for its history.
    DbResult r = dbExec(sqlf("DELETE FROM KX_Part a WHERE a.PartID = ? AND a.PhaseID = ? AND a.OwnedBy = ? "
                        "AND NOT EXISTS (SELECT 1 FROM KX_Project_Phase_Part b WHERE b.PartID = a.PartID) "
                        "AND NOT EXISTS (SELECT 1 FROM NURV_TimeTable b WHERE b.PartID = a.PartID) "
                        "AND NOT EXISTS (SELECT 1 FROM NURV_Extra b WHERE b.PartID = a.PartID) "
                        "AND NOT EXISTS (SELECT 1 FROM KX_PlannedTime b WHERE b.PartID = a.PartID)",
                        partId, *phase, me()));
    if (r.noRow())
        r = dbExec(sqlf("UPDATE KX_Part SET State = 0 WHERE PartID = ? AND PhaseID = ? AND OwnedBy = ?", partId,
                        *phase, me()));
    if (!r.done()) refuse(req);
}

namespace {

// One language's texts as posted.
struct PostedText {
    std::string language, name, text;
};

// The languages the texts page shows.
std::vector<LanguageRecord> shownLanguages() {
    std::vector<LanguageRecord> languages = getLanguages(sessionUser().Language, true, false);
    std::erase_if(languages, [](const LanguageRecord& l) { return !isKnownLanguage(l.LanguageID); });
    return languages;
}

// The stamp of an own entry's texts: its name and description in each
// language the page shows.
Sql textsStamp(bool part) {
    std::vector<std::string> names;
    for (const LanguageRecord& l : shownLanguages()) {
        names.push_back(l.LanguageID);
        names.push_back(l.LanguageID + (part ? "Part" : "Phase") + "_Description");
    }
    std::vector<const char*> columns;
    for (const std::string& n : names) columns.push_back(n.c_str());
    return columnsStamp(columns);
}

const char* entryTable(bool part) { return part ? "KX_Part" : "KX_Phase"; }

Sql entryWhere(const AddRequest& req, bool part) {
    return part ? sqlf("PhaseID = ? AND PartID = ?", req.phaseId, req.partId) : sqlf("PhaseID = ?", req.phaseId);
}

// The refusal of a save against texts changed since: each language's name
// and description stored now beside the posted ones.
Html staleTexts(const AddRequest& req, bool part, const std::vector<PostedText>& posted) {
    PostedNames names;
    for (const PostedText& t : posted) names.names.push_back({t.language, t.name});
    const Sql where = entryWhere(req, part);
    StaleRow row;
    row.fields = staleNameFields(sqlIdent(entryTable(part)), where, names);
    // The descriptions, read in one statement, follow the names.
    Sql columns;
    for (const PostedText& t : posted) {
        if (!columns.empty()) columns.append(", ");
        columns.append("?", sqlIdent(t.language + (part ? "Part" : "Phase") + "_Description"));
    }
    const char* kind = part ? "Part" : "Phase";
    for (size_t i = 0; i < row.fields.size() && i < posted.size(); ++i)
        row.fields[i].fields = {kind + std::string("Name#") + posted[i].language};
    std::vector<LanguageRecord> languages = getLanguages(sessionUser().Language, false, false);
    if (!columns.empty() &&
        dbQuery(sqlf("SELECT ? FROM ? WHERE ?", columns, sqlIdent(entryTable(part)), where), [&](const DbRow& r) {
            int column = 1;
            for (const PostedText& t : posted) {
                std::string label = t.language;
                for (const LanguageRecord& l : languages)
                    if (l.LanguageID == t.language && !l.name.empty()) label = l.name;
                row.fields.push_back({label + ": " + getWord(12), r.text(column++, kCatalogueTextMax), t.text,
                                      {kind + std::string("Desc#") + t.language}});
            }
        }).failed())
        return htmlf("?", failureText(kRefusalWord));
    row.current = req.form.stamp;
    return staleNotice(row);
}

// The texts form of an own phase (partId 0) or part: the stamp, and each
// shown language's name and description.
DbResult textsForm(int phaseId, int partId, StampedForm& form) {
    form = StampedForm{};
    const bool part = partId > 0;
    const char* kind = part ? "Part" : "Phase";
    const Sql where = part ? sqlf("PhaseID = ? AND PartID = ?", phaseId, partId) : sqlf("PhaseID = ?", phaseId);
    Sql columns = textsStamp(part);
    std::vector<LanguageRecord> languages = shownLanguages();
    for (const LanguageRecord& l : languages)
        columns.append(", ?, ?", sqlIdent(l.LanguageID), sqlIdent(l.LanguageID + kind + "_Description"));
    DbResult r = dbQuery(sqlf("SELECT ? FROM ? WHERE ?", columns, sqlIdent(entryTable(part)), where),
                         [&](const DbRow& row) {
                             form.stamp = row.text(1, 32);
                             int column = 2;
                             for (const LanguageRecord& l : languages) {
                                 form.base.push_back({kind + std::string("Name#") + l.LanguageID,
                                                      row.text(column++, part ? 256 : 101)});
                                 form.base.push_back({kind + std::string("Desc#") + l.LanguageID,
                                                      browserLines(row.text(column++, 5000))});
                             }
                         });
    if (r.failed()) return r;
    return form.stamp ? DbResult(DbOutcome::Done) : DbResult(DbOutcome::NoRow);
}

// The posted entry's texts form; its keys read strictly.
DbResult postedTextsForm(bool part, StampedForm& now) {
    now = StampedForm{};
    FormCheck keys;
    std::optional<int> phase = keys.integer("PhaseID", 1, INT_MAX);
    std::optional<int> partId = part ? keys.integer("PartID", 1, INT_MAX) : std::optional<int>(0);
    if (!keys.ok()) return DbOutcome::NoRow;
    return textsForm(*phase, *partId, now);
}

}  // namespace

void saveLanguages(AddRequest& req, bool part) {
    if (!mayChangeStructure(req) || !ownsEntry(req.phaseId, part ? req.partId : 0)) {
        refuse(req);
        return;
    }
    const char* kind = part ? "Part" : "Phase";
    FormCheck check;
    check.integer("ProjectID", 1, INT_MAX);
    check.integer("PhaseID", 1, INT_MAX);
    if (part) check.integer("PartID", 1, INT_MAX);
    const RowStamp stamp = readRowStamp(check);
    // Each posted language is one of the register; its name is required.
    // Faults are told by the column: name, description or language.
    std::vector<std::string> ids;
    getFormStringMultiple("LanguageID", ids);
    std::vector<PostedText> posted;
    for (const std::string& l : ids) {
        if (!isKnownLanguage(l)) {
            check.fault("LanguageID", FieldState::OutOfRange);
            continue;
        }
        if (std::any_of(posted.begin(), posted.end(), [&](const PostedText& t) { return t.language == l; })) continue;
        FormCheck one;
        std::optional<std::string> name = one.text(std::string(kind) + "Name#" + l, kLanguageNameMax);
        if (!name) check.fault("Name", one.first()->state);
        std::string descField = std::string(kind) + "Desc#" + l;
        std::optional<std::string> text = one.text(descField, std::string::npos, Need::Optional, true);
        if (text) text = folded(descField);
        if (text && text->size() > kCatalogueTextMax) one.fault(descField, FieldState::OutOfRange);
        if (!one.ok() && name) check.fault("Description", one.first()->state);
        if (name) posted.push_back({l, *name, text.value_or("")});
    }
    if (!check.ok())
        return refuseFaults(req, check,
                            {{"ProjectID", 40008}, {"PhaseID", 40009}, {"PartID", 40010}, {"LanguageID", kLanguageLabel},
                             {"Name", 10}, {"Description", 12}});

    std::string projectLanguage = descLanguage(req);
    DbTransaction tx;
    bool ok = tx.started();
    // The texts the page showed must still be stored.
    if (ok) {
        RowClaim claim = claimRow(entryTable(part), part ? "PartID" : "PhaseID", entryWhere(req, part), stamp,
                                  textsStamp(part));
        if (claim == RowClaim::Changed) {
            tx.rollback();
            if (!textsForm(req.phaseId, part ? req.partId : 0, req.form).done()) {
                req.form = StampedForm{};
                refuse(req);
                return;
            }
            req.errorHtml = staleTexts(req, part, posted);
            req.stale = true;
            req.keepInput = true;
            return;
        }
        if (claim == RowClaim::Missing) {
            // The entry was deleted since the page was loaded.
            tx.rollback();
            req.errorHtml = staleNotice(StaleRow{});
            req.stale = true;
            req.keepInput = true;
            return;
        }
        ok = claim == RowClaim::Claimed;
    }
    for (const PostedText& t : posted) {
        if (!ok) break;
        SqlIdent nameColumn = sqlIdent(t.language), textColumn = sqlIdent(t.language + kind + "_Description");
        Sql entry = part ? sqlf("KX_Part SET ? = ?, ? = ? WHERE PhaseID = ? AND PartID = ?", nameColumn, t.name,
                                textColumn, t.text, req.phaseId, req.partId)
                         : sqlf("KX_Phase SET ? = ?, ? = ? WHERE PhaseID = ?", nameColumn, t.name, textColumn,
                                t.text, req.phaseId);
        ok = dbExec(sqlf("UPDATE ? AND OwnedBy = ?", entry, me())).done();
        // The project keeps its own copy of the description in its language.
        if (ok && t.language == projectLanguage) {
            const std::string& copy = t.text;
            Sql s = part ? sqlf("UPDATE KX_Project_Phase_Part SET PartDescription = ? WHERE ProjectID = ? AND "
                                "PhaseID = ? AND PartID = ?",
                                copy, req.projectId, req.phaseId, req.partId)
                         : sqlf("UPDATE KX_Project_Phase SET PhaseDescription = ? WHERE ProjectID = ? AND PhaseID = ?",
                                copy, req.projectId, req.phaseId);
            ok = !dbExec(s).failed();
        }
    }
    if (!ok || tx.commit().failed()) refuse(req);
}

void loadLanguages(AddRequest& req, bool part) {
    std::vector<LanguageRecord> languages = shownLanguages();
    const char* kind = part ? "Part" : "Phase";
    // The form's stamp and base: as stored now (after a stale save too), or
    // as the save was posted after a fault of a field.
    if (req.keepInput && !req.stale) req.form = postedForm();
    else if (!req.stale && textsForm(req.phaseId, part ? req.partId : 0, req.form).failed()) {
        req.form = StampedForm{};
        printFailure();
    }
    for (const LanguageRecord& l : languages) {
        LanguageText t;
        t.id = l.LanguageID;
        t.language = l.name;
        SqlIdent nameColumn = sqlIdent(l.LanguageID), textColumn = sqlIdent(l.LanguageID + kind + "_Description");
        Sql q = part ? sqlf("SELECT ?, ? FROM KX_Part WHERE PhaseID = ? AND PartID = ?", nameColumn, textColumn,
                            req.phaseId, req.partId)
                     : sqlf("SELECT ?, ? FROM KX_Phase WHERE PhaseID = ?", nameColumn, textColumn, req.phaseId);
        if (!dbQuery(q, [&](const DbRow& r) {
                t.name = r.text(1, part ? 256 : 101);
                t.description = r.text(2, 5000);
            }).done())
            printFailure();
        // A stale save: the form keeps what was typed, with the stamp now.
        if (req.stale) {
            getFormString(std::string(kind) + "Name#" + l.LanguageID, t.name, kLanguageNameMax + 1);
            t.description = folded(std::string(kind) + "Desc#" + l.LanguageID);
        }
        req.texts.push_back(std::move(t));
    }
}

DbResult loadPhaseTextsForm(StampedForm& now) { return postedTextsForm(false, now); }
DbResult loadPartTextsForm(StampedForm& now) { return postedTextsForm(true, now); }
