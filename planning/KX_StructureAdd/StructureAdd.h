// KX_StructureAdd: phases and parts from the catalogue (or new ones of the
// user's own) into a project, the texts of own entries per language, and
// the deletion of an own part. One request's state.
#pragma once
#include <string>
#include <vector>

#include "Html.h"
#include "KX_Global.h"
#include "RowStamp.h"

struct LanguageText {
    std::string id, language;  // LanguageID and its name
    std::string name, description;
};

struct AddRequest {
    int projectId = 0, phaseId = 0, partId = 0;
    Html errorHtml;  // a word, or a fault text
    bool keepInput = false; // a refused save: the form shows what was posted
    bool structureSaved = false;  // the page has the navigation read the phases again
    ProjectInfo project;
    bool haveProject = false;
    std::vector<LanguageText> texts;  // the language pages
    StampedForm form;  // the own entry's texts' stamp and base, as the language page carries them
    bool stale = false;  // a texts save refused: they changed since the page was loaded
};

// The project to change exists (its leader or an administrator asks: the
// action table lets no one else through).
bool mayChangeStructure(AddRequest& req);
// A refused or unknown request: the page shows the refusal.
void refuseRequest(AddRequest& req);
// The signed-in user owns the catalogue entry (partId 0: the phase).
bool ownsEntry(int phaseId, int partId);
// The project's description language as a column prefix.
std::string descLanguage(const AddRequest& req);

void saveStructure(AddRequest& req);
void deletePart(AddRequest& req);
void saveLanguages(AddRequest& req, bool part);
void loadLanguages(AddRequest& req, bool part);
// The texts forms of the posted own phase or part as stored now (loaders).
DbResult loadPhaseTextsForm(StampedForm& now);
DbResult loadPartTextsForm(StampedForm& now);

// Fills newstructure.htm, newstructure_updatephase.htm or _updatepart.htm.
void fillStructurePage(AddRequest& req, const std::string& page);
