// The spreadsheet export of the registers (users, customers, suppliers): the
// file EXCELPATH + the logged-in UserName + ".xls"; a heading line of the
// program's words, each followed by a TAB, ended by two line feeds; one line
// per record, each value followed by a TAB; contact persons under their
// owner, indented by two TABs below a heading indented by one.
#pragma once
#include <string>
#include <string_view>

class RegisterExport {
public:
    RegisterExport() = default;
    ~RegisterExport();
    RegisterExport(const RegisterExport&) = delete;
    RegisterExport& operator=(const RegisterExport&) = delete;

    // Opens the file for writing; false when it cannot be opened or the user
    // name is not one plain file name.
    bool open();
    // A word of the program and a TAB.
    void word(unsigned id);
    // Ends the heading line: two line feeds.
    void endHeading();
    // TABs that indent a contact heading (1) or a contact line (2).
    void indent(int tabs);
    // A value and a TAB; tabs and line breaks inside it become blanks.
    void value(std::string_view text);
    void number(int value);
    void endLine();
};

// The export file's name without extension as it goes into a link: the
// logged-in UserName, percent-encoded and quoted for the page.
std::string exportLinkName();
