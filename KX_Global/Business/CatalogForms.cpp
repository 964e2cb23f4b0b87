// The catalogue's edit forms (see CatalogForms.h).
#include "CatalogForms.h"

#include <climits>
#include <optional>

#include "FormRead.h"

namespace catalog {

namespace {

// Widths as the pages read their texts.
constexpr size_t kNameWidth = 256;
constexpr size_t kDescWidth = 4999;

// The stamp of table's row that where selects, then the columns' values as
// the fields' base (each description as a text area sends it).
struct FormColumn {
    std::string field;
    SqlIdent column;
    bool lines = false;
};

DbResult rowForm(const char* table, const Sql& where, const std::vector<FormColumn>& columns, StampedForm& form) {
    form = StampedForm{};
    Sql list = xminStamp();
    for (const FormColumn& c : columns) list.append(", ?", c.column);
    DbResult r = dbQuery(sqlf("SELECT ? FROM ? WHERE ?", list, sqlIdent(table), where), [&](const DbRow& row) {
        form.stamp = row.text(1, 32);
        int at = 2;
        for (const FormColumn& c : columns) {
            std::string value = row.text(at++, c.lines ? kDescWidth : kNameWidth);
            form.base.push_back({c.field, c.lines ? browserLines(value) : value});
        }
    });
    if (r.failed()) return r;
    return form.stamp ? DbResult(DbOutcome::Done) : DbResult(DbOutcome::NoRow);
}

// The name and description fields of every shown language: "<kind>Name#L"
// and "<kind>Desc#L" over the columns L and L<suffix>.
std::vector<FormColumn> languageColumns(const char* kind, const char* suffix) {
    std::vector<FormColumn> columns;
    for (const LanguageRecord& l : getLanguages(sessionUser().Language, true, false)) {
        if (!isSqlIdentifier(l.LanguageID)) continue;
        columns.push_back({std::string(kind) + "Name#" + l.LanguageID, sqlIdent(l.LanguageID)});
        columns.push_back({std::string(kind) + "Desc#" + l.LanguageID, sqlIdent(l.LanguageID + suffix), true});
    }
    return columns;
}

// The session language's name and description as "<kind>Name" and "<kind>Desc".
std::vector<FormColumn> sessionColumns(const char* kind, const char* suffix) {
    SqlIdent lang = languageColumn();
    return {{std::string(kind) + "Name", lang}, {std::string(kind) + "Desc", sqlIdent(lang.text + suffix), true}};
}

// A key of the request: a whole number from 1; none for a new row.
std::optional<int> postedKey(FormCheck& keys, std::string_view field) { return keys.integer(field, 1, INT_MAX); }

}  // namespace

DbResult typeStructureForm(int typeId, StampedForm& form) {
    form = StampedForm{};
    RowStamp stamp;
    DbResult r = loadRowStamp("KX_Project_Type", sqlf("TypeID = ?", typeId), stamp);
    if (!r.done()) return r;
    SqlIdent lang = languageColumn();
    FormValues base;
    r = dbQuery(sqlf("SELECT p.PhaseID, t.Phase_Order, p.? FROM KX_Phase p JOIN KX_Phase_ProjectType t "
                     "ON t.PhaseID = p.PhaseID WHERE t.ProjectTypeID = ? AND p.State > 0 "
                     "ORDER BY t.Phase_Order, p.PhaseID",
                     sqlIdent(lang.text + "Phase_Description"), typeId),
                [&](const DbRow& row) {
                    const std::string p = std::to_string(row.integer(1));
                    base.push_back({"Phase_Order#" + p, std::to_string(row.integer(2))});
                    base.push_back({"Info_" + p, browserLines(row.text(3, kDescWidth))});
                });
    if (r.failed()) return r;
    r = dbQuery(sqlf("SELECT a.PhaseID, a.PartID, t.Part_Order, a.? FROM KX_Part a JOIN KX_Phase_Part_ProjectType t "
                     "ON t.PhaseID = a.PhaseID AND t.PartID = a.PartID JOIN KX_Phase p ON p.PhaseID = a.PhaseID "
                     "JOIN KX_Phase_ProjectType pt ON pt.PhaseID = a.PhaseID AND pt.ProjectTypeID = t.ProjectTypeID "
                     "WHERE t.ProjectTypeID = ? AND a.State > 0 AND p.State > 0 ORDER BY t.Part_Order, a.PartID",
                     sqlIdent(lang.text + "Part_Description"), typeId),
                [&](const DbRow& row) {
                    const std::string p = std::to_string(row.integer(1)), q = std::to_string(row.integer(2));
                    base.push_back({"Part_Order#" + p + "#" + q, std::to_string(row.integer(3))});
                    base.push_back({"PartInfo_" + p + "_" + q, browserLines(row.text(4, kDescWidth))});
                });
    if (r.failed()) return r;
    form.stamp = stamp;
    form.base = std::move(base);
    return DbOutcome::Done;
}

DbResult typeTextsForm(int typeId, StampedForm& form) {
    return rowForm("KX_Project_Type", sqlf("TypeID = ?", typeId), languageColumns("PType", "_Description"), form);
}

DbResult typePartsForm(int typeId, int phaseId, StampedForm& form) {
    form = StampedForm{};
    RowStamp stamp;
    DbResult r = loadRowStamp("KX_Project_Type", sqlf("TypeID = ?", typeId), stamp);
    if (!r.done()) return r;
    std::string parts;
    bool any = false;
    r = dbQuery(sqlf("SELECT a.PartID FROM KX_Part a JOIN KX_Phase_Part_ProjectType t ON t.PhaseID = a.PhaseID "
                     "AND t.PartID = a.PartID WHERE t.ProjectTypeID = ? AND t.PhaseID = ? AND a.State > 0 "
                     "ORDER BY t.Part_Order, a.PartID",
                     typeId, phaseId),
                [&](const DbRow& row) {
                    if (any) parts += kValueSeparator;
                    parts += std::to_string(row.integer(1));
                    any = true;
                });
    if (r.failed()) return r;
    form.stamp = stamp;
    form.base = {{"ProjectType_PartID", parts}};
    form.boxes = {"ProjectType_PartID"};
    return DbOutcome::Done;
}

DbResult phaseForm(int phaseId, StampedForm& form) {
    return rowForm("KX_Phase", sqlf("PhaseID = ?", phaseId), sessionColumns("Phase", "Phase_Description"), form);
}

DbResult phaseTextsForm(int phaseId, StampedForm& form) {
    return rowForm("KX_Phase", sqlf("PhaseID = ?", phaseId), languageColumns("Phase", "Phase_Description"), form);
}

DbResult partForm(int phaseId, int partId, StampedForm& form) {
    return rowForm("KX_Part", sqlf("PhaseID = ? AND PartID = ?", phaseId, partId),
                   sessionColumns("Part", "Part_Description"), form);
}

DbResult partTextsForm(int phaseId, int partId, StampedForm& form) {
    return rowForm("KX_Part", sqlf("PhaseID = ? AND PartID = ?", phaseId, partId),
                   languageColumns("Part", "Part_Description"), form);
}

DbResult loadTypeStructureForm(StampedForm& now) {
    now = StampedForm{};
    FormCheck keys;
    std::optional<int> type = postedKey(keys, "ProjectTypeID");
    if (!keys.ok()) return DbOutcome::NoRow;
    return typeStructureForm(*type, now);
}

DbResult loadTypeTextsForm(StampedForm& now) {
    now = StampedForm{};
    FormCheck keys;
    std::optional<int> type = postedKey(keys, "ProjectTypeID");
    if (!keys.ok()) return DbOutcome::NoRow;
    return typeTextsForm(*type, now);
}

DbResult loadTypePartsForm(StampedForm& now) {
    now = StampedForm{};
    FormCheck keys;
    std::optional<int> type = postedKey(keys, "ProjectTypeID");
    if (findFormEntry("Delete")) {
        if (!keys.ok()) return DbOutcome::NoRow;
        return loadRowStamp("KX_Project_Type", sqlf("TypeID = ?", *type), now.stamp);
    }
    std::optional<int> phase = postedKey(keys, "PhaseID");
    if (!keys.ok()) return DbOutcome::NoRow;
    return typePartsForm(*type, *phase, now);
}

DbResult loadPhaseForm(StampedForm& now) {
    now = StampedForm{};
    FormCheck keys;
    std::optional<int> phase = postedKey(keys, "PhaseID");
    if (!keys.ok()) return DbOutcome::NoRow;
    return phaseForm(*phase, now);
}

DbResult loadPhaseTextsForm(StampedForm& now) {
    now = StampedForm{};
    FormCheck keys;
    std::optional<int> phase = postedKey(keys, "PhaseID");
    if (!keys.ok()) return DbOutcome::NoRow;
    return phaseTextsForm(*phase, now);
}

DbResult loadPartForm(StampedForm& now) {
    now = StampedForm{};
    FormCheck keys;
    std::optional<int> phase = postedKey(keys, "PhaseID");
    std::optional<int> part = postedKey(keys, "PartID");
    if (!keys.ok()) return DbOutcome::NoRow;
    return partForm(*phase, *part, now);
}

DbResult loadPartTextsForm(StampedForm& now) {
    now = StampedForm{};
    FormCheck keys;
    std::optional<int> phase = postedKey(keys, "PhaseID");
    std::optional<int> part = postedKey(keys, "PartID");
    if (!keys.ok()) return DbOutcome::NoRow;
    return partTextsForm(*phase, *part, now);
}

}  // namespace catalog
