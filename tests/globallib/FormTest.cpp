// Url-encoded parsing and the form readers.
#include <gtest/gtest.h>

#include "Cgi.h"

namespace {
void parse(const std::string& body) {
    cgiResetForTest();
    initHexTable();
    ASSERT_EQ(parseFormInput(body.data(), body.size()), 0);
}

std::vector<std::pair<std::string, std::string>> pairs() {
    std::vector<std::pair<std::string, std::string>> r;
    for (const auto& e : formEntries()) r.emplace_back(e.name, e.value);
    return r;
}
}  // namespace

TEST(FormParsing, SplitsNamesAndValues) {
    using P = std::vector<std::pair<std::string, std::string>>;
    struct Case { std::string body; P expected; };
    const Case cases[] = {
        {"a=1&b=&c", P{{"a", "1"}, {"b", ""}}},
        {"x=1&flag&y=2", P{{"x", "1"}, {"flag&y", "2"}}},
        {"=5", P{{"", "5"}}},
        {"a=%41%4a%6a", P{{"a", "AJj"}}},
        {"a=%4", P{{"a", ""}}},
        {"a+b=c+d", P{{"a b", "c d"}}},
        {"a=%G1", P{{"a", "\x01"}}},
        {"a=x%00y", P{{"a", std::string("x\0y", 3)}}},
        {"", P{}},
    };
    for (const auto& c : cases) {
        parse(c.body);
        EXPECT_EQ(pairs(), c.expected) << c.body;
    }
}

TEST(FormReaders, TextFoldsLineEndsAndReportsTruncation) {
    struct Case { std::string raw; int size; std::string text; int result; };
    const Case cases[] = {
        {"ab\r\n\r\ncd", 10, "ab\n\ncd", FORM_OK},
        {"ab\r\n\r\ncd", 3, "ab", FORM_TRUNCATED},
        {"ab\r\n", 3, "ab", FORM_TRUNCATED},
        {"a\n\r\nb", 10, "a\n\nb", FORM_OK},
        {"a\r\r\nb", 10, "a\n\nb", FORM_OK},
        {"", 10, "", FORM_EMPTY},
        // Bytes Windows-1252 leaves undefined never reach a stored text.
        {"a\x81\x8D\x8F\x90\x9D\xE5", 10, "a?????\xE5", FORM_OK},
    };
    for (const auto& c : cases) {
        cgiResetForTest();
        formEntries().push_back(FormEntry{"T", c.raw, "", "", 0});
        std::string out = "junk";
        EXPECT_EQ(getFormString("T", out, c.size), c.result) << c.raw;
        EXPECT_EQ(out, c.text) << c.raw;
    }
    std::string out = "junk";
    EXPECT_EQ(getFormString("missing", out, 10), FORM_MISSING);
    EXPECT_EQ(out, "");
}

TEST(FormReaders, RepeatedNamesAndCase) {
    parse("UserName=anna&username=x&UserName=bob%0D%0A");
    std::string v;
    EXPECT_EQ(getFormString("UserName", v, 16), FORM_OK);
    EXPECT_EQ(v, "anna");
    std::vector<std::string> all;
    EXPECT_EQ(getFormStringMultiple("UserName", all), FORM_OK);
    EXPECT_EQ(all, (std::vector<std::string>{"anna", "bob\n"}));
    EXPECT_EQ(getFormStringMultiple("Nobody", all), FORM_MISSING);
    EXPECT_TRUE(all.empty());
    const FormEntry* e = findFirstEntry("UserName");
    ASSERT_NE(e, nullptr);
    e = findNextEntry();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->value, "bob\r\n");
    EXPECT_EQ(findNextEntry(), nullptr);
    EXPECT_EQ(checkFormField("username"), FORM_OK);
    EXPECT_EQ(checkFormField("USERNAME"), FORM_MISSING);
    parse("L=%81x&L=y%9D");
    EXPECT_EQ(getFormStringMultiple("L", all), FORM_OK);
    EXPECT_EQ(all, (std::vector<std::string>{"?x", "y?"}));
}

TEST(FormHelpers, Compare) {
    EXPECT_EQ(equalsNoCase("POST", "post"), 1);
    EXPECT_EQ(equalsNoCase("posts", "post"), 0);
    EXPECT_EQ(equalsNoCase("\xC5", "\xE5"), 0);  // only ASCII letters fold
}
