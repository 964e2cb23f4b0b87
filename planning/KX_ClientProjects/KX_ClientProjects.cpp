// KX_ClientProjects: a customer's projects, filtered by status, by what the
// user may see and by a title search. It speaks with the head form's words.
#include <algorithm>
#include <cctype>

#include "KX_Global.h"

namespace {

bool startsWithNoCase(const std::string& text, const std::string& prefix) {
    if (prefix.size() > text.size()) return false;
    return std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
}

// Empty passes all; "*text" passes titles that contain text (case counts);
// anything else passes titles that begin with it, in any case.
bool passesSearch(const std::string& title, const std::string& search) {
    if (search.empty()) return true;
    if (search[0] == '*') return title.find(search.substr(1)) != std::string::npos;
    return startsWithNoCase(title, search);
}

// The status choices: value and word; the chosen one stays selected.
void printStatusOptions(int statusId) {
    static constexpr struct {
        int value;
        unsigned word;
    } kChoices[] = {{2, 39}, {0, 55}, {3, 40}, {9, 40011}};
    for (const auto& c : kChoices) {
        outPrintf("<option value=\"%d\"%s>", c.value, c.value == statusId ? " selected" : "");
        printHtml(getWord(c.word));
        outWrite("</option>\n");
    }
}

// The list only reads.
const RequestKinds kRequests = readOnlyRequests();

int clientProjectsRequest() {
    int customerId = 0, statusId = 2, admin = 0;
    std::string search;
    getFormInteger("CustomerID", customerId, 0);
    getFormInteger("StatusID", statusId, 2);
    getFormInteger("Admin", admin, 0);
    getFormString("SearchText", search, 200);

    const UserRecord& user = sessionUser();
    int rightsKind = isAdministrator() ? 0 : admin != 0 ? 2 : 1;
    std::vector<ProjectInfo> projects = getProjectInfo(0, stateCodeOfStatus(statusId), 0, 0, customerId, "", rightsKind,
                                                       user.UserName, 0, true, 0, 0, false, "", "");

    std::string rowTemplate;
    loadTemplate(admin != 0 ? "customerprojects_update_ex.htm" : "customerprojects_ex.htm", rowTemplate);

    auto printRows = [&](std::string_view) {
        for (const ProjectInfo& p : projects) {
            if (!passesSearch(p.Project_Title, search)) continue;
            std::string title = p.Project_Title;
            truncateText(title, 50);
            MarkerTable row = {
                {"ProjectID", [&](std::string_view) { outPrintf("%d", p.ProjectID); }},
                {"ProjectTitle", [&](std::string_view) { printHtml(title); }},
                {"ProjectStart", [&](std::string_view) { printDate(p.ProjectStart); }},
                {"ProjectEnd", [&](std::string_view) { printDate(p.ProjectEnd); }},
                {"ProjectState", [&](std::string_view) { printHtml(p.StateName); }},
                {"PlannedTime", [&](std::string_view) { printTimeValue(p.PlannedTime, user.TimeFormat); }},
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

}  // namespace

int main(int argc, char** argv) {
    return runCgi(argc, argv, [] { return runRequest("KX_ProjectCard", kRequests, clientProjectsRequest); });
}
