// Money figures in groups of three: rounding, signs and the 64-bit range.
#include <gtest/gtest.h>

#include "Template.h"

// Halves round away from zero (-0.5 gives -1), and the sign is kept even when the result rounds to
// zero (-0.4 gives -0). Rounding happens before grouping, so 999.5 gains a group.
TEST(GroupedNumber, RoundsHalfUpGroupsAndKeepsTheSign) {
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {0, "&nbsp;0"},
        {0.49, "&nbsp;0"},
        {0.5, "&nbsp;1"},
        {-0.4, "-0"},
        {-0.5, "-1"},
        {999.4, "&nbsp;999"},
        {999.5, "&nbsp;1&nbsp;000"},
        {1234567.5, "&nbsp;1&nbsp;234&nbsp;568"},
        {-25000, "-25&nbsp;000"},
        {1000001, "&nbsp;1&nbsp;000&nbsp;001"},
        {5e12, "&nbsp;5&nbsp;000&nbsp;000&nbsp;000&nbsp;000"},
    };
    // The streamed value names the failing case in the test output.
    for (const Case& c : cases) EXPECT_EQ(formatGroupedNumber(c.value), c.text) << c.value;
}
