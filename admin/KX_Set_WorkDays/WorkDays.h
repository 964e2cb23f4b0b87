// KX_Set_WorkDays: working calendars of a user, a group or everybody, their
// default weeks and absences, the month fill and the re-planning that
// follows. The request's state is one object made per request and handed to
// the steps of the program's files.
#pragma once
#include <array>
#include <string>
#include <vector>

#include "KX_Global.h"
#include "Replan.h"

enum class Scope { User, Group, Everybody };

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

    std::string error;  // ErrorMsg: word 40012 after a failed save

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

// Minutes of a posted time text ("7:30", "7,5", "7.5"); 0 for an empty text.
int postedMinutes(const std::string& text);

// Calendar page.
void loadCalendar(WorkDaysRequest& r);
void printCalendar(const WorkDaysRequest& r);
int monthTime(const WorkDaysRequest& r);
// Saves the posted grid of a user scope with its re-planning; false on failure.
bool saveCalendar(WorkDaysRequest& r);

// Absences and default weeks.
void loadDefaultWeek(WorkDaysRequest& r);
bool saveHoliday(WorkDaysRequest& r);
bool deleteHoliday(WorkDaysRequest& r);
bool saveDefault(WorkDaysRequest& r);
void printAbsenceList(const WorkDaysRequest& r);

// The month fill with its progress lines; 0 done, else the failure.
int fillMonth(WorkDaysRequest& r);

// Fills one of the program's templates with every marker of the program.
void fillPage(const WorkDaysRequest& r, const std::string& fileName);
