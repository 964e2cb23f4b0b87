// KX_TeamEdit: staff a project, a phase or a part.
#include "Actions.h"
#include "TeamEdit.h"

namespace {

TeamRequest readRequest() {
    TeamRequest req;
    getFormInteger("ProjectID", req.projectId, 0);
    getFormInteger("PhaseID", req.phaseId, 0);
    getFormInteger("PartID", req.partId, 0);
    getFormInteger("IsPopup", req.isPopup, 0);
    req.level = req.partId > 0 ? 2 : req.phaseId > 0 ? 1 : 0;
    return req;
}

int showTeam() {
    TeamRequest req = readRequest();
    loadTeam(req);
    printTeamPage(req);
    return 0;
}

int saveTeam() {
    TeamRequest req = readRequest();
    loadTeam(req);
    saveMemberLists(req);
    // The page shows the lists as saved.
    TeamRequest saved = readRequest();
    saved.errorHtml = req.errorHtml;
    saved.keepInput = req.keepInput;
    req = std::move(saved);
    loadTeam(req);
    printTeamPage(req);
    return 0;
}

// A request refused or not served: the page with the refusal.
int printRefusedPage() {
    TeamRequest req = readRequest();
    req.errorHtml = getWord(kRefusalWord);
    loadTeam(req);
    printTeamPage(req);
    return 0;
}

// The project's people see its teams; its leader or an administrator
// changes them.
const ActionTable kActions("Action", {
    {"", Access::Read, Who::ProjectMember, showTeam},
    {"saveMembers", Access::Write, Who::ProjectLeader, saveTeam},
});

}  // namespace

int main(int argc, char** argv) {
    static const RequestOptions kOptions = [] {
        RequestOptions o;
        o.refusal = printRefusedPage;
        return o;
    }();
    return runCgi(argc, argv, [] { return runActions("KX_TeamEdit", kActions, kOptions); });
}
