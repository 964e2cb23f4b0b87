// KX_StageWork: set the states of a project's phases and parts, register own
// time on a part, list one user's registrations on a part.
#include <algorithm>
#include <climits>

#include "Actions.h"
#include "FormRead.h"
#include "StageWork.h"

namespace {

// The request's fields, read once by whichever step comes first.
struct Stage {
    bool read = false;
    StageRequest req;
    FormCheck check;           // the page's fields that did not read (they keep their defaults)
    bool saveChecked = false;  // a save has answered the faults of its own fields
};

// The first value of a field the states form posts once per row (the
// page's own comes first); 0 when it does not read.
int firstValue(std::string_view field, long long low) {
    const FormEntry* e = findFormEntry(field);
    long long v = 0;
    return e && parseWhole(e->value, low, INT_MAX, v) == FieldState::Good ? static_cast<int>(v) : 0;
}

Stage& stageState() {
    Stage& s = requestLocal<Stage>();
    if (s.read) return s;
    s.read = true;
    StageRequest& req = s.req;
    FormCheck& check = s.check;
    std::string saveAll;
    getFormString("SaveAll", saveAll, 10);
    req.projectId = check.integer("ProjectID", 0, INT_MAX, Need::Optional).value_or(0);
    if (saveAll == "1") {
        req.phaseId = firstValue("PhaseID", INT_MIN);
        req.partId = firstValue("PartID", 0);
    } else {
        req.phaseId = check.integer("PhaseID", INT_MIN, INT_MAX, Need::Optional).value_or(0);
        req.partId = check.integer("PartID", 0, INT_MAX, Need::Optional).value_or(0);
    }
    req.addTime = check.integer("AddTime", 0, 1, Need::Optional).value_or(0);
    req.userReg = check.integer("UserReg", 0, 1, Need::Optional).value_or(0);
    req.allPhases = check.integer("AllPhases", 0, 1, Need::Optional).value_or(0);
    req.doClose = check.integer("DoClose", 0, 1, Need::Optional).value_or(0);
    req.updateMain = check.integer("UpdateMain", 0, 1, Need::Optional).value_or(0);
    req.bodyTop = check.integer("BodyTop", 0, INT_MAX, Need::Optional).value_or(0);
    // A phase below 0 shows every phase.
    if (req.phaseId < 0) {
        req.allPhases = 1;
        req.phaseId = 0;
    }
    req.minuteInterval = getSettingInt("MinuteInterval");
    if (req.minuteInterval <= 0 || req.minuteInterval > 30) req.minuteInterval = 15;
    return s;
}

StageRequest& stage() { return stageState().req; }

// Whether a page field other than those the save answers itself did not
// read: the request is then answered 400 and nothing is stored.
bool badRequest(const std::vector<std::string_view>& saveFields) {
    for (const FieldFault& f : stageState().check.faults())
        if (std::find(saveFields.begin(), saveFields.end(), f.field) == saveFields.end()) {
            answerBadRequest();
            return true;
        }
    return false;
}

int saveStatesStep() {
    if (badRequest({"ProjectID"})) return 0;
    stageState().saveChecked = true;
    saveStates(stage());
    return 0;
}

int showPage() {
    if (!stageState().saveChecked && badRequest({})) return 0;
    showStagePage(stage());
    return 0;
}

int saveTimeAndShow() {
    if (badRequest({"ProjectID", "PhaseID", "PartID"})) return 0;
    stageState().saveChecked = true;
    saveTimeRegistration(stage());
    return showPage();
}

// A request refused or not served: the page with the refusal (a time form
// as it was sent).
int printRefusedPage() {
    std::string saveTime;
    getFormString("SaveTime", saveTime, 10);
    refuseRequest(stage(), saveTime == "1");
    showStagePage(stage());
    return 0;
}

// SaveAll saves the posted states (the project's leader), SaveTime the
// posted own time (on a part offered to the user); the page follows.
const ActionTable kStateSave("SaveAll", {
    {"", Access::Read, Who::ProjectMember, nullptr},
    {"0", Access::Read, Who::ProjectMember, nullptr},
    {"1", Writes::stamped(loadPostedStatesForm), Who::ProjectLeader, saveStatesStep},
}, Refusal{printRefusedPage});
const ActionTable kTimeSave("SaveTime", {
    {"", Access::Read, Who::ProjectMember, showPage},
    {"0", Access::Read, Who::ProjectMember, showPage},
    {"1", Writes::insertsOnly(), Who::ProjectMember, saveTimeAndShow},
});

}  // namespace

int main(int argc, char** argv) {
    static const RequestOptions kOptions = [] {
        RequestOptions o;
        return o;
    }();
    return runCgi(argc, argv, [] { return runActions("KX_StageWork", {&kStateSave, &kTimeSave}, kOptions); });
}
