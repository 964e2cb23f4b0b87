// KX_DbCheck: the SQL error log, the database check and the repair posts,
// for the administrator only. One request runs one Action and fills one page.
#include "Actions.h"
#include "DbCheck.h"

namespace {

// The request's fields; false when a page parameter does not read.
bool readRequest(DbCheckRequest& req) {
    getFormString("Action", req.action, 70);
    FormCheck check;
    req.loadTop = check.integer("LoadTop", 0, 1, Need::Optional).value_or(0);
    return check.ok();
}

// Reads the request and fills the page; a request whose parameters do not
// read is answered before anything is written.
int page(const char* fileName, void (*act)(DbCheckRequest&) = nullptr) {
    DbCheckRequest req;
    if (!readRequest(req)) return answerBadRequest();
    if (act) act(req);
    printDbCheckPage(req, fileName);
    return 0;
}

int showLogTop() { return page("KX_Adm_Errorlog_top.htm"); }

int showReportTop() { return page("KX_DbCheck_top.htm"); }

int showErrorLog() { return page("KX_Adm_ErrorLog_main.htm"); }

int removeErrorLog() {
    return page("KX_Adm_ErrorLog_main.htm", [](DbCheckRequest&) { deleteErrorLog(); });
}

int runCheck() {
    DbCheckRequest req;
    if (!readRequest(req)) return answerBadRequest();
    printDbCheckPage(req, "KX_DbCheck_main.htm");
    checkDatabase();
    return 0;
}

int runRepair() {
    return page("KX_DbCheck_top.htm", [](DbCheckRequest& req) {
        req.formName = req.action;
        req.errorMsg = getWord(runRepairAction(req.action) ? kWordSaved : kRefusalWord);
    });
}

// A bare request: the top page with the repair post's "done". A post
// without an Action stored nothing and is no request of the pages.
int showTopDone() {
    if (isPostRequest()) return answerBadRequest();
    return page("KX_DbCheck_top.htm", [](DbCheckRequest& req) { req.errorMsg = getWord(kWordSaved); });
}

// Anyone but the administrator gets the top page with the refusal.
int printRefusedPage() {
    DbCheckRequest req;
    readRequest(req);
    req.errorMsg = getWord(kRefusalWord);
    printDbCheckPage(req, "KX_DbCheck_top.htm");
    return 0;
}

// Every Action, the pages too, needs an administrator. The pages read; the
// check itself corrects rows, and the log's removal and every repair write.
ActionTable dbCheckActions() {
    std::vector<Action> actions = {
        {"", Access::Read, Who::Administrator, showTopDone},
        {"getLogTop", Access::Read, Who::Administrator, showLogTop},
        {"getReportTop", Access::Read, Who::Administrator, showReportTop},
        {"getErrorLog", Access::Read, Who::Administrator, showErrorLog},
        {"deleteErrorLog", Writes::noEdit("removes the error log file"), Who::Administrator, removeErrorLog},
        {"checkDatabase", Writes::noEdit("a check and its corrections, no typed value"), Who::Administrator, runCheck},
    };
    for (std::string_view repair : repairActionNames())
        actions.emplace_back(repair, Writes::noEdit("repairs what the check found"), Who::Administrator, runRepair);
    return ActionTable("Action", std::move(actions), Refusal{printRefusedPage});
}

}  // namespace

void printDbCheckPage(const DbCheckRequest& req, const std::string& fileName) {
    MarkerTable markers = {
        {"ErrorMsg", [&](std::string_view) { printHtml(req.errorMsg); }},
        {"FormName", [&](std::string_view) { printHtml(req.formName); }},
        {"ErrorLogList", [](std::string_view) { printErrorLogList(); }},
        {"LoadTop", [&](std::string_view) { outPrintf("%d", req.loadTop); }},
        {"HelpPage", [](std::string_view) { outWrite("KX_Admin"); }},
    };
    fillTemplate(fileName, markers);
}

int main(int argc, char** argv) {
    static const ActionTable kActions = dbCheckActions();
    return runCgi(argc, argv, [] { return runActions("KX_DbCheck", kActions); });
}
