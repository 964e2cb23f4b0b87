// KX_StructureAdd: extend a project's structure from the catalogue.
#include <algorithm>
#include <climits>

#include "Actions.h"
#include "FormRead.h"
#include "StructureAdd.h"

namespace {

// The page's keys that the request's save reads and answers itself.
std::vector<std::string_view> savedKeys(const std::string& action) {
    // The structure form posts a PartID per ticked part (deletePart too).
    if (action == "saveStructure" || action == "deletePart" || action == "savePartLanguages")
        return {"ProjectID", "PhaseID", "PartID"};
    if (action == "savePhaseLanguages") return {"ProjectID", "PhaseID"};
    return {};
}

bool onlyFaultsOf(const FormCheck& check, const std::vector<std::string_view>& fields) {
    for (const FieldFault& f : check.faults())
        if (std::find(fields.begin(), fields.end(), f.field) == fields.end()) return false;
    return true;
}

// The request's page after its save; a refused request (refused) saves
// nothing and shows the page with the refusal.
int structureAddPage(bool refused) {
    AddRequest req;
    getFormString("Action", req.action, 50);
    FormCheck check;
    req.projectId = check.integer("ProjectID", 0, INT_MAX, Need::Optional).value_or(0);
    req.phaseId = check.integer("PhaseID", 0, INT_MAX, Need::Optional).value_or(0);
    req.partId = check.integer("PartID", 0, INT_MAX, Need::Optional).value_or(0);
    // A save shows the keys it reads itself as its own faults (saveStructure
    // posts a PartID per ticked part); a refused request shows the refusal.
    if (!refused && !onlyFaultsOf(check, savedKeys(req.action))) return answerBadRequest();
    std::vector<ProjectInfo> projects;
    if (getProjectInfo({.projectId = req.projectId}, projects).failed()) {
        printRefusalDocument();
        return 0;
    }
    if (!projects.empty()) {
        req.project = std::move(projects.front());
        req.haveProject = true;
    }

    const std::string& a = req.action;
    std::string page = "newstructure.htm";
    const bool phaseTexts = a == "getPhaseLanguages" || a == "savePhaseLanguages";
    const bool partTexts = a == "getPartLanguages" || a == "savePartLanguages";
    if (refused) refuseRequest(req);
    else if (a == "saveStructure") saveStructure(req);
    else if (a == "deletePart") deletePart(req);
    else if (a == "savePhaseLanguages") saveLanguages(req, false);
    else if (a == "savePartLanguages") saveLanguages(req, true);
    if (phaseTexts || partTexts) {
        loadLanguages(req, partTexts);
        page = partTexts ? "newstructure_updatepart.htm" : "newstructure_updatephase.htm";
    }
    fillStructurePage(req, page);
    return 0;
}

int serve() { return structureAddPage(false); }
int printRefusedPage() { return structureAddPage(true); }

// The structure is changed by the project's leader or an administrator;
// an own catalogue entry only by its owner (checked by the save).
const ActionTable kActions("Action", {
    {"", Access::Read, Who::AnyUser, serve},
    {"getPhaseLanguages", Access::Read, Who::AnyUser, serve},
    {"getPartLanguages", Access::Read, Who::AnyUser, serve},
    {"saveStructure", Writes::insertsOnly(), Who::ProjectLeader, serve},
    {"deletePart", Writes::noEdit("a delete by key"), Who::ProjectLeader, serve},
    {"savePhaseLanguages", Writes::stamped(), Who::ProjectLeader, serve},
    {"savePartLanguages", Writes::stamped(), Who::ProjectLeader, serve},
});

}  // namespace

int main(int argc, char** argv) {
    static const RequestOptions kOptions = [] {
        RequestOptions o;
        o.refusal = printRefusedPage;
        return o;
    }();
    return runCgi(argc, argv, [] { return runActions("KX_StructureAdd", kActions, kOptions); });
}
