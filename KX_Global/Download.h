// The Content-Disposition header of a file that a program sends: the file's
// Windows-1252 name in the two forms browsers read, so that "Mötesprotokoll
// 1.txt" is saved under that name and never as "_1.txt".
#pragma once
#include <string>
#include <string_view>

// The header's value: the disposition ("attachment" or "inline"), then
// filename="..." with the name in plain ASCII (accented letters without
// their accents, every other character outside printable ASCII and every
// quote, backslash, '%' and control character as '_'), then
// filename*=UTF-8''... with the whole name converted from Windows-1252 to
// UTF-8 and percent-encoded (control characters as '_' here too). E.g.
//   attachment; filename="Motesprotokoll 1.txt"; filename*=UTF-8''M%C3%B6tesprotokoll%201.txt
std::string contentDisposition(std::string_view disposition, std::string_view fileName);

// A Windows-1252 text as UTF-8 (the five bytes the code page leaves
// undefined become the C1 code points of the same number, as browsers read
// them).
std::string windows1252ToUtf8(std::string_view text);

#include "FileBody.h"  // outFileBody: a download's bytes after its headers
