// The offer calculation file: one spreadsheet row per line, cells separated
// by TAB, a sum formula per phase and a total over the phase sums.
#include "Dates.h"
#include "ExportDecimals.h"
#include "FileWriter.h"
#include "Quotation.h"
#include "ReportFile.h"
#include "Upload.h"

void writeOfferCalculation(FileWriter& f, const ProjectInfo& project, const WordList& words, bool decimalComma) {
    for (const Word& w : words)
        if (w.id >= 12 && w.id <= 15) f.printf("%s\t", w.text.c_str());
    f.write("\n\n");
    int row = 3;  // the first phase's row
    for (const PhaseInfo& phase : project.phases) {
        f.printf("%s\t\n", sheetCell(phase.name).c_str());
        int first = row + 1;
        for (const PartInfo& part : phase.parts) {
            f.printf("\t%s\t", sheetCell(part.name).c_str());
            f.printf("%s\n", decimalHours(part.PlannedTime, decimalComma).c_str());
        }
        int last = row + static_cast<int>(phase.parts.size());
        f.printf("\t\t\t=SUMMA(C%d:C%d)\n", first, last);
        row = last + 2;
    }
    std::string total;
    for (const Word& w : words)
        if (w.id == 11) total = w.text;
    f.printf("\n%s\t", total.c_str());
    f.printf("\t\t=SUMMA(D4:D%d)\n", row);
}

int saveOfferCalculation(const std::string& folder, const std::string& userName, const ProjectInfo& project,
                         const WordList& words, bool decimalComma) {
    if (folder.empty() || !isPlainFileName(userName)) return 1;
    // Readable for the web server that serves the export folder.
    FileWriter file;
    if (!file.open(folder + userName + ".xls", 0644)) return 1;
    writeOfferCalculation(file, project, words, decimalComma);
    if (file.commit()) return 0;
    logFileFailure(__FILE__, __LINE__, file);
    return 2;
}
