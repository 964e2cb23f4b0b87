// The invoicing pages, the invoice page printer and the print layouts: page
// markers by status, the lists with their limits and quoting, the preview,
// page cutting and cell rules of the printer, the blank layout project, and
// the real templates filled without missing files or markers.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <regex>

#include "BillingClient.h"

using namespace kxtest;

namespace {

// Customers with a plain name, a name that tries to end markup and a script,
// and one that tries to end an SQL text. Project 100 leads to lead and has
// open debitable time; 101 (pl2) has a hostile title; 102 only open
// non-debitable time; 103 is fixed price with one open extra.
const char* kFixture = R"SQL(
INSERT INTO ELQ_Users (UserName, User_FName, User_LName, Language, Active_Status) VALUES
 ('lead', 'Lena', 'Leader', 'EN', 1), ('anna', 'Anna', 'Berg', 'EN', 1), ('boss', 'Bo', 'Boss', 'EN', 1),
 ('pl2', 'Per', 'Lund', 'EN', 1);
INSERT INTO KX_Users (UserName, User_Role, Active_Status) VALUES
 ('lead', 2, 1), ('anna', 3, 1), ('boss', 1, 1), ('pl2', 2, 1);
INSERT INTO KX_Customers (CustomerID, Company, CountryGroup) VALUES
 (10, 'Acme AB', 0), (11, 'Q"uote </script><script>', 0), (12, 'x'' OR ''''=''', 0);
INSERT INTO KX_Phase (PhaseID, EN, SE) VALUES (1, 'Design', 'Design');
INSERT INTO KX_Part (PartID, PhaseID, EN, SE) VALUES (11, 1, 'Drawings', 'Ritningar');
INSERT INTO KX_Project (ProjectID, Project_Title, ProjectLeader_UserName, CustomerID, DescLanguage, ResultUnit,
 PriceType, PricePerHour, ContractPrice, RealPrice, NoOfPayments, ProjectGroup) VALUES
 (100, 'Harbour', 'lead', 10, 'EN', '100', 1, 500, 0, 0, NULL, 1),
 (101, 'x'' OR ''''='' "t" </script><script>', 'pl2', 11, 'EN', '100', 1, 100, 0, 0, NULL, 2),
 (102, 'Internal only', 'lead', 10, 'EN', '100', 1, 100, 0, 0, NULL, 1),
 (103, 'Fixed', 'lead', 10, 'EN', '100', 0, 0, 1000, 0, 2, 1);
INSERT INTO KX_Project_Phase (ProjectID, PhaseID, Phase_Order) VALUES (100, 1, 1), (101, 1, 1), (102, 1, 1), (103, 1, 1);
INSERT INTO KX_Project_Phase_Part (ProjectID, PhaseID, PartID, Part_Order) VALUES
 (100, 1, 11, 1), (101, 1, 11, 1), (102, 1, 11, 1), (103, 1, 11, 1);
INSERT INTO NURV_TimeTable (UserName, RegDate, DayPos, RegTime, ProjectID, PhaseID, PartID, TimeTypeID, Comments,
 InvoiceStatus) VALUES
 ('anna', '2026-03-02', 1, 120, 100, 1, 11, 0, 'Sketch', 0),
 ('anna', '2026-03-03', 1, 60, 101, 1, 11, 0, 'Other', 0),
 ('anna', '2026-03-04', 1, 60, 102, 1, 11, 2, 'Internal', 0);
INSERT INTO NURV_Extra (MKey, ProjectID, PhaseID, PartID, UserName, DelivID, ArtID, Article, Quantity, Unit, Price,
 Cost, RegDate, InvoiceStatus) VALUES (1, 103, 1, 11, 'anna', 0, 0, 'Crane', 1, 'day', 200, 0, '2026-03-05', 0);
INSERT INTO KX_BillingBase_Header (InvoiceBaseNumber, NumberPrefix, CustomerID, ProjectID, RegDate, CreatedBy,
 InvoiceStatus, InvoiceTotal, InvoiceNumber) VALUES
 (1, 'U', 10, 100, '2026-03-01', 'lead', 1, 1234.5, 0),
 (2, 'U', 11, 101, '2026-03-02', 'pl2', 1, 10, 0),
 (3, 'U', 10, 100, '2026-03-03', 'lead', 2, 2000, NULL),
 (4, 'U', 11, 101, '2026-03-04', 'pl2', 2, 20, 5);
INSERT INTO KX_Billing_Header (InvoiceNumber, NumberPrefix, CustomerID, ProjectID, RegDate, CreatedBy, InvoiceStatus,
 Comments, InvoiceTotal, JournalNumber) VALUES
 (1, 'F', 10, 100, '2026-04-01', 'lead', 3, 'First', 100, NULL),
 (2, 'F', 11, 101, '2026-04-02', 'pl2', 4, 'Second', 200, NULL),
 (3, 'F', 12, 101, '2026-04-03', 'pl2', 5, 'Booked', 300, NULL),
 (4, 'F', 10, 100, '2026-04-04', 'lead', 5, 'Annulled', 0, -1),
 (5, 'F', 11, 101, '2026-04-05', 'lead', 6, 'Journal', 500, 1);
UPDATE KX_CompanyInfo SET CompanyName = 'Acme AB';
)SQL";

// The English answer to a refused or failed operation. With Language SE the same answer comes in
// Swedish, as the refusal test shows.
const std::string kRefusal = "The operation failed. Nothing was changed, or the changes were not completed.";

// Occurrences are counted without overlap, because the search goes on after the whole match. For
// example, count("aaaa", "aa") is 2, not 3.
int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

// The configuration points the template path at tpl/, so the templates each test writes there are
// the ones filled. lead logs in with role 2 and boss with role 1, matching their KX_Users rows.
class PagesTest : public ::testing::Test {
protected:
    PagesTest() : env("billpages") {
        env.sql(kFixture);
        env.writeConfig({{"MALLPATH", env.path("tpl/")}});
        lead = env.login("lead", 2);
        boss = env.login("boss", 1);
    }
    // Fills a one-off template through KX_Billing.
    std::string billingPage(const std::string& cookie, const std::string& tpl, Fields fields = {},
                            BillingCode code = kCodePage) {
        // tpl/t.htm is overwritten on every call, so a page always fills the template of the
        // latest call.
        env.writeFile("tpl/t.htm", tpl);
        fields.push_back({"Template", "t.htm"});
        return BillingClient(env, cookie).page(code, fields).body;
    }
    CgiResult print(const std::string& cookie, const std::vector<std::pair<std::string, std::string>>& fields) {
        // head.htm and body.htm are read from tpl/, so a test must write both before it prints.
        Fields f = {{"TemplateHead", "head.htm"}, {"TemplateBody", "body.htm"}};
        f.insert(f.end(), fields.begin(), fields.end());
        CgiRequest r;
        r.method = "POST";
        r.contentType = "application/x-www-form-urlencoded";
        // The cookie goes last, after the caller's fields, for every print.
        f.push_back({"Cookie", cookie});
        r.body = formBody(f);
        return env.run("KX_BillingPrint", r);
    }
    TestEnv env;
    std::string lead, boss;
};

// Statuses 0 to 2 are invoice bases and 3 to 6 invoices. The partly checked image shows at 0, 1
// and 3, and the save buttons only at 0, 1, 3 and 4.
TEST_F(PagesTest, StatusImageAndSaveButtonsByStatus) {
    const char* checked = "<img src=\"../images/checkbox_checked.gif\">";
    const char* partly = "<img src=\"../images/checkbox_partly_checked.gif\">";
    const std::string buttons = "<input type='button' value='Save' onClick='save(9)'><input type='button' "
                                "value='Save and close' onClick='save(99)'>";
    struct Case {
        int status;
        const char* image;
        bool buttons;
        const char* type;
    } cases[] = {{0, partly, true, "Invoice base"}, {1, partly, true, "Invoice base"}, {2, checked, false, "Invoice base"},
                 {3, partly, true, "Invoice"},      {4, checked, true, "Invoice"},       {5, checked, false, "Invoice"},
                 {6, checked, false, "Invoice"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        EXPECT_EQ(billingPage(boss, "<%STATUS_GIF%>|<%SAVE_BUTTONS%>|<%INVOICE_TYPE%>",
                              {{"InvoiceStatus", std::to_string(c.status)}}),
                  std::string(c.image) + "|" + (c.buttons ? buttons : "") + "|" + c.type);
    }
}

// The lists with their limits: a leader sees the bases and invoices he made
// and the projects he leads; a project with only non-debitable open time is
// not listed; booked invoices without the annulled one; hostile names inert.
TEST_F(PagesTest, ListsAndTheirLimits) {
    // Each list follows its own letter, so a section can be cut at "letter<tr". A list with no
    // rows leaves no such mark, and its section is empty.
    const std::string tpl = "B<%LIST_BASES%>I<%LIST_INVOICES%>E<%LIST_INVOICES_ENDED%>P<%LIST_PROJECTS%>";
    Fields to = {{"ToDate", "2026-03-31"}};
    std::string leader = billingPage(lead, tpl, to), admin = billingPage(boss, tpl, to);
    // The end search starts after the start, and the last section runs to the end of the body
    // because no 'Z<tr' exists.
    auto section = [](const std::string& body, char from, char to) {
        size_t a = body.find(std::string(1, from) + "<tr"), b = body.find(std::string(1, to) + "<tr", a + 1);
        if (a == std::string::npos) return std::string();
        return body.substr(a + 1, b == std::string::npos ? std::string::npos : b - a - 1);
    };
    // The leader sees only base 1: base 2 is pl2's, and bases 3 and 4 are at status 2. The total
    // 1234.5 prints as "1 234.50", grouped in threes with two decimals.
    EXPECT_EQ(section(leader, 'B', 'I'),
              "<tr class=\"listLine1\"><td valign='top'><a href='javascript:void(0)' onClick=\"return "
              "getBase(1,1,100,'Harbour')\">U1</a></td><td valign='top' nowrap>2026-03-01</td><td valign='top'>Acme "
              "AB</td><td valign='top'>Harbour &nbsp;</td><td valign='top' align='right' nowrap>1 234.50</td></tr>\n");
    // The administrator sees both bases at status 1, which are bases 1 and 2.
    EXPECT_EQ(count(section(admin, 'B', 'I'), "getBase("), 2);
    // Of the invoices, only those at statuses 3 and 4 are listed. The leader gets invoice 1 and
    // the administrator invoices 1 and 2.
    EXPECT_EQ(section(leader, 'I', 'E'),
              "<tr class=\"listLine1\"><td><a href='javascript:void(0)' onClick=\"return getInvoice(1,3)\">F1</a></td>"
              "<td>2026-04-01</td><td>Acme AB</td><td>First &nbsp;</td><td align='right'>100.00</td></tr>\n");
    EXPECT_EQ(count(section(admin, 'I', 'E'), "getInvoice("), 2);
    // Of the two status-5 invoices, only 3 is listed, because invoice 4 has JournalNumber -1. The
    // hostile customer name comes out with its quotes as &#39;.
    EXPECT_EQ(section(admin, 'E', 'P'),
              "<tr><td><input type=\"checkbox\" name=\"Invoice\" value=\"3\" checked>F3</td><td>2026-04-03</td>"
              "<td>x&#39; OR &#39;&#39;=&#39;</td><td align='right'>300.00</td></tr>\n");
    // The leader's projects are 100, with 120 minutes of time giving 2.00 hours and no extras, and
    // 103, with no time and one extra of 1 x 200 = 200.00. Project 102 has only time of type 2 and
    // is left out; project 101 is led by pl2.
    EXPECT_EQ(section(leader, 'P', 'Z'),
              "<tr class=\"listLine1\"><td valign=\"top\">Acme AB</td>\n<td valign=\"top\"><a "
              "href='javascript:void(0)' onClick=\"return getParts(10,'Acme AB',100,'Harbour')\">100 - Harbour</a></td>\n"
              "<td align='right' nowrap>2.00</td><td align='right' nowrap>0.00</td></tr>\n"
              "<tr class=\"listLine2\"><td valign=\"top\">Acme AB</td>\n<td valign=\"top\"><a "
              "href='javascript:void(0)' onClick=\"return getParts(10,'Acme AB',103,'Fixed')\">103 - Fixed</a></td>\n"
              "<td align='right' nowrap>0.00</td><td align='right' nowrap>200.00</td></tr>\n");
    std::string projects = section(admin, 'P', 'Z');
    // The administrator gets projects 100, 101 and 103; 102 is still left out.
    EXPECT_EQ(count(projects, "getParts("), 3);
    // The hostile title: quoted for the script string, then for the attribute.
    EXPECT_NE(projects.find("getParts(11,'Q\\&#34;uote \\x3C/script&gt;\\x3Cscript&gt;',101,'x\\&#39; OR "
                            "\\&#39;\\&#39;=\\&#39; \\&#34;t\\&#34; \\x3C/script&gt;\\x3Cscript&gt;')"),
              std::string::npos)
        << projects;
    // Neither page holds a raw script tag, the raw SQL quote of customer 12 or the raw quote of
    // customer 11.
    for (const std::string* body : {&leader, &admin}) {
        EXPECT_EQ(body->find("<script"), std::string::npos);
        EXPECT_EQ(body->find("x' OR"), std::string::npos);
        EXPECT_EQ(body->find("Q\"uote"), std::string::npos);
    }
}

TEST_F(PagesTest, CustomersWithBasesToInvoice) {
    // Each customer opens with this radio row; its bases follow as checkbox rows.
    const std::string radio = "<tr class=\"listLine2\"><td colspan='4'><input type='radio' name='Cust' value='";
    // With AllCustomers 0, only customers with a base at status 2 that has no invoice are listed.
    // That is base 3, whose InvoiceNumber is NULL. Base 4 already has invoice 5, so customer 11 is
    // left out.
    EXPECT_EQ(billingPage(lead, "<%LIST_CUSTOMERS%>", {{"AllCustomers", "0"}}),
              radio + "10' onClick='setCheckboxes(this)'>Acme AB</td></tr>\n"
                      "<tr class=\"listLine1\"><td>&nbsp;</td><td><input type='checkbox' name='10' value='3' "
                      "onClick='checkBox(this)'>U3&nbsp;&nbsp;2026-03-03</td><td>Harbour</td><td align='right'>2 000.00"
                      "</td></tr>\n");
    std::string all = billingPage(lead, "<%LIST_CUSTOMERS%>", {{"AllCustomers", "1"}});
    // With AllCustomers 1, all three customers get a radio row, but there is still only one base
    // to check.
    EXPECT_EQ(count(all, radio), 3);
    EXPECT_EQ(count(all, "type='checkbox'"), 1);
    EXPECT_NE(all.find(radio + "11' onClick='setCheckboxes(this)'>Q&#34;uote &lt;/script&gt;&lt;script&gt;</td>"),
              std::string::npos)
        << all;
}

// The preview of a part with 2 hours at 500, and of a fixed-price project
// whose part has only an extra: average 0.00 and the instalment counted.
TEST_F(PagesTest, Preview) {
    // Preview 1 sends the build request but answers the preview marker, and the count check at the
    // end shows that no base is stored.
    auto preview = [&](const std::string& project, const std::string& priceType) {
        return billingPage(lead, "<%PRINT_PREVIEW%>",
                           {{"Project", project}, {"Customer", "10"}, {"PriceType", priceType}, {"Preview", "1"},
                            {"ToDate", "2026-03-31"}, {"Phase", "1"}, {"Part", "11"}},
                           kCodeBuildBase);
    };
    const std::string head = "<td>&nbsp;</td><td>&nbsp;</td><td>&nbsp;</td></tr>";
    // One line of 120 minutes at 500 per hour gives 2.00 x 500.00 = 1000.00. The part sum and the
    // total both carry it.
    EXPECT_EQ(preview("100", "1"),
              "<tr><td><b>Project</b></td><td><b>Harbour</b></td>" + head +
                  "<tr><td><b>Phase</b></td><td><b>Design</b></td>" + head +
                  "<tr><td><b>Part</b></td><td><b>Drawings</b></td>" + head +
                  "<tr class=\"listLine1\"><td>Berg, Anna</td><td>2 Mar Sketch</td><td align=\"right\">2.00</td>"
                  "<td align=\"right\">500.00</td><td>&nbsp;</td></tr>"
                  "<tr><td><b>Part</b></td><td><b>Drawings</b></td><td align=\"right\"><b>2.00</b></td>"
                  "<td align=\"right\"><b>500.00</b></td><td align=\"right\"><b>1000.00</b></td></tr>"
                  "<tr><td><b></b></td><td><b>Sum</b></td><td>&nbsp;</td><td>&nbsp;</td>"
                  "<td align=\"right\"><b>1000.00</b></td></tr>");
    // Project 103 is fixed price, so its part has no hours: the hours, the average and the value
    // all print as 0.00.
    std::string fixed = preview("103", "0");
    EXPECT_NE(fixed.find("<tr><td><b>Part</b></td><td><b>Drawings</b></td><td align=\"right\"><b>0.00</b></td>"
                         "<td align=\"right\"><b>0.00</b></td><td align=\"right\"><b>0.00</b></td></tr>"),
              std::string::npos)
        << fixed;
    // The contract price of 1000 over 2 payments gives one instalment of 500.00, with nothing
    // invoiced so far.
    EXPECT_NE(fixed.find("<td>Instalment</td><td>Instalment of the contract price (invoiced so far: 0.00)</td>"
                         "<td align=\"right\">1.00</td><td align=\"right\">500.00</td>"
                         "<td align=\"right\"><b>500.00</b></td></tr>"),
              std::string::npos)
        << fixed;
    // The total is the instalment plus the extra: 500 + 200 = 700.00.
    EXPECT_NE(fixed.find("<td align=\"right\"><b>700.00</b></td></tr>"), std::string::npos) << fixed;
    // Still only the fixture's four bases, so the preview stored nothing.
    EXPECT_EQ(env.value("SELECT COUNT(*) FROM KX_BillingBase_Header"), "4");
}

// Page cutting, filling, cell styles and the invoice closing-line rule.
TEST_F(PagesTest, PrinterPages) {
    // The head shows the page total once, and the body wraps each page in brackets, so pageRows
    // can count the rows of each page.
    env.writeFile("tpl/head.htm", "H<%PAGE_TOTAL%>|");
    env.writeFile("tpl/body.htm", "[<%PAGE_COUNT%>:<%TABLE_DATA%>]");
    std::string cookie = boss;
    // One label row, flagged 1, plus n data rows flagged 0, in a single column. RowCount counts
    // only the data rows.
    auto rows = [](int n) {
        std::vector<std::pair<std::string, std::string>> f = {{"ColumnCount", "1"}, {"Width", "100"},
                                                              {"Align", "left"}, {"RowCount", std::to_string(n)},
                                                              {"Row", "1Label"}};
        for (int i = 1; i <= n; ++i) f.push_back({"Row", "0r" + std::to_string(i)});
        return f;
    };
    auto pageRows = [](const std::string& body) {
        std::vector<int> out;
        for (size_t at = body.find('['); at != std::string::npos; at = body.find('[', at + 1)) {
            size_t end = body.find(']', at);
            out.push_back(count(body.substr(at, end - at), "<tr>"));
        }
        return out;
    };
    auto answer = [&](std::vector<std::pair<std::string, std::string>> f) { return print(cookie, f).body(); };

    std::string plain = answer(rows(45));
    // 45 rows at the default 20 per page give 3 pages. Each answer is framed by "$new$" and
    // "$end$", and the closing html tags come before "$end$".
    EXPECT_EQ(plain.substr(0, 9), "$new$\nH3|");
    EXPECT_EQ(plain.substr(plain.size() - 22), "</body>\n</html>\n$end$\n");
    // The pages hold 20, 20 and 45 - 40 = 5 rows.
    EXPECT_EQ(pageRows(plain), (std::vector<int>{20, 20, 5}));
    auto filled = rows(45);
    filled.push_back({"FillPage", "1"});
    std::string fill = answer(filled);
    EXPECT_EQ(pageRows(fill), (std::vector<int>{20, 20, 20}));
    // FillPage pads the last page with 20 - 5 = 15 blank rows.
    EXPECT_EQ(count(fill, "<tr><td>&nbsp;</td></tr>\n"), 15);
    auto fixedPages = rows(45);
    fixedPages.insert(fixedPages.end(), {{"PageCount", "2"}, {"PageRows", "30"}, {"PageRows", "15"}});
    // PageCount with one PageRows per page sets each page's size, here 30 and 15 rows.
    EXPECT_EQ(pageRows(answer(fixedPages)), (std::vector<int>{30, 15}));
    auto onePage = rows(45);
    onePage.push_back({"RowsPerPage", "0"});
    // RowsPerPage 0 puts all the rows on one page.
    EXPECT_EQ(pageRows(answer(onePage)), (std::vector<int>{45}));
    auto tooMany = rows(1);
    tooMany.push_back({"PageCount", "10001"});
    // A page count of 10001 is refused with the refusal answer, and nothing is printed.
    EXPECT_EQ(answer(tooMany), "$new$\n$error$\n" + kRefusal + "\n$end$\n");

    // Styles, leading blanks, a width that is not a number, an unknown alignment.
    env.writeFile("tpl/body.htm", "<%TABLE_DATA%>");
    // The expected answer has two cells. The flag 5 prints bold and underlined with its markup
    // escaped. The flag 0 keeps the leading blanks as &nbsp;. An alignment holding a quote prints
    // as align="". Neither the column whose width is not a number nor the fourth cell, beyond
    // ColumnCount 3, appears.
    std::string cells = answer({{"ColumnCount", "3"}, {"RowCount", "1"}, {"Row", "1L\t1L\t1L"},
                                {"Row", "5Bold <b>\t0  two\t\t1gone"}, {"Width", "50%"}, {"Width", "50"},
                                {"Width", "5;x"}, {"Align", "left"}, {"Align", "right\" onload=\""}, {"Align", "left"}});
    EXPECT_EQ(cells, "$new$\nH1|<tr><td valign=\"top\" width=\"50%\" align=\"left\" >\n<b><u>Bold &lt;b&gt;</u></b></td>"
                     "<td valign=\"top\" width=\"50\" align=\"\" >\n&nbsp;&nbsp;two</td></tr>\n</body>\n</html>\n$end$\n");

    // An invoice's VAT line: its text moves two cells on, amount and price are left out.
    std::vector<std::pair<std::string, std::string>> invoice = {{"ColumnCount", "15"}, {"RowCount", "1"},
                                                                 {"IsInvoice", "1"}, {"Row", "1L"}};
    std::string row;
    // Every cell has the flag 0. Cell 2 holds the line type 11, which is the VAT type of the
    // closing lines, and cell 11 holds the VAT text.
    for (int i = 0; i < 15; ++i) row += (i ? "\t0" : "0") + std::string(i == 2 ? "11" : i == 11 ? "VAT 25 %" : "c" + std::to_string(i));
    invoice.push_back({"Row", row});
    for (int i = 0; i < 15; ++i) {
        // Only columns 10 to 14 get a width, and the expected answer prints only those.
        invoice.push_back({"Width", i >= 10 ? "10" : "0"});
        invoice.push_back({"Align", "right"});
    }
    // The VAT text leaves column 11, which prints &nbsp;. Column 12 (amount) prints a bare &nbsp;
    // cell, the text takes column 13 (price), and column 14 keeps its figure style.
    EXPECT_EQ(answer(invoice),
              "$new$\nH1|<tr><td valign=\"top\" width=\"10\" align=\"right\" >\nc10</td>"
              "<td valign=\"top\" width=\"10\" align=\"right\" >\n&nbsp;</td><td>&nbsp;</td><td valign=\"top\">\n"
              "VAT 25 %</td><td valign=\"top\" width=\"10\" align=\"right\" class=\"figure\">\nc14</td></tr>\n</body>\n</html>\n$end$\n");
}

// The company logo is the image when its file exists, else the name.
TEST_F(PagesTest, PrinterLogoAndRefusal) {
    env.writeFile("tpl/head.htm", "");
    // The head is empty, so the body's markers are the whole answer apart from its frame.
    env.writeFile("tpl/body.htm", "<%COMPANY_LOGO%>|<%INVOICE_TITLE%>|<%CUSTOMER_COMPANY%>|<%PROJECT_LEADER_NAME%>");
    // Invoice 3 is the hostile customer's, on project 101 that pl2 leads.
    std::vector<std::pair<std::string, std::string>> f = {{"InvoiceNumber", "3"}, {"InvoiceStatus", "5"},
                                                          {"CustomerID", "12"}, {"ProjectLeader", "lead"}};
    // There is no logo file yet, so the company name prints as a heading. The title is Invoice for
    // status 5. The leader printed is Lund, Per (pl2) from project 101, although the page sent
    // lead.
    std::string named = print(boss, f).body();
    EXPECT_EQ(named, "$new$\n<h1>Acme AB</h1><br>&nbsp;<br>&nbsp;<br>&nbsp;<br>&nbsp;<br>&nbsp;|Invoice|"
                     "x&#39; OR &#39;&#39;=&#39;|Lund, Per</body>\n</html>\n$end$\n");
    // The logo is looked for in images beside the work directory.
    std::filesystem::path logo = std::filesystem::path(env.workDir()) / ".." / "images" / "logo_Acme_AB___.gif";
    std::filesystem::create_directories(logo.parent_path());
    env.writeFile("../images/logo_Acme_AB___.gif", "GIF89a");
    std::string image = print(boss, f).body();
    // The file is removed right after the print, so later prints in this environment fall back to
    // the name.
    std::filesystem::remove(logo);
    EXPECT_EQ(image.substr(0, image.find('|')), "$new$\n<img src=\"../images/logo_Acme_AB___.gif\">");

    // A member is refused (403) in the grid's protocol and language.
    CgiResult refused = print(env.login("anna", 3), f);
    EXPECT_TRUE(refused.headers().starts_with("Status: 403")) << refused.output;
    EXPECT_EQ(refused.body(), "$new$\n$error$\n" + kRefusal + "\n$end$\n");
    // With Language SE, the refused answer comes in Swedish.
    f.push_back({"Language", "SE"});
    EXPECT_EQ(print(env.login("anna", 3), f).body(),
              "$new$\n$error$\n\xC5tg\xE4rden misslyckades. Inget \xE4ndrades, eller \xE4ndringarna slutf\xF6rdes inte.\n$end$\n");
}

// A stored document prints its own project and customer, whatever the page
// sends (an invoice opened from a list sends project -1); a document
// without one prints no number.
TEST_F(PagesTest, PrinterTakesTheDocumentsProjectAndCustomer) {
    // Invoice 6 has project 0 and customer 0, which is the document with no project.
    env.sql("INSERT INTO KX_Billing_Header (InvoiceNumber, NumberPrefix, CustomerID, ProjectID, RegDate, CreatedBy, "
            "InvoiceStatus, InvoiceTotal) VALUES (6, 'F', 0, 0, '2026-04-06', 'lead', 3, 0)");
    env.writeFile("tpl/head.htm", "");
    // Tagg:36 prints the label before the project number and title.
    env.writeFile("tpl/body.htm", "<%Tagg:36%>: <%PROJECT__ID%> <%PROJECT_TITLE%>|<%CUSTOMER_COMPANY%>");
    struct Case {
        std::string number, status, project, customer, expected;
    } cases[] = {
        {"1", "3", "-1", "-1", "Project: 100 Harbour|Acme AB"},
        {"1", "3", "102", "11", "Project: 100 Harbour|Acme AB"},
        {"2", "4", "-1", "10", "Project: 101 x&#39; OR &#39;&#39;=&#39; &#34;t&#34; &lt;/script&gt;&lt;script&gt;|"
                               "Q&#34;uote &lt;/script&gt;&lt;script&gt;"},
        {"3", "3", "-1", "10", "Project:  -|Acme AB"},  // no invoice 3 of status 3
        {"6", "3", "-1", "10", "Project:  -|Acme AB"},
        {"6", "3", "102", "-1", "Project: 102 Internal only|Acme AB"},
        {"-1", "0", "-1", "11", "Project:  -|Q&#34;uote &lt;/script&gt;&lt;script&gt;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number + "/" + c.project);
        EXPECT_EQ(print(boss, {{"InvoiceNumber", c.number}, {"InvoiceStatus", c.status}, {"ProjectID", c.project},
                               {"CustomerID", c.customer}})
                      .body(),
                  "$new$\n" + c.expected + "</body>\n</html>\n$end$\n");
    }
}

// An invoice's amount, price and value columns print as the value column
// does: whole units grouped in threes (joined by &nbsp;), two decimals; a
// text that is no number prints as sent, and so does the label row.
TEST_F(PagesTest, PrinterFiguresOfAnInvoice) {
    // The label row and the data row both print through the body, so each case sees the label
    // cells before the figures.
    env.writeFile("tpl/head.htm", "");
    env.writeFile("tpl/body.htm", "<%TABLE_LABEL%><%TABLE_DATA%>");
    struct Case {
        std::string amount, price, value, expected;
    } cases[] = {
        {"1.00", "36171.00", "36 171.00", "1.00|36&nbsp;171.00|36&nbsp;171.00"},
        {"7,5", "1234567,5", "9 259 256.25", "7.50|1&nbsp;234&nbsp;567.50|9&nbsp;259&nbsp;256.25"},
        {"-2", "950", "-1 900.00", "-2.00|950.00|-1&nbsp;900.00"},
        {"2.005", "0.004", "-0.004", "2.01|0.00|0.00"},
        {"1e5", "12.3.4", "<b>", "1e5|12.3.4|&lt;b&gt;"},
        {"", "-", "1.", "&nbsp;|-|1."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.price);
        Fields f = {{"IsInvoice", "1"}, {"ColumnCount", "15"}, {"RowCount", "1"},
                    {"Row", "1\t1\t1\t1\t1\t1\t1\t1\t1\t1\t1Text\t1Note\t11000\t1Price\t1Value"},
                    {"Row", "0\t0\t04\t0\t0\t0\t0\t0\t0\t0\t0Time\t0Work\t0" + c.amount + "\t0" + c.price +
                                "\t0" + c.value}};
        for (int i = 0; i < 15; ++i) {
            f.push_back({"Width", i >= 12 ? "10%" : "0"});
            f.push_back({"Align", "right"});
        }
        std::string body = print(boss, f).body();
        std::string cells;
        // The pattern captures each cell's text after the newline that opens it, letting through
        // one bold span for the label cells.
        static const std::regex cell("<td[^>]*>\n([^<]*(<b>[^<]*</b>)?)</td>");
        for (std::sregex_iterator it(body.begin(), body.end(), cell), end; it != end; ++it)
            cells += (*it)[1].str() + "|";
        // Only the label cells of columns 12 to 14 and the three figures are expected. A comma is
        // read as a decimal point (7,5 gives 7.50). Values round to two decimals (2.005 gives
        // 2.01), and -0.004 prints as 0.00 without a sign. A text that is no number is escaped and
        // printed as sent, and an empty cell prints as &nbsp;.
        EXPECT_EQ(cells, "<b>1000</b>|<b>Price</b>|<b>Value</b>|" + c.expected + "|") << body;
    }
}

// The customer's print: the lines' keys and positions (the first two
// columns the grid sends) are not printed whatever widths the page sends,
// the lines keep their order, and the amount, price and value cells carry
// the style that the real template sets apart ("8.00" and "1 075.00" must
// not read as "8.001 075.00").
TEST_F(PagesTest, PrintedInvoiceShowsNoLineKeysAndSetsFiguresApart) {
    // writeConfig with no settings sets the template path back to the real template folder for
    // this test.
    env.writeConfig();
    // Two data rows at 3 rows per page with FillPage give one filler row. Columns 0 and 1 get a 5%
    // width but are still not printed.
    Fields f = {{"TemplateHead", "BillingPrint_head.htm"}, {"TemplateBody", "BillingPrint_body.htm"},
                {"IsInvoice", "1"}, {"ColumnCount", "15"}, {"RowCount", "2"}, {"FillPage", "1"}, {"RowsPerPage", "3"},
                {"Row", "1#\t1Pos\t1-\t1-\t1-\t1-\t1-\t1-\t1-\t1-\t1Text\t1Note\t1Amount\t1Price\t1Value"},
                {"Row", "0987654\t05123\t04\t0\t0\t0\t0\t0\t0\t0\t0Berg, Anna\t02 Mar Sketch\t08\t01075\t08 600.00"},
                {"Row", "0987653\t05124\t04\t0\t0\t0\t0\t0\t0\t0\t0Lund, Per\t03 Mar Check\t02\t0100\t0200.00"},
                {"InvoiceNumber", "1"}, {"InvoiceStatus", "3"}, {"Cookie", boss}};
    for (int i = 0; i < 15; ++i) {
        f.push_back({"Width", i < 2 ? "5%" : i < 10 ? "0" : "10%"});
        f.push_back({"Align", i >= 12 ? "right" : "left"});
    }
    CgiRequest r;
    r.method = "POST";
    r.contentType = "application/x-www-form-urlencoded";
    r.body = formBody(f);
    std::string body = env.run("KX_BillingPrint", r).body();
    // Neither the line keys, the positions nor their label cells appear anywhere in the answer.
    for (const char* internal : {"987654", "987653", "5123", "5124", "<b>#</b>", "<b>Pos</b>"})
        EXPECT_EQ(body.find(internal), std::string::npos) << internal;
    size_t first = body.find("Berg, Anna"), second = body.find("Lund, Per");
    ASSERT_NE(first, std::string::npos) << body;
    // The rows print in the order they were sent.
    EXPECT_LT(first, second);
    // Each figure alone in its own cell with the figure style.
    EXPECT_NE(body.find("<td valign=\"top\" width=\"10%\" align=\"right\" class=\"figure\">\n8.00</td>"
                        "<td valign=\"top\" width=\"10%\" align=\"right\" class=\"figure\">\n1&nbsp;075.00</td>"
                        "<td valign=\"top\" width=\"10%\" align=\"right\" class=\"figure\">\n8&nbsp;600.00</td></tr>"),
              std::string::npos)
        << body;
    EXPECT_NE(body.find("class=\"listLabel figure\">\n<b>Amount</b>"), std::string::npos);
    EXPECT_NE(body.find("td.figure { padding-left: 1.5em; white-space: nowrap; }"), std::string::npos);
    // The filled row has the printed columns only.
    EXPECT_NE(body.find("<tr><td>&nbsp;</td><td>&nbsp;</td><td>&nbsp;</td><td>&nbsp;</td><td>&nbsp;</td></tr>\n"),
              std::string::npos);
}

// The real invoice templates: the project of the document, and the date of
// printing once, in the footer.
TEST_F(PagesTest, PrintedInvoiceOnTheRealTemplates) {
    // These are the real templates, with the document's project found although ProjectID is -1.
    env.writeConfig();
    CgiRequest r;
    r.method = "POST";
    r.contentType = "application/x-www-form-urlencoded";
    r.body = formBody({{"TemplateHead", "BillingPrint_head.htm"}, {"TemplateBody", "BillingPrint_body.htm"},
                       {"InvoiceNumber", "1"}, {"InvoiceStatus", "3"}, {"ProjectID", "-1"}, {"CustomerID", "10"},
                       {"ColumnCount", "1"}, {"Width", "100%"}, {"RowCount", "0"}, {"Row", "1Label"},
                       {"Cookie", boss}});
    std::string body = env.run("KX_BillingPrint", r).body();
    EXPECT_NE(body.find("Project: 100 Harbour</td>"), std::string::npos) << body;
    // Today's date is formatted in local time as YYYY-MM-DD, to be compared with the footer's date
    // of printing.
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char today[16];
    std::strftime(today, sizeof today, "%Y-%m-%d", &local);
    EXPECT_EQ(count(body, today), 1) << body;
    EXPECT_EQ(body.find("<%"), std::string::npos);
}

TEST_F(PagesTest, PrintLayouts) {
    env.writeFile("tpl/l.htm", "<%Project_Title%>|<%Project_Start%>|<%Project_End%>|<%Project_Leader%>|"
                               "<%Project_Leader_Name%>|<%Customer_Company%>|<%ERRORMSG%>|<%Project_No_Of_Payments%>|"
                               "<%Project_Real_Price%>|<%Leader%>");
    // With no project, the layout prints "-" for the title and the company, the dates and counts
    // shown, and the logged-in leader as Leader.
    EXPECT_EQ(env.get("KX_PrintLayouts", "Template=l.htm", lead).body(),
              "-|2000-01-02|2000-01-01|lead|Lena Leader|-||1|0.00|lead");
    // An administrator with project 100 and an unknown customer 999 gets the project's title and
    // leader, "-" for the company, empty dates and Leader -1.
    EXPECT_EQ(env.get("KX_PrintLayouts", "Template=l.htm&ProjectID=100&CustomerID=999", boss).body(),
              "Harbour|||lead|Lena Leader|-||0|0.00|-1");
    // "1e3" is not taken as a project number. The page prints the values of no project, together
    // with the error that names the field.
    EXPECT_EQ(env.get("KX_PrintLayouts", "Template=l.htm&ProjectID=1e3&CustomerID=10", lead).body(),
              "-|2000-01-02|2000-01-01|lead|Lena Leader|-|The project or customer to show is not valid: Project: is "
              "not a valid value.|1|0.00|lead");
    // Code 1 is none the program serves (it prints only Code 0): a number on purpose.
    EXPECT_EQ(env.get("KX_PrintLayouts", "Template=l.htm&Code=1", lead).body(), "");
    // A member (role 3) is refused with status 403, and the answer names no project leader.
    CgiResult refused = env.get("KX_PrintLayouts", "Template=l.htm", env.login("anna", 3));
    EXPECT_TRUE(refused.headers().starts_with("Status: 403")) << refused.output;
    std::string member = refused.body();
    EXPECT_EQ(member, "<p class=\"error\">" + kRefusal + "</p>\n");
    EXPECT_EQ(member.find("lead"), std::string::npos);
}

// Every invoicing template fills from the real template folder without a
// missing file or an unfilled marker.
TEST_F(PagesTest, RealTemplatesFill) {
    env.writeConfig();
    BillingClient c(env, boss);
    for (const char* name : {"InvoiceMeny_main.htm", "InvoicebaseEdit_main.htm", "InvoiceEdit_main.htm",
                             "InvoiceBaseArchive_main.htm", "InvoiceBaseNew_main.htm", "InvoiceBaseParts_main.htm",
                             "InvoiceNew_main.htm", "InvoiceJournal_main.htm", "InvoiceLists_main.htm"}) {
        SCOPED_TRACE(name);
        // Every template is filled with one base number and status and one project and customer,
        // so the markers that need them have values.
        std::string body = c.page(kCodePage, {{"Template", name}, {"InvoiceNumber", "1"}, {"InvoiceStatus", "1"},
                                              {"Project", "100"}, {"Customer", "10"}}).body;
        // Per the test's comment, "<H5>" marks a missing file and "<%" an unfilled marker.
        EXPECT_EQ(body.find("<H5>"), std::string::npos);
        EXPECT_EQ(body.find("<%"), std::string::npos);
        EXPECT_EQ(body.find("Databas-error"), std::string::npos) << body;
    }
    std::string layout = env.get("KX_PrintLayouts", "Template=PrintLayouts_main.htm&ProjectID=100", boss).body();
    EXPECT_EQ(layout.find("<H5>"), std::string::npos);
    EXPECT_EQ(layout.find("<%"), std::string::npos);

    // A refused write answers the page of its form, with what the user typed.
    std::string header = c.page(kCodeSaveHeader, {{"InvoiceNumber", "1"}, {"InvoiceStatus", "1"}, {"VATPercent", "2S"},
                                                  {"City", "Kalmar <b>"}, {"Template", "InvoiceMeny_main.htm"}}).body;
    EXPECT_NE(header.find("name=\"VATPercent\" size=\"6\" value=\"2S\""), std::string::npos) << header;
    EXPECT_NE(header.find("value=\"Kalmar &lt;b&gt;\""), std::string::npos);
    EXPECT_NE(header.find("VAT %: is not a valid value."), std::string::npos);
    EXPECT_EQ(env.value("SELECT City FROM KX_BillingBase_Header WHERE InvoiceBaseNumber = 1"), "");
    // ToDate "2026-3-1" lacks the zero padding of YYYY-MM-DD, so the base is not built. The page
    // keeps the typed date and shows the date error.
    std::string parts = c.page(kCodeBuildBase, {{"Project", "100"},
                                                {"Customer", "10"},
                                                {"PriceType", "1"},
                                                {"ToDate", "2026-3-1"},
                                                {"Phase", "1"},
                                                {"Part", "11"},
                                                {"Template", "InvoicebaseEdit_main.htm"}})
                            .body;
    EXPECT_NE(parts.find("<h2>Create invoice base: 100 - "), std::string::npos) << parts;
    EXPECT_NE(parts.find("name=\"ToDate\" size=\"12\" value=\"2026-3-1\""), std::string::npos);
    EXPECT_NE(parts.find("The date is not a valid date (YYYY-MM-DD)."), std::string::npos);
    for (const std::string& body : {header, parts}) {
        EXPECT_EQ(body.find("<H5>"), std::string::npos);
        EXPECT_EQ(body.find("<%"), std::string::npos);
    }

    // A list that cannot be read says that it failed, without its statement;
    // so does the layout page.
    env.sql("ALTER TABLE KX_Customers RENAME TO KX_Customers_gone");
    // The failing list shows the refusal text and not the statement that failed.
    std::string menu = c.page(kCodePage, {{"Template", "InvoiceMeny_main.htm"}}).body;
    EXPECT_NE(menu.find(kRefusal), std::string::npos);
    layout = env.get("KX_PrintLayouts", "Template=PrintLayouts_main.htm&ProjectID=100&CustomerID=10", boss).body();
    EXPECT_NE(layout.find(kRefusal), std::string::npos);
    for (const std::string& body : {menu, layout}) {
        EXPECT_EQ(body.find("SELECT"), std::string::npos) << body;
        EXPECT_EQ(body.find("SQL"), std::string::npos) << body;
    }

    // A field whose stored value cannot be read is not filled with a
    // stand-in: the page ends with the failure.
    const std::string notice = "<p class=\"error\">" + kRefusal + "</p>\n";
    // The base parts page with customer 10 stops at the failure, so the notice is the last thing
    // in its body.
    std::string base = c.page(kCodePage, {{"Template", "InvoiceBaseParts_main.htm"}, {"Customer", "10"}}).body;
    EXPECT_TRUE(base.ends_with(notice)) << base;
    // With the invoice headers gone as well, the lists page leaves the journal and invoice fields
    // empty and ends with the notice.
    env.sql("ALTER TABLE KX_Billing_Header RENAME TO kx_billing_header_away");
    std::string lists = c.page(kCodePage, {{"Template", "InvoiceLists_main.htm"}}).body;
    EXPECT_NE(lists.find("name=\"FromJournal\" size=\"6\" value=\"\">"), std::string::npos) << lists;
    EXPECT_NE(lists.find("name=\"ToInvoice\" size=\"6\" value=\"\">"), std::string::npos);
    EXPECT_TRUE(lists.ends_with(notice)) << lists;
}

}  // namespace
