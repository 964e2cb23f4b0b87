// The SQL formatter, strict dates, the search condition and array values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Db.h"
#include "Sql.h"

TEST(SqlFormatter, QuotesEveryTextAndFormatsNumbers) {
    Sql q = sqlf("SELECT * FROM KX_Users WHERE UserName = ? AND User_Role = ? AND CostPerHour > ?",
                 std::string("x' OR ''='"), 3, 12.5);
    EXPECT_EQ(q.text(), "SELECT * FROM KX_Users WHERE UserName = 'x'' OR ''''=''' AND User_Role = 3 AND CostPerHour > 12.5");
    Sql more = sqlf(" AND ProjectID IN (?)", sqlJoinNumbers(std::vector<int>{1, 2, 3}));
    q += more;
    EXPECT_NE(q.text().find("IN (1,2,3)"), std::string::npos);
    EXPECT_EQ(sqlf("?", sqlJoinNumbers(std::vector<int>{})).text(), "NULL");
    EXPECT_EQ(sqlf("? ?", "a\\b", std::string_view("c'")).text(), "'a\\b' 'c'''");
}

TEST(SqlFormatter, DatesAreStrict) {
    struct Case { std::string in, out; };
    const Case cases[] = {
        {"2002-01-15", "'2002-01-15'"},
        {"2002-01-15 10:30:00", "'2002-01-15 10:30:00'"},
        {"2024-02-29", "'2024-02-29'"},
        {"2023-02-29", "NULL"},
        {"2002-13-01", "NULL"},
        {"2002-1-15", "NULL"},
        {"2002-01-15' OR '1'='1", "NULL"},
        {"2002-01-15 24:00:00", "NULL"},
        {"2002-01-15T10:30:00", "NULL"},
        {"", "NULL"},
        // Years from 1753 on, four digits wide.
        {"0405-10-02", "NULL"},
        {"1752-12-31", "NULL"},
        {"1753-01-01", "'1753-01-01'"},
    };
    for (const auto& c : cases) EXPECT_EQ(sqlf("?", sqlDate(c.in)).text(), c.out) << c.in;
}

// A text holding NUL is never shortened into a literal that says less than
// the checks saw: the statement is marked and never runs.
TEST(SqlFormatter, TextWithNulIsRefused) {
    Sql q = sqlf("SELECT 1 FROM ELQ_Users WHERE UserName = ?", std::string("admin\0' OR 1=1 --", 17));
    EXPECT_FALSE(q.valid());
    EXPECT_NE(q.text(), "SELECT 1 FROM ELQ_Users WHERE UserName = 'admin'");  // never shortened
    Sql ok = sqlf("SELECT ?", "admin");
    EXPECT_TRUE(ok.valid());
    ok += q;
    EXPECT_FALSE(ok.valid());
}

TEST(SqlFormatter, SecretsAreMaskedInTheLogText) {
    Sql q = sqlf("UPDATE ELQ_Users SET PassWord = ? WHERE UserName = ?", SqlSecret{"$6$salt$hash"}, "anna");
    EXPECT_EQ(q.text(), "UPDATE ELQ_Users SET PassWord = '$6$salt$hash' WHERE UserName = 'anna'");
    EXPECT_EQ(q.logText(), "UPDATE ELQ_Users SET PassWord = '***' WHERE UserName = 'anna'");
}

TEST(SqlFormatter, IdentifiersOnlyFromPlainNames) {
    EXPECT_EQ(sqlf("SELECT ? FROM ELQ_MultiLingua", sqlIdent("SE")).text(), "SELECT SE FROM ELQ_MultiLingua");
    EXPECT_THROW(sqlIdent("EN; DROP TABLE x"), std::invalid_argument);
    EXPECT_THROW(sqlIdent(""), std::invalid_argument);
    EXPECT_THROW(sqlIdent("1a"), std::invalid_argument);
    EXPECT_TRUE(isSqlIdentifier("a.UserName"));
}

// Both sides are folded (the letters test runs the search with å, ä and ö);
// the search text stays one quoted literal.
TEST(SqlFormatter, ContainsFoldsAndQuotesTheSearchText) {
    EXPECT_EQ(sqlContains(sqlIdent("a.UserName"), "o'b").text(), "kx_fold(a.UserName) LIKE kx_fold('%o''b%')");
    EXPECT_EQ(sqlStartsWith(sqlIdent("a.Project_Title"), "o'b").text(),
              "kx_fold(a.Project_Title) LIKE kx_fold('o''b%')");
}

// The LIKE wildcards and the escape character of a search text match
// themselves; every other character passes as it is.
TEST(SqlFormatter, LikePatternsTakeEveryCharacterAsItself) {
    struct Case {
        const char* text;
        const char* pattern;
    } cases[] = {
        {"", ""},
        {"%", "\\%"},
        {"%%", "\\%\\%"},
        {"_", "\\_"},
        {"\\", "\\\\"},
        {"a\\", "a\\\\"},  // a trailing escape would escape the closing '%'
        {"50% a_b \\n", "50\\% a\\_b \\\\n"},
        {"[x]*?^$.|'", "[x]*?^$.|'"},
        {"\xD6rebro", "\xD6rebro"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(sqlLikeLiteral(c.text), c.pattern);
    }
    EXPECT_EQ(sqlContains(sqlIdent("a.UserName"), "a_%\\").text(), "kx_fold(a.UserName) LIKE kx_fold('%a\\_\\%\\\\%')");
    EXPECT_EQ(sqlStartsWith(sqlIdent("a.Project_Title"), "5_%").text(),
              "kx_fold(a.Project_Title) LIKE kx_fold('5\\_\\%%')");
}

// Array values as the database writes them: plain and quoted elements,
// escapes, NULL against the text "NULL", empty texts, a lower bound other
// than 1; numbers read in place or through the quoted form.
TEST(ArrayText, ElementsAsWritten) {
    struct Case {
        const char* text;
        std::vector<std::string> elements;  // "<null>" for NULL
    } cases[] = {
        {"", {}},
        {"{}", {}},
        {"{1,-2,30}", {"1", "-2", "30"}},
        {"{NULL,\"NULL\",\"\"}", {"<null>", "NULL", ""}},
        {"{\"a b\",\"x,{y}\",\"q\\\"t\\\\s\"}", {"a b", "x,{y}", "q\"t\\s"}},
        {"{plain,\"tab\there\"}", {"plain", "tab\there"}},
        {"[0:1]={7,8}", {"7", "8"}},
    };
    for (const Case& c : cases) {
        ArrayText a(c.text);
        std::vector<std::string> got;
        std::string_view e;
        bool null = false;
        while (a.next(e, null)) got.push_back(null ? "<null>" : std::string(e));
        EXPECT_EQ(got, c.elements) << c.text;
    }
    ArrayText numbers("{12,NULL,\"7\",-3,4.5}");
    std::vector<long long> got;
    for (long long v = 0; numbers.nextInteger(v, -1);) got.push_back(v);
    EXPECT_EQ(got, (std::vector<long long>{12, -1, 7, -3, 4}));
}
