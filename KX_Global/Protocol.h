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
#include <string>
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

class ProtocolRow;

// Lines made by ProtocolRow and written later at once (an answer that is
// either whole or an error): nothing else adds to them.
class ProtocolLines {
public:
    bool empty() const { return text_.empty(); }
    void reserve(size_t size) { text_.reserve(size); }
    size_t size() const { return text_.size(); }

private:
    friend class ProtocolRow;
    friend void protocolWrite(const ProtocolLines& lines);
    std::string text_;
};
// Writes the lines to the answer.
void protocolWrite(const ProtocolLines& lines);

// One line of fields that a separator parts (the report builder's rows and
// headings): every field goes through protocolField; end() writes the line,
// cut to maxLength bytes where given, and its line feed.
//
//   ProtocolRow row(sep);
//   row.field(name).number(count).amount(total);
//   row.end();
class ProtocolRow {
public:
    explicit ProtocolRow(std::string_view separator) : separator_(separator) {}
    // A row that end() adds to into instead of writing it.
    ProtocolRow(std::string_view separator, ProtocolLines& into) : separator_(separator), into_(&into) {}
    ProtocolRow& field(std::string_view text);
    ProtocolRow& number(long long n);
    // The amount with two decimals.
    ProtocolRow& amount(double value);
    // An empty field (a NULL value).
    ProtocolRow& empty() { return field({}); }
    void end(size_t maxLength = std::string::npos);

private:
    void next();
    std::string_view separator_;
    ProtocolLines* into_ = nullptr;
    std::string line_;
    bool first_ = true;
};
