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
