// A test-only program that runs the common request flow and shows what the
// session check, words, languages, settings, templates and rights made of it.
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "OutputRaw.h"
#include "KX_Global.h"

namespace {
std::string field(const char* name, int size = 200) {
    std::string v;
    getFormString(name, v, size);
    return v;
}

void printUser() {
    const UserRecord& u = sessionUser();
    outRaw("user|" + u.SessionID + "|" + u.UserName + "|" + u.User_FName + "|" + u.User_LName + "|" + u.Language +
             "|");
    outPrintf("%d|%d|%d|%d|%d|%d|", u.User_Role, u.Active_Status, u.ProjectOrder, u.DepartmentID, u.UserGroupID,
              u.PlanSavedTime);
    outRaw(u.ResultUnit);
    outPrintf("|%g|%g|%d|%d|%d\n", u.CostPerHour, u.PricePerHour, u.EmployeNumber, u.EmployeType, u.TimeFormat);
    const FrameNames& f = frameNames();
    outRaw("frames|" + f.FrameSet + "|" + f.Target_Main + "|" + f.Target_Upper + "|" + f.Target_Nav + "|" +
             f.Frame_Main + "|" + f.Frame_Upper + "|" + f.helpKey + "\n");
    const BrowserFlags& b = browserFlags();
    outPrintf("browser|%d%d%d%d|%d%d%d%d|", b.windows, b.windowsNT, b.macintosh, b.linux, b.internetExplorer,
              b.internetExplorer5, b.netscape, b.netscape6);
    outRaw(styleSheetName() + "\n");
}

int body() {
    std::string action = field("Action");
    if (action == "user") {
        printUser();
    } else if (action == "words") {
        std::vector<std::string> ids;
        getFormStringMultiple("Word", ids);
        for (const std::string& id : ids) {
            unsigned n = static_cast<unsigned>(std::strtoul(id.c_str(), nullptr, 10));
            outPrintf("word|%u|", n);
            printWord(n);
            outWrite("|\n");
        }
        outPrintf("count|%zu\n", currentWords().size());
    } else if (action == "languages") {
        auto list = getLanguages(field("Column"), field("Active") == "1", field("UserOnly") == "1");
        for (const auto& l : list) outRaw("language|" + l.LanguageID + "|" + l.name + "\n");
        outRaw("column|" + languageColumn().text + "\n");
    } else if (action == "setting") {
        std::string value = "(unchanged)";
        if (findFormEntry("Value")) outPrintf("set|%d\n", setSetting(field("Name"), field("Value")));
        getSetting(field("Name"), value);
        outRaw("setting|" + value + "|\n");
    } else if (action == "template") {
        MarkerTable markers = {{"Echo", [](std::string_view arg) { outRaw("[echo:" + std::string(arg) + "]"); }}};
        fillTemplate(field("File"), markers);
        outWrite("\nafter-template\n");
    } else if (action == "names") {
        printMonthNames(1);
        printDayNames();
    } else if (action == "upload") {
        // What the flow stored for a program that takes uploads; nothing here
        // takes the files.
        for (const FormEntry& e : formEntries()) {
            if (e.storedName.empty()) continue;
            std::string path = uploadRules().path + e.storedName;
            std::FILE* f = std::fopen(path.c_str(), "rb");
            outRaw("stored|" + e.storedName + "|" + (f ? "exists" : "missing") + "\n");
            if (f) std::fclose(f);
        }
    } else if (action == "rights") {
        FormCheck check;
        const int project = check.integer("ProjectID", 0, INT_MAX, Need::Optional).value_or(0);
        if (!check.ok()) return answerBadRequest();
        outPrintf("rights|%d|%d|%d\n", isAdministrator(), canLeadProjects(), isProjectLeaderOrAdmin(project));
        if (!isAdministrator()) printRefusal();
    } else if (action == "save") {
        outWrite("saved\n");
    }
    return 0;
}

// The probe's one write, "save", is refused by the flow unless posted from
// the site.
const RequestKinds kRequests = {
    {{"Action", {"", "user", "words", "languages", "setting", "template", "names", "upload", "rights"}, {"save"}}}};
}  // namespace

int main(int argc, char** argv) {
    return runCgi(argc, argv, [] {
        RequestOptions options;
        options.cookieFromForm = std::getenv("KX_PROBE_APPLET") != nullptr;
        options.takesUploads = std::getenv("KX_PROBE_UPLOADS") != nullptr;
        return runRequest("KX_Probe", kRequests, body, options);
    });
}
