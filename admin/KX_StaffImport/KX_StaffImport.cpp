// KX_StaffImport: the user import. Only administrators use it; everybody
// else gets "ACCESS DENIED" and nothing happens.
#include <unistd.h>

#include "StaffImport.h"
#include "Upload.h"

namespace {

// A non-administrator's upload is not kept.
void removeUpload() {
    std::string client, type, stored;
    int status = 0;
    if (getFormFile("userFile", client, type, stored, status, 256) == 0 && status == UPLOAD_STORED &&
        isPlainFileName(stored))
        ::unlink((uploadRules().path + stored).c_str());
}

const RequestKinds kRequests = {{{"Action",
                                   {"", "ChangeUploadUser", "UploadUsers_showUsers"},
                                   {"UploadUsers", "DeleteUploadUser", "SaveUploadUser", "UploadUsers_IntoDB"}}}};

int staffImportDispatch() {
    if (!isAdministrator()) {
        removeUpload();
        outWrite("ACCESS DENIED");
        return 0;
    }
    ImportRequest req;
    getFormString("Action", req.action, 255);
    getFormString("UserName", req.userName, 31);
    getFormInteger("Cnt", req.cnt, 0);
    getFormString("newUserName", req.newUserName, 31);
    const std::string& action = req.action;

    if (action == "UploadUsers") {
        readUploadFile(req);
        stageUploadRows(req);
        printImportPage(req, req.errorCount > 0 ? "upload_users_failed.htm" : "upload_users_intoDB.htm");
    } else if (action == "ChangeUploadUser") {
        loadStagedUser(req);
        printImportPage(req, "upload_users_change.htm");
    } else if (action == "DeleteUploadUser") {
        dropStagedUser(req);
        printImportPage(req, "redirect.htm");
    } else if (action == "SaveUploadUser") {
        if (renameStagedUser(req) == kRowFaulty) {
            // The change page again, with the error and the name as typed.
            loadStagedUser(req);
            printImportPage(req, "upload_users_change.htm");
        } else {
            printImportPage(req, "redirect.htm");
        }
    } else if (action == "UploadUsers_IntoDB") {
        commitUploadedUsers(req);
        printImportPage(req, "upload_users_finished.htm");
    } else if (action == "UploadUsers_showUsers") {
        printImportPage(req, "upload_users_intoDB.htm");
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    CgiOptions options;
    options.ignoreUploadKeepExt = true;
    return runCgi(argc, argv, [] {
        RequestOptions request;
        request.takesUploads = true;
        return runRequest("KX_StaffImport", kRequests, staffImportDispatch, request);
    }, options);
}
