#include "Protocol.h"

#include "Output.h"
#include "Template.h"

void protocolBegin() { outWrite("$new$\n"); }

void protocolLine(std::string_view text) {
    outWrite(protocolField(text));
    outWrite("\n");
}

void protocolEnd() { outWrite("$end$\n"); }

void protocolErrorOpen(std::string_view text) {
    outWrite("$error$\n");
    protocolLine(text);
}

void protocolError(std::string_view text) {
    protocolErrorOpen(text);
    protocolEnd();
}
