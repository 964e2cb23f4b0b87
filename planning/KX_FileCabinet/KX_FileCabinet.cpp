// KX_FileCabinet: one folder or file operation per request, answered with
// the next page of the document frames (buttons, folder tree, folder
// content, small forms), or a file sent as an attachment. The ids read here
// choose what a page shows; each write reads its own fields strictly.
#include <climits>
#include <optional>

#include "Cgi.h"
#include "FormRead.h"
#include "FileCabinet.h"
#include "Output.h"
#include "Program.h"
#include "Rights.h"
#include "Session.h"
#include "Words.h"

namespace {

// The keys and orders are read whole: "31abc" is no project. The check
// holds the faults of those that are malformed.
void readRequest(CabinetRequest& req, FormCheck& check) {
    getFormString("Action", req.Action, 51);
    auto number = [&check](const char* field, int& out) {
        if (std::optional<int> v = check.integer(field, INT_MIN, INT_MAX, Need::Optional)) out = *v;
    };
    number("ProjectID", req.ProjectID);
    number("FolderID", req.FolderID);
    number("ContentID", req.ContentID);
    number("OrderBy", req.OrderBy);
    number("OrderType", req.OrderType);
}

void printRefusalPage() {
    printContentType("text/html");
    printRefusalDocument();
}

// A write whose keys are malformed names them; a page that only shows is
// refused.
void printFaultPage(const CabinetRequest& req) {
    printContentType("text/html");
    outWrite("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\">"
             "<link rel=\"stylesheet\" type=\"text/css\" href=\"../OVS_StyleSheet.css\"></head>"
             "<body class=\"main\">\n<p class=\"error\">");
    outWrite(req.errorMsg);
    outWrite("</p>\n</body></html>\n");
}

// The Load actions and GetContent read; every folder and file change
// writes. The forms always send an Action.
const RequestKinds kRequests = {{{"Action",
                                  {"LoadFrameset", "LoadButtons", "LoadFolders", "LoadContent", "LoadNewFolder",
                                   "LoadRenameFolder", "LoadRenameContent", "GetContent"},
                                  {"CreateFolder", "RenameFolder", "DeleteFolder", "ChangeStatus", "RenameContent",
                                   "InsertContent", "DeleteContent"}}}};

int fileCabinetDispatch() {
    CabinetRequest req;
    FormCheck keys;
    readRequest(req, keys);
    if (!keys.ok()) {
        outWrite("Status: 400 Bad Request\n");
        discardUpload(req);
        if (!isReadRequest(kRequests)) {
            setFaults(req, keys, kRefusalWord);
            printFaultPage(req);
        } else {
            printRefusalPage();
        }
        return 0;
    }
    const std::string& a = req.Action;

    // A body left unread (over the maximum) can only be an upload, which is
    // answered as too large; nothing else acts on the address alone.
    // Nobody outside the project reaches its folders, whatever the action.
    if (!isProjectMember(req.ProjectID) || (requestBodyRefused() && a != "InsertContent")) {
        discardUpload(req);
        printRefusalPage();
        return 0;
    }
    if (a == "GetContent") {
        if (!sendContent(req)) printRefusalPage();
        return 0;
    }
    printContentType("text/html");

    if (a == "LoadFrameset") {
        printCabinetPage(req, "KX_Doc_Frame.htm");
    } else if (a == "LoadButtons") {
        printCabinetPage(req, "KX_Doc_Buttons.htm");
    } else if (a == "LoadFolders") {
        printFoldersPage(req);
    } else if (a == "LoadContent") {
        printContentPage(req);
    } else if (a == "LoadNewFolder") {
        if (!folderReachable(req, req.FolderID)) refuse(req);
        printCabinetPage(req, "KX_Doc_NewFolder.htm");
    } else if (a == "CreateFolder") {
        createFolder(req);
        printFoldersPage(req);
    } else if (a == "LoadRenameFolder") {
        loadFolder(req);
        printCabinetPage(req, "KX_Doc_RenameFolder.htm");
    } else if (a == "RenameFolder") {
        renameFolder(req);
        printFoldersPage(req);
    } else if (a == "DeleteFolder") {
        deleteFolder(req);
        printFoldersPage(req);
    } else if (a == "ChangeStatus") {
        setFolderStatus(req);
        printFoldersPage(req);
    } else if (a == "LoadRenameContent") {
        ContentRow row;
        if (loadContent(req, row)) {
            req.ContentName = row.ContentName;
            req.ReadAccess = row.ReadAccess;
            req.WriteAccess = row.WriteAccess;
        } else {
            refuse(req);
        }
        printCabinetPage(req, "KX_Doc_RenameContent.htm");
    } else if (a == "RenameContent") {
        // A name or access that cannot be used: the form again, as typed.
        if (renameContent(req) == 2)
            printCabinetPage(req, "KX_Doc_RenameContent.htm");
        else
            printContentPage(req);
    } else if (a == "InsertContent") {
        insertContent(req);
        discardUpload(req);
        printContentPage(req);
    } else if (a == "DeleteContent") {
        deleteSelectedContent(req);
        printContentPage(req);
    }
    discardUpload(req);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    CgiOptions options;
    // Stored uploads keep the template's own extension.
    options.ignoreUploadKeepExt = true;
    // An upload over the limit gets the cabinet's own page (the form's
    // address carries what that page needs).
    options.answersLargeBody = true;
    return runCgi(
        argc, argv,
        [] {
            RequestOptions request;
            request.ownHeader = true;  // GetContent prints its own headers
            request.takesUploads = true;
            return runRequest("KX_FileCabinet", kRequests, fileCabinetDispatch, request);
        },
        options);
}
