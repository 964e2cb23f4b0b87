// The plan stamps: KX_Project.PlanSavedTime and KX_Users.PlanSavedTime tell
// an open planning page whether its plan is still the stored one.
#pragma once
#include "Sql.h"

// Moves the project's stamp, and that of the users userNames names, to one
// new stamp: above the current second and above every stamp stored for them
// before, so that no stamp handed out earlier (the current second, or a
// stored stamp) equals or passes it. userNames fits "IN ( ? )": a list of
// quoted names or a SELECT of user names; empty for none. Locks the
// project's row; must run inside a transaction. The new stamp, or -1 on a
// failed statement (logged) or a project that does not exist.
long long advancePlanStamps(int projectId, const Sql& userNames);
