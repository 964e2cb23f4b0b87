// The register export file (see RegisterExport.h).
#include "RegisterExport.h"

#include <charconv>

#include "Config.h"
#include "ReportFile.h"
#include "Session.h"
#include "Template.h"
#include "Upload.h"
#include "Words.h"

// Clears exportFile() only while it still points at this object's file, so a registration made by
// another export is left alone.
RegisterExport::~RegisterExport() {
    if (exportFile() == &file_) exportFile() = nullptr;
}

bool RegisterExport::open() {
    // The session's user name becomes the file name, so a name that is not one plain file name is
    // refused before any path is built.
    std::string name = sessionUser().UserName + ".xls";
    if (!isPlainFileName(name)) return false;
    std::string folder;
    getProductConfig("EXCELPATH", folder);
    if (folder.empty()) return false;
    if (!file_.open(folder + name)) {
        logFileFailure(__FILE__, __LINE__, file_);
        return false;
    }
    // Registered only once the file is open; finish() and the destructor clear the registration
    // again.
    exportFile() = &file_;
    return true;
}

void RegisterExport::word(unsigned id) { printWordTab(id); }

void RegisterExport::endHeading() { file_.write("\n\n"); }

void RegisterExport::indent(int tabs) {
    for (int i = 0; i < tabs; ++i) file_.put('\t');
}

void RegisterExport::value(std::string_view text) {
    line_.clear();
    appendSheetCell(line_, text);
    line_.push_back('\t');
    file_.write(line_);
}

void RegisterExport::number(int v) {
    char buf[16];
    // to_chars may use at most 15 bytes, which keeps one byte free for the TAB; a 32-bit int's
    // longest form, "-2147483648", takes 11.
    char* end = std::to_chars(buf, buf + sizeof buf - 1, v).ptr;
    *end++ = '\t';
    file_.write(std::string_view(buf, static_cast<size_t>(end - buf)));
}

void RegisterExport::endLine() { file_.put('\n'); }

bool RegisterExport::finish() {
    if (exportFile() == &file_) exportFile() = nullptr;
    if (file_.commit()) return true;
    logFileFailure(__FILE__, __LINE__, file_);
    return false;
}

std::string exportLinkName() { return urlEncode(sessionUser().UserName); }
