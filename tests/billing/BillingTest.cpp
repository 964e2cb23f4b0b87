// The invoicing back end through its protocol and pages: bases, the line
// dump, navigation, the grid save, status moves, invoices, booking, journal,
// annulment, write-off, number series under concurrency, rollback and rights.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <thread>

#include "BillingClient.h"
#include "HtmlForms.h"

using namespace kxtest;

namespace {

// Project 100 "Harbour" (customer 10, country group 0, led by lead, priced
// per part: 650, 649.9 and 700) and the fixed-price project 200 (customer
// 11, country group 1). Anna's time: one row per part of 100 with the time
// types of 50, 10 and 15 %, a non-debitable row, a row after the end date
// and a row of a user who does not exist; one extra on part 11.
const char* kFixture = R"SQL(
INSERT INTO ELQ_Users (UserName, User_FName, User_LName, Language, Active_Status) VALUES
 ('lead', 'Lena', 'Leader', 'EN', 1), ('anna', 'Anna', 'Berg', 'EN', 1), ('boss', 'Bo', 'Boss', 'EN', 1),
 ('mem', 'Mia', 'Member', 'EN', 1), ('pl2', 'Per', 'Lund', 'EN', 1);
INSERT INTO KX_Users (UserName, User_Role, Active_Status, PricePerHour) VALUES
 ('lead', 2, 1, 0), ('anna', 3, 1, 500), ('boss', 1, 1, 0), ('mem', 3, 1, 0), ('pl2', 2, 1, 0);
INSERT INTO KX_Customers (CustomerID, Company, Department, Address, Zipcode, City, Country, CountryGroup) VALUES
 (10, 'Acme AB', 'Purchasing', 'Dock 1', '111 11', 'Harbourtown', 'Sweden', 0),
 (11, 'Euro GmbH', 'Einkauf', 'Weg 2', '22222', 'Berlin', 'Germany', 1);
INSERT INTO KX_Customer_Contacts (CustomerID, ContactID, FName, LName) VALUES
 (10, 1, 'Carl', 'Contact'), (10, 2, 'Dora', 'Deal');
INSERT INTO KX_Phase (PhaseID, EN, SE) VALUES (1, 'Design', 'Design'), (2, 'Build', 'Bygg');
INSERT INTO KX_Part (PartID, PhaseID, EN, SE) VALUES (11, 1, 'Drawings', 'Ritningar'), (12, 1, 'Review', 'Granskning'),
 (21, 2, 'Concrete', 'Betong');
INSERT INTO KX_Project (ProjectID, Project_Title, ProjectLeader_UserName, State, CustomerID, DescLanguage, ResultUnit,
 OrderNumber, PriceType, PricePerHour, ContractPrice, RealPrice, NoOfPayments) VALUES
 (100, 'Harbour', 'lead', 2, 10, 'EN', '100', 'PO-7', 3, 0, 0, 0, NULL),
 (200, 'Fixed bridge', 'lead', 2, 11, 'EN', '100', '', 0, 0, 10000, 7000, 4);
INSERT INTO KX_ClientContacts (ProjectID, CustomerID, ContactID) VALUES (100, 10, 1), (100, 10, 2);
INSERT INTO KX_Project_Phase (ProjectID, PhaseID, Phase_Order) VALUES (100, 1, 1), (100, 2, 2), (200, 1, 1);
INSERT INTO KX_Project_Phase_Part (ProjectID, PhaseID, PartID, Part_Order, PricePerHour) VALUES
 (100, 1, 11, 1, 650), (100, 1, 12, 2, 649.9), (100, 2, 21, 3, 700), (200, 1, 11, 1, 0);
INSERT INTO KX_TimeTypes (TimeTypeID, EN, SE, OrderBy, IsDebitable, OnSalary, TypeNumber, CostPercent, CostPerHour,
 PricePercent, PricePerHour) VALUES (6, 'Ten', 'Tio', 7, 1, 1, 70, 100, 0, 10, 0),
 (7, 'Fifteen', 'Femton', 8, 1, 1, 80, 100, 0, 15, 0);
INSERT INTO NURV_TimeTable (UserName, RegDate, DayPos, RegTime, ProjectID, PhaseID, PartID, TimeTypeID, Comments,
 InvoiceStatus, InvoiceBaseNumber, InvoiceNumber) VALUES
 ('anna', '2026-03-02', 1, 90, 100, 1, 11, 1, 'Sketch', 0, 0, 0),
 ('anna', '2026-03-03', 1, 60, 100, 1, 12, 6, 'Check', 0, 0, 0),
 ('anna', '2026-03-04', 1, 60, 100, 2, 21, 7, 'Pour', 0, 0, 0),
 ('anna', '2026-03-05', 1, 120, 100, 1, 11, 2, 'Internal', 0, 0, 0),
 ('anna', '2026-04-02', 1, 60, 100, 1, 11, 0, 'Late', 0, 0, 0),
 ('ghost', '2026-03-06', 1, 60, 100, 1, 11, 0, 'Nobody', 0, 0, 0),
 ('anna', '2026-03-10', 1, 60, 200, 1, 11, 0, 'Bridge', 0, 0, 0);
INSERT INTO KX_ArticlesAndServices (ArtID, EN, SE, ArtGroup, ArtNumber, Account_Code, Unit, Art_Price, Art_Cost,
 DelivID, OnSalary, SalaryType) VALUES (5, 'Cable 5m', 'Kabel 5m', '', 'A5', '3999', 'pcs', 100, 50, 0, 0, 0);
INSERT INTO NURV_Extra (MKey, ProjectID, PhaseID, PartID, UserName, DelivID, ArtID, Article, Quantity, Unit, Price,
 Cost, RegDate, InvoiceStatus, InvoiceBaseNumber, InvoiceNumber) VALUES
 (1, 100, 1, 11, 'anna', 0, 5, 'Cable', 2, 'pcs', 100, 50, '2026-03-02', 0, 0, 0);
)SQL";

// A page that shows what the program filled in.
const char* kPage = "page|<%ERROR_MSG%>|<%INVOICE_NUMBER%>|<%INVOICE_STATUS%>|<%CUSTOMER_ID%>|<%JOURNAL_NUMBER%>\n";

const std::string kProtocolHeaders =
    "Content-type: text/plain; charset=windows-1252\nX-Content-Type-Options: nosniff\nCache-Control: no-store\n";

// A grid save's answer without the lines' stamp and base that end it.
std::string withoutLinesForm(const std::string& body) {
    return std::regex_replace(body, std::regex("\\$stamp\\$\n[0-9a-f]{32}\n\\$base\\$\n[^\n]*\n"), "");
}

std::string joinLines(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
}

Fields basePairs(int project, int customer, int priceType, int countryGroup,
                 const std::vector<std::pair<int, int>>& pairs, int preview = 0) {
    Fields f = {{"Project", std::to_string(project)},       {"Customer", std::to_string(customer)},
                {"PriceType", std::to_string(priceType)},   {"CountryGroup", std::to_string(countryGroup)},
                {"ResultUnit", "100"},                      {"ToDate", "2026-03-31"},
                {"Preview", std::to_string(preview)},       {"Template", "page.htm"}};
    for (auto [phase, part] : pairs) {
        f.push_back({"Phase", std::to_string(phase)});
        f.push_back({"Part", std::to_string(part)});
    }
    return f;
}

const std::vector<std::pair<int, int>> kAllParts = {{1, 11}, {1, 12}, {2, 21}};

class BillingTest : public ::testing::Test {
protected:
    BillingTest() : env("billing") {
        env.sql(kFixture);
        env.writeConfig({{"MALLPATH", env.path("tpl/")}});
        env.writeFile("tpl/page.htm", kPage);
        for (const char* fixed : {"InvoiceBaseArchive_main.htm", "InvoicebaseEdit_main.htm", "InvoiceMeny_main.htm",
                                  "InvoiceEdit_main.htm", "InvoiceBaseParts_main.htm", "InvoiceNew_main.htm",
                                  "InvoiceJournal_main.htm"})
            env.writeFile(std::string("tpl/") + fixed, std::string(fixed) + "|" + kPage);
        lead = env.login("lead", 2);
        boss = env.login("boss", 1);
    }

    // Builds a stored base of project 100 (all parts) as lead; its number.
    int buildBase(int project = 100, int customer = 10, int priceType = 3, int countryGroup = 0,
                  const std::vector<std::pair<int, int>>& pairs = kAllParts) {
        BillingAnswer a =
            BillingClient(env, lead).page(kCodeBuildBase, basePairs(project, customer, priceType, countryGroup, pairs));
        EXPECT_EQ(a.body.substr(0, 6), "page||") << a.body;
        return std::atoi(env.value("SELECT MAX(InvoiceBaseNumber) FROM KX_BillingBase_Header").c_str());
    }
    BillingAnswer setStatus(const std::string& cookie, int number, int from, int to) {
        return BillingClient(env, cookie).applet(kCodeStatus, {{"InvoiceNumber", std::to_string(number)},
                                                               {"InvoiceStatus", std::to_string(from)},
                                                               {"StatusNew", std::to_string(to)}});
    }
    // An invoice of the given bases (approved first); its number.
    int invoiceOf(const std::vector<int>& bases) {
        Fields f = {{"Template", "page.htm"}};
        for (int b : bases) {
            setStatus(lead, b, 1, 2);
            f.push_back({"Part", std::to_string(b)});
        }
        BillingAnswer a = BillingClient(env, lead).page(kCodeInvoiceFromBases, f);
        EXPECT_EQ(a.body.substr(0, 6), "page||") << a.body;
        return std::atoi(env.value("SELECT MAX(InvoiceNumber) FROM KX_Billing_Header").c_str());
    }
    std::string lineIds(const std::string& table, const std::string& column, int number) {
        return joinLines(env.rows("SELECT LineID FROM " + table + " WHERE " + column + " = " + std::to_string(number) +
                                  " ORDER BY LinePos, LineID"));
    }
    // Everything invoicing may write.
    std::string state() {
        return joinLines(env.rows(
            "SELECT 'info', LastBaseNumber, LastInvoiceNumber, LastJournalNumber FROM KX_BillingInfo UNION ALL "
            "SELECT 'base', InvoiceBaseNumber, InvoiceStatus, InvoiceNumber FROM KX_BillingBase_Header UNION ALL "
            "SELECT 'inv', InvoiceNumber, InvoiceStatus, JournalNumber FROM KX_Billing_Header UNION ALL "
            "SELECT 'bline', LineID, InvoiceStatus, LinePos FROM KX_BillingBase_Line UNION ALL "
            "SELECT 'iline', LineID, InvoiceStatus, LinePos FROM KX_Billing_Line UNION ALL "
            "SELECT 'time', DayPos, InvoiceStatus, InvoiceBaseNumber FROM NURV_TimeTable UNION ALL "
            "SELECT 'extra', MKey, InvoiceStatus, InvoiceBaseNumber FROM NURV_Extra UNION ALL "
            "SELECT 'proj', ProjectID, PriceType, CAST(RealPrice AS integer) FROM KX_Project UNION ALL "
            "SELECT 'cust', CustomerID, CountryGroup, 0 FROM KX_Customers ORDER BY 1, 2, 3, 4"));
    }

    TestEnv env;
    std::string lead, boss;
};

// The base of project 100 through the line dump, byte for byte: headings,
// subtotals, prices by time type (90 min at 650 and 50 % = 975, 649.9 and
// 10 % = 714, 700 and 15 % = 805), the article block and the sum line.
TEST_F(BillingTest, BaseDumpIsExact) {
    int base = buildBase();
    ASSERT_EQ(base, 1);
    BillingAnswer a = BillingClient(env, lead).applet(kCodeDumpLines, {{"InvoiceNumber", "1"}, {"InvoiceStatus", "1"}});
    EXPECT_EQ(a.result.headers(), kProtocolHeaders);
    std::vector<std::string> ids = env.rows("SELECT LineID FROM KX_BillingBase_Line WHERE InvoiceBaseNumber = 1 "
                                            "ORDER BY LinePos");
    const std::vector<std::string> rows = {
        "1\t1\t100\t-1\t-1\t\t0\t\t\tProject\tHarbour\t0.00\t0.00\t\t",
        "2\t2\t100\t1\t-1\t\t0\t\t\tPhase\tDesign\t0.00\t0.00\t\t",
        "3\t3\t100\t1\t11\t\t0\t\t\tPart\tDrawings\t0.00\t0.00\t\t",
        "4\t4\t100\t1\t11\tanna\t0\t100\t3011\tBerg, Anna\t2 Mar Sketch\t1.50\t975.00\t\t",
        "6\t7\t100\t1\t11\t\t0\t\t\tPart\tDrawings\t0.00\t0.00\t\t",
        "7\t3\t100\t1\t12\t\t0\t\t\tPart\tReview\t0.00\t0.00\t\t",
        "8\t4\t100\t1\t12\tanna\t0\t100\t3011\tBerg, Anna\t3 Mar Check\t1.00\t714.00\t\t",
        "9\t7\t100\t1\t12\t\t0\t\t\tPart\tReview\t0.00\t0.00\t\t",
        "10\t8\t100\t1\t-1\t\t0\t\t\tPhase\tDesign\t0.00\t0.00\t\t",
        "11\t2\t100\t2\t-1\t\t0\t\t\tPhase\tBuild\t0.00\t0.00\t\t",
        "12\t3\t100\t2\t21\t\t0\t\t\tPart\tConcrete\t0.00\t0.00\t\t",
        "13\t4\t100\t2\t21\tanna\t0\t100\t3011\tBerg, Anna\t4 Mar Pour\t1.00\t805.00\t\t",
        "14\t7\t100\t2\t21\t\t0\t\t\tPart\tConcrete\t0.00\t0.00\t\t",
        "15\t8\t100\t2\t-1\t\t0\t\t\tPhase\tBuild\t0.00\t0.00\t\t",
        "16\t9\t100\t-1\t-1\t\t0\t\t\tProject\tHarbour\t0.00\t0.00\t\t",
        "1000\t15\t-1\t-1\t-1\t\t0\t\t\t\tArticles and extras\t0.00\t0.00\t\t",
        "1005\t5\t100\t1\t11\tanna\t5\t100\t3999\tBerg, Anna\t2 Mar CableCable 5m\t2.00\t100.00\t\t",
        "2017\t10\t-1\t-1\t-1\t\t0\t\t\t\tSum\t0.00\t0.00\t\t",
    };
    ASSERT_EQ(ids.size(), rows.size());
    std::string expected = "$new$\n3454\n3\n25.00\n0\n";
    for (size_t i = 0; i < rows.size(); ++i) expected += ids[i] + "\t" + rows[i] + "\n";
    EXPECT_EQ(a.body, expected + "$end$\n");

    EXPECT_EQ(env.value("SELECT InvoiceTotal FROM KX_BillingBase_Header WHERE InvoiceBaseNumber = 1"), "3181.5");
    EXPECT_EQ(joinLines(env.rows("SELECT NumberPrefix, CustomerID, ProjectID, CreatedBy, InvoiceStatus, YourReference, "
                                 "OurReference, YourOrderNumber, LanguageID, LastPaymentDate - RegDate, Company "
                                 "FROM KX_BillingBase_Header h JOIN KX_Customers c USING (CustomerID)")),
              "U|10|100|lead|1|Carl Contact, Dora Deal|Lena Leader|PO-7|EN|30|Acme AB\n");
    // Marked: the rows that became lines and the non-debitable one; after the
    // end date and of an unknown user stay open.
    EXPECT_EQ(joinLines(env.rows("SELECT UserName, RegDate, InvoiceStatus, InvoiceBaseNumber FROM NURV_TimeTable "
                                 "WHERE ProjectID = 100 ORDER BY RegDate")),
              "anna|2026-03-02|1|1\nanna|2026-03-03|1|1\nanna|2026-03-04|1|1\nanna|2026-03-05|1|1\n"
              "ghost|2026-03-06|0|0\nanna|2026-04-02|0|0\n");
    EXPECT_EQ(env.value("SELECT InvoiceStatus || '/' || InvoiceBaseNumber FROM NURV_Extra"), "1/1");
    EXPECT_EQ(env.value("SELECT LastBaseNumber FROM KX_BillingInfo"), "1");
}

// A text of a line holding a tab, a carriage return or a line feed stays
// one field of one dump line (the applet splits lines at tabs).
TEST_F(BillingTest, DumpTextWithTabStaysOneField) {
    ASSERT_EQ(buildBase(), 1);
    env.sql("UPDATE KX_BillingBase_Line SET Txt = E'Berg,\\tAnna', Comments = E'2 Mar\\r\\nSketch' "
            "WHERE InvoiceBaseNumber = 1 AND LinePos = 4 AND PartID = 11");
    const std::string id = env.value("SELECT LineID FROM KX_BillingBase_Line WHERE InvoiceBaseNumber = 1 AND "
                                     "LinePos = 4 AND PartID = 11");
    BillingAnswer a = BillingClient(env, lead).applet(kCodeDumpLines, {{"InvoiceNumber", "1"}, {"InvoiceStatus", "1"}});
    EXPECT_TRUE(a.has(id + "\t4\t4\t100\t1\t11\tanna\t0\t100\t3011\tBerg, Anna\t2 Mar  Sketch\t1.50\t975.00\t\t"))
        << a.body;
    EXPECT_EQ(a.lines.back(), "$end$");
}

// The page that made a base shows it as stored: its number, total and last
// day of payment.
TEST_F(BillingTest, NewBasePageShowsTheStoredBase) {
    env.writeFile("tpl/made.htm", "<%INVOICE_NUMBER%>|<%INVOICE_STATUS%>|<%INVOICE_TOTAL%>|<%REG_DATE%>|"
                                  "<%LAST_PAYMENT_DATE%>|<%PAYMENT_TERMS%>\n");
    Fields f = basePairs(100, 10, 3, 0, kAllParts);
    for (auto& [name, value] : f)
        if (name == "Template") value = "made.htm";
    std::string page = BillingClient(env, lead).page(kCodeBuildBase, f).body;
    EXPECT_EQ(page, "1|1|3181.50|" + joinLines(env.rows("SELECT RegDate, LastPaymentDate, PaymentTerms FROM "
                                                        "KX_BillingBase_Header WHERE InvoiceBaseNumber = 1")));
    EXPECT_EQ(env.value("SELECT LastPaymentDate - RegDate FROM KX_BillingBase_Header"), "30");
}

// Texts reach the lines of a base and of its invoice byte for byte: quotes,
// backslashes, braces, commas and letters of the code page.
TEST_F(BillingTest, LineTextsKeepEveryByte) {
    env.sql("UPDATE NURV_TimeTable SET Comments = 'S\"k\\e{t,c}h ''q'' NULL ' || chr(229) || chr(228) || chr(246) || "
            "chr(233) WHERE RegDate = '2026-03-02'; "
            "UPDATE ELQ_Users SET User_LName = 'B\"e\\r{g}' WHERE UserName = 'anna'");
    int base = buildBase(100, 10, 3, 0, {{1, 11}});
    EXPECT_EQ(env.value("SELECT Txt || '|' || Comments FROM KX_BillingBase_Line WHERE LineType = 4 AND "
                        "InvoiceBaseNumber = " + std::to_string(base)),
              env.value("SELECT 'B\"e\\r{g}, Anna|2 Mar ' || Comments FROM NURV_TimeTable WHERE RegDate = '2026-03-02'"));
    int invoice = invoiceOf({base});
    EXPECT_EQ(joinLines(env.rows("SELECT LineType, Txt, Comments, Amount, Price FROM KX_Billing_Line WHERE LineType < 10 "
                                 "AND InvoiceNumber = " + std::to_string(invoice) + " ORDER BY LinePos")),
              joinLines(env.rows("SELECT LineType, Txt, Comments, Amount, Price FROM KX_BillingBase_Line WHERE "
                                 "LineType < 10 AND InvoiceBaseNumber = " + std::to_string(base) + " ORDER BY LinePos")));
}

// Preview builds the same lines in memory only.
TEST_F(BillingTest, PreviewWritesNothing) {
    std::string before = state();
    BillingAnswer a = BillingClient(env, lead).page(kCodeBuildBase, basePairs(100, 10, 3, 1, kAllParts, 1));
    EXPECT_EQ(a.body, "page||0|1|10|0\n");
    EXPECT_EQ(state(), before);
}

// Fixed-price instalments: C / N, clamped to what is left and to 0.
TEST_F(BillingTest, Instalments) {
    struct Case {
        const char *contract, *real, *payments, *price, *comments;
    } cases[] = {
        {"10000", "7000", "4", "2500", "Instalment of the contract price (invoiced so far: 7000.00)"},
        {"10000", "8000", "4", "2000", "Remainder of the contract price (invoiced so far: 8000.00)"},
        {"10000", "7000", "0", "3000", "Remainder of the contract price"},
        {"10000", "7000", "NULL", "3000", "Remainder of the contract price"},
        {"10000", "12000", "4", "0", "Remainder of the contract price (invoiced so far: 12000.00)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.real) + "/" + c.payments);
        env.sql(std::string("UPDATE KX_Project SET ContractPrice = ") + c.contract + ", RealPrice = " + c.real +
                ", NoOfPayments = " + c.payments + " WHERE ProjectID = 200; UPDATE NURV_TimeTable SET InvoiceStatus = 0 "
                "WHERE ProjectID = 200");
        int base = buildBase(200, 11, 0, 1, {{1, 11}});
        EXPECT_EQ(joinLines(env.rows("SELECT LinePos, Txt, Comments, Amount, Price, Conto FROM KX_BillingBase_Line "
                                     "WHERE LineType = 6 AND InvoiceBaseNumber = " + std::to_string(base))),
                  std::string("7|Instalment|") + c.comments + "|1|" + c.price + "|3028\n");
        EXPECT_EQ(env.value("SELECT ListFormat FROM KX_BillingBase_Header WHERE InvoiceBaseNumber = " +
                            std::to_string(base)),
                  "3682");
    }
}

// Parts without open time or extras make no base and take no number: the
// parts page says there is nothing to invoice. So does a second submit of a
// build, whose rows the first one took.
TEST_F(BillingTest, NothingToInvoiceMakesNoBase) {
    const std::string nothing = "InvoiceBaseParts_main.htm|page|There is nothing to invoice in the chosen parts up to "
                                "this date.|0|0|11|0\n";
    std::string before = state();
    BillingClient c(env, lead);
    Fields early = basePairs(200, 11, 0, 2, {{1, 11}}), earlyPreview = basePairs(200, 11, 0, 2, {{1, 11}}, 1);
    early[5].second = earlyPreview[5].second = "2026-03-09";
    EXPECT_EQ(c.page(kCodeBuildBase, early).body, nothing);
    EXPECT_EQ(c.page(kCodeBuildBase, earlyPreview).body, nothing);
    EXPECT_EQ(c.page(kCodeBuildBase, basePairs(200, 11, 0, 2, {})).body, nothing);
    EXPECT_EQ(state(), before);

    int base = buildBase(200, 11, 0, 2, {{1, 11}});
    // Country group 2 has no VAT.
    EXPECT_EQ(env.value("SELECT VATPercent FROM KX_BillingBase_Header"), "0");
    before = state();
    EXPECT_EQ(c.page(kCodeBuildBase, basePairs(200, 11, 0, 2, {{1, 11}})).body, nothing);
    EXPECT_EQ(state(), before);
    EXPECT_EQ(env.value("SELECT LastBaseNumber FROM KX_BillingInfo"), std::to_string(base));
}

TEST_F(BillingTest, Navigation) {
    buildBase();
    env.sql("UPDATE NURV_TimeTable SET InvoiceStatus = 0, InvoiceBaseNumber = 0 WHERE RegDate = '2026-03-03'");
    buildBase(100, 10, 3, 0, {{1, 12}});
    BillingClient c(env, lead);
    auto nav = [&](BillingCode code, int number, int all = 1) {
        return c.applet(code, {{"InvoiceNumber", std::to_string(number)}, {"InvoiceStatus", "1"},
                               {"AllCustomers", std::to_string(all)}, {"Customer", "11"}}).body;
    };
    std::string second = c.applet(kCodeDumpLines, {{"InvoiceNumber", "2"}, {"InvoiceStatus", "1"}}).body;
    ASSERT_EQ(second.substr(0, 6), "$new$\n");
    std::string secondDump = second.substr(6, second.size() - 6 - 6);  // without $new$ and $end$
    EXPECT_EQ(nav(kCodeLast, 0), "$new$\n2\n10\n" + secondDump + "$end$\n");
    EXPECT_EQ(nav(kCodeLastToo, 0), nav(kCodeLast, 0));
    EXPECT_EQ(nav(kCodeNext, 1), nav(kCodeLast, 0));
    EXPECT_EQ(nav(kCodeNumbered, 2), nav(kCodeLast, 0));
    EXPECT_EQ(nav(kCodeFirst, 9).substr(0, 11), "$new$\n1\n10\n");
    EXPECT_EQ(nav(kCodePrevious, 2).substr(0, 11), "$new$\n1\n10\n");
    EXPECT_EQ(nav(kCodeNext, 2), "$error$\nThere is no next document\n");
    EXPECT_EQ(nav(kCodePrevious, 1), "$error$\nThere is no previous document\n");
    EXPECT_EQ(nav(kCodeNumbered, 99), "$error$\nNo document found: 99\n");
    EXPECT_EQ(nav(kCodeLast, 0, 0), "$error$\nNo document found for this customer\n");
    // A document that does not exist: four zeros, then the error.
    EXPECT_EQ(c.applet(kCodeDumpLines, {{"InvoiceNumber", "42"}, {"InvoiceStatus", "1"}}).body,
              "$new$\n0\n0\n0\n0\n$error$\nNo document found\n$end$\n");
    // Code 10 answers word 23; unknown codes answer nothing.
    EXPECT_EQ(c.applet(kCodeBaseWord).body, "$new$\nInvoice base\n$end$\n");
    EXPECT_EQ(c.applet(kCodeNothing).body, "");
}

// The grid save: filler characters, skipped empty cells, cut texts, new
// lines at a taken position, updates of the document's own lines only.
TEST_F(BillingTest, GridSave) {
    int base = buildBase();
    BillingClient c(env, lead);
    std::string firstId = env.value("SELECT LineID FROM KX_BillingBase_Line WHERE LinePos = 4");
    std::string txt70(70, 't');
    std::vector<std::string> rows = {
        // a new line at position 4 (taken), with a 70-character Txt
        BillingClient::row({"-1", "4", "4", "100", "1", "11", "anna", "", "100", "3011", txt70, "x' OR ''='", "2",
                            "10"}),
        // an update; two TABs between cells do not make an empty cell
        "_" + firstId + "\t_4\t\t_4\t_100\t_1\t_11\t_anna\t_0\t_100\t_3011\t_Berg, Anna\t_changed\t_3\t_975.5",
    };
    BillingAnswer a = c.saveGrid(base, 1, rows, 4000);
    std::string newId = env.value("SELECT LineID FROM KX_BillingBase_Line WHERE Txt LIKE 'ttt%'");
    ASSERT_FALSE(newId.empty()) << a.body;
    EXPECT_TRUE(a.has("$stamp$") && a.has("$base$")) << a.body;
    EXPECT_EQ(withoutLinesForm(a.body), "$new$\n$ID$\n0\n" + newId + "\n$end$\n");
    EXPECT_EQ(joinLines(env.rows("SELECT LinePos, Txt, Comments, Amount, Price, InvoiceStatus FROM KX_BillingBase_Line "
                                 "WHERE LinePos = 4 ORDER BY LineID")),
              "4|Berg, Anna|changed|3|975.5|1\n4|" + std::string(60, 't') + "...|x' OR ''='|2|10|1\n");
    EXPECT_EQ(env.value("SELECT ListFormat || '/' || InvoiceTotal FROM KX_BillingBase_Header"), "4000/4665.5");

    // Refused without a write: a LineID of another document, a cell that is
    // not a number, a document not at 1, 3 or 4.
    env.sql("INSERT INTO KX_BillingBase_Line (InvoiceBaseNumber, LinePos, LineType, InvoiceStatus) VALUES (77, 1, 4, 1)");
    std::string foreign = env.value("SELECT LineID FROM KX_BillingBase_Line WHERE InvoiceBaseNumber = 77");
    std::string before = state();
    auto plain = [](const std::string& id, const std::string& amount) {
        return BillingClient::row({id, "5", "4", "100", "1", "11", "", "0", "", "", "t", "c", amount, "1"});
    };
    for (const auto& [label, row] : std::vector<std::pair<std::string, std::string>>{
             {"foreign line", plain(foreign, "1")}, {"not a number", plain("-1", "1; DROP")}}) {
        SCOPED_TRACE(label);
        BillingAnswer r = c.saveGrid(base, 1, {row});
        EXPECT_EQ(r.lines.front(), "$new$");
        EXPECT_EQ(r.lines.at(1), "$error$") << r.body;
        EXPECT_EQ(state(), before);
    }
    setStatus(lead, base, 1, 2);
    before = state();
    EXPECT_EQ(c.saveGrid(base, 1, {plain("-1", "1")}).lines.at(1), "$error$");
    EXPECT_EQ(state(), before);
}

// Status moves: only 1<->2 (not invoiced) and 3<->4; everything else is
// refused and changes nothing.
TEST_F(BillingTest, StatusMovesFollowTheStoredStatus) {
    int base = buildBase();
    EXPECT_EQ(setStatus(lead, base, 1, 2).body, "$new$\n$end$\n");
    EXPECT_EQ(env.value("SELECT COUNT(*) FROM NURV_TimeTable WHERE InvoiceBaseNumber = 1 AND InvoiceStatus = 2"), "4");
    EXPECT_EQ(env.value("SELECT COUNT(*) FROM KX_BillingBase_Line WHERE InvoiceStatus <> 2"), "0");
    std::string before = state();
    const char* refused = "$new$\n$error$\nThe operation failed. Nothing was changed, or the changes were not "
                          "completed.\n$end$\n";
    EXPECT_EQ(setStatus(lead, base, 2, 5).body, refused);
    EXPECT_EQ(setStatus(lead, base, 1, 2).body, refused);  // stored 2, posted 1
    EXPECT_EQ(state(), before);
    EXPECT_EQ(setStatus(lead, base, 2, 1).body, "$new$\n$end$\n");
}

// A Swedish customer's document built by an English-speaking user: its
// closing lines are written in the document's language (SE), not the
// builder's.
TEST_F(BillingTest, ClosingLinesInTheDocumentsLanguage) {
    env.sql("UPDATE KX_Project SET DescLanguage = 'SE' WHERE ProjectID = 100");
    int base = buildBase(100, 10, 3, 0, {{1, 11}});
    EXPECT_EQ(env.value("SELECT LanguageID FROM KX_BillingBase_Header WHERE InvoiceBaseNumber = " +
                        std::to_string(base)),
              "SE");
    int invoice = invoiceOf({base});
    ASSERT_GT(invoice, 0);
    EXPECT_EQ(joinLines(env.rows("SET client_encoding TO 'UTF8'; SELECT LineType, Comments FROM KX_Billing_Line "
                                 "WHERE InvoiceNumber = " + std::to_string(invoice) +
                                 " AND LineType BETWEEN 10 AND 14 ORDER BY LinePos")),
              "10|Summa\n11|Moms 25 %\n12|\xC3\x96resavrundning\n13|Att betala\n");
}

// An invoice of two approved bases of one project: one project block, the
// second base's lines after the first's, articles after 5000, closing lines
// from 12000 with the reversed VAT of country group 1; then approval,
// booking, the journal and annulment.
TEST_F(BillingTest, InvoiceBookJournalAnnul) {
    env.sql("UPDATE KX_Customers SET CountryGroup = 1 WHERE CustomerID = 10");
    int first = buildBase(100, 10, 3, 1, {{1, 11}});
    int second = buildBase(100, 10, 3, 1, {{1, 12}});
    std::string baseIds = lineIds("KX_BillingBase_Line", "InvoiceBaseNumber", first) +
                          lineIds("KX_BillingBase_Line", "InvoiceBaseNumber", second);
    int invoice = invoiceOf({first, second});
    ASSERT_EQ(invoice, 1);
    EXPECT_EQ(joinLines(env.rows("SELECT LinePos, LineType, Comments, Conto FROM KX_Billing_Line WHERE InvoiceNumber = 1 "
                                 "ORDER BY LinePos")),
              "1|1|Harbour|\n2|2|Design|\n3|3|Drawings|\n4|4|2 Mar Sketch|3018\n6|7|Drawings|\n7|8|Design|\n"
              "1008|2|Design|\n1009|3|Review|\n1010|4|3 Mar Check|3018\n1011|7|Review|\n1012|8|Design|\n"
              "1013|9|Harbour|\n5000|15|Articles and extras|\n6005|5|2 Mar CableCable 5m|3999\n"
              "12000|10|Sum|\n12001|11|VAT 25 %|2611\n12002|14|VAT 25 %|2614\n12003|12|Rounding|3740\n"
              "12004|13|Amount to pay|1510\n");
    // The bases keep their lines and point at the invoice.
    EXPECT_EQ(lineIds("KX_BillingBase_Line", "InvoiceBaseNumber", first) +
                  lineIds("KX_BillingBase_Line", "InvoiceBaseNumber", second),
              baseIds);
    EXPECT_EQ(joinLines(env.rows("SELECT InvoiceBaseNumber, InvoiceStatus, InvoiceNumber FROM KX_BillingBase_Header "
                                 "ORDER BY 1")),
              "1|2|1\n2|2|1\n");
    EXPECT_EQ(env.value("SELECT COUNT(*) FROM NURV_TimeTable WHERE InvoiceNumber = 1 AND InvoiceStatus = 3"), "3");
    // Net 2376.50, VAT 594.13 and its reversal, rounded to 2377.00 to pay.
    EXPECT_EQ(joinLines(env.rows("SELECT LineType, Amount, Price FROM KX_Billing_Line WHERE LineType BETWEEN 10 AND 14 "
                                 "ORDER BY LinePos")),
              "10|0|0\n11|1|594.13\n14|1|-594.13\n12|1|0.5\n13|1|2377\n");
    // The header holds the amount to pay and the VAT of the lines.
    EXPECT_EQ(env.value("SELECT InvoiceTotal || '/' || VAT FROM KX_Billing_Header"), "2377/594.13");
    // The invoicing page offers the invoiced bases no more; a request for
    // one (a page reached again by Back) is refused before a number is
    // taken, saying why, and the invoicing page shows it again.
    env.writeFile("tpl/offered.htm", "<%LIST_CUSTOMERS%>");
    EXPECT_EQ(BillingClient(env, lead).page(kCodePage, {{"Template", "offered.htm"}}).body.find("type='checkbox'"),
              std::string::npos);
    const std::string untouched = state();
    for (const char* bases : {"1", "2"}) {
        SCOPED_TRACE(bases);
        BillingAnswer again =
            BillingClient(env, lead).page(kCodeInvoiceFromBases, {{"Template", "page.htm"}, {"Part", bases}});
        EXPECT_EQ(again.body, "InvoiceNew_main.htm|page|The invoice base has already been invoiced: an invoice cannot be "
                              "made from it again.|0|0|0|0\n");
    }
    EXPECT_EQ(state(), untouched);
    EXPECT_EQ(env.value("SELECT LastInvoiceNumber FROM KX_BillingInfo"), "1");

    BillingClient c(env, lead);
    const std::string book64 = "$new$\n$error$\n1\nOnly an approved invoice can be booked.\n$end$\n";
    EXPECT_EQ(c.applet(kCodeBook, {{"InvoiceNumber", "1"}, {"InvoiceStatus", "3"}}).body, book64);
    EXPECT_EQ(c.applet(kCodeBook, {{"InvoiceNumber", "1"}, {"InvoiceStatus", "4"}}).body, book64);  // stored 3
    EXPECT_EQ(setStatus(lead, invoice, 3, 4).body, "$new$\n$end$\n");
    EXPECT_EQ(c.applet(kCodeBook, {{"InvoiceNumber", "1"}, {"InvoiceStatus", "4"}}).body, "$new$\n$end$\n");
    // Time, articles and instalments reach RealPrice; VAT and rounding do not.
    EXPECT_EQ(env.value("SELECT RealPrice FROM KX_Project WHERE ProjectID = 100"), "2376.5");
    EXPECT_EQ(env.value("SELECT COUNT(*) FROM NURV_TimeTable WHERE InvoiceNumber = 1 AND InvoiceStatus = 5"), "3");
    EXPECT_EQ(env.value("SELECT InvoiceTotal || '/' || VAT FROM KX_Billing_Header"), "2377/594.13");

    BillingAnswer j = c.page(kCodeJournal, {{"Template", "page.htm"}, {"Part", "1"}});
    EXPECT_EQ(j.body, "page||0|0|0|1\n");
    EXPECT_EQ(env.value("SELECT JournalNumber FROM KX_Billing_Header"), "1");
    std::string before = state();
    EXPECT_EQ(c.page(kCodeJournal, {{"Template", "page.htm"}, {"Part", "1"}}).body.substr(0, 54),
              "InvoiceJournal_main.htm|page|The operation failed. Not");
    EXPECT_EQ(c.page(kCodeAnnulInvoice, {{"InvoiceNumber", "1"}, {"InvoiceStatus", "6"}}).body.substr(0, 50),
              "InvoiceEdit_main.htm|page|The operation failed. No");
    EXPECT_EQ(state(), before);

    // A booked invoice that is in no journal is annulled: the booking is taken back.
    env.sql("UPDATE KX_Billing_Header SET InvoiceStatus = 5, JournalNumber = NULL; "
            "UPDATE KX_Billing_Line SET InvoiceStatus = 5; UPDATE NURV_TimeTable SET InvoiceStatus = 5 "
            "WHERE InvoiceNumber = 1");
    BillingAnswer annul = c.page(kCodeAnnulInvoice, {{"InvoiceNumber", "1"}, {"InvoiceStatus", "5"}});
    EXPECT_EQ(annul.body, "InvoiceMeny_main.htm|page||1|5|10|0\n");
    EXPECT_EQ(env.value("SELECT RealPrice FROM KX_Project WHERE ProjectID = 100"), "0");
    EXPECT_EQ(env.value("SELECT InvoiceStatus || '/' || JournalNumber || '/' || InvoiceTotal || '/' || VAT "
                        "FROM KX_Billing_Header"),
              "5/-1/0/0");
    std::string note = joinLines(env.rows("SELECT LinePos, LineType, UserName, Comments FROM KX_Billing_Line"));
    EXPECT_EQ(note.substr(0, 10), "10|1|lead|") << note;
    EXPECT_NE(note.find(" - annulled by Lena Leader"), std::string::npos) << note;
    EXPECT_EQ(env.value("SELECT COUNT(*) FROM KX_Billing_Line"), "1");
    EXPECT_EQ(env.value("SELECT COUNT(*) FROM NURV_TimeTable WHERE InvoiceStatus = 2 AND InvoiceNumber = 0 "
                        "AND InvoiceBaseNumber IN (1, 2)"),
              "3");
    EXPECT_EQ(joinLines(env.rows("SELECT InvoiceNumber FROM KX_BillingBase_Header ORDER BY 1")), "0\n0\n");
    // An annulled invoice is neither journalled, booked nor annulled again.
    before = state();
    EXPECT_EQ(c.page(kCodeJournal, {{"Template", "page.htm"}, {"Part", "1"}}).body.substr(0, 34),
              "InvoiceJournal_main.htm|page|The o");
    EXPECT_EQ(c.page(kCodeAnnulInvoice, {{"InvoiceNumber", "1"}, {"InvoiceStatus", "5"}}).body.substr(0, 21),
              "InvoiceEdit_main.htm|");
    EXPECT_EQ(state(), before);
}

// An invoice without bases: one empty instalment line and the closing lines.
TEST_F(BillingTest, InvoiceWithoutBases) {
    BillingAnswer a = BillingClient(env, boss).page(kCodeInvoiceFromBases,
                                                    {{"Template", "page.htm"}, {"Customer", "11"}, {"PriceType", "1"}});
    EXPECT_EQ(a.body, "page||1|3|11|0\n");
    EXPECT_EQ(joinLines(env.rows("SELECT LinePos, LineType, Conto FROM KX_Billing_Line ORDER BY LinePos")),
              "1|6|3028\n2002|10|\n2003|11|2611\n2004|14|2614\n2005|12|3740\n2006|13|1510\n");
    EXPECT_EQ(joinLines(env.rows("SELECT ProjectID, ListFormat, YourReference, PriceType FROM KX_Billing_Header")),
              "0|3326|Einkauf|1\n");
    // A second submit of the form answers with the untouched invoice; once
    // it holds a value, a new one is made.
    std::string before = state();
    a = BillingClient(env, boss).page(kCodeInvoiceFromBases,
                                      {{"Template", "page.htm"}, {"Customer", "11"}, {"PriceType", "1"}});
    EXPECT_EQ(a.body, "page||1|3|11|0\n");
    EXPECT_EQ(state(), before);
    env.sql("UPDATE KX_Billing_Line SET Amount = 1, Price = 10 WHERE LineType = 6");
    a = BillingClient(env, boss).page(kCodeInvoiceFromBases,
                                      {{"Template", "page.htm"}, {"Customer", "11"}, {"PriceType", "1"}});
    EXPECT_EQ(a.body, "page||2|3|11|0\n");
}

// The header is saved only on a new base or a new or approved invoice;
// payments on invoices; dates are checked before anything is written.
TEST_F(BillingTest, HeaderAndPayment) {
    int base = buildBase();
    BillingClient c(env, lead);
    Fields header = {{"InvoiceNumber", std::to_string(base)}, {"InvoiceStatus", "1"}, {"Template", "page.htm"},
                     {"VATPercent", "12.5"}, {"PaymentTerms", "10"}, {"RegDate", "2026-05-01"},
                     {"LastPaymentDate", "2026-05-11"}, {"Comment", "x' OR ''='"}, {"PrintLanguage", "SE"},
                     {"Address", "Quay 9"}};
    for (const auto& field : c.documentForm(base, 1, kHeaderStampField)) header.push_back(field);
    EXPECT_EQ(c.page(kCodeSaveHeader, header).body, "page||1|1|10|0\n");
    EXPECT_EQ(joinLines(env.rows("SELECT VATPercent, PaymentTerms, RegDate, LastPaymentDate, Comments, LanguageID, "
                                 "Address, ShipVia FROM KX_BillingBase_Header")),
              "12.5|10|2026-05-01|2026-05-11|x' OR ''='|SE|Quay 9|\n");
    header[6].second = "2026-02-30";
    std::string before = state() + joinLines(env.rows("SELECT * FROM KX_BillingBase_Header"));
    EXPECT_EQ(c.page(kCodeSaveHeader, header).body.substr(0, 45), "InvoicebaseEdit_main.htm|page|The date is not");
    header[6].second = "2026-06-01";
    setStatus(lead, base, 1, 2);
    before = state() + joinLines(env.rows("SELECT * FROM KX_BillingBase_Header"));
    EXPECT_EQ(c.page(kCodeSaveHeader, header).body.substr(0, 45), "InvoicebaseEdit_main.htm|page|The operation f");
    EXPECT_EQ(state() + joinLines(env.rows("SELECT * FROM KX_BillingBase_Header")), before);

    int invoice = invoiceOf({base});
    Fields payment = {{"InvoiceNumber", std::to_string(invoice)}, {"InvoiceStatus", "3"}, {"Payment", "250.5"},
                      {"PayDate", "2026-06-02"}, {"Template", "page.htm"}};
    for (const auto& field : c.documentForm(invoice, 3, kPaymentStampField)) payment.push_back(field);
    BillingAnswer paid = c.page(kCodePayment, payment);
    EXPECT_EQ(paid.body, "page||1|3|10|0\n");
    EXPECT_EQ(env.value("SELECT PaymentTotal || '/' || PaymentDate FROM KX_Billing_Header"), "250.5/2026-06-02");
}

// Annulling a base puts its rows back to open; an invoiced base is refused.
TEST_F(BillingTest, AnnulBase) {
    int base = buildBase();
    BillingClient c(env, lead);
    // The posted status does not choose the table: code 19 always annuls a base.
    BillingAnswer a = c.page(kCodeAnnulBase, {{"InvoiceNumber", std::to_string(base)}, {"InvoiceStatus", "4"}});
    EXPECT_EQ(a.body, "InvoiceBaseArchive_main.htm|page||1|2|10|0\n");
    EXPECT_EQ(env.value("SELECT COUNT(*) FROM NURV_TimeTable WHERE InvoiceStatus = 0 AND InvoiceBaseNumber = 0"), "7");
    EXPECT_EQ(env.value("SELECT InvoiceStatus || '/' || InvoiceBaseNumber FROM NURV_Extra"), "0/0");
    EXPECT_EQ(env.value("SELECT InvoiceNumber || '/' || InvoiceTotal FROM KX_BillingBase_Header"), "-1/0");

    int other = buildBase();
    invoiceOf({other});
    std::string before = state();
    EXPECT_EQ(
        c.page(kCodeAnnulBase, {{"InvoiceNumber", std::to_string(other)}, {"InvoiceStatus", "2"}}).body.substr(0, 30),
        "InvoicebaseEdit_main.htm|page|");
    EXPECT_EQ(
        c.page(kCodeAnnulBase, {{"InvoiceNumber", std::to_string(base)}, {"InvoiceStatus", "2"}}).body.substr(0, 30),
        "InvoicebaseEdit_main.htm|page|");
    EXPECT_EQ(state(), before);
}

// The write-off form of the parts page as a page answer shows it: the
// open-time fields it carries, and the chosen parts as the page's script
// adds them.
Fields writeOffPost(const std::string& page, const std::vector<std::pair<int, int>>& pairs,
                    const std::string& toDate = "2026-03-31") {
    Fields f = {{"Project", "100"}, {"ToDate", toDate}, {"Template", "page.htm"}};
    for (const HtmlForm& form : parseForms(page))
        for (const auto& field : form.fields) f.push_back(field);
    for (auto [phase, part] : pairs) {
        f.push_back({"Phase", std::to_string(phase)});
        f.push_back({"Part", std::to_string(part)});
    }
    return f;
}

// The parts page of project 100 up to the date, with the write-off form.
std::string partsPage(const BillingClient& c, const std::string& toDate = "2026-03-31") {
    return c.page(kCodePage, {{"Template", "InvoiceBaseParts_main.htm"}, {"Project", "100"}, {"ToDate", toDate}}).body;
}

// Writing off takes open debitable time and extras up to the date.
TEST_F(BillingTest, WriteOff) {
    env.writeFile("tpl/InvoiceBaseParts_main.htm", "<form><%OPEN_STAMP%></form>");
    BillingClient c(env, lead);
    BillingAnswer a = c.page(kCodeWriteOff, writeOffPost(partsPage(c), {{1, 11}}));
    EXPECT_EQ(a.body.substr(0, 6), "page||");
    EXPECT_EQ(joinLines(env.rows("SELECT RegDate, InvoiceStatus FROM NURV_TimeTable WHERE PartID = 11 "
                                 "AND ProjectID = 100 ORDER BY RegDate")),
              "2026-03-02|7\n2026-03-05|0\n2026-03-06|7\n2026-04-02|0\n");
    EXPECT_EQ(env.value("SELECT InvoiceStatus FROM NURV_Extra"), "7");
}

// A write-off takes the open rows its page showed: against rows added,
// changed or removed since, or without the page's stamp, it is refused with
// the totals shown beside those open now and writes nothing; the refusal's
// form (the stamp of the rows now) writes them off as they are now.
TEST_F(BillingTest, WriteOffOfChangedOpenTimeIsRefused) {
    env.writeFile("tpl/InvoiceBaseParts_main.htm", "InvoiceBaseParts_main.htm|" + std::string(kPage) +
                                                       "<form><%OPEN_STAMP%></form>\n");
    BillingClient c(env, lead);
    const std::string page = partsPage(c);
    env.sql("INSERT INTO NURV_TimeTable (UserName, RegDate, DayPos, RegTime, ProjectID, PhaseID, PartID, TimeTypeID, "
            "Comments, InvoiceStatus, InvoiceBaseNumber, InvoiceNumber) VALUES "
            "('anna', '2026-03-20', 1, 30, 100, 1, 12, 0, 'Added', 0, 0, 0)");
    const std::string before = state();
    const std::string reason = "The open time up to this date changed after the page showed it.";
    // Shown 4.50 hours (the debitable rows up to the date) and 200 of
    // extras; open now 5.00 and 200.
    const std::string totals = "<tr><th>Hours</th><td>4.50</td><td>5.00</td></tr>"
                               "<tr><th>Value</th><td>200.00</td><td>200.00</td></tr>";
    BillingAnswer refused = c.page(kCodeWriteOff, writeOffPost(page, kAllParts));
    EXPECT_TRUE(refused.body.starts_with("InvoiceBaseParts_main.htm|page|" + reason)) << refused.body;
    EXPECT_NE(refused.body.find("<th>Shown</th><th>Open now</th></tr>" + totals), std::string::npos) << refused.body;
    EXPECT_EQ(state(), before);

    // A form without the stamp, with an empty or a malformed one, showed
    // nothing to rely on.
    for (const char* stamp : {"", "none", "xyz'--"}) {
        SCOPED_TRACE(stamp);
        Fields f = writeOffPost(page, kAllParts);
        std::erase_if(f, [](const auto& field) { return field.first == kOpenStampField; });
        if (std::string(stamp) != "none") f.push_back({kOpenStampField, stamp});
        EXPECT_TRUE(c.page(kCodeWriteOff, f).body.starts_with("InvoiceBaseParts_main.htm|page|" + reason));
        EXPECT_EQ(state(), before);
    }

    BillingAnswer saved = c.page(kCodeWriteOff, writeOffPost(refused.body, kAllParts));
    EXPECT_EQ(saved.body.substr(0, 6), "page||") << saved.body;
    EXPECT_EQ(joinLines(env.rows("SELECT RegDate, InvoiceStatus FROM NURV_TimeTable WHERE ProjectID = 100 "
                                 "ORDER BY RegDate")),
              "2026-03-02|7\n2026-03-03|7\n2026-03-04|7\n2026-03-05|0\n2026-03-06|7\n2026-03-20|7\n2026-04-02|0\n");
    EXPECT_EQ(env.value("SELECT InvoiceStatus FROM NURV_Extra"), "7");
}

// A failed read of the open time shows the failure instead of a form
// without its stamp, and a write-off then writes nothing.
TEST_F(BillingTest, WriteOffOfUnreadableOpenTimeFails) {
    env.writeFile("tpl/InvoiceBaseParts_main.htm", "InvoiceBaseParts_main.htm|" + std::string(kPage) +
                                                       "<form><%OPEN_STAMP%></form>\n");
    BillingClient c(env, lead);
    const std::string page = partsPage(c);
    const std::string failure = "The operation failed. Nothing was changed, or the changes were not completed.";
    env.sql("ALTER TABLE NURV_Extra RENAME TO nurv_extra_away");
    std::string failed = partsPage(c);
    EXPECT_EQ(failed.find(kOpenStampField), std::string::npos) << failed;
    EXPECT_NE(failed.find("<p class=\"error\">" + failure + "</p>"), std::string::npos) << failed;
    EXPECT_TRUE(c.page(kCodeWriteOff, writeOffPost(page, kAllParts))
                    .body.starts_with("InvoiceBaseParts_main.htm|page|" + failure));
    env.sql("ALTER TABLE nurv_extra_away RENAME TO NURV_Extra");
    EXPECT_EQ(env.value("SELECT COUNT(*) FROM NURV_TimeTable WHERE InvoiceStatus <> 0"), "0");
}

// Two builds that wait for the number series while another connection holds
// its row get two numbers.
TEST_F(BillingTest, ConcurrentBuildsTakeDifferentNumbers) {
    std::thread holder([&] {
        env.sql("BEGIN; SELECT 1 FROM KX_BillingInfo FOR UPDATE; SELECT pg_sleep(2); COMMIT;");
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::string bodies[2];
    std::thread builds[2];
    for (int i = 0; i < 2; ++i)
        builds[i] = std::thread([&, i] {
            bodies[i] = BillingClient(env, lead).page(kCodeBuildBase, basePairs(100, 10, 3, 0, {{1, 11 + i}})).body;
        });
    for (auto& t : builds) t.join();
    holder.join();
    EXPECT_EQ(joinLines(env.rows("SELECT InvoiceBaseNumber FROM KX_BillingBase_Header ORDER BY 1")), "1\n2\n");
    EXPECT_EQ(env.value("SELECT LastBaseNumber FROM KX_BillingInfo"), "2");
    EXPECT_NE(bodies[0], bodies[1]);
}

// A failure in the middle of a build leaves nothing: no number, header,
// line or mark, and the customer and project as they were.
TEST_F(BillingTest, FailedBuildIsRolledBack) {
    env.sql("CREATE FUNCTION fail_third() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
            "IF NEW.LinePos = 3 THEN RAISE EXCEPTION 'third line'; END IF; RETURN NEW; END $$; "
            "CREATE TRIGGER fail_third BEFORE INSERT ON KX_BillingBase_Line FOR EACH ROW EXECUTE FUNCTION fail_third();");
    std::string before = state();
    BillingAnswer a = BillingClient(env, lead).page(kCodeBuildBase, basePairs(100, 10, 1, 2, kAllParts));
    EXPECT_EQ(a.body, "InvoiceBaseParts_main.htm|page|The operation failed. Nothing was changed, or the changes were "
                      "not completed.|0|0|10|0\n");
    EXPECT_EQ(state(), before);
}

// Refused before anything is read or written: members, leaders of other
// projects, a price type outside 0 to 4, malformed dates and numbers.
TEST_F(BillingTest, Refusals) {
    int base = buildBase();
    std::string mem = env.login("mem", 3), pl2 = env.login("pl2", 2);
    std::string before = state();
    const std::string refusal = "The operation failed. Nothing was changed, or the changes were not completed.";
    BillingClient member(env, mem);
    // A member's rights allow no code: 403 with the page or the error lines.
    BillingAnswer refused = member.page(kCodeBuildBase, basePairs(100, 10, 3, 0, kAllParts));
    EXPECT_EQ(refused.body, "page|" + refusal + "|0|0|0|0\n");
    EXPECT_TRUE(refused.result.headers().starts_with("Status: 403 Forbidden\n"));
    refused = member.applet(kCodeDumpLines, {{"InvoiceNumber", "1"}, {"InvoiceStatus", "1"}});
    EXPECT_EQ(refused.body, "$new$\n$error$\n" + refusal + "\n$end$\n");
    EXPECT_EQ(refused.result.headers(), "Status: 403 Forbidden\n" + kProtocolHeaders);
    EXPECT_EQ(member.saveGrid(base, 1, {BillingClient::row({"-1", "1", "4", "", "", "", "", "", "", "", "t", "c", "1",
                                                            "1"})}).body,
              "$new$\n$error$\n" + refusal + "\n$end$\n");
    EXPECT_EQ(setStatus(mem, base, 1, 2).body, "$new$\n$error$\n" + refusal + "\n$end$\n");
    EXPECT_EQ(member.applet(kCodeBook, {{"InvoiceNumber", "1"}, {"InvoiceStatus", "4"}}).body,
              "$new$\n$error$\n" + refusal + "\n$end$\n");
    EXPECT_EQ(member.page(kCodeAnnulInvoice, {{"InvoiceNumber", "1"}, {"InvoiceStatus", "3"}}).body,
              "InvoiceEdit_main.htm|page|" + refusal + "|0|0|0|0\n");

    BillingClient other(env, pl2);
    const std::string parts = "InvoiceBaseParts_main.htm|page|";
    EXPECT_EQ(other.page(kCodeBuildBase, basePairs(100, 10, 3, 0, kAllParts)).body, parts + refusal + "|0|0|0|0\n");
    EXPECT_EQ(
        other.page(kCodeWriteOff, {{"Project", "100"}, {"Phase", "1"}, {"Part", "11"}, {"Template", "page.htm"}}).body,
        parts + refusal + "|0|0|0|0\n");

    BillingClient leader(env, lead);
    EXPECT_EQ(leader.page(kCodeBuildBase, basePairs(100, 10, 5, 0, kAllParts)).body,
              parts + "The price type cannot be invoiced.|0|0|10|0\n");
    Fields badDate = basePairs(100, 10, 3, 0, kAllParts);
    badDate[5].second = "2026-03-31' OR ''='";
    EXPECT_EQ(leader.page(kCodeBuildBase, badDate).body,
              parts + "The date is not a valid date (YYYY-MM-DD).|0|0|10|0\n");
    Fields badPart = basePairs(100, 10, 3, 0, {{1, 11}});
    badPart.back().second = "11 OR 1=1";
    EXPECT_EQ(leader.page(kCodeBuildBase, badPart).body, parts + refusal + " Part: is not a valid value.|0|0|10|0\n");
    EXPECT_EQ(
        leader.page(kCodePayment, {{"InvoiceNumber", "1"}, {"PayDate", "2026-02-30"}, {"Template", "page.htm"}}).body,
        "InvoiceEdit_main.htm|page|The date is not a valid date (YYYY-MM-DD). Payment: is missing.|1|0|0|0\n");
    EXPECT_EQ(state(), before);
}

// Everything a write may touch, as one digest per table.
std::string everything(const TestEnv& env) {
    std::string q;
    for (const char* t : {"KX_BillingInfo", "KX_BillingBase_Header", "KX_BillingBase_Line", "KX_Billing_Header",
                          "KX_Billing_Line", "NURV_TimeTable", "NURV_Extra", "KX_Project", "KX_Customers"})
        q += std::string(q.empty() ? "" : " UNION ALL ") + "SELECT '" + t +
             "', md5(string_agg(t::text, '|' ORDER BY t::text)) FROM " + t + " t";
    return joinLines(env.rows(q));
}

// Bad values of every write are refused with the program's words, the field
// concerned and no SQL text, and change nothing; no number is taken. Base 1
// is new, invoice 1 (of base 2) is new.
TEST_F(BillingTest, BadInputsChangeNothing) {
    int base = buildBase();
    int bridge = buildBase(200, 11, 0, 1, {{1, 11}});
    int invoice = invoiceOf({bridge});
    ASSERT_EQ(invoice, 1);
    const std::string b = std::to_string(base), inv = std::to_string(invoice);
    std::string foreign = env.value("SELECT MIN(LineID) FROM KX_BillingBase_Line WHERE InvoiceBaseNumber = " +
                                    std::to_string(bridge));
    std::string own = env.value("SELECT MIN(LineID) FROM KX_BillingBase_Line WHERE InvoiceBaseNumber = " + b);
    auto row = [](const std::string& id, const std::string& type, const std::string& project, const std::string& phase,
                  const std::string& part, const std::string& user, const std::string& unit, const std::string& conto,
                  const std::string& amount, const std::string& price) {
        return BillingClient::row({id, "50", type, project, phase, part, user, "0", unit, conto, "t", "c", amount, price});
    };
    auto grid = [&](int number, int status, const std::string& r) {
        return Fields{{"InvoiceNumber", std::to_string(number)}, {"InvoiceStatus", std::to_string(status)},
                      {"ColumnCount", "14"}, {"RowCount", "1"}, {"ListFormat", "3454"}, {"Row", r}};
    };
    auto build = [&](std::vector<std::pair<std::string, std::string>> changes) {
        Fields f = basePairs(100, 10, 3, 0, kAllParts);
        for (auto& [k, v] : changes) {
            bool found = false;
            for (auto& field : f)
                if (field.first == k && !found) field.second = v, found = true;
            if (!found) f.push_back({k, v});
        }
        return f;
    };
    Fields pairsOutside = basePairs(100, 10, 3, 0, {{1, 21}});
    Fields noPairs = basePairs(100, 10, 3, 0, {});
    Fields phaseOnly = basePairs(100, 10, 3, 0, {{1, 11}});
    phaseOnly.pop_back();
    const std::string outside = "is outside the allowed values", invalid = "is not a valid value",
                      missing = "is missing", notFound = "No document found",
                      badDate = "The date is not a valid date (YYYY-MM-DD).",
                      nothing = "There is nothing to invoice in the chosen parts up to this date.";
    struct Case {
        const char* what;
        BillingCode code;
        Fields fields;
        std::string expected;
    } cases[] = {
        // Code 1: a base.
        {"build: project unknown", kCodeBuildBase, build({{"Project", "99999"}}), "Project: " + outside},
        {"build: project not a number", kCodeBuildBase, build({{"Project", "abc"}}), "Project: " + invalid},
        {"build: project -1", kCodeBuildBase, build({{"Project", "-1"}}), "Project: " + outside},
        {"build: customer unknown", kCodeBuildBase, build({{"Customer", "99999"}}), "Customer: " + outside},
        {"build: country group 77", kCodeBuildBase, build({{"CountryGroup", "77"}}), "Country group: " + outside},
        {"build: result unit unknown", kCodeBuildBase, build({{"ResultUnit", "X9"}}), "Result unit: " + outside},
        {"build: preview 2", kCodeBuildBase, build({{"Preview", "2"}}), "Preview: " + outside},
        {"build: to date", kCodeBuildBase, build({{"ToDate", "2026-13-01"}}), badDate},
        {"build: no phase or part", kCodeBuildBase, noPairs, nothing},
        {"build: a phase without its part", kCodeBuildBase, phaseOnly, "Part: " + invalid},
        {"build: a part not in the phase", kCodeBuildBase, pairsOutside, "Part: " + outside},
        {"build: nothing open any more", kCodeBuildBase, build({}), nothing},
        // Code 4: a payment.
        {"payment: abc", kCodePayment,
         {{"InvoiceNumber", inv}, {"Payment", "abc"}, {"PayDate", "2026-06-02"}}, "Payment: " + invalid},
        {"payment: 1e400", kCodePayment, {{"InvoiceNumber", inv}, {"Payment", "1e400"}, {"PayDate", "2026-06-02"}},
         "Payment: " + invalid},
        {"payment: negative", kCodePayment, {{"InvoiceNumber", inv}, {"Payment", "-500"}, {"PayDate", "2026-06-02"}},
         "Payment: " + outside},
        {"payment: no date", kCodePayment, {{"InvoiceNumber", inv}, {"Payment", "500"}}, "Payment date: " + missing},
        {"payment: unknown invoice", kCodePayment,
         {{"InvoiceNumber", "99999"}, {"Payment", "500"}, {"PayDate", "2026-06-02"}},
         notFound},
        // Code 9: a header.
        {"header: VAT abc", kCodeSaveHeader, {{"InvoiceNumber", b}, {"InvoiceStatus", "1"}, {"VATPercent", "abc"}},
         "VAT %: " + invalid},
        {"header: VAT 101", kCodeSaveHeader,
         {{"InvoiceNumber", b}, {"InvoiceStatus", "1"}, {"VATPercent", "101"}}, "VAT %: " + outside},
        {"header: terms -5", kCodeSaveHeader, {{"InvoiceNumber", b}, {"InvoiceStatus", "1"}, {"PaymentTerms", "-5"}},
         "Payment terms (days): " + outside},
        {"header: date", kCodeSaveHeader,
         {{"InvoiceNumber", b}, {"InvoiceStatus", "1"}, {"RegDate", "2026-02-30"}}, badDate},
        {"header: language", kCodeSaveHeader, {{"InvoiceNumber", b}, {"InvoiceStatus", "1"}, {"PrintLanguage", "XX"}},
         "Print language: " + outside},
        {"header: address too long", kCodeSaveHeader,
         {{"InvoiceNumber", b}, {"InvoiceStatus", "1"}, {"Address", std::string(101, 'a')}},
         "Address: " + outside},
        {"header: NUL in a text", kCodeSaveHeader,
         {{"InvoiceNumber", b}, {"InvoiceStatus", "1"}, {"City", std::string("a\0b", 3)}},
         "City: " + invalid},
        {"header: unknown document", kCodeSaveHeader,
         {{"InvoiceNumber", "99999"}, {"InvoiceStatus", "1"}, {"City", "X"}}, notFound},
        // Code 8: an invoice.
        {"invoice: base abc", kCodeInvoiceFromBases, {{"Part", "abc"}}, "Part: " + invalid},
        {"invoice: base twice", kCodeInvoiceFromBases, {{"Part", b}, {"Part", b}}, "Part: " + invalid},
        {"invoice: unknown base", kCodeInvoiceFromBases, {{"Part", "99999"}}, notFound},
        {"invoice: unknown customer", kCodeInvoiceFromBases,
         {{"Customer", "99999"}, {"PriceType", "1"}}, "Customer: " + outside},
        // Code 18: a journal.
        {"journal: none", kCodeJournal, {}, "Part: " + missing},
        {"journal: unknown invoice", kCodeJournal, {{"Part", "99999"}}, notFound},
        // Codes 19 and 20: annulment.
        {"annul base: unknown", kCodeAnnulBase, {{"InvoiceNumber", "99999"}}, notFound},
        {"annul invoice: unknown", kCodeAnnulInvoice, {{"InvoiceNumber", "99999"}}, notFound},
        {"annul invoice: abc", kCodeAnnulInvoice, {{"InvoiceNumber", "abc"}}, "Number: " + invalid},
        // Code 22: write-off.
        {"write-off: part outside", kCodeWriteOff, pairsOutside, "Part: " + outside},
        // Protocol: the grid save, status moves, booking.
        {"grid: price above the limit", kCodeSaveLines,
         grid(base, 1, row("-1", "4", "100", "1", "11", "", "", "3011", "1", "1e301")),
         "Price: " + invalid},
        {"grid: price of 302 digits", kCodeSaveLines,
         grid(base, 1, row("-1", "4", "100", "1", "11", "", "", "3011", "1", "1" + std::string(301, '0'))),
         "Price: " + outside},
        {"grid: price beyond a line's value", kCodeSaveLines,
         grid(base, 1, row("-1", "4", "100", "1", "11", "", "", "3011", "3", "999999999")), "Price: " + outside},
        {"grid: amount abc", kCodeSaveLines,
         grid(base, 1, row("-1", "4", "100", "1", "11", "", "", "3011", "abc", "1")),
         "Amount: " + invalid},
        {"grid: line type 99", kCodeSaveLines,
         grid(base, 1, row("-1", "99", "100", "1", "11", "", "", "3011", "1", "1")),
         "LineType: " + outside},
        {"grid: VAT line on a base", kCodeSaveLines,
         grid(base, 1, row("-1", "11", "-1", "-1", "-1", "", "", "2611", "1", "1")),
         "LineType: " + outside},
        {"grid: value on a heading", kCodeSaveLines,
         grid(base, 1, row("-1", "3", "100", "1", "11", "", "", "", "1", "5")),
         "Price: " + outside},
        {"grid: value without an account", kCodeSaveLines,
         grid(base, 1, row("-1", "4", "100", "1", "11", "", "", "", "1", "5")),
         "Account: " + missing},
        {"grid: project 99999", kCodeSaveLines,
         grid(base, 1, row("-1", "4", "99999", "1", "11", "", "", "3011", "1", "1")),
         "Project: " + outside},
        {"grid: part of another phase", kCodeSaveLines,
         grid(base, 1, row("-1", "4", "100", "2", "11", "", "", "3011", "1", "1")),
         "Part: " + outside},
        {"grid: user nobody", kCodeSaveLines,
         grid(base, 1, row("-1", "4", "100", "1", "11", "nobody", "", "3011", "1", "1")),
         "UserName: " + outside},
        {"grid: unknown result unit", kCodeSaveLines,
         grid(base, 1, row("-1", "4", "100", "1", "11", "", "X9", "3011", "1", "1")),
         "Result unit: " + outside},
        {"grid: another base's line", kCodeSaveLines,
         grid(base, 1, row(foreign, "4", "100", "1", "11", "", "", "3011", "1", "1")),
         "LineID: " + outside},
        {"grid: more rows counted than sent", kCodeSaveLines,
         Fields{{"InvoiceNumber", b}, {"InvoiceStatus", "1"}, {"ColumnCount", "14"}, {"RowCount", "2"},
                {"Row", row(own, "4", "100", "1", "11", "", "", "3011", "1", "1")}},
         "RowCount: " + outside},
        {"grid: unknown document", kCodeSaveLines,
         grid(99999, 1, row("-1", "4", "100", "1", "11", "", "", "3011", "1", "1")), notFound},
        {"status: unknown document", kCodeStatus,
         {{"InvoiceNumber", "99999"}, {"InvoiceStatus", "3"}, {"StatusNew", "4"}}, notFound},
        {"status: new status abc", kCodeStatus, {{"InvoiceNumber", inv}, {"InvoiceStatus", "3"}, {"StatusNew", "abc"}},
         "StatusNew: " + invalid},
        {"book: unknown document", kCodeBook, {{"InvoiceNumber", "99999"}, {"InvoiceStatus", "4"}}, notFound},
    };
    // As the administrator, who may write on any project: the fields decide.
    BillingClient c(env, boss);
    std::string before = everything(env);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        bool protocol = k.code == kCodeSaveLines || k.code == kCodeStatus || k.code == kCodeBook;
        Fields f = k.fields;
        if (!protocol) f.push_back({"Template", "page.htm"});
        BillingAnswer a = protocol ? c.applet(k.code, f) : c.page(k.code, f);
        EXPECT_NE(a.body.find(k.expected), std::string::npos) << a.body;
        EXPECT_EQ(a.body.find("SQL"), std::string::npos) << a.body;
        EXPECT_EQ(a.body.find("SELECT"), std::string::npos) << a.body;
        if (protocol) {
            EXPECT_EQ(a.body.substr(0, 14), "$new$\n$error$\n") << a.body;
        }
        EXPECT_EQ(everything(env), before);
    }

    // The good values are stored: a decimal comma, Swedish letters; a field
    // that is not sent keeps its value, one sent blank is cleared.
    std::string header = joinLines(env.rows("SELECT * FROM KX_BillingBase_Header WHERE InvoiceBaseNumber = " + b));
    EXPECT_EQ(c.page(kCodeSaveHeader, {{"InvoiceNumber", b}, {"InvoiceStatus", "1"}, {"Template", "page.htm"}}).body,
              "page||1|1|10|0\n");
    EXPECT_EQ(joinLines(env.rows("SELECT * FROM KX_BillingBase_Header WHERE InvoiceBaseNumber = " + b)), header);
    Fields fields = {{"InvoiceNumber", b}, {"InvoiceStatus", "1"}, {"VATPercent", "12,5"},
                     {"City", "G\xF6teborg \xE5\xE4\xE9"}, {"ShipVia", ""}, {"Template", "page.htm"}};
    for (const auto& field : c.documentForm(base, 1, kHeaderStampField)) fields.push_back(field);
    EXPECT_EQ(c.page(kCodeSaveHeader, fields).body, "page||1|1|10|0\n");
    EXPECT_EQ(joinLines(env.rows("SELECT VATPercent, City = 'G' || chr(246) || 'teborg ' || chr(229) || chr(228) || "
                                 "chr(233), ShipVia, Address FROM KX_BillingBase_Header WHERE InvoiceBaseNumber = " + b)),
              "12.5|t||Dock 1\n");
    fields = {{"InvoiceNumber", inv}, {"Payment", "1000,5"}, {"PayDate", "2026-06-02"}, {"Template", "page.htm"}};
    for (const auto& field : c.documentForm(invoice, 3, kPaymentStampField)) fields.push_back(field);
    EXPECT_EQ(c.page(kCodePayment, fields).body, "page||1|3|11|0\n");
    EXPECT_EQ(env.value("SELECT PaymentTotal || '/' || PaymentDate FROM KX_Billing_Header"), "1000.5/2026-06-02");

    // A line may keep a user that is gone since it was made, not take one.
    std::string time = env.value("SELECT MIN(LineID) FROM KX_BillingBase_Line WHERE LineType = 4 AND "
                                 "InvoiceBaseNumber = " + b);
    env.sql("UPDATE KX_BillingBase_Line SET UserName = 'gone' WHERE LineID = " + time);
    EXPECT_EQ(withoutLinesForm(
                  c.saveGrid(base, 1, {row(time, "4", "100", "1", "11", "gone", "100", "3011", "2", "975")}).body),
              "$new$\n$end$\n");
    EXPECT_EQ(env.value("SELECT Amount FROM KX_BillingBase_Line WHERE LineID = " + time), "2");
    EXPECT_NE(c.saveGrid(base, 1, {row("-1", "4", "100", "1", "11", "gone", "100", "3011", "2", "975")}).body.find(
                  "UserName: " + outside),
              std::string::npos);
}

// Every write comes only by POST: by GET it is answered 403 with the refusal
// (error lines for the applet's codes, the page for the others) and changes
// nothing, however its Code is spelled; the reads answer by GET as by POST.
TEST_F(BillingTest, WritesOnlyByPost) {
    int base = buildBase();
    int bridge = buildBase(200, 11, 0, 1, {{1, 11}});
    std::string inv = std::to_string(invoiceOf({bridge}));
    ASSERT_EQ(setStatus(lead, std::stoi(inv), 3, 4).body, "$new$\n$end$\n");
    const std::string b = std::to_string(base);
    const std::string refusal = "The operation failed. Nothing was changed, or the changes were not completed.";
    const std::string lines = "$new$\n$error$\n" + refusal + "\n$end$\n";
    const std::string page = "page|" + refusal + "|0|0|0|0\n";
    Fields build = basePairs(100, 10, 3, 0, kAllParts), preview = basePairs(100, 10, 3, 0, kAllParts, 1);
    build.insert(build.begin(), {"Code", std::to_string(kCodeBuildBase)});
    preview.insert(preview.begin(), {"Code", std::to_string(kCodeBuildBase)});
    const std::string row = BillingClient::row({"-1", "1", "4", "", "", "", "", "", "", "", "t", "c", "1", "1"});
    struct Case {
        const char* what;
        Fields fields;
        bool applet;
        std::string body;
    } cases[] = {
        {"approve", {{"Code", std::to_string(kCodeStatus)},
                     {"InvoiceNumber", b}, {"InvoiceStatus", "1"}, {"StatusNew", "2"}}, true, lines},
        {"grid save", {{"Code", std::to_string(kCodeSaveLines)},
                       {"InvoiceNumber", b}, {"InvoiceStatus", "1"}, {"ColumnCount", "14"},
                       {"RowCount", "1"}, {"ListFormat", "1"}, {"Row", row}}, true, lines},
        {"book", {{"Code", std::to_string(kCodeBook)}, {"InvoiceNumber", inv}, {"InvoiceStatus", "4"}}, true, lines},
        {"a write's Code before a read's", {{"Code", std::to_string(kCodeStatus)},
                                            {"Code", std::to_string(kCodeDumpLines)}, {"InvoiceNumber", b},
                                            {"InvoiceStatus", "1"}, {"StatusNew", "2"}}, true, lines},
        {"a write's Code with a leading zero", {{"Code", "0" + std::to_string(kCodeStatus)},
                                                {"InvoiceNumber", b}, {"InvoiceStatus", "1"},
                                                {"StatusNew", "2"}}, true, lines},
        {"build", build, false, page},
        {"preview", preview, false, page},
        {"payment", {{"Code", std::to_string(kCodePayment)},
                     {"InvoiceNumber", inv}, {"InvoiceStatus", "4"}, {"Payment", "1"},
                     {"PayDate", "2026-12-01"}, {"Template", "page.htm"}}, false, page},
        {"approval taken back", {{"Code", std::to_string(kCodeStatusAndShow)},
                                 {"InvoiceNumber", inv}, {"InvoiceStatus", "4"}, {"StatusNew", "3"},
                                 {"Template", "page.htm"}}, false, page},
        {"invoice", {{"Code", std::to_string(kCodeInvoiceFromBases)},
                     {"Part", b}, {"Template", "page.htm"}}, false, page},
        {"header", {{"Code", std::to_string(kCodeSaveHeader)},
                    {"InvoiceNumber", b}, {"InvoiceStatus", "1"}, {"RegDate", "2026-12-01"},
                    {"PaymentTerms", "10"}, {"Template", "page.htm"}}, false, page},
        {"journal", {{"Code", std::to_string(kCodeJournal)}, {"Part", inv}, {"Template", "page.htm"}}, false, page},
        {"annul base", {{"Code", std::to_string(kCodeAnnulBase)}, {"InvoiceNumber", b}, {"InvoiceStatus", "1"}}, false,
         "InvoicebaseEdit_main.htm|" + page},
        {"annul invoice", {{"Code", std::to_string(kCodeAnnulInvoice)},
                           {"InvoiceNumber", inv}, {"InvoiceStatus", "4"}}, false,
         "InvoiceEdit_main.htm|" + page},
        {"write-off", {{"Code", std::to_string(kCodeWriteOff)},
                       {"Project", "100"}, {"Phase", "1"}, {"Part", "11"}, {"ToDate", "2026-12-31"},
                       {"Template", "page.htm"}}, false, page},
    };
    BillingClient c(env, lead);
    std::string before = state();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        BillingAnswer a = c.byGet(k.fields, k.applet);
        // "06" is no Code the program serves: answered as unknown (400) with
        // the refusal page, since no row says it answers the protocol.
        const bool unknown = k.what == std::string("a write's Code with a leading zero");
        const std::string status = unknown ? "Status: 400 Bad Request\n" : "Status: 403 Forbidden\n";
        const bool lines = k.applet && !unknown;
        EXPECT_EQ(a.result.headers(),
                  status + (lines ? kProtocolHeaders : std::string("Content-type: text/html\nCache-Control: no-store\n")));
        if (unknown) EXPECT_TRUE(a.body.starts_with("<html>") && a.body.find(refusal) != std::string::npos) << a.body;
        else EXPECT_EQ(a.body, k.body);
        EXPECT_EQ(state(), before);
    }

    // Reads: the dump, navigation and pages answer by GET as by POST.
    Fields doc = {{"InvoiceNumber", b}, {"InvoiceStatus", "1"}, {"AllCustomers", "1"}};
    for (const auto& [code, applet] : std::vector<std::pair<BillingCode, bool>>{
             {kCodeDumpLines, true}, {kCodeLast, true}, {kCodeBaseWord, true}, {kCodeDocument, false}}) {
        SCOPED_TRACE(code);
        Fields f = doc;
        f.push_back({"Template", "page.htm"});
        BillingAnswer posted = applet ? c.applet(code, f) : c.page(code, f);
        f.insert(f.begin(), {"Code", std::to_string(code)});
        BillingAnswer got = c.byGet(f, applet);
        EXPECT_EQ(got.result.output, posted.result.output);
        EXPECT_EQ(got.body.substr(0, 6), applet ? "$new$\n" : "page||");
    }
    EXPECT_EQ(c.byGet({{"Template", "page.htm"}}, false).body, "page||0|0|0|0\n");
    EXPECT_EQ(state(), before);

    // The same approval by POST is made.
    EXPECT_EQ(setStatus(lead, base, 1, 2).body, "$new$\n$end$\n");
    EXPECT_EQ(env.value("SELECT InvoiceStatus FROM KX_BillingBase_Header WHERE InvoiceBaseNumber = " + b), "2");
}

// A page answer is HTML; a missing or unsafe template name gives the H5 line.
TEST_F(BillingTest, PagesAndTemplateNames) {
    BillingClient c(env, lead);
    BillingAnswer a = c.page(kCodePage, {{"Template", "page.htm"}, {"NewCode", "7"}});
    EXPECT_EQ(a.result.headers(), "Content-type: text/html\nCache-Control: no-store\n");
    for (const char* name : {"../config.ini", "a/b.htm", "missing.htm"}) {
        SCOPED_TRACE(name);
        std::string body = c.page(kCodePage, {{"Template", name}}).body;
        EXPECT_EQ(body.substr(0, 10), "<H5>Filen ");
        EXPECT_EQ(body.find("[database]"), std::string::npos);
    }
}

}  // namespace
