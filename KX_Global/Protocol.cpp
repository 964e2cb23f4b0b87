/*
 * Writes the line protocol's framing and lines to the answer through outWrite and outRaw.
 * ProtocolRow builds one separated line in line_; end() either writes it at once or appends it to
 * a ProtocolLines, which protocolWrite later sends whole.
 */
#include "Protocol.h"

#include <cstdio>

#include "Output.h"
#include "OutputRaw.h"
#include "Template.h"

void protocolBegin() { outWrite("$new$\n"); }

void protocolLine(std::string_view text) {
    outRaw(protocolField(text));
    outWrite("\n");
}

void protocolWrite(const ProtocolLines& lines) { outRaw(lines.text_); }

void protocolEnd() { outWrite("$end$\n"); }

void protocolErrorOpen(std::string_view text) {
    outWrite("$error$\n");
    protocolLine(text);
}

void protocolError(std::string_view text) {
    protocolErrorOpen(text);
    protocolEnd();
}

void ProtocolRow::next() {
    // The separator goes before every field but the first, so a row never starts or ends with one.
    if (!first_) line_ += separator_;
    first_ = false;
}

ProtocolRow& ProtocolRow::field(std::string_view text) {
    next();
    appendProtocolField(line_, text);
    return *this;
}

ProtocolRow& ProtocolRow::number(long long n) {
    next();
    line_ += std::to_string(n);
    return *this;
}

ProtocolRow& ProtocolRow::amount(double value) {
    next();
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", value);
    line_ += buf;
    return *this;
}

void ProtocolRow::end(size_t maxLength) {
    // The cut comes before the line feed is added, so a cut line still ends with one: "abcdef"
    // with maxLength 4 becomes "abcd\n".
    if (line_.size() > maxLength) line_.resize(maxLength);
    line_ += '\n';
    if (into_) into_->text_ += line_;
    else outRaw(line_);
    line_.clear();
    first_ = true;
}
