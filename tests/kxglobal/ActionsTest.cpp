// The field values of numbered requests (codeText is evaluated while
// compiling, so its cases are checked there).
#include "Actions.h"

static_assert(codeText(0) == "0" && codeText(1) == "1" && codeText(9) == "9");
static_assert(codeText(10) == "10" && codeText(19) == "19" && codeText(22) == "22");
static_assert(codeText(90) == "90" && codeText(99) == "99");
