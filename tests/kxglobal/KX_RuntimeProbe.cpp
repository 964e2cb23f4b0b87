// A test-only program that runs the common request flow and shows what the
// session check, words, languages, settings, templates and rights made of it.
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "OutputRaw.h"
#include "Actions.h"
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
    outPrintf("%d|%d|%d|%d|%d|%d|", static_cast<int>(u.User_Role), u.Active_Status, u.ProjectOrder, u.DepartmentID, u.UserGroupID,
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

int do_user() {
    printUser();
    return 0;
}

int do_words() {
    std::vector<std::string> ids;
    getFormStringMultiple("Word", ids);
    for (const std::string& id : ids) {
        unsigned n = static_cast<unsigned>(std::strtoul(id.c_str(), nullptr, 10));
        outPrintf("word|%u|", n);
        printWord(n);
        outWrite("|\n");
    }
    outPrintf("count|%zu\n", currentWords().size());
    return 0;
}

int do_languages() {
    auto list = getLanguages(field("Column"), field("Active") == "1", field("UserOnly") == "1");
    for (const auto& l : list) outRaw("language|" + l.LanguageID + "|" + l.name + "\n");
    outRaw("column|" + languageColumn().text + "\n");
    return 0;
}

int do_setting() {
    std::string value = "(unchanged)";
    if (findFormEntry("Value")) outPrintf("set|%d\n", setSetting(field("Name"), field("Value")));
    getSetting(field("Name"), value);
    outRaw("setting|" + value + "|\n");
    return 0;
}

int do_template() {
    MarkerTable markers = {{"Echo", [](std::string_view arg) { outRaw("[echo:" + std::string(arg) + "]"); }}};
    fillTemplate(field("File"), markers);
    outWrite("\nafter-template\n");
    return 0;
}

int do_names() {
    printMonthNames(1);
    printDayNames();
    return 0;
}

int do_upload() {
    // What the flow stored for a program that takes uploads; nothing here
    // takes the files.
    for (const FormEntry& e : formEntries()) {
        if (e.storedName.empty()) continue;
        std::string path = uploadRules().path + e.storedName;
        std::FILE* f = std::fopen(path.c_str(), "rb");
        outRaw("stored|" + e.storedName + "|" + (f ? "exists" : "missing") + "\n");
        if (f) std::fclose(f);
    }
    return 0;
}

int do_rights() {
    FormCheck check;
    const int project = check.integer("ProjectID", 0, INT_MAX, Need::Optional).value_or(0);
    if (!check.ok()) return answerBadRequest();
    outPrintf("rights|%d|%d|%d\n", isAdministrator(), canLeadProjects(), isProjectLeaderOrAdmin(project));
    if (!isAdministrator()) printRefusal();
    return 0;
}

int do_save() {
    outWrite("saved\n");
    return 0;
}

// A write whose handler leaves a marker file: a refused request must never
// leave it. Its refusal is drawn by its own page function.
int markWrite() {
    if (std::FILE* f = std::fopen("probe-marker", "w")) std::fclose(f);
    outWrite("marked\n");
    return 0;
}
int markRefused() {
    outWrite("mark refused\n");
    printRefusal();
    return 0;
}
int protocolLines() {
    protocolBegin();
    protocolLine("lines");
    protocolEnd();
    return 0;
}

// The probe's writes are refused by the flow unless posted from the site;
// "mark" and "lines" only for the administrator.
const ActionTable kActions("Action", {
    {"", Access::Read, Who::AnyUser, [] { return 0; }},
    {"user", Access::Read, Who::AnyUser, do_user},
    {"words", Access::Read, Who::AnyUser, do_words},
    {"languages", Access::Read, Who::AnyUser, do_languages},
    {"setting", Access::Read, Who::AnyUser, do_setting},
    {"template", Access::Read, Who::AnyUser, do_template},
    {"names", Access::Read, Who::AnyUser, do_names},
    {"upload", Access::Read, Who::AnyUser, do_upload},
    {"rights", Access::Read, Who::AnyUser, do_rights},
    {"save", Writes::noEdit("prints only"), Who::AnyUser, do_save},
    {"mark", Writes::noEdit("test marker"), Who::Administrator, markWrite, Refusal{markRefused}},
    {"markAny", Writes::noEdit("test marker"), Who::AnyUser, markWrite},
    {"lines", Access::Read, Who::Administrator, protocolLines, Answer::Protocol},
});
}  // namespace

int main(int argc, char** argv) {
    return runCgi(argc, argv, [] {
        RequestOptions options;
        options.cookieFromForm = std::getenv("KX_PROBE_APPLET") != nullptr;
        options.takesUploads = std::getenv("KX_PROBE_UPLOADS") != nullptr;
        return runActions("KX_Probe", kActions, options);
    });
}
