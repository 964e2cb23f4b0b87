// Automatic project titles and production folders (see ProjectFolders.h).
#include "ProjectFolders.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

#include "Dates.h"
#include "Db.h"
#include "Output.h"
#include "Template.h"
#include "Upload.h"  // isPlainFileName
#include "Words.h"

namespace {
constexpr size_t kProjectPathMax = 255;
}

bool autoTitlesOn() {
    std::string on;
    getSetting("AutoTitle_on", on);
    return on == "1";
}

TitleSeries nextTitleNumber() {
    DateRecord now;
    fillCurrentDate(now);
    TitleSeries s;
    std::string last;
    getSetting("AutoTitle_year", s.year);
    getSetting("AutoTitle_number", last);
    // A new year starts the series again.
    const bool newYear = s.year != std::to_string(now.year);
    if (newYear) s.year = std::to_string(now.year);
    s.number = (newYear ? 0 : std::atoi(last.c_str())) + 1;
    return s;
}

int storeTitleSeries(const TitleSeries& s) {
    return setSetting("AutoTitle_year", s.year) == 0 && setSetting("AutoTitle_number", std::to_string(s.number)) == 0
               ? 0
               : -1;
}

int readCustomerFolderRoot(int customerId, CustomerFolderRoot& out) {
    bool found = false;
    if (!dbQuery(sqlf("SELECT Name, Path, Company FROM KX_Customers WHERE CustomerID = ?", customerId),
                [&](const DbRow& row) {
                    if (found) return;
                    found = true;
                    out.shortName = row.text(1, 9);
                    out.path = row.text(2, 259);
                    out.company = row.text(3, 150);
                }).done() ||
        !found)
        return 1;
    return 0;
}

void ProjectFolders::removeMade() {
    std::error_code ec;
    if (madeProjectDir) std::filesystem::remove_all(projectDir, ec);
    if (madeCustomerDir) std::filesystem::remove(customerDir, ec);
    if (madeCustomerRoot) std::filesystem::remove(customerRoot, ec);
    madeProjectDir = madeCustomerDir = madeCustomerRoot = false;
}

Html folderNotCreated(const std::string& folder, int error, bool lineFeed) {
    Html line = htmlf("Folder: ?  not created error=?", folder, error);
    if (lineFeed) line.append("\n");
    return line;
}

int planProjectFolders(const CustomerFolderRoot& customer, const std::string& customerFolder,
                       const std::string& title, ProjectFolders& folders, std::string& projectPath,
                       Html& messageHtml) {
    if (customer.path.size() < 2) {
        messageHtml = htmlf("? ?", trustedHtml(getWord(54)), customer.company);
        return -1;
    }
    std::string server, user;
    getSetting("ProductionPath_Server", server);
    getSetting("ProductionPath_User", user);
    std::string relative = "/" + customer.path;
    folders.customerRoot = server + relative;
    if (!customerFolder.empty()) relative += "/" + customerFolder;
    folders.customerDir = server + relative;
    std::string parent = relative + "/";
    relative += "/" + title;
    if (user.size() + relative.size() > kProjectPathMax)
        relative.resize(user.size() < kProjectPathMax ? kProjectPathMax - user.size() : 0);
    folders.projectDir = server + relative;
    projectPath = user + relative;

    // Every name from a row or the request stands as one folder name below
    // the configured root; the cut above must leave all of them whole.
    std::string projectName = relative.substr(relative.find_last_of('/') + 1);
    bool plain = !server.empty() && isPlainFileName(customer.path) &&
                 (customerFolder.empty() || isPlainFileName(customerFolder)) && isPlainFileName(title) &&
                 isPlainFileName(projectName) && relative.rfind(parent, 0) == 0;
    if (!plain) {
        messageHtml = folderNotCreated(folders.projectDir, EINVAL, true);
        return -1;
    }
    return dbQuery(sqlf("SELECT FolderName FROM KX_Project_Folders"),
                   [&](const DbRow& row) { folders.subfolders.push_back(row.text(1, 259)); }).done()
               ? 0
               : 1;
}

bool makeProjectFolders(ProjectFolders& folders, Html& messageHtml) {
    if (::mkdir(folders.customerRoot.c_str(), 0775) == 0) folders.madeCustomerRoot = true;
    if (folders.customerDir != folders.customerRoot && ::mkdir(folders.customerDir.c_str(), 0775) == 0)
        folders.madeCustomerDir = true;
    if (::mkdir(folders.projectDir.c_str(), 0775) != 0) {
        messageHtml = folderNotCreated(folders.projectDir, errno, true);
        return false;
    }
    folders.madeProjectDir = true;
    for (const std::string& name : folders.subfolders) {
        std::string dir = folders.projectDir + "/" + name;
        if (!isPlainFileName(name)) messageHtml = folderNotCreated(dir, EINVAL, false);
        else if (::mkdir(dir.c_str(), 0775) != 0) messageHtml = folderNotCreated(dir, errno, false);
    }
    return true;
}
