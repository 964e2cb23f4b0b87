// KX_DbCheck: the SQL error log, the database check and the repair posts,
// for the administrator only. One request runs one Action and fills one page.
#include "DbCheck.h"

namespace {

// The pages read; the check itself corrects rows, and the log's removal and
// every repair write.
RequestKinds dbCheckRequests() {
    RequestField action{"Action", {"", "getLogTop", "getReportTop", "getErrorLog"}, {"deleteErrorLog", "checkDatabase"}};
    for (std::string_view repair : repairActionNames()) action.writes.push_back(repair);
    return {{action}};
}

void dispatch(DbCheckRequest& req) {
    getFormString("Action", req.action, 70);
    getFormInteger("LoadTop", req.loadTop, 0);
    const std::string& action = req.action;

    // Every Action, the pages too, needs an administrator.
    if (!isAdministrator()) {
        req.errorMsg = getWord(kRefusalWord);
        printDbCheckPage(req, "KX_DbCheck_top.htm");
        return;
    }
    if (action == "getLogTop") {
        printDbCheckPage(req, "KX_Adm_Errorlog_top.htm");
    } else if (action == "getReportTop") {
        printDbCheckPage(req, "KX_DbCheck_top.htm");
    } else if (action == "getErrorLog") {
        printDbCheckPage(req, "KX_Adm_ErrorLog_main.htm");
    } else if (action == "deleteErrorLog") {
        deleteErrorLog();
        printDbCheckPage(req, "KX_Adm_ErrorLog_main.htm");
    } else if (action == "checkDatabase") {
        printDbCheckPage(req, "KX_DbCheck_main.htm");
        checkDatabase();
    } else {
        req.formName = action;
        bool ok = true;
        if (isRepairAction(action)) ok = runRepairAction(action);
        req.errorMsg = getWord(ok ? kWordSaved : kRefusalWord);
        printDbCheckPage(req, "KX_DbCheck_top.htm");
    }
}

int dbCheckDispatch() {
    DbCheckRequest req;
    dispatch(req);
    return 0;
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
    static const RequestKinds kRequests = dbCheckRequests();
    return runCgi(argc, argv, [] { return runRequest("KX_DbCheck", kRequests, dbCheckDispatch); });
}
