// KX_StructureAdd: extend a project's structure from the catalogue.
#include <algorithm>
#include <climits>

#include "Actions.h"
#include "FormRead.h"
#include "StructureAdd.h"

namespace {

bool onlyFaultsOf(const FormCheck& check, const std::vector<std::string_view>& fields) {
    for (const FieldFault& f : check.faults())
        if (std::find(fields.begin(), fields.end(), f.field) == fields.end()) return false;
    return true;
}

// The page's keys and project. A save names the keys it reads and answers
// itself (the structure form posts a PartID per ticked part); a fault in
// any other key is answered 400. A refusal shows its page whatever the keys
// hold. False when the request is answered already.
bool startPage(AddRequest& req, const std::vector<std::string_view>& ownKeys, bool refused = false) {
    FormCheck check;
    req.projectId = check.integer("ProjectID", 0, INT_MAX, Need::Optional).value_or(0);
    req.phaseId = check.integer("PhaseID", 0, INT_MAX, Need::Optional).value_or(0);
    req.partId = check.integer("PartID", 0, INT_MAX, Need::Optional).value_or(0);
    if (!refused && !onlyFaultsOf(check, ownKeys)) {
        answerBadRequest();
        return false;
    }
    std::vector<ProjectInfo> projects;
    if (getProjectInfo({.projectId = req.projectId}, projects).failed()) {
        printRefusalDocument();
        return false;
    }
    if (!projects.empty()) {
        req.project = std::move(projects.front());
        req.haveProject = true;
    }
    return true;
}

// Which page a row shows: the structure, or the texts of a phase or part.
enum class Texts { None, Phase, Part };

void finishPage(AddRequest& req, Texts texts) {
    std::string page = "newstructure.htm";
    if (texts != Texts::None) {
        loadLanguages(req, texts == Texts::Part);
        page = texts == Texts::Part ? "newstructure_updatepart.htm" : "newstructure_updatephase.htm";
    }
    fillStructurePage(req, page);
}

template <Texts T>
int showPage() {
    AddRequest req;
    if (startPage(req, {})) finishPage(req, T);
    return 0;
}

const std::vector<std::string_view> kPartKeys = {"ProjectID", "PhaseID", "PartID"};
const std::vector<std::string_view> kPhaseKeys = {"ProjectID", "PhaseID"};

int saveStructureRow() {
    AddRequest req;
    if (!startPage(req, kPartKeys)) return 0;
    saveStructure(req);
    finishPage(req, Texts::None);
    return 0;
}

int deletePartRow() {
    AddRequest req;
    if (!startPage(req, kPartKeys)) return 0;
    deletePart(req);
    finishPage(req, Texts::None);
    return 0;
}

int savePhaseTextsRow() {
    AddRequest req;
    if (!startPage(req, kPhaseKeys)) return 0;
    saveLanguages(req, false);
    finishPage(req, Texts::Phase);
    return 0;
}

int savePartTextsRow() {
    AddRequest req;
    if (!startPage(req, kPartKeys)) return 0;
    saveLanguages(req, true);
    finishPage(req, Texts::Part);
    return 0;
}

// The refusals: a row's page with the refusal, as the refused save would
// have left it; nothing is saved.
template <Texts T>
int refusedPage() {
    AddRequest req;
    if (!startPage(req, {}, true)) return 0;
    refuseRequest(req);
    finishPage(req, T);
    return 0;
}

int refusedStructureSave() {
    AddRequest req;
    if (!startPage(req, {}, true)) return 0;
    req.partId = -1;
    refuseRequest(req);
    finishPage(req, Texts::None);
    return 0;
}

int refusedPartDelete() {
    AddRequest req;
    if (!startPage(req, {}, true)) return 0;
    FormCheck check;
    req.partId = check.integer("DeletePartID", 1, INT_MAX).value_or(0);
    refuseRequest(req);
    finishPage(req, Texts::None);
    return 0;
}

// The structure is changed by the project's leader or an administrator;
// an own catalogue entry only by its owner (checked by the save).
const ActionTable kActions("Action", {
    {"", Access::Read, Who::AnyUser, showPage<Texts::None>},
    {"getPhaseLanguages", Access::Read, Who::AnyUser, showPage<Texts::Phase>, Refusal{refusedPage<Texts::Phase>}},
    {"getPartLanguages", Access::Read, Who::AnyUser, showPage<Texts::Part>, Refusal{refusedPage<Texts::Part>}},
    {"saveStructure", Writes::insertsOnly(), Who::ProjectLeader, saveStructureRow, Refusal{refusedStructureSave}},
    {"deletePart", Writes::noEdit("a delete by key"), Who::ProjectLeader, deletePartRow, Refusal{refusedPartDelete}},
    {"savePhaseLanguages", Writes::stamped(loadPhaseTextsForm), Who::ProjectLeader, savePhaseTextsRow,
     Refusal{refusedPage<Texts::Phase>}},
    {"savePartLanguages", Writes::stamped(loadPartTextsForm), Who::ProjectLeader, savePartTextsRow,
     Refusal{refusedPage<Texts::Part>}},
}, Refusal{refusedPage<Texts::None>});

}  // namespace

int main(int argc, char** argv) {
    return runCgi(argc, argv, [] { return runActions("KX_StructureAdd", kActions); });
}
