// KX_Guide: the help page of the calling page, chosen by the help key, the
// user's language and role, from the help folder HELPDIR.
#include "Actions.h"
#include "KX_Global.h"

namespace {
// The request's anchor (one per request: a worker serves many).
struct GuideRequest {
    std::string anchor;
};
std::string& anchor() { return requestLocal<GuideRequest>().anchor; }

// The help file name for a help key, or "" when the key has none.
std::string helpFileName(const std::string& program, const std::string& language, int role) {
    const char* lang = language.c_str();
    if (program == "KX_Admin") return strPrintf("KX_Guide_%s_Admin%d.htm", lang, role);
    if (program == "KX_Project") return strPrintf("KX_Guide_%s_Project.htm", lang);
    if (program == "KX_ProjectAdm") return strPrintf("KX_Guide_%s_ProjectAdmin.htm", lang);
    if (program == "KX_Reports") return strPrintf("KX_Guide_%s_Reports%d.htm", lang, role);
    if (program == "Nurv_Register") return strPrintf("KX_Guide_%s_TimeReg.htm", lang);
    if (program == "Nurv_SA_Register") return strPrintf("NURV_Help_%s_Register.htm", lang);
    if (program == "NURV_Admin") return strPrintf("NURV_Help_%s_Admin%d.htm", lang, role);
    return {};
}

// The line for a help file that is missing, in the user's words.
constexpr unsigned kWordTheFile = 4, kWordNotOpened = 5;
void printMissingHelp(std::string_view shown) {
    outWrite("<H5>");
    printWord(kWordTheFile);
    outHtml(htmlf(" ? ", shown));
    printWord(kWordNotOpened);
    outWrite("</H5>\n");
}

int printPage() {
    std::string program;
    getFormString("Program", program, 51);
    getFormString("Anchor", anchor(), 51);
    std::string folder;
    getProductConfig("HELPDIR", folder);
    const UserRecord& user = sessionUser();
    std::string file = helpFileName(program, user.Language, user.User_Role);
    if (file.empty()) {
        // The help key stands for the file it does not name; the folder is
        // not shown.
        printMissingTemplate(program.empty() ? std::string("(none)") : program, printMissingHelp);
        return 0;
    }
    MarkerTable markers = {
        {"AnchorName", [](std::string_view) { printHtml(anchor()); }},
    };
    fillTemplatePath(folder + file, markers, printMissingHelp);
    return 0;
}

// The help page only reads, for every user.
const ActionTable kActions{"", {{"", Access::Read, Who::AnyUser, printPage}}};
}  // namespace

int main(int argc, char** argv) {
    return runCgi(argc, argv, [] { return runActions("KX_Guide", kActions); });
}
