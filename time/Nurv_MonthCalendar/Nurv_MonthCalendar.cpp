// Nurv_MonthCalendar: a user's registered time of a month as a calendar of
// week rows numbered by the company's week rules, with week and month sums,
// optionally limited to one project.
#include <climits>
#include <map>

#include "Actions.h"
#include "FormRead.h"
#include "KX_GlobalPrint.h"
#include "MonthReport.h"

namespace {

constexpr unsigned kWordUser = 16;

struct CalendarState {
    MonthReportRequest request;
    int projectId = 0;
    std::string projectTitle;
    bool titleRead = true;
    bool sumsRead = true;
    int firstWeekDay = 0, minimalDays = 0;
    WordList shortDays;                  // Nurv_ShortDay, the first is Sunday
    std::vector<Holiday> holidays;
    std::map<std::int64_t, int> minutes;  // by day number
    int total = 0;
    // The calendar cursor and the current week row's sum.
    std::int64_t cursor = 0;
    int weekSum = 0;
    MonthPeriod period;
};

void loadDaySums(CalendarState& s) {
    const MonthReportRequest& r = s.request;
    Sql project;
    if (s.projectId > 0) project.append(" AND ProjectID = ?", s.projectId);
    DbResult read = dbQuery(sqlf("SELECT RegDate, SUM(RegTime) FROM NURV_TimeTable WHERE UserName = ? AND RegDate >= ?"
                                 " AND RegDate <= ?? GROUP BY RegDate",
                                 r.userName, sqlDate(r.monthFrom), sqlDate(r.monthTo), project),
                            [&](const DbRow& row) {
                                int m = row.integer(2);
                                s.minutes[row.dayValue(1) / 86400] += m;
                                s.total += m;
                            });
    s.sumsRead = read.done();
}

void loadProjectTitle(CalendarState& s) {
    if (s.projectId <= 0) return;
    s.titleRead = dbQuery(sqlf("SELECT Project_Title FROM KX_Project WHERE ProjectID = ?", s.projectId),
                          [&](const DbRow& row) { s.projectTitle = row.text(1, 150); }).done();
}

bool inMonth(const CalendarState& s) { return s.period.inMonth(s.cursor); }

int dayMinutes(const CalendarState& s) {
    auto it = s.minutes.find(s.cursor / 86400);
    return it == s.minutes.end() ? 0 : it->second;
}

MarkerTable dayCellMarkers(CalendarState& s) {
    const bool leader = canLeadProjects();
    return {
        {"Tagg",
         [leader](std::string_view arg) {
             unsigned n = static_cast<unsigned>(std::strtoul(std::string(arg).c_str(), nullptr, 10));
             if (n != kWordUser || leader) printWord(n);
         }},
        {"Color",
         [&s](std::string_view) {
             if (!inMonth(s)) {
                 outWrite("class=\"grey\"");
                 return;
             }
             std::tm t = timeToTm(s.cursor);
             if (t.tm_wday == 0 || findHoliday(t, s.holidays)) outWrite("class=\"red\"");
         }},
        {"ShortDay",
         [&s](std::string_view) {
             size_t d = static_cast<size_t>(timeToTm(s.cursor).tm_wday);
             if (d < s.shortDays.size()) printHtml(s.shortDays[d].text);
         }},
        {"Date",
         [&s](std::string_view) {
             if (!inMonth(s)) return;
             outPrintf("%d", timeToTm(s.cursor).tm_mday);
             s.weekSum += dayMinutes(s);
         }},
        {"ReggedTime",
         [&s](std::string_view) {
             int m = dayMinutes(s);
             if (m != 0) outHtml(htmlf("?", reportTime(m)));
         }},
    };
}

void printWeekTable(CalendarState& s, const MarkerTable& pageMarkers) {
    // Without the sums the weeks would read as nothing registered.
    if (!s.sumsRead) {
        outWrite("<tr><td class=\"error\" colspan=9>");
        printHtml(failureText(kRefusalWord));
        outWrite("</td></tr>\n");
        return;
    }
    std::string weekStart, dayCell, weekEnd;
    if (!loadTemplate("Report_2_1.htm", weekStart) || !loadTemplate("Report_2_2.htm", dayCell) ||
        !loadTemplate("Report_2_3.htm", weekEnd))
        return;
    MarkerTable cellMarkers = dayCellMarkers(s);
    s.cursor = s.period.firstDay;
    for (int row = 0; row < s.period.weeks; ++row) {
        s.weekSum = 0;
        fillTemplateText(weekStart, pageMarkers);
        for (int d = 0; d < 7; ++d) {
            fillTemplateText(dayCell, cellMarkers);
            s.cursor += 86400;
        }
        fillTemplateText(weekEnd, pageMarkers);
    }
}

int monthCalendarRequest() {
    CalendarState s;
    MonthReportRequest& r = s.request;
    readMonthReportFields(r);
    FormCheck check;
    s.projectId = check.integer("ProjectID", 0, INT_MAX, Need::Optional).value_or(0);
    if (!check.ok()) return answerBadRequest();
    const bool report = chooseMonthPage(r, "") == MonthPage::Report;
    if (report) {
        std::vector<int> weekRules = getSettingInts({"FirstWeekDay", "MinimalDaysInWeek1"});
        s.firstWeekDay = weekRules[0];
        s.minimalDays = weekRules[1];
        s.period = monthPeriod(r.year, r.month, s.firstWeekDay, s.minimalDays);
        loadDaySums(s);
        // The weeks are shown with their holidays or not at all.
        if (getHolidays(sessionUser().Language, r.monthFrom, r.monthTo, s.holidays).failed()) s.sumsRead = false;
    }
    loadMonthNames(r, report ? "Nurv_ShortDay" : "", &s.shortDays);
    loadReportUser(r);
    loadProjectTitle(s);

    const bool leader = canLeadProjects();
    MarkerTable markers = {
        {"Tagg",
         [leader](std::string_view arg) {
             unsigned n = static_cast<unsigned>(std::strtoul(std::string(arg).c_str(), nullptr, 10));
             if (n != kWordUser || leader) printWord(n);
         }},
        {"Years",
         [&r](std::string_view) {
             for (int y = r.year - 4; y <= r.year; ++y)
                 outHtml(htmlf("<option value=\"?\"?>?</option>\n", y, y == r.year ? htmlf(" selected ") : Html(), y));
         }},
        {"TotSum",
         [&s](std::string_view) {
             if (s.sumsRead) outHtml(htmlf("?", reportTime(s.total)));
         }},
        {"Projects",
         [&s](std::string_view) {
             printProjectOptions({.allFor = kAllForLeaders, .rights = kMemberProjects, .state = kStateNotInactive,
                                  .order = usersProjectOrder(), .selectedProjectId = s.projectId, .maximum = 28});
         }},
        {"ProjectTitle",
         [&s](std::string_view) {
             if (!s.titleRead) printFailure();
             else printHtml(s.projectTitle);
         }},
        {"Week", [&s](std::string_view) { outPrintf("%d", weekOfYear(s.cursor, s.firstWeekDay, s.minimalDays)); }},
        {"Weektotal", [&s](std::string_view) { outHtml(htmlf("?", reportTime(s.weekSum))); }},
        {"ProjectID", [&s](std::string_view) { outPrintf("%d", s.projectId); }},
    };
    addMonthReportMarkers(markers, r, kWordUser);
    // The week table fills its templates with these same markers.
    markers.push_back({"Report_2_1", [&s, &markers](std::string_view) { printWeekTable(s, markers); }});
    fillTemplate(report ? "Report_2.htm" : "Report_2_top.htm", markers);
    return 0;
}

// One calendar that only reads; Top asks for its top page.
const ActionTable kActions("", {{"", Access::Read, Who::AnyUser, monthCalendarRequest}});
}  // namespace

int main(int argc, char** argv) {
    return runCgi(argc, argv, [] { return runActions("Nurv_MonthCalendar", kActions); });
}
