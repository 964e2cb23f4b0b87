// The export file of a report page (see ReportFile.h).
#include "ReportFile.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "Config.h"
#include "RegisterExport.h"
#include "Session.h"
#include "Template.h"
#include "Upload.h"

ReportFile::~ReportFile() {
    if (!temp_.empty()) {
        if (exportFile()) std::fclose(exportFile());
        exportFile() = nullptr;
        std::remove(temp_.c_str());
    }
}

bool ReportFile::open(std::string_view suffix) {
    std::string name = sessionUser().UserName + std::string(suffix);
    if (sessionUser().UserName.empty() || !isPlainFileName(name)) return false;
    std::string folder;
    getProductConfig("EXCELPATH", folder);
    if (folder.empty()) return false;
    path_ = folder + name;
    std::string pattern = path_ + ".XXXXXX";
    int fd = mkstemp(pattern.data());
    if (fd < 0) return false;
    std::FILE* f = fdopen(fd, "wb");
    if (!f) {
        close(fd);
        std::remove(pattern.c_str());
        return false;
    }
    fchmod(fd, 0644);
    std::setvbuf(f, nullptr, _IOFBF, 1 << 16);  // a report file is written in large pieces
    temp_ = pattern;
    exportFile() = f;
    return true;
}

bool ReportFile::finish() {
    if (temp_.empty()) return false;
    std::FILE* f = exportFile();
    exportFile() = nullptr;
    bool ok = f && std::fclose(f) == 0 && std::rename(temp_.c_str(), path_.c_str()) == 0;
    if (!ok) std::remove(temp_.c_str());
    temp_.clear();
    return ok;
}

void exportPrintf(const char* format, ...) {
    std::FILE* f = exportFile();
    if (!f) return;
    if (!std::strchr(format, '%')) {
        std::fputs(format, f);
        return;
    }
    va_list args;
    va_start(args, format);
    std::vfprintf(f, format, args);
    va_end(args);
}

void exportText(std::string_view text) {
    std::FILE* f = exportFile();
    if (!f) return;
    std::string line(text);
    for (char& c : line)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    std::fwrite(line.data(), 1, line.size(), f);
}

std::string reportFileLink(std::string_view suffix) { return htmlQuote(exportLinkName() + std::string(suffix)); }
