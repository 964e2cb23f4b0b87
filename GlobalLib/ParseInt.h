// A whole text as a decimal int.
#pragma once
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

// True when text is a decimal integer that fits an int (an optional sign,
// digits, nothing else); out is set only then.
inline bool parseInt(const std::string& text, int& out) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    if (*end != '\0' || errno != 0 || v < INT_MIN || v > INT_MAX) return false;
    out = static_cast<int>(v);
    return true;
}
