// The strict form readers: absent, malformed, out of range and good values,
// and a check that collects every fault of a request.
#include <gtest/gtest.h>

#include "Cgi.h"
#include "FormRead.h"

namespace {
using S = FieldState;

void parseBody(const std::string& body) {
    cgiResetForTest();
    initHexTable();
    ASSERT_EQ(parseFormInput(body.data(), body.size()), 0);
}
}  // namespace

TEST(FormRead, WholeNumbers) {
    struct Case { const char* text; S state; long long value; } cases[] = {
        {"42", S::Good, 42},        {" -7 ", S::Good, -7},      {"+3", S::Good, 3},
        {"", S::Absent, 0},         {"  ", S::Absent, 0},       {"abc", S::Malformed, 0},
        {"1'", S::Malformed, 0},    {"0x10", S::Malformed, 0},  {"1e3", S::Malformed, 0},
        {"12.5", S::Malformed, 0},  {"-", S::Malformed, 0},     {"1 000", S::Malformed, 0},
        {"1001", S::OutOfRange, 0}, {"-1", S::OutOfRange, 0},   {"99999999999999999999", S::OutOfRange, 0},
        {"1000", S::Good, 1000},    {"0", S::Good, 0},
    };
    for (const Case& c : cases) {
        long long v = -99;
        EXPECT_EQ(parseWhole(c.text, 0 - (c.value < 0 ? 10 : 0), 1000, v), c.state) << c.text;
        if (c.state == S::Good) { EXPECT_EQ(v, c.value) << c.text; }
    }
    long long v = 0;
    EXPECT_EQ(parseWhole("-9223372036854775808", LLONG_MIN, LLONG_MAX, v), S::Good);
    EXPECT_EQ(v, LLONG_MIN);
    EXPECT_EQ(parseWhole("9223372036854775808", LLONG_MIN, LLONG_MAX, v), S::OutOfRange);
}

TEST(FormRead, Decimals) {
    struct Case { const char* text; S state; double value; } cases[] = {
        {"12,5", S::Good, 12.5},  {"12.5", S::Good, 12.5},  {"-0", S::Good, 0},      {".5", S::Good, 0.5},
        {"7,", S::Good, 7},       {"abc", S::Malformed, 0}, {"1e308", S::Malformed, 0}, {"inf", S::Malformed, 0},
        {"nan", S::Malformed, 0}, {"0x1p3", S::Malformed, 0}, {"1,2,3", S::Malformed, 0}, {"1.2.3", S::Malformed, 0},
        {",", S::Malformed, 0},   {"1.234", S::Malformed, 0}, {"100.01", S::OutOfRange, 0}, {"-25", S::OutOfRange, 0},
        {"9999999999999999999", S::OutOfRange, 0}, {"", S::Absent, 0},
    };
    for (const Case& c : cases) {
        double v = -99;
        EXPECT_EQ(parseDecimal(c.text, 0, 100, 2, v), c.state) << c.text;
        if (c.state == S::Good) { EXPECT_EQ(v, c.value) << c.text; }
    }
}

TEST(FormRead, DatesAndDurations) {
    std::string d;
    EXPECT_EQ(parseDate("2026-02-28", d), S::Good);
    for (const char* bad : {"2026-02-30", "2026-2-3", "2026-02-28'", "2026-02-28 10:00:00", "x"})
        EXPECT_EQ(parseDate(bad, d), S::Malformed) << bad;
    struct Case { const char* text; S state; int minutes; } cases[] = {
        {"8:00", S::Good, 480},     {"0:00", S::Good, 0},         {"24:00", S::Good, 1440}, {"7:30", S::Good, 450},
        {"7,5", S::Good, 450},      {"2", S::Good, 120},          {"0.25", S::Good, 15},    {"-4:00", S::OutOfRange, 0},
        {"-5:00", S::OutOfRange, 0}, {"99999", S::OutOfRange, 0}, {"24:01", S::OutOfRange, 0}, {"8:75", S::Malformed, 0},
        {"8:5", S::Malformed, 0},   {"1e3", S::Malformed, 0},     {"0x10", S::Malformed, 0}, {"abc", S::Malformed, 0},
        {"2147483647", S::OutOfRange, 0}, {"", S::Absent, 0},     {"+1", S::Malformed, 0},
    };
    for (const Case& c : cases) {
        int m = -1;
        EXPECT_EQ(parseDuration(c.text, 0, 1440, m), c.state) << c.text;
        if (c.state == S::Good) { EXPECT_EQ(m, c.minutes) << c.text; }
    }
}

TEST(FormRead, Texts) {
    std::string t;
    EXPECT_EQ(parseText("\xC5gren & S\xF6ner", 50, false, t), S::Good);
    EXPECT_EQ(t, "\xC5gren & S\xF6ner");
    EXPECT_EQ(parseText(std::string("a\0b", 3), 50, false, t), S::Malformed);
    EXPECT_EQ(parseText("a\nb", 50, false, t), S::Malformed);
    EXPECT_EQ(parseText("a\r\nb", 50, true, t), S::Good);
    EXPECT_EQ(t, "a\nb");
    EXPECT_EQ(parseText("a\r\n\r\nb\rc", 50, true, t), S::Good);
    EXPECT_EQ(t, "a\n\nb\nc");
    EXPECT_EQ(parseText("a\x81" "b", 50, false, t), S::Malformed);
    EXPECT_EQ(parseText("\x80 \x9f \xff", 50, false, t), S::Good);
    EXPECT_EQ(parseText(" ", 50, false, t), S::Absent);
    EXPECT_EQ(parseText("abcdef", 5, false, t), S::OutOfRange);
}

// A write sees every fault of its request at once; absent optional fields
// are no fault and read as "keep the stored value".
TEST(FormRead, CheckCollectsEveryFault) {
    parseBody("VAT=abc&Terms=-10&Name=+&Note=&Unit=X&Unit=Y&Days=30&Kind=b");
    FormCheck check;
    EXPECT_FALSE(check.decimal("VAT", 0, 100));
    EXPECT_FALSE(check.whole("Terms", 0, 365));
    EXPECT_FALSE(check.text("Name", 50));
    EXPECT_EQ(check.text("Note", 50, Need::Optional), std::string());
    EXPECT_FALSE(check.text("Unit", 9));
    EXPECT_FALSE(check.whole("Missing", 0, 9, Need::Optional));
    EXPECT_FALSE(check.date("When"));
    EXPECT_EQ(check.integer("Days", 0, 365), 30);
    EXPECT_EQ(check.choice("Kind", {"a", "b"}), "b");
    std::vector<std::pair<std::string, S>> got;
    for (const FieldFault& f : check.faults()) got.emplace_back(f.field, f.state);
    EXPECT_EQ(got, (std::vector<std::pair<std::string, S>>{{"VAT", S::Malformed},
                                                            {"Terms", S::OutOfRange},
                                                            {"Name", S::Absent},
                                                            {"Unit", S::Malformed},
                                                            {"When", S::Absent}}));
    EXPECT_EQ(check.first()->field, "VAT");
}
