// The export file of a report page: EXCELPATH + the logged-in UserName + a
// suffix ("_report.xls"), written whole or not at all through a FileWriter.
// While open it is the exportFile() that printWordTab and exportPrintf write
// to. A page that links to the file holds its output until finish(): the
// link is printed only when the file is in place, else the shared word that
// says the file could not be written stands in its place.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "FileWriter.h"
#include "Html.h"

// The shared word: the file could not be written, the previous one was kept.
inline constexpr unsigned kWordFileNotWritten = 40035;

class ReportFile {
public:
    ReportFile() = default;
    ~ReportFile();  // an unfinished file is removed, a held page printed without its link
    ReportFile(const ReportFile&) = delete;
    ReportFile& operator=(const ReportFile&) = delete;

    // False when the folder is not set, the name is not one plain file name
    // or the file cannot be created.
    bool open(std::string_view suffix);
    // Holds the page printed from now on until finish().
    void holdPage();
    // Puts the file in place; false when that failed (the previous file
    // stays). A held page is printed then.
    bool finish();

private:
    friend void printReportLink(std::string_view suffix, std::string_view word);
    void release(bool written);

    FileWriter file_;
    bool holding_ = false;
    // The held page: the text before each link, and the link's word.
    std::vector<std::string> pieces_;
    std::vector<Html> links_;
};

// Prints '<a href="../excelfiles/NAME" target="_blank">WORD</a>' (word: a
// program word's number). While a report file holds the page, the link waits
// for the file and shows only when it was written.
void printReportLink(std::string_view suffix, std::string_view word);
// Writes to the open export file; nothing when none is open.
void exportPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A user's text as one cell (see appendSheetCell).
void exportText(std::string_view text);
// The file name as a page links to it: the UserName percent-encoded + suffix.
Html reportFileLink(std::string_view suffix);

// A text someone typed as one spreadsheet cell of a tab-separated export:
// TABs and line breaks become blanks, and a text that begins with '=', '+',
// '-', '@', a TAB or a CR gets a leading "'", so that spreadsheet programs
// show it as text and never run it as a formula. Numbers the program formats
// itself are written as they are, not through here.
void appendSheetCell(std::string& out, std::string_view text);
std::string sheetCell(std::string_view text);
