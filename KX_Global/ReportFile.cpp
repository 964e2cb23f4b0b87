// The export file of a report page (see ReportFile.h).
#include "ReportFile.h"

#include <cstdarg>
#include <cstdlib>

#include "Config.h"
#include "Output.h"
#include "OutputRaw.h"
#include "RegisterExport.h"
#include "Session.h"
#include "Template.h"
#include "Upload.h"
#include "Words.h"

namespace {
// The report file whose page is held: one per request at most.
ReportFile* g_holding = nullptr;
}  // namespace

ReportFile::~ReportFile() {
    if (exportFile() == &file_) exportFile() = nullptr;
    if (holding_) release(false);
}

bool ReportFile::open(std::string_view suffix) {
    std::string name = sessionUser().UserName + std::string(suffix);
    if (sessionUser().UserName.empty() || !isPlainFileName(name)) return false;
    std::string folder;
    getProductConfig("EXCELPATH", folder);
    if (folder.empty()) return false;
    if (!file_.open(folder + name)) {
        logFileFailure(__FILE__, __LINE__, file_);
        return false;
    }
    exportFile() = &file_;
    return true;
}

void ReportFile::holdPage() {
    if (holding_ || g_holding) return;
    holding_ = true;
    g_holding = this;
    outCapture(true);
}

bool ReportFile::finish() {
    if (exportFile() == &file_) exportFile() = nullptr;
    bool ok = file_.commit();
    if (!ok) logFileFailure(__FILE__, __LINE__, file_);
    if (holding_) release(ok);
    return ok;
}

void ReportFile::release(bool written) {
    std::string rest = outTakeBuffer();
    outCapture(false);
    holding_ = false;
    g_holding = nullptr;
    const Html notWritten = htmlf("<span class=\"error\">?</span>", getWord(kWordFileNotWritten));
    for (size_t i = 0; i < pieces_.size(); ++i) {
        outRaw(pieces_[i]);
        outHtml(written ? links_[i] : notWritten);
    }
    pieces_.clear();
    links_.clear();
    outRaw(rest);
}

void printReportLink(std::string_view suffix, std::string_view word) {
    Html link = htmlf("<a href=\"../excelfiles/?\" target=\"_blank\">?</a>", reportFileLink(suffix),
                      trustedHtml(getWord(static_cast<unsigned>(std::atoi(std::string(word).c_str())))));
    if (!g_holding) {
        outHtml(link);
        return;
    }
    g_holding->pieces_.push_back(outTakeBuffer());
    g_holding->links_.push_back(std::move(link));
}

void exportPrintf(const char* format, ...) {
    FileWriter* f = exportFile();
    if (!f) return;
    va_list args;
    va_start(args, format);
    f->vprintf(format, args);
    va_end(args);
}

void appendSheetCell(std::string& out, std::string_view text) {
    if (!text.empty()) {
        char first = text.front();
        if (first == '=' || first == '+' || first == '-' || first == '@' || first == '\t' || first == '\r')
            out.push_back('\'');
    }
    for (char c : text) out.push_back(c == '\t' || c == '\n' || c == '\r' ? ' ' : c);
}

std::string sheetCell(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 1);
    appendSheetCell(out, text);
    return out;
}

void exportText(std::string_view text) {
    if (FileWriter* f = exportFile()) f->write(sheetCell(text));
}

Html reportFileLink(std::string_view suffix) { return htmlf("?", exportLinkName() + std::string(suffix)); }
