// KX_Quotation: a project's structure as an offer page, and on request as a
// spreadsheet text of planned hours with sum formulas.
#pragma once
#include <string>

#include "FileWriter.h"
#include "Loaders.h"
#include "Words.h"

// Writes the offer calculation rows of project (phases with parts loaded).
// decimalComma: the user's hours are written with a comma.
void writeOfferCalculation(FileWriter& file, const ProjectInfo& project, const WordList& words, bool decimalComma);

// Writes the offer calculation into folder + userName + ".xls", whole or not
// at all: 0 written; 1 the path is not usable; 2 a write failed (logged; the
// previous file stays).
int saveOfferCalculation(const std::string& folder, const std::string& userName, const ProjectInfo& project,
                         const WordList& words, bool decimalComma);
