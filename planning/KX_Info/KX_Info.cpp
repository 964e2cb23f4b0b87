// KX_Info: the about page pair, with links to the user manual in every
// active language.
#include <sys/stat.h>

#include <vector>

#include "Actions.h"
#include "Html.h"
#include "KX_Global.h"

namespace {
// The manual files are manual_<key>_<LanguageID>.pdf.
const char* const kManualKey = "KX";

// The size of a language's manual; 0 when there is none (or it is empty).
long manualSize(const std::string& languageId) {
    struct stat st;
    for (const char* format : {"../wwwroot/manual_%s_%s.pdf", "../../wwwroot/manual_%s_%s.pdf"}) {
        std::string path = strPrintf(format, kManualKey, languageId.c_str());
        if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return static_cast<long>(st.st_size);
    }
    return 0;
}

// The manuals section: its heading and a link to the manual of every active
// language that has one, with its size (at least 1 kb). Only a manual that
// is there is offered; without any the section is left out.
void printManualLinks() {
    struct Manual {
        std::string id, name;
        long size = 0;
    };
    std::vector<Manual> manuals;
    SqlIdent column = languageColumn();
    DbResult read = dbQuery(sqlf("SELECT LanguageID, ? FROM ELQ_Languages WHERE Is_Active IS NULL OR Is_Active = 1 ORDER BY ?",
                 column, column),
            [&](const DbRow& row) {
                std::string id = row.text(1, 10);
                // The id becomes part of a file name and a script string.
                if (!isSqlIdentifier(id)) return;
                long size = manualSize(id);
                if (size > 0) manuals.push_back({id, row.text(2, 259), size});
            });
    // Without the languages the section says so rather than offer nothing.
    if (read.failed()) {
        printRefusal();
        return;
    }
    if (manuals.empty()) return;
    outWrite("<h2>");
    printWord(6);
    outWrite("</h2>\n<p>");
    printWord(7);
    outWrite("</p>\n<div class=\"manuals\">\n");
    for (const Manual& m : manuals)
        outHtml(htmlf("<a href=\"javascript:void(0)\" onClick=\"openManual('../manual_?_?.pdf')\">?  (? kb)"
                      "</a><br>\n",
                      kManualKey, m.id, m.name, m.size < 1000 ? 1L : m.size / 1000));
    outWrite("</div>\n");
}

void printPage(const char* page) {
    MarkerTable markers = {
        {"LANG", [](std::string_view arg) { printWord(static_cast<unsigned>(std::strtoul(std::string(arg).c_str(), nullptr, 10))); }},
        {"Language", [](std::string_view) { printHtml(sessionUser().Language); }},
        {"HelpPage", [](std::string_view) { outWrite("KX_Admin"); }},
        {"DownloadManual", [](std::string_view) { printManualLinks(); }},
    };
    fillTemplate(page, markers);
}
}  // namespace

// The page and its top frame, for every user; they only read.
const ActionTable kActions{"Action", {
    {"", Access::Read, Who::AnyUser, [] { printPage("kx_info_main.htm"); return 0; }},
    {"LoadTop", Access::Read, Who::AnyUser, [] { printPage("kx_info_top.htm"); return 0; }},
}};

int main(int argc, char** argv) {
    return runCgi(argc, argv, [] { return runActions("KX_Info", kActions); });
}
