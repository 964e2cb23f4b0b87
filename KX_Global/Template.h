// Page templates: the marker syntax <%Name:arg%> (or <"Name:arg">), the shared
// filler, and the text helpers used by pages.
#pragma once
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Html.h"

// A program's markers: name -> printer (the argument after ':' or "").
using MarkerPrinter = std::function<void(std::string_view arg)>;
using MarkerTable = std::vector<std::pair<std::string, MarkerPrinter>>;

// Fills MALLPATH + fileName from the file while reading it. The filler itself
// prints Tagg:<n>, FrameSet, Target_Main, Target_Upper, Target_Nav,
// Frame_Main and Frame_Upper; other names are looked up in markers (a name in
// neither prints nothing). A missing file, or a name that is not one plain
// file name, prints the H5 line (path quoted); returns false.
bool fillTemplate(const std::string& fileName, const MarkerTable& markers);
// Prints a program's own line for a missing file, given the name shown.
using MissingLine = std::function<void(std::string_view shown)>;
// The same for a full path (templates outside MALLPATH, e.g. HELPDIR); a
// missing file prints missing's line when one is given.
bool fillTemplatePath(const std::string& path, const MarkerTable& markers, const MissingLine& missing = {});
// Prints the missing-template line "<H5>Filen <path> kunde inte \xF6ppnas</H5>",
// or missing's line when one is given.
void printMissingTemplate(const std::string& path, const MissingLine& missing = {});
// Reads MALLPATH + fileName whole (the H5 line and false when missing).
bool loadTemplate(const std::string& fileName, std::string& buffer);
// The same, printing nothing when it is missing.
bool readTemplate(const std::string& fileName, std::string& buffer);
// The word number of a Tagg marker argument, 0 when it is not one.
unsigned wordNumber(std::string_view arg);
// Fills an in-memory template (a sub-template loaded once, filled per row).
void fillTemplateText(std::string_view text, const MarkerTable& markers);
// An in-memory template split once into what fillTemplateText reads from
// it: plain runs and markers (views into text), in order, for pages that
// fill one sub-template for many rows.
struct TemplatePiece {
    bool marker = false;
    std::string_view text;       // a plain run
    std::string_view name, arg;  // a marker's name and argument
};
std::vector<TemplatePiece> splitTemplateText(std::string_view text);
// Prints a marker the filler itself knows (Tagg:<n> and the frame names);
// false, and nothing printed, for any other name.
bool printSharedMarker(std::string_view name, std::string_view arg);

// A message of the request (a refusal or a failure, as markup) that the next
// page filled from a file prints right after its opening <body> tag, or at
// its end when it has none; printed once. The request flow clears it.
void setPageNotice(const Html& html);
void clearPageNotice();

// Quoting: the result can never start markup nor end a script string.
std::string htmlQuote(std::string_view text);      // " ' & < > as entities
std::string htmlQuoteLong(std::string_view text);
std::string scriptQuote(std::string_view text);    // \ ' " escaped, line ends as \n, "<" as "\x3C"
std::string urlEncode(std::string_view text);      // all but letters, digits and -_.~ as %XX
// A text that must stay one field of a line protocol: TABs and line ends
// become blanks.
std::string protocolField(std::string_view text);
// Appends text as htmlQuote / protocolField give it.
void appendHtml(std::string& out, std::string_view text);
void appendProtocolField(std::string& out, std::string_view text);
// Prints text quoted for a page / a script string.
void printHtml(std::string_view text);
void printScript(std::string_view text);
// Prints a user's text quoted for the page with each line feed as "<br>\n";
// after its limit-th character "..." is printed and printing stops.
void printTextLines(std::string_view text, size_t limit);

std::string& truncateText(std::string& text, int n);  // n below 3 counts as 3
std::string& replaceChar(std::string& text, char from, char to);
std::string formatThousands(double value);
// A money figure for the page: "&nbsp;" (0 or more) or "-" (negative), then
// the absolute value rounded to a whole number (0.5 up) in groups of three
// separated by "&nbsp;". -0.4 gives "-0".
std::string formatGroupedNumber(double value);
void printGroupedNumber(double value);
int randomInt(int low, int high);
void printRandomText();

// The export file that printWordTab and the export variants write to while
// a report or register export is being made (its owner holds the writer).
class FileWriter;
FileWriter*& exportFile();
