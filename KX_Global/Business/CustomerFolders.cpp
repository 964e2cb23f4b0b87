// A customer's production folder (see CustomerFolders.h).
#include "CustomerFolders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "Db.h"
#include "Output.h"
#include "Upload.h"
#include "Words.h"

namespace {
std::string notCreated(const std::string& folder, int error) {
    return strPrintf("Folder: %s  not created error=%d", folder.c_str(), error);
}

bool isFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
}  // namespace

bool CustomerFolder::make(const std::string& path, std::string& message) {
    if (!isPlainFileName(path)) {
        message = notCreated(path, EINVAL);
        return false;
    }
    std::string root;
    getSetting("ProductionPath_Server", root);
    if (root.empty()) {
        message = notCreated(path, ENOENT);
        return false;
    }
    std::string dir = root + "/" + path;
    if (::mkdir(dir.c_str(), 0775) == 0) made_.push_back(dir);
    else if (errno != EEXIST || !isFolder(dir)) {
        message = notCreated(path, errno == EEXIST ? ENOTDIR : errno);
        return false;
    }
    std::vector<std::string> names;
    dbQuery(sqlf("SELECT FolderName FROM KX_Customer_Folders ORDER BY FolderName"),
            [&](const DbRow& row) { names.push_back(row.text(1, 100)); }).dropped("a failure is logged; only the customer folder itself is made");
    for (const std::string& name : names) {
        std::string sub = dir + "/" + name;
        if (!isPlainFileName(name)) message = notCreated(path + "/" + name, EINVAL);
        else if (::mkdir(sub.c_str(), 0775) == 0) made_.push_back(sub);
        else if (errno != EEXIST) message = notCreated(path + "/" + name, errno);
    }
    return true;
}

void CustomerFolder::removeMade() {
    for (auto it = made_.rbegin(); it != made_.rend(); ++it) ::rmdir(it->c_str());
    made_.clear();
}
