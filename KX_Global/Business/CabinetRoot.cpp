// The root folder of a project's document cabinet (see CabinetRoot.h).
#include "CabinetRoot.h"

#include "Db.h"

int makeProjectRootFolder(int projectId) {
    int key = 0;
    if (!dbNextKey(sqlIdent("KX_Folders"), sqlIdent("FolderID"), Sql(), key).done()) return -1;
    return dbExec(sqlf("INSERT INTO KX_Folders (ProjectID, FolderID, FolderName, ParentID, FolderAttribute) "
                       "VALUES (?, ?, '', 0, 3)",
                       projectId, key)).done()
               ? 0
               : -1;
}
