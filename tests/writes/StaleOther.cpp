// Stale-save cases (see StaleForms.h).
#include "StaleForms.h"

namespace stale {

std::vector<StaleForm> otherForms() { return {}; }

}  // namespace stale
