// KX_FileCabinet: the document folders of a project and the files in them.
// Only members of the project (and roles 1 and 2) reach them, and only
// through this program.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "FormRead.h"
#include "Html.h"
#include "RowStamp.h"

// A folder of the list one request shows, with its place in the tree.
struct FolderNode {
    int FolderID = 0, ParentID = 0, FolderAttribute = 3;
    std::string FolderName;
    bool closed = false;
    int depth = -1;
    bool hasChildren = false, done = false;
    int next = -1, previous = -1;  // print order (indexes into the list)
    int below = -1;                // the path: the folder one level down
};

// A file of the content list.
struct ContentRow {
    int FolderID = 0, ContentID = 0, ContentSize = 0, ReadAccess = 3, WriteAccess = 2;
    std::string ContentName, ContentDate, ContentTypeID, ContentTypeName, ContentTypeIcon, ContentOwner;
};

// OrderBy: the column the contents are sorted by.
enum SortColumn : int { kSortName = 0, kSortSize = 1, kSortType = 2, kSortDate = 3, kSortOwner = 4 };
// OrderType: the direction of the sorted column.
enum SortDirection : int { kAscending = 0, kDescending = 1 };

// Everything one request reads, decides and shows.
struct CabinetRequest {
    std::string Action;
    int ProjectID = 0, FolderID = 0, ContentID = 0;
    int FolderAttribute = 3, ReadAccess = 3, WriteAccess = 2;
    int OrderBy = 0, OrderType = kAscending;

    Html errorMsg;  // words, or fault texts
    Html staleHtml;  // a stale rename's refusal, after the error paragraph
    bool keepForm = false;  // the folders page leaves the form of the content frame as typed
    int requestOverWrite = 0;
    std::string FolderName, ContentName;  // loaded for the rename pages
    StampedForm form;  // the renamed row's stamp and base, as the rename form carries them
    bool stale = false;  // a rename refused: its row changed since its form was loaded
    std::vector<FolderNode> folders;
    int firstInOrder = -1;  // the root's index once ordered
    std::vector<ContentRow> content;
    bool uploadMoved = false;  // the upload left UPLOAD_PATH
};

// The folder row of a request's folder, when it belongs to the project.
struct FolderRow {
    bool found = false;
    int ProjectID = 0, ParentID = 0, FolderAttribute = 0;
    std::string FolderName;
};

// --- rights and rows (Folders.cpp)
// The stamps of the rename forms: the columns each form shows.
Sql folderStamp();
Sql contentStamp();
// The rename forms of the posted folder or file as stored now (loaders).
DbResult loadFolderForm(StampedForm& now);
DbResult loadContentForm(StampedForm& now);
// The text of a folder attribute or access level (1 to 3).
std::string accessText(int level);
bool isProjectMember(int projectId);
FolderRow loadFolderRow(int folderId);
// The folder belongs to the request's project and its attribute lets the
// user see it.
bool folderReachable(const CabinetRequest& req, int folderId);
// An attribute the user may give: 1 to 3, not below his role.
bool attributeAllowed(int attribute);
void refuse(CabinetRequest& req);
void setError(CabinetRequest& req, unsigned word);

// --- strict reading of the writes' fields (Fields.cpp)
// ProjectID and FolderID as whole numbers above 0, the same the request's
// rights were checked for; false (with a fault) otherwise.
bool readTarget(FormCheck& check, const CabinetRequest& req);
// A folder or file name: one plain component (no '/', backslash, NUL or
// control character, not "." or "..") of at most maxLength characters, kept
// as sent. An optional name that is not sent is nullopt without a fault; a
// name sent blank is missing.
std::optional<std::string> readName(FormCheck& check, std::string_view field, size_t maxLength,
                                    Need need = Need::Required);
// The error word and each field at fault, quoted for the page.
void setFaults(CabinetRequest& req, const FormCheck& check, unsigned errorWord);
// The upload too large for the rules, with the largest size allowed.
std::string tooLargeText();

// --- folder operations (Folders.cpp)
int getRootFolder(CabinetRequest& req);
void createFolder(CabinetRequest& req);
void renameFolder(CabinetRequest& req);
void deleteFolder(CabinetRequest& req);
void setFolderStatus(CabinetRequest& req);
bool loadFolder(CabinetRequest& req);

// --- the tree (FolderTree.cpp)
void getFolderList(CabinetRequest& req);
void orderFolderTree(CabinetRequest& req);
void printFolderTree(const CabinetRequest& req);
void printFolderPath(const CabinetRequest& req);

// --- file operations and the file list (Content.cpp)
int insertContent(CabinetRequest& req);
// 0 renamed, 1 refused (the list answers), 2 a field that cannot be used or
// a name taken (the form answers, with what was typed).
int renameContent(CabinetRequest& req);
void deleteSelectedContent(CabinetRequest& req);
bool loadContent(CabinetRequest& req, ContentRow& row);
void getFolderContent(CabinetRequest& req);
void printFolderContent(const CabinetRequest& req);
// Streams a file as an attachment; false when refused (nothing printed).
bool sendContent(CabinetRequest& req);
// The uploaded file of the request is removed unless it was moved.
void discardUpload(const CabinetRequest& req);

// --- the storage folders (Storage.cpp)
// DocumentPath/project[/folder], "" when DocumentPath is not configured.
std::string projectDirectory(int projectId);
std::string folderDirectory(int projectId, int folderId);
bool makeFolderDirectory(int projectId, int folderId);
// Removes the folder's and then the project's directory when empty.
void removeEmptyDirectories(int projectId, int folderId);
// Writes a file operation's failure to the SQL error log.
void logFileError(unsigned word, const std::string& from, const std::string& to);

// --- pages (Pages.cpp)
void printCabinetPage(CabinetRequest& req, const char* templateName);
void printFoldersPage(CabinetRequest& req);
void printContentPage(CabinetRequest& req);
