// A document comes in its own language, whoever builds or prints it: an
// administrator builds a base and an invoice of a customer whose project is
// kept in the other language, through the pages and the line protocol,
// prints both as the invoice page does and exports the journal's
// accounting file; the stored lines, the prints and the file's texts of the
// document are all in the document's language.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <regex>

#include "BillingClient.h"

using namespace kxtest;

namespace {

// Project 100 is the Swedish customer's (kept in SE), 200 the English
// customer's (kept in EN); one time row each, and an article on 100.
const char* kFixture = R"SQL(
INSERT INTO ELQ_Users (UserName, User_FName, User_LName, Language, Active_Status) VALUES
 ('boss', 'Bo', 'Boss', 'EN', 1), ('chef', 'Cecilia', 'Chef', 'SE', 1), ('anna', 'Anna', 'Berg', 'EN', 1);
INSERT INTO KX_Users (UserName, User_Role, Active_Status, PricePerHour) VALUES
 ('boss', 1, 1, 0), ('chef', 1, 1, 0), ('anna', 3, 1, 500);
INSERT INTO KX_Customers (CustomerID, Company, Address, Zipcode, City, Country, CountryGroup) VALUES
 (10, 'Kalmar Hamn AB', 'Kajen 1', '392 31', 'Kalmar', 'Sverige', 0),
 (11, 'Dover Docks Ltd', 'Quay 2', 'CT16', 'Dover', 'England', 0);
INSERT INTO KX_Phase (PhaseID, EN, SE) VALUES (1, 'Design', 'Utformning');
INSERT INTO KX_Part (PartID, PhaseID, EN, SE) VALUES (11, 1, 'Drawings', 'Ritningar');
INSERT INTO KX_Project (ProjectID, Project_Title, ProjectLeader_UserName, State, CustomerID, DescLanguage, ResultUnit,
 OrderNumber, PriceType, PricePerHour, ContractPrice, RealPrice, NoOfPayments) VALUES
 (100, 'Harbour', 'boss', 2, 10, 'SE', '100', 'PO-7', 1, 650, 0, 0, NULL),
 (200, 'Harbour', 'chef', 2, 11, 'EN', '100', 'PO-8', 1, 650, 0, 0, NULL);
INSERT INTO KX_Project_Phase (ProjectID, PhaseID, Phase_Order) VALUES (100, 1, 1), (200, 1, 1);
INSERT INTO KX_Project_Phase_Part (ProjectID, PhaseID, PartID, Part_Order) VALUES (100, 1, 11, 1), (200, 1, 11, 1);
INSERT INTO NURV_TimeTable (UserName, RegDate, DayPos, RegTime, ProjectID, PhaseID, PartID, TimeTypeID, Comments,
 InvoiceStatus, InvoiceBaseNumber, InvoiceNumber) VALUES
 ('anna', '2026-03-02', 1, 90, 100, 1, 11, 0, 'Skiss', 0, 0, 0),
 ('anna', '2026-03-03', 1, 60, 200, 1, 11, 0, 'Sketch', 0, 0, 0);
INSERT INTO KX_ArticlesAndServices (ArtID, EN, SE, ArtGroup, ArtNumber, Account_Code, Unit, Art_Price, Art_Cost,
 DelivID, OnSalary, SalaryType) VALUES (5, 'Cable', 'Kabel', '', 'A5', '3999', 'pcs', 100, 50, 0, 0, 0);
INSERT INTO NURV_Extra (MKey, ProjectID, PhaseID, PartID, UserName, DelivID, ArtID, Article, Quantity, Unit, Price,
 Cost, RegDate, InvoiceStatus, InvoiceBaseNumber, InvoiceNumber) VALUES
 (1, 100, 1, 11, 'anna', 0, 5, '', 2, 'pcs', 100, 50, '2026-03-02', 0, 0, 0),
 (2, 200, 1, 11, 'anna', 0, 5, '', 2, 'pcs', 100, 50, '2026-03-03', 0, 0, 0);
)SQL";

// The words of each language that a document of the other language must
// not show (whole words; the page's own markup holds none of them).
const std::vector<std::string> kEnglish = {"Invoice", "Sum", "VAT", "Rounding", "Amount to pay", "Project", "Phase",
                                           "Part", "Articles and extras", "Quantity", "Price", "Value", "Date",
                                           "Last payment date", "Page", "Your reference", "Design", "Drawings"};
// The Swedish list has one more word than the English one: "Fakturaunderlag" at index 1. From
// index 2 on, each Swedish word sits one place after its English match, such as Summa at 2 and Sum
// at 1. The picks by index in the test rely on this. Non-ASCII letters are written as escaped
// single bytes.
const std::vector<std::string> kSwedish = {"Faktura", "Fakturaunderlag", "Summa", "Moms", "\xD6resavrundning",
                                           "Att betala", "Projekt", "Fas", "Aktivitet", "Artiklar och utl\xE4gg",
                                           "Antal", "Pris", "V\xE4rde", "Datum", "F\xF6rfallodatum", "Sida",
                                           "Er referens", "Utformning", "Ritningar"};

// The words of list that text holds as whole words.
std::vector<std::string> wordsIn(const std::string& text, const std::vector<std::string>& list) {
    // The result keeps the order of list, not the order in which the words occur in text, and
    // holds each word at most once. Callers compare it with lists written in that same order.
    std::vector<std::string> found;
    for (const std::string& w : list) {
        // Every occurrence is tried until one stands alone as a word. For text "Summa" and the
        // word "Sum", the only hit is at 0 and is followed by the letter m, so "Sum" is not found.
        // This keeps a Swedish print from counting as showing the English word.
        for (size_t at = text.find(w); at != std::string::npos; at = text.find(w, at + 1)) {
            // A byte with the high bit set counts as a letter, so a word that touches an escaped
            // or multi-byte letter is not taken as whole.
            auto letter = [](char c) { return std::isalpha(static_cast<unsigned char>(c)) || (c & 0x80); };
            bool before = at > 0 && letter(text[at - 1]), after = at + w.size() < text.size() && letter(text[at + w.size()]);
            if (!before && !after) {
                found.push_back(w);
                // The first whole occurrence is enough, so the rest of the text is not searched
                // for this word.
                break;
            }
        }
    }
    return found;
}

// Every line ends with a newline, the last one too, which is the shape of the cases' closing
// strings. For example, rows "10|Sum" and "11|VAT 25 %" give "10|Sum\n11|VAT 25 %\n".
std::string joinLines(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
}

// One row of a document's dump: its cells as text, and the line type read from its third cell.
struct Line {
    int type = 0;
    std::vector<std::string> cells;  // LineID to Price, as the dump gives them
};

// The lines of a document's dump (code 2).
std::vector<Line> dumpLines(const BillingAnswer& a) {
    std::vector<Line> lines;
    for (const std::string& text : a.lines) {
        // An answer line with fewer than 13 tabs cannot hold 14 cells, so it yields no row.
        if (std::count(text.begin(), text.end(), '\t') < 13) continue;
        Line& l = lines.emplace_back();
        size_t pos = 0;
        // Exactly 14 cells are taken. With exactly 13 tabs, the last search finds none and substr
        // takes the rest of the text. With more tabs, whatever follows the fourteenth tab is
        // dropped.
        for (int i = 0; i < 14; ++i) {
            size_t tab = text.find('\t', pos);
            l.cells.push_back(text.substr(pos, tab - pos));
            pos = tab + 1;
        }
        // atoi gives 0 for a cell that is not a number, and 0 is no edited type.
        l.type = std::atoi(l.cells[2].c_str());
    }
    return lines;
}

// gtest builds a new fixture for each test, so each test starts from a fresh environment named
// "billlang", with the fixture rows loaded before the configuration is written.
class LanguageTest : public ::testing::Test {
protected:
    LanguageTest() : env("billlang") {
        env.sql(kFixture);
        env.writeConfig();
    }

    // The print of a stored document as the invoice page asks for it: the
    // label row from the page's print labels, the lines of its dump (keys,
    // amount and price of the edited lines), the page's print language.
    std::string print(const std::string& cookie, int number, int status, const std::string& page,
                      const std::string& language) {
        // The five quoted labels of the page's printLabels name columns 10 to 14. For column k,
        // group k-9 maps column 10 to group 1 and column 14 to group 5.
        static const std::regex labelsRe("printLabels: \\[\"([^\"]*)\", \"([^\"]*)\", \"([^\"]*)\", \"([^\"]*)\", "
                                         "\"([^\"]*)\"\\]");
        std::smatch m;
        EXPECT_TRUE(std::regex_search(page, m, labelsRe)) << page;
        std::vector<std::string> label;
        // Each of the 15 labels carries the flag "1". Columns 0 to 9 get "-". If the page held no
        // printLabels, m.size() is not 6 and every label is "-", after the EXPECT above has
        // already failed.
        for (int k = 0; k < 15; ++k) label.push_back("1" + (k >= 10 && m.size() == 6 ? m[k - 9].str() : "-"));
        std::vector<std::string> rows = {label[0]};
        for (size_t k = 1; k < label.size(); ++k) rows[0] += "\t" + label[k];
        // The dump is asked for with the same number and status as the print, so the rows are the
        // stored lines of that document.
        BillingAnswer dump = BillingClient(env, cookie)
                                 .applet(kCodeDumpLines, {{"InvoiceNumber", std::to_string(number)},
                                                          {"InvoiceStatus", std::to_string(status)}});
        for (const Line& l : dumpLines(dump)) {
            // Lines of types 4 to 6 count as edited. Their cells get the flag 0 and keep amount
            // and price. Every other line gets the flag 1 and sends its cells from index 12 on,
            // amount and price, empty.
            bool edited = l.type >= 4 && l.type <= 6;
            std::string row;
            for (size_t i = 0; i < l.cells.size(); ++i) {
                std::string cell = i >= 12 && !edited ? "" : l.cells[i];
                row += (i ? "\t" : "") + std::string(edited ? "0" : "1") + cell;
            }
            // The 14 dump cells plus this cell, which carries only the line's flag, make the 15
            // columns that ColumnCount declares.
            rows.push_back(row + "\t" + (edited ? "0" : "1"));
        }
        // RowCount leaves out the label row. ProjectID and CustomerID are -1, as an invoice opened
        // from a list sends them, so the project and customer must come from the stored document.
        Fields f = {{"InvoiceNumber", std::to_string(number)}, {"InvoiceStatus", std::to_string(status)},
                    {"CustomerID", "-1"}, {"ProjectID", "-1"}, {"IsInvoice", "1"}, {"ColumnCount", "15"},
                    {"RowCount", std::to_string(rows.size() - 1)}, {"RowsPerPage", "20"}, {"FillPage", "0"},
                    {"TemplateHead", "BillingPrint_head.htm"}, {"TemplateBody", "BillingPrint_body.htm"}};
        // An empty language leaves the field out; this is how the test prints as a page that sends
        // no language.
        if (!language.empty()) f.push_back({"Language", language});
        for (const std::string& r : rows) f.push_back({"Row", r});
        // Only columns 10 to 14 get a width. Columns 12 to 14, which hold amount, price and value,
        // are right-aligned.
        for (int i = 0; i < 15; ++i) {
            f.push_back({"Width", i < 10 ? "0" : "20%"});
            f.push_back({"Align", i < 12 ? "left" : "right"});
        }
        f.push_back({"Cookie", cookie});
        CgiRequest r;
        r.method = "POST";
        r.contentType = "application/x-www-form-urlencoded";
        r.body = formBody(f);
        return env.run("KX_BillingPrint", r).body();
    }

    TestEnv env;
};

// The steps depend on each other in order. The base must be approved to status 2 before an invoice
// is built from it, and the invoice must be at status 4 before booking, then journalled before the
// export can name its journal.
TEST_F(LanguageTest, DocumentsComeInTheirOwnLanguage) {
    struct Case {
        const char* who;
        std::string user, userLanguage;
        int project, customer;
        std::string docLanguage;
        const std::vector<std::string>&own, &other;
        std::string closing, voucherTexts;
    } cases[] = {
        {"English administrator, Swedish customer", "boss", "EN", 100, 10, "SE", kSwedish, kEnglish,
         "10|Summa\n11|Moms 25 %\n12|\xC3\x96resavrundning\n13|Att betala\n",  // as psql answers: UTF-8
         "Harbour Utformning Ritningar|Moms 25 %|\x99resavrundning|Att betala|"},
        {"Swedish administrator, English customer", "chef", "SE", 200, 11, "EN", kEnglish, kSwedish,
         "10|Sum\n11|VAT 25 %\n12|Rounding\n13|Amount to pay\n",
         "Harbour Design Drawings|VAT 25 %|Rounding|Amount to pay|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.who);
        // Each user logs in with role 1 and the language opposite to the document's, so any text
        // that follows the user instead of the document shows up as a word of the other list.
        std::string cookie = env.login(c.user, 1, c.userLanguage);
        BillingClient client(env, cookie);
        const std::string project = std::to_string(c.project), customer = std::to_string(c.customer);

        // The base, built as the parts page posts it, answers its edit page.
        std::string basePage = client.page(kCodeBuildBase,
                                           {{"Project", project}, {"Customer", customer}, {"PriceType", "1"},
                                            {"CountryGroup", "0"}, {"ResultUnit", "100"}, {"ToDate", "2026-03-31"},
                                            {"Preview", "0"}, {"Phase", "1"}, {"Part", "11"},
                                            {"Template", "InvoicebaseEdit_main.htm"}})
                                   .body;
        // When no base was stored, the answer is empty and atoi gives 0, so the ASSERT ends this
        // case before the prints.
        int base = std::atoi(env.value("SELECT InvoiceBaseNumber FROM KX_BillingBase_Header WHERE ProjectID = " +
                                       project).c_str());
        ASSERT_GT(base, 0) << basePage;
        // The stored language is the project's DescLanguage (SE for 100, EN for 200), not the
        // language of the user who built the base.
        EXPECT_EQ(env.value("SELECT LanguageID FROM KX_BillingBase_Header WHERE InvoiceBaseNumber = " +
                            std::to_string(base)),
                  c.docLanguage);
        // Printed with the language the page sends, and by a page that sends none.
        for (const std::string& language : {c.docLanguage, std::string()}) {
            SCOPED_TRACE("base, language sent: " + language);
            std::string printed = print(cookie, base, 1, basePage, language);
            EXPECT_EQ(wordsIn(printed, c.other), std::vector<std::string>{}) << printed;
            // Index 1 and 2 of own: "Fakturaunderlag" and "Summa" for the Swedish document, "Sum"
            // and "VAT" for the English one.
            EXPECT_EQ(wordsIn(printed, {c.own[1], c.own[2]}), (std::vector<std::string>{c.own[1], c.own[2]}))
                << printed;
        }

        // Approved and invoiced; the invoice's edit page.
        EXPECT_EQ(client.applet(kCodeStatus, {{"InvoiceNumber", std::to_string(base)}, {"InvoiceStatus", "1"},
                                              {"StatusNew", "2"}}).body,
                  "$new$\n$end$\n");
        // The base number goes in as Part, as the page that builds an invoice from chosen bases
        // posts it.
        std::string invoicePage =
            client.page(kCodeInvoiceFromBases, {{"Part", std::to_string(base)}, {"Template", "InvoiceEdit_main.htm"}})
                .body;
        int invoice = std::atoi(env.value("SELECT InvoiceNumber FROM KX_Billing_Header WHERE ProjectID = " + project)
                                    .c_str());
        ASSERT_GT(invoice, 0) << invoicePage;
        const std::string number = std::to_string(invoice);
        // Types 10 to 13 are the closing lines in position order: sum, VAT, rounding and amount to
        // pay, with their stored texts.
        EXPECT_EQ(joinLines(env.rows("SELECT LineType, Comments FROM KX_Billing_Line WHERE InvoiceNumber = " + number +
                                     " AND LineType BETWEEN 10 AND 14 ORDER BY LinePos")),
                  c.closing);
        for (const std::string& language : {c.docLanguage, std::string()}) {
            SCOPED_TRACE("invoice, language sent: " + language);
            // Status 3 is the status a newly built invoice has; the dump is read with it.
            std::string printed = print(cookie, invoice, 3, invoicePage, language);
            EXPECT_EQ(wordsIn(printed, c.other), std::vector<std::string>{}) << printed;
            // The title, the closing lines, the headings and the labels.
            std::vector<std::string> expected = {c.own[0], c.own[2], c.own[3], c.own[4], c.own[5], c.own[6],
                                                 c.own[7], c.own[8], c.own[9], c.own[10], c.own[11], c.own[12]};
            // The equality holds only because expected lists the words in the order of own, which
            // is the order in which wordsIn returns them.
            EXPECT_EQ(wordsIn(printed, expected), expected) << printed;
        }

        // Approved, booked, journalled and exported: the voucher of the
        // invoice has the document's texts.
        EXPECT_EQ(
            client.applet(kCodeStatus, {{"InvoiceNumber", number}, {"InvoiceStatus", "3"}, {"StatusNew", "4"}}).body,
            "$new$\n$end$\n");
        // Booking is asked for at status 4, the status the approval just above set.
        EXPECT_EQ(client.applet(kCodeBook, {{"InvoiceNumber", number}, {"InvoiceStatus", "4"}}).body, "$new$\n$end$\n");
        // The journal page's answer is not used. The journal number is read back from the invoice
        // header, and an empty value means the invoice got none.
        client.page(kCodeJournal, {{"Part", number}, {"Template", "InvoiceJournal_main.htm"}});
        std::string journal = env.value("SELECT JournalNumber FROM KX_Billing_Header WHERE InvoiceNumber = " + number);
        ASSERT_FALSE(journal.empty());
        // ListType 10 with FromJournal exports that journal's accounting file, and the answer
        // names the file it wrote.
        std::string done = env.post("KX_BillingList", formBody({{"ListType", "10"}, {"FromJournal", journal}}), cookie)
                               .body();
        ASSERT_NE(done.find("Fakt.si"), std::string::npos) << done;
        std::string file = env.readFile("excel/Fakt.si");
        size_t voucher = file.find("#VER");
        ASSERT_NE(voucher, std::string::npos) << file;
        std::string texts;
        // Each #TRANS line ending in CRLF has its text captured from the quoted field that follows
        // an empty quoted field.
        static const std::regex trans("#TRANS [^\\r]* \"\" \"([^\"]*)\"\\r\\n");
        std::string rest = file.substr(voucher);
        // From the first #VER on, each distinct non-empty text is kept in first-seen order, each
        // followed by "|". For the English case this gives the project text first, then "VAT 25
        // %|Rounding|Amount to pay|".
        for (std::sregex_iterator it(rest.begin(), rest.end(), trans), end; it != end; ++it) {
            std::string t = (*it)[1].str();
            if (!t.empty() && texts.find(t + "|") == std::string::npos) texts += t + "|";
        }
        EXPECT_EQ(texts, c.voucherTexts) << file;
    }
}

}  // namespace
