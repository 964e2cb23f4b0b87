// KX_FileCabinet: one folder or file operation per request, answered with
// the next page of the document frames (buttons, folder tree, folder
// content, small forms), or a file sent as an attachment. The ids read here
// choose what a page shows; each write reads its own fields strictly.
#include <climits>
#include <optional>

#include "Actions.h"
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
    outHtml(htmlf("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\">"
                  "<link rel=\"stylesheet\" type=\"text/css\" href=\"../OVS_StyleSheet.css\"></head>"
                  "<body class=\"main\">\n<p class=\"error\">?</p>\n</body></html>\n",
                  req.errorMsg));
}

// The start of every action: its keys, then the project's folders reached
// only by its members and roles 1 and 2. False when answered already.
bool begin(CabinetRequest& req, AccessKind access) {
    FormCheck keys;
    readRequest(req, keys);
    if (!keys.ok()) {
        outWrite("Status: 400 Bad Request\n");
        discardUpload(req);
        if (access == AccessKind::Write) {
            setFaults(req, keys, kRefusalWord);
            printFaultPage(req);
        } else {
            printRefusalPage();
        }
        return false;
    }
    // A body left unread (over the maximum) can only be an upload, which is
    // answered as too large; nothing else acts on the address alone.
    const bool member = isProjectMember(req.ProjectID);
    if (!member || (requestBodyRefused() && req.Action != "InsertContent")) {
        discardUpload(req);
        if (!member) outWrite("Status: 403 Forbidden\n");
        printRefusalPage();
        return false;
    }
    return true;
}

// An action answered with a page of the frames.
int servePage(AccessKind access, void (*step)(CabinetRequest&)) {
    CabinetRequest req;
    if (!begin(req, access)) return 0;
    printContentType("text/html");
    step(req);
    discardUpload(req);
    return 0;
}

int getContent() {
    CabinetRequest req;
    if (begin(req, AccessKind::Read) && !sendContent(req)) printRefusalPage();
    return 0;
}

void loadNewFolder(CabinetRequest& req) {
    if (!folderReachable(req, req.FolderID)) refuse(req);
    printCabinetPage(req, "KX_Doc_NewFolder.htm");
}

void loadRenameContent(CabinetRequest& req) {
    ContentRow row;
    if (loadContent(req, row)) {
        req.ContentName = row.ContentName;
        req.ReadAccess = row.ReadAccess;
        req.WriteAccess = row.WriteAccess;
        if (!loadContentForm(req.form).done()) refuse(req);
    } else {
        refuse(req);
    }
    printCabinetPage(req, "KX_Doc_RenameContent.htm");
}

void renameContentStep(CabinetRequest& req) {
    // A name or access that cannot be used: the form again, as typed.
    if (renameContent(req) == 2)
        printCabinetPage(req, "KX_Doc_RenameContent.htm");
    else
        printContentPage(req);
}

// The Load actions and GetContent read; every folder and file change
// writes. The forms always send an Action. Every action is for the
// project's members and roles 1 and 2 (checked as it begins; others are
// refused 403), each folder
// and file also by its own access.
const ActionTable kActions{"Action", {
    {"LoadFrameset", Access::Read, Who::LeadersOrMembers,
     [] { return servePage(AccessKind::Read, [](CabinetRequest& r) { printCabinetPage(r, "KX_Doc_Frame.htm"); }); }},
    {"LoadButtons", Access::Read, Who::LeadersOrMembers,
     [] { return servePage(AccessKind::Read, [](CabinetRequest& r) { printCabinetPage(r, "KX_Doc_Buttons.htm"); }); }},
    {"LoadFolders", Access::Read, Who::LeadersOrMembers, [] { return servePage(AccessKind::Read, printFoldersPage); }},
    {"LoadContent", Access::Read, Who::LeadersOrMembers, [] { return servePage(AccessKind::Read, printContentPage); }},
    {"LoadNewFolder", Access::Read, Who::LeadersOrMembers, [] { return servePage(AccessKind::Read, loadNewFolder); }},
    {"LoadRenameFolder", Access::Read, Who::LeadersOrMembers,
     [] {
         return servePage(AccessKind::Read, [](CabinetRequest& r) {
             loadFolder(r);
             printCabinetPage(r, "KX_Doc_RenameFolder.htm");
         });
     }},
    {"LoadRenameContent", Access::Read, Who::LeadersOrMembers, [] { return servePage(AccessKind::Read, loadRenameContent); }},
    {"GetContent", Access::Read, Who::LeadersOrMembers, getContent},
    {"CreateFolder", Writes::insertsOnly(), Who::LeadersOrMembers,
     [] {
         return servePage(AccessKind::Write, [](CabinetRequest& r) {
             createFolder(r);
             printFoldersPage(r);
         });
     }},
    {"RenameFolder", Writes::stamped(loadFolderForm), Who::LeadersOrMembers,
     [] {
         return servePage(AccessKind::Write, [](CabinetRequest& r) {
             renameFolder(r);
             // A stale rename: its form again, in the frame it was sent to.
             if (r.stale) printCabinetPage(r, "KX_Doc_RenameFolder.htm");
             else printFoldersPage(r);
         });
     }},
    {"DeleteFolder", Writes::noEdit("a delete by key"), Who::LeadersOrMembers,
     [] {
         return servePage(AccessKind::Write, [](CabinetRequest& r) {
             deleteFolder(r);
             printFoldersPage(r);
         });
     }},
    {"ChangeStatus", Writes::noEdit("opens or closes a folder in the user's own tree"), Who::LeadersOrMembers,
     [] {
         return servePage(AccessKind::Write, [](CabinetRequest& r) {
             setFolderStatus(r);
             printFoldersPage(r);
         });
     }},
    {"RenameContent", Writes::stamped(loadContentForm), Who::LeadersOrMembers, [] { return servePage(AccessKind::Write, renameContentStep); }},
    {"InsertContent", Writes::insertsOnly(), Who::LeadersOrMembers,
     [] {
         return servePage(AccessKind::Write, [](CabinetRequest& r) {
             insertContent(r);
             discardUpload(r);
             printContentPage(r);
         });
     }},
    {"DeleteContent", Writes::noEdit("a delete by key"), Who::LeadersOrMembers,
     [] {
         return servePage(AccessKind::Write, [](CabinetRequest& r) {
             deleteSelectedContent(r);
             printContentPage(r);
         });
     }},
}, BodyLimit::uploads()};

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
            return runActions("KX_FileCabinet", kActions, request);
        },
        options);
}
