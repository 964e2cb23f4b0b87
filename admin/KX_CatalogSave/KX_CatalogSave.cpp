// KX_CatalogSave: saves what the catalogue pages post (project types, their
// phases and parts in order, catalogue phases and parts with their texts per
// language, removal and take-over) and redirects back to the posting page.
// A return page that is not one of the catalogue's pages is answered as an
// unknown request (400) before anything is stored.
//
// Every save reads all its fields first: names must hold more than blanks,
// keys must name rows that exist, orders must be in range. On any fault it
// stores nothing and redirects to the posting page with the faults as Fault
// values and what was typed as Kept values (CatalogFaults.h), which that
// page prints in its own words and puts back into its form. A new
// type, phase or part whose name the catalogue already has is refused the
// same way, so a form sent twice makes one row.
//
// Every save that writes more than one statement runs in one transaction: a
// failure leaves the catalogue as it was and the redirect goes all the same.
//
// A form that changes or deletes an existing type, phase or part carries
// the row's stamp as its page loaded it (RowStamp; a part deleted from its
// phase's list, PartStamp), and an edit form also what it showed (its base,
// CatalogForms.h). An edit made from an older load is merged with what is
// stored now before its save runs: it stores what its user changed, keeps
// what others changed and says so on the page it returns to. Its save takes
// the row first inside its transaction; a field both changed differently (or
// any that differs, for a save without a stamp) stores nothing and answers
// with a page of its own that lists those fields, stored beside typed, and
// posts the merged form again with the row's stamp and base now. An edit of
// a row deleted meanwhile is answered there too and stores nothing.
#include <algorithm>
#include <cctype>
#include <climits>
#include <optional>

#include "Actions.h"
#include "CatalogFaults.h"
#include "CatalogForms.h"
#include "FormRead.h"
#include "KX_Global.h"

namespace {

// The widths of the name and description columns.
constexpr size_t kNameLength = 255;
constexpr size_t kDescLength = 4999;
// The orders a type page may give its phases and parts.
constexpr int kLowestOrder = 0;
constexpr int kHighestOrder = 9999;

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

// Appends "column = text" to a SET list.
void assign(Sql& set, const SqlIdent& column, const std::string& value) {
    if (!set.empty()) set.appendTrusted(", ");
    set.append("? = ?", column, value);
}

// The fault field of a form field (CatalogFaults.h): the first prefix that
// matches.
std::string_view faultField(std::string_view formField) {
    static constexpr std::pair<std::string_view, std::string_view> kPrefixes[] = {
        {"ProjectTypeName", "name"},
        {"PhaseName", "name"},
        {"PartName", "name"},
        {"PTypeName", "name"},
        {"ProjectTypeDesc", "description"},
        {"PhaseDesc", "description"},
        {"PartDesc", "description"},
        {"PTypeDesc", "description"},
        {"Info_", "description"},
        {"PartInfo_", "description"},
        {"ProjectType_PartID", "part"},
        {"ProjectType", "type"},
        {"PhaseID", "phase"},
        {"PartID", "part"},
        {"Phase_Order", "order"},
        {"Part_Order", "order"},
        {"LanguageID", "language"},
        {"TakeOwnership", "takeover"},
    };
    for (const auto& [prefix, field] : kPrefixes)
        if (formField.starts_with(prefix)) return field;
    return "name";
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

// A target of one of the catalogue's pages, which post the saves.
bool isCatalogueTarget(std::string_view target) {
    if (!isLocalTarget(target)) return false;
    std::string_view name = target.substr(0, target.find('?'));
    return name == "KX_Set_Kinds.exe" || name == "KX_Set_Stages.exe";
}

void appendParameter(std::string& target, std::string_view name, std::string_view value) {
    target += target.find('?') == std::string::npos ? '?' : '&';
    target += name;
    target += '=';
    target += value;
}

// Every field the form sent, but the save's own, as "Kept.<field>" values:
// the posting page shows the form again as typed. Control characters but
// line breaks are left out.
void appendKeptForm(std::string& location) {
    static constexpr std::string_view kOwn[] = {"Source", "TargetLocation", "ToClose", "FrameSet", "Fault"};
    for (const FormEntry& e : formEntries()) {
        if (std::find(std::begin(kOwn), std::end(kOwn), e.name) != std::end(kOwn) ||
            std::string_view(e.name).starts_with(catalog::kKeptPrefix))
            continue;
        std::string value;
        for (char c : e.value)
            if (static_cast<unsigned char>(c) >= 0x20 || c == '\r' || c == '\n' || c == '\t') value.push_back(c);
        appendParameter(location, percentEncode(std::string(catalog::kKeptPrefix) + e.name), percentEncode(value));
    }
}

// True when the query finds a row (a failed query finds none).
bool found(const Sql& query) {
    bool any = false;
    if (!dbQuery(query, [&](const DbRow&) { any = true; }).done()) return false;
    return any;
}

bool typeExists(int typeId) { return found(sqlf("SELECT 1 FROM KX_Project_Type WHERE TypeID = ?", typeId)); }
bool phaseExists(int phaseId) { return found(sqlf("SELECT 1 FROM KX_Phase WHERE PhaseID = ? AND State > 0", phaseId)); }
bool partExists(int phaseId, int partId) {
    return found(sqlf("SELECT 1 FROM KX_Part WHERE PhaseID = ? AND PartID = ? AND State > 0", phaseId, partId));
}
bool typeHasPhase(int typeId, int phaseId) {
    return found(
        sqlf("SELECT 1 FROM KX_Phase_ProjectType WHERE ProjectTypeID = ? AND PhaseID = ?", typeId, phaseId));
}

// The parts a type's phase may hold: the phase's parts that are not removed.
Sql partsOfPhase(int phaseId) { return sqlf("SELECT PartID FROM KX_Part WHERE PhaseID = ? AND State > 0", phaseId); }

// The orders and catalogue descriptions that the type page posts.
struct TypeStructure {
    Sql phaseOrders, phaseInfos, partOrders, partInfos;
};

class CatalogSave {
public:
    // Reads the common fields and runs save; returns 0. An edit (a form of
    // typed values, loaded by load) refused as changed or deleted answers
    // with its own page, any other refusal goes back to the posting page.
    int run(void (CatalogSave::*save)(), FormLoader load);

    // Saves, one per Source.
    void saveProjectType();
    void createProjectType();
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

private:
    // A statement, the transaction's start or its commit failed: the answer
    // says so (whatever the statement's log).
    void fail() { failed_ = true; }
    bool begun(const DbTransaction& tx) {
        if (!tx.started()) fail();
        return tx.started();
    }
    bool commit(DbTransaction& tx) {
        if (tx.commit().done()) return true;
        fail();
        return false;
    }

    // Readers: each records its faults in check_ (or notFound_).
    bool ok() const { return check_.ok() && !notFound_; }
    // A whole number from low up.
    std::optional<int> number(std::string_view field, int low, Need need = Need::Required) {
        return check_.integer(field, low, INT_MAX, need);
    }
    // The key of a form that makes a new row with 0: a form without the
    // field makes one too.
    std::optional<int> keyOrNew(std::string_view field) {
        return findFormEntry(field) ? number(field, 0) : std::optional<int>(0);
    }
    // The row a save changes or deletes must exist; else the answer is "not
    // found" (for an edit of a row loaded with its stamp: deleted since).
    bool needRow(bool exists) {
        if (!exists) notFound_ = true;
        return exists;
    }
    // The stamp the form's row was loaded with; none when not posted.
    RowStamp stamp(const char* field = kRowStampField) {
        stampField_ = field;
        return readRowStamp(check_, field);
    }
    // Inside the save's transaction, before its writes: takes the row, which
    // must still hold the posted stamp; records why not.
    bool claim(const char* table, const char* column, const Sql& where, const RowStamp& stamp);
    bool claimType(int typeId, const RowStamp& s) {
        return claim("KX_Project_Type", "TypeID", sqlf("TypeID = ?", typeId), s);
    }
    bool claimPhase(int phaseId, const RowStamp& s) {
        return claim("KX_Phase", "PhaseID", sqlf("PhaseID = ?", phaseId), s);
    }
    bool claimPart(int phaseId, int partId, const RowStamp& s) {
        return claim("KX_Part", "PartID", sqlf("PhaseID = ? AND PartID = ?", phaseId, partId), s);
    }
    // A name: required for a new row; a change may leave it out but not blank it.
    std::optional<std::string> name(const std::string& field, bool create);
    // A description: may be left out (kept) or blank (cleared).
    std::optional<std::string> description(const std::string& field) {
        return check_.text(field, kDescLength, Need::Optional, true);
    }
    // The whole numbers of a multi-valued field, each once, in posted order;
    // each must be one the query lists (the others are faults, left out).
    std::vector<int> idList(const std::string& field, const Sql& allowed);
    // The posted PartIDs of a phase for a type; nullopt when none is posted.
    std::optional<std::vector<int>> postedTypeParts(int phaseId);
    // The posted LanguageIDs, each one ELQ_Languages holds, each once.
    std::vector<std::string> postedLanguages();
    // SET list "column = text" for every posted language.
    Sql languageSetList(std::string_view nameField, std::string_view descField, std::string_view descSuffix);
    TypeStructure readTypeStructure(int typeId);

    bool addPhaseToType(int typeId, int phaseId, const std::optional<std::vector<int>>& parts);
    bool saveTypeStructure(int typeId, const TypeStructure& rows);
    // The session language's name and description columns.
    LanguageColumns sessionColumns(std::string_view descSuffix) const;
    // True when a row of table within scope has the name in some language;
    // records the fault. Called after the table's key lock, so a second
    // submit of the same form sees the first one's row.
    bool nameTaken(const SqlIdent& table, const Sql& scope, const std::string& name);
    // Inserts a new row with the same texts in every language column.
    bool insertInEveryLanguage(const SqlIdent& table, std::string_view descSuffix, const Sql& keyColumns,
                               const Sql& keyValues, const std::string& name, const std::string& description);
    // The Fault values of the answer, each once.
    std::vector<std::string> faultCodes() const;

    std::string target_;
    std::string toClose_;
    bool keepToClose_ = true;
    std::string appendedId_;
    std::vector<LanguageRecord> languages_;
    FormCheck check_;
    bool notFound_ = false;
    // A statement failed: the transaction was rolled back.
    bool failed_ = false;
    bool nameTaken_ = false;
    // The row was changed since its form was loaded (its claim failed).
    bool changed_ = false;
    const char* stampField_ = kRowStampField;
    // Whether the save was posted with a stamp: an edit of a loaded row.
    bool stampPosted() const;
    // The refusal of an edit whose row changed (now: the form as loaded
    // now) or was deleted (deleted).
    void printStalePage(const StampedForm& now, bool deleted);
};

// Words of the program.
constexpr unsigned kWordName = 1, kWordDescription = 2, kWordOrder = 4, kWordParts = 5;

// The label of a form field as the refusal lists it ("Name (SE)",
// "Order (3/12)"), or none for a field that is no typed value.
std::optional<std::string> fieldLabel(std::string_view field) {
    static constexpr std::pair<std::string_view, unsigned> kFields[] = {
        {"PTypeName", kWordName},        {"PhaseName", kWordName},        {"PartName", kWordName},
        {"PTypeDesc", kWordDescription}, {"PhaseDesc", kWordDescription}, {"PartDesc", kWordDescription},
        {"Info_", kWordDescription},     {"PartInfo_", kWordDescription}, {"Phase_Order#", kWordOrder},
        {"Part_Order#", kWordOrder},     {"ProjectType_PartID", kWordParts},
    };
    for (const auto& [prefix, word] : kFields) {
        if (!field.starts_with(prefix)) continue;
        std::string rest(field.substr(prefix.size()));
        if (!rest.empty() && (rest.front() == '#' || rest.front() == '_')) rest.erase(0, 1);
        for (char& c : rest)
            if (c == '#' || c == '_') c = '/';
        std::string label = getWord(word);
        return rest.empty() ? label : label + " (" + rest + ")";
    }
    return std::nullopt;
}

// A field's values as the refusal shows them: several joined by ", ".
std::string shownValue(std::string_view value) {
    std::string out;
    for (char c : value) {
        if (c == kValueSeparator) out += ", ";
        else out.push_back(c);
    }
    return out;
}

// The request's values of a field, as the refusal shows them.
std::string postedShown(std::string_view field) {
    std::string out;
    bool any = false;
    for (const FormEntry& e : formEntries()) {
        if (e.name != field) continue;
        if (any) out += ", ";
        out += e.value;
        any = true;
    }
    return out;
}

bool CatalogSave::stampPosted() const {
    const FormEntry* e = findFormEntry(stampField_);
    return e && !e->value.empty();
}

// An edit refused because its row changed since its form was loaded answers
// with its own page: the fields that both changed, stored now beside typed,
// and a form that holds the merged save (the user's own changes and what is
// stored now elsewhere) with the row's stamp and base now, so that saving it
// as it stands stores what its user changed. A row deleted meanwhile is
// said so, with what was typed.
void CatalogSave::printStalePage(const StampedForm& now, bool deleted) {
    Html notice;
    if (deleted) {
        notice = staleNotice(StaleRow{});
        Html lines;
        for (const FormEntry& e : formEntries())
            if (auto label = fieldLabel(e.name))
                lines += htmlf("<tr><th>?</th><td>?</td></tr>", *label, e.value);
        if (!lines.empty())
            notice += htmlf("<table class=\"stale\"><tr><th></th><th>?</th></tr>?</table>",
                            getWord(kWordStaleTyped), lines);
    } else {
        StaleRow row;
        row.current = now.stamp;
        for (const auto& [field, stored] : now.base) {
            std::string label = fieldLabel(field).value_or(field);
            row.fields.push_back({label, shownValue(stored), postedShown(field), {field}});
        }
        notice = staleNotice(row);
    }
    setPageNotice(notice);
    printContentType("text/html");
    const std::string baseField = baseFieldOf(stampField_);
    MarkerTable markers = {
        {"KeptFields",
         [&](std::string_view) {
             for (const FormEntry& e : formEntries()) {
                 if (e.name == stampField_ || e.name == baseField) continue;
                 outHtml(htmlf("<input type=\"hidden\" name=\"?\" value=\"?\">\n", e.name, e.value));
             }
             printStampedForm(now, stampField_);
         }},
        {"Back",
         [&](std::string_view) {
             std::string back = target_;
             appendParameter(back, "FrameSet", percentEncode(frameNames().FrameSet));
             printHtml(back);
         }},
    };
    fillTemplate("KX_CatalogSave_stale.htm", markers);
}

bool CatalogSave::claim(const char* table, const char* column, const Sql& where, const RowStamp& stamp) {
    switch (claimRow(table, column, where, stamp)) {
    case RowClaim::Claimed:
        return true;
    case RowClaim::Changed:
        changed_ = true;
        break;
    case RowClaim::Missing:
        notFound_ = true;
        break;
    case RowClaim::Failed:
        fail();
        break;
    }
    return false;
}

// The page of a save that may not be made.
void printWrongPage() {
    // Every marker prints nothing on this page.
    MarkerTable markers = {{"Tagg", nullptr},         {"FrameSet", nullptr},    {"Target_Main", nullptr},
                           {"Target_Upper", nullptr}, {"Target_Nav", nullptr},  {"Frame_Main", nullptr},
                           {"Frame_Upper", nullptr}};
    fillTemplate("wrong.htm", markers);
}

std::optional<std::string> CatalogSave::name(const std::string& field, bool create) {
    if (!create && !findFormEntry(field)) return std::nullopt;
    return check_.text(field, kNameLength, Need::Required);
}

std::vector<int> CatalogSave::idList(const std::string& field, const Sql& allowed) {
    std::vector<std::string> raw;
    getFormStringMultiple(field, raw);
    std::vector<int> ids;
    for (const std::string& v : raw) {
        long long n = 0;
        FieldState state = parseWhole(v, 1, INT_MAX, n);
        if (state == FieldState::Absent) state = FieldState::Malformed;
        if (state != FieldState::Good) {
            check_.fault(field, state);
            continue;
        }
        if (std::find(ids.begin(), ids.end(), static_cast<int>(n)) == ids.end()) ids.push_back(static_cast<int>(n));
    }
    if (ids.empty()) return ids;
    std::vector<int> known;
    if (!dbQuery(allowed, [&](const DbRow& row) { known.push_back(row.integer(1)); }).done()) known.clear();
    std::erase_if(ids, [&](int id) {
        if (std::find(known.begin(), known.end(), id) != known.end()) return false;
        check_.fault(field, FieldState::OutOfRange);
        return true;
    });
    return ids;
}

std::optional<std::vector<int>> CatalogSave::postedTypeParts(int phaseId) {
    if (!findFormEntry("PartID")) return std::nullopt;
    return idList("PartID", partsOfPhase(phaseId));
}

std::vector<std::string> CatalogSave::postedLanguages() {
    std::vector<std::string> posted;
    getFormStringMultiple("LanguageID", posted);
    if (posted.empty()) check_.fault("LanguageID", FieldState::Absent);
    std::vector<std::string> ids;
    for (const std::string& id : posted) {
        if (!isKnownLanguage(id) || !isSqlIdentifier(id)) {
            check_.fault("LanguageID", FieldState::OutOfRange);
        } else if (std::find(ids.begin(), ids.end(), id) == ids.end()) {
            ids.push_back(id);
        }
    }
    return ids;
}

LanguageColumns CatalogSave::sessionColumns(std::string_view descSuffix) const {
    SqlIdent lang = languageColumn();
    return {lang, sqlIdent(lang.text + std::string(descSuffix))};
}

Sql CatalogSave::languageSetList(std::string_view nameField, std::string_view descField,
                                 std::string_view descSuffix) {
    Sql set;
    for (const std::string& id : postedLanguages()) {
        auto name = this->name(std::string(nameField) + "#" + id, false);
        auto desc = description(std::string(descField) + "#" + id);
        if (name) assign(set, sqlIdent(id), *name);
        if (desc) assign(set, sqlIdent(id + std::string(descSuffix)), *desc);
    }
    return set;
}

bool CatalogSave::nameTaken(const SqlIdent& table, const Sql& scope, const std::string& name) {
    Sql same;
    for (const LanguageColumns& c : columnsOf(languages_, "")) {
        if (!same.empty()) same.appendTrusted(" OR ");
        same.append("kx_fold(TRIM(?)) = kx_fold(TRIM(?))", c.name, name);
    }
    if (same.empty()) return false;
    int count = 0;
    if (dbQueryInt(sqlf("SELECT COUNT(*) FROM ? WHERE ? AND (?)", table, scope, same), count).failed()) {
        fail();
        return true;
    }
    if (count > 0) nameTaken_ = true;
    return count > 0;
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
    return dbExec(sqlf("INSERT INTO ? (?) VALUES (?)", table, columns, values)).done();
}

// The phase joins the type at the end; its parts are the given PartIDs in
// that order, or, without them, every part of the phase that the type does
// not hold yet.
bool CatalogSave::addPhaseToType(int typeId, int phaseId, const std::optional<std::vector<int>>& parts) {
    if (dbExec(sqlf("INSERT INTO KX_Phase_ProjectType (ProjectTypeID, PhaseID, Phase_Order) "
                    "SELECT ?, ?, COALESCE(MAX(Phase_Order), 0) + 1 FROM KX_Phase_ProjectType "
                    "WHERE ProjectTypeID = ? HAVING NOT EXISTS (SELECT 1 FROM KX_Phase_ProjectType "
                    "WHERE ProjectTypeID = ? AND PhaseID = ?)",
                    typeId, phaseId, typeId, typeId, phaseId)).failed())
        return false;
    if (!parts) {
        return !dbExec(sqlf("INSERT INTO KX_Phase_Part_ProjectType (ProjectTypeID, PhaseID, PartID, Part_Order) "
                           "SELECT ?, p.PhaseID, p.PartID, 1 FROM KX_Part p WHERE p.PhaseID = ? AND NOT EXISTS "
                           "(SELECT 1 FROM KX_Phase_Part_ProjectType t WHERE t.ProjectTypeID = ? AND "
                           "t.PhaseID = p.PhaseID AND t.PartID = p.PartID)",
                           typeId, phaseId, typeId))
                    .failed();
    }
    if (dbExec(sqlf("DELETE FROM KX_Phase_Part_ProjectType WHERE ProjectTypeID = ? AND PhaseID = ?", typeId,
                    phaseId)).failed())
        return false;
    if (parts->empty()) return true;
    Sql rows;
    int order = 0;
    for (int part : *parts) {
        if (order > 0) rows.appendTrusted(", ");
        rows.append("(?, ?, ?, ?)", typeId, phaseId, part, ++order);
    }
    return !dbExec(sqlf("INSERT INTO KX_Phase_Part_ProjectType (ProjectTypeID, PhaseID, PartID, Part_Order) "
                        "VALUES ?",
                        rows))
                .failed();
}

// The type page's orders and the catalogue descriptions of its phases and
// parts: only phases of the type and parts of the type's phase.
TypeStructure CatalogSave::readTypeStructure(int typeId) {
    TypeStructure rows;
    auto add = [](Sql& list, const Sql& row) {
        if (!list.empty()) list.appendTrusted(", ");
        list += row;
    };
    for (int p : idList("PhaseID", sqlf("SELECT PhaseID FROM KX_Phase_ProjectType WHERE ProjectTypeID = ?", typeId))) {
        Sql typeParts =
            sqlf("SELECT PartID FROM KX_Phase_Part_ProjectType WHERE ProjectTypeID = ? AND PhaseID = ?", typeId, p);
        for (int q : idList(strPrintf("PartID#%d", p), typeParts)) {
            if (auto order =
                    check_.integer(strPrintf("Part_Order#%d#%d", p, q), kLowestOrder, kHighestOrder, Need::Optional))
                add(rows.partOrders, sqlf("(?, ?, ?)", p, q, *order));
            if (auto info = description(strPrintf("PartInfo_%d_%d", p, q)))
                add(rows.partInfos, sqlf("(?, ?, ?)", p, q, *info));
        }
        if (auto order = check_.integer(strPrintf("Phase_Order#%d", p), kLowestOrder, kHighestOrder, Need::Optional))
            add(rows.phaseOrders, sqlf("(?, ?)", p, *order));
        if (auto info = description(strPrintf("Info_%d", p))) add(rows.phaseInfos, sqlf("(?, ?)", p, *info));
    }
    return rows;
}

// The orders, and the descriptions in the session language.
bool CatalogSave::saveTypeStructure(int typeId, const TypeStructure& rows) {
    LanguageColumns phaseCols = sessionColumns("Phase_Description");
    LanguageColumns partCols = sessionColumns("Part_Description");
    if (!rows.partOrders.empty() &&
        dbExec(sqlf("UPDATE KX_Phase_Part_ProjectType t SET Part_Order = v.n FROM (VALUES ?) AS v (phase, part, n) "
                    "WHERE t.ProjectTypeID = ? AND t.PhaseID = v.phase AND t.PartID = v.part",
                    rows.partOrders, typeId)).failed())
        return false;
    if (!rows.partInfos.empty() &&
        dbExec(sqlf("UPDATE KX_Part p SET ? = v.info FROM (VALUES ?) AS v (phase, part, info) "
                    "WHERE p.PhaseID = v.phase AND p.PartID = v.part",
                    partCols.description, rows.partInfos)).failed())
        return false;
    if (!rows.phaseOrders.empty() &&
        dbExec(sqlf("UPDATE KX_Phase_ProjectType t SET Phase_Order = v.n FROM (VALUES ?) AS v (phase, n) "
                    "WHERE t.ProjectTypeID = ? AND t.PhaseID = v.phase",
                    rows.phaseOrders, typeId)).failed())
        return false;
    if (!rows.phaseInfos.empty() &&
        dbExec(sqlf("UPDATE KX_Phase p SET ? = v.info FROM (VALUES ?) AS v (phase, info) WHERE p.PhaseID = v.phase",
                    phaseCols.description, rows.phaseInfos)).failed())
        return false;
    return true;
}

// ProjectTypeID 0 makes a new type; another saves the type page's structure.
void CatalogSave::saveProjectType() {
    auto typeId = keyOrNew("ProjectTypeID");
    if (!typeId) return;
    if (*typeId == 0) {
        createProjectType();
        return;
    }
    if (!needRow(typeExists(*typeId))) return;
    RowStamp loaded = stamp();
    TypeStructure rows = readTypeStructure(*typeId);
    if (!ok()) return;
    DbTransaction tx;
    if (!begun(tx) || !claimType(*typeId, loaded)) return;
    if (!saveTypeStructure(*typeId, rows)) return fail();
    commit(tx);
}

void CatalogSave::createProjectType() {
    auto name = this->name("ProjectTypeName", true);
    auto description = this->description("ProjectTypeDesc");
    if (!ok()) return;
    DbTransaction tx;
    if (!begun(tx)) return;
    int typeId = 0;
    if (dbNextKey(SqlIdent{"KX_Project_Type"}, SqlIdent{"TypeID"}, Sql{}, typeId).failed()) return fail();
    if (nameTaken(SqlIdent{"KX_Project_Type"}, sqlf("Active_Status > 0"), *name)) return;
    if (!insertInEveryLanguage(SqlIdent{"KX_Project_Type"}, "_Description", sqlf("TypeID, Active_Status"),
                               sqlf("?, 1", typeId), *name, description.value_or("")))
        return fail();
    if (!commit(tx)) return;
    // A new type opens its own page.
    target_ = strPrintf("KX_Set_Kinds.exe?ProjectTypeID=%d", typeId);
    keepToClose_ = false;
}

// A type that projects use is only deactivated.
void CatalogSave::removeProjectType() {
    auto typeId = number("ProjectTypeID", 1);
    if (!typeId || !needRow(typeExists(*typeId))) return;
    RowStamp loaded = stamp();
    if (!ok()) return;
    DbTransaction tx;
    if (!begun(tx) || !claimType(*typeId, loaded)) return;
    int used = 0;
    if (dbQueryInt(sqlf("SELECT COUNT(*) FROM KX_Project WHERE ProjectType = ?", *typeId), used).failed())
        return fail();
    if (used == 0) {
        if (dbExec(sqlf("DELETE FROM KX_Phase_Part_ProjectType WHERE ProjectTypeID = ?", *typeId)).failed())
            return fail();
        if (dbExec(sqlf("DELETE FROM KX_Phase_ProjectType WHERE ProjectTypeID = ?", *typeId)).failed()) return fail();
        if (dbExec(sqlf("DELETE FROM KX_Project_Type WHERE TypeID = ?", *typeId)).failed()) return fail();
    } else if (dbExec(sqlf("UPDATE KX_Project_Type SET Active_Status = 0 WHERE TypeID = ?", *typeId)).failed()) {
        return fail();
    }
    commit(tx);
}

void CatalogSave::saveTypeTexts() {
    auto typeId = number("ProjectTypeID", 1);
    if (typeId) needRow(typeExists(*typeId));
    RowStamp loaded = stamp();
    Sql set = languageSetList("PTypeName", "PTypeDesc", "_Description");
    if (!ok() || set.empty()) return;
    DbTransaction tx;
    if (!begun(tx) || !claimType(*typeId, loaded)) return;
    if (dbExec(sqlf("UPDATE KX_Project_Type SET ? WHERE TypeID = ?", set, *typeId)).failed()) return fail();
    commit(tx);
}

// PhaseID 0 makes a new catalogue phase; another changes the phase's texts
// in the session language or takes it over. With a ProjectType the phase
// also joins that type.
void CatalogSave::saveCataloguePhase() {
    auto phaseId = keyOrNew("PhaseID");
    auto typeId = number("ProjectType", 0, Need::Optional);
    if (typeId && *typeId > 0 && !typeExists(*typeId)) check_.fault("ProjectType", FieldState::OutOfRange);
    bool create = phaseId && *phaseId == 0;
    if (phaseId && !create) needRow(phaseExists(*phaseId));
    RowStamp loaded = create ? RowStamp() : stamp();
    auto name = this->name("PhaseName", create);
    auto description = this->description("PhaseDesc");
    auto takeOwnership = check_.integer("TakeOwnership", 0, 1, Need::Optional);
    bool toType = typeId && *typeId > 0;
    std::optional<std::vector<int>> parts;
    if (toType && !create && ok()) parts = postedTypeParts(*phaseId);
    if (!ok()) return;

    LanguageColumns cols = sessionColumns("Phase_Description");
    DbTransaction tx;
    if (!begun(tx)) return;
    int id = *phaseId;
    if (!create) {
        if (!claimPhase(id, loaded)) return;
        Sql set;
        if (name) assign(set, cols.name, *name);
        if (description) assign(set, cols.description, *description);
        if (takeOwnership == 1) assign(set, SqlIdent{"OwnedBy"}, "Admin");
        if (!set.empty() && dbExec(sqlf("UPDATE KX_Phase SET ? WHERE PhaseID = ?", set, id)).failed()) return fail();
        // Any TakeOwnership takes the parts; 1 also the phase.
        if (takeOwnership && dbExec(sqlf("UPDATE KX_Part SET OwnedBy = 'Admin' WHERE PhaseID = ?", id)).failed())
            return fail();
    } else {
        if (dbNextKey(SqlIdent{"KX_Phase"}, SqlIdent{"PhaseID"}, Sql{}, id).failed()) return fail();
        if (nameTaken(SqlIdent{"KX_Phase"}, sqlf("State > 0 AND OwnedBy = 'Admin'"), *name)) return;
        if (!insertInEveryLanguage(SqlIdent{"KX_Phase"}, "Phase_Description",
                                   sqlf("PhaseID, State, CreatedBy, OwnedBy"), sqlf("?, 1, 'Admin', 'Admin'", id),
                                   *name, description.value_or("")))
            return fail();
    }
    if (toType && !addPhaseToType(*typeId, id, parts)) return fail();
    if (commit(tx) && create && !toType) appendedId_ = std::to_string(id);
}

void CatalogSave::addPhaseToTypeSave() {
    auto typeId = number("ProjectType", 1);
    if (typeId) needRow(typeExists(*typeId));
    // A phase of the standard catalogue, as the page offers them.
    auto phaseId = number("PhaseID", 1);
    if (phaseId &&
        !found(sqlf("SELECT 1 FROM KX_Phase WHERE PhaseID = ? AND State > 0 AND OwnedBy = 'Admin'", *phaseId)))
        check_.fault("PhaseID", FieldState::OutOfRange);
    RowStamp loaded = stamp();
    std::optional<std::vector<int>> parts;
    if (ok()) parts = postedTypeParts(*phaseId);
    if (!ok()) return;
    DbTransaction tx;
    if (!begun(tx) || !claimType(*typeId, loaded)) return;
    if (addPhaseToType(*typeId, *phaseId, parts)) commit(tx);
    else fail();
}

void CatalogSave::takeOverPart() {
    auto phaseId = number("PhaseID", 1);
    auto partId = number("PartID", 1);
    if (!phaseId || !partId || !needRow(partExists(*phaseId, *partId))) return;
    RowStamp loaded = stamp();
    if (!ok()) return;
    DbTransaction tx;
    if (!begun(tx) || !claimPart(*phaseId, *partId, loaded)) return;
    if (dbExec(sqlf("UPDATE KX_Part SET OwnedBy = 'Admin' WHERE PhaseID = ? AND PartID = ?", *phaseId, *partId))
            .failed())
        return fail();
    commit(tx);
}

// With Delete one part leaves the type; without, the ticked parts of a phase
// of the type are its parts.
void CatalogSave::saveTypeParts() {
    auto typeId = number("ProjectTypeID", 1);
    if (typeId) needRow(typeExists(*typeId));
    RowStamp loaded = stamp();
    if (findFormEntry("Delete")) {
        auto partId = number("PartID", 1);
        if (!ok() || !partId ||
            !needRow(found(sqlf("SELECT 1 FROM KX_Phase_Part_ProjectType WHERE ProjectTypeID = ? AND PartID = ?",
                                *typeId, *partId))))
            return;
        DbTransaction tx;
        if (!begun(tx) || !claimType(*typeId, loaded)) return;
        if (dbExec(sqlf("DELETE FROM KX_Phase_Part_ProjectType WHERE ProjectTypeID = ? AND PartID = ?", *typeId,
                        *partId)).failed())
            return fail();
        commit(tx);
        return;
    }
    auto phaseId = number("PhaseID", 1);
    if (ok() && phaseId) needRow(typeHasPhase(*typeId, *phaseId));
    std::vector<int> parts;
    if (ok() && phaseId) parts = idList("ProjectType_PartID", partsOfPhase(*phaseId));
    if (!ok()) return;
    DbTransaction tx;
    if (!begun(tx) || !claimType(*typeId, loaded)) return;
    if (dbExec(sqlf("DELETE FROM KX_Phase_Part_ProjectType WHERE ProjectTypeID = ? AND PhaseID = ?", *typeId,
                    *phaseId)).failed())
        return fail();
    if (!parts.empty() &&
        dbExec(sqlf("INSERT INTO KX_Phase_Part_ProjectType (ProjectTypeID, PhaseID, PartID) "
                    "SELECT ?, PhaseID, PartID FROM KX_Part WHERE PhaseID = ? AND PartID IN (?)",
                    *typeId, *phaseId, sqlJoinNumbers(parts))).failed())
        return fail();
    commit(tx);
}

// Only with Delete: the page asks first.
void CatalogSave::removeTypePhase() {
    if (!findFormEntry("Delete")) return;
    auto typeId = number("ProjectTypeID", 1);
    auto phaseId = number("PhaseID", 1);
    if (!typeId || !phaseId || !needRow(typeHasPhase(*typeId, *phaseId))) return;
    RowStamp loaded = stamp();
    if (!ok()) return;
    DbTransaction tx;
    if (!begun(tx) || !claimType(*typeId, loaded)) return;
    if (dbExec(sqlf("DELETE FROM KX_Phase_ProjectType WHERE ProjectTypeID = ? AND PhaseID = ?", *typeId,
                    *phaseId)).failed())
        return fail();
    if (dbExec(sqlf("DELETE FROM KX_Phase_Part_ProjectType WHERE ProjectTypeID = ? AND PhaseID = ?", *typeId,
                    *phaseId)).failed())
        return fail();
    commit(tx);
}

// PartID 0 makes a new part of the phase; another changes the part's texts
// in the session language.
void CatalogSave::saveCataloguePart() {
    auto phaseId = number("PhaseID", 1);
    auto partId = number("PartID", 0);
    bool create = partId && *partId == 0;
    if (phaseId && create && !phaseExists(*phaseId)) check_.fault("PhaseID", FieldState::OutOfRange);
    if (phaseId && partId && !create) needRow(partExists(*phaseId, *partId));
    RowStamp loaded = create ? RowStamp() : stamp();
    auto name = this->name("PartName", create);
    auto description = this->description("PartDesc");
    if (!ok()) return;
    if (!create) {
        LanguageColumns cols = sessionColumns("Part_Description");
        Sql set;
        if (name) assign(set, cols.name, *name);
        if (description) assign(set, cols.description, *description);
        if (set.empty()) return;
        DbTransaction tx;
        if (!begun(tx) || !claimPart(*phaseId, *partId, loaded)) return;
        if (dbExec(sqlf("UPDATE KX_Part SET ? WHERE PhaseID = ? AND PartID = ?", set, *phaseId, *partId)).failed())
            return fail();
        commit(tx);
        return;
    }
    DbTransaction tx;
    if (!begun(tx)) return;
    int id = 0;
    if (dbNextKey(SqlIdent{"KX_Part"}, SqlIdent{"PartID"}, Sql{}, id).failed()) return fail();
    if (nameTaken(SqlIdent{"KX_Part"}, sqlf("PhaseID = ? AND State > 0", *phaseId), *name)) return;
    if (!insertInEveryLanguage(SqlIdent{"KX_Part"}, "Part_Description",
                               sqlf("PartID, PhaseID, State, CreatedBy, OwnedBy"),
                               sqlf("?, ?, 1, 'Admin', 'Admin'", id, *phaseId), *name, description.value_or("")))
        return fail();
    commit(tx);
}

void CatalogSave::savePhaseTexts() {
    auto phaseId = number("PhaseID", 1);
    if (phaseId) needRow(phaseExists(*phaseId));
    RowStamp loaded = stamp();
    Sql set = languageSetList("PhaseName", "PhaseDesc", "Phase_Description");
    if (!ok() || set.empty()) return;
    DbTransaction tx;
    if (!begun(tx) || !claimPhase(*phaseId, loaded)) return;
    if (dbExec(sqlf("UPDATE KX_Phase SET ? WHERE PhaseID = ?", set, *phaseId)).failed()) return fail();
    commit(tx);
}

void CatalogSave::savePartTexts() {
    auto phaseId = number("PhaseID", 1);
    auto partId = number("PartID", 1);
    if (phaseId && partId) needRow(partExists(*phaseId, *partId));
    RowStamp loaded = stamp();
    Sql set = languageSetList("PartName", "PartDesc", "Part_Description");
    if (!ok() || set.empty()) return;
    DbTransaction tx;
    if (!begun(tx) || !claimPart(*phaseId, *partId, loaded)) return;
    if (dbExec(sqlf("UPDATE KX_Part SET ? WHERE PhaseID = ? AND PartID = ?", set, *phaseId, *partId)).failed())
        return fail();
    commit(tx);
}

void CatalogSave::retireCataloguePart() {
    auto phaseId = number("PhaseID", 1);
    auto partId = number("PartID", 1);
    if (!phaseId || !partId || !needRow(partExists(*phaseId, *partId))) return;
    // The phase page sends the part's stamp beside the phase's own.
    RowStamp loaded = stamp("PartStamp");
    if (!ok()) return;
    DbTransaction tx;
    if (!begun(tx) || !claimPart(*phaseId, *partId, loaded)) return;
    if (dbExec(sqlf("UPDATE KX_Part SET State = 0 WHERE PhaseID = ? AND PartID = ?", *phaseId, *partId)).failed())
        return fail();
    if (dbExec(sqlf("DELETE FROM KX_Phase_Part_ProjectType WHERE PartID = ?", *partId)).failed()) return fail();
    commit(tx);
}

// The phase's part rows of the types stay until the database check removes them.
void CatalogSave::removeCataloguePhase() {
    auto phaseId = number("PhaseID", 1);
    if (!phaseId || !needRow(phaseExists(*phaseId))) return;
    RowStamp loaded = stamp();
    if (!ok()) return;
    DbTransaction tx;
    if (!begun(tx) || !claimPhase(*phaseId, loaded)) return;
    if (dbExec(sqlf("UPDATE KX_Phase SET State = 0 WHERE PhaseID = ?", *phaseId)).failed()) return fail();
    if (dbExec(sqlf("UPDATE KX_Part SET State = 0 WHERE PhaseID = ?", *phaseId)).failed()) return fail();
    if (dbExec(sqlf("DELETE FROM KX_Phase_ProjectType WHERE PhaseID = ?", *phaseId)).failed()) return fail();
    commit(tx);
}

std::vector<std::string> CatalogSave::faultCodes() const {
    std::vector<std::string> codes;
    auto add = [&](std::string code) {
        if (std::find(codes.begin(), codes.end(), code) == codes.end()) codes.push_back(std::move(code));
    };
    if (changed_) add(std::string(catalog::kChanged));
    if (failed_) add(std::string(catalog::kFailed));
    if (notFound_) add(std::string(catalog::kNotFound));
    for (const FieldFault& f : check_.faults()) {
        // A malformed stamp is no field of the form: the save failed.
        if (f.field == kRowStampField || f.field == "PartStamp") add(std::string(catalog::kFailed));
        else add(catalog::faultCode(faultField(f.field), f.state));
    }
    if (nameTaken_) add(std::string(catalog::kNameTaken));
    return codes;
}

int CatalogSave::run(void (CatalogSave::*save)(), FormLoader load) {
    // Nothing is stored for a save without a catalogue page to return to
    // (one that would leave the site among them).
    if (getFormString("TargetLocation", target_, 99) != FORM_OK || !isCatalogueTarget(target_))
        return answerBadRequest();
    getFormString("ToClose", toClose_, 10);
    if (toClose_.find_first_of("\r\n") != std::string::npos) toClose_.clear();
    languages_ = getLanguages("", false, false);

    unsigned long failuresBefore = sqlFailureCount();
    (this->*save)();
    if (sqlFailureCount() != failuresBefore) fail();

    // An edit refused as changed, or as not found because its loaded row
    // is gone, answers with its own page.
    if (load && !failed_ && (changed_ || notFound_)) {
        StampedForm now;
        DbResult read = load(now);
        if (read.failed()) {
            fail();
        } else if (changed_ || (read.noRow() && stampPosted())) {
            printStalePage(now, read.noRow());
            return 0;
        }
    }

    std::string location;
    std::vector<std::string> faults = faultCodes();
    if (faults.empty()) {
        // The save's id, then ToClose, then the frame set; a merged save's
        // page says that others' changes were kept.
        location = target_ + appendedId_;
        if (keepToClose_ && !toClose_.empty()) appendParameter(location, "ToClose", percentEncode(toClose_));
        if (saveMergeState().outcome == SaveMerge::Merged) appendParameter(location, catalog::kMergedField, "1");
    } else {
        // Back to the posting page, left open, with what was wrong and what
        // the user typed.
        location = target_;
        for (const std::string& fault : faults) appendParameter(location, "Fault", fault);
        appendKeptForm(location);
    }
    appendParameter(location, "FrameSet", percentEncode(frameNames().FrameSet));
    printLocation(location);
    return 0;
}

template <void (CatalogSave::*Save)(), FormLoader Load = nullptr>
int serve() {
    CatalogSave request;
    return request.run(Save, Load);
}
// The saves of typed values, stamped, with their forms' loader.
template <void (CatalogSave::*Save)(), FormLoader Load>
int serveEdit() {
    return serve<Save, Load>();
}

// Every Source saves, and only the administrator's; the program has no page
// of its own to read.
int printRefused();

const ActionTable kActions{"Source", {
    {"KX_Set_Kinds", Writes::stamped(kRowStampField, catalog::loadTypeStructureForm), Who::Administrator,
     serveEdit<&CatalogSave::saveProjectType, catalog::loadTypeStructureForm>},
    {"KX_Set_Kinds_Delete", Writes::noEdit("a delete by key, or deactivation while projects use the type"), Who::Administrator, serve<&CatalogSave::removeProjectType>},
    {"KX_UpdateProjecttype_Lang", Writes::stamped(kRowStampField, catalog::loadTypeTextsForm), Who::Administrator,
     serveEdit<&CatalogSave::saveTypeTexts, catalog::loadTypeTextsForm>},
    {"KX_Set_Stages", Writes::stamped(kRowStampField, catalog::loadPhaseForm), Who::Administrator,
     serveEdit<&CatalogSave::saveCataloguePhase, catalog::loadPhaseForm>},
    {"KX_Admin_PTypePhases", Writes::insertsOnly(), Who::Administrator, serve<&CatalogSave::addPhaseToTypeSave>},
    {"KX_Set_Stages_TakePart", Writes::noEdit("sets the owner, no typed value"), Who::Administrator, serve<&CatalogSave::takeOverPart>},
    {"KX_Set_Kinds_Parts", Writes::stamped(kRowStampField, catalog::loadTypePartsForm), Who::Administrator,
     serveEdit<&CatalogSave::saveTypeParts, catalog::loadTypePartsForm>},
    {"KX_Set_Kinds_Phase", Writes::noEdit("a delete by key"), Who::Administrator, serve<&CatalogSave::removeTypePhase>},
    {"KX_Admin_Parts", Writes::stamped(kRowStampField, catalog::loadPartForm), Who::Administrator,
     serveEdit<&CatalogSave::saveCataloguePart, catalog::loadPartForm>},
    {"KX_UpdatePhase_Structure", Writes::stamped(kRowStampField, catalog::loadPhaseTextsForm), Who::Administrator,
     serveEdit<&CatalogSave::savePhaseTexts, catalog::loadPhaseTextsForm>},
    {"KX_UpdatePart_Structure", Writes::stamped(kRowStampField, catalog::loadPartTextsForm), Who::Administrator,
     serveEdit<&CatalogSave::savePartTexts, catalog::loadPartTextsForm>},
    {"KX_Set_Stages_Parts_Delete", Writes::noEdit("a status change by key"), Who::Administrator, serve<&CatalogSave::retireCataloguePart>},
    {"KX_Set_Stages_Delete", Writes::noEdit("a status change by key"), Who::Administrator, serve<&CatalogSave::removeCataloguePhase>},
}, Refusal{printRefused}};

// A save that only the user's rights refuse gets the wrong page, as before;
// any other refused or unknown request the refusal page.
int printRefused() {
    if (refusedByRights(kActions)) printWrongPage();
    else printRefusalPage();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    return runCgi(argc, argv, [] {
        return runActions("KX_CatalogSave", kActions, RequestOptions{.ownHeader = true});
    });
}
