// The register export file (see RegisterExport.h).
#include "RegisterExport.h"

#include <cctype>
#include <cstdio>

#include "Config.h"
#include "Session.h"
#include "Template.h"
#include "Upload.h"
#include "Words.h"

RegisterExport::~RegisterExport() {
    if (exportFile()) std::fclose(exportFile());
    exportFile() = nullptr;
}

bool RegisterExport::open() {
    if (exportFile()) return true;
    std::string name = sessionUser().UserName + ".xls";
    if (!isPlainFileName(name)) return false;
    std::string folder;
    getProductConfig("EXCELPATH", folder);
    if (folder.empty()) return false;
    exportFile() = std::fopen((folder + name).c_str(), "w");
    return exportFile() != nullptr;
}

void RegisterExport::word(unsigned id) { printWordTab(id); }

void RegisterExport::endHeading() {
    if (exportFile()) std::fputs("\n\n", exportFile());
}

void RegisterExport::indent(int tabs) {
    for (int i = 0; i < tabs && exportFile(); ++i) std::fputc('\t', exportFile());
}

void RegisterExport::value(std::string_view text) {
    std::FILE* f = exportFile();
    if (!f) return;
    for (char c : text) std::fputc(c == '\t' || c == '\n' || c == '\r' ? ' ' : c, f);
    std::fputc('\t', f);
}

void RegisterExport::number(int v) {
    if (exportFile()) std::fprintf(exportFile(), "%d\t", v);
}

void RegisterExport::endLine() {
    if (exportFile()) std::fputc('\n', exportFile());
}

std::string exportLinkName() { return urlEncode(sessionUser().UserName); }
