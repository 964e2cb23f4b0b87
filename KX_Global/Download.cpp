// The Content-Disposition header of a sent file, and Windows-1252 to UTF-8.
#include "Download.h"

#include "CodePage.h"

namespace {

// The letters 0xC0 to 0xFF without their accents ('_' for the signs and the
// letters that have no plain one).
const char kPlainLetters[] = "AAAAAAACEEEEIIII"
                             "DNOOOOO_OUUUUY_s"
                             "aaaaaaaceeeeiiii"
                             "dnooooo_ouuuuy_y";

bool isControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

char plainAscii(unsigned char c) {
    if (isControl(c) || c == '"' || c == '\\' || c == '%') return '_';
    if (c < 0x80) return static_cast<char>(c);
    if (c >= 0xC0) return kPlainLetters[c - 0xC0];
    switch (c) {
        case 0x83: return 'f';
        case 0x8A: return 'S';
        case 0x8C: return 'O';
        case 0x8E: return 'Z';
        case 0x9A: return 's';
        case 0x9C: return 'o';
        case 0x9E: return 'z';
        case 0x9F: return 'Y';
        default: return '_';
    }
}

// RFC 8187 attr-char: the bytes that stand as they are in filename*.
bool isAttrChar(unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    switch (c) {
        case '!': case '#': case '$': case '&': case '+': case '-': case '.': case '^': case '_': case '`':
        case '|': case '~':
            return true;
        default:
            return false;
    }
}

}  // namespace

std::string windows1252ToUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    for (char ch : text) {
        unsigned char c = static_cast<unsigned char>(ch);
        unsigned cp = windows1252CodePoint(c);
        appendUtf8(out, cp ? cp : c);  // an undefined byte as the C1 code point of its number
    }
    return out;
}

std::string contentDisposition(std::string_view disposition, std::string_view fileName) {
    std::string plain, name;
    for (char c : fileName) {
        plain.push_back(plainAscii(static_cast<unsigned char>(c)));
        name.push_back(isControl(static_cast<unsigned char>(c)) ? '_' : c);
    }
    static const char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    for (char ch : windows1252ToUtf8(name)) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (isAttrChar(c)) {
            encoded.push_back(ch);
        } else {
            encoded.push_back('%');
            encoded.push_back(kHex[c >> 4]);
            encoded.push_back(kHex[c & 0xF]);
        }
    }
    return std::string(disposition) + "; filename=\"" + plain + "\"; filename*=UTF-8''" + encoded;
}
