// Where a project's documents lie: DocumentPath/ProjectID/FolderID/name.
// Only this program reads or writes there; the names are plain components.
#include <sys/stat.h>
#include <unistd.h>

#include "Config.h"
#include "FileCabinet.h"
#include "Log.h"
#include "Words.h"

namespace {

std::string documentRoot() {
    std::string root;
    getProductConfig("DocumentPath", root);
    while (root.size() > 1 && (root.back() == '/' || root.back() == '\\')) root.pop_back();
    return root;
}

}  // namespace

std::string projectDirectory(int projectId) {
    std::string root = documentRoot();
    if (root.empty() || projectId <= 0) return "";
    return root + "/" + std::to_string(projectId);
}

std::string folderDirectory(int projectId, int folderId) {
    std::string project = projectDirectory(projectId);
    if (project.empty() || folderId <= 0) return "";
    return project + "/" + std::to_string(folderId);
}

bool makeFolderDirectory(int projectId, int folderId) {
    std::string folder = folderDirectory(projectId, folderId);
    if (folder.empty()) return false;
    struct stat st {};
    if (::stat(documentRoot().c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    ::mkdir(projectDirectory(projectId).c_str(), 0750);
    ::mkdir(folder.c_str(), 0750);
    return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void removeEmptyDirectories(int projectId, int folderId) {
    std::string folder = folderDirectory(projectId, folderId);
    if (folder.empty()) return;
    ::rmdir(folder.c_str());
    ::rmdir(projectDirectory(projectId).c_str());
}

void logFileError(unsigned word, const std::string& from, const std::string& to) {
    std::string dir;
    getProductConfig("LOGDIR", dir);
    logLine((dir + "KX_sqllog.log").c_str(), __FILE__, __LINE__, getWord(word) + " " + from + " " + to);
}
