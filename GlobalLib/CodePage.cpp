#include "CodePage.h"

#include <array>

namespace {
// Code points of 0x80-0x9F; 0 for the undefined bytes.
constexpr unsigned short kHigh[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};
}  // namespace

unsigned windows1252CodePoint(unsigned char c) { return c >= 0x80 && c < 0xA0 ? kHigh[c - 0x80] : c; }

void appendUtf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

namespace {
// Stand-ins of 0x80-0xFF, in the order of the code page.
constexpr const char* kStandIn[128] = {
    "EUR", "?",   "'",  "f",   "\"",  "...", "+",   "+",   "^",   "%o",  "S",  "<",   "OE", "?",   "Z",  "?",
    "?",   "'",   "'",  "\"",  "\"",  "*",   "-",   "-",   "~",   "TM",  "s",  ">",   "oe", "?",   "z",  "Y",
    " ",   "!",   "c",  "GBP", "$",   "YEN", "|",   "S",   "\"",  "(C)", "a",  "<<",  "-",  "-",   "(R)", "-",
    "o",   "+/-", "2",  "3",   "'",   "u",   "P",   ".",   ",",   "1",   "o",  ">>",  "1/4", "1/2", "3/4", "?",
    "A",   "A",   "A",  "A",   "A",   "A",   "AE",  "C",   "E",   "E",   "E",  "E",   "I",  "I",   "I",  "I",
    "D",   "N",   "O",  "O",   "O",   "O",   "O",   "x",   "O",   "U",   "U",  "U",   "U",  "Y",   "TH", "ss",
    "a",   "a",   "a",  "a",   "a",   "a",   "ae",  "c",   "e",   "e",   "e",  "e",   "i",  "i",   "i",  "i",
    "d",   "n",   "o",  "o",   "o",   "o",   "o",   "/",   "o",   "u",   "u",  "u",   "u",  "y",   "th", "y",
};
}  // namespace

std::string_view asciiStandIn(unsigned char c) {
    static constexpr std::array<char, 128> kAscii = [] {
        std::array<char, 128> a{};
        for (size_t i = 0; i < a.size(); ++i) a[i] = static_cast<char>(i);
        return a;
    }();
    if (c < 0x80) return std::string_view(&kAscii[c], 1);
    return kStandIn[c - 0x80];
}

namespace {
// The letters above 0x7F: Š Œ Ž š œ ž Ÿ and 0xC0-0xFF but × and ÷.
bool isHighLetter(unsigned char c) {
    if (c == 0x8A || c == 0x8C || c == 0x8E || c == 0x9A || c == 0x9C || c == 0x9E || c == 0x9F) return true;
    return c >= 0xC0 && c != 0xD7 && c != 0xF7;
}
}  // namespace

char searchFold(unsigned char c) {
    // A letter's stand-in starts with its base letter.
    if (isHighLetter(c)) c = static_cast<unsigned char>(asciiStandIn(c)[0]);
    if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
    return static_cast<char>(c);
}

std::string searchFold(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = searchFold(static_cast<unsigned char>(c));
    return out;
}

SearchFoldTable searchFoldTable() {
    SearchFoldTable table;
    for (int b = 1; b < 256; ++b) {
        const auto c = static_cast<unsigned char>(b);
        const char folded = searchFold(c);
        if (folded == static_cast<char>(c)) continue;
        table.from.push_back(static_cast<char>(c));
        table.to.push_back(folded);
    }
    return table;
}
