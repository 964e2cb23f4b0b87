// KX_CatalogSave: saves what the catalogue pages post (project types, their
// phases and parts in order, catalogue phases and parts with their texts per
// language, removal and take-over) and redirects back to the posting page.
// A return page that is not a plain page of the site is refused before
// anything is stored.
//
// Every save that writes more than one statement runs in one transaction: a
// failure leaves the catalogue as it was and the redirect goes all the same.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <optional>

#include "KX_Global.h"

namespace {

// Field widths as buffers (characters + 1).
constexpr int kNameWidth = 256;   // names: the width of the name columns
constexpr int kDescWidth = 5000;  // descriptions

// A language column pair of one of the catalogue tables.
struct LanguageColumns {
    SqlIdent name;
    SqlIdent description;
};

// The columns of every language for a table whose description column is the
// LanguageID followed by suffix.
std::vector<LanguageColumns> columnsOf(const std::vector<LanguageRecord>& languages, std::string_view suffix) {
    std::vector<LanguageColumns> out;
    for (const LanguageRecord& l : languages) {
        if (!isSqlIdentifier(l.LanguageID)) continue;
        out.push_back({sqlIdent(l.LanguageID), sqlIdent(l.LanguageID + std::string(suffix))});
    }
    return out;
}

// A text field that may be absent: absent leaves the stored text unchanged.
std::optional<std::string> optionalField(std::string_view name, int width) {
    std::string value;
    if (getFormString(name, value, width) == FORM_MISSING) return std::nullopt;
    return value;
}

// Appends "column = text" to a SET list.
void assign(Sql& set, const SqlIdent& column, const std::string& value) {
    if (!set.empty()) set.appendTrusted(", ");
    set.append("? = ?", column, value);
}

// Integer values of a multi-valued field, each once, in posted order.
std::vector<int> integerValues(std::string_view name) {
    std::vector<std::string> raw;
    getFormStringMultiple(name, raw);
    std::vector<int> out;
    for (const std::string& v : raw) {
        int n = static_cast<int>(std::strtol(v.c_str(), nullptr, 10));
        if (std::find(out.begin(), out.end(), n) == out.end()) out.push_back(n);
    }
    return out;
}

// A redirect value: letters, digits and "-_.~" as they are, the rest as %XX.
std::string percentEncode(std::string_view text) {
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out += strPrintf("%%%02X", c);
        }
    }
    return out;
}

// The page to return to: a plain program or page name of the site, e.g.
// KX_Set_Stages.exe, with an optional query. The name is letters, digits,
// '_', '-' and '.', so it can hold no scheme, blank or slash; nothing in the
// whole target may be a control character, blank, backslash or "//".
bool isLocalTarget(std::string_view target) {
    size_t question = target.find('?');
    std::string_view name = target.substr(0, question);
    if (name.empty() || !std::isalnum(static_cast<unsigned char>(name.front()))) return false;
    for (unsigned char c : name)
        if (!std::isalnum(c) && c != '_' && c != '-' && c != '.') return false;
    if (name.find("..") != std::string_view::npos) return false;
    for (unsigned char c : target)
        if (c <= ' ' || c == 0x7f || c == '\\') return false;
    return target.find("//") == std::string_view::npos;
}

void appendParameter(std::string& target, std::string_view name, std::string_view value) {
    target += target.find('?') == std::string::npos ? '?' : '&';
    target += name;
    target += '=';
    target += value;
}

class CatalogSave {
public:
    int run();

private:
    // Saves, one per Source.
    void saveProjectType();
    void removeProjectType();
    void saveTypeTexts();
    void saveCataloguePhase();
    void addPhaseToTypeSave();
    void takeOverPart();
    void saveTypeParts();
    void removeTypePhase();
    void saveCataloguePart();
    void savePhaseTexts();
    void savePartTexts();
    void retireCataloguePart();
    void removeCataloguePhase();

    bool addPhaseToType(int typeId, int phaseId);
    bool saveTypeStructure(int typeId);
    // SET list "column = text" for every posted, known LanguageID.
    Sql languageSetList(std::string_view nameField, int nameWidth, std::string_view descField,
                        std::string_view descSuffix);
    // The session language's name and description columns.
    LanguageColumns sessionColumns(std::string_view descSuffix) const;
    // Inserts a new row with the same texts in every language column.
    bool insertInEveryLanguage(const SqlIdent& table, std::string_view descSuffix, const Sql& keyColumns,
                               const Sql& keyValues, const std::string& name, const std::string& description);
    void catalogSaveDispatch(const std::string& source);
    void printWrongPage();

    std::string target_;
    std::string toClose_;
    bool keepToClose_ = true;
    std::string appendedId_;
    std::vector<LanguageRecord> languages_;
};

void CatalogSave::printWrongPage() {
    printContentType("text/html");
    // Every marker prints nothing on this page.
    MarkerTable markers = {{"Tagg", nullptr},         {"FrameSet", nullptr},    {"Target_Main", nullptr},
                           {"Target_Upper", nullptr}, {"Target_Nav", nullptr},  {"Frame_Main", nullptr},
                           {"Frame_Upper", nullptr}};
    fillTemplate("wrong.htm", markers);
}

LanguageColumns CatalogSave::sessionColumns(std::string_view descSuffix) const {
    SqlIdent lang = languageColumn();
    return {lang, sqlIdent(lang.text + std::string(descSuffix))};
}

Sql CatalogSave::languageSetList(std::string_view nameField, int nameWidth, std::string_view descField,
                                 std::string_view descSuffix) {
    Sql set;
    for (const std::string& id : postedLanguageIds()) {
        auto name = optionalField(std::string(nameField) + "#" + id, nameWidth);
        auto desc = optionalField(std::string(descField) + "#" + id, kDescWidth);
        if (name) assign(set, sqlIdent(id), *name);
        if (desc) assign(set, sqlIdent(id + std::string(descSuffix)), *desc);
    }
    return set;
}

bool CatalogSave::insertInEveryLanguage(const SqlIdent& table, std::string_view descSuffix, const Sql& keyColumns,
                                        const Sql& keyValues, const std::string& name,
                                        const std::string& description) {
    Sql columns = keyColumns;
    Sql values = keyValues;
    for (const LanguageColumns& c : columnsOf(languages_, descSuffix)) {
        columns.append(", ?, ?", c.name, c.description);
        values.append(", ?, ?", name, description);
    }
    return dbExec(sqlf("INSERT INTO ? (?) VALUES (?)", table, columns, values)) == 0;
}

// The phase joins the type at the end; its parts are the posted PartIDs in
// posted order, or, when none is posted, every part of the phase that the
// type does not hold yet.
bool CatalogSave::addPhaseToType(int typeId, int phaseId) {
    if (dbExec(sqlf("INSERT INTO KX_Phase_ProjectType (ProjectTypeID, PhaseID, Phase_Order) "
                    "SELECT ?, ?, COALESCE(MAX(Phase_Order), 0) + 1 FROM KX_Phase_ProjectType "
                    "WHERE ProjectTypeID = ? HAVING NOT EXISTS (SELECT 1 FROM KX_Phase_ProjectType "
                    "WHERE ProjectTypeID = ? AND PhaseID = ?)",
                    typeId, phaseId, typeId, typeId, phaseId)) < 0)
        return false;
    if (!findFormEntry("PartID")) {
        return dbExec(sqlf("INSERT INTO KX_Phase_Part_ProjectType (ProjectTypeID, PhaseID, PartID, Part_Order) "
                           "SELECT ?, p.PhaseID, p.PartID, 1 FROM KX_Part p WHERE p.PhaseID = ? AND NOT EXISTS "
                           "(SELECT 1 FROM KX_Phase_Part_ProjectType t WHERE t.ProjectTypeID = ? AND "
                           "t.PhaseID = p.PhaseID AND t.PartID = p.PartID)",
                           typeId, phaseId, typeId)) >= 0;
    }
    if (dbExec(sqlf("DELETE FROM KX_Phase_Part_ProjectType WHERE ProjectTypeID = ? AND PhaseID = ?", typeId,
                    phaseId)) < 0)
        return false;
    std::vector<int> parts = integerValues("PartID");
    if (parts.empty()) return true;
    Sql rows;
    int order = 0;
    for (int part : parts) {
        if (order > 0) rows.appendTrusted(", ");
        rows.append("(?, ?)", part, ++order);
    }
    // Only parts of that phase, numbered in posted order.
    return dbExec(sqlf("INSERT INTO KX_Phase_Part_ProjectType (ProjectTypeID, PhaseID, PartID, Part_Order) "
                       "SELECT ?, p.PhaseID, p.PartID, ROW_NUMBER() OVER (ORDER BY v.n) FROM (VALUES ?) AS v (id, n) "
                       "JOIN KX_Part p ON p.PartID = v.id AND p.PhaseID = ?",
                       typeId, rows, phaseId)) >= 0;
}

// The type page's orders and the catalogue descriptions of its phases and
// parts, in the session language.
bool CatalogSave::saveTypeStructure(int typeId) {
    LanguageColumns phaseCols = sessionColumns("Phase_Description");
    LanguageColumns partCols = sessionColumns("Part_Description");
    Sql phaseOrders, phaseInfos, partOrders, partInfos;
    auto add = [](Sql& list, const Sql& row) {
        if (!list.empty()) list.appendTrusted(", ");
        list += row;
    };
    for (int p : integerValues("PhaseID")) {
        for (int q : integerValues(strPrintf("PartID#%d", p))) {
            int order = 0;
            if (getFormInteger(strPrintf("Part_Order#%d#%d", p, q), order, 0) != FORM_MISSING)
                add(partOrders, sqlf("(?, ?, ?)", p, q, order));
            if (auto info = optionalField(strPrintf("PartInfo_%d_%d", p, q), kDescWidth))
                add(partInfos, sqlf("(?, ?, ?)", p, q, *info));
        }
        int order = 0;
        if (getFormInteger(strPrintf("Phase_Order#%d", p), order, 0) != FORM_MISSING)
            add(phaseOrders, sqlf("(?, ?)", p, order));
        if (auto info = optionalField(strPrintf("Info_%d", p), kDescWidth)) add(phaseInfos, sqlf("(?, ?)", p, *info));
    }
    if (!partOrders.empty() &&
        dbExec(sqlf("UPDATE KX_Phase_Part_ProjectType t SET Part_Order = v.n FROM (VALUES ?) AS v (phase, part, n) "
                    "WHERE t.ProjectTypeID = ? AND t.PhaseID = v.phase AND t.PartID = v.part",
                    partOrders, typeId)) < 0)
        return false;
    if (!partInfos.empty() &&
        dbExec(sqlf("UPDATE KX_Part p SET ? = v.info FROM (VALUES ?) AS v (phase, part, info) "
                    "WHERE p.PhaseID = v.phase AND p.PartID = v.part",
                    partCols.description, partInfos)) < 0)
        return false;
    if (!phaseOrders.empty() &&
        dbExec(sqlf("UPDATE KX_Phase_ProjectType t SET Phase_Order = v.n FROM (VALUES ?) AS v (phase, n) "
                    "WHERE t.ProjectTypeID = ? AND t.PhaseID = v.phase",
                    phaseOrders, typeId)) < 0)
        return false;
    if (!phaseInfos.empty() &&
        dbExec(sqlf("UPDATE KX_Phase p SET ? = v.info FROM (VALUES ?) AS v (phase, info) WHERE p.PhaseID = v.phase",
                    phaseCols.description, phaseInfos)) < 0)
        return false;
    return true;
}

void CatalogSave::saveProjectType() {
    int typeId = 0;
    getFormInteger("ProjectTypeID", typeId, 0);
    DbTransaction tx;
    if (!tx.started()) return;
    if (typeId == 0) {
        std::string name, description;
        getFormString("ProjectTypeName", name, kNameWidth);
        getFormString("ProjectTypeDesc", description, kDescWidth);
        if (dbNextKey(SqlIdent{"KX_Project_Type"}, SqlIdent{"TypeID"}, Sql{}, typeId) != 0) return;
        if (!insertInEveryLanguage(SqlIdent{"KX_Project_Type"}, "_Description", sqlf("TypeID, Active_Status"),
                                   sqlf("?, 1", typeId), name, description))
            return;
        // A new type opens its own page.
        target_ = strPrintf("KX_Set_Kinds.exe?ProjectTypeID=%d", typeId);
        keepToClose_ = false;
    }
    if (!saveTypeStructure(typeId)) return;
    tx.commit();
}

// A type that projects use is only deactivated.
void CatalogSave::removeProjectType() {
    int typeId = 0;
    getFormInteger("ProjectTypeID", typeId, 0);
    DbTransaction tx;
    if (!tx.started()) return;
    int used = 0;
    if (dbQueryInt(sqlf("SELECT COUNT(*) FROM KX_Project WHERE ProjectType = ?", typeId), used) != 0) return;
    if (used == 0) {
        if (dbExec(sqlf("DELETE FROM KX_Phase_Part_ProjectType WHERE ProjectTypeID = ?", typeId)) < 0) return;
        if (dbExec(sqlf("DELETE FROM KX_Phase_ProjectType WHERE ProjectTypeID = ?", typeId)) < 0) return;
        if (dbExec(sqlf("DELETE FROM KX_Project_Type WHERE TypeID = ?", typeId)) < 0) return;
    } else if (dbExec(sqlf("UPDATE KX_Project_Type SET Active_Status = 0 WHERE TypeID = ?", typeId)) < 0) {
        return;
    }
    tx.commit();
}

void CatalogSave::saveTypeTexts() {
    int typeId = 0;
    getFormInteger("ProjectTypeID", typeId, 0);
    Sql set = languageSetList("PTypeName", kNameWidth, "PTypeDesc", "_Description");
    if (set.empty()) return;
    dbExec(sqlf("UPDATE KX_Project_Type SET ? WHERE TypeID = ?", set, typeId));
}

void CatalogSave::saveCataloguePhase() {
    int phaseId = 0, typeId = 0;
    getFormInteger("PhaseID", phaseId, 0);
    getFormInteger("ProjectType", typeId, 0);
    auto name = optionalField("PhaseName", kNameWidth);
    auto description = optionalField("PhaseDesc", kDescWidth);
    LanguageColumns cols = sessionColumns("Phase_Description");
    DbTransaction tx;
    if (!tx.started()) return;
    if (phaseId != 0) {
        int takeOwnership = 0;
        bool takeGiven = getFormInteger("TakeOwnership", takeOwnership, 0) != FORM_MISSING;
        Sql set;
        if (name) assign(set, cols.name, *name);
        if (description) assign(set, cols.description, *description);
        if (takeGiven && takeOwnership == 1) assign(set, SqlIdent{"OwnedBy"}, "Admin");
        if (!set.empty() && dbExec(sqlf("UPDATE KX_Phase SET ? WHERE PhaseID = ?", set, phaseId)) < 0) return;
        if (takeGiven && dbExec(sqlf("UPDATE KX_Part SET OwnedBy = 'Admin' WHERE PhaseID = ?", phaseId)) < 0) return;
    } else {
        if (dbNextKey(SqlIdent{"KX_Phase"}, SqlIdent{"PhaseID"}, Sql{}, phaseId) != 0) return;
        if (!insertInEveryLanguage(SqlIdent{"KX_Phase"}, "Phase_Description",
                                   sqlf("PhaseID, State, CreatedBy, OwnedBy"), sqlf("?, 1, 'Admin', 'Admin'", phaseId),
                                   name.value_or(""), description.value_or("")))
            return;
        if (typeId == 0) appendedId_ = std::to_string(phaseId);
    }
    if (typeId > 0 && !addPhaseToType(typeId, phaseId)) {
        appendedId_.clear();
        return;
    }
    if (tx.commit() != 0) appendedId_.clear();
}

void CatalogSave::addPhaseToTypeSave() {
    int phaseId = 0, typeId = 0;
    getFormInteger("PhaseID", phaseId, 0);
    getFormInteger("ProjectType", typeId, 0);
    if (typeId <= 0) return;
    DbTransaction tx;
    if (!tx.started()) return;
    if (addPhaseToType(typeId, phaseId)) tx.commit();
}

void CatalogSave::takeOverPart() {
    int phaseId = 0, partId = 0;
    getFormInteger("PhaseID", phaseId, 0);
    getFormInteger("PartID", partId, 0);
    dbExec(sqlf("UPDATE KX_Part SET OwnedBy = 'Admin' WHERE PhaseID = ? AND PartID = ?", phaseId, partId));
}

void CatalogSave::saveTypeParts() {
    int typeId = 0, phaseId = 0, partId = 0;
    getFormInteger("ProjectTypeID", typeId, 0);
    getFormInteger("PhaseID", phaseId, 0);
    getFormInteger("PartID", partId, 0);
    if (findFormEntry("Delete")) {
        dbExec(sqlf("DELETE FROM KX_Phase_Part_ProjectType WHERE ProjectTypeID = ? AND PartID = ?", typeId, partId));
        return;
    }
    DbTransaction tx;
    if (!tx.started()) return;
    if (dbExec(sqlf("DELETE FROM KX_Phase_Part_ProjectType WHERE ProjectTypeID = ? AND PhaseID = ?", typeId,
                    phaseId)) < 0)
        return;
    std::vector<int> parts = integerValues("ProjectType_PartID");
    if (!parts.empty() &&
        dbExec(sqlf("INSERT INTO KX_Phase_Part_ProjectType (ProjectTypeID, PhaseID, PartID) "
                    "SELECT ?, PhaseID, PartID FROM KX_Part WHERE PhaseID = ? AND PartID IN (?)",
                    typeId, phaseId, sqlJoinNumbers(parts))) < 0)
        return;
    tx.commit();
}

void CatalogSave::removeTypePhase() {
    if (!findFormEntry("Delete")) return;
    int typeId = 0, phaseId = 0;
    getFormInteger("ProjectTypeID", typeId, 0);
    getFormInteger("PhaseID", phaseId, 0);
    DbTransaction tx;
    if (!tx.started()) return;
    if (dbExec(sqlf("DELETE FROM KX_Phase_ProjectType WHERE ProjectTypeID = ? AND PhaseID = ?", typeId, phaseId)) < 0)
        return;
    if (dbExec(sqlf("DELETE FROM KX_Phase_Part_ProjectType WHERE ProjectTypeID = ? AND PhaseID = ?", typeId,
                    phaseId)) < 0)
        return;
    tx.commit();
}

void CatalogSave::saveCataloguePart() {
    int phaseId = 0, partId = 0;
    getFormInteger("PhaseID", phaseId, 0);
    getFormInteger("PartID", partId, 0);
    auto name = optionalField("PartName", kNameWidth);
    auto description = optionalField("PartDesc", kDescWidth);
    if (partId != 0) {
        LanguageColumns cols = sessionColumns("Part_Description");
        Sql set;
        if (name) assign(set, cols.name, *name);
        if (description) assign(set, cols.description, *description);
        if (!set.empty()) dbExec(sqlf("UPDATE KX_Part SET ? WHERE PhaseID = ? AND PartID = ?", set, phaseId, partId));
        return;
    }
    DbTransaction tx;
    if (!tx.started()) return;
    if (dbNextKey(SqlIdent{"KX_Part"}, SqlIdent{"PartID"}, Sql{}, partId) != 0) return;
    if (!insertInEveryLanguage(SqlIdent{"KX_Part"}, "Part_Description", sqlf("PartID, PhaseID, State, CreatedBy, OwnedBy"),
                               sqlf("?, ?, 1, 'Admin', 'Admin'", partId, phaseId), name.value_or(""),
                               description.value_or("")))
        return;
    tx.commit();
}

void CatalogSave::savePhaseTexts() {
    int phaseId = 0;
    getFormInteger("PhaseID", phaseId, 0);
    Sql set = languageSetList("PhaseName", kNameWidth, "PhaseDesc", "Phase_Description");
    if (set.empty()) return;
    dbExec(sqlf("UPDATE KX_Phase SET ? WHERE PhaseID = ?", set, phaseId));
}

void CatalogSave::savePartTexts() {
    int phaseId = 0, partId = 0;
    getFormInteger("PhaseID", phaseId, 0);
    getFormInteger("PartID", partId, 0);
    Sql set = languageSetList("PartName", kNameWidth, "PartDesc", "Part_Description");
    if (set.empty()) return;
    dbExec(sqlf("UPDATE KX_Part SET ? WHERE PhaseID = ? AND PartID = ?", set, phaseId, partId));
}

void CatalogSave::retireCataloguePart() {
    int phaseId = 0, partId = 0;
    getFormInteger("PhaseID", phaseId, 0);
    getFormInteger("PartID", partId, 0);
    DbTransaction tx;
    if (!tx.started()) return;
    if (dbExec(sqlf("UPDATE KX_Part SET State = 0 WHERE PhaseID = ? AND PartID = ?", phaseId, partId)) < 0) return;
    if (dbExec(sqlf("DELETE FROM KX_Phase_Part_ProjectType WHERE PartID = ?", partId)) < 0) return;
    tx.commit();
}

// The phase's part rows of the types stay until the database check removes them.
void CatalogSave::removeCataloguePhase() {
    int phaseId = 0;
    getFormInteger("PhaseID", phaseId, 0);
    DbTransaction tx;
    if (!tx.started()) return;
    if (dbExec(sqlf("UPDATE KX_Phase SET State = 0 WHERE PhaseID = ?", phaseId)) < 0) return;
    if (dbExec(sqlf("UPDATE KX_Part SET State = 0 WHERE PhaseID = ?", phaseId)) < 0) return;
    if (dbExec(sqlf("DELETE FROM KX_Phase_ProjectType WHERE PhaseID = ?", phaseId)) < 0) return;
    tx.commit();
}

// Every Source saves; the program has no page of its own to read.
const RequestKinds kRequests = {{{"Source",
                                  {},
                                  {"KX_Set_Kinds", "KX_Set_Kinds_Delete", "KX_UpdateProjecttype_Lang", "KX_Set_Stages",
                                   "KX_Admin_PTypePhases", "KX_Set_Stages_TakePart", "KX_Set_Kinds_Parts",
                                   "KX_Set_Kinds_Phase", "KX_Admin_Parts", "KX_UpdatePhase_Structure",
                                   "KX_UpdatePart_Structure", "KX_Set_Stages_Parts_Delete", "KX_Set_Stages_Delete"}}}};

void CatalogSave::catalogSaveDispatch(const std::string& source) {
    using Save = void (CatalogSave::*)();
    static constexpr std::pair<const char*, Save> saves[] = {
        {"KX_Set_Kinds", &CatalogSave::saveProjectType},
        {"KX_Set_Kinds_Delete", &CatalogSave::removeProjectType},
        {"KX_UpdateProjecttype_Lang", &CatalogSave::saveTypeTexts},
        {"KX_Set_Stages", &CatalogSave::saveCataloguePhase},
        {"KX_Admin_PTypePhases", &CatalogSave::addPhaseToTypeSave},
        {"KX_Set_Stages_TakePart", &CatalogSave::takeOverPart},
        {"KX_Set_Kinds_Parts", &CatalogSave::saveTypeParts},
        {"KX_Set_Kinds_Phase", &CatalogSave::removeTypePhase},
        {"KX_Admin_Parts", &CatalogSave::saveCataloguePart},
        {"KX_UpdatePhase_Structure", &CatalogSave::savePhaseTexts},
        {"KX_UpdatePart_Structure", &CatalogSave::savePartTexts},
        {"KX_Set_Stages_Parts_Delete", &CatalogSave::retireCataloguePart},
        {"KX_Set_Stages_Delete", &CatalogSave::removeCataloguePhase},
    };
    for (const auto& [name, save] : saves) {
        if (source == name) {
            (this->*save)();
            return;
        }
    }
}

int CatalogSave::run() {
    std::string source;
    int targetRead = getFormString("TargetLocation", target_, 99);
    int sourceRead = getFormString("Source", source, 39);
    if (targetRead != FORM_OK || !isLocalTarget(target_)) {
        // Nothing is stored for a save that would leave the site.
        outWrite("Status: 403 Forbidden\n");
        printContentType("text/html");
        printRefusalDocument();
        return 0;
    }
    if (sourceRead != FORM_OK || !isAdministrator()) {
        printWrongPage();
        return 0;
    }
    getFormString("ToClose", toClose_, 10);
    if (toClose_.find_first_of("\r\n") != std::string::npos) toClose_.clear();
    languages_ = getLanguages("", false, false);

    catalogSaveDispatch(source);

    // The save's id, then ToClose, then the frame set.
    std::string location = target_ + appendedId_;
    if (keepToClose_ && !toClose_.empty()) appendParameter(location, "ToClose", percentEncode(toClose_));
    appendParameter(location, "FrameSet", percentEncode(frameNames().FrameSet));
    printLocation(location);
    return 0;
}

int catalogSaveMain() {
    CatalogSave request;
    return request.run();
}

}  // namespace

int main(int argc, char** argv) {
    return runCgi(argc, argv, [] {
        return runRequest("KX_CatalogSave", kRequests, catalogSaveMain, RequestOptions{.ownHeader = true});
    });
}
