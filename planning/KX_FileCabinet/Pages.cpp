// The pages of the document frames: one marker table for all of them, and
// the folders and content pages with what they load.
#include <cstdlib>

#include "Cgi.h"
#include "FileCabinet.h"
#include "Html.h"
#include "Output.h"
#include "Rights.h"
#include "Template.h"
#include "Words.h"

namespace {

void printChecked(std::string_view arg, int value) {
    if (std::atoi(std::string(arg).c_str()) == value) outWrite(" checked");
}

// The current folder: the requested one when the user reaches it (else a
// refusal), the root otherwise.
void chooseFolder(CabinetRequest& req) {
    if (req.FolderID != 0 && !folderReachable(req, req.FolderID)) {
        refuse(req);
        req.FolderID = 0;
    }
    if (req.FolderID == 0) req.FolderID = getRootFolder(req);
}

}  // namespace

void printCabinetPage(CabinetRequest& req, const char* templateName) {
    MarkerTable m;
    m.push_back({"ErrorMsg", [&req](std::string_view) { outHtml(req.errorMsg); }});
    m.push_back({"StaleNotice", [&req](std::string_view) { outHtml(req.staleHtml); }});
    m.push_back({"FolderTree", [&req](std::string_view) { printFolderTree(req); }});
    m.push_back({"ProjectID", [&req](std::string_view) { outPrintf("%d", req.ProjectID); }});
    m.push_back({"FolderID", [&req](std::string_view) { outPrintf("%d", req.FolderID); }});
    m.push_back({"ContentID", [&req](std::string_view) { outPrintf("%d", req.ContentID); }});
    m.push_back({"FolderName", [&req](std::string_view) { printHtml(req.FolderName); }});
    m.push_back({"ContentName", [&req](std::string_view) { printHtml(req.ContentName); }});
    m.push_back({"RootFolderID", [&req](std::string_view) {
                     outPrintf("%d", req.folders.empty() ? 0 : req.folders.front().FolderID);
                 }});
    m.push_back({kRowStampField, stampedFormMarker(req.form)});
    m.push_back({"RequestOverWrite", [&req](std::string_view) { outPrintf("%d", req.requestOverWrite); }});
    m.push_back({"KeepForm", [&req](std::string_view) { outWrite(req.keepForm ? Literal("1") : Literal("0")); }});
    // The upload rule for the page's own check before a file is sent.
    m.push_back({"MaxUpload", [](std::string_view) { outPrintf("%lld", uploadRules().maxSize); }});
    m.push_back({"TooLargeText", [](std::string_view) { outHtml(scriptString(tooLargeText())); }});
    m.push_back({"CheckAttribute", [&req](std::string_view arg) { printChecked(arg, req.FolderAttribute); }});
    m.push_back({"CheckReadAccess", [&req](std::string_view arg) { printChecked(arg, req.ReadAccess); }});
    m.push_back({"CheckWriteAccess", [&req](std::string_view arg) { printChecked(arg, req.WriteAccess); }});
    m.push_back({"FolderContent", [&req](std::string_view) { printFolderContent(req); }});
    m.push_back({"FolderPath", [&req](std::string_view) { printFolderPath(req); }});
    m.push_back({"OrderBy", [&req](std::string_view) { outPrintf("%d", req.OrderBy); }});
    m.push_back({"OrderType", [&req](std::string_view) { outPrintf("%d", req.OrderType); }});
    m.push_back({"OrderArrow", [&req](std::string_view arg) {
                     if (std::atoi(std::string(arg).c_str()) == req.OrderBy)
                         outHtml(htmlf("<img src=\"../images/?\" border=\"0\">", req.OrderType == kDescending ? htmlf("arrowdown.gif") : htmlf("arrowup.gif")));
                 }});
    m.push_back({"RenameFolderButton", [](std::string_view) {
                     if (!canLeadProjects()) return;
                     outHtml(htmlf("<input type=\"button\" value=\"?\" "
                                   "onClick=\"parent.DocFolders.renameFolder()\">\n",
                                   getWord(21)));
                 }});
    fillTemplate(templateName, m);
}

void printFoldersPage(CabinetRequest& req) {
    chooseFolder(req);
    getFolderList(req);
    orderFolderTree(req);
    if (req.FolderID == 0 && !req.folders.empty()) req.FolderID = req.folders.front().FolderID;
    printCabinetPage(req, "KX_Doc_Folders.htm");
}

void printContentPage(CabinetRequest& req) {
    chooseFolder(req);
    getFolderList(req);
    getFolderContent(req);
    printCabinetPage(req, "KX_Doc_Content.htm");
}
