// Rights over a project's folders and the folder operations: the root (made
// with the project), new folders, new names and attributes, deletion of
// empty folders, and the closed marks of the tree.
#include <climits>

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
                   count)
            .failed())
        return false;
    return count > 0;
}

FolderRow loadFolderRow(int folderId) {
    FolderRow row;
    DbResult read = dbQuery(sqlf("SELECT ProjectID, ParentID, FolderAttribute, FolderName FROM KX_Folders WHERE FolderID = ?",
                 folderId),
            [&row](const DbRow& r) {
                row.found = true;
                row.ProjectID = r.integer(1);
                row.ParentID = r.integer(2);
                row.FolderAttribute = r.integer(3);
                row.FolderName = r.text(4, 50);
            });
    // A folder that cannot be read is not found: the request is refused.
    if (read.failed()) row = FolderRow{};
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

Sql folderStamp() { return columnsStamp({"FolderName", "FolderAttribute"}); }
Sql contentStamp() { return columnsStamp({"ContentName", "ReadAccess", "WriteAccess"}); }

namespace {
// An access radio's value; none chosen for a level outside 1 to 3.
std::string accessValue(int level) { return level >= 1 && level <= 3 ? std::to_string(level) : std::string(); }
}  // namespace

DbResult loadFolderForm(StampedForm& now) {
    now = StampedForm{};
    FormCheck keys;
    std::optional<int> folder = keys.integer("FolderID", 1, INT_MAX);
    if (!keys.ok()) return DbOutcome::NoRow;
    DbResult r = dbQuery(sqlf("SELECT ?, FolderName, FolderAttribute FROM KX_Folders WHERE FolderID = ?", folderStamp(),
                              *folder),
                         [&](const DbRow& row) {
                             now.stamp = row.text(1, 32);
                             now.base = {{"NewFolderName", row.text(2, 255)},
                                         {"FolderAttribute", accessValue(row.integer(3))}};
                         });
    if (r.failed()) return r;
    now.boxes = {"FolderAttribute"};
    return now.stamp ? DbResult(DbOutcome::Done) : DbResult(DbOutcome::NoRow);
}

DbResult loadContentForm(StampedForm& now) {
    now = StampedForm{};
    FormCheck keys;
    std::optional<int> folder = keys.integer("FolderID", 1, INT_MAX);
    std::optional<int> content = keys.integer("ContentID", 1, INT_MAX);
    if (!keys.ok()) return DbOutcome::NoRow;
    DbResult r = dbQuery(sqlf("SELECT ?, ContentName, ReadAccess, WriteAccess FROM KX_FolderContent WHERE FolderID = ? "
                              "AND ContentID = ?",
                              contentStamp(), *folder, *content),
                         [&](const DbRow& row) {
                             now.stamp = row.text(1, 32);
                             now.base = {{"NewContentName", row.text(2, 255)},
                                         {"ReadAccess", accessValue(row.integer(3))},
                                         {"WriteAccess", accessValue(row.integer(4))}};
                         });
    if (r.failed()) return r;
    now.boxes = {"ReadAccess", "WriteAccess"};
    return now.stamp ? DbResult(DbOutcome::Done) : DbResult(DbOutcome::NoRow);
}

std::string accessText(int level) { return level >= 1 && level <= 3 ? getWord(11 - level) : std::to_string(level); }

void setError(CabinetRequest& req, unsigned word) { req.errorMsg = trustedHtml(getWord(word)); }

void refuse(CabinetRequest& req) { setError(req, kRefusalWord); }

namespace {

constexpr size_t kFolderNameMax = 50;  // KX_Folders.FolderName
constexpr unsigned kNameTakenWord = 33;
constexpr unsigned kRootFixedWord = 34;

// Takes the key lock of KX_Folders (the caller's transaction) and reads the
// next key; 0 or -1. Folder changes that look at their siblings' names run
// under it, so two requests never make two folders of one name.
int lockFolders(int& key) {
    return dbNextKey(sqlIdent("KX_Folders"), sqlIdent("FolderID"), Sql(), key).failed() ? -1 : 0;
}

// Inserts a folder with the key read under the lock; false on failure.
bool insertFolder(int key, int projectId, const std::string& name, int parentId, int attribute) {
    return dbExec(sqlf("INSERT INTO KX_Folders (ProjectID, FolderID, FolderName, ParentID, FolderAttribute) "
                       "VALUES (?, ?, ?, ?, ?)",
                       projectId, key, name, parentId, attribute)).done();
}

// The folder of that name below parentId other than except; 0 when none,
// -1 on failure.
int siblingNamed(int parentId, const std::string& name, int except) {
    int found = 0;
    if (!dbQueryInt(sqlf("SELECT COALESCE(MIN(FolderID), 0) FROM KX_Folders WHERE ParentID = ? AND FolderName = ? "
                        "AND FolderID <> ?",
                        parentId, name, except),
                   found).done())
        return -1;
    return found;
}

int readRoot(int projectId, int& root) {
    root = 0;
    return dbQueryInt(
        sqlf("SELECT MIN(FolderID) FROM KX_Folders WHERE ProjectID = ? AND ParentID = 0", projectId), root)
                   .failed()
               ? -1
               : 0;
}

}  // namespace

int getRootFolder(CabinetRequest& req) {
    // Made with the project: a read never writes one, and a project without
    // one (or no project at all) shows the failure.
    int root = 0;
    if (readRoot(req.ProjectID, root) == 0 && root > 0) return root;
    setError(req, kRefusalWord);
    return 0;
}

// A second submit of the same name makes no second folder: the folder of
// that name becomes the current one.
void createFolder(CabinetRequest& req) {
    if (!folderReachable(req, req.FolderID)) {
        refuse(req);
        return;
    }
    FormCheck check;
    readTarget(check, req);
    std::optional<std::string> name = readName(check, "NewFolderName", kFolderNameMax);
    std::optional<int> attribute = check.integer("FolderAttribute", 1, 3, Need::Optional);
    if (!check.ok()) {
        setFaults(req, check, kRefusalWord);
        req.keepForm = true;
        return;
    }
    req.FolderAttribute = attribute.value_or(3);
    if (!attributeAllowed(req.FolderAttribute)) {
        refuse(req);
        return;
    }
    DbTransaction tx;
    int key = 0;
    int existing = tx.started() && lockFolders(key) == 0 ? siblingNamed(req.FolderID, *name, 0) : -1;
    if (existing > 0) {
        if (folderReachable(req, existing)) {
            req.FolderID = existing;
        } else {
            setError(req, kNameTakenWord);
            req.keepForm = true;
        }
        return;
    }
    if (existing == 0 && insertFolder(key, req.ProjectID, *name, req.FolderID, req.FolderAttribute) &&
        tx.commit().done())
        req.FolderID = key;
    else
        refuse(req);
}

// A new name and attribute; an attribute the page did not send stays.
void renameFolder(CabinetRequest& req) {
    FolderRow row = loadFolderRow(req.FolderID);
    if (!canLeadProjects() || !folderReachable(req, req.FolderID)) {
        refuse(req);
        return;
    }
    if (row.ParentID == 0) {
        setError(req, kRootFixedWord);
        return;
    }
    FormCheck check;
    readTarget(check, req);
    std::optional<std::string> name = readName(check, "NewFolderName", kFolderNameMax);
    std::optional<int> attribute = check.integer("FolderAttribute", 1, 3, Need::Optional);
    const RowStamp stamp = readRowStamp(check);
    if (!check.ok()) {
        setFaults(req, check, kRefusalWord);
        req.keepForm = true;
        return;
    }
    req.FolderAttribute = attribute.value_or(row.FolderAttribute);
    if (!attributeAllowed(req.FolderAttribute)) {
        refuse(req);
        return;
    }
    DbTransaction tx;
    int key = 0;
    const Sql where = sqlf("FolderID = ?", req.FolderID);
    RowClaim claim = tx.started() && lockFolders(key) == 0
                         ? claimRow("KX_Folders", "FolderID", where, stamp, folderStamp())
                         : RowClaim::Failed;
    if (claim == RowClaim::Changed) {
        // Refused on the rename form: what is stored now beside what was
        // typed, and the folder's stamp now, so that saving it again stores
        // the typed values.
        tx.rollback();
        FolderRow now = loadFolderRow(req.FolderID);
        if (!loadFolderForm(req.form).done()) {
            req.form = StampedForm{};
            refuse(req);
            return;
        }
        StaleRow stale;
        stale.current = req.form.stamp;
        stale.fields = {{getWord(4), now.FolderName, *name, {"NewFolderName"}},
                        {getWord(5), accessText(now.FolderAttribute), accessText(req.FolderAttribute),
                         {"FolderAttribute"}}};
        req.staleHtml = staleNotice(stale);
        req.FolderName = *name;
        req.stale = true;
        return;
    }
    if (claim == RowClaim::Missing) {
        // The folder was deleted since the form was loaded: the form as typed.
        tx.rollback();
        req.staleHtml = staleNotice(StaleRow{});
        req.FolderName = *name;
        req.stale = true;
        return;
    }
    int taken = claim == RowClaim::Claimed ? siblingNamed(row.ParentID, *name, req.FolderID) : -1;
    if (taken > 0) {
        setError(req, kNameTakenWord);
        req.keepForm = true;
        return;
    }
    if (taken < 0 ||
        !dbExec(sqlf("UPDATE KX_Folders SET FolderName = ?, FolderAttribute = ? WHERE FolderID = ?", *name,
                    req.FolderAttribute, req.FolderID)).done() ||
        tx.commit().failed())
        refuse(req);
}

void deleteFolder(CabinetRequest& req) {
    if (!folderReachable(req, req.FolderID)) {
        refuse(req);
        return;
    }
    FormCheck check;
    if (!readTarget(check, req)) {
        setFaults(req, check, kRefusalWord);
        return;
    }
    if (loadFolderRow(req.FolderID).ParentID == 0) {
        setError(req, kRootFixedWord);
        return;
    }
    int children = 0, files = 0;
    if (!dbQueryInt(sqlf("SELECT COUNT(1) FROM KX_Folders WHERE ParentID = ?", req.FolderID), children).done() ||
        !dbQueryInt(sqlf("SELECT COUNT(1) FROM KX_FolderContent WHERE FolderID = ?", req.FolderID), files).done()) {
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
    if (!tx.started() || dbExec(sqlf("DELETE FROM KX_FolderClosed WHERE FolderID = ?", req.FolderID)).failed() ||
        !dbExec(sqlf("DELETE FROM KX_Folders WHERE FolderID = ?", req.FolderID)).done() || tx.commit().failed()) {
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
    FormCheck check;
    readTarget(check, req);
    std::optional<int> closed = check.integer("FolderStatus", 0, 1);
    if (!check.ok()) {
        setFaults(req, check, kRefusalWord);
        return;
    }
    const std::string& user = sessionUser().UserName;
    // One statement either way: a failure stores nothing and says so.
    DbResult stored =
        *closed != 0
            ? dbExec(sqlf("INSERT INTO KX_FolderClosed (FolderID, UserName) SELECT ?, ? WHERE NOT EXISTS "
                          "(SELECT 1 FROM KX_FolderClosed WHERE FolderID = ? AND UserName = ?)",
                          req.FolderID, user, req.FolderID, user))
            : dbExec(sqlf("DELETE FROM KX_FolderClosed WHERE FolderID = ? AND UserName = ?", req.FolderID, user));
    if (stored.failed()) refuse(req);
}

bool loadFolder(CabinetRequest& req) {
    FolderRow row = loadFolderRow(req.FolderID);
    if (!row.found || row.ProjectID != req.ProjectID || row.FolderAttribute < sessionUser().User_Role) {
        refuse(req);
        return false;
    }
    if (row.ParentID == 0) {
        setError(req, kRootFixedWord);
        return false;
    }
    req.FolderName = row.FolderName;
    req.FolderAttribute = row.FolderAttribute;
    if (!loadFolderForm(req.form).done()) {
        refuse(req);
        return false;
    }
    return true;
}
