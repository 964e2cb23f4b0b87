// Decimals in the export files as the user's language writes them.
#pragma once
#include <string>
#include <string_view>

// True when language writes a decimal comma (Swedish).
bool decimalCommaFor(std::string_view language);
// True when the session user's language writes a decimal comma.
bool sessionDecimalComma();
// text with its decimal point made a comma when decimalComma.
std::string decimalText(std::string text, bool decimalComma);
// Hours with two decimals: "7.50", or "7,50" with decimalComma.
std::string decimalHours(int minutes, bool decimalComma);
