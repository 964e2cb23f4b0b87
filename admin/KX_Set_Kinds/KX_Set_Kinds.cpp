// KX_Set_Kinds: the project type pages of the catalogue: the searchable list
// of active types, a type's phases and parts in order, the page for a new
// type and the type's texts in every active language. Its forms post to
// KX_CatalogSave, which redirects back here, with the faults of a refused
// save shown at the top of the page. The type's forms carry its stamp and
// what they show (CatalogForms.h); a page that a save refused for a fault of
// a field carries the stamp and base the save was posted with.
#include <functional>
#include <map>

#include "CatalogFaults.h"
#include "CatalogForms.h"
#include "Actions.h"
#include "KX_Global.h"

namespace {

struct TypePart {
    int partId = 0;
    std::string name, description;
    int order = 0;
};

struct TypePhase {
    int phaseId = 0;
    std::string name, description;
    int order = 0;
    std::vector<TypePart> parts;
};

struct TypeTexts {
    LanguageRecord language;
    std::string name, description;
};

class SetKinds {
public:
    int run();

private:
    void setKindsDispatch();
    void loadTypePhases();
    void loadTypeTexts();
    void printProjectTypeList();
    void printTypeName();
    void printTypeDescription();
    void printTypePhaseRows();
    void printTypePartRows();
    void printTypeTextRows();
    void printProjectTypePage(const char* page);
    void fillTypePhaseRow(const std::string& rowTemplate);
    void fillTypePartRow(const std::string& rowTemplate, const TypePart& part, int lineNo);

    std::string toClose_ = "false";
    int typeId_ = 0;
    SqlIdent lang_;
    std::vector<TypePhase> phases_;
    bool phasesFailed_ = false, partsFailed_ = false;
    const TypePhase* phase_ = nullptr;
    std::vector<TypeTexts> texts_;
    bool textsFailed_ = false;
    // A save from this page was refused.
    bool refused_ = false;
    // The edit form of the page (stamp and base); the page's other forms
    // carry its stamp alone. False when it could not be read.
    StampedForm form_, stampOnly_;
    bool formRead_ = true;
    // Loads form_ with load, or takes the one a save refused for a fault
    // was posted with.
    void loadForm(const std::function<DbResult(StampedForm&)>& load);
    void printPartsAttributes();
};

bool flagGiven(std::string_view name) {
    std::string value;
    return getFormString(name, value, 25) != FORM_MISSING && !value.empty();
}

void SetKinds::loadTypePhases() {
    SqlIdent desc = sqlIdent(lang_.text + "Phase_Description");
    std::map<int, size_t> index;
    DbResult r = dbQuery(sqlf("SELECT p.PhaseID, p.?, p.?, t.Phase_Order FROM KX_Phase p JOIN KX_Phase_ProjectType t "
                         "ON t.PhaseID = p.PhaseID WHERE t.ProjectTypeID = ? AND p.State > 0 "
                         "ORDER BY t.Phase_Order, p.PhaseID",
                         lang_, desc, typeId_),
                    [&](const DbRow& row) {
                        index[row.integer(1)] = phases_.size();
                        phases_.push_back({row.integer(1), row.text(2, 255), row.text(3, 4999), row.integer(4), {}});
                    });
    if (!r.done()) {
        phasesFailed_ = true;
        return;
    }
    // The parts of every phase in one query.
    SqlIdent partDesc = sqlIdent(lang_.text + "Part_Description");
    r = dbQuery(sqlf("SELECT a.PhaseID, a.PartID, a.?, a.?, t.Part_Order FROM KX_Part a JOIN KX_Phase_Part_ProjectType t "
                     "ON t.PhaseID = a.PhaseID AND t.PartID = a.PartID WHERE t.ProjectTypeID = ? AND a.State > 0 "
                     "ORDER BY t.Part_Order, a.PartID",
                     lang_, partDesc, typeId_),
                [&](const DbRow& row) {
                    auto it = index.find(row.integer(1));
                    if (it == index.end()) return;
                    phases_[it->second].parts.push_back(
                        {row.integer(2), row.text(3, 255), row.text(4, 4999), row.integer(5)});
                });
    if (!r.done()) partsFailed_ = true;
}

void SetKinds::loadTypeTexts() {
    std::vector<LanguageRecord> languages = getLanguages(sessionUser().Language, true, false);
    Sql columns;
    for (const LanguageRecord& l : languages) {
        if (!isSqlIdentifier(l.LanguageID)) continue;
        if (!columns.empty()) columns.appendTrusted(", ");
        columns.append("?, ?", sqlIdent(l.LanguageID), sqlIdent(l.LanguageID + "_Description"));
        texts_.push_back({l, {}, {}});
    }
    if (texts_.empty()) return;
    DbResult r = dbQuery(sqlf("SELECT ? FROM KX_Project_Type WHERE TypeID = ?", columns, typeId_), [&](const DbRow& row) {
        for (size_t i = 0; i < texts_.size(); ++i) {
            texts_[i].name = row.text(static_cast<int>(2 * i + 1), 256);
            texts_[i].description = row.text(static_cast<int>(2 * i + 2), 4999);
        }
    });
    if (!r.done()) textsFailed_ = true;
}

void SetKinds::printProjectTypeList() {
    std::string search;
    getFormString("SearchText", search, 50);
    SqlIdent desc = sqlIdent(lang_.text + "_Description");
    Sql q = sqlf("SELECT TypeID, ?, ? FROM KX_Project_Type WHERE Active_Status > 0", lang_, desc);
    if (!search.empty())
        q.append(" AND ( ? OR ? )", sqlContains(lang_, search), sqlContains(desc, search));
    q.append(" ORDER BY ?", lang_);
    int line = 0;
    DbResult read = dbQuery(q, [&](const DbRow& row) {
        std::string name = row.text(2, 49), description = row.text(3, 199);
        outPrintf("<tr class=\"listLine%d\"><td valign=\"top\"><a href=\"javascript:void(0)\" "
                  "onClick=\"return editProjectType(%d)\">",
                  line % 2 + 1, row.integer(1));
        printHtml(name);
        outWrite("</a></td><td>");
        printHtml(description);
        outWrite("</td></tr>\n");
        ++line;
    });
    if (read.failed()) printFailure();
}

void SetKinds::printTypeName() {
    std::string name;
    if (!dbQuery(sqlf("SELECT ? FROM KX_Project_Type WHERE TypeID = ?", lang_, typeId_),
                [&](const DbRow& row) { name = row.text(1, 50); }).done()) {
        printFailure();
        return;
    }
    printHtml(name);
}

void SetKinds::printTypeDescription() {
    std::string description;
    if (!dbQuery(sqlf("SELECT ? FROM KX_Project_Type WHERE TypeID = ?", sqlIdent(lang_.text + "_Description"), typeId_),
                [&](const DbRow& row) { description = row.text(1, 4999); }).done()) {
        printFailure();
        return;
    }
    printTextLines(description, 202);
}

void SetKinds::fillTypePartRow(const std::string& rowTemplate, const TypePart& part, int lineNo) {
    MarkerTable markers = {
        {"PartName", [&](std::string_view) { printHtml(part.name); }},
        {"PhaseID", [&](std::string_view) { outPrintf("%d", phase_->phaseId); }},
        {"PartDesc", [&](std::string_view) { printHtml(part.description); }},
        {"PartID", [&](std::string_view) { outPrintf("%d", part.partId); }},
        {"PartOrder", [&](std::string_view) { outPrintf("%d", part.order); }},
        {"LineNo", [&](std::string_view) { outPrintf("%d", lineNo); }},
        {"ProjectTypeID", [&](std::string_view) { outPrintf("%d", typeId_); }},
    };
    fillTemplateText(rowTemplate, markers);
}

void SetKinds::printTypePartRows() {
    if (partsFailed_) {
        printFailure();
        return;
    }
    if (!phase_) return;
    std::string rowTemplate;
    if (!loadTemplate("admin_projecttype_part_ex.htm", rowTemplate)) return;
    int line = 0;
    for (const TypePart& part : phase_->parts) fillTypePartRow(rowTemplate, part, line++ % 2 + 1);
}

void SetKinds::fillTypePhaseRow(const std::string& rowTemplate) {
    MarkerTable markers = {
        {"PhaseName", [&](std::string_view) { printHtml(phase_->name); }},
        {"PhaseDesc", [&](std::string_view) { printHtml(phase_->description); }},
        {"PhaseID", [&](std::string_view) { outPrintf("%d", phase_->phaseId); }},
        {"Phase_Order", [&](std::string_view) { outPrintf("%d", phase_->order); }},
        {"PartList", [&](std::string_view) { printTypePartRows(); }},
        {"ProjectTypeID", [&](std::string_view) { outPrintf("%d", typeId_); }},
        {"PartsForm", [&](std::string_view) { printPartsAttributes(); }},
    };
    fillTemplateText(rowTemplate, markers);
}

// The stamp and base of the phase's parts form, which the page's script
// puts into the action form when the ticked parts are kept.
void SetKinds::printPartsAttributes() {
    StampedForm parts;
    if (!catalog::typePartsForm(typeId_, phase_->phaseId, parts).done()) {
        printFailure();
        return;
    }
    outHtml(stampedFormAttributes(parts));
}

void SetKinds::printTypePhaseRows() {
    if (phasesFailed_) {
        printFailure();
        return;
    }
    std::string rowTemplate;
    if (!loadTemplate("admin_projecttype_phase_ex.htm", rowTemplate)) return;
    for (const TypePhase& phase : phases_) {
        phase_ = &phase;
        fillTypePhaseRow(rowTemplate);
    }
    phase_ = nullptr;
}

void SetKinds::printTypeTextRows() {
    if (textsFailed_) {
        printFailure();
        return;
    }
    std::string rowTemplate;
    if (!loadTemplate("admin_projecttype_lang_ex.htm", rowTemplate)) return;
    for (const TypeTexts& t : texts_) {
        MarkerTable markers = {
            {"Language", [&](std::string_view) { printHtml(t.language.name); }},
            {"LangID", [&](std::string_view) { printHtml(t.language.LanguageID); }},
            {"PTypeName", [&](std::string_view) { printHtml(t.name); }},
            {"PTypeDesc", [&](std::string_view) { printHtml(t.description); }},
        };
        fillTemplateText(rowTemplate, markers);
    }
}

void SetKinds::printProjectTypePage(const char* page) {
    auto fillRow = [](const char* file, MarkerTable markers) {
        std::string text;
        if (loadTemplate(file, text)) fillTemplateText(text, markers);
    };
    MarkerTable markers = {
        {"ProjectTypes", [&](std::string_view) { printProjectTypeList(); }},
        {"PhaseList", [&](std::string_view) { printTypePhaseRows(); }},
        {"TypeName",
         [&](std::string_view) {
             fillRow("admin_projecttype_ex.htm", {{"ProjectTypeName", [&](std::string_view) { printTypeName(); }}});
         }},
        {"TypeDescription",
         [&](std::string_view) {
             fillRow("admin_projecttype_desc_ex.htm",
                     {{"ProjectTypeDesc", [&](std::string_view) { printTypeDescription(); }}});
         }},
        {"ProjectTypeName", [&](std::string_view) { printTypeName(); }},
        {"ProjectTypeDesc", [&](std::string_view) { printTypeDescription(); }},
        {"ProjectTypeID", [&](std::string_view) { outPrintf("%d", typeId_); }},
        {"Language", [&](std::string_view) { outHtml(htmlf("?", lang_.text)); }},
        {"PType_Languages", [&](std::string_view) { printTypeTextRows(); }},
        {"ToClose", [&](std::string_view) { printHtml(toClose_); }},
        {kRowStampField,
         [&](std::string_view) {
             if (formRead_) printStampedForm(form_);
             else printFailure();
         }},
        {"ActionStamp",
         [&](std::string_view) {
             if (formRead_) printStampedForm(stampOnly_);
             else printFailure();
         }},
        {"HelpPage", [](std::string_view) { outWrite("KX_Admin"); }},
    };
    fillTemplate(page, markers);
}

void SetKinds::loadForm(const std::function<DbResult(StampedForm&)>& load) {
    // The form is read before the values the page shows, so that a change
    // between the two reads is never taken as the user's.
    formRead_ = !load(form_).failed();
    if (refused_ && formRead_) form_ = catalog::keptForm(form_);
    stampOnly_ = catalog::stampOnly(form_);
}

void SetKinds::setKindsDispatch() {
    if (flagGiven("UpdatePType")) {
        if (typeId_ > 0) loadForm([&](StampedForm& f) { return catalog::typeTextsForm(typeId_, f); });
        loadTypeTexts();
        printProjectTypePage("admin_projecttype_lang.htm");
    } else if (flagGiven("Search")) {
        printProjectTypePage("admin_projecttype_list.htm");
    } else if (flagGiven("Top")) {
        printProjectTypePage("admin_projecttypes_top.htm");
    } else if (typeId_ <= 0) {
        printProjectTypePage("admin_projecttypes_new.htm");
    } else {
        loadForm([&](StampedForm& f) { return catalog::typeStructureForm(typeId_, f); });
        loadTypePhases();
        printProjectTypePage("admin_projecttypes_main.htm");
    }
}

int SetKinds::run() {
    if (getFormString("ToClose", toClose_, 10) != FORM_OK) toClose_ = "false";
    FormCheck check;
    typeId_ = check.integer("ProjectTypeID", 0, INT_MAX, Need::Optional).value_or(0);
    if (!check.ok()) return answerBadRequest();
    lang_ = languageColumn();
    refused_ = catalog::noticeSaveFaults({.error = 20,
                                          .taken = 22,
                                          .labels = {{"name", 4},
                                                     {"description", 5},
                                                     {"type", 21},
                                                     {"phase", 40009},
                                                     {"part", 40010},
                                                     {"order", 8},
                                                     {"language", 13}}});
    setKindsDispatch();
    return 0;
}

int setKindsMain() {
    SetKinds request;
    return request.run();
}

// Pages only, for everybody: the forms post to KX_CatalogSave.
const ActionTable kActions{"", {{"", Access::Read, Who::AnyUser, setKindsMain}}};

}  // namespace

int main(int argc, char** argv) {
    return runCgi(argc, argv, [] { return runActions("KX_Set_Kinds", kActions); });
}
