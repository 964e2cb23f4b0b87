// KX_StructureAdd: extend a project's structure from the catalogue.
#include "StructureAdd.h"

namespace {

const RequestKinds kRequests = {{{"Action",
                                  {"", "getPhaseLanguages", "getPartLanguages"},
                                  {"saveStructure", "deletePart", "savePhaseLanguages", "savePartLanguages"}}}};

int structureAddRequest() {
    AddRequest req;
    getFormInteger("ProjectID", req.projectId, 0);
    getFormInteger("PhaseID", req.phaseId, 0);
    getFormInteger("PartID", req.partId, 0);
    getFormString("Action", req.action, 50);
    std::vector<ProjectInfo> projects =
        getProjectInfo(req.projectId, 0, 0, 0, 0, "", 0, "", 0, false, 0, 0, false, "", "");
    if (!projects.empty()) {
        req.project = std::move(projects.front());
        req.haveProject = true;
    }

    const std::string& a = req.action;
    std::string page = "newstructure.htm";
    if (a == "saveStructure") {
        saveStructure(req);
    } else if (a == "deletePart") {
        deletePart(req);
    } else if (a == "getPhaseLanguages" || a == "savePhaseLanguages") {
        if (a == "savePhaseLanguages") saveLanguages(req, false);
        loadLanguages(req, false);
        page = "newstructure_updatephase.htm";
    } else if (a == "getPartLanguages" || a == "savePartLanguages") {
        if (a == "savePartLanguages") saveLanguages(req, true);
        loadLanguages(req, true);
        page = "newstructure_updatepart.htm";
    }
    fillStructurePage(req, page);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    return runCgi(argc, argv, [] { return runRequest("KX_StructureAdd", kRequests, structureAddRequest); });
}
