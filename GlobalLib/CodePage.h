// The code page of the database and the pages (Windows-1252) and UTF-8.
#pragma once
#include <string>
#include <string_view>

// The Unicode code point of a Windows-1252 byte; 0 for the five bytes the
// code page leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D).
unsigned windows1252CodePoint(unsigned char c);
// Whether c is one of those five: stored as typed, such a byte breaks every
// reader that converts the text.
inline bool isUndefinedInWindows1252(unsigned char c) { return windows1252CodePoint(c) == 0 && c != 0; }
// Appends a code point below 0x10000 as UTF-8.
void appendUtf8(std::string& out, unsigned codePoint);
// A readable stand-in in printable ASCII for a byte 0x80-0xFF ("O" for Ø,
// "-" for the en dash, "EUR" for the euro sign), for files whose code page
// lacks the character; the byte itself below 0x80. The undefined bytes
// read as "?", as the form readers store them.
std::string_view asciiStandIn(unsigned char c);
// A byte as searches compare it: a letter as its base letter in lower case
// (Ø, ö, ô -> o; Å, ä, æ -> a; ß -> s), A-Z in lower case, anything else as it
// is. The database's kx_fold (db/schema.sql) folds the same; a test holds
// the two equal.
char searchFold(unsigned char c);
std::string searchFold(std::string_view text);
// searchFold as a table for a page's script: the bytes it changes, and at
// the same places what each becomes.
struct SearchFoldTable {
    std::string from, to;
};
SearchFoldTable searchFoldTable();
