// Unit tests of the download header (Windows-1252 names in both forms) and
// of the menu pages without the entries a user lacks the right to.
#include <gtest/gtest.h>

#include "Download.h"
#include "MenuEntries.h"

namespace {

TEST(Download, NameInAsciiAndInUtf8) {
    struct Case {
        std::string name, expected;
    } cases[] = {
        {"M\xF6tesprotokoll 1.txt",
         "attachment; filename=\"Motesprotokoll 1.txt\"; filename*=UTF-8''M%C3%B6tesprotokoll%201.txt"},
        {"plan.pdf", "attachment; filename=\"plan.pdf\"; filename*=UTF-8''plan.pdf"},
        // Quotes, backslashes, '%' and control characters never reach the
        // quoted form; the encoded form keeps all but control characters.
        {"a\"b\\c%d\te.txt", "attachment; filename=\"a_b_c_d_e.txt\"; filename*=UTF-8''a%22b%5Cc%25d_e.txt"},
        {"\xC5gren & S\xF6ner \x80 \xDF\xD7.xls",
         "attachment; filename=\"Agren & Soner _ s_.xls\"; filename*=UTF-8''%C3%85gren%20&%20S%C3%B6ner%20%E2%82%AC%20%C3%9F%C3%97.xls"},
    };
    for (const Case& c : cases) EXPECT_EQ(contentDisposition("attachment", c.name), c.expected) << c.name;
    EXPECT_EQ(contentDisposition("inline", "x.jpg"), "inline; filename=\"x.jpg\"; filename*=UTF-8''x.jpg");
}

TEST(Download, EveryWindows1252ByteToUtf8) {
    // The letters 0xC0-0xFF are U+00C0-U+00FF; 0x80-0x9F are the code
    // page's own signs; the undefined five keep their number.
    for (int b = 0xA0; b <= 0xFF; ++b) {
        std::string utf8 = windows1252ToUtf8(std::string(1, static_cast<char>(b)));
        ASSERT_EQ(utf8.size(), 2u) << b;
        EXPECT_EQ(((utf8[0] & 0x1F) << 6) | (utf8[1] & 0x3F), b);
    }
    EXPECT_EQ(windows1252ToUtf8("\x80\x8A\x9F\x81"), "\xE2\x82\xAC\xC5\xA0\xC5\xB8\xC2\x81");
    EXPECT_EQ(windows1252ToUtf8("plain"), "plain");
}

TEST(MenuEntries, RowsAndTabsWithALackingRightAreLeftOut) {
    LacksRight lacks = [](std::string_view name) { return name == "Lead" || name == "Admin"; };
    const std::string menu =
        "<p>\n<a class=\"menu1\" href=\"1\"><%Tagg:1%></a>\n<a class=\"menu1\" href=\"3\"><%Lead%></a>\n</p>\n"
        "<table>\n"
        "<tr><td><img src=\"b.gif\"></td><td class=\"menu3\"><a href=\"x\">&nbsp;<%Tagg:2%></a></td></tr>\n"
        "<TR><td><img src=\"b.gif\"></td><td<%Lead%>>\n<a<%Lead%> href=\"y\"><%Word%></a></td></TR>\r\n"
        "<tr><td colspan=\"2\"<%Admin:2%>>&nbsp;</td></tr>\n"
        "<tr><td><a class=\"menu2\" href=\"z\"><%Tagg:40%></a></td></tr>\n"
        "</table>\n";
    EXPECT_EQ(withoutLackingEntries(menu, lacks),
              "<p>\n<a class=\"menu1\" href=\"1\"><%Tagg:1%></a>\n</p>\n"
              "<table>\n"
              "<tr><td><img src=\"b.gif\"></td><td class=\"menu3\"><a href=\"x\">&nbsp;<%Tagg:2%></a></td></tr>\n"
              "<tr><td><a class=\"menu2\" href=\"z\"><%Tagg:40%></a></td></tr>\n"
              "</table>\n");
    // A user who lacks nothing sees the menu as it is, and so does a menu
    // without rights markers; an unclosed row is left as it is.
    EXPECT_EQ(withoutLackingEntries(menu, [](std::string_view) { return false; }), menu);
    EXPECT_EQ(withoutLackingEntries("<table><tr><td><%Lead%>", lacks), "<table><tr><td><%Lead%>");
    EXPECT_EQ(withoutLackingEntries("<trace><%Lead%></trace><abbr><%Lead%></abbr>", lacks),
              "<trace><%Lead%></trace><abbr><%Lead%></abbr>");
}

}  // namespace
