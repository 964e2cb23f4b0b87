// The field values of numbered requests.
#include <gtest/gtest.h>

#include "Actions.h"

TEST(CodeText, PrintsTheNumberAsTheFormSendsIt) {
    const struct {
        int code;
        std::string_view text;
    } cases[] = {{0, "0"}, {1, "1"}, {9, "9"}, {10, "10"}, {19, "19"}, {22, "22"}, {90, "90"}, {99, "99"}};
    for (const auto& c : cases) EXPECT_EQ(codeText(c.code), c.text) << c.code;
}

static_assert(codeText(7) == "7" && codeText(21) == "21");
