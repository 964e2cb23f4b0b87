// What the guards suites compare before and after a refused request.
#pragma once
#include "TestSupport.h"

namespace guardstest {
// Every table a refused planning or registration request could touch.
inline std::string planningState(const kxtest::TestEnv& env) {
    return env.tablesDigest({"NURV_TimeTable", "NURV_Extra", "KX_Project", "KX_Project_Phase", "KX_Project_Phase_Part",
                             "KX_Project_Members", "KX_Project_Phase_Members", "KX_Project_Phase_Part_Members",
                             "KX_ClientContacts", "KX_LastProjects"});
}
}  // namespace guardstest
