// One project's figures at every level (project, phases, parts) from its
// rows read once, for the pages that show the whole tree.
#pragma once
#include <vector>

#include "Db.h"
#include "Loaders.h"

// The time and price (priceKind) figures of one loaded project, of its
// loaded phases and of its loaded parts (all three loaded without figures),
// as getProjectInfo, getPhaseInfo and getPartInfo add them, from one
// statement: sums per part rolled up per phase and for the project.
[[nodiscard]] DbResult addProjectTreeSums(RateKind priceKind, ProjectInfo& project, std::vector<PhaseInfo>& phases,
                                          std::vector<PartInfo>& parts);
