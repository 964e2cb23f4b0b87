// Automatic project titles and production folders, shared by the project
// head form and the project copy. With automatic titles a project gets the
// next number of the year's series and a folder tree on the file server:
// ProductionPath_Server/<customer Path>/<customer folder>/<title>, with one
// subfolder per KX_Project_Folders row; users reach it as ProductionPath_User
// plus the same relative path.
#pragma once
#include <string>
#include <vector>

#include "Html.h"

// The setting AutoTitle_on is "1".
bool autoTitlesOn();

// The title series after one more number: the current year (the number
// starts again in a new year) and the next number. Read, not stored.
struct TitleSeries {
    std::string year;
    int number = 0;
};
TitleSeries nextTitleNumber();
// Writes AutoTitle_year and AutoTitle_number. 0 done.
int storeTitleSeries(const TitleSeries& series);

struct CustomerFolderRoot {
    std::string shortName;  // up to 9
    std::string path;       // the customer's folder below ProductionPath_Server
    std::string company;
};
// 0 read; 1 no such customer or a failed statement (logged).
int readCustomerFolderRoot(int customerId, CustomerFolderRoot& out);

// Where a project's folders go and which of them this request made, so that
// a failed creation can take them away again.
struct ProjectFolders {
    std::string customerRoot, customerDir, projectDir;
    std::vector<std::string> subfolders;
    bool madeCustomerRoot = false, madeCustomerDir = false, madeProjectDir = false;
    void removeMade();
};

// Plans the folders of title below the customer's Path and customerFolder
// (an empty customer folder puts the project folder directly below the
// customer's Path) and sets projectPath, the user path cut to 255. Every
// name is one plain folder name below the configured root.
// 0 ready; -1 refused with messageHtml set (word 54 and the company, or the
// "not created" line); 1 a failed statement.
int planProjectFolders(const CustomerFolderRoot& customer, const std::string& customerFolder,
                       const std::string& title, ProjectFolders& folders, std::string& projectPath,
                       Html& messageHtml);
// Makes the customer's folders (they may exist), the project folder and its
// subfolders. False when the project folder could not be made (messageHtml
// says why); a subfolder that fails only sets the message.
bool makeProjectFolders(ProjectFolders& folders, Html& messageHtml);
// The "Folder: ... not created error=n" line for the page.
Html folderNotCreated(const std::string& folder, int error, bool lineFeed);
