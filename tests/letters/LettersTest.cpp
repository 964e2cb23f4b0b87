// Every character of Windows-1252 from the rows users typed into invoice
// bases, invoices, their print and the accounting file (stand-ins where code
// page 437 lacks one), the salary, offer and report files; a form post that names its charset; searches that
// fold every letter of the code page, and the index a prefix search uses.
#include <gtest/gtest.h>

#include "BillingClient.h"
#include "CodePage.h"
#include "Sql.h"
#include "Template.h"

using namespace kxtest;

namespace {

// The 123 characters of the code page from 0x80 up (its five undefined
// bytes left out).
std::string allCharacters() {
    std::string s;
    for (int b = 0x80; b <= 0xFF; ++b)
        if (b != 0x81 && b != 0x8D && b != 0x8F && b != 0x90 && b != 0x9D) s.push_back(static_cast<char>(b));
    return s;
}
const std::string kAll = allCharacters();

std::string hex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

// A statement whose literals are Windows-1252 bytes.
std::string win1252(const std::string& statements) { return "SET client_encoding TO 'WIN1252';\n" + statements; }
// A text column as its Windows-1252 bytes in hex.
std::string storedHex(const TestEnv& env, const std::string& column, const std::string& from) {
    return env.value("SELECT encode(convert_to(" + column + ", 'WIN1252'), 'hex') FROM " + from);
}

// Windows-1252 0x80-0xFF as a code page 437 file must show it: 437's own
// byte, else the readable stand-in ("" for the undefined bytes).
constexpr const char* kIn437[128] = {
    "EUR", "", "'", "\x9F", "\"", "...", "+", "+",
    "^", "%o", "S", "<", "OE", "", "Z", "",
    "", "'", "'", "\"", "\"", "*", "-", "-",
    "~", "TM", "s", ">", "oe", "", "z", "Y",
    "\xFF", "\xAD", "\x9B", "\x9C", "$", "\x9D", "|", "S",
    "\"", "(C)", "\xA6", "\xAE", "\xAA", "-", "(R)", "-",
    "\xF8", "\xF1", "\xFD", "3", "'", "\xE6", "P", "\xFA",
    ",", "1", "\xA7", "\xAF", "\xAC", "\xAB", "3/4", "\xA8",
    "A", "A", "A", "A", "\x8E", "\x8F", "\x92", "\x80",
    "E", "\x90", "E", "E", "I", "I", "I", "I",
    "D", "\xA5", "O", "O", "O", "O", "\x99", "x",
    "O", "U", "U", "U", "\x9A", "Y", "TH", "\xE1",
    "\x85", "\xA0", "\x83", "a", "\x84", "\x86", "\x91", "\x87",
    "\x8A", "\x82", "\x88", "\x89", "\x8D", "\xA1", "\x8C", "\x8B",
    "d", "\xA4", "\x95", "\xA2", "\x93", "o", "\x94", "\xF6",
    "o", "\x97", "\xA3", "\x96", "\x81", "y", "th", "\x98",
};
// A text as a quoted field of a SIE file shows it: in code page 437, '"'
// and '\\' escaped (also where a stand-in is a quote).
std::string sieText(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        std::string one = c < 0x80 ? std::string(1, static_cast<char>(c)) : kIn437[c - 0x80];
        for (char o : one) {
            if (o == '"' || o == '\\') out += '\\';
            out += o;
        }
    }
    return out + "\"";
}

// Project 100 whose title holds every character, for customer 10 whose name
// starts "Ørsted & Müller"; a time row whose comment holds every character
// and two extras that share them.
std::string fixture() {
    return win1252(
        "INSERT INTO ELQ_Users (UserName, User_FName, User_LName, Language, Active_Status) VALUES "
        " ('lead', 'Lena', 'Leader', 'EN', 1), ('anna', 'Anna', 'Berg', 'EN', 1);"
        "INSERT INTO KX_Users (UserName, User_Role, Active_Status, PricePerHour) VALUES "
        " ('lead', 2, 1, 0), ('anna', 3, 1, 500);"
        "INSERT INTO KX_Customers (CustomerID, Company, CountryGroup) VALUES (10, '\xD8rsted & M\xFCller " +
        kAll.substr(0, 50) + "', 0);"
        "INSERT INTO KX_Phase (PhaseID, EN, SE) VALUES (1, 'Design', 'Design');"
        "INSERT INTO KX_Part (PartID, PhaseID, EN, SE) VALUES (11, 1, 'Drawings', 'Ritningar');"
        "INSERT INTO KX_Project (ProjectID, Project_Title, ProjectLeader_UserName, State, CustomerID, DescLanguage, "
        " ResultUnit, OrderNumber, PriceType, PricePerHour, ContractPrice, RealPrice, NoOfPayments) VALUES "
        " (100, '" + kAll + "', 'lead', 2, 10, 'EN', '100', 'PO-7', 3, 0, 0, 0, NULL);"
        "INSERT INTO KX_Project_Phase (ProjectID, PhaseID, Phase_Order) VALUES (100, 1, 1);"
        "INSERT INTO KX_Project_Phase_Part (ProjectID, PhaseID, PartID, Part_Order, PricePerHour) VALUES "
        " (100, 1, 11, 1, 650);"
        "INSERT INTO NURV_TimeTable (UserName, RegDate, DayPos, RegTime, ProjectID, PhaseID, PartID, TimeTypeID, "
        " Comments, InvoiceStatus, InvoiceBaseNumber, InvoiceNumber) VALUES "
        " ('anna', '2026-03-02', 1, 90, 100, 1, 11, 1, '" + kAll + "', 0, 0, 0);"
        "INSERT INTO NURV_Extra (MKey, ProjectID, PhaseID, PartID, UserName, DelivID, ArtID, Article, Quantity, Unit, "
        " Price, Cost, RegDate, InvoiceStatus, InvoiceBaseNumber, InvoiceNumber) VALUES "
        " (1, 100, 1, 11, 'anna', 0, 0, '" + kAll.substr(0, 60) + "', 2, 'pcs', 100, 50, '2026-03-03', 0, 0, 0),"
        " (2, 100, 1, 11, 'anna', 0, 0, '" + kAll.substr(60) + "', 1, 'pcs', 10, 5, '2026-03-04', 0, 0, 0);"
        "UPDATE KX_CompanyInfo SET CompanyName = 'Konsult AB';");
}

const char* kPage = "page|<%ERROR_MSG%>|<%INVOICE_NUMBER%>\n";

class LettersTest : public ::testing::Test {
protected:
    LettersTest() : env("letters") {
        env.sql(fixture());
        env.writeConfig({{"MALLPATH", env.path("tpl/")}});
        for (const char* page : {"page.htm", "InvoiceBaseArchive_main.htm", "InvoicebaseEdit_main.htm",
                                 "InvoiceMeny_main.htm", "InvoiceEdit_main.htm", "InvoiceNew_main.htm"})
            env.writeFile(std::string("tpl/") + page, kPage);
        lead = env.login("lead", 2);
        boss = env.login("boss", 1);
    }
    TestEnv env;
    std::string lead, boss;
};

}  // namespace

TEST_F(LettersTest, EveryCharacterReachesBaseInvoicePrintAndAccountingFile) {
    BillingClient billing(env, lead);
    Fields base = {{"Project", "100"}, {"Customer", "10"},     {"PriceType", "3"}, {"CountryGroup", "0"},
                   {"ResultUnit", "100"}, {"ToDate", "2026-03-31"}, {"Preview", "0"}, {"Template", "page.htm"},
                   {"Phase", "1"}, {"Part", "11"}};
    ASSERT_EQ(billing.page(kCodeBuildBase, base).body.substr(0, 6), "page||");
    std::string number = env.value("SELECT MAX(InvoiceBaseNumber) FROM KX_BillingBase_Header");
    ASSERT_FALSE(number.empty());

    // The base: the project heading, the time comment and the two extras, as typed.
    auto lineHex = [&](const std::string& table, const std::string& key, const std::string& n, int lineType) {
        return env.rows("SELECT encode(convert_to(Comments, 'WIN1252'), 'hex') FROM " + table + " WHERE " + key +
                        " = " + n + " AND LineType = " + std::to_string(lineType) + " ORDER BY LinePos, LineID");
    };
    auto endsWith = [](const std::string& s, const std::string& tail) {
        return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
    };
    auto checkLines = [&](const std::string& table, const std::string& key, const std::string& n) {
        SCOPED_TRACE(table);
        std::vector<std::string> heading = lineHex(table, key, n, 1), time = lineHex(table, key, n, 4),
                                 extras = lineHex(table, key, n, 5);
        ASSERT_EQ(time.size(), 1u);
        ASSERT_EQ(extras.size(), 2u);
        EXPECT_TRUE(endsWith(heading.at(0), hex(kAll))) << heading.at(0);
        EXPECT_TRUE(endsWith(time[0], hex(kAll))) << time[0];
        EXPECT_TRUE(endsWith(extras[0], hex(kAll.substr(0, 60))));
        EXPECT_TRUE(endsWith(extras[1], hex(kAll.substr(60))));
    };
    checkLines("KX_BillingBase_Line", "InvoiceBaseNumber", number);

    // The grid's line dump carries them to the page as they are.
    BillingAnswer dump = billing.applet(kCodeDumpLines, {{"InvoiceNumber", number}, {"InvoiceStatus", "1"}});
    EXPECT_TRUE(contains(dump.body, kAll)) << dump.body;

    // The invoice made from the base.
    ASSERT_TRUE(billing.applet(kCodeStatus, {{"InvoiceNumber", number}, {"InvoiceStatus", "1"}, {"StatusNew", "2"}})
                    .result.exitCode == 0);
    ASSERT_EQ(billing.page(kCodeInvoiceFromBases, {{"Template", "page.htm"}, {"Part", number}}).body.substr(0, 6),
              "page||");
    std::string invoice = env.value("SELECT MAX(InvoiceNumber) FROM KX_Billing_Header");
    ASSERT_FALSE(invoice.empty());
    checkLines("KX_Billing_Line", "InvoiceNumber", invoice);

    // Its print: the project and customer from the rows, a grid row as the
    // page posts it (each character one byte).
    env.writeFile("tpl/head.htm", "");
    env.writeFile("tpl/body.htm", "<%PROJECT_TITLE%>|<%CUSTOMER_COMPANY%>|<%TABLE_DATA%>");
    CgiRequest print;
    print.method = "POST";
    print.contentType = "application/x-www-form-urlencoded";
    print.body = formBody({{"TemplateHead", "head.htm"}, {"TemplateBody", "body.htm"}, {"InvoiceNumber", invoice},
                           {"InvoiceStatus", "3"}, {"ProjectID", "100"}, {"CustomerID", "10"},
                           {"ColumnCount", "1"}, {"Width", "100%"}, {"Align", "left"}, {"RowCount", "1"},
                           {"Row", "1Text"}, {"Row", "0" + kAll}, {"Cookie", boss}});
    std::string printed = env.run("KX_BillingPrint", print).body();
    EXPECT_TRUE(contains(printed, kAll + "|\xD8rsted &amp; M\xFCller " + kAll.substr(0, 50) + "|")) << printed;
    EXPECT_TRUE(contains(printed, ">\n" + kAll + "</td>")) << printed;

    // The accounting file (code page 437): what 437 lacks stands in readably,
    // never as '?'.
    env.sql("UPDATE KX_Billing_Header SET InvoiceStatus = 6, JournalNumber = 7 WHERE InvoiceNumber = " + invoice +
            "; UPDATE KX_Billing_Line SET InvoiceStatus = 6 WHERE InvoiceNumber = " + invoice);
    CgiResult list = env.post("KX_BillingList", formBody({{"ListType", "10"}, {"FromJournal", "7"}}), boss);
    ASSERT_TRUE(contains(list.body(), "Fakt.si")) << list.body();
    std::string file = env.readFile("excel/Fakt.si");
    EXPECT_TRUE(contains(file, "\"Orsted & M\x81ller EUR'\x9F\\\"...++^%oS<OEZ''\\\"\\\"*--~TMs>oezY\xFF\xAD\x9B\x9C$\x9D|S"
                               "\\\"(C)\xA6\xAE\xAA-(R)-\xF8\xF1\xFD" "3'\xE6P\""))
        << file;
    // The project heading in the voucher text (cut to its width): 437's own
    // letters as 437 bytes (Ä 0x8E, Å 0x8F, Æ 0x92, Ç 0x80, É 0x90, Ñ 0xA5).
    EXPECT_TRUE(contains(file, "AAAA\x8E\x8F\x92\x80" "E\x90" "EEIIIID\xA5OOO")) << file;
    EXPECT_EQ(file.find('?'), std::string::npos) << file;
}

// The same rows in the files for other programs: the salary file (code page
// 437: stand-ins), the offer's calculation and the project report's files
// (Windows-1252: as typed).
TEST(LetterFiles, EveryCharacterReachesSalaryOfferAndReportFiles) {
    TestEnv env("letters_files");
    env.sql(fixture());
    // Phase and part names hold every character too; extras on a salary
    // article, their texts 17 characters each, as the #INFO text keeps them
    // before its "...".
    std::string extras;
    for (size_t at = 0, key = 3; at < kAll.size(); at += 17, ++key)
        extras += std::string(extras.empty() ? "" : ",") + "(" + std::to_string(key) + ", 100, 1, 11, 'anna', 0, 5, '" +
                  kAll.substr(at, 17) + "', 1, 'km', 2, 0, '2026-04-0" + std::to_string(1 + key % 8) + "', 0, 0, 0)";
    env.sql(win1252("UPDATE KX_Phase SET EN = '" + kAll.substr(0, 61) + "' WHERE PhaseID = 1;"
                    "UPDATE KX_Part SET EN = '" + kAll.substr(61) + "' WHERE PartID = 11;"
                    "UPDATE KX_CompanyInfo SET CompanyName = '" + kAll.substr(48, 75) + "';"
                    "INSERT INTO KX_ArticlesAndServices (ArtID, EN, SE, DelivID, OnSalary) VALUES "
                    " (5, 'Mileage', 'Mil', 0, 1);"
                    "INSERT INTO NURV_Extra (MKey, ProjectID, PhaseID, PartID, UserName, DelivID, ArtID, Article, "
                    " Quantity, Unit, Price, Cost, RegDate, InvoiceStatus, InvoiceBaseNumber, InvoiceNumber) VALUES " +
                    extras + ";"));
    env.writeConfig();
    std::string lead = env.login("lead", 2), boss = env.login("boss", 1);

    // The salary file: company name and the extras' texts.
    CgiResult salary = env.post("KX_PayrollExport",
                                formBody({{"Search", "1"}, {"FromDate", "2026-04-01"}, {"ToDate", "2026-04-30"},
                                          {"CreateSIE4", "1"}, {"FirstSelection", "1"}}),
                                boss);
    ASSERT_TRUE(contains(salary.body(), "../excelfiles/lon.si?")) << salary.body();
    std::string file = env.readFile("excel/lon.si");
    EXPECT_TRUE(contains(file, "#FNAMN " + sieText(kAll.substr(48, 75)) + "\n")) << file;
    for (size_t at = 0; at < kAll.size(); at += 17) {
        std::string info = kAll.substr(at, 17) + " Mileage";
        if (info.size() > 20) info = info.substr(0, 17) + "...";
        EXPECT_TRUE(contains(file, "#INFO " + sieText(info) + "\n")) << at << "\n" << file;
    }
    EXPECT_EQ(file.find('?'), std::string::npos) << file;

    // The offer's calculation: phase and part names.
    CgiResult offer = env.post("KX_Quotation", "ProjectID=100&Calculation=1", lead);
    ASSERT_TRUE(contains(offer.body(), "../excelfiles/lead.xls?")) << offer.body();
    std::string sheet = env.readFile("excel/lead.xls");
    EXPECT_TRUE(contains(sheet, "\n" + kAll.substr(0, 61) + "\t\n\t" + kAll.substr(61) + "\t")) << sheet;

    // The project report: title, customer, phase, part and the time
    // comment; its article file: the extras' texts.
    CgiResult report = env.post("KX_ProjectDigest",
                                formBody({{"Search", "1"}, {"UsersChoice", "1"}, {"UsedTime", "1"}, {"PlannedTime", "1"},
                                          {"RemainingTime", "1"}, {"ActivityTime", "1"}, {"Material", "1"},
                                          {"UserName", "0"}, {"ProjectID", "100"}}),
                                lead);
    ASSERT_EQ(report.exitCode, 0) << report.output;
    std::string reportFile = env.readFile("excel/lead_report.xls");
    for (const std::string& part : {"Project\t" + kAll, "Customer:\t\xD8rsted & M\xFCller " + kAll.substr(0, 50),
                                    "\n" + kAll.substr(0, 61) + "\n", "\n" + kAll.substr(61),
                                    "\t" + kAll + "\t"})
        EXPECT_TRUE(contains(reportFile, part)) << hex(part) << "\n" << reportFile;
    CgiResult articles = env.post("KX_ProjectDigest",
                                  formBody({{"GetMaterial", "1"}, {"UsersChoice", "1"}, {"ProjectID", "100"}}), lead);
    ASSERT_EQ(articles.exitCode, 0) << articles.output;
    std::string articleFile = env.readFile("excel/lead_reportmaterial.xls");
    for (const std::string& text : {kAll.substr(0, 60), kAll.substr(60)})
        EXPECT_TRUE(contains(articleFile, "\t" + text + "\t")) << hex(text) << "\n" << articleFile;
}

// A form post that names its charset is read as a form and stored.
TEST_F(LettersTest, PostWithCharsetIsStored) {
    CgiRequest r;
    r.method = "POST";
    r.contentType = "application/x-www-form-urlencoded; charset=windows-1252";
    r.cookie = boss;
    r.body = formBody({{"Action", "SaveCustomer"}, {"CustomerID", "0"}, {"Company", kAll.substr(0, 75)},
                       {"City", kAll.substr(75)}, {"CountryGroup", "0"}});
    CgiResult out = env.run("KX_Set_Clients", r);
    EXPECT_EQ(out.exitCode, 0) << out.output;
    EXPECT_EQ(storedHex(env, "Company || City", "KX_Customers WHERE CustomerID <> 10"), hex(kAll));
}

namespace {

// Every search field of the registers and the project list: its program
// and query, the search text follows.
struct SearchField {
    const char* program;
    const char* query;
};
const SearchField kSearchFields[] = {
    {"KX_Set_Clients", "Action=FreeSearch&SearchVar="},
    {"KX_Set_Suppliers", "Action=FreeSearch&SearchVar="},
    {"KX_Set_Staff", "Action=FreeSearch&SearchText="},
    {"KX_Set_Goods", "Action=doSearch&SearchVar="},
    {"KX_Set_Firm", "Action=getTimeTypes&SearchText="},
    {"KX_Set_Firm", "Action=getResultUnits&SearchText="},
    {"KX_Set_Teams", "Action=getGroupList&SearchText="},
    {"KX_Set_Kinds", "Search=1&SearchText="},
    {"KX_Set_Stages", "Search=1&SearchText="},
    {"KX_ClientProjects", "StatusID=4&SearchText="},  // a prefix search
};

// The same names in every searched table (IDs from base on), the user
// register's as last names.
std::string searchedNames(int base, const std::vector<std::string>& names) {
    std::string sql;
    auto values = [&](const std::string& row) {
        std::string v;
        for (size_t i = 0; i < names.size(); ++i) {
            std::string r = row, id = std::to_string(base + static_cast<int>(i)), name = "'" + names[i] + "'";
            for (size_t at; (at = r.find("ID")) != std::string::npos;) r.replace(at, 2, id);
            for (size_t at; (at = r.find("NAME")) != std::string::npos;) r.replace(at, 4, name);
            v += (i ? ", (" : " (") + r + ")";
        }
        return v + ";";
    };
    sql += "INSERT INTO KX_Customers (CustomerID, Company) VALUES" + values("ID, NAME");
    sql += "INSERT INTO KX_Deliverers (DelivID, DelivName) VALUES" + values("ID, NAME");
    sql += "INSERT INTO ELQ_Users (UserName, User_FName, User_LName, Language, Active_Status) VALUES" +
           values("'uID', 'Gun', NAME, 'EN', 1");
    sql += "INSERT INTO KX_Users (UserName, User_Role, Active_Status) VALUES" + values("'uID', 3, 1");
    sql += "INSERT INTO KX_ArticlesAndServices (ArtID, EN, SE, DelivID) VALUES" + values("ID, NAME, 'x', 0");
    sql += "INSERT INTO KX_TimeTypes (TimeTypeID, EN, SE, OrderBy, IsDebitable, OnSalary, TypeNumber, CostPercent,"
           " CostPerHour, PricePercent, PricePerHour) VALUES" + values("ID, NAME, 'x', ID, 1, 1, ID, 100, 0, 0, 0");
    sql += "INSERT INTO KX_ResultUnit (ResultUnit, EN, SE) VALUES" + values("'RID', NAME, 'x'");
    sql += "INSERT INTO KX_UserGroups (UserGroupID, EN, SE) VALUES" + values("ID, NAME, 'x'");
    sql += "INSERT INTO KX_Project_Type (TypeID, EN, SE, Active_Status) VALUES" + values("ID, NAME, 'x', 1");
    sql += "INSERT INTO KX_Phase (PhaseID, EN, SE, State, OwnedBy) VALUES" + values("ID, NAME, 'x', 1, 'Admin'");
    sql += "INSERT INTO KX_Project (ProjectID, Project_Title, State, CustomerID) VALUES" + values("ID, NAME, 3, " + std::to_string(base));
    return sql;
}

}  // namespace

// Every search field finds a name in any case of its letters, and the same
// rows in the same order as before for plain ASCII.
TEST(LetterSearches, FoldEveryLetterInEverySearchField) {
    TestEnv env("letters_search");
    env.sql(std::string(
        "INSERT INTO KX_Customers (CustomerID, Company) VALUES (41, 'GÖTEBORG Hamn'), (42, 'ÖREBRO Bygg'),"
        " (43, 'Goteborg ascii');"
        "INSERT INTO KX_Deliverers (DelivID, DelivName) VALUES (41, 'GÖTEBORG Hamn'), (42, 'ÖREBRO Bygg'),"
        " (43, 'Goteborg ascii');"
        "INSERT INTO ELQ_Users (UserName, User_FName, User_LName, Language, Active_Status) VALUES"
        " ('u41', 'Gun', 'GÖTEBORG', 'EN', 1), ('u42', 'Per', 'ÖREBRO', 'EN', 1), ('u43', 'Goteborg', 'ascii', 'EN', 1);"
        "INSERT INTO KX_Users (UserName, User_Role, Active_Status) VALUES ('u41', 3, 1), ('u42', 3, 1), ('u43', 3, 1);"
        "INSERT INTO KX_ArticlesAndServices (ArtID, EN, SE, DelivID) VALUES (41, 'GÖTEBORG Hamn', 'x', 0),"
        " (42, 'ÖREBRO Bygg', 'x', 0), (43, 'Goteborg ascii', 'x', 0);"
        "INSERT INTO KX_TimeTypes (TimeTypeID, EN, SE, OrderBy, IsDebitable, OnSalary, TypeNumber, CostPercent,"
        " CostPerHour, PricePercent, PricePerHour) VALUES (41, 'GÖTEBORG Hamn', 'x', 41, 1, 1, 41, 100, 0, 0, 0),"
        " (42, 'ÖREBRO Bygg', 'x', 42, 1, 1, 42, 100, 0, 0, 0), (43, 'Goteborg ascii', 'x', 43, 1, 1, 43, 100, 0, 0, 0);"
        "INSERT INTO KX_ResultUnit (ResultUnit, EN, SE) VALUES ('R41', 'GÖTEBORG Hamn', 'x'), ('R42', 'ÖREBRO Bygg', 'x'),"
        " ('R43', 'Goteborg ascii', 'x');"
        "INSERT INTO KX_UserGroups (UserGroupID, EN, SE) VALUES (41, 'GÖTEBORG Hamn', 'x'), (42, 'ÖREBRO Bygg', 'x'),"
        " (43, 'Goteborg ascii', 'x');"
        "INSERT INTO KX_Project_Type (TypeID, EN, SE, Active_Status) VALUES (41, 'GÖTEBORG Hamn', 'x', 1),"
        " (42, 'ÖREBRO Bygg', 'x', 1), (43, 'Goteborg ascii', 'x', 1);"
        "INSERT INTO KX_Phase (PhaseID, EN, SE, State, OwnedBy) VALUES (41, 'GÖTEBORG Hamn', 'x', 1, 'Admin'),"
        " (42, 'ÖREBRO Bygg', 'x', 1, 'Admin'), (43, 'Goteborg ascii', 'x', 1, 'Admin');"
        "INSERT INTO KX_Project (ProjectID, Project_Title, State, CustomerID) VALUES (41, 'GÖTEBORG Hamn', 3, 41),"
        " (42, 'ÖREBRO Bygg', 3, 41), (43, 'Goteborg ascii', 3, 41);"));
    // The search file above is UTF-8: its names as the pages print them.
    const std::string goteborg = "G\xD6TEBORG Hamn", orebro = "\xD6REBRO Bygg", ascii = "Goteborg ascii";
    std::string admin = env.login("boss", 1);
    for (const SearchField& c : kSearchFields) {
        // The user list shows the users' names, last name first.
        const bool users = c.program == std::string("KX_Set_Staff");
        const std::string shown[3] = {users ? "G\xD6TEBORG" : goteborg, users ? "\xD6REBRO" : orebro,
                                      users ? "Goteborg" : ascii};
        SCOPED_TRACE(std::string(c.program) + "?" + c.query);
        std::string byLower = env.get(c.program, std::string(c.query) + kxtest::urlEncode("g\xF6teborg"), admin).body();
        EXPECT_TRUE(contains(byLower, shown[0])) << byLower;
        EXPECT_FALSE(contains(byLower, shown[1]));
        EXPECT_TRUE(contains(byLower, shown[2]));
        std::string other = env.get(c.program, std::string(c.query) + kxtest::urlEncode("\xF6rebro"), admin).body();
        EXPECT_TRUE(contains(other, shown[1])) << other;
        EXPECT_FALSE(contains(other, shown[0]));
        // A letter folds to its base: "GOTEBORG" finds the plain one and
        // the one with an Ö.
        std::string plain = env.get(c.program, std::string(c.query) + "GOTEBORG", admin).body();
        EXPECT_TRUE(contains(plain, shown[2])) << plain;
        EXPECT_TRUE(contains(plain, shown[0])) << plain;
        EXPECT_FALSE(contains(plain, shown[1]));
    }
}

// '%', '_' and the backslash are letters of a search like any other: each
// finds the names that hold it (at their start, for the project list's
// prefix search) and no others, and "%%" finds none.
TEST(LetterSearches, WildcardsMatchThemselvesInEverySearchField) {
    TestEnv env("letters_wildcards");
    const std::vector<std::string> names = {"%rabatt", "_under", "\\snett", "Vanlig"};
    env.sql(searchedNames(51, names));
    std::string admin = env.login("boss", 1);
    struct Case {
        const char* search;
        int found;  // index into names, -1 for none
    } cases[] = {{"%", 0}, {"%%", -1}, {"_", 1}, {"_u", 1}, {"\\", 2}, {"\\s", 2}};
    for (const SearchField& field : kSearchFields) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(field.program) + "?" + field.query + c.search);
            std::string body = env.get(field.program, field.query + urlEncode(std::string(c.search)), admin).body();
            for (int i = 0; i < static_cast<int>(names.size()); ++i)
                EXPECT_EQ(contains(body, names[static_cast<size_t>(i)]), i == c.found) << names[static_cast<size_t>(i)] << "\n" << body;
        }
    }
}

// A Swedish keyboard has no ø: a name with letters of other languages is
// found by their base letters, in any case, in the customers' search (a
// text anywhere) and the project search (a prefix).
TEST(LetterSearches, LettersFoldToTheirBase) {
    TestEnv env("letters_base");
    env.sql("INSERT INTO KX_Customers (CustomerID, Company) VALUES (44, 'N\xC3\xB8rre \xC3\x98rb\xC3\xBF \xE2\x80\x93 Bygg'),"
            " (45, 'Norrk\xC3\xB6ping');"
            "INSERT INTO KX_Project (ProjectID, Project_Title, State, CustomerID) VALUES"
            " (44, 'N\xC3\xB8rre \xC3\x98rb\xC3\xBF \xE2\x80\x93 Bygg', 3, 44), (45, 'Norrk\xC3\xB6ping', 3, 45);");
    const std::string name = "N\xF8rre \xD8rb\xFF \x96 Bygg";
    std::string admin = env.login("boss", 1);
    struct Case {
        const char* program;
        const char* query;
        std::vector<std::string> searches;
    } cases[] = {
        {"KX_Set_Clients", "Action=FreeSearch&SearchVar=", {"n\xF6rre", "norre", "NORRE", "orby", "\xD6RBY"}},
        {"KX_ClientProjects", "StatusID=4&SearchText=", {"n\xF6rre", "norre", "NORRE", "N\xD8RRE \xF6rby"}},
    };
    for (const Case& c : cases) {
        for (const std::string& search : c.searches) {
            SCOPED_TRACE(std::string(c.program) + " " + search);
            std::string body = env.get(c.program, c.query + urlEncode(search), admin).body();
            EXPECT_TRUE(contains(body, name)) << body;
            EXPECT_FALSE(contains(body, "Norrk\xF6ping"));
        }
    }
}

// The navigation's project box filters by the whole title, however short
// the shown one is cut: each option carries its whole text folded, and the
// page's script folds what is typed by the runtime's own table.
TEST(LetterSearches, ProjectBoxFoldsWholeTitles) {
    const SearchFoldTable table = searchFoldTable();
    ASSERT_EQ(table.from.size(), table.to.size());
    for (int b = 1; b < 256; ++b) {
        const char c = static_cast<char>(b);
        const size_t at = table.from.find(c);
        EXPECT_EQ(at == std::string::npos ? c : table.to[at], searchFold(c)) << b;
    }

    TestEnv env("letters_box");
    env.sql("INSERT INTO KX_Project (ProjectID, Project_Title, State, CustomerID) VALUES"
            " (6, 'Grundf\xC3\xB6rst\xC3\xA4rkning \xC3\x96rby Nord', 2, 0);");
    std::string admin = env.login("boss", 1);
    for (const char* page : {"Project=1", "ProjectAdm=1"}) {
        SCOPED_TRACE(page);
        std::string body = env.get("KX_Browse", std::string(page) + "&BodyWidth=700", admin).body();
        EXPECT_TRUE(contains(body, "<option value=\"6\" data-search=\"6 - grundforstarkning orby nord\">6 - Grund"))
            << body;
        EXPECT_FALSE(contains(body, "Grundf\xF6rst\xE4rkning \xD6rby Nord</option>"));  // shown cut
        EXPECT_TRUE(contains(body, "var foldFrom = '" + scriptQuote(table.from) + "', foldTo = '" +
                                       scriptQuote(table.to) + "';"));
    }
}

// The database's fold and the runtime's are one table.
TEST(LetterSearches, DatabaseFoldsAsTheRuntime) {
    TestEnv env("letters_fold");
    std::string all;
    for (int b = 0x20; b < 0x80; ++b) all.push_back(static_cast<char>(b));
    all += kAll;
    EXPECT_EQ(env.value("SELECT encode(convert_to(kx_fold(convert_from(decode('" + hex(all) +
                        "', 'hex'), 'WIN1252')), 'WIN1252'), 'hex')"),
              hex(searchFold(all)));
    EXPECT_EQ(searchFold("\xC5\xC4\xC6\xD8\xD6\xE9\xE8\xFC\xFF\xDF"), "aaaooeeuys");
}

// The project title search (a prefix) uses the index on kx_fold(title)
// once the table is large; an infix search cannot use a btree.
TEST(LetterSearches, PrefixSearchUsesTheFoldedIndex) {
    TestEnv env("letters_index");
    env.sql("INSERT INTO KX_Project (ProjectID, Project_Title, State) SELECT n, 'Project ' || n, 3 "
            "FROM generate_series(1, 20000) AS n; ANALYZE KX_Project;");
    // The runtime's prefix condition, escapes and all, as the project list writes it.
    for (const std::string& condition : {std::string("kx_fold(a.Project_Title) LIKE kx_fold('\xC3\x96rebro%')"),
                                         sqlStartsWith(sqlIdent("a.Project_Title"), "5%_\\x").text()}) {
        std::string plan;
        for (const std::string& line : env.rows("EXPLAIN SELECT a.ProjectID FROM KX_Project a WHERE " + condition))
            plan += line + "\n";
        EXPECT_TRUE(contains(plan, "kx_project_title_fold_idx")) << plan;
        EXPECT_TRUE(contains(plan, "Index Cond")) << plan;
    }
}
