// The list of request-scoped slots and resets that endRequestScope clears.
#include "RequestScope.h"

#include <algorithm>
#include <vector>

namespace {
std::vector<requestscope::SlotBase*>& slots() {
    static std::vector<requestscope::SlotBase*> all;
    return all;
}
std::vector<RequestReset>& resets() {
    static std::vector<RequestReset> all;
    return all;
}
}  // namespace

requestscope::SlotBase::SlotBase() { slots().push_back(this); }

void addRequestReset(RequestReset reset) {
    auto& all = resets();
    if (std::find(all.begin(), all.end(), reset) == all.end()) all.push_back(reset);
}

void endRequestScope() {
    for (RequestReset reset : resets()) reset();
    for (requestscope::SlotBase* slot : slots()) slot->reset();
}
