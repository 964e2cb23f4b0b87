// KX_TeamEdit: staff a project, a phase or a part.
#include <climits>

#include "Actions.h"
#include "FormRead.h"
#include "TeamEdit.h"

namespace {

// The page's fields; the check says which did not read (those keep their
// defaults).
FormCheck readRequest(TeamRequest& req) {
    FormCheck check;
    req.projectId = check.integer("ProjectID", 0, INT_MAX, Need::Optional).value_or(0);
    req.phaseId = check.integer("PhaseID", 0, INT_MAX, Need::Optional).value_or(0);
    req.partId = check.integer("PartID", 0, INT_MAX, Need::Optional).value_or(0);
    req.isPopup = check.integer("IsPopup", 0, 1, Need::Optional).value_or(0);
    req.doClose = check.integer("DoClose", 0, 1, Need::Optional).value_or(0);
    req.level = req.partId > 0 ? kPartLevel : req.phaseId > 0 ? kPhaseLevel : kProjectLevel;
    return check;
}

int showTeam() {
    TeamRequest req;
    if (!readRequest(req).ok()) return answerBadRequest();
    loadTeam(req);
    printTeamPage(req);
    return 0;
}

int saveTeam() {
    TeamRequest req;
    // The save shows the keys as its own faults; the window's switches are
    // none of its fields.
    FormCheck page = readRequest(req);
    for (const FieldFault& f : page.faults())
        if (f.field == "IsPopup" || f.field == "DoClose") return answerBadRequest();
    loadTeam(req);
    saveMemberLists(req);
    // The page shows the lists as saved.
    TeamRequest saved;
    readRequest(saved);
    saved.errorHtml = req.errorHtml;
    saved.keepInput = req.keepInput;
    saved.stale = req.stale;
    saved.typedLeader = std::move(req.typedLeader);
    saved.typedMembers = std::move(req.typedMembers);
    req = std::move(saved);
    loadTeam(req);
    // A fault of a field: the form as it was posted, to be saved again.
    if (req.keepInput && !req.stale && req.found) req.form = postedForm();
    if (req.stale) makeStaleNotice(req);
    printTeamPage(req);
    return 0;
}

// A request refused or not served: the page with the refusal.
int printRefusedPage() {
    TeamRequest req;
    readRequest(req);
    req.errorHtml = trustedHtml(getWord(kRefusalWord));
    loadTeam(req);
    printTeamPage(req);
    return 0;
}

// The project's people see its teams; its leader or an administrator
// changes them.
const ActionTable kActions("Action", {
    {"", Access::Read, Who::ProjectMember, showTeam},
    {"saveMembers", Writes::stamped(loadTeamForm), Who::ProjectLeader, saveTeam},
}, Refusal{printRefusedPage});

}  // namespace

int main(int argc, char** argv) {
    static const RequestOptions kOptions = [] {
        RequestOptions o;
        return o;
    }();
    return runCgi(argc, argv, [] { return runActions("KX_TeamEdit", kActions, kOptions); });
}
