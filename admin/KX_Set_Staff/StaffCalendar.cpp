// KX_Set_Staff: whether the shown user has a working calendar this month.
// The calendar a new, imported, reactivated or regrouped user starts with is
// filled by the shared fill (StartingCalendar.h).
#include "Staff.h"

bool hasWorkingTimeThisMonth(const std::string& userName) {
    std::int64_t first = firstDayOfThisMonth();
    int count = 0;
    // Unknown after a failed read: no note that the user has none.
    if (dbQueryInt(sqlf("SELECT COUNT(*) FROM KX_UserCalendar WHERE UserName = ? AND WorkingTime > 0 AND RegDate >= ? "
                    "AND RegDate <= ?",
                    userName, sqlDate(timeToDateText(first)), sqlDate(timeToDateText(lastDayOfMonth(first)))),
                   count)
            .failed())
        return true;
    return count > 0;
}
