// Nurv_MonthByDay: a user's registered time of a month day by day, with the
// holidays of each day (by part, or by activity in the stand-alone form).
#include "Actions.h"
#include "Html.h"
#include "MonthReport.h"

namespace {

constexpr unsigned kWordDaySum = 2;
constexpr unsigned kWordUser = 8;
constexpr unsigned kWordMonthTotal = 9;

struct DayRow {
    int day = 0;  // of the month
    std::string title, phase, part, comments, timeType;
    int minutes = 0;
};

// The report user's rows of the month in date and position order; false
// when the read failed.
bool loadRows(const MonthReportRequest& r, bool activities, std::vector<DayRow>& rows) {
    SqlIdent lang = languageColumn();
    Sql q = activities
                ? sqlf("SELECT t.RegDate, p.Project_Title, a.?, '', t.Comments, '', t.RegTime"
                       " FROM NURV_TimeTable t LEFT JOIN KX_Project p ON p.ProjectID = t.ProjectID"
                       " LEFT JOIN NURV_Activity a ON a.ActivityID = t.PhaseID"
                       " WHERE t.UserName = ? AND t.RegDate >= ? AND t.RegDate <= ? ORDER BY t.RegDate, t.DayPos",
                       lang, r.userName, sqlDate(r.monthFrom), sqlDate(r.monthTo))
                : sqlf("SELECT t.RegDate, p.Project_Title, f.?, a.?, t.Comments, y.?, t.RegTime"
                       " FROM NURV_TimeTable t LEFT JOIN KX_Project p ON p.ProjectID = t.ProjectID"
                       " LEFT JOIN KX_Phase f ON f.PhaseID = t.PhaseID"
                       " LEFT JOIN KX_Part a ON a.PartID = t.PartID"
                       " LEFT JOIN KX_TimeTypes y ON y.TimeTypeID = t.TimeTypeID"
                       " WHERE t.UserName = ? AND t.RegDate >= ? AND t.RegDate <= ? ORDER BY t.RegDate, t.DayPos",
                       lang, lang, lang, r.userName, sqlDate(r.monthFrom), sqlDate(r.monthTo));
    DbResult read = dbQuery(q, [&](const DbRow& row) {
        DayRow& d = rows.emplace_back();
        d.day = timeToTm(row.dayValue(1)).tm_mday;
        d.title = row.text(2, 150);
        d.phase = row.text(3, 100);
        d.part = row.text(4, 259);
        d.comments = row.text(5, 255);
        d.timeType = row.text(6, 50);
        d.minutes = row.integer(7);
    });
    return read.done();
}

struct DayReport {
    const MonthReportRequest& request;
    WordList dayNames;  // Nurv_Days, the first is Sunday
    std::vector<Holiday> holidays;
    bool holidaysRead = true;
};

void printReport(const DayReport& rep, bool activities) {
    const MonthReportRequest& r = rep.request;
    std::vector<DayRow> rows;
    // A failed read shows no days: their sums would read as nothing registered.
    if (!rep.holidaysRead || !loadRows(r, activities, rows)) {
        outHtml(htmlf("<tr><td class=\"error\" colspan=4>?</td></tr>\n", failureText(kRefusalWord)));
        return;
    }
    size_t next = 0;
    int total = 0;
    std::int64_t first = dateTextToTime(r.monthFrom);
    for (int day = 1; day <= r.days; ++day) {
        std::tm t = timeToTm(first + static_cast<std::int64_t>(day - 1) * 86400);
        const Holiday* holiday = findHoliday(t, rep.holidays);
        const char* cls = holiday || t.tm_wday == 0 ? "listLabelRed" : "listLabel";
        std::string dayName = t.tm_wday < static_cast<int>(rep.dayNames.size())
                                  ? rep.dayNames[static_cast<size_t>(t.tm_wday)].text
                                  : std::string();
        outHtml(htmlf("<tr><td class=\"?\" colspan=4>? ? ?&nbsp;&nbsp;&nbsp;?</td></tr>", cls, dayName, day,
                      monthName(r), holiday ? holiday->name : std::string()));
        int sum = 0, rowClass = 1;
        for (; next < rows.size() && rows[next].day == day; ++next) {
            const DayRow& d = rows[next];
            std::string time = reportTime(d.minutes);
            if (activities) {
                outHtml(htmlf("<tr class=\"listLine?\">\n<td valign=\"top\">?</td>\n<td valign=\"top\">?</td>\n"
                              "<td valign=\"top\">?&nbsp;</td>\n<td valign=\"center\" align=\"right\">?</td>\n</tr>\n",
                              rowClass, d.title, d.phase, d.comments, time));
            } else {
                outHtml(htmlf("<tr class=\"listLine?\">\n<td valign=\"top\">?</td>\n<td valign=\"top\">?</td>\n"
                              "<td valign=\"top\">?</td>\n<td valign=\"top\" align=\"right\" rowspan=2>?</td>\n</tr>\n"
                              "<tr class=\"listLine?\">\n<td valign=\"top\" colspan=2>?&nbsp;</td>\n"
                              "<td valign=\"top\">?</td>\n</tr>\n",
                              rowClass, d.title, d.phase, d.part, time, rowClass, d.comments, d.timeType));
            }
            rowClass = rowClass == 1 ? 2 : 1;
            sum += d.minutes;
        }
        total += sum;
        // The program's words are markup of their own.
        outHtml(htmlf("<tr class=\"listSumma\">\n<td align =\"right\" colspan=3>?</td>\n<td align=\"right\">?</td>\n</tr>\n"
                      "<tr><td class=\"listLine1\" colspan=4>&nbsp;</td></tr>\n",
                      trustedHtml(getWord(kWordDaySum)), reportTime(sum)));
    }
    outHtml(htmlf("<tr class=\"listSumma\"><td align =\"right\" colspan=3>?</td>\n<td align=\"right\">?</td>\n</tr>\n",
                  trustedHtml(getWord(kWordMonthTotal)), reportTime(total)));
}

int monthByDayRequest() {
    MonthReportRequest r;
    readMonthReportFields(r);
    MonthPage page = chooseMonthPage(r, "Report_1");
    DayReport rep{r, {}, {}};
    if (page != MonthPage::Wrong) {
        loadMonthNames(r, page == MonthPage::Report ? "Nurv_Days" : "", &rep.dayNames);
        loadReportUser(r);
    }
    if (page == MonthPage::Report)
        rep.holidaysRead = !getHolidays(sessionUser().Language, "", "", rep.holidays).failed();
    MarkerTable markers = {
        {"Report_1_1", [&rep](std::string_view) { printReport(rep, false); }},
        {"Report_1_1_SA", [&rep](std::string_view) { printReport(rep, true); }},
        {"Years", [&r](std::string_view) { printYearOptionsWide(r.year); }},
    };
    addMonthReportMarkers(markers, r, kWordUser);
    std::string file = page == MonthPage::Top     ? "Report_1_top.htm"
                       : page == MonthPage::Wrong ? "wrong.htm"
                       : frameNames().FrameSet == "SA" ? "Report_1_SA.htm"
                                                       : "Report_1.htm";
    fillTemplate(file, markers);
    return 0;
}

// One report that only reads; its page follows Top and Action.
const ActionTable kActions("", {{"", Access::Read, Who::AnyUser, monthByDayRequest}});
}  // namespace

int main(int argc, char** argv) {
    return runCgi(argc, argv, [] { return runActions("Nurv_MonthByDay", kActions); });
}
