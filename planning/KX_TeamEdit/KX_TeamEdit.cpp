// KX_TeamEdit: staff a project, a phase or a part.
#include "TeamEdit.h"

namespace {

const RequestKinds kRequests = {{{"Action", {""}, {"saveMembers"}}}};

int teamEditRequest() {
    TeamRequest req;
    std::string action;
    getFormString("Action", action, 50);
    getFormInteger("ProjectID", req.projectId, 0);
    getFormInteger("PhaseID", req.phaseId, 0);
    getFormInteger("PartID", req.partId, 0);
    getFormInteger("IsPopup", req.isPopup, 0);
    req.level = req.partId > 0 ? 2 : req.phaseId > 0 ? 1 : 0;
    if (action == "saveMembers") {
        loadTeam(req);
        saveMemberLists(req);
        // The page shows the lists as saved.
        TeamRequest saved;
        saved.projectId = req.projectId;
        saved.phaseId = req.phaseId;
        saved.partId = req.partId;
        saved.isPopup = req.isPopup;
        saved.level = req.level;
        saved.errorHtml = req.errorHtml;
        saved.keepInput = req.keepInput;
        req = std::move(saved);
    }
    loadTeam(req);
    printTeamPage(req);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    return runCgi(argc, argv, [] { return runRequest("KX_TeamEdit", kRequests, teamEditRequest); });
}
