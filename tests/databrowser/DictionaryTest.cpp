// The texts of the report builder's statements, and the dictionary's own
// invariants.
#include <gtest/gtest.h>

#include "DataBrowser.h"

using namespace browser;

TEST(DataBrowserDictionary, ListTexts) {
    EXPECT_EQ(projectText("a."), "TRIM( leading ' ' from TO_CHAR(a.ProjectID, '999999999') ) || ' - ' || a.Project_Title");
    EXPECT_EQ(projectText(""), "TRIM( leading ' ' from TO_CHAR(ProjectID, '999999999') ) || ' - ' || Project_Title");
    EXPECT_EQ(userText("a."), "a.User_LName || ', ' || a.User_FName");
    EXPECT_EQ(numberText("", "InvoiceBaseNumber"),
              "NumberPrefix || TRIM(leading ' ' from TO_CHAR(InvoiceBaseNumber,'999999999'))");
    EXPECT_EQ(numberText("a.", "InvoiceNumber"), "a.NumberPrefix || TRIM(leading ' ' from TO_CHAR(a.InvoiceNumber,'999999999'))");
}

TEST(DataBrowserDictionary, ColumnForms) {
    struct Case {
        int table, column;
        const char* expr;
    };
    const Case cases[] = {
        {0, 10, "TRIM(Leading ' ' from TO_CHAR(p.ProjectID,'999999999')) || ' - ' || p.Project_Title"},
        {4, 24, "l.User_LName || ', ' || l.User_FName"},
        {5, 24, "m.User_LName || ', ' || m.User_FName"},
        {9, 10, "sum(t.RegTime)"},
        {10, 17, "sum(t.Price*t.Quantity)"},
        {13, 6, "ih.PriceType"},
        {4, 1, "NULL"},  // a gap in the numbering
    };
    for (const Case& k : cases) EXPECT_EQ(columnExpression(k.table, k.column), k.expr) << k.table << "/" << k.column;
}

TEST(DataBrowserDictionary, DictionaryShape) {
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
