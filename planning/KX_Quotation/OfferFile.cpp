// The offer calculation file: one spreadsheet row per line, cells separated
// by TAB, a sum formula per phase and a total over the phase sums.
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include "Dates.h"
#include "ExportDecimals.h"
#include "Quotation.h"
#include "Upload.h"

std::string cellText(std::string_view name) {
    std::string text(name);
    for (char& c : text)
        if (c == '\t' || c == '\r' || c == '\n') c = ' ';
    if (!text.empty() && (text[0] == '=' || text[0] == '+' || text[0] == '-' || text[0] == '@'))
        text.insert(text.begin(), '\'');
    return text;
}

void writeOfferCalculation(std::FILE* f, const ProjectInfo& project, const WordList& words, bool decimalComma) {
    for (const Word& w : words)
        if (w.id >= 12 && w.id <= 15) std::fprintf(f, "%s\t", w.text.c_str());
    std::fputs("\n\n", f);
    int row = 3;  // the first phase's row
    for (const PhaseInfo& phase : project.phases) {
        std::fprintf(f, "%s\t\n", cellText(phase.name).c_str());
        int first = row + 1;
        for (const PartInfo& part : phase.parts) {
            std::fprintf(f, "\t%s\t", cellText(part.name).c_str());
            std::fprintf(f, "%s\n", decimalHours(part.PlannedTime, decimalComma).c_str());
        }
        int last = row + static_cast<int>(phase.parts.size());
        std::fprintf(f, "\t\t\t=SUMMA(C%d:C%d)\n", first, last);
        row = last + 2;
    }
    std::string total;
    for (const Word& w : words)
        if (w.id == 11) total = w.text;
    std::fprintf(f, "\n%s\t", total.c_str());
    std::fprintf(f, "\t\t=SUMMA(D4:D%d)\n", row);
}

bool saveOfferCalculation(const std::string& folder, const std::string& userName, const ProjectInfo& project,
                          const WordList& words, bool decimalComma) {
    if (folder.empty() || !isPlainFileName(userName)) return false;
    std::string target = folder + userName + ".xls";
    std::string temp = target + ".XXXXXX";
    int fd = ::mkstemp(temp.data());
    if (fd < 0) return false;
    std::FILE* f = ::fdopen(fd, "w");
    if (!f) {
        ::close(fd);
        ::unlink(temp.c_str());
        return false;
    }
    writeOfferCalculation(f, project, words, decimalComma);
    bool ok = std::ferror(f) == 0;
    ok = std::fclose(f) == 0 && ok;
    // Readable for the web server that serves the export folder.
    ok = ok && ::chmod(temp.c_str(), 0644) == 0;
    if (!ok || std::rename(temp.c_str(), target.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}
