// Nurv_MonthByTask: a user's registered time of a month summed per project,
// phase and part (or per project and activity).
#include "Actions.h"
#include "Html.h"
#include "MonthReport.h"

namespace {

constexpr unsigned kWordProjectSum = 5;
constexpr unsigned kWordTotal = 7;
constexpr unsigned kWordUser = 3;
constexpr unsigned kWordLeadersOnly = 16;

struct TaskRow {
    int projectId = 0, phaseId = 0;
    std::string title, phase, part;
    int minutes = 0;
};

// The month's time of the report user, grouped by project and phase (or
// activity) and by the names; parts named alike in one phase are one row.
// False when the read failed.
bool loadRows(const MonthReportRequest& r, bool activities, std::vector<TaskRow>& rows) {
    Sql q = activities
                ? sqlf("SELECT t.ProjectID, t.PhaseID, p.Project_Title, a.?, '', SUM(t.RegTime)"
                       " FROM NURV_TimeTable t JOIN KX_Project p ON p.ProjectID = t.ProjectID"
                       " LEFT JOIN NURV_Activity a ON a.ActivityID = t.PhaseID"
                       " WHERE t.UserName = ? AND t.RegDate >= ? AND t.RegDate <= ?"
                       " GROUP BY t.ProjectID, t.PhaseID, p.Project_Title, a.?"
                       " ORDER BY p.Project_Title, t.ProjectID, a.?, t.PhaseID",
                       languageColumn(), r.userName, sqlDate(r.monthFrom), sqlDate(r.monthTo), languageColumn(),
                       languageColumn())
                : sqlf("SELECT t.ProjectID, t.PhaseID, p.Project_Title, f.?, a.?, SUM(t.RegTime)"
                       " FROM NURV_TimeTable t JOIN KX_Project p ON p.ProjectID = t.ProjectID"
                       " LEFT JOIN KX_Phase f ON f.PhaseID = t.PhaseID"
                       " LEFT JOIN KX_Part a ON a.PartID = t.PartID"
                       " WHERE t.UserName = ? AND t.RegDate >= ? AND t.RegDate <= ?"
                       " GROUP BY t.ProjectID, t.PhaseID, p.Project_Title, f.?, a.?"
                       " ORDER BY p.Project_Title, t.ProjectID, f.?, t.PhaseID, a.?",
                       languageColumn(), languageColumn(), r.userName, sqlDate(r.monthFrom), sqlDate(r.monthTo),
                       languageColumn(), languageColumn(), languageColumn(), languageColumn());
    DbResult read = dbQuery(q, [&](const DbRow& row) {
        TaskRow& t = rows.emplace_back();
        t.projectId = row.integer(1);
        t.phaseId = row.integer(2);
        t.title = row.text(3, 150);
        t.phase = row.text(4, 100);
        t.part = row.text(5, 259);
        t.minutes = row.integer(6);
    });
    return read.done();
}

void printReport(const MonthReportRequest& r, bool activities) {
    std::vector<TaskRow> rows;
    // A failed read says so: an empty report would read as nothing registered.
    if (!loadRows(r, activities, rows)) {
        outHtml(htmlf("<tr><td class=\"error\" colspan=?>?</td></tr>\n", activities ? 3 : 4, failureText(kRefusalWord)));
        return;
    }
    if (rows.empty()) return;
    // The program's words are markup of their own.
    const Html sumWord = trustedHtml(getWord(kWordProjectSum));
    int cls = 1, projectTime = 0, total = 0;
    auto projectSum = [&] {
        std::string time = reportTime(projectTime);
        if (activities)
            outHtml(htmlf("<tr class=\"listLine?\">\n<td align=\"right\" colspan=2><b>?</b></td>\n"
                          "<td align=\"right\"><b>?</b></td>\n</tr>\n",
                          cls, sumWord, time));
        else
            outHtml(htmlf("<tr>\n<td class=\"listLine?\" align=\"right\" colspan=3><b>?</b></td>\n"
                          "<td class=\"listLine?\" align=\"right\"><b>?</b></td>\n</tr>\n",
                          cls, sumWord, cls, time));
        cls = cls == 1 ? 2 : 1;
        projectTime = 0;
    };
    const TaskRow* previous = nullptr;
    for (const TaskRow& t : rows) {
        bool newProject = !previous || previous->projectId != t.projectId;
        bool newPhase = newProject || previous->phaseId != t.phaseId;
        if (previous && newProject) projectSum();
        const Html blank = htmlf("&nbsp;");
        Html title = newProject ? htmlf("?", t.title) : blank;
        std::string time = reportTime(t.minutes);
        if (activities) {
            outHtml(htmlf("<tr class=\"listLine?\">\n<td valign=\"top\"><b>?</b></td>\n<td valign=\"top\">?</td>\n"
                          "<td valign=\"top\" align=\"right\">?</td>\n</tr>\n",
                          cls, title, t.phase, time));
        } else {
            Html phase = newPhase ? htmlf("?", t.phase) : blank;
            outHtml(htmlf("<tr class=\"listLine?\">\n<td valign=\"top\"><b>?</b></td>\n<td valign=\"top\">?</td>\n"
                          "<td valign=\"top\">?</td>\n<td valign=\"top\" align=\"right\">?</td>\n</tr>\n",
                          cls, title, phase, t.part, time));
        }
        projectTime += t.minutes;
        total += t.minutes;
        previous = &t;
    }
    projectSum();
    std::string sum = reportTime(total);
    const Html totalWord = trustedHtml(getWord(kWordTotal));
    if (activities)
        outHtml(htmlf("<tr><td colspan=3>&nbsp;</td></tr>\n<tr>\n<td class=\"listSumma\" align=\"right\" colspan=2><b>?</b></td>\n"
                      "<td class=\"listSumma\" align=\"right\">?</td>\n</tr>\n",
                      totalWord, sum));
    else
        outHtml(htmlf("<tr><td colspan=4>&nbsp;</td></tr>\n<tr>\n<td class=\"listSumma\" align=\"right\" colspan=3>?</td>\n"
                      "<td class=\"listSumma\" align=\"right\">?</td>\n</tr>\n",
                      totalWord, sum));
}

int monthByTaskRequest() {
    MonthReportRequest r;
    readMonthReportFields(r);
    MonthPage page = chooseMonthPage(r, "Report_3");
    if (page != MonthPage::Wrong) {
        loadMonthNames(r);
        loadReportUser(r);
    }
    const bool leader = canLeadProjects();
    MarkerTable markers = {
        {"Tagg",
         [leader](std::string_view arg) {
             unsigned n = static_cast<unsigned>(std::strtoul(std::string(arg).c_str(), nullptr, 10));
             if (n != kWordLeadersOnly || leader) printWord(n);
         }},
        {"Report_3_1", [&r](std::string_view) { printReport(r, false); }},
        {"Report_3_1_SA", [&r](std::string_view) { printReport(r, true); }},
        {"Years", [&r](std::string_view) { printYearOptionsWide(r.year); }},
    };
    addMonthReportMarkers(markers, r, kWordUser);
    fillTemplate(page == MonthPage::Top ? "Report_3_top.htm" : page == MonthPage::Wrong ? "wrong.htm" : "Report_3.htm",
                 markers);
    return 0;
}

// One report that only reads; its page follows Top and Action.
const ActionTable kActions("", {{"", Access::Read, Who::AnyUser, monthByTaskRequest}});
}  // namespace

int main(int argc, char** argv) {
    return runCgi(argc, argv, [] { return runActions("Nurv_MonthByTask", kActions); });
}
