// The line protocol the planner and invoicing applets read: an answer is a
// block "$new$", its lines, "$end$"; an error is "$error$", one line of text,
// "$end$". Lines are fields a tab, carriage return or line feed would break,
// so every text goes out through protocolField(); the framing is written
// here and nowhere else.
//
//   protocolBegin();
//   protocolLine(name);
//   protocolLine(std::to_string(number));
//   protocolEnd();
//   ...
//   protocolError(getWord(kRefusalWord));
#pragma once
#include <string_view>

// "$new$": an answer block begins.
void protocolBegin();
// One line of the block: the text with its line breaks and tabs made blanks.
void protocolLine(std::string_view text);
// "$end$": the block, or the error, ends.
void protocolEnd();
// "$error$", the text as one line, "$end$".
void protocolError(std::string_view text);
// "$error$" and the text as one line, the block left open for the caller's
// further lines (the invoicing applet's "no such invoice" answer ends there).
void protocolErrorOpen(std::string_view text);
