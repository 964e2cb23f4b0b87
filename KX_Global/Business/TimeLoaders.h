// Time, calendar and holiday loaders: working, planned, registered and
// debitable minutes summed per date, per day, per period and user; the lists
// of time rows and extras; holidays and absences; time dimensions and time
// types; and the small writers that mark work as started, remember the last
// project and stamp a user's plan-saved time.
//
// Dates are "YYYY-MM-DD" texts, "" for no limit. A UserName of "X" or ""
// means no single user; UserGroupID -1 and "" result units restrict nothing;
// project ids, groups, types and customers restrict only when above 0.
#pragma once
#include <array>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "Db.h"

// The DimensionIDs of the four base sums (their slots in TimeSums).
enum TimeSource : int {
    kWorkingTime = 1,
    kPlannedTime = 2,
    kRegisteredTime = 4,
    kDebitableTime = 8,
};

// Which of the four sources a time loader sums:
//   getTimePerDay(selection, {.registered = true, .debitable = true}, days)
struct TimeSources {
    bool working = false, planned = false, registered = false, debitable = false;

    static constexpr TimeSources all() { return {true, true, true, true}; }
    // The sources whose DimensionIDs (1, 2, 4, 8) add up to ids; other
    // values of ids count for nothing.
    static constexpr TimeSources ofBaseIds(int ids) {
        return {(ids & kWorkingTime) != 0, (ids & kPlannedTime) != 0, (ids & kRegisteredTime) != 0,
                (ids & kDebitableTime) != 0};
    }
    constexpr bool any() const { return working || planned || registered || debitable; }
    // The sources this set leaves out.
    constexpr TimeSources others() const { return {!working, !planned, !registered, !debitable}; }
    constexpr TimeSources& operator|=(const TimeSources& o) {
        working |= o.working;
        planned |= o.planned;
        registered |= o.registered;
        debitable |= o.debitable;
        return *this;
    }
    friend constexpr TimeSources operator|(TimeSources a, const TimeSources& b) { return a |= b; }
    friend constexpr bool operator==(const TimeSources&, const TimeSources&) = default;
};

// Values indexed by DimensionID of KX_TimeDimensions (slot 0 unused):
//  1 working W, 2 planned P, 3 W-P, 4 registered R, 5 W-R, 6 P-R, 7 P% of W,
//  8 debitable D, 9 W-D, 10 P-D, 11 R% of P, 12 R-D, 13 R% of W, 14 D% of W,
//  15 D% of R, 16 D% of P, 17 R-P.
using TimeSums = std::array<int, 18>;

// Node of the working-time entry of a period in getTimePerDate.
inline constexpr int kWorkingTimeProjectID = 999999999;

struct PeriodSums {
    int ProjectID = 0, PhaseID = 0, PartID = 0;
    int yearDay = 0;   // 0 to 365
    int weekYear = 0;  // the year the week belongs to
    int year = 0, month = 0, week = 0, day = 0;  // unused fields of the mode are 0
    TimeSums sums{};
};

struct DaySums {
    TimeSums sums{};
    std::tm date{};
};

struct UserPeriodSums {
    std::string UserName;    // up to 15
    std::string User_FName;  // up to 50
    std::string User_LName;  // up to 50
    int yearDay = 0, weekYear = 0, year = 0, month = 0, week = 0, day = 0;
    TimeSums sums{};
};

struct TimeRow {
    std::string UserName;      // up to 15
    std::string User_FName;    // up to 50
    std::string User_LName;    // up to 50
    std::string Comments;      // up to 255
    std::string TimeTypeName;  // up to 254
    std::string Project_Title; // up to 150
    std::string PhaseName;     // up to 100; the activity's name in stand-alone mode
    std::string PartName;      // up to 259; empty in stand-alone mode
    int RegTime = 0;
    int User_Role = 0;
    int DayPos = 0;
    int ProjectID = 0, PhaseID = 0, PartID = 0;
    int InvoiceStatus = 0, ExportStatus = 0, InvoiceBaseNumber = 0, InvoiceNumber = 0;
    int TimeTypeID = 0;
    std::tm RegDate{};
    std::tm LastEdited{};
};

struct ExtraRow {
    int MKey = 0, ProjectID = 0, PhaseID = 0, PartID = 0;
    std::string UserName;  // up to 15
    int DelivID = 0;
    std::string ArticleText;  // up to 100: Article when ArtID < 1, else the article's name
    double Quantity = 0;
    std::string Unit;  // up to 10
    double Price = 0;
    int ArtID = 0;
    std::tm RegDate{};
    int InvoiceStatus = 0, InvoiceNumber = 0, ExportStatus = 0, InvoiceBaseNumber = 0;
    std::string User_FName, User_LName;  // up to 50
    int User_Role = 0;
    std::string DelivName;      // up to 100
    std::string Project_Title;  // up to 150
    std::string PhaseName;      // up to 100 (the activity's name in stand-alone mode)
    std::string PartName;       // up to 259 (the activity's name in stand-alone mode)
};

struct Holiday {
    int HolidayID = 0;
    int IsHalfHoliday = 0;
    std::string name;  // up to 255, in the given language
    std::tm HolidayDate{};
};

struct UserHoliday {
    int UserHolidayID = 0;
    int UserGroupID = 0;
    std::string UserName;  // up to 15
    std::string UserText;  // up to 50
    std::tm DateFrom{}, DateTo{};
};

// KX_TimeDimensions.DimensionType.
enum DimensionKind : int {
    kDimensionBase = 1,        // a base sum
    kDimensionDifference = 2,  // CalcID1 minus CalcID2
    kDimensionPercent = 4,     // CalcID1 as a percentage of CalcID2
};

struct TimeDimension {
    int DimensionID = 0, DimensionType = 0, OrderBy = 0, CalcID1 = 0, CalcID2 = 0;
    std::string tinyName;   // up to 19
    std::string shortName;  // up to 50
    std::string longName;   // up to 256
};

struct TimeType {
    int TimeTypeID = 0, TypeNumber = 0, IsDebitable = 0, OnSalary = 0;
    std::string name;  // up to 50
    double CostPercent = 0, CostPerHour = 0, PricePercent = 0, PricePerHour = 0;
};

// Period modes of getTimePerDate and loadUserTimeSums.
enum PeriodMode : int { kPeriodDay = 0, kPeriodWeek = 1, kPeriodMonth = 2, kPeriodYear = 3 };

// Which rows the time loaders sum. A field left as it is filters nothing:
//   getTimePerDay({.userName = user, .dateFrom = from, .dateTo = to}, kRegisteredTime)
// Working time (the users' calendars) has no project: only the user and date
// fields restrict it.
struct TimeSelection {
    int projectId = 0, phaseId = 0, partId = 0;  // above 0: this one only
    int projectGroup = 0, projectType = 0, customerId = 0;  // above 0: projects of it
    std::string_view projectResultUnit = {};      // "": every unit
    std::string_view userResultUnit = {};         // "": every unit
    int userGroupId = -1;                         // 0 or above: users of this group
    std::string_view userName = {};               // "" or "X": no single user
    std::string_view dateFrom = {}, dateTo = {};  // "": open
};
// How getTimePerDate and loadUserTimeSums cut dates into periods; the week
// rules (as Dates.h takes them; by default ISO weeks) count weeks in day and
// week mode.
struct PeriodRule {
    PeriodMode mode = kPeriodDay;
    int firstWeekDay = 1, minimalDaysInWeek1 = 4;
};

// The sum loaders below read into their out list (cleared first) and answer
// whether they read: Done, or Failed when the statement failed (logged); a
// failed read leaves the list empty and must never be shown as one. No
// list and no statement when sources holds none.

// Sums per period and ProjectID/PhaseID/PartID, sorted by period then ids;
// the period's working time has its own node (999999999, 0, 0).
[[nodiscard]] DbResult getTimePerDate(const TimeSelection& selection, TimeSources sources, const PeriodRule& periods,
                                      std::vector<PeriodSums>& out);
// One node per date that has any of the asked sums, in date order.
[[nodiscard]] DbResult getTimePerDay(const TimeSelection& selection, TimeSources sources, std::vector<DaySums>& out);
// The sums of getTimePerDay split by user and project, one source a row
// (source: kWorkingTime, kPlannedTime, kRegisteredTime or kDebitableTime;
// working time under ProjectID 0, as is a time row without a project), in
// no order: one statement for a report of many users and projects.
struct UserProjectDayMinutes {
    std::string UserName;  // up to 15
    int ProjectID = 0;
    int source = 0;
    int minutes = 0;
    std::int64_t dayValue = 0;  // the date, as Dates.h counts it
};
[[nodiscard]] DbResult getTimePerUserProjectDay(const TimeSelection& selection, TimeSources sources,
                                                std::vector<UserProjectDayMinutes>& out);
// One node per period and user, sorted by period then UserName.
[[nodiscard]] DbResult loadUserTimeSums(const TimeSelection& selection, TimeSources sources, const PeriodRule& periods,
                                        std::vector<UserPeriodSums>& out);

// Whether any row of the asked sources (as getTimePerDay reads them) falls
// within the selection (into found): one statement that stops at the first
// row found.
[[nodiscard]] DbResult anyTimePerDay(const TimeSelection& selection, TimeSources sources, bool& found);
// The sources the slot of a DimensionID is computed from; all four
// for a slot outside 1 to 17.
TimeSources timeSourcesOf(int dimensionId);

// Fills the derived slots from slots 1, 2, 4 and 8.
void computeDifferences(TimeSums& sums);
// a * 100 / b truncated; 999 when b is 0 and a is not; 0 when both are 0.
int percentOf(int a, int b);

// Registered time rows, ordered by ProjectID, PhaseID, PartID, RegDate,
// UserName, DayPos (none when the read fails).
[[nodiscard]] DbResult getTimeRows(int projectId, int phaseId, int partId, std::string_view dateFrom,
                                   std::string_view dateTo, std::string_view userName, std::vector<TimeRow>& out);
// Extras (NURV_Extra), ordered by ProjectID, PhaseID, PartID, RegDate,
// UserName, MKey (none when the read fails).
[[nodiscard]] DbResult getTimeRowsByUser(int projectId, int phaseId, int partId, std::string_view dateFrom,
                                         std::string_view dateTo, std::string_view userName,
                                         std::vector<ExtraRow>& out);

// The four loaders below read into their out list (cleared first): Done, or
// Failed (logged) with the list empty, which must never be shown as one.

// Holidays between the dates in date order (by HolidayID on one date), names
// in the given language (a LanguageID; an unknown one reads as the user's
// language).
[[nodiscard]] DbResult getHolidays(std::string_view language, std::string_view dateFrom, std::string_view dateTo,
                                   std::vector<Holiday>& out);
// Absences for everyone, for the group, for the user and (without a group)
// for the user's own group, overlapping the dates; by DateFrom, DateTo.
[[nodiscard]] DbResult getUserHolidays(int userGroupId, std::string_view userName, std::string_view dateFrom,
                                       std::string_view dateTo, std::vector<UserHoliday>& out);
// The holiday on the same year, month and day, or nullptr.
const Holiday* findHoliday(const std::tm& date, const std::vector<Holiday>& list);
// The first absence with DateFrom <= date <= DateTo (as day values), or nullptr.
const UserHoliday* findUserHoliday(const std::tm& date, const std::vector<UserHoliday>& list);

// Time dimensions (all for -1), names in the user's language, by OrderBy.
[[nodiscard]] DbResult getTimeDimensions(int dimensionId, std::vector<TimeDimension>& out);
const TimeDimension* findTimeDimension(int dimensionId, const std::vector<TimeDimension>& list);
// Time types by TypeNumber; each argument restricts when 0 or more (the
// second one is IsDebitable).
[[nodiscard]] DbResult loadTimeTypes(int timeTypeId, int isDebitable, int onSalary, std::vector<TimeType>& out);

// Writers: Done, or Failed (logged). A writer of several statements runs
// them all and fails when one of them failed.
// State 1 -> 2 on the project and, outside stand-alone mode, the phase and part.
[[nodiscard]] DbResult markWorkStarted(int projectId, int phaseId, int partId);
// Remembers the project as the current user's last edited one (now).
[[nodiscard]] DbResult touchLastProject(int projectId);
// PlanSavedTime of the user = now in seconds since 1970.
[[nodiscard]] DbResult setPlanSavedTime(std::string_view userName);

// A new row of NURV_TimeTable as registration writes it.
struct NewTimeRow {
    std::string userName;
    std::string regDate;  // "YYYY-MM-DD", checked by the caller
    int projectId = 0, phaseId = 0, partId = 0, timeType = 0;
    long long minutes = 0;
    std::string comments;  // up to 255
    // The day's next position, when the caller took it from dbNextKey in
    // the same transaction; 0: taken here.
    int dayPos = 0;
};
// Inserts the row at the end of its user's day: DayPos is the day's next
// key from dbNextKey (never one given before), taken under the next-key
// lock. Must run inside a transaction.
// Done, or Failed (logged, or minutes out of range).
[[nodiscard]] DbResult insertTimeRow(const NewTimeRow& row);
