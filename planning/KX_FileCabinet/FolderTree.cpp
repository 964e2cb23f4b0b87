// The folder tree of one request: the folders the user may see with his
// closed marks (one statement), their pre-order with depths, and the tree
// and path printers. The root folder is named by the project's title.
#include "Db.h"
#include "FileCabinet.h"
#include "Log.h"
#include "Config.h"
#include "Output.h"
#include "Session.h"
#include "Template.h"
#include "Words.h"

void getFolderList(CabinetRequest& req) {
    req.folders.clear();
    req.firstInOrder = -1;
    const UserRecord& user = sessionUser();
    DbResult r = dbQuery(
        sqlf("SELECT f.ParentID, CASE WHEN f.ParentID = 0 THEN p.Project_Title ELSE f.FolderName END, f.FolderID, "
             "f.FolderAttribute, CASE WHEN c.FolderID IS NULL THEN 0 ELSE 1 END FROM KX_Folders f "
             "LEFT JOIN KX_Project p ON p.ProjectID = f.ProjectID "
             "LEFT JOIN KX_FolderClosed c ON c.FolderID = f.FolderID AND c.UserName = ? "
             "WHERE f.ProjectID = ? AND f.FolderAttribute >= ? ORDER BY 1, 2",
             user.UserName, req.ProjectID, user.User_Role),
        [&req](const DbRow& row) {
            FolderNode n;
            n.ParentID = row.integer(1);
            n.FolderName = row.text(2, 150);
            // A project without a title: the cabinet's own name.
            if (n.ParentID == 0 && n.FolderName.empty()) n.FolderName = getWord(1);
            n.FolderID = row.integer(3);
            n.FolderAttribute = row.integer(4);
            n.closed = row.integer(5) != 0;
            req.folders.push_back(std::move(n));
        });
    if (!r.done()) req.folders.clear();
}

void orderFolderTree(CabinetRequest& req) {
    std::vector<FolderNode>& list = req.folders;
    if (list.empty()) return;
    list[0].depth = 0;
    req.firstInOrder = 0;
    int current = 0, last = 0;
    for (;;) {
        int child = -1;
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].ParentID == list[current].FolderID && list[i].depth < 0 &&
                static_cast<int>(i) != current) {
                child = static_cast<int>(i);
                break;
            }
        if (child >= 0) {
            list[current].hasChildren = true;
            if (!list[current].closed) {
                list[child].depth = list[current].depth + 1;
                list[last].next = child;
                list[child].previous = last;
                last = child;
                current = child;
                continue;
            }
        }
        list[current].done = true;
        int back = last;
        while (back >= 0 && list[back].done) back = list[back].previous;
        if (back < 0) break;
        current = back;
    }
}

void printFolderTree(const CabinetRequest& req) {
    const std::vector<FolderNode>& list = req.folders;
    for (int i = req.firstInOrder; i >= 0; i = list[i].next) {
        const FolderNode& f = list[i];
        outWrite("<tr>");
        for (int d = 0; d < f.depth; ++d) outWrite("<td>&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;</td>");
        outPrintf("<td colspan=\"%d\" nowrap>", 20 - f.depth);
        if (f.hasChildren)
            outHtml(htmlf("<a href=\"javascript:void(0)\" onclick=\"return changeFolderStatus(?,?)\">" "<img src=\"../images/?.gif\" border=\"0\"></a>", f.FolderID, f.closed ? 0 : 1, f.closed ? htmlf("utf_plus") : htmlf("utf_minus")));
        else
            outWrite("<img src=\"../images/genom.gif\" width=\"16\" height=\"14\" border=\"0\">");
        std::string image = f.FolderID == req.FolderID ? "utf_open" : "utf_close";
        if (f.FolderAttribute < 3) image += "_red";
        outHtml(htmlf("<a href=\"javascript:void(0)\" onclick=\"return viewFolderContent(?)\">" "<img src=\"../images/?.gif\" border=\"0\"></a>&nbsp;<a href=\"javascript:void(0)\" " "class=\"black\" onclick=\"return viewFolderContent(?)\">", f.FolderID, image, f.FolderID));
        printHtml(f.FolderName);
        outWrite("</a></td></tr>\n");
    }
}

void printFolderPath(const CabinetRequest& req) {
    const std::vector<FolderNode>& list = req.folders;
    if (list.empty()) return;
    auto indexOf = [&list](int folderId) {
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].FolderID == folderId) return static_cast<int>(i);
        return -1;
    };
    // From the current folder up to the root, remembering the way down.
    std::vector<int> chain;
    int at = indexOf(req.FolderID);
    while (at >= 0) {
        chain.push_back(at);
        if (at == 0) break;
        int up = indexOf(list[at].ParentID);
        if (up < 0 || chain.size() > list.size()) {
            std::string dir;
            getProductConfig("LOGDIR", dir);
            logLine((dir + "KX_sqllog.log").c_str(), __FILE__, __LINE__,
                    "Error in sortFolderPath(), contact Quenbor");
            break;
        }
        at = up;
    }
    for (size_t i = chain.size(); i-- > 0;) {
        outChar(' ');
        printHtml(list[chain[i]].FolderName);
        outWrite(" \\");
    }
}
