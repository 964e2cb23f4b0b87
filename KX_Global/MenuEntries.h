// Menu pages without the entries the user may not use. A menu template marks
// an entry's right by a marker inside the entry (a class or word marker such
// as <%ClassRights_Reports3%>); the program says which marker names stand for
// a right the user lacks. Such an entry is left out whole: its table row
// (bullet and link) or, outside a row, its link (a tab), so no empty bullet
// or tab is shown.
#pragma once
#include <functional>
#include <string>
#include <string_view>

#include "Template.h"

// Whether the user lacks the right that a marker name stands for.
using LacksRight = std::function<bool(std::string_view markerName)>;

// The template text without every "<tr ...>...</tr>" that holds a marker
// whose right the user lacks, and then without every "<a ...>...</a>" that
// still holds one. Everything else stays as it is.
std::string withoutLackingEntries(std::string_view text, const LacksRight& lacks);

// Fills the menu template MALLPATH + fileName without those entries (a
// missing file prints the missing-template line; false).
bool fillMenuTemplate(const std::string& fileName, const MarkerTable& markers, const LacksRight& lacks);
