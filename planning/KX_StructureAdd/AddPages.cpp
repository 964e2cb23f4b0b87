// KX_StructureAdd pages: the phase list, the part list of the chosen phase
// and the per-language texts of an own phase or part.
#include "StructureAdd.h"

namespace {

struct Entry {
    int id = 0;
    std::string name, owner;
    bool inProject = false;
};

std::vector<Entry> loadPhases(const AddRequest& req, bool& failed) {
    std::vector<Entry> list;
    SqlIdent name = languageColumn();
    const std::string& user = sessionUser().UserName;
    failed = !dbQuery(sqlf("SELECT a.PhaseID, a.?, a.OwnedBy, 0 FROM KX_Phase a WHERE a.State > 0 AND ( a.OwnedBy = "
                          "'Admin' OR a.OwnedBy = ? ) AND a.PhaseID NOT IN( SELECT PhaseID FROM KX_Project_Phase "
                          "WHERE ProjectID = ? AND State > 0 ) UNION SELECT a.PhaseID, a.?, a.OwnedBy, 1 FROM "
                          "KX_Phase a, KX_Project_Phase b WHERE b.ProjectID = ? AND b.State > 0 AND a.PhaseID = "
                          "b.PhaseID ORDER BY 2",
                          name, user, req.projectId, name, req.projectId),
                     [&](const DbRow& r) {
                         list.push_back({r.integer(1), r.text(2, 259), r.text(3, 15), r.integer(4) == 1});
                     }).done();
    return list;
}

std::vector<Entry> loadParts(const AddRequest& req, bool& failed) {
    std::vector<Entry> list;
    failed = false;
    if (req.projectId <= 0 || req.phaseId <= 0) return list;
    SqlIdent name = languageColumn();
    failed = !dbQuery(sqlf("SELECT a.PartID, a.?, a.OwnedBy, 0 FROM KX_Part a WHERE a.PhaseID = ? AND a.State > 0 AND "
                          "(a.OwnedBy = 'Admin' OR a.OwnedBy = ?) AND a.PartID NOT IN( SELECT PartID FROM "
                          "KX_Project_Phase_Part WHERE State > 0 AND ProjectID = ? AND PhaseID = ? ) UNION SELECT "
                          "a.PartID, a.?, a.OwnedBy, 1 FROM KX_Part a, KX_Project_Phase_Part b WHERE b.State > 0 AND "
                          "b.ProjectID = ? AND b.PhaseID = ? AND a.PartID = b.PartID ORDER BY 2",
                          name, req.phaseId, sessionUser().UserName, req.projectId, req.phaseId, name, req.projectId,
                          req.phaseId),
                     [&](const DbRow& r) {
                         list.push_back({r.integer(1), r.text(2, 255), r.text(3, 15), r.integer(4) == 1});
                     }).done();
    return list;
}

void printPhaseOptions(const AddRequest& req, const std::vector<Entry>& phases, bool failed) {
    if (failed) {
        printFailure();
        return;
    }
    for (const Entry& e : phases) {
        std::string name = e.name;
        outHtml(htmlf("<option value=\"?\"?>? ", e.id, e.id == req.phaseId ? htmlf(" selected") : htmlf(""), e.inProject ? htmlf("X") : htmlf("&nbsp;&nbsp;&nbsp;")));
        printHtml(truncateText(name, 40));
        outWrite("</option>\n");
    }
}

void printPartRows(const std::vector<Entry>& parts, bool failed) {
    if (failed) {
        printFailure();
        return;
    }
    std::string row;
    loadTemplate("newstructure_parts_ex.htm", row);
    const std::string& user = sessionUser().UserName;
    for (const Entry& e : parts) {
        bool own = e.owner == user;
        MarkerTable m = {
            {"PartID", [&](std::string_view) { outPrintf("%d", e.id); }},
            {"PartName",
             [&](std::string_view) {
                 if (!own) return printHtml(e.name);
                 outPrintf("<a href=\"javascript:void(0)\" onClick=\"updatePart('%d')\">", e.id);
                 printHtml(e.name);
                 outWrite("</a>\n");
             }},
            {"Checked_PartID", [&](std::string_view) { outWrite(e.inProject ? Literal(" checked") : Literal("")); }},
            {"Checkbox_PartID",
             [&](std::string_view) {
                 if (e.inProject) outWrite("X");
                 else outPrintf("<input type=\"checkbox\" name=\"PartID\" value=\"%d\">", e.id);
             }},
            {"DeleteButton",
             [&](std::string_view) {
                 if (!own || e.inProject) return;
                 outHtml(htmlf("<a href=\"javascript:void(0)\" onClick=\"return deletePart(?)\"><img " "src=\"../images/delete.gif\" border=\"0\" alt=\"?\"></a>\n", e.id, trustedHtml(getWord(22))));
             }},
        };
        fillTemplateText(row, m);
    }
}

// After a refused save the form keeps what was posted: a text field's
// value attribute and a tick box's mark.
Html postedValue(const AddRequest& req, std::string_view field) {
    std::string value;
    if (!req.keepInput || getFormString(field, value, 300) == FORM_MISSING) return Html();
    return htmlf(" value=\"?\"", value);
}

Html postedTick(const AddRequest& req, std::string_view field) {
    std::string value;
    return req.keepInput && getFormString(field, value, 2) != FORM_MISSING && value == "1" ? htmlf(" checked") : Html();
}

void printLanguageRows(const AddRequest& req, const std::string& rowFile) {
    std::string row;
    loadTemplate(rowFile, row);
    for (const LanguageText& t : req.texts) {
        MarkerTable m = {
            {"Language", [&](std::string_view) { printHtml(t.language); }},
            {"Lang", [&](std::string_view) { printHtml(t.id); }},
            {"Lang_Name", [&](std::string_view) { printHtml(t.name); }},
            {"Lang_Desc", [&](std::string_view) { printHtml(t.description); }},
        };
        fillTemplateText(row, m);
    }
}

}  // namespace

void fillStructurePage(AddRequest& req, const std::string& page) {
    bool phasesFailed = false, partsFailed = false;
    std::vector<Entry> phases = loadPhases(req, phasesFailed);
    std::vector<Entry> parts = loadParts(req, partsFailed);
    std::string phaseOwner;
    for (const Entry& e : phases)
        if (e.id == req.phaseId) phaseOwner = e.owner;
    bool ownPhase = req.phaseId > 0 && !phaseOwner.empty() && phaseOwner == sessionUser().UserName;

    MarkerTable m = {
        {"ErrorMsg",
         [&](std::string_view) {
             if (!req.errorHtml.empty()) outHtml(htmlf("<p class=\"error\">?</p>\n", req.errorHtml));
         }},
        {"PhaseOptions", [&](std::string_view) { printPhaseOptions(req, phases, phasesFailed); }},
        {"PartList", [&](std::string_view) { printPartRows(parts, partsFailed); }},
        {"ProjectID", [&](std::string_view) { outPrintf("%d", req.projectId); }},
        {kRowStampField, stampedFormMarker(req.form)},
        {"ReloadPhases", [&](std::string_view) { outWrite(req.structureSaved ? Literal("1") : Literal("0")); }},
        {"PhaseID", [&](std::string_view) { outPrintf("%d", req.phaseId); }},
        {"PartID", [&](std::string_view) { outPrintf("%d", req.partId); }},
        {"ProjectTitle", [&](std::string_view) { printHtml(req.project.Project_Title); }},
        {"PhaseName",
         [&](std::string_view) {
             if (req.phaseId > 0) return;
             outHtml(htmlf("?<br><input type=\"text\" name=\"PhaseName\" size=\"20\" maxlength=\"100\"?><br>\n"
                           "<input type=\"checkbox\" name=\"InactivePhase\" value=\"1\" onClick=\"checkState(this)\"?>?\n",
                           trustedHtml(getWord(2)), postedValue(req, "PhaseName"), postedTick(req, "InactivePhase"),
                           trustedHtml(getWord(21))));
         }},
        {"UpdatePhase",
         [&](std::string_view) {
             if (!ownPhase) return;
             outHtml(htmlf("&nbsp;<br><input type=\"button\" value=\"?\" onClick=\"updatePhase(?)\">\n", trustedHtml(getWord(11)), req.phaseId));
         }},
        {"NewPartName", [&](std::string_view) { outHtml(postedValue(req, "NewPartName")); }},
        {"InactivePart", [&](std::string_view) { outHtml(postedTick(req, "InactivePart")); }},
        {"NewPartID",
         [&](std::string_view) { outWrite(!req.keepInput || findFormEntry("NewPartID") ? Literal(" checked") : Literal("")); }},
        {"Language", [](std::string_view) { printHtml(sessionUser().Language); }},
        {"PhaseLanguages", [&](std::string_view) { printLanguageRows(req, "newstructure_updatephase_ex.htm"); }},
        {"PartLanguages", [&](std::string_view) { printLanguageRows(req, "newstructure_updatepart_ex.htm"); }},
    };
    fillTemplate(page, m);
}
