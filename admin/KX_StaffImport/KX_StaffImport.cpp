// KX_StaffImport: the user import. Only administrators use it; everybody
// else gets "ACCESS DENIED" and nothing happens.
#include <climits>

#include "Actions.h"
#include "StaffImport.h"

namespace {

// Reads the request's fields and runs the row's step. A change of a staged
// row reads the row's key itself and answers its fault on its own page.
int serve(void (*step)(ImportRequest&), bool keyByWrite = false) {
    ImportRequest req;
    getFormString("Action", req.action, 255);
    getFormString("UserName", req.userName, 31);
    getFormString("newUserName", req.newUserName, 31);
    FormCheck check, key;
    req.cnt = (keyByWrite ? key : check).integer("Cnt", 0, INT_MAX, Need::Optional).value_or(0);
    if (!check.ok()) return answerBadRequest();
    step(req);
    return 0;
}

// Every step is the administrator's. The pages of the staged rows read;
// the upload, the changes of staged rows and the import write.
int printRefused();
const ActionTable kActions{"Action", {
    {"", Access::Read, Who::Administrator, [] { return serve([](ImportRequest&) {}); }},
    {"ChangeUploadUser", Access::Read, Who::Administrator, [] {
         return serve([](ImportRequest& req) {
             loadStagedUser(req);
             printImportPage(req, "upload_users_change.htm");
         });
     }},
    {"UploadUsers_showUsers", Access::Read, Who::Administrator,
     [] { return serve([](ImportRequest& req) { printImportPage(req, "upload_users_intoDB.htm"); }); }},
    {"UploadUsers", Writes::noEdit("stages an uploaded file over the administrator's staged rows"), Who::Administrator, [] {
         return serve([](ImportRequest& req) {
             readUploadFile(req);
             stageUploadRows(req);
             printImportPage(req, req.errorCount > 0 ? "upload_users_failed.htm" : "upload_users_intoDB.htm");
         });
     }},
    {"DeleteUploadUser", Writes::noEdit("drops a staged row by key"), Who::Administrator, [] {
         return serve([](ImportRequest& req) {
             dropStagedUser(req);
             printImportPage(req, "redirect.htm");
         }, true);
     }},
    {"SaveUploadUser", Writes::stamped("RowStamp", loadRequestedStagedForm), Who::Administrator, [] {
         return serve([](ImportRequest& req) {
             if (renameStagedUser(req) == kRowFaulty) {
                 // The change page again, with the error and the name as typed.
                 loadStagedUser(req);
                 printImportPage(req, "upload_users_change.htm");
             } else {
                 printImportPage(req, "redirect.htm");
             }
         }, true);
     }},
    {"UploadUsers_IntoDB", Writes::noEdit("imports the staged users, an import"), Who::Administrator, [] {
         return serve([](ImportRequest& req) {
             commitUploadedUsers(req);
             printImportPage(req, "upload_users_finished.htm");
         });
     }},
}, BodyLimit::uploads(), Refusal{printRefused}};

// Anyone but the administrator gets "ACCESS DENIED", as before (a refused
// request's upload is never stored); a write by GET or from another site
// and an unknown request get the refusal page.
int printRefused() {
    if (refusedByRights(kActions)) {
        outWrite("ACCESS DENIED");
        return 0;
    }
    printRefusalPage();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    CgiOptions options;
    options.ignoreUploadKeepExt = true;
    return runCgi(argc, argv, [] {
        RequestOptions request;
        request.takesUploads = true;
        return runActions("KX_StaffImport", kActions, request);
    }, options);
}
