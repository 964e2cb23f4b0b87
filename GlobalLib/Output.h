// Buffered page output on standard output. Every page, header and protocol
// line of a program goes through here; runCgi flushes at the end.
#pragma once
#include <string>
#include <string_view>

// Appends text as it is (never interpreted as a format).
void outWrite(std::string_view text);
void outChar(char c);
// printf-style output; the format must be a literal (checked by the compiler).
void outPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void outFlush();
// Test support: take what has been written and not yet flushed.
std::string outTakeBuffer();
// Test support: when on, output collects in memory and is never written to stdout.
void outCapture(bool on);
// Drops unflushed output and leaves capture mode (between two requests).
void outReset();

// Formats like sprintf into a std::string.
std::string strPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
