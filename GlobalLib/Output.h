// Buffered page output on standard output. Every page, header and protocol
// line of a program goes through here; runCgi flushes at the end.
#pragma once
#include <string>
#include <string_view>
#include <type_traits>

// The page doors. A program writes page text only as Html (outHtml, or
// outWrite(const Html&) from Html.h), as a literal written in its source, or
// as numbers through outPrintf: a runtime string never reaches them (it does
// not compile). The runtime's own raw writer (headers, the line protocol,
// the template engine) is outRaw in OutputRaw.h, which programs do not
// include; a download's bytes go through outFileBody (Download.h).

// A string literal of the source (the only plain text outWrite takes).
struct Literal {
    std::string_view text;
    template <size_t N>
    consteval Literal(const char (&s)[N]) : text(s, N - 1) {}
};
// A character literal of the source.
struct LiteralChar {
    char c;
    consteval LiteralChar(char ch) : c(ch) {}
};

void outWrite(Literal text);
void outChar(LiteralChar c);

namespace outdetail {
// What a printf conversion takes: 'i' an int-sized integer, 'l' a
// long-sized one, 'd' a double; 0 where the format is not numbers only.
consteval bool numberConversions(const char* s, char* kinds, size_t& n) {
    n = 0;
    for (; *s; ++s) {
        if (*s != '%') continue;
        ++s;
        if (*s == '%') continue;
        while (*s == '-' || *s == '+' || *s == ' ' || *s == '#' || *s == '0') ++s;
        while (*s >= '0' && *s <= '9') ++s;
        if (*s == '.') {
            ++s;
            while (*s >= '0' && *s <= '9') ++s;
        }
        char kind = 'i';
        if (*s == 'l' && s[1] == 'l') kind = 'l', s += 2;
        else if (*s == 'l' || *s == 'z') kind = 'l', ++s;
        switch (*s) {
            case 'd': case 'i': case 'u': case 'x': case 'X': case 'o': break;
            case 'f': case 'F': case 'e': case 'E': case 'g': case 'G':
                if (kind != 'i') return false;
                kind = 'd';
                break;
            default: return false;  // %s, %c, %n, %p, '*' widths: not numbers
        }
        if (n == 16) return false;
        kinds[n++] = kind;
    }
    return true;
}
template <class T>
consteval char numberKind() {
    using U = std::remove_cvref_t<T>;
    if constexpr (std::is_same_v<U, char> || std::is_same_v<U, signed char> ||
                  std::is_same_v<U, unsigned char> || std::is_same_v<U, char8_t>)
        return 0;
    else if constexpr (std::is_floating_point_v<U> && !std::is_same_v<U, long double>)
        return 'd';
    else if constexpr (std::is_integral_v<U> && sizeof(U) <= sizeof(int))
        return 'i';
    else if constexpr (std::is_integral_v<U> && sizeof(U) == sizeof(long))
        return 'l';
    else
        return 0;
}
}  // namespace outdetail

// A literal printf format whose conversions are numbers only (d i u x o f e
// g, with l/ll/z), each matching its argument's type: checked at compile
// time, so no text (%s, %c) can enter a page through it.
template <class... Args>
struct NumberFormatString {
    const char* text;
    template <size_t N>
    consteval NumberFormatString(const char (&s)[N]) : text(s) {
        char kinds[16] = {};
        size_t n = 0;
        if (!outdetail::numberConversions(s, kinds, n)) throw "outPrintf: the format takes numbers only";
        if (n != sizeof...(Args)) throw "outPrintf: conversion count differs from the argument count";
        const char args[] = {outdetail::numberKind<Args>()..., 0};
        for (size_t i = 0; i < n; ++i)
            if (args[i] != kinds[i]) throw "outPrintf: an argument does not match its conversion";
    }
};
template <class... Args>
using NumberFormat = NumberFormatString<std::type_identity_t<Args>...>;

void outNumbers(const char* format, ...);
// printf-style numbers into the page.
template <class... Args>
void outPrintf(NumberFormat<Args...> format, Args... args) {
    outNumbers(format.text, args...);
}

// Sends what is buffered now (the rest of the answer follows without a
// length: progress pages).
void outFlush();
// Sends the rest of the answer at its end: an answer held whole gets its
// Content-Length header (unless the program wrote one), so a client sees an
// answer cut short as cut.
void outFinish();
// Test support: take what has been written and not yet flushed.
std::string outTakeBuffer();
// Test support: when on, output collects in memory and is never written to stdout.
void outCapture(bool on);
// Drops unflushed output and leaves capture mode (between two requests).
void outReset();
// Drops what the request has written but not sent, handing it to discarded
// when given. True when nothing of the request has reached the client yet,
// so that its answer can still be another one, headers and all.
bool outDiscard(std::string* discarded = nullptr);

// Formats like sprintf into a std::string.
std::string strPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
