// The TrueType font of chart images and the text form FreeType reads.
//
// A font name ("arial") is looked up as the chart library's own search would:
// in each folder of GDFONTPATH (separated by ':'), else in "../font" beside
// the program's working folder, as NAME.ttf and then NAME. The site lays out
// that folder; the library's built-in default folders are never used.
#pragma once
#include <string>
#include <string_view>

// The folders searched, in order.
std::string chartFontPath();
// The font file of name, or "" when none of the folders holds it (texts are
// then left out of the image).
std::string findChartFont(std::string_view name);
// A Windows-1252 text as UTF-8 for the text renderer, with '&' written as a
// character reference so that no text can form one.
std::string chartText(std::string_view windows1252);
