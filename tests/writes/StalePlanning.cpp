// Stale-save cases (see StaleForms.h).
#include "StaleForms.h"

namespace stale {

std::vector<StaleForm> planningForms() { return {}; }

}  // namespace stale
