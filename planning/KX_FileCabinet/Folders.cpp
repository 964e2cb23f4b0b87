// Rights over a project's folders and the folder operations: the root made
// on the first visit, new folders, new names and attributes, deletion of
// empty folders, and the closed marks of the tree.
#include "Db.h"
#include "FileCabinet.h"
#include "Rights.h"
#include "Session.h"
#include "Upload.h"
#include "Words.h"

bool isProjectMember(int projectId) {
    if (canLeadProjects()) return true;
    const std::string& user = sessionUser().UserName;
    if (projectId <= 0 || user.empty()) return false;
    int count = 0;
    if (dbQueryInt(sqlf("SELECT COUNT(*) FROM KX_Project p WHERE p.ProjectID = ? AND (p.ProjectLeader_UserName = ? "
                        "OR EXISTS (SELECT 1 FROM KX_Project_Members m WHERE m.ProjectID = p.ProjectID AND "
                        "m.UserName = ?))",
                        projectId, user, user),
                   count) != 0)
        return false;
    return count > 0;
}

FolderRow loadFolderRow(int folderId) {
    FolderRow row;
    dbQuery(sqlf("SELECT ProjectID, ParentID, FolderAttribute, FolderName FROM KX_Folders WHERE FolderID = ?",
                 folderId),
            [&row](const DbRow& r) {
                row.found = true;
                row.ProjectID = r.integer(1);
                row.ParentID = r.integer(2);
                row.FolderAttribute = r.integer(3);
                row.FolderName = r.text(4, 50);
            });
    return row;
}

bool folderReachable(const CabinetRequest& req, int folderId) {
    if (folderId <= 0) return false;
    FolderRow row = loadFolderRow(folderId);
    return row.found && row.ProjectID == req.ProjectID && row.FolderAttribute >= sessionUser().User_Role;
}

bool attributeAllowed(int attribute) {
    return attribute >= 1 && attribute <= 3 && attribute >= sessionUser().User_Role;
}

void setError(CabinetRequest& req, unsigned word) { req.errorMsg = getWord(word); }

void refuse(CabinetRequest& req) { setError(req, kRefusalWord); }

namespace {

// A folder name from the form: one plain component of up to 50 characters.
bool folderNameAllowed(const CabinetRequest& req) {
    return !req.folderNameTooLong && isPlainFileName(req.NewFolderName);
}

// Inserts a folder under the table's key lock (the caller's transaction);
// 0 on failure.
int insertFolder(int projectId, const std::string& name, int parentId, int attribute) {
    int key = 0;
    if (dbNextKey(sqlIdent("KX_Folders"), sqlIdent("FolderID"), Sql(), key) != 0) return 0;
    if (dbExec(sqlf("INSERT INTO KX_Folders (ProjectID, FolderID, FolderName, ParentID, FolderAttribute) "
                    "VALUES (?, ?, ?, ?, ?)",
                    projectId, key, name, parentId, attribute)) != 0)
        return 0;
    return key;
}

int readRoot(int projectId, int& root) {
    root = 0;
    return dbQueryInt(
        sqlf("SELECT MIN(FolderID) FROM KX_Folders WHERE ProjectID = ? AND ParentID = 0", projectId), root);
}

}  // namespace

int getRootFolder(CabinetRequest& req) {
    int root = 0;
    if (readRoot(req.ProjectID, root) != 0) return 0;
    if (root > 0) return root;
    // Made under the key lock, after looking again: one root per project
    // even when two first visits meet.
    DbTransaction tx;
    int key = 0;
    if (tx.started() && dbNextKey(sqlIdent("KX_Folders"), sqlIdent("FolderID"), Sql(), key) == 0 &&
        readRoot(req.ProjectID, root) == 0) {
        if (root > 0) return root;
        root = insertFolder(req.ProjectID, "", 0, 3);
        if (root > 0 && tx.commit() == 0) return root;
    }
    setError(req, kRefusalWord);
    return 0;
}

void createFolder(CabinetRequest& req) {
    if (!folderReachable(req, req.FolderID) || !attributeAllowed(req.FolderAttribute) || !folderNameAllowed(req)) {
        refuse(req);
        return;
    }
    DbTransaction tx;
    int key = tx.started() ? insertFolder(req.ProjectID, req.NewFolderName, req.FolderID, req.FolderAttribute) : 0;
    if (key > 0 && tx.commit() == 0)
        req.FolderID = key;
    else
        refuse(req);
}

void renameFolder(CabinetRequest& req) {
    if (!canLeadProjects() || !folderReachable(req, req.FolderID) || !attributeAllowed(req.FolderAttribute) ||
        !folderNameAllowed(req)) {
        refuse(req);
        return;
    }
    if (dbExec(sqlf("UPDATE KX_Folders SET FolderName = ?, FolderAttribute = ? WHERE FolderID = ?",
                    req.NewFolderName, req.FolderAttribute, req.FolderID)) != 0)
        refuse(req);
}

void deleteFolder(CabinetRequest& req) {
    if (!folderReachable(req, req.FolderID)) {
        refuse(req);
        return;
    }
    int children = 0, files = 0;
    if (dbQueryInt(sqlf("SELECT COUNT(1) FROM KX_Folders WHERE ParentID = ?", req.FolderID), children) != 0 ||
        dbQueryInt(sqlf("SELECT COUNT(1) FROM KX_FolderContent WHERE FolderID = ?", req.FolderID), files) != 0) {
        refuse(req);
        return;
    }
    if (children > 0) {
        setError(req, 6);
        return;
    }
    if (files > 0) {
        setError(req, 7);
        return;
    }
    DbTransaction tx;
    if (!tx.started() || dbExec(sqlf("DELETE FROM KX_FolderClosed WHERE FolderID = ?", req.FolderID)) < 0 ||
        dbExec(sqlf("DELETE FROM KX_Folders WHERE FolderID = ?", req.FolderID)) != 0 || tx.commit() != 0) {
        refuse(req);
        return;
    }
    removeEmptyDirectories(req.ProjectID, req.FolderID);
    req.FolderID = 0;  // the root becomes current
}

void setFolderStatus(CabinetRequest& req) {
    if (!folderReachable(req, req.FolderID)) {
        refuse(req);
        return;
    }
    const std::string& user = sessionUser().UserName;
    if (req.FolderStatus != 0)
        dbExec(sqlf("INSERT INTO KX_FolderClosed (FolderID, UserName) SELECT ?, ? WHERE NOT EXISTS "
                    "(SELECT 1 FROM KX_FolderClosed WHERE FolderID = ? AND UserName = ?)",
                    req.FolderID, user, req.FolderID, user));
    else
        dbExec(sqlf("DELETE FROM KX_FolderClosed WHERE FolderID = ? AND UserName = ?", req.FolderID, user));
}

bool loadFolder(CabinetRequest& req) {
    FolderRow row = loadFolderRow(req.FolderID);
    if (!row.found || row.ProjectID != req.ProjectID || row.FolderAttribute < sessionUser().User_Role) {
        refuse(req);
        return false;
    }
    req.FolderName = row.FolderName;
    req.FolderAttribute = row.FolderAttribute;
    return true;
}
