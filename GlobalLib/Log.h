// The SQL error log (LOGDIR + "KX_sqllog.log") and the plain log
// (LOGDIR + "logfile.log"). A log that cannot be written drops its line at
// the cost of one failed open and is reported once to stderr.
#pragma once
#include <string>
#include <string_view>

// The names written into SQL error log entries (set by the session check).
void setLogUserNames(std::string_view firstName, std::string_view lastName);

// 1 written, 0 the log could not be opened. Reads the driver's last error itself.
int logSqlError(std::string_view sourcePath, int line, std::string statement);
// How many statements have failed in this process (each failure is logged
// once): a write compares it before and after its statements to tell a
// failed save from one that had nothing to change.
unsigned long sqlFailureCount();
// Replaces every line feed and tab by a blank, in place.
void flattenText(std::string& text);
// Appends ticks, time and the formatted message; the number of bytes appended.
// A file given by its plain name is in the log folder (LOGDIR).
int writeLog(const char* file, const char* format, ...);
// 1 when something was written.
int logLine(const char* file, std::string_view sourcePath, int line, std::string_view text);

// The file part of a source path (after its last '\' or '/').
std::string_view sourceFileName(std::string_view path);
