// The dialect texts of the report builder's statements, and the dictionary's
// own invariants.
#include <gtest/gtest.h>

#include "DataBrowser.h"

using namespace browser;

TEST(DataBrowserDialect, ListTexts) {
    EXPECT_EQ(projectText(SqlDialect::Oracle, "a.", false),
              "CONCAT( CONCAT( TO_CHAR(a.ProjectID), ' - ' ), a.Project_Title )");
    EXPECT_EQ(projectText(SqlDialect::Oracle, "", true), "CONCAT( CONCAT( TO_CHAR(ProjectID), '-' ), Project_Title )");
    EXPECT_EQ(projectText(SqlDialect::PostgreSQL, "a.", false),
              "TRIM( leading ' ' from TO_CHAR(a.ProjectID, '999999999') ) || ' - ' || a.Project_Title");
    EXPECT_EQ(projectText(SqlDialect::SqlServer, "", true), "LTRIM( STR(ProjectID) ) + ' - ' + Project_Title");
    EXPECT_EQ(userText(SqlDialect::Oracle, "a."), "CONCAT( CONCAT( a.User_LName, ', ' ), a.User_FName )");
    EXPECT_EQ(userText(SqlDialect::Access, ""), "User_LName + ', ' + User_FName");
    EXPECT_EQ(numberText(SqlDialect::Oracle, "a.", "InvoiceNumber"), "CONCAT( a.NumberPrefix, TO_CHAR( a.InvoiceNumber ) )");
    EXPECT_EQ(numberText(SqlDialect::PostgreSQL, "", "InvoiceBaseNumber"),
              "NumberPrefix || TRIM(leading ' ' from TO_CHAR(InvoiceBaseNumber,'999999999'))");
    EXPECT_EQ(numberText(SqlDialect::Other, "a.", "InvoiceBaseNumber"), "a.NumberPrefix + a.InvoiceBaseNumber");
}

TEST(DataBrowserDialect, ColumnForms) {
    struct Case {
        int table, column;
        SqlDialect dialect;
        const char* expr;
    };
    const Case cases[] = {
        {0, 10, SqlDialect::Oracle, "CONCAT( CONCAT( TO_CHAR(p.ProjectID), ' - ' ), p.Project_Title )"},
        {0, 10, SqlDialect::PostgreSQL,
         "TRIM(Leading ' ' from TO_CHAR(p.ProjectID,'999999999')) || ' - ' || p.Project_Title"},
        {0, 10, SqlDialect::SqlServer, "LTRIM(STR(p.ProjectID)+' - '+p.Project_Title)"},
        {4, 24, SqlDialect::Oracle, "CONCAT( CONCAT( l.User_LName , ', ' ), l.User_FName )"},
        {5, 24, SqlDialect::PostgreSQL, "m.User_LName || ', ' || m.User_FName"},
        {5, 24, SqlDialect::Access, "m.User_LName + ', ' + m.User_FName"},
        {9, 10, SqlDialect::Oracle, "sum(t.RegTime)"},
        {10, 17, SqlDialect::PostgreSQL, "sum(t.Price*t.Quantity)"},
        {13, 6, SqlDialect::PostgreSQL, "ih.PriceType"},
    };
    for (const Case& k : cases) EXPECT_EQ(columnExpression(k.table, k.column, k.dialect), k.expr) << k.table << "/" << k.column;
}

TEST(DataBrowserDialect, DictionaryShape) {
    ASSERT_EQ(dictionary().size(), 15u);
    const size_t highest[] = {24, 5, 2, 13, 24, 24, 12, 12, 2, 15, 17, 2, 23, 24, 9};
    for (size_t t = 0; t < 15; ++t) {
        const Table& table = dictionary()[t];
        EXPECT_EQ(static_cast<size_t>(table.columns.back().no), highest[t]) << t;
        for (size_t i = 1; i < table.columns.size(); ++i) EXPECT_LT(table.columns[i - 1].no, table.columns[i].no);
    }
    for (int gap : {1, 18, 20}) {
        EXPECT_EQ(findColumn(4, gap), nullptr);
        EXPECT_EQ(findColumn(5, gap), nullptr);
    }
    EXPECT_EQ(findColumn(-1, 0), nullptr);
    EXPECT_EQ(findColumn(0, 25), nullptr);
    EXPECT_EQ(cp1252("Användernamn"), "Anv\xE4ndernamn");
}
