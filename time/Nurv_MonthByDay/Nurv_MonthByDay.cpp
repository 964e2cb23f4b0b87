// Nurv_MonthByDay: a user's registered time of a month day by day, with the
// holidays of each day (by part, or by activity in the stand-alone form).
#include "Actions.h"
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
};

void printReport(const DayReport& rep, bool activities) {
    const MonthReportRequest& r = rep.request;
    std::vector<DayRow> rows;
    // A failed read shows no days: their sums would read as nothing registered.
    if (!loadRows(r, activities, rows)) {
        outWrite("<tr><td class=\"error\" colspan=4>");
        printHtml(failureText(kRefusalWord));
        outWrite("</td></tr>\n");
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
        outPrintf("<tr><td class=\"%s\" colspan=4>%s %d %s&nbsp;&nbsp;&nbsp;%s</td></tr>", cls,
                  htmlQuote(dayName).c_str(), day, htmlQuote(monthName(r)).c_str(),
                  holiday ? htmlQuote(holiday->name).c_str() : "");
        int sum = 0, rowClass = 1;
        for (; next < rows.size() && rows[next].day == day; ++next) {
            const DayRow& d = rows[next];
            std::string time = reportTime(d.minutes);
            if (activities) {
                outPrintf("<tr class=\"listLine%d\">\n<td valign=\"top\">%s</td>\n<td valign=\"top\">%s</td>\n"
                          "<td valign=\"top\">%s&nbsp;</td>\n<td valign=\"center\" align=\"right\">%s</td>\n</tr>\n",
                          rowClass, htmlQuote(d.title).c_str(), htmlQuote(d.phase).c_str(),
                          htmlQuote(d.comments).c_str(), time.c_str());
            } else {
                outPrintf("<tr class=\"listLine%d\">\n<td valign=\"top\">%s</td>\n<td valign=\"top\">%s</td>\n"
                          "<td valign=\"top\">%s</td>\n<td valign=\"top\" align=\"right\" rowspan=2>%s</td>\n</tr>\n"
                          "<tr class=\"listLine%d\">\n<td valign=\"top\" colspan=2>%s&nbsp;</td>\n"
                          "<td valign=\"top\">%s</td>\n</tr>\n",
                          rowClass, htmlQuote(d.title).c_str(), htmlQuote(d.phase).c_str(), htmlQuote(d.part).c_str(),
                          time.c_str(), rowClass, htmlQuote(d.comments).c_str(), htmlQuote(d.timeType).c_str());
            }
            rowClass = rowClass == 1 ? 2 : 1;
            sum += d.minutes;
        }
        total += sum;
        outPrintf("<tr class=\"listSumma\">\n<td align =\"right\" colspan=3>%s</td>\n<td align=\"right\">%s</td>\n</tr>\n"
                  "<tr><td class=\"listLine1\" colspan=4>&nbsp;</td></tr>\n",
                  getWord(kWordDaySum).c_str(), reportTime(sum).c_str());
    }
    outPrintf("<tr class=\"listSumma\"><td align =\"right\" colspan=3>%s</td>\n<td align=\"right\">%s</td>\n</tr>\n",
              getWord(kWordMonthTotal).c_str(), reportTime(total).c_str());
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
    if (page == MonthPage::Report) rep.holidays = getHolidays(sessionUser().Language, "", "");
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
