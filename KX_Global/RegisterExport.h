// The spreadsheet export of the registers (users, customers, suppliers): the
// file EXCELPATH + the logged-in UserName + ".xls"; a heading line of the
// program's words, each followed by a TAB, ended by two line feeds; one line
// per record, each value followed by a TAB; contact persons under their
// owner, indented by two TABs below a heading indented by one. The file is
// written whole or not at all: it replaces the previous one only at finish().
#pragma once
#include <string>
#include <string_view>

#include "FileWriter.h"

class RegisterExport {
public:
    RegisterExport() = default;
    ~RegisterExport();  // an unfinished file is removed
    RegisterExport(const RegisterExport&) = delete;
    RegisterExport& operator=(const RegisterExport&) = delete;

    // Opens the file for writing; false when it cannot be made or the user
    // name is not one plain file name.
    bool open();
    // A word of the program and a TAB.
    void word(unsigned id);
    // Ends the heading line: two line feeds.
    void endHeading();
    // TABs that indent a contact heading (1) or a contact line (2).
    void indent(int tabs);
    // A typed value as one cell (appendSheetCell) and a TAB.
    void value(std::string_view text);
    void number(int value);
    void endLine();
    // Puts the file in place; false when anything failed (logged; the
    // previous file stays).
    bool finish();

private:
    FileWriter file_;
    std::string line_;
};

// The export file's name without extension as it goes into a link: the
// logged-in UserName, percent-encoded and quoted for the page.
std::string exportLinkName();
