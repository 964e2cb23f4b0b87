// The invoice lists and the accounting export file of a journal: the file
// byte for byte in both forms, vouchers that balance, the lists' totals and
// filters, hostile criteria and the rights of both.
#include <gtest/gtest.h>

#include <ctime>
#include <regex>

#include "TestSupport.h"

using namespace kxtest;

namespace {

// Journal 7 holds four invoices:
//  1  1 000.00 net at 25 %: VAT 250.00, rounding 0.00, total 1 250.00;
//  2  101.30 at 25 %: VAT 25.33, rounding 0.37, total 127.00;
//  3  country group 1: 400.00 with VAT and reversed VAT that cancel;
//  4  1.20 + 1.10 at 25 % on result unit " ", customer Berg "Ö" AB.
// Invoice 5 is journalled in journal 8, invoice 6 is only booked.
const char* kFixture = R"SQL(
INSERT INTO KX_Customers (CustomerID, Company, CountryGroup) VALUES
 (10, 'Acme AB', 0), (11, 'Nord Oy', 1), (12, 'Berg "' || chr(214) || '" AB', 0);
UPDATE KX_CompanyInfo SET CompanyName = 'Konsult AB', TaxNumber = '556000-1234';
INSERT INTO KX_Billing_Header (InvoiceNumber, NumberPrefix, CustomerID, ProjectID, RegDate, InvoiceStatus, VATPercent,
 CountryGroup, InvoiceTotal, JournalNumber, LastPaymentDate, PaymentTotal) VALUES
 (1, 'F', 10, 100, '2026-04-01', 6, 25, 0, 1250, 7, '2026-05-01', NULL),
 (2, 'F', 10, 100, '2026-04-02', 6, 25, 0, 127, 7, '2026-05-02', 127.00),
 (3, 'F', 11, 100, '2026-04-03', 6, 25, 1, 400, 7, '2026-05-03', 100),
 (4, 'F', 12, 101, '2026-04-04', 6, 25, 0, 3, 7, '2026-06-30', NULL),
 (5, 'F', 10, 100, '2026-04-05', 6, 25, 0, 50, 8, '2026-05-01', NULL),
 (6, 'F', 10, 100, '2026-04-06', 5, 25, 0, 80, NULL, '2026-05-01', NULL);
INSERT INTO KX_Billing_Line (InvoiceNumber, LinePos, LineType, ProjectID, Conto, Comments, Amount, Price,
 InvoiceStatus, ResultUnit) VALUES
 (1, 1, 1, 100, '', 'Harbour', 0, 0, 6, '100'),
 (1, 2, 2, 100, '', 'Design', 0, 0, 6, '100'),
 (1, 3, 3, 100, '', 'Drawings', 0, 0, 6, '100'),
 (1, 4, 4, 100, '3011', 'Sketches', 10, 100, 6, '100'),
 (1, 5, 7, 100, '', '', 0, 0, 6, '100'),
 (1, 6, 10, -1, '', 'Sum', 0, 0, 6, ''),
 (1, 7, 11, -1, '2611', 'VAT 25 %', 1, 250, 6, ''),
 (1, 8, 12, -1, '3740', 'Rounding', 1, 0, 6, ''),
 (1, 9, 13, -1, '1510', 'To pay', 1, 1250, 6, ''),
 (2, 1, 1, 100, '', 'Harbour', 0, 0, 6, '100'),
 (2, 2, 4, 100, '3011', 'Visit', 1, 101.30, 6, '100'),
 (2, 3, 11, -1, '2611', 'VAT', 1, 25.33, 6, ''),
 (2, 4, 12, -1, '3740', 'Rounding', 1, 0.37, 6, ''),
 (2, 5, 13, -1, '1510', 'To pay', 1, 127, 6, ''),
 (3, 1, 4, 100, '3018', 'Work', 4, 100, 6, '100'),
 (3, 2, 11, -1, '2611', 'VAT', 1, 100, 6, ''),
 (3, 3, 14, -1, '2614', 'Reversed VAT', 1, -100, 6, ''),
 (3, 4, 12, -1, '3740', 'Rounding', 1, 0, 6, ''),
 (3, 5, 13, -1, '1510', 'To pay', 1, 400, 6, ''),
 (4, 1, 4, 101, '3011', 'a', 1, 1.20, 6, ' '),
 (4, 2, 4, 101, '3011', 'b', 1, 1.10, 6, ' '),
 (4, 3, 11, -1, '2611', 'VAT', 1, 0.58, 6, ''),
 (4, 4, 12, -1, '3740', 'Rounding', 1, 0.12, 6, ''),
 (4, 5, 13, -1, '1510', 'To pay', 1, 3, 6, ''),
 (5, 1, 4, 100, '3011', 'Other journal', 1, 40, 6, '100'),
 (5, 2, 11, -1, '2611', 'VAT', 1, 10, 6, ''),
 (5, 3, 13, -1, '1510', 'To pay', 1, 50, 6, ''),
 (6, 1, 4, 100, '3011', 'Only booked', 1, 64, 5, '100');
INSERT INTO KX_ResultUnit (ResultUnit, EN, SE) VALUES ('200', 'Branch', 'Filial');
)SQL";

// The text shown when the program refuses or cannot finish a request; it is also the text of a
// failed option list.
const std::string kRefusal = "The operation failed. Nothing was changed, or the changes were not completed.";

// Today's local date as YYYYMMDD, used in the #GEN line and as the date of the summed voucher.
std::string today() {
    char buf[16];
    std::time_t now = std::time(nullptr);
    std::strftime(buf, sizeof buf, "%Y%m%d", std::localtime(&now));
    return buf;
}

// The expected header of the export file. Every line ends in CR LF. #GEN has today's date and the
// user "boss". #ORGNR and #FNAMN come from the company info set in the fixture. Dimensions 1 and 6
// are the result unit and the project.
std::string head() {
    return "#FLAGGA 0\r\n#PROGRAM KALVENDOR 1.0\r\n#FORMAT PC8\r\n#GEN " + today() +
           " \"boss\"\r\n#SIETYP 4\r\n#ORGNR \"556000-1234\"\r\n#FNAMN \"Konsult AB\"\r\n"
           "#DIM 1 \"Resultatenhet\"\r\n#DIM 6 \"Projekt\"\r\n";
}

// Sum of the #TRANS amounts of each voucher, in cents.
std::vector<long long> voucherSums(const std::string& file) {
    // Each #VER line starts a new sum, and each #TRANS amount is added to the latest one. An
    // amount counts only in the form "} -1234.56 \"", with exactly two decimals.
    std::vector<long long> sums;
    std::regex amount(R"(\} (-?)(\d+)\.(\d\d) ")");
    for (const std::string& line : splitLines(file)) {
        if (line.rfind("#VER", 0) == 0) sums.push_back(0);
        std::smatch m;
        if (line.rfind("#TRANS", 0) == 0 && std::regex_search(line, m, amount)) {
            // For example, "-101.30" gives 101 × 100 + 30 = 10130 cents, which becomes -10130
            // because of the minus sign.
            long long c = std::stoll(m[2]) * 100 + std::stoll(m[3]);
            sums.back() += m[1].length() ? -c : c;
        }
    }
    return sums;
}

// Each test gets its own environment loaded with kFixture, plus sessions for "boss" with role 1
// and "anna" with role 3.
class ListsTest : public ::testing::Test {
protected:
    ListsTest() : env("invoicelists") {
        env.sql(kFixture);
        boss = env.login("boss", 1);
        member = env.login("anna", 3);
    }
    // Posts to the list program, as boss when no cookie is given, and returns the body after
    // checking a clean exit.
    std::string list(const std::vector<std::pair<std::string, std::string>>& fields, const std::string& cookie = "") {
        CgiResult r = env.post("KX_BillingList", formBody(fields), cookie.empty() ? boss : cookie);
        EXPECT_EQ(r.exitCode, 0);
        return r.body();
    }
    // Form 10 exports one voucher per invoice and form 9 one summed voucher. The page must link to
    // the written file, and the file is read back from the environment's excel folder.
    std::string exportFile(int form, int journal) {
        std::string page = list({{"ListType", std::to_string(form)}, {"FromJournal", std::to_string(journal)}});
        EXPECT_NE(page.find("<A href=\"../excelfiles/Fakt.si?rnd="), std::string::npos) << page;
        return env.readFile("excel/Fakt.si");
    }
    TestEnv env;
    std::string boss, member;
};

// Revenue, VAT and rounding are written negative, and the amount to pay positive. Invoice 1:
// -1000.00 - 250.00 + 1250.00 = 0, with its zero rounding and its heading lines left out. Invoice
// 3's stored -100 reversed VAT becomes +100.00. Invoice 4's blank result unit leaves only the
// project in its object list. Its two lines make -2.30, and its Ö is written as the byte 0x99.
TEST_F(ListsTest, LineFormWritesOneBalancedVoucherPerInvoice) {
    std::string file = exportFile(10, 7);
    EXPECT_EQ(file,
              head() +
                  "#VER A 1 20260401 \"Acme AB\" \"\"\r\n{\r\n"
                  "#TRANS 3011 { \"1\" \"100\" \"6\" \"100\" } -1000.00 \"\" \"Harbour Design Drawings\"\r\n"
                  "#TRANS 2611 {} -250.00 \"\" \"VAT 25 %\"\r\n"
                  "#TRANS 1510 {} 1250.00 \"\" \"To pay\"\r\n}\r\n"
                  "#VER A 2 20260402 \"Acme AB\" \"\"\r\n{\r\n"
                  "#TRANS 3011 { \"1\" \"100\" \"6\" \"100\" } -101.30 \"\" \"\"\r\n"
                  "#TRANS 2611 {} -25.33 \"\" \"VAT\"\r\n"
                  "#TRANS 3740 {} -0.37 \"\" \"Rounding\"\r\n"
                  "#TRANS 1510 {} 127.00 \"\" \"To pay\"\r\n}\r\n"
                  "#VER A 3 20260403 \"Nord Oy\" \"\"\r\n{\r\n"
                  "#TRANS 3018 { \"1\" \"100\" \"6\" \"100\" } -400.00 \"\" \"\"\r\n"
                  "#TRANS 2611 {} -100.00 \"\" \"VAT\"\r\n"
                  "#TRANS 2614 {} 100.00 \"\" \"Reversed VAT\"\r\n"
                  "#TRANS 1510 {} 400.00 \"\" \"To pay\"\r\n}\r\n"
                  "#VER A 4 20260404 \"Berg \\\"\x99\\\" AB\" \"\"\r\n{\r\n"
                  "#TRANS 3011 { \"6\" \"101\" } -2.30 \"\" \"\"\r\n"
                  "#TRANS 2611 {} -0.58 \"\" \"VAT\"\r\n"
                  "#TRANS 3740 {} -0.12 \"\" \"Rounding\"\r\n"
                  "#TRANS 1510 {} 3.00 \"\" \"To pay\"\r\n}\r\n");
    // Every voucher must balance to the cent.
    for (long long s : voucherSums(file)) EXPECT_EQ(s, 0);
}

// An article stands after every time line of its invoice; its transaction
// carries the project, phase and part text of its own part (an article on no
// part its own text), whatever part the time before it was on.
TEST_F(ListsTest, ArticlesCarryTheTextOfTheirOwnPart) {
    // Invoice 9 in journal 9 has time lines on parts 11 and 21, then articles. Two cables on part
    // 11 and account 3999 (60 + 40), sand on part 21 and account 3999, a pump on part 21 and
    // account 3011, and freight on no part.
    env.sql("INSERT INTO KX_Billing_Header (InvoiceNumber, NumberPrefix, CustomerID, ProjectID, RegDate, InvoiceStatus, "
            "VATPercent, CountryGroup, InvoiceTotal, JournalNumber) VALUES (9, 'F', 10, 100, '2026-04-09', 6, 25, 0, "
            "500, 9);"
            "INSERT INTO KX_Billing_Line (InvoiceNumber, LinePos, LineType, ProjectID, PhaseID, PartID, Conto, Comments, "
            "Amount, Price, InvoiceStatus, ResultUnit) VALUES "
            "(9, 1, 1, 100, -1, -1, '', 'Harbour', 0, 0, 6, '100'),"
            "(9, 2, 2, 100, 1, -1, '', 'Design', 0, 0, 6, '100'),"
            "(9, 3, 3, 100, 1, 11, '', 'Drawings', 0, 0, 6, '100'),"
            "(9, 4, 4, 100, 1, 11, '3011', '2 Mar Sketch', 1, 100, 6, '100'),"
            "(9, 5, 7, 100, 1, 11, '', 'Drawings', 0, 0, 6, '100'),"
            "(9, 6, 8, 100, 1, -1, '', 'Design', 0, 0, 6, '100'),"
            "(9, 7, 2, 100, 2, -1, '', 'Build', 0, 0, 6, '100'),"
            "(9, 8, 3, 100, 2, 21, '', 'Concrete', 0, 0, 6, '100'),"
            "(9, 9, 4, 100, 2, 21, '3011', '4 Mar Pour', 1, 100, 6, '100'),"
            "(9, 5000, 15, -1, -1, -1, '', 'Articles', 0, 0, 6, ''),"
            "(9, 6001, 5, 100, 1, 11, '3999', '2 Mar Cable', 1, 60, 6, '100'),"
            "(9, 6002, 5, 100, 1, 11, '3999', '3 Mar Cable', 1, 40, 6, '100'),"
            "(9, 6003, 5, 100, 2, 21, '3999', '4 Mar Sand', 1, 50, 6, '100'),"
            "(9, 6004, 5, 100, 2, 21, '3011', '5 Mar Pump', 1, 30, 6, '100'),"
            "(9, 6005, 5, 100, -1, -1, '3999', 'Freight', 1, 20, 6, '100'),"
            "(9, 12000, 10, -1, -1, -1, '', 'Sum', 0, 0, 6, ''),"
            "(9, 12001, 11, -1, -1, -1, '2611', 'VAT 25 %', 1, 100, 6, ''),"
            "(9, 12002, 12, -1, -1, -1, '3740', 'Rounding', 1, 0, 6, ''),"
            "(9, 12003, 13, -1, -1, -1, '1510', 'To pay', 1, 500, 6, '')");
    std::string file = exportFile(10, 9);
    const std::string objects = "{ \"1\" \"100\" \"6\" \"100\" }";
    // The cables come out as one -100.00 line with the part 11 texts. The pump stays a line apart
    // from the 3011 time on the same part. The freight carries its own text. The zero rounding is
    // left out. The total is -100 - 100 - 100 - 50 - 30 - 20 - 100 + 500 = 0.
    EXPECT_EQ(file, head() + "#VER A 9 20260409 \"Acme AB\" \"\"\r\n{\r\n"
                             "#TRANS 3011 " + objects + " -100.00 \"\" \"Harbour Design Drawings\"\r\n"
                             "#TRANS 3011 " + objects + " -100.00 \"\" \"Harbour Build Concrete\"\r\n"
                             "#TRANS 3999 " + objects + " -100.00 \"\" \"Harbour Design Drawings\"\r\n"
                             "#TRANS 3999 " + objects + " -50.00 \"\" \"Harbour Build Concrete\"\r\n"
                             "#TRANS 3011 " + objects + " -30.00 \"\" \"Harbour Build Concrete\"\r\n"
                             "#TRANS 3999 " + objects + " -20.00 \"\" \"Freight\"\r\n"
                             "#TRANS 2611 {} -100.00 \"\" \"VAT 25 %\"\r\n"
                             "#TRANS 1510 {} 500.00 \"\" \"To pay\"\r\n}\r\n");
    EXPECT_EQ(voucherSums(file), std::vector<long long>{0});
}

// One voucher for journal 7, dated today, with one line per account and object set, in account
// order. 1510: 1250 + 127 + 400 + 3 = 1780.00. 2611: 250 + 25.33 + 100 + 0.58 = 375.91. 3011 with
// unit 100: 1000 + 101.30 = 1101.30. 3740: 0.37 + 0.12 = 0.49. Invoices 5 and 6 are not in journal
// 7.
TEST_F(ListsTest, SummedFormIsOneBalancedVoucher) {
    std::string file = exportFile(9, 7);
    EXPECT_EQ(file, head() + "#VER A 7 " + today() + " \"Journal 7\" \"\"\r\n{\r\n"
                             "#TRANS 1510 {} 1780.00 \"\" \"\"\r\n"
                             "#TRANS 2611 {} -375.91 \"\" \"\"\r\n"
                             "#TRANS 2614 {} 100.00 \"\" \"\"\r\n"
                             "#TRANS 3011 { \"6\" \"101\" } -2.30 \"\" \"\"\r\n"
                             "#TRANS 3011 { \"1\" \"100\" \"6\" \"100\" } -1101.30 \"\" \"\"\r\n"
                             "#TRANS 3018 { \"1\" \"100\" \"6\" \"100\" } -400.00 \"\" \"\"\r\n"
                             "#TRANS 3740 {} -0.49 \"\" \"\"\r\n}\r\n");
    EXPECT_EQ(voucherSums(file), std::vector<long long>{0});
}

// A series of one blank is written as "" instead of the A seen above, and an empty tax number
// leaves out the #ORGNR line. Journal 8 holds only invoice 5, which has no rounding line: -40 - 10
// + 50 = 0.
TEST_F(ListsTest, SeriesOfOneBlankAndEmptyOrgNumber) {
    env.sql("UPDATE KX_BillingInfo SET JournalPrefix = ' '; UPDATE KX_CompanyInfo SET TaxNumber = '';");
    std::string file = exportFile(10, 8);
    EXPECT_EQ(file.find("#ORGNR"), std::string::npos);
    EXPECT_NE(file.find("#VER \"\" 5 20260405 \"Acme AB\" \"\"\r\n"), std::string::npos) << file;
    EXPECT_EQ(voucherSums(file), std::vector<long long>{0});
}

// Each case writes its own config first. No earlier export exists in this test, so any written
// file would show up as existing.
TEST_F(ListsTest, ExportRefusalsAndErrorsWriteNoFile) {
    struct Case {
        std::string cookie;
        std::vector<std::pair<std::string, std::string>> fields;
        std::map<std::string, std::string> config;
        const char* page;
    } cases[] = {
        {member, {{"ListType", "10"}, {"FromJournal", "7"}}, {}, kRefusal.c_str()},
        {member, {{"ListType", "9"}, {"FromJournal", "7"}}, {}, kRefusal.c_str()},
        {boss, {{"ListType", "9"}, {"FromJournal", "0"}}, {}, "Choose a journal number."},
        {boss, {{"ListType", "10"}, {"FromJournal", "7"}}, {{"EXCELPATH", "/nonexistent/folder/"}},
         "The file could not be written. The previous file was kept."},
    };
    for (const Case& c : cases) {
        env.writeConfig(c.config);
        std::string page = list(c.fields, c.cookie);
        EXPECT_NE(page.find(c.page), std::string::npos) << page;
        EXPECT_FALSE(env.fileExists("excel/Fakt.si"));
    }
}

// The export rewrites the site's file: only by POST from the site. By GET or
// from another site it is answered 403 and the file stays as it was; the
// lists answer by GET as by POST.
TEST_F(ListsTest, ExportOnlyByPost) {
    // The earlier content lets each case prove the file was not touched.
    env.writeFile("excel/Fakt.si", "earlier export");
    struct Case {
        const char* what;
        std::string method, list;
        std::map<std::string, std::string> vars;
    } cases[] = {
        {"sums by GET", "GET", "9", {}},
        {"lines by GET", "GET", "10", {}},
        {"lines from another site", "POST", "10", {{"HTTP_HOST", "kx.example"}, {"HTTP_ORIGIN", "http://evil.example"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CgiRequest r;
        r.method = c.method;
        r.cookie = boss;
        r.env = c.vars;
        std::string fields = formBody({{"ListType", c.list}, {"FromJournal", "7"}});
        // By GET the fields go in the query string; by POST they go in a form-encoded body.
        if (c.method == "GET") {
            r.query = fields;
        } else {
            r.contentType = "application/x-www-form-urlencoded";
            r.body = fields;
        }
        CgiResult out = env.run("KX_BillingList", r);
        // rfind at position 0 checks that the headers begin with the 403 status.
        EXPECT_EQ(out.headers().rfind("Status: 403", 0), 0u) << out.output;
        EXPECT_NE(out.body().find(kRefusal), std::string::npos) << out.body();
        EXPECT_EQ(env.readFile("excel/Fakt.si"), "earlier export");
    }
    // A journal list, not an export, must answer the same by GET and by POST.
    std::string query = "ListType=0&FromJournal=7&ToJournal=7&ToInvoice=9";
    EXPECT_EQ(env.get("KX_BillingList", query, boss).output, env.post("KX_BillingList", query, boss).output);
    // A real export by POST from the site replaces the earlier content.
    EXPECT_EQ(exportFile(9, 7).substr(0, 9), "#FLAGGA 0");
}

// Criteria that are malformed, journals and ranges that hold nothing, and
// journals whose stored amounts do not balance or lack an account are told on
// the page; an export then keeps the earlier file. No page shows SQL text.
TEST_F(ListsTest, BadCriteriaAndMissingJournalsAreTold) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> fields;
        std::string expected;
    } cases[] = {
        {"journal abc", {{"ListType", "0"}, {"FromJournal", "abc"}}, "Journal: is not a valid value."},
        {"negative invoice", {{"ListType", "1"}, {"FromInvoice", "-3"}}, "Invoice: is outside the allowed values."},
        {"no journal in the range", {{"ListType", "0"}, {"FromJournal", "50"}, {"ToJournal", "60"}, {"ToInvoice", "9"}},
         "There is no journal in this range."},
        {"no invoice in the range", {{"ListType", "1"}, {"FromInvoice", "50"}, {"ToInvoice", "60"}},
         "There is no journalled invoice in this range."},
        {"sums of an unknown journal", {{"ListType", "9"}, {"FromJournal", "99999"}},
         "There is no journal with this number. The accounting file was not changed."},
        {"lines of an unknown journal", {{"ListType", "10"}, {"FromJournal", "99999"}},
         "There is no journal with this number. The accounting file was not changed."},
        {"journal 0", {{"ListType", "10"}, {"FromJournal", "0"}},
         "Choose a journal number."},
    };
    // Every case must leave the earlier file as it was, and none may show an invoice cell.
    env.writeFile("excel/Fakt.si", "earlier export");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string page = list(c.fields);
        EXPECT_NE(page.find(c.expected), std::string::npos) << page;
        EXPECT_EQ(page.find("<td>F"), std::string::npos) << page;
        EXPECT_EQ(env.readFile("excel/Fakt.si"), "earlier export");
    }
    // A list type the program does not serve is no request: its error answer.
    for (const char* type : {"6", "abc"}) {
        // Both types must get a 400 status and leave the file unchanged.
        CgiResult unknown = env.post("KX_BillingList", formBody({{"ListType", type}}), boss);
        EXPECT_EQ(unknown.headers().find("Status: 400"), 0u) << unknown.output;
        EXPECT_EQ(env.readFile("excel/Fakt.si"), "earlier export");
    }

    // Stored amounts a client spoiled: the summed form counts the stored
    // lines and is refused; the per-invoice form counts VAT again and is
    // written, unless the amount to pay is gone.
    const std::string refused = "The accounting file was not written: a voucher does not balance";
    // With invoice 2's stored VAT set to 0, the summed 2611 line would be 350.58 against an
    // unchanged 1780.00 to pay, 25.33 off.
    env.sql("UPDATE KX_Billing_Line SET Price = 0 WHERE InvoiceNumber = 2 AND LineType = 11");
    EXPECT_NE(list({{"ListType", "9"}, {"FromJournal", "7"}}).find(refused), std::string::npos);
    EXPECT_EQ(env.readFile("excel/Fakt.si"), "earlier export");
    // The per-invoice export succeeds despite the spoiled VAT, and each of its vouchers still sums
    // to zero.
    for (long long sum : voucherSums(exportFile(10, 7))) EXPECT_EQ(sum, 0);
    // The file is reset, because the export just above overwrote it.
    env.writeFile("excel/Fakt.si", "earlier export");
    env.sql("DELETE FROM KX_Billing_Line WHERE InvoiceNumber = 2 AND LineType = 13");
    EXPECT_NE(list({{"ListType", "10"}, {"FromJournal", "7"}}).find(refused), std::string::npos);
    // A revenue line without an account.
    env.sql("UPDATE KX_Billing_Line SET Conto = '' WHERE InvoiceNumber = 5 AND LineType = 4");
    EXPECT_NE(list({{"ListType", "10"}, {"FromJournal", "8"}}).find(refused), std::string::npos);
    EXPECT_EQ(env.readFile("excel/Fakt.si"), "earlier export");

    // A list that cannot be read says that it failed, without its statement.
    env.sql("ALTER TABLE KX_Customers RENAME TO KX_Customers_gone");
    for (const char* type : {"0", "4", "5"}) {
        std::string page = list({{"ListType", type}, {"FromJournal", "7"}, {"ToJournal", "7"}, {"ToInvoice", "9"},
                                 {"PayDate", "2026-12-31"}});
        EXPECT_NE(page.find(kRefusal), std::string::npos) << page;
        EXPECT_EQ(page.find("SELECT"), std::string::npos) << page;
        EXPECT_EQ(page.find("SQL"), std::string::npos) << page;
    }
}

// Totals row of a line list: the debit and the credit cell.
std::pair<std::string, std::string> totals(const std::string& page, size_t from = 0) {
    std::regex row(R"(<td colspan="\d+">&nbsp;</td><td align="right">([^<]*)</td><td align="right">([^<]*)</td>)");
    std::smatch m;
    std::string rest = page.substr(from);
    if (!std::regex_search(rest, m, row)) return {};
    return {m[1], m[2]};
}

TEST_F(ListsTest, JournalListBalancesAndSumsByAccount) {
    std::string page = list({{"ListType", "0"}, {"FromJournal", "7"}, {"ToJournal", "7"}, {"FromInvoice", "1"},
                             {"ToInvoice", "9"}});
    EXPECT_EQ(totals(page), std::make_pair(std::string("1 880.00"), std::string("1 880.00")));
    // The invoice heads, the journal title and only journal 7's invoices.
    EXPECT_NE(page.find("<b>F4</b>"), std::string::npos);
    EXPECT_NE(page.find("<b>Journal 7</b>"), std::string::npos);
    EXPECT_EQ(page.find("Other journal"), std::string::npos);
    EXPECT_EQ(page.find("Only booked"), std::string::npos);
    // The summary: the two time lines of invoice 4 as one row.
    size_t summary = page.find("Account summary");
    ASSERT_NE(summary, std::string::npos);
    // The row for account 3011, result unit " " and project 101 holds 1.20 + 1.10 = 2.30.
    EXPECT_NE(page.find("<td>3011</td><td> </td><td>101</td><td>&nbsp;</td><td align=\"right\">2.30</td>", summary),
              std::string::npos);
    // The summary has its own totals row after the heading, and it must balance as the list does.
    EXPECT_EQ(totals(page, summary), std::make_pair(std::string("1 880.00"), std::string("1 880.00")));
    EXPECT_NE(page.find("window.print()"), std::string::npos);
}

// The per-account and per-result-unit lists with a bound of the account
// range left blank list as with that bound open (every account is digits
// here); lines without an account are in no range.
TEST_F(ListsTest, AccountListsWithBlankBounds) {
    // Keeps the page only from the first bold underlined heading row, so the two pages are
    // compared by their tables alone; a page without one gives "".
    auto table = [](const std::string& page) {
        size_t at = page.find("<tr><td><b><u>");
        return at == std::string::npos ? std::string() : page.substr(at);
    };
    struct Case {
        // Each case pairs blank bounds, including bounds of only spaces, with the explicit bounds
        // 0 and 9999 that must list the same.
        std::string from, to, openFrom, openTo;
    } cases[] = {{"", "", "0", "9999"}, {"  ", "", "0", "9999"}, {"", "2999", "0", "2999"}, {"3000", "", "3000", "9999"}};
    // Type 2 lists by account and type 3 by result unit.
    for (const char* type : {"2", "3"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(type) + ": '" + c.from + "' - '" + c.to + "'");
            std::string blank = table(list({{"ListType", type}, {"FromConto", c.from}, {"ToConto", c.to},
                                            {"ToInvoice", "9"}, {"ResultUnit", "-1"}}));
            std::string open = table(list({{"ListType", type}, {"FromConto", c.openFrom}, {"ToConto", c.openTo},
                                           {"ToInvoice", "9"}, {"ResultUnit", "-1"}}));
            EXPECT_EQ(blank, open);
            // (Only revenue lines carry a result unit.)
            if (type[0] == '2' || c.to.empty()) {
                EXPECT_NE(open.find("<td>F"), std::string::npos) << open;
            }
        }
    }
    // All accounts: invoice 1's amount to pay and the grand total of every
    // line on an account; no row of an empty account.
    std::string all = table(list({{"ListType", "2"}, {"ToInvoice", "9"}}));
    EXPECT_NE(all.find("<td>1510</td><td>F1</td><td>2026-04-01</td><td>Acme AB</td><td align=\"right\">1 250.00</td>"),
              std::string::npos)
        << all;
    // An empty account cell would mean a row for a line without an account.
    EXPECT_EQ(all.find("<td></td><td>F"), std::string::npos) << all;
    EXPECT_NE(all.find("<td>Total</td>"), std::string::npos) << all;
}

// Rows are taken in page order. The last right-aligned cell of each row is the running sum:
// 1250.00; then +50 for F5 makes 1 300.00; then F3's unpaid 300 makes 1 600.00. F6 is absent: it
// is only booked and in no journal.
TEST_F(ListsTest, UnpaidListSkipsPaidAndRunsSum) {
    std::string page = list({{"ListType", "4"}, {"PayDate", "2026-05-31"}});
    std::regex row(R"(<tr><td>(2026-05-0\d)</td><td>(F\d)</td>.*?<td align="right">([^<]*)</td></tr>)");
    std::vector<std::string> seen;
    for (std::sregex_iterator it(page.begin(), page.end(), row), end; it != end; ++it)
        seen.push_back((*it)[2].str() + " " + (*it)[3].str());
    // F1 (no payment) and F5 on 05-01, F3 partly paid; F2 fully paid, F4 later.
    EXPECT_EQ(seen, (std::vector<std::string>{"F1 1 250.00", "F5 1 300.00", "F3 1 600.00"}));
    // A date followed by extra quoted text is rejected as an invalid date.
    EXPECT_NE(list({{"ListType", "4"}, {"PayDate", "2026-05-31' OR 1=1"}}).find("not a valid date"),
              std::string::npos);
}

TEST_F(ListsTest, HostileCriteriaAndUnknownTypes) {
    // An account bound, and a result unit, made of text with quotes must match no invoice and
    // raise no SQL error. A result name with markup must not appear as given.
    for (auto fields : std::vector<std::vector<std::pair<std::string, std::string>>>{
             {{"ListType", "2"}, {"FromConto", "x' OR ''='"}, {"ToConto", "9999"}, {"ToInvoice", "9"}},
             {{"ListType", "3"}, {"ResultUnit", "x' OR ''='"}, {"FromConto", "0"}, {"ToConto", "9999"},
              {"ToInvoice", "9"}, {"ResultName", "<b>unit</b>"}}}) {
        std::string page = list(fields);
        EXPECT_EQ(page.find("SQL-error"), std::string::npos) << page;
        EXPECT_EQ(page.find("F1"), std::string::npos);
        EXPECT_EQ(page.find("<b>unit</b>"), std::string::npos);
    }
    // The same lists with real criteria do list.
    std::string byUnit = list({{"ListType", "3"}, {"ResultUnit", "100"}, {"FromConto", "0"}, {"ToConto", "9999"},
                               {"ToInvoice", "9"}});
    EXPECT_NE(byUnit.find("<b>Head office</b>"), std::string::npos);
    EXPECT_NE(byUnit.find("<td>F3</td>"), std::string::npos);
    // An unknown list type gets a 400 status.
    EXPECT_EQ(env.post("KX_BillingList", formBody({{"ListType", "6"}}), boss).headers().find("Status: 400"), 0u);
    // A member is refused (403) with the list page that says so.
    CgiResult refused = env.post("KX_BillingList", "ListType=0&FromJournal=7&ToJournal=7&ToInvoice=9", member);
    EXPECT_EQ(refused.headers().find("Status: 403"), 0u) << refused.output;
    EXPECT_NE(refused.body().find("<title>List</title>"), std::string::npos);
    EXPECT_NE(refused.body().find(kRefusal), std::string::npos);
    EXPECT_EQ(refused.body().find("F3"), std::string::npos);
}

}  // namespace
