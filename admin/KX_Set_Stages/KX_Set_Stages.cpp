// KX_Set_Stages: the phase and part pages of the standard catalogue (rows
// owned by 'Admin' and not removed): the searchable phase list, a phase with
// its parts, the pages for new phases and parts, their texts in every active
// language, and the phase pages used from a project type. Its forms post to
// KX_CatalogSave, which redirects back here, with the faults of a refused
// save shown at the top of the page. A form that changes an existing phase,
// part or type carries that row's stamp and what it shows (CatalogForms.h);
// a page that a save refused for a fault of a field carries the stamp and
// base the save was posted with.
#include <functional>

#include "CatalogFaults.h"
#include "CatalogForms.h"
#include "Actions.h"
#include "KX_Global.h"

namespace {

struct LanguageTexts {
    LanguageRecord language;
    std::string name, description;
};

struct PartRow {
    int partId = 0;
    std::string name;
    std::string stamp;
};

class SetStages {
public:
    int run();

private:
    void setStagesDispatch();
    void loadTexts(const SqlIdent& table, std::string_view descSuffix, const Sql& where);
    void loadCataloguePhaseTexts();
    void loadCataloguePartTexts();
    void printLanguageRows(const char* rowFile);
    void printPhaseSearchList();
    void printCataloguePhaseOptions();
    void printTypePhaseNames();
    void printPhasePartRows(const char* rowFile);
    void printCataloguePhaseName();
    void printCataloguePhaseDescription();
    void printCataloguePartName();
    void printCataloguePartDescription();
    void fillPhasePartRow(const std::string& rowTemplate);
    void fillRowFile(const char* file);
    void printPhaseCataloguePage(const char* page);
    // Loads the page's edit form with load (before the values the page
    // shows, so that a change between the two reads is never taken as the
    // user's), or takes the one a save refused for a fault was posted with.
    void loadForm(const std::function<DbResult(StampedForm&)>& load);
    void printForm(const StampedForm& form);
    // The edit form's value of field, as its base holds it.

    int phaseId_ = 0, typeId_ = 0, partId_ = 0;
    // A save from this page was refused.
    bool refused_ = false;
    // The page's edit form (stamp and base); its other forms carry the
    // stamp alone. formRead_ false: it could not be read.
    StampedForm form_, stampOnly_;
    bool formRead_ = true;
    std::string toClose_ = "false";
    SqlIdent lang_;
    std::vector<LanguageTexts> texts_;
    bool textsFailed_ = false;
    // The row being filled.
    const PartRow* part_ = nullptr;
    const LanguageTexts* text_ = nullptr;
    int lineNo_ = 1;
};

bool flagGiven(std::string_view name) {
    std::string value;
    return getFormString(name, value, 30) != FORM_MISSING && !value.empty();
}

void SetStages::loadTexts(const SqlIdent& table, std::string_view descSuffix, const Sql& where) {
    std::vector<LanguageRecord> languages = getLanguages(sessionUser().Language, true, false);
    Sql columns;
    for (const LanguageRecord& l : languages) {
        if (!isSqlIdentifier(l.LanguageID)) continue;
        if (!columns.empty()) columns.appendTrusted(", ");
        columns.append("?, ?", sqlIdent(l.LanguageID), sqlIdent(l.LanguageID + std::string(descSuffix)));
        texts_.push_back({l, {}, {}});
    }
    if (texts_.empty()) return;
    DbResult r = dbQuery(sqlf("SELECT ? FROM ? WHERE ?", columns, table, where), [&](const DbRow& row) {
        for (size_t i = 0; i < texts_.size(); ++i) {
            texts_[i].name = row.text(static_cast<int>(2 * i + 1), 256);
            texts_[i].description = row.text(static_cast<int>(2 * i + 2), 4999);
        }
    });
    if (!r.done()) textsFailed_ = true;
}

void SetStages::loadCataloguePhaseTexts() {
    loadTexts(SqlIdent{"KX_Phase"}, "Phase_Description", sqlf("PhaseID = ?", phaseId_));
}

void SetStages::loadCataloguePartTexts() {
    loadTexts(SqlIdent{"KX_Part"}, "Part_Description", sqlf("PhaseID = ? AND PartID = ?", phaseId_, partId_));
}

void SetStages::printLanguageRows(const char* rowFile) {
    if (textsFailed_) {
        printFailure();
        return;
    }
    std::string rowTemplate;
    if (!loadTemplate(rowFile, rowTemplate)) return;
    for (const LanguageTexts& t : texts_) {
        text_ = &t;
        fillPhasePartRow(rowTemplate);
    }
    text_ = nullptr;
}

void SetStages::printPhaseSearchList() {
    std::string search;
    getFormString("SearchText", search, 50);
    SqlIdent desc = sqlIdent(lang_.text + "Phase_Description");
    Sql q = sqlf("SELECT PhaseID, ?, ? FROM KX_Phase WHERE State > 0 AND OwnedBy = 'Admin'", lang_, desc);
    if (!search.empty())
        q.append(" AND ( ? OR ? )", sqlContains(lang_, search), sqlContains(desc, search));
    q.append(" ORDER BY ?", lang_);
    int line = 0;
    DbResult r = dbQuery(q, [&](const DbRow& row) {
        outPrintf("<tr class=\"listLine%d\">\n<td><a href=\"javascript:void(0)\" onClick=\"return editPhase(%d)\">",
                  line++ % 2 + 1, row.integer(1));
        printHtml(row.text(2, 49));
        outWrite("</a></td><td>");
        printHtml(row.text(3, 199));
        outWrite("</td></tr>\n");
    });
    if (!r.done()) printFailure();
}

void SetStages::printCataloguePhaseOptions() {
    DbResult r = dbQuery(sqlf("SELECT PhaseID, ? FROM KX_Phase WHERE State > 0 AND OwnedBy = 'Admin' ORDER BY ?", lang_,
                         lang_),
                    [&](const DbRow& row) {
                        int id = row.integer(1);
                        outHtml(htmlf("<option value=\"?\"?>", id, id == phaseId_ ? htmlf(" selected") : Html()));
                        printHtml(row.text(2, 255));
                        outWrite("</option>\n");
                    });
    if (!r.done()) printFailure();
}

void SetStages::printTypePhaseNames() {
    int line = 0;
    DbResult r = dbQuery(sqlf("SELECT p.? FROM KX_Phase p JOIN KX_Phase_ProjectType t ON t.PhaseID = p.PhaseID "
                         "WHERE t.ProjectTypeID = ? AND p.State > 0 ORDER BY t.Phase_Order, p.PhaseID",
                         lang_, typeId_),
                    [&](const DbRow& row) {
                        outPrintf("<tr><td class=\"listLine%d\">", line++ % 2 + 1);
                        printHtml(row.text(1, 255));
                        outWrite("</td></tr>\n");
                    });
    if (!r.done()) printFailure();
}

void SetStages::printPhasePartRows(const char* rowFile) {
    std::vector<PartRow> parts;
    DbResult r = dbQuery(sqlf("SELECT PartID, ?, ? FROM KX_Part WHERE PhaseID = ? AND OwnedBy = 'Admin' AND State > 0 "
                         "ORDER BY ?",
                         lang_, xminStamp(), phaseId_, lang_),
                    [&](const DbRow& row) { parts.push_back({row.integer(1), row.text(2, 255), row.text(3, 32)}); });
    if (!r.done()) {
        printFailure();
        return;
    }
    std::string rowTemplate;
    if (!loadTemplate(rowFile, rowTemplate)) return;
    int line = 0;
    for (const PartRow& part : parts) {
        part_ = &part;
        lineNo_ = line++ % 2 + 1;
        fillPhasePartRow(rowTemplate);
    }
    part_ = nullptr;
    lineNo_ = 1;
}

void SetStages::printCataloguePhaseName() {
    std::string name;
    if (!dbQuery(sqlf("SELECT ? FROM KX_Phase WHERE PhaseID = ?", lang_, phaseId_),
                [&](const DbRow& row) { name = row.text(1, 50); }).done()) {
        printFailure();
        return;
    }
    printHtml(name);
}

void SetStages::printCataloguePhaseDescription() {
    std::string description;
    if (dbQuery(sqlf("SELECT ? FROM KX_Phase WHERE PhaseID = ?", sqlIdent(lang_.text + "Phase_Description"), phaseId_),
                [&](const DbRow& row) { description = row.text(1, 4999); })
            .failed()) {
        printFailure();
        return;
    }
    printTextLines(description, 202);
}

void SetStages::printCataloguePartName() {
    if (partId_ < 1) return;
    std::string name;
    if (!dbQuery(sqlf("SELECT ? FROM KX_Part WHERE PhaseID = ? AND PartID = ?", lang_, phaseId_, partId_),
                [&](const DbRow& row) { name = row.text(1, 255); }).done()) {
        printFailure();
        return;
    }
    printHtml(name);
}

void SetStages::printCataloguePartDescription() {
    if (partId_ < 1) return;
    std::string description;
    if (!dbQuery(sqlf("SELECT ? FROM KX_Part WHERE PhaseID = ? AND PartID = ?", sqlIdent(lang_.text + "Part_Description"),
                     phaseId_, partId_),
                [&](const DbRow& row) { description = row.text(1, 4999); }).done()) {
        printFailure();
        return;
    }
    printHtml(description);
}

// The markers of every sub-template of this program.
void SetStages::fillPhasePartRow(const std::string& rowTemplate) {
    MarkerTable markers = {
        {"PartID_Value", [&](std::string_view) { if (part_) outPrintf("%d", part_->partId); }},
        {"PartName_Value", [&](std::string_view) { if (part_) printHtml(part_->name); }},
        {"PartStamp_Value", [&](std::string_view) { if (part_) printHtml(part_->stamp); }},
        {"Lang_PhaseName", [&](std::string_view) { printCataloguePhaseName(); }},
        {"Lang_PhaseDesc", [&](std::string_view) { printCataloguePhaseDescription(); }},
        {"Lang_PartName", [&](std::string_view) { printCataloguePartName(); }},
        {"Lang_PartDesc", [&](std::string_view) { printCataloguePartDescription(); }},
        {"Language", [&](std::string_view) { if (text_) printHtml(text_->language.name); }},
        {"LangID", [&](std::string_view) { if (text_) printHtml(text_->language.LanguageID); }},
        {"PhaseName", [&](std::string_view) { if (text_) printHtml(text_->name); }},
        {"PartName", [&](std::string_view) { if (text_) printHtml(text_->name); }},
        {"PhaseDesc", [&](std::string_view) { if (text_) printHtml(text_->description); }},
        {"PartDesc", [&](std::string_view) { if (text_) printHtml(text_->description); }},
        {"LineNo", [&](std::string_view) { outPrintf("%d", lineNo_); }},
        {"PhaseID", [&](std::string_view) { outPrintf("%d", phaseId_); }},
        {"PartID", [&](std::string_view) { outPrintf("%d", partId_); }},
        {"ProjectType", [&](std::string_view) { outPrintf("%d", typeId_); }},
    };
    fillTemplateText(rowTemplate, markers);
}

void SetStages::fillRowFile(const char* file) {
    std::string text;
    if (loadTemplate(file, text)) fillPhasePartRow(text);
}

void SetStages::printPhaseCataloguePage(const char* page) {
    MarkerTable markers = {
        {"PhaseList", [&](std::string_view) { printPhaseSearchList(); }},
        {"PType_Phases", [&](std::string_view) { printCataloguePhaseOptions(); }},
        {"PType_Reg_Phases", [&](std::string_view) { printTypePhaseNames(); }},
        {"PartList", [&](std::string_view) { printPhasePartRows("admin_phases_ex.htm"); }},
        {"PType_Parts", [&](std::string_view) { printPhasePartRows("admin_phases_ptype_ex.htm"); }},
        {"Lang_Parts", [&](std::string_view) { fillRowFile("admin_partname_ex.htm"); }},
        {"Lang_PartDesc", [&](std::string_view) { fillRowFile("admin_partdesc_ex.htm"); }},
        {"PhaseName", [&](std::string_view) { fillRowFile("admin_phasename_ex.htm"); }},
        {"PhaseDesc", [&](std::string_view) { fillRowFile("admin_phasedesc_ex.htm"); }},
        {"Def_PhaseName", [&](std::string_view) { printCataloguePhaseName(); }},
        {"PhaseID", [&](std::string_view) { outPrintf("%d", phaseId_); }},
        {"PartID", [&](std::string_view) { outPrintf("%d", partId_); }},
        {"ProjectType", [&](std::string_view) { outPrintf("%d", typeId_); }},
        {"ProjectTypeValue", [&](std::string_view) { if (typeId_ >= 1) outPrintf("&ProjectType=%d", typeId_); }},
        {"Language", [&](std::string_view) { outHtml(htmlf("?", lang_.text)); }},
        {"Phase_Languages",
         [&](std::string_view) {
             printLanguageRows("admin_phases_lang_ex.htm");
         }},
        {"Part_Languages",
         [&](std::string_view) {
             printLanguageRows("admin_part_lang_ex.htm");
         }},
        {"ToClose", [&](std::string_view) { printHtml(toClose_); }},
        {kRowStampField, [&](std::string_view) { printForm(form_); }},
        {"TakeStamp", [&](std::string_view) { printForm(stampOnly_); }},
        {"HelpPage", [](std::string_view) { outWrite("KX_Admin"); }},
    };
    fillTemplate(page, markers);
}

void SetStages::loadForm(const std::function<DbResult(StampedForm&)>& load) {
    formRead_ = !load(form_).failed();
    if (refused_ && formRead_) form_ = catalog::keptForm(form_);
    stampOnly_ = catalog::stampOnly(form_);
}

void SetStages::printForm(const StampedForm& form) {
    if (formRead_) printStampedForm(form);
    else printFailure();
}

void SetStages::setStagesDispatch() {
    if (flagGiven("Top")) {
        printPhaseCataloguePage("admin_phases_top.htm");
    } else if (flagGiven("Search")) {
        printPhaseCataloguePage("admin_phases_list.htm");
    } else if (flagGiven("AddPart") || flagGiven("AddPart_PType")) {
        if (partId_ > 0) loadForm([&](StampedForm& f) { return catalog::partForm(phaseId_, partId_, f); });
        printPhaseCataloguePage(flagGiven("AddPart") ? "admin_newpart.htm" : "admin_newpart_ptype.htm");
    } else if (typeId_ <= 0 && flagGiven("UpdatePhase")) {
        loadForm([&](StampedForm& f) { return catalog::phaseTextsForm(phaseId_, f); });
        loadCataloguePhaseTexts();
        printPhaseCataloguePage("admin_phases_lang.htm");
    } else if (typeId_ <= 0 && flagGiven("UpdatePart")) {
        loadForm([&](StampedForm& f) { return catalog::partTextsForm(phaseId_, partId_, f); });
        loadCataloguePartTexts();
        printPhaseCataloguePage("admin_part_lang.htm");
    } else if (typeId_ <= 0) {
        if (phaseId_ > 0) loadForm([&](StampedForm& f) { return catalog::phaseForm(phaseId_, f); });
        printPhaseCataloguePage(phaseId_ <= 0 ? "admin_phases_new.htm" : "admin_phases.htm");
    } else if (phaseId_ != 0 && (!flagGiven("IsSaved") || refused_)) {
        // A refused save of the type's phase returns to its form, which
        // changes the type's phases: the type's stamp (it adds rows only).
        loadForm([&](StampedForm& f) {
            f = StampedForm{};
            return loadRowStamp("KX_Project_Type", sqlf("TypeID = ?", typeId_), f.stamp);
        });
        printPhaseCataloguePage("admin_phases_ptype.htm");
    } else {
        printPhaseCataloguePage("admin_phases_ptype_reg.htm");
    }
}

int SetStages::run() {
    FormCheck check;
    phaseId_ = check.integer("PhaseID", 0, INT_MAX, Need::Optional).value_or(0);
    typeId_ = check.integer("ProjectType", 0, INT_MAX, Need::Optional).value_or(0);
    partId_ = check.integer("PartID", 0, INT_MAX, Need::Optional).value_or(0);
    if (!check.ok()) return answerBadRequest();
    if (getFormString("ToClose", toClose_, 10) != FORM_OK) toClose_ = "false";
    lang_ = languageColumn();
    refused_ = catalog::noticeSaveFaults({.error = 23,
                                          .taken = 26,
                                          .labels = {{"name", 4},
                                                     {"description", 5},
                                                     {"type", 24},
                                                     {"phase", 13},
                                                     {"part", 14},
                                                     {"order", 25},
                                                     {"language", 12},
                                                     {"takeover", 11}}});
    setStagesDispatch();
    return 0;
}

int setStagesMain() {
    SetStages request;
    return request.run();
}

// Pages only, for everybody: the forms post to KX_CatalogSave.
const ActionTable kActions{"", {{"", Access::Read, Who::AnyUser, setStagesMain}}};

}  // namespace

int main(int argc, char** argv) {
    return runCgi(argc, argv, [] { return runActions("KX_Set_Stages", kActions); });
}
