// How a write tells the user what was wrong with its request: the
// program's error word, then each field concerned and what is wrong with it
// ("Could not save: VAT (%): is not a valid number"), in the user's language;
// and what the user typed, to show it again on the refused page.
#pragma once
#include <map>
#include <string>
#include <string_view>

#include "FormRead.h"

// Shared words of the faults.
inline constexpr unsigned kWordFieldMissing = 40031;
inline constexpr unsigned kWordFieldMalformed = 40032;
inline constexpr unsigned kWordFieldOutOfRange = 40033;
// "Not found": a row the request names does not exist.
inline constexpr unsigned kWordNotFound = 40034;

// A field's label: a word of the program (or a shared one) by form name.
using FieldLabels = std::map<std::string, unsigned, std::less<>>;

// The plain text: the error word, then "label: what" for each fault.
std::string formFaultText(const FormCheck& check, unsigned errorWord, const FieldLabels& labels = {});
// The same as an error paragraph of the page.
void printFormFaults(const FormCheck& check, unsigned errorWord, const FieldLabels& labels = {});

// Whether the request holds the field at all.
bool isFormFieldSent(std::string_view field);
// The value of a field as typed, without control characters (line breaks
// kept where multiLine), at most width bytes long ("" when not sent).
std::string typedFormText(std::string_view field, size_t width, bool multiLine = false);
