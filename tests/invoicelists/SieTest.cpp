// The accounting file writer: field quoting, series, object lists, amounts,
// code page and the file it leaves behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "Sie.h"

namespace fs = std::filesystem;

TEST(Sie, FieldsSeriesObjectsAndAmounts) {
    EXPECT_EQ(sieQuoted("Berg \"AB\" C:\\x\ty"), "\"Berg \\\"AB\\\" C:\\\\x y\"");
    struct {
        const char* in;
        const char* out;
    } series[] = {{"", "\"\""}, {" ", "\"\""}, {"A", "A"}, {"A B", "\"A B\""}, {"A\"", "\"A\\\"\""}};
    for (const auto& c : series) EXPECT_EQ(sieSeries(c.in), c.out) << c.in;
    EXPECT_EQ(sieObjectList({}), "{}");
    EXPECT_EQ(sieObjectList({{kSieDimResultUnit, "100"}}), "{ \"1\" \"100\"}");
    EXPECT_EQ(sieObjectList({{kSieDimProject, "12"}}), "{ \"6\" \"12\" }");
    EXPECT_EQ(sieObjectList({{kSieDimResultUnit, "R\"1"}, {kSieDimProject, "12"}}), "{ \"1\" \"R\\\"1\" \"6\" \"12\" }");
    struct {
        long long cents;
        const char* text;
    } amounts[] = {{0, "0.00"}, {5, "0.05"}, {-37, "-0.37"}, {125000, "1250.00"}, {-2533, "-25.33"}};
    for (const auto& c : amounts) EXPECT_EQ(sieAmount(c.cents), c.text);
    // Windows-1252 letters in code page 437; a sign 437 lacks as its stand-in.
    EXPECT_EQ(sieCodePage("\xC5\xC4\xD6\xE5\xE4\xF6\xE9\x80 a"), "\x8F\x8E\x99\x86\x84\x94\x82""EUR a");
}

// No character of the code page is lost as '?': 437's own signs are kept,
// the others stand in readably, and a stand-in quote is escaped.
TEST(Sie, CharactersOutside437StandIn) {
    struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"\xD8rsted & M\xFCller", "Orsted & M\x81ller"}, {"\xF8", "o"},          {"a\x96" "b\x97" "c", "a-b-c"},
        {"\x92\x91", "''"},                               {"\x93x\x94", "\"x\""}, {"\x85", "..."},
        {"\x8C\x9C\xC6\xDF", "OE" "oe" "\x92\xE1"},     {"\xA9\xAE\x99", "(C)(R)TM"},
    };
    for (const auto& c : cases) EXPECT_EQ(sieCodePage(c.in), c.out) << c.in;
    EXPECT_EQ(sieCodePage(sieQuoted("\x93Hamn\x94 \x96 1")), "\"\\\"Hamn\\\" - 1\"");
    EXPECT_EQ(sieSeries("A\x94"), "\"A\\\"\"");
    for (int b = 0x80; b <= 0xFF; ++b) {
        std::string in(1, static_cast<char>(b));
        bool undefined = b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D || b == 0xBF;  // and the '¿'
        std::string out = sieCodePage(in);
        EXPECT_FALSE(out.empty()) << b;
        if (!undefined) {
            EXPECT_EQ(out.find('?'), std::string::npos) << b;
        }
    }
}

TEST(Sie, FileIsCompleteOnlyAfterCommit) {
    fs::path dir = fs::temp_directory_path() / ("sie_test_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    auto read = [](const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    };
    {
        std::ofstream(dir / "out.si") << "old";
        SieHead head{"PROG", "2.1", "20260102", "boss", "", "\xC5nge AB", {{1, "Resultatenhet"}}};
        SieWriter w;
        ASSERT_TRUE(w.open(dir.string(), "out.si", head));
        w.beginVoucher(" ", 3, "20260101", "V");
        w.transaction("1510", {}, 100, "t");
        w.transaction("3011", {{kSieDimProject, "7"}}, 0, "zero is left out");
        w.transaction("3011", {{kSieDimProject, "7"}}, -100, "");
        EXPECT_EQ(read(dir / "out.si"), "old");  // the old file until commit
        ASSERT_TRUE(w.commit());
    }
    EXPECT_EQ(read(dir / "out.si"), "#FLAGGA 0\r\n#PROGRAM PROG 2.1\r\n#FORMAT PC8\r\n#GEN 20260102 \"boss\"\r\n"
                                    "#SIETYP 4\r\n#FNAMN \"\x8Fnge AB\"\r\n#DIM 1 \"Resultatenhet\"\r\n"
                                    "#VER \"\" 3 20260101 \"V\" \"\"\r\n{\r\n#TRANS 1510 {} 1.00 \"\" \"t\"\r\n"
                                    "#TRANS 3011 { \"6\" \"7\" } -1.00 \"\" \"\"\r\n}\r\n");
    {
        // An abandoned writer leaves neither its temporary file nor a change.
        SieWriter w;
        ASSERT_TRUE(w.open(dir.string(), "out.si", SieHead{}));
    }
    int files = 0;
    for (const auto& e : fs::directory_iterator(dir)) files += e.is_regular_file();
    EXPECT_EQ(files, 1);
    SieWriter bad;
    EXPECT_FALSE(bad.open((dir / "missing").string(), "out.si", SieHead{}));
    fs::remove_all(dir);
}
