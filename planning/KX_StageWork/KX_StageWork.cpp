// KX_StageWork: set the states of a project's phases and parts, register own
// time on a part, list one user's registrations on a part.
#include "StageWork.h"

namespace {

// SaveAll saves the posted states, SaveTime the posted own time.
const RequestKinds kRequests = {{
    {"SaveAll", {"", "0"}, {"1"}},
    {"SaveTime", {"", "0"}, {"1"}},
}};

int stageWorkRequest() {
    StageRequest req;
    int saveAll = 0, saveTime = 0;
    getFormInteger("ProjectID", req.projectId, 0);
    getFormInteger("PhaseID", req.phaseId, 0);
    getFormInteger("PartID", req.partId, 0);
    getFormInteger("SaveAll", saveAll, 0);
    getFormInteger("SaveTime", saveTime, 0);
    getFormInteger("AddTime", req.addTime, 0);
    getFormInteger("UserReg", req.userReg, 0);
    getFormInteger("AllPhases", req.allPhases, 0);
    if (req.phaseId < 0) {
        req.allPhases = 1;
        req.phaseId = 0;
    }
    req.minuteInterval = getSettingInt("MinuteInterval");
    if (req.minuteInterval <= 0 || req.minuteInterval > 30) req.minuteInterval = 15;

    if (saveAll != 0) saveStates(req);
    if (saveTime != 0) saveTimeRegistration(req);
    showStagePage(req);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    return runCgi(argc, argv, [] { return runRequest("KX_StageWork", kRequests, stageWorkRequest); });
}
