// KX_DbCheck: the SQL error log, the database check and the repair posts,
// for the administrator only. One request runs one Action and fills one page.
#include "Actions.h"
#include "DbCheck.h"

namespace {

DbCheckRequest readRequest() {
    DbCheckRequest req;
    getFormString("Action", req.action, 70);
    getFormInteger("LoadTop", req.loadTop, 0);
    return req;
}

int showLogTop() {
    printDbCheckPage(readRequest(), "KX_Adm_Errorlog_top.htm");
    return 0;
}

int showReportTop() {
    printDbCheckPage(readRequest(), "KX_DbCheck_top.htm");
    return 0;
}

int showErrorLog() {
    printDbCheckPage(readRequest(), "KX_Adm_ErrorLog_main.htm");
    return 0;
}

int removeErrorLog() {
    deleteErrorLog();
    printDbCheckPage(readRequest(), "KX_Adm_ErrorLog_main.htm");
    return 0;
}

int runCheck() {
    printDbCheckPage(readRequest(), "KX_DbCheck_main.htm");
    checkDatabase();
    return 0;
}

int runRepair() {
    DbCheckRequest req = readRequest();
    req.formName = req.action;
    req.errorMsg = getWord(runRepairAction(req.action) ? kWordSaved : kRefusalWord);
    printDbCheckPage(req, "KX_DbCheck_top.htm");
    return 0;
}

// A bare request: the top page with the repair post's "done".
int showTopDone() {
    DbCheckRequest req = readRequest();
    req.errorMsg = getWord(kWordSaved);
    printDbCheckPage(req, "KX_DbCheck_top.htm");
    return 0;
}

// Anyone but the administrator gets the top page with the refusal.
int printRefusedPage() {
    DbCheckRequest req = readRequest();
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
        {"deleteErrorLog", Access::Write, Who::Administrator, removeErrorLog},
        {"checkDatabase", Access::Write, Who::Administrator, runCheck},
    };
    for (std::string_view repair : repairActionNames())
        actions.emplace_back(repair, Access::Write, Who::Administrator, runRepair);
    return ActionTable("Action", std::move(actions));
}

}  // namespace

void printDbCheckPage(const DbCheckRequest& req, const std::string& fileName) {
    MarkerTable markers = {
        {"ErrorMsg", [&](std::string_view) { outWrite(htmlQuote(req.errorMsg)); }},
        {"FormName", [&](std::string_view) { outWrite(htmlQuote(req.formName)); }},
        {"ErrorLogList", [](std::string_view) { printErrorLogList(); }},
        {"LoadTop", [&](std::string_view) { outPrintf("%d", req.loadTop); }},
        {"HelpPage", [](std::string_view) { outWrite("KX_Admin"); }},
    };
    fillTemplate(fileName, markers);
}

int main(int argc, char** argv) {
    static const ActionTable kActions = dbCheckActions();
    RequestOptions options;
    options.refusal = printRefusedPage;
    static const RequestOptions kOptions = options;
    return runCgi(argc, argv, [] { return runActions("KX_DbCheck", kActions, kOptions); });
}
