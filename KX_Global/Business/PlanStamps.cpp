// The plan stamps (see PlanStamps.h).
#include "PlanStamps.h"

#include <algorithm>
#include <ctime>

#include "Db.h"

long long advancePlanStamps(int projectId, const Sql& userNames) {
    if (!dbInTransaction()) return -1;
    long long highest = -1;
    if (!dbQuery(sqlf("SELECT COALESCE(PlanSavedTime, 0) FROM KX_Project WHERE ProjectID = ? FOR UPDATE", projectId),
                [&](const DbRow& r) { highest = std::max(highest, static_cast<long long>(r.integer(1))); }).done() ||
        highest < 0)
        return -1;
    if (!userNames.empty() &&
        !dbQuery(sqlf("SELECT COALESCE(PlanSavedTime, 0) FROM KX_Users WHERE UserName IN ( ? ) FOR UPDATE", userNames),
                [&](const DbRow& r) { highest = std::max(highest, static_cast<long long>(r.integer(1))); }).done())
        return -1;
    long long stamp = std::max(static_cast<long long>(std::time(nullptr)), highest) + 1;
    if (!dbExec(sqlf("UPDATE KX_Project SET PlanSavedTime = ? WHERE ProjectID = ?", stamp, projectId)).done()) return -1;
    if (!userNames.empty() &&
        dbExec(sqlf("UPDATE KX_Users SET PlanSavedTime = ? WHERE UserName IN ( ? )", stamp, userNames)).failed())
        return -1;
    return stamp;
}
