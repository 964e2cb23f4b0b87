// Unit tests of the template filler, the quoting and text helpers, the
// cookie search and the browser flags.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "OutputRaw.h"
#include "Html.h"
#include "KX_Global.h"

namespace {
std::string fill(std::string_view text, const MarkerTable& markers = {}) {
    outCapture(true);
    outTakeBuffer();
    fillTemplateText(text, markers);
    return outTakeBuffer();
}

// The same text as a template file: files are read a character at a time,
// texts a run at a time, and both must fill alike.
std::string fillFile(std::string_view text, const MarkerTable& markers = {}) {
    std::string path = (std::filesystem::temp_directory_path() / ("kxfill_" + std::to_string(getpid()))).string();
    std::ofstream(path, std::ios::binary) << text;
    outCapture(true);
    outTakeBuffer();
    fillTemplatePath(path, markers);
    std::filesystem::remove(path);
    return outTakeBuffer();
}

TEST(TemplateFiller, MarkerSyntax) {
    currentWords() = {{12, "Twelve"}, {40012, "Refused"}};
    chooseFrameNames("KX");
    MarkerTable markers = {{"Name", [](std::string_view arg) { outRaw("<" + std::string(arg) + ">"); }}};
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"a<b", "a<b"},
        {"<%Unknown%>x", "x"},
        {"<%Tagg:12%>", "Twelve"},
        {"<\"Tagg:12\">", "Twelve"},
        {"<%Tagg:12\">", "Twelve"},  // either quote closes
        {"<%Tagg:99%>|", "|"},         // a missing word prints nothing
        {"<%Tagg:x1%>|", "|"},
        {"<%Name:a:b%>", "<a:b>"},
        {"<%Name%>", "<>"},
        {"<%name%>", ""},  // case counts
        {"<%Target_Main%> <%Frame_Upper%> <%FrameSet%>", "main uppe. KX"},
        {"<html><%Tagg:40012%></html>", "<html>Refused</html>"},
        {"end<", "end<"},
        {"<%Tagg:12", ""},  // cut off inside a marker
        {"<%Name:x%", "<x>"},  // cut off before the '>'
        {"<%:x%>|<%%>|", "||"},
        {"<<%Name%>><", "<<%Name%>><"},  // the second '<' is taken as the first one's follower
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fill(c.in, markers), c.out) << c.in;
        EXPECT_EQ(fillFile(c.in, markers), c.out) << "file: " << c.in;
    }
    // Names over 99 characters match nothing.
    std::string longName(100, 'N');
    MarkerTable longTable = {{longName, [](std::string_view) { outWrite("long"); }}};
    EXPECT_EQ(fill("<%" + longName + "%>.", longTable), ".");
    EXPECT_EQ(fillFile("<%" + longName + "%>.", longTable), ".");
    currentWords().clear();
}

// A template split once prints, piece by piece, what the filler prints
// from the whole text: runs, markers with arguments, a '<' that opens
// none, a name past its limit, a marker that never closes.
TEST(TemplateFiller, SplitPiecesFillAsTheText) {
    currentWords() = {{12, "Twelve"}};
    chooseFrameNames("KX");
    MarkerTable markers = {{"Name", [](std::string_view arg) { outRaw("[" + std::string(arg) + "]"); }},
                           {"Quiet", nullptr}};
    const std::string longName(120, 'n');
    const std::string texts[] = {
        "",
        "plain text",
        "a<%Name:x%>b<\"Name\">c",
        "<<%Name%>< %Name%><%Tagg:12%><%Quiet:1%><%Other%>",
        "x<%" + longName + "%>y",
        "<%Target_Main%>|<%Name:z",
        "ends with <",
    };
    for (const std::string& text : texts) {
        outCapture(true);
        outTakeBuffer();
        for (const TemplatePiece& p : splitTemplateText(text)) {
            if (!p.marker) {
                outRaw(p.text);
                continue;
            }
            bool known = false;
            for (const auto& [name, printer] : markers) {
                if (name != p.name) continue;
                known = true;
                if (printer) printer(p.arg);
            }
            if (!known) printSharedMarker(p.name, p.arg);
        }
        const std::string pieces = outTakeBuffer();
        EXPECT_EQ(pieces, fill(text, markers)) << text;
    }
    outCapture(false);
    for (std::string_view t : {"", "plain", "<a href=\"x\">&'</a>", "tab\tline\nret\rend"}) {
        std::string html = "=", field = "=";
        appendHtml(html, t);
        appendProtocolField(field, t);
        EXPECT_EQ(html, "=" + htmlQuote(t));
        EXPECT_EQ(field, "=" + protocolField(t));
    }
}

TEST(TemplateFiller, PostedFrameSetCannotBreakOut) {
    // Safe in markup, in an attribute and inside a script string alike.
    chooseFrameNames("\"'<\\x");
    EXPECT_EQ(fill("<%FrameSet%>|<%Target_Main%>"), "\\&#34;\\&#39;\\x3C\\\\x|Page4");
    chooseFrameNames("KX");
}

TEST(TemplateFiller, NamesNeverLeaveTheTemplateFolder) {
    namespace fs = std::filesystem;
    fs::path old = fs::current_path();
    fs::path dir = fs::temp_directory_path() / ("kxtpl_" + std::to_string(getpid()));
    fs::create_directories(dir / "mall");
    std::ofstream(dir / "config.ini") << "MALLPATH " << (dir / "mall").string() << "/\n";
    std::ofstream(dir / "secret.htm") << "SECRET";
    std::ofstream(dir / "mall" / "page.htm") << "PAGE";
    fs::current_path(dir);
    configResetForTest();
    outCapture(true);
    outTakeBuffer();
    const std::string mall = (dir / "mall").string() + "/";
    struct Case {
        std::string name, out;
    } cases[] = {
        {"page.htm", "PAGE"},
        // The line names the file asked for, never the server's folders.
        {"../secret.htm", "<H5>Filen ../secret.htm kunde inte \xF6ppnas</H5>\n"},
        {"<b>.htm", "<H5>Filen &lt;b&gt;.htm kunde inte \xF6ppnas</H5>\n"},
    };
    for (const Case& c : cases) {
        fillTemplate(c.name, {});
        EXPECT_EQ(outTakeBuffer(), c.out) << c.name;
        std::string buffer;
        EXPECT_EQ(loadTemplate(c.name, buffer), c.name == "page.htm") << c.name;
        EXPECT_EQ(buffer.find("SECRET"), std::string::npos);
        outTakeBuffer();
    }
    outCapture(false);
    fs::current_path(old);
    fs::remove_all(dir);
    configResetForTest();
}

// A refusal or failure of the request shows inside the page: right after
// its <body ...> tag, or at its end without one; once; never in a
// sub-template filled from memory.
TEST(TemplateFiller, PageNoticeInsideThePage) {
    namespace fs = std::filesystem;
    fs::path old = fs::current_path();
    fs::path dir = fs::temp_directory_path() / ("kxnotice_" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "config.ini") << "MALLPATH " << dir.string() << "/\n";
    std::ofstream(dir / "page.htm") << "<html><BODY class=\"x\" onLoad=\"a(1>0)\"><%Rows%><body>b</body></html>";
    std::ofstream(dir / "frames.htm") << "<html><frameset></frameset></html>";
    fs::current_path(dir);
    configResetForTest();
    outCapture(true);
    outTakeBuffer();
    MarkerTable markers = {{"Rows", [](std::string_view) { fillTemplateText("<body>row</body>", {}); }}};
    setPageNotice(htmlf("<p>N</p>"));
    fillTemplate("page.htm", markers);
    EXPECT_EQ(outTakeBuffer(), "<html><BODY class=\"x\" onLoad=\"a(1>0)\"><p>N</p><body>row</body><body>b</body></html>");
    setPageNotice(htmlf("<p>N</p>"));
    fillTemplate("frames.htm", {});
    EXPECT_EQ(outTakeBuffer(), "<html><frameset></frameset></html><p>N</p>");
    fillTemplate("frames.htm", {});
    EXPECT_EQ(outTakeBuffer(), "<html><frameset></frameset></html>");
    outCapture(false);
    fs::current_path(old);
    fs::remove_all(dir);
    configResetForTest();
}

TEST(Quoting, HtmlAndScript) {
    EXPECT_EQ(htmlQuote("x\"y'z"), "x&#34;y&#39;z");
    EXPECT_EQ(htmlQuote("<b>&amp;"), "&lt;b&gt;&amp;amp;");
    EXPECT_EQ(htmlQuoteLong(std::string(70000, '<')).size(), 70000u * 4);
    EXPECT_EQ(scriptQuote("x'y\""), "x\\'y\\\"");
    EXPECT_EQ(scriptQuote("a\\'"), "a\\\\\\'");  // a backslash cannot eat the escape
    EXPECT_EQ(scriptQuote("l1\r\nl2"), "l1\\r\\nl2");
    // No "<" survives: neither "</script" nor "<!--" can end or hide the script.
    EXPECT_EQ(scriptQuote("</script><b>"), "\\x3C/script>\\x3Cb>");
    EXPECT_EQ(scriptQuote("<!--x"), "\\x3C!--x");
}

TEST(TextHelpers, TruncateReplaceThousands) {
    std::string s = "Projektplanering";
    EXPECT_EQ(truncateText(s, 10), "Projekt...");
    std::string ten = "0123456789";
    EXPECT_EQ(truncateText(ten, 10), "0123456789");
    std::string tiny = "abcdef";
    EXPECT_EQ(truncateText(tiny, 1), "...");
    std::string r = "a-b-c";
    EXPECT_EQ(replaceChar(r, '-', '+'), "a+b+c");
    EXPECT_EQ(formatThousands(1234567.891), "1 234 567.89");
    EXPECT_EQ(formatThousands(-1234.5), "-1 234.50");
    EXPECT_EQ(formatThousands(-123), "-123.00");
    EXPECT_EQ(formatThousands(999), "999.00");
    EXPECT_EQ(formatThousands(100000), "100 000.00");
    for (int i = 0; i < 200; ++i) {
        int v = randomInt(3, 5);
        ASSERT_TRUE(v >= 3 && v <= 5);
    }
    outCapture(true);
    outTakeBuffer();
    printRandomText();
    std::string text = outTakeBuffer();
    ASSERT_EQ(text.size(), 10u);
    for (char c : text) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)));
}

// getSessionId reads SessionIDName from config.ini in the working folder.
class CookieTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("kxcookie_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir_);
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
    }
    void TearDown() override {
        std::filesystem::current_path(old_);
        std::filesystem::remove_all(dir_);
        cgiEnv().HTTP_COOKIE.clear();
    }
    void config(const std::string& text) { std::ofstream(dir_ / "config.ini") << text; }
    std::filesystem::path dir_, old_;
};

TEST_F(CookieTest, FindsTheNamedCookie) {
    struct Case {
        const char* config;
        const char* cookie;
        int found;
        const char* key;
    } cases[] = {
        {"", "SessionID=abc; Other=1", 1, "abc"},
        {"", "Other=1;SessionID=abc", 1, "abc"},
        // Names match at cookie boundaries only.
        {"", "SSessionID=abc", 0, ""},
        {"", "a=SessionID=x; SessionID=abc", 1, "abc"},
        {"", "Other=1;  SessionID=abc", 1, "abc"},
        {"", "SessionID= a b ", 1, " a b "},
        {"", "SessionID=", 1, ""},
        {"", "Session=abc", 0, ""},
        {"", "", 0, ""},
        {"SessionIDName SID2\n", "SessionID=abc", 0, ""},
        {"SessionIDName SID2\n", "SessionID=abc; SID2=def", 1, "def"},
        {"SessionIDName \n", "SessionID=abc", 1, "abc"},
    };
    for (const Case& c : cases) {
        config(c.config);
        cgiEnv().HTTP_COOKIE = c.cookie;
        std::string key;
        EXPECT_EQ(getSessionId(key), c.found) << c.cookie;
        if (c.found) {
            EXPECT_EQ(key, c.key) << c.cookie;
        }
    }
}

TEST(Browser, FlagsFromUserAgent) {
    struct Case {
        const char* agent;
        bool win, nt, mac, linux, ie, ie5, ns, ns6;
    } cases[] = {
        {"Mozilla/4.0 (compatible; MSIE 5.5; Windows NT 5.0)", 1, 1, 0, 0, 1, 1, 0, 0},
        {"Mozilla/4.0 (compatible; MSIE 6.0; Windows 98)", 1, 0, 0, 0, 1, 0, 0, 0},
        {"Mozilla/5.0 (Macintosh) Netscape6/6.2", 0, 0, 1, 0, 0, 0, 1, 1},
        {"Mozilla/5.0 (X11; Linux x86_64)", 0, 0, 0, 1, 0, 0, 1, 0},
        {"", 0, 0, 0, 0, 0, 0, 1, 0},
    };
    for (const Case& c : cases) {
        cgiEnv().HTTP_USER_AGENT = c.agent;
        detectBrowser();
        const BrowserFlags& b = browserFlags();
        EXPECT_EQ(std::vector<bool>({b.windows, b.windowsNT, b.macintosh, b.linux, b.internetExplorer,
                                     b.internetExplorer5, b.netscape, b.netscape6}),
                  std::vector<bool>({c.win, c.nt, c.mac, c.linux, c.ie, c.ie5, c.ns, c.ns6}))
            << c.agent;
    }
    EXPECT_EQ(styleSheetName(), "OVS_StyleSheet.css");
}
}  // namespace

TEST(Quoting, HtmlFormatterEscapesEveryText) {
    const std::string name = "<script>'x'&\"y\"</script>";
    Html cell = htmlf("<td class=\"?\">?</td>", "a\"b", name);
    EXPECT_EQ(cell.text(), "<td class=\"a&#34;b\">&lt;script&gt;&#39;x&#39;&amp;&#34;y&#34;&lt;/script&gt;</td>");
    // Numbers as numbers; Html values as markup, not escaped twice.
    Html row = htmlf("<tr id=\"r?\">?<td>?</td></tr>", 7, cell, 2.5);
    EXPECT_EQ(row.text(), "<tr id=\"r7\">" + cell.text() + "<td>2.50</td></tr>");
    // A plain string becomes markup only through the named call.
    EXPECT_EQ(trustedHtml("<b>").text(), "<b>");
    // "??" is a question mark of the markup, as in a link's query.
    EXPECT_EQ(htmlf("<a href=\"x.exe??a=?&amp;b=1\">?</a>??", 5, "<i>").text(),
              "<a href=\"x.exe?a=5&amp;b=1\">&lt;i&gt;</a>?");
    static_assert(!std::is_constructible_v<Html, std::string>);
}
