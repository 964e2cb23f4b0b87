// The list of request-scoped slots that endRequestScope clears.
#include "RequestScope.h"

#include <vector>

namespace {
std::vector<requestscope::SlotBase*>& slots() {
    static std::vector<requestscope::SlotBase*> all;
    return all;
}
}  // namespace

requestscope::SlotBase::SlotBase() { slots().push_back(this); }

void endRequestScope() {
    for (requestscope::SlotBase* slot : slots()) slot->reset();
}
