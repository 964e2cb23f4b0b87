// KX_MonthSheet: the state of one request of the monthly calendar report.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "Dates.h"
#include "FormFaults.h"
#include "FormRead.h"
#include "Html.h"
#include "KX_Global.h"

// One saved report definition (a row of KX_MonthSheet) as it is in force.
struct MonthSheetDefinition {
    std::string ReportTitle, ReportOwner;
    int ReportCode = 0;
    std::string UserResultUnit;  // empty = all
    int UserGroupID = -1;
    std::string UserName;        // "X" = all users
    int ProjectGroup = -1;
    std::string ResultUnit;      // the project result unit; empty = all
    int ProjectType = -1, CustomerID = -1, ProjectID = -1;
    int TimeFormat = -1;
    int PerUserResult = 0, PerUserGroup = 0, PerUserName = 0, PerProjectGroup = 0, PerResultUnit = 0,
        PerProjectType = 0, PerCustomer = 0, PerProject = 0;
    int DimensionID1 = 4, DimensionID2 = 0;
    int DepartmentID = -1, PerDepartment = 0;
};

// The combination of breakdown values a report block is printed for.
struct Combination {
    std::string userResultUnit, userResultName;
    int userGroupId = -1;
    std::string userGroupName;
    std::string userName, userFullName;
    int projectGroup = -1;
    int projectType = -1;
    std::string projectTypeName;
    std::string resultUnit, resultUnitName;
    int customerId = -1;
    std::string customerName;
    int projectId = -1;
    std::string projectTitle;
    // The project's place in the report's project list when the walk goes
    // over projects, else -1.
    int projectAt = -1;
};

// A day of the shown span with sums, by its place in the span (0 is the
// first shown day).
struct SpanDay {
    int at = 0;
    TimeSums sums{};
};

// The texts of a block's calendar that are the same in every block, made
// at the report's first block: a day's cells up to its value and its whole
// row without one, a week's head and the whole week without a value.
struct CalendarDay {
    bool inMonth = false;
    Html head, empty;
};
struct CalendarWeek {
    Html head, empty;
    std::vector<CalendarDay> days;
};
// The texts of a report's blocks that stay the same from block to block.
struct BlockTexts {
    // The calendar's and the bottom lines', made at the first block.
    bool made = false;
    std::vector<CalendarWeek> weeks;
    Html foot1, foot2;      // the labels of a week's sums
    Html bottom1, bottom2;  // the bottom lines up to their values
    // The user selection of the walk's current user; the walk clears
    // userHeadMade when it changes the user's values.
    Html userHead;
    bool userHeadMade = false;
    // The project selection of each project walked alone, by its place in
    // the report's project list (empty until first printed).
    std::vector<Html> projectHeads;
};

struct MonthSheetRequest {
    std::string MonthName, ErrorMsg;
    int Month = 0, Year = 0, ReportID = 0, DoEdit = 0;
    // How ReportID was sent: Good (ReportID holds it, sign dropped), Absent,
    // Malformed or OutOfRange (ReportID 0).
    FieldState reportIdState = FieldState::Absent;
    int savedNewId = 0;  // the key of a definition this request created
    // The definition's form (stamp and shown values): as read for the form,
    // and after a save (saved) the one the form beside goes on with.
    StampedForm form;
    bool saved = false;
    // A save refused because the definition changed since its form was
    // read (or was deleted): the answer is the form again, as typed, with
    // the definition's form now.
    bool stale = false;
    MonthSheetDefinition def;
    bool refused = false;  // the definition may not be used (no values, no blocks), or a filter is bad (no blocks)

    // The preparation of the report.
    bool prepared = false;
    std::string projectGroupName;
    int FirstWeekDay = 0, MinimalDaysInWeek1 = 0;
    MonthPeriod period;
    WordList shortDays;
    std::vector<TimeDimension> dims;
    const TimeDimension* dim1 = nullptr;
    const TimeDimension* dim2 = nullptr;
    const TimeDimension* otherDim = nullptr;
    int base2 = 0;
    bool dimensionsValid = true;
    // Selection headings: cleared where a filter is shown as a select box.
    bool headUser = true, headUserGroup = true, headUserResult = true, headProject = true, headProjectType = true,
         headResultUnit = true, headCustomer = true;
    // Walk every key of a broken-down level, not only those with rows in the span.
    bool fullWalk = false;

    // The block being printed: its days with sums in span order.
    Combination current;
    std::vector<SpanDay> days;
    TimeSums monthSums{};
    std::vector<Holiday> holidays;
    std::vector<UserHoliday> absences;
    BlockTexts texts;
};

// The sum of slot id (0 outside the slots).
inline int sumAt(const TimeSums& s, int id) {
    return id > 0 && id < static_cast<int>(s.size()) ? s[static_cast<size_t>(id)] : 0;
}

// A report's block template, split once, its markers bound to what prints
// them. Without the file each block shows it missing, as a page would.
class BlockTemplate {
public:
    BlockTemplate(MonthSheetRequest& r, const MarkerTable& markers);
    // Prints the block of r.current.
    void print();

private:
    enum class Kind { Text, UserSelection, ProjectSelection, Calendar, MonthTime, BottomLines, Printer, Shared };
    struct Piece {
        Kind kind = Kind::Text;
        Html markup;       // Text: the markup
        std::string text;  // Shared: the name of a marker the filler knows
        std::string arg;
        const MarkerPrinter* printer = nullptr;
    };
    MonthSheetRequest& r_;
    const MarkerTable& markers_;
    bool read_ = false;
    std::vector<Piece> pieces_;
};

// The labels of the form fields: words of the program.
const FieldLabels& monthSheetLabels();

// The preparation of a loaded definition: month span, dimensions, filters.
// A filter posted from a select box that cannot be read is named in
// r.ErrorMsg, and the report prints no block.
void prepareReport(MonthSheetRequest& r);
// The report markers; each prints for r.current where it names a block.
void printReport(MonthSheetRequest& r, const MarkerTable& markers);
void printCalendar(MonthSheetRequest& r);
void printMonthTime(const MonthSheetRequest& r);
void printBottomLines(MonthSheetRequest& r);
void printUserSelection(MonthSheetRequest& r);
void printProjectSelection(MonthSheetRequest& r);
void printSelectboxes(MonthSheetRequest& r);
