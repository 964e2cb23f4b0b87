// KX_StageWork: set the states of a project's phases and parts, register own
// time on a part, list one user's registrations on a part.
#include "Actions.h"
#include "StageWork.h"

namespace {

// The request's fields, read once by whichever step comes first.
struct Stage {
    bool read = false;
    StageRequest req;
};

StageRequest& stage() {
    Stage& s = requestLocal<Stage>();
    if (s.read) return s.req;
    s.read = true;
    StageRequest& req = s.req;
    getFormInteger("ProjectID", req.projectId, 0);
    getFormInteger("PhaseID", req.phaseId, 0);
    getFormInteger("PartID", req.partId, 0);
    getFormInteger("AddTime", req.addTime, 0);
    getFormInteger("UserReg", req.userReg, 0);
    getFormInteger("AllPhases", req.allPhases, 0);
    if (req.phaseId < 0) {
        req.allPhases = 1;
        req.phaseId = 0;
    }
    req.minuteInterval = getSettingInt("MinuteInterval");
    if (req.minuteInterval <= 0 || req.minuteInterval > 30) req.minuteInterval = 15;
    return req;
}

int saveStatesStep() {
    saveStates(stage());
    return 0;
}

int showPage() {
    showStagePage(stage());
    return 0;
}

int saveTimeAndShow() {
    saveTimeRegistration(stage());
    return showPage();
}

// A request refused or not served: the page with the refusal (a time form
// as it was sent).
int printRefusedPage() {
    std::string saveTime;
    getFormString("SaveTime", saveTime, 10);
    refuseRequest(stage(), saveTime == "1");
    return showPage();
}

// SaveAll saves the posted states (the project's leader), SaveTime the
// posted own time (on a part offered to the user); the page follows.
const ActionTable kStateSave("SaveAll", {
    {"", Access::Read, Who::ProjectMember, nullptr},
    {"0", Access::Read, Who::ProjectMember, nullptr},
    {"1", Access::Write, Who::ProjectLeader, saveStatesStep},
});
const ActionTable kTimeSave("SaveTime", {
    {"", Access::Read, Who::ProjectMember, showPage},
    {"0", Access::Read, Who::ProjectMember, showPage},
    {"1", Access::Write, Who::ProjectMember, saveTimeAndShow},
});

}  // namespace

int main(int argc, char** argv) {
    static const RequestOptions kOptions = [] {
        RequestOptions o;
        o.refusal = printRefusedPage;
        return o;
    }();
    return runCgi(argc, argv, [] { return runActions("KX_StageWork", {&kStateSave, &kTimeSave}, kOptions); });
}
