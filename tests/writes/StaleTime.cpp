// Stale-save cases (see StaleForms.h).
#include "StaleForms.h"

namespace stale {

std::vector<StaleForm> timeForms() { return {}; }

}  // namespace stale
