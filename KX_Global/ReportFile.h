// The export file of a report page: EXCELPATH + the logged-in UserName + a
// suffix ("_report.xls"). It is written under a temporary name in the same
// folder and renamed over the old file only when complete, so a reader never
// sees half a file. While open it is the exportFile() that printWordTab and
// exportPrintf write to.
#pragma once
#include <string>
#include <string_view>

class ReportFile {
public:
    ReportFile() = default;
    ~ReportFile();  // an unfinished file is removed
    ReportFile(const ReportFile&) = delete;
    ReportFile& operator=(const ReportFile&) = delete;

    // False when the folder is not set, the name is not one plain file name
    // or the file cannot be created.
    bool open(std::string_view suffix);
    // Closes the file and puts it in place; false when that failed.
    bool finish();

private:
    std::string path_, temp_;
};

// Writes to the open export file; nothing when none is open.
void exportPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A user's text as one cell: TABs and line breaks become blanks.
void exportText(std::string_view text);
// The file name as a page links to it: the UserName percent-encoded + suffix.
std::string reportFileLink(std::string_view suffix);
