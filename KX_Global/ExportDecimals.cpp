/*
 * Writes export decimals in the user's language: only "SE" turns every '.' into ','. decimalHours
 * formats minutes as decimal hours first, so 90 gives "1.50" or "1,50".
 */
#include "ExportDecimals.h"

#include "Dates.h"
#include "Session.h"

bool decimalCommaFor(std::string_view language) { return language == "SE"; }

bool sessionDecimalComma() { return decimalCommaFor(sessionUser().Language); }

std::string decimalText(std::string text, bool decimalComma) {
    if (decimalComma)
        for (char& c : text)
            if (c == '.') c = ',';
    return text;
}

std::string decimalHours(int minutes, bool decimalComma) {
    return decimalText(formatTimeValue(minutes, 0), decimalComma);
}
