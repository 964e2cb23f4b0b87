// Holidays, absences, time dimensions and time types.
#include "Dates.h"
#include "LoadersSql.h"
#include "TimeLoaders.h"

using namespace loaders;

DbResult getHolidays(std::string_view language, std::string_view dateFrom, std::string_view dateTo,
                     std::vector<Holiday>& list) {
    list.clear();
    // In date order, the lowest id first on a date (the one findHoliday finds).
    Sql q = sqlf("SELECT HolidayID, HolidayDate, ?, IsHalfHoliday FROM KX_Holidays h WHERE 1 = 1?"
                 " ORDER BY h.HolidayDate, h.HolidayID",
                 nameColumn("h", "", language), dateRange("h.HolidayDate", dateFrom, dateTo));
    DbResult done = query(q, [&](const DbRow& r) {
        Holiday& h = list.emplace_back();
        h.HolidayID = r.integer(1);
        h.HolidayDate = dateOf(r, 2);
        h.name = r.text(3, 255);
        h.IsHalfHoliday = r.integer(4);
    });
    if (done.failed()) list.clear();
    return done;
}

DbResult getUserHolidays(int userGroupId, std::string_view userName, std::string_view dateFrom,
                         std::string_view dateTo, std::vector<UserHoliday>& list) {
    list.clear();
    Sql who;
    who.append("h.UserGroupID < 0 OR (h.UserGroupID = ? AND h.UserName = 'X')", userGroupId);
    if (!noSingleUser(userName)) {
        who.append(" OR h.UserName = ?", userName);
        if (userGroupId < 0)
            who.append(" OR (h.UserName = 'X' AND h.UserGroupID = (SELECT UserGroupID FROM KX_Users WHERE UserName = ?))",
                       userName);
    }
    Sql dates;
    if (!dateFrom.empty()) dates.append(" AND h.DateTo >= ?", sqlDate(dateFrom));
    if (!dateTo.empty()) dates.append(" AND h.DateFrom <= ?", sqlDate(dateTo));
    Sql q = sqlf("SELECT h.UserHolidayID, h.UserGroupID, h.UserName, h.UserText, h.DateFrom, h.DateTo"
                 " FROM KX_UserHolidays h WHERE (?)? ORDER BY h.DateFrom, h.DateTo",
                 who, dates);
    DbResult done = query(q, [&](const DbRow& r) {
        UserHoliday& h = list.emplace_back();
        h.UserHolidayID = r.integer(1);
        h.UserGroupID = r.integer(2);
        h.UserName = r.text(3, 15);
        h.UserText = r.text(4, 50);
        h.DateFrom = dateOf(r, 5);
        h.DateTo = dateOf(r, 6);
    });
    if (done.failed()) list.clear();
    return done;
}

const Holiday* findHoliday(const std::tm& date, const std::vector<Holiday>& list) {
    for (const Holiday& h : list)
        if (h.HolidayDate.tm_year == date.tm_year && h.HolidayDate.tm_mon == date.tm_mon &&
            h.HolidayDate.tm_mday == date.tm_mday)
            return &h;
    return nullptr;
}

const UserHoliday* findUserHoliday(const std::tm& date, const std::vector<UserHoliday>& list) {
    std::int64_t t = tmToSeconds(date);
    for (const UserHoliday& h : list)
        if (tmToSeconds(h.DateFrom) <= t && t <= tmToSeconds(h.DateTo)) return &h;
    return nullptr;
}

DbResult getTimeDimensions(int dimensionId, std::vector<TimeDimension>& list) {
    list.clear();
    Sql one;
    if (dimensionId >= 0) one.append(" WHERE d.DimensionID = ?", dimensionId);
    Sql q = sqlf("SELECT d.DimensionID, d.DimensionType, d.OrderBy, ?, ?, ?, d.CalcID1, d.CalcID2"
                 " FROM KX_TimeDimensions d? ORDER BY d.OrderBy",
                 nameColumn("d", "tiny"), nameColumn("d", "short"), nameColumn("d", "long"), one);
    DbResult done = query(q, [&](const DbRow& r) {
        TimeDimension& d = list.emplace_back();
        d.DimensionID = r.integer(1);
        d.DimensionType = r.integer(2);
        d.OrderBy = r.integer(3);
        d.tinyName = r.text(4, 19);
        d.shortName = r.text(5, 50);
        d.longName = r.text(6, 256);
        d.CalcID1 = r.integer(7);
        d.CalcID2 = r.integer(8);
    });
    if (done.failed()) list.clear();
    return done;
}

const TimeDimension* findTimeDimension(int dimensionId, const std::vector<TimeDimension>& list) {
    for (const TimeDimension& d : list)
        if (d.DimensionID == dimensionId) return &d;
    return nullptr;
}

DbResult loadTimeTypes(int timeTypeId, int isDebitable, int onSalary, std::vector<TimeType>& list) {
    list.clear();
    Sql where;
    if (timeTypeId >= 0) where.append(" AND t.TimeTypeID = ?", timeTypeId);
    if (isDebitable >= 0) where.append(" AND t.IsDebitable = ?", isDebitable);
    if (onSalary >= 0) where.append(" AND t.OnSalary = ?", onSalary);
    Sql q = sqlf("SELECT t.TimeTypeID, t.TypeNumber, t.CostPercent, t.CostPerHour, t.PricePercent, t.PricePerHour, ?,"
                 " t.IsDebitable, t.OnSalary FROM KX_TimeTypes t WHERE 1 = 1? ORDER BY t.TypeNumber",
                 nameColumn("t"), where);
    DbResult done = query(q, [&](const DbRow& r) {
        TimeType& t = list.emplace_back();
        t.TimeTypeID = r.integer(1);
        t.TypeNumber = r.integer(2);
        t.CostPercent = r.real(3);
        t.CostPerHour = r.real(4);
        t.PricePercent = r.real(5);
        t.PricePerHour = r.real(6);
        t.name = r.text(7, 50);
        t.IsDebitable = r.integer(8);
        t.OnSalary = r.integer(9);
    });
    if (done.failed()) list.clear();
    return done;
}
