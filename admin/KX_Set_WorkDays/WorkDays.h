// KX_Set_WorkDays: working calendars of a user, a group or everybody, their
// default weeks and absences, the month fill and the re-planning that
// follows. The request's state is one object made per request and handed to
// the steps of the program's files.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "FormFaults.h"
#include "Html.h"
#include "KX_Global.h"
#include "Replan.h"

enum class Scope { User, Group, Everybody };

// How a write ended: stored, refused for its fields (the check names them),
// its row not found, or failed on the way (nothing kept).
// Deleted: a save's row was deleted since its page was loaded.
enum class WriteEnd { Done, Faults, NotFound, Changed, Deleted, Failed };

struct WorkDaysRequest {
    // Fields (after their defaults and the scope rules).
    std::string action, userName, holidayFrom, holidayTo, userText, topAction;
    int month = 0, year = 0;
    int userGroupId = -1;
    int timeFormat = -1;
    int dimensionId = 1;
    int userHolidayId = -1;

    // Scope and period.
    Scope scope = Scope::Everybody;
    std::string fullName;   // the user's "first last"
    std::string groupName;  // the group's name in the session language
    bool editable = false;
    int firstWeekDay = 0, minimalDays = 0;
    MonthPeriod period;

    std::string error;  // ErrorMsg: what went wrong with a write (plain text)

    // What the user typed into a refused write, shown again.
    std::map<std::string, std::string> keptDays;           // grid field -> text
    std::map<std::int64_t, int> keptMinutes;               // day number -> minutes of a good text
    std::array<std::optional<std::string>, 7> keptWeek;    // default week by page position
    // The stamps of the listed absences by UserHolidayID, and the one a
    // save or delete was posted with.
    std::map<int, std::string> absenceStamps;
    RowStamp absenceStamp;
    bool keptAbsence = false;                              // the absence button reopens the typed one
    StampedForm absenceForm;                               // the stamp and base it reopens with
    // The stamps the calendar grid and default week were posted with, and
    // the stamp and base their forms carry (a refused save's while
    // keptStamps, else loaded with the page).
    RowStamp calendarStamp, weekStamp;
    StampedForm calendarForm, weekForm;
    bool keptStamps = false;
    bool staleNoticed = false;  // a stale refusal's notice stands before the page

    // Loaded for the pages.
    WordList dayNames;                // entry 0 Sunday
    std::array<int, 7> defaultWeek{};  // Sunday to Saturday
    std::vector<DaySums> days;
    std::vector<Holiday> holidays;
    std::vector<UserHoliday> absences;
};

// Words of the program.
enum : unsigned {
    kWordUser = 1,
    kWordMonth = 3,
    kWordWeek = 4,
    kWordDay = 6,
    kWordTime = 7,
    kWordSum = 8,
    kWordGroup = 12,
    kWordAllGroups = 13,
    kWordAllUsers = 14,
    kWordAllUsersOfGroup = 15,
    kWordInsertDefault = 17,
    kWordDefaultWeek = 21,
    kWordDefaultEverybody = 22,
    kWordDefaultGroup = 23,
    kWordDefaultUser = 24,
    kWordNewAbsence = 25,
    kWordEverybody = 26,
    kWordGroupOf = 27,
    kWordUserOf = 28,
    kWordAbsences = 29,
    kWordNoAbsence = 30,
    kWordEditAbsence = 31,
    kWordFillStart = 38,
    kWordFillUsers = 39,
    kWordReplanStart = 40,
    kWordFrom = 32,
    kWordTo = 33,
    kWordDescription = 34,
    kWordYear = 47,
    kWordAll = 40011,
    kWordFailed = 40012,
    kWordEdit = 40018,
    kWordDelete = 40004,
    kWordSave = 40002,
};

// The scope's user name in statements: the user, else "X".
inline const std::string& ownerName(const WorkDaysRequest& r) {
    static const std::string x = "X";
    return r.scope == Scope::User ? r.userName : x;
}
// The scope's group for rows it owns: the user's or the group, -1 for everybody.
inline int ownerGroup(const WorkDaysRequest& r) { return r.scope == Scope::Everybody ? -1 : r.userGroupId; }

// The longest working day: 24:00.
inline constexpr int kDayMinutes = 24 * 60;
inline constexpr std::int64_t kDay = 86400;  // seconds
// Years a write may name.
inline constexpr int kFirstYear = 1901, kLastYear = 2099;

// One posted working time of a day, read strictly: nullopt when the field is
// not sent (the stored value stays) or bad (recorded in check under label),
// 0 for a blank one. The text as sent goes to kept.
std::optional<int> readDayTime(FormCheck& check, const std::string& field, const std::string& label,
                               std::optional<std::string>& kept);
// Checks the scope of a write: a user that exists (with a group when
// needGroup), a group that exists, a well-formed UserGroupID.
void checkScope(FormCheck& check, const WorkDaysRequest& r, bool needGroup);
// Checks the posted Year and Month of a write that works on the month.
void checkMonth(FormCheck& check);

// The posted field of the default week's stamp.
inline constexpr const char* kWeekStampField = "WeekStamp";

// The forms' stamp and base as loaded now: the calendar grid of a user
// scope (NoRow for a grid that is not edited) and the scope's default week.
DbResult loadCalendarFormOf(const WorkDaysRequest& r, StampedForm& now);
DbResult loadWeekFormOf(const WorkDaysRequest& r, StampedForm& now);
// An absence of the scope's own: its dates and description as its list's
// edit link hands them to the form. NoRow when the scope has no such absence.
DbResult loadAbsenceFormOf(const WorkDaysRequest& r, int userHolidayId, StampedForm& now);

// Calendar page.
void loadCalendar(WorkDaysRequest& r);
void loadCalendarStamp(WorkDaysRequest& r);
void printCalendar(const WorkDaysRequest& r);
int monthTime(const WorkDaysRequest& r);
// Saves the posted grid of a user scope with its re-planning.
WriteEnd saveCalendar(WorkDaysRequest& r, FormCheck& check);

// Absences and default weeks.
void loadDefaultWeek(WorkDaysRequest& r);
void loadWeekStamp(WorkDaysRequest& r);
WriteEnd saveHoliday(WorkDaysRequest& r, FormCheck& check);
WriteEnd deleteHoliday(WorkDaysRequest& r, FormCheck& check);
WriteEnd saveDefault(WorkDaysRequest& r, FormCheck& check);
void loadAbsenceStamps(WorkDaysRequest& r);
void printAbsenceList(const WorkDaysRequest& r);
// The arguments of editHoliday() that reopen a refused absence as typed.
void printAbsenceRetry(const WorkDaysRequest& r);

// The month fill with its progress lines; 0 done, else the failure.
int fillMonth(WorkDaysRequest& r);

// Fills one of the program's templates with every marker of the program.
void fillPage(const WorkDaysRequest& r, const std::string& fileName);
