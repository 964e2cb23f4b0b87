// The catalogue's edit forms as their pages show them: the row's stamp and
// the values of what the user may change (the form's base), read the same
// way for the page, for the save's merge and for the save's refusal. Each
// form is stamped by its row's xmin, as its save's claim checks it.
#pragma once
#include <string>

#include "Actions.h"
#include "KX_Global.h"

namespace catalog {

// A type's structure form: each phase's order and description and each of
// its parts' order and description, in the session language.
DbResult typeStructureForm(int typeId, StampedForm& form);
// A type's name and description in every shown language.
DbResult typeTextsForm(int typeId, StampedForm& form);
// The parts of a type's phase that the type page keeps (ticked), by the type's stamp.
DbResult typePartsForm(int typeId, int phaseId, StampedForm& form);
// A catalogue phase's name and description in the session language.
DbResult phaseForm(int phaseId, StampedForm& form);
// A catalogue phase's name and description in every shown language.
DbResult phaseTextsForm(int phaseId, StampedForm& form);
// A catalogue part's name and description in the session language.
DbResult partForm(int phaseId, int partId, StampedForm& form);
// A catalogue part's name and description in every shown language.
DbResult partTextsForm(int phaseId, int partId, StampedForm& form);

// The loaders of the saves: the keys read strictly from the request (a new
// row's key 0 or none: NoRow without reading).
DbResult loadTypeStructureForm(StampedForm& now);
DbResult loadTypeTextsForm(StampedForm& now);
// A removal of one part (Delete) changes no shown value: its base is empty.
DbResult loadTypePartsForm(StampedForm& now);
DbResult loadPhaseForm(StampedForm& now);
DbResult loadPhaseTextsForm(StampedForm& now);
DbResult loadPartForm(StampedForm& now);
DbResult loadPartTextsForm(StampedForm& now);

// The form's stamp alone, for the forms of a page that change no shown
// value (a removal, a take-over) beside its edit form.
inline StampedForm stampOnly(const StampedForm& form) { return StampedForm{form.stamp, {}}; }

}  // namespace catalog
