// KX_Quotation: a project's structure as an offer page, and on request as a
// spreadsheet text of planned hours with sum formulas.
#pragma once
#include <cstdio>
#include <string>

#include "Loaders.h"
#include "Words.h"

// Writes the offer calculation rows of project (phases with parts loaded).
// decimalComma: the user's hours are written with a comma.
void writeOfferCalculation(std::FILE* file, const ProjectInfo& project, const WordList& words, bool decimalComma);

// Writes the offer calculation into folder + userName + ".xls": under a
// temporary name first, then renamed into place. False when the path is
// not usable or a write failed (nothing replaced then).
bool saveOfferCalculation(const std::string& folder, const std::string& userName, const ProjectInfo& project,
                          const WordList& words, bool decimalComma);

// A name as one spreadsheet cell: TAB and line ends become blanks, and a
// leading character that starts a formula gets an apostrophe before it.
std::string cellText(std::string_view name);
