// KX_ClientProjects: a customer's projects, filtered by status, by what the
// user may see and by a title search. It speaks with the head form's words.
#include <climits>

#include "Actions.h"
#include "FormRead.h"
#include "KX_Global.h"
#include "LoadersSql.h"

namespace {

// One listed project.
struct ListedProject {
    int ProjectID = 0;
    std::string title, stateName;
    std::tm start{}, end{};
    int plannedTime = 0;
};

// The title search as a condition on a (KX_Project): empty passes all;
// "*text" passes titles that contain text (case counts); anything else
// passes titles that begin with it, in any case of the letters (the index
// on kx_fold(Project_Title) serves it: the pattern is a constant prefix).
Sql searchCondition(const std::string& search) {
    Sql s;
    if (search.empty()) return s;
    if (search[0] == '*') {
        s.append(" AND strpos(COALESCE(a.Project_Title, ''), ?) > 0", search.substr(1));
        return s;
    }
    s.append(" AND ?", sqlStartsWith(sqlIdent("a.Project_Title"), search));
    return s;
}

// The StatusID that lists every status.
constexpr int kEveryStatus = 9;

// The projects of the list, ordered by ProjectID, each with its planned
// minutes as kept per part: one statement. Failed (logged) leaves list empty.
DbResult loadList(int customerId, int statusId, int rightsKind, const std::string& userName,
                  const std::string& search, std::vector<ListedProject>& list) {
    Sql filter;
    Sql state = stateFilter(stateCodeOfStatus(statusId));
    if (!state.empty()) filter.append(" AND ?", state);
    if (customerId > 0) filter.append(" AND a.CustomerID = ?", customerId);
    if (rightsKind == kMemberProjects)
        filter.append(" AND a.ProjectID IN (SELECT ProjectID FROM KX_Project_Members WHERE UserName = ?)", userName);
    else if (rightsKind == kLedProjects)
        filter.append(" AND a.ProjectLeader_UserName = ?", userName);
    filter += searchCondition(search);
    list.clear();
    DbResult read = loaders::query(sqlf("SELECT a.ProjectID, a.Project_Title, a.ProjectStart, a.ProjectEnd, ?, (SELECT "
                        "COALESCE(SUM(m.PlannedTime), 0) FROM KX_PartMinutes m WHERE m.ProjectID = a.ProjectID)"
                        " FROM KX_Project a LEFT JOIN KX_Project_Status st ON st.StatusID = a.State"
                        " WHERE 1 = 1? ORDER BY a.ProjectID",
                        loaders::nameColumn("st"), filter),
                   [&](const DbRow& r) {
                       if (list.empty()) list.reserve(r.resultRows());
                       ListedProject& p = list.emplace_back();
                       p.ProjectID = r.integer(1);
                       p.title = r.text(2, 150);
                       p.start = loaders::dateOf(r, 3);
                       p.end = loaders::dateOf(r, 4);
                       p.stateName = r.text(5, 259);
                       p.plannedTime = r.integer(6);
                   });
    if (read.failed()) list.clear();
    return read;
}

// The status choices: value and word; the chosen one stays selected.
void printStatusOptions(int statusId) {
    static constexpr struct {
        int value;
        unsigned word;
    } kChoices[] = {{kStarted, 39}, {kInactive, 55}, {kFinished, 40}, {kEveryStatus, 40011}};
    for (const auto& c : kChoices) {
        outHtml(htmlf("<option value=\"?\"?>", c.value, c.value == statusId ? htmlf(" selected") : Html()));
        printHtml(getWord(c.word));
        outWrite("</option>\n");
    }
}

int clientProjectsRequest() {
    FormCheck check;
    int customerId = check.integer("CustomerID", 0, INT_MAX, Need::Optional).value_or(0);
    // A project status; -1, 9 and the codes between the statuses and 9 list
    // every status.
    int statusId = check.integer("StatusID", -1, kEveryStatus, Need::Optional).value_or(kStarted);
    int admin = check.integer("Admin", 0, 1, Need::Optional).value_or(0);
    if (!check.ok()) return answerBadRequest();
    std::string search;
    getFormString("SearchText", search, 200);

    const UserRecord& user = sessionUser();
    int rightsKind = isAdministrator() ? kAllProjects : admin != 0 ? kLedProjects : kMemberProjects;
    std::vector<ListedProject> projects;
    const bool read = !loadList(customerId, statusId, rightsKind, user.UserName, search, projects).failed();

    std::string rowTemplate;
    loadTemplate(admin != 0 ? "customerprojects_update_ex.htm" : "customerprojects_ex.htm", rowTemplate);

    auto printRows = [&](std::string_view) {
        // A failed read is no empty list.
        if (!read) {
            outHtml(htmlf("<tr><td class=\"error\" colspan=5>?</td></tr>\n", failureText(kRefusalWord)));
            return;
        }
        for (const ListedProject& p : projects) {
            std::string title = p.title;
            truncateText(title, 50);
            MarkerTable row = {
                {"ProjectID", [&](std::string_view) { outPrintf("%d", p.ProjectID); }},
                {"ProjectTitle", [&](std::string_view) { printHtml(title); }},
                {"ProjectStart", [&](std::string_view) { printDate(p.start); }},
                {"ProjectEnd", [&](std::string_view) { printDate(p.end); }},
                {"ProjectState", [&](std::string_view) { printHtml(p.stateName); }},
                {"PlannedTime", [&](std::string_view) { printTimeValue(p.plannedTime, user.TimeFormat); }},
            };
            fillTemplateText(rowTemplate, row);
        }
    };
    MarkerTable page = {
        {"CustomerID", [&](std::string_view) { outPrintf("%d", customerId); }},
        {"Projects", printRows},
        {"StatusOptions", [&](std::string_view) { printStatusOptions(statusId); }},
        {"SearchText", [&](std::string_view) { printHtml(search); }},
    };
    fillTemplate(admin != 0 ? "customerprojects_update.htm" : "customerprojects.htm", page);
    return 0;
}

// The list only reads; it keeps to what the user may see.
const ActionTable kActions{"", {{"", Access::Read, Who::AnyUser, clientProjectsRequest}}};
}  // namespace

int main(int argc, char** argv) {
    return runCgi(argc, argv, [] { return runActions("KX_ProjectCard", kActions); });
}
