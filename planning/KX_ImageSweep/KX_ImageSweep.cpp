// KX_ImageSweep: removes the chart images made for the user in the export
// folder, then sends the browser to the static logout page.
#include <cctype>
#include <dirent.h>
#include <strings.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "Actions.h"
#include "KX_Global.h"

namespace {
bool isLettersAndDigits(const std::string& s) {
    for (unsigned char c : s)
        if (!std::isalnum(c)) return false;
    return !s.empty();
}

bool startsWithNoCase(const std::string& s, const std::string& prefix) {
    return s.size() >= prefix.size() && strncasecmp(s.c_str(), prefix.c_str(), prefix.size()) == 0;
}

bool endsWithNoCase(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && strcasecmp(s.c_str() + s.size() - suffix.size(), suffix.c_str()) == 0;
}

void deleteUserImages() {
    std::string folder, type;
    getProductConfig("EXCELPATH", folder);
    if (getFormString("ImageType", type, 21) != FORM_OK || !isLettersAndDigits(type) || folder.empty()) return;
    std::string prefix = sessionUser().UserName + "_" + type;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    std::vector<std::string> doomed;
    while (dirent* e = ::readdir(dir)) {
        std::string name = e->d_name;
        if (startsWithNoCase(name, prefix) && endsWithNoCase(name, ".jpg")) doomed.push_back(name);
    }
    ::closedir(dir);
    std::string base = folder;
    if (base.back() != '/') base.push_back('/');
    for (const std::string& name : doomed) ::unlink((base + name).c_str());
}

int sweep() {
    deleteUserImages();
    dbClose();
    printLocation("../logga_ex.htm");
    return 0;
}

// Removing images changes the server's files: a write, so a link or another
// site's page cannot empty a user's charts. Without ImageType nothing is
// removed. The chart reports make UserGantt and ProjPlan images; each user
// sweeps only his own.
const ActionTable kActions{"ImageType", {
    {"", Access::Read, Who::AnyUser, sweep},
    {"UserGantt", Writes::noEdit("an image sweep"), Who::AnyUser, sweep},
    {"ProjPlan", Writes::noEdit("an image sweep"), Who::AnyUser, sweep},
}};
}  // namespace

int main(int argc, char** argv) {
    RequestOptions options;
    options.ownHeader = true;
    options.loadWords = false;
    static const RequestOptions kOptions = options;
    return runCgi(argc, argv, [] { return runActions("KX_ImageSweep", kActions, kOptions); });
}
