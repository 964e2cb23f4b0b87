// The report builder's data server against the database: framing, plain and
// narrowed lists, the customer of a project, waiting invoices and bases,
// the dictionary, composed reports, bounds, quoting, the rights of members
// and who reads prices.
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "BrowserClient.h"

using namespace kxtest;
using enum browser::BrowseCode;

namespace {

using Lines = std::vector<std::string>;

// Projects 900 (lead, customer 501, members lead and mia) and 901 (pl2,
// customer 502, members pl2 and ola). Type 2 is used by no project. mia has
// time and an article on 900, ola time on 901 at invoice status 1. 900 has
// its prices, costs and payments set, so have its phase and part and the
// activity 101 of mia's time row; 901 only its price per hour.
const char* kFixture = R"SQL(
INSERT INTO ELQ_Users (UserName, User_FName, User_LName, Language, Active_Status) VALUES
 ('boss', 'Bo', 'Boss', 'EN', 1), ('lead', 'Lena', 'Leader', 'EN', 1), ('pl2', 'Per', 'Lund', 'SE', 1),
 ('mia', 'Mia', 'Berg', 'EN', 1), ('ola', 'Ola', 'Ek', 'EN', 1);
INSERT INTO KX_Users (UserName, User_Role, Active_Status) VALUES
 ('boss', 1, 1), ('lead', 2, 1), ('pl2', 2, 1), ('mia', 3, 1), ('ola', 3, 1);
INSERT INTO KX_Customers (CustomerID, Company) VALUES (501, 'Beta AB'), (502, 'Alfa AB');
INSERT INTO KX_Project_Type (TypeID, EN, SE) VALUES (1, 'Internal', 'Intern'), (2, 'External', 'Extern');
INSERT INTO KX_Project (ProjectID, Project_Title, ProjectLeader_UserName, ProjectStart, ProjectEnd, State,
 ProjectType, CustomerID, ContractPrice) VALUES
 (900, 'Office move', 'lead', '2026-03-01', '2026-03-31', 1, 1, 501, 1234500),
 (901, 'Other work', 'pl2', '2026-01-01', '2026-12-31', 1, 1, 502, NULL);
INSERT INTO KX_Project_Members (ProjectID, UserName) VALUES (900, 'lead'), (900, 'mia'), (901, 'pl2'), (901, 'ola');
INSERT INTO KX_Phase (PhaseID, EN, SE) VALUES (101, 'Design', 'Design'), (102, 'Build', 'Bygg');
INSERT INTO KX_Part (PartID, PhaseID, EN, SE) VALUES (201, 101, 'Sketches', 'Skisser');
INSERT INTO KX_Project_Phase (ProjectID, PhaseID, Phase_Order) VALUES (900, 101, 1), (901, 102, 1);
INSERT INTO KX_Project_Phase_Part (ProjectID, PhaseID, PartID, Part_Order) VALUES (900, 101, 201, 1);
INSERT INTO NURV_TimeTable (UserName, RegDate, DayPos, RegTime, ProjectID, PhaseID, PartID, InvoiceStatus) VALUES
 ('mia', '2026-03-02', 1, 120, 900, 101, 201, 0), ('ola', '2026-03-03', 1, 60, 901, 102, 0, 1);
INSERT INTO NURV_Extra (MKey, ProjectID, PhaseID, PartID, UserName, Article, Quantity, Price, RegDate, InvoiceStatus)
 VALUES (1, 900, 101, 201, 'mia', 'Cable', 2, 50.5, '2026-03-04', 0);
INSERT INTO KX_PlannedTime (RegDate, UserName, ProjectID, PhaseID, PartID, PlannedTime) VALUES
 ('2026-03-02', 'mia', 900, 101, 201, 240);
INSERT INTO KX_Billing_Header (InvoiceNumber, NumberPrefix, CustomerID, ProjectID, RegDate, InvoiceStatus,
 JournalNumber, InvoiceTotal, PaymentTotal) VALUES
 (7001, 'F', 501, 900, '2026-03-10', 6, 3, 1234.5, NULL), (7002, 'F', 502, 901, '2026-03-11', 5, 4, 10, 10);
INSERT INTO KX_BillingBase_Header (InvoiceBaseNumber, NumberPrefix, CustomerID, ProjectID, RegDate,
 InvoiceStatus, InvoiceNumber) VALUES (8001, 'U', 501, 900, '2026-03-09', 2, 0), (8002, 'U', 502, 901, '2026-03-09', 2, 7002);
UPDATE KX_Project SET CostPerHour = 400, PlannedCost = 9000, RealCost = 3000, NoOfPayments = 3, PricePerHour = 850,
 PlannedPrice = 50000, RealPrice = 20000 WHERE ProjectID = 900;
UPDATE KX_Project SET PricePerHour = 700 WHERE ProjectID = 901;
UPDATE KX_Project_Phase SET CostPerHour = 410, PricePerHour = 900 WHERE ProjectID = 900;
UPDATE KX_Project_Phase_Part SET CostPerHour = 420, PricePerHour = 950 WHERE ProjectID = 900;
INSERT INTO NURV_Activity (ActivityID, EN, SE, State, CostPerHour, PricePerHour) VALUES (101, 'Survey', 'Survey', 1, 120, 990);
)SQL";

// Column codes: table + 64 x column.

class DataBrowserTest : public ::testing::Test {
protected:
    // Four sessions with different roles; the pl2 session logs in with SE, so its errors and
    // dictionary come in Swedish, while the others come in English.
    static void SetUpTestSuite() {
        env = std::make_unique<TestEnv>("databrowser");
        env->sql(kFixture);
        admin = env->login("boss", 1);
        leader = env->login("pl2", 2, "SE");
        mia = env->login("mia", 3);
        lead = env->login("lead", 2);
    }
    static void TearDownTestSuite() {
        env.reset();
    }
    static std::unique_ptr<TestEnv> env;
    static std::string admin, leader, mia, lead;
    // A client holds only the shared environment and a cookie, so each check can build a new one.
    BrowserClient as(const std::string& cookie) const { return BrowserClient(*env, cookie); }
};
std::unique_ptr<TestEnv> DataBrowserTest::env;
std::string DataBrowserTest::admin, DataBrowserTest::leader, DataBrowserTest::mia, DataBrowserTest::lead;

TEST_F(DataBrowserTest, FramingAndSession) {
    // A Code the protocol does not know is no request: 400 and the error lines
    // (numbers on purpose: none of them is a BrowseCode).
    const std::string word = "The operation failed. Nothing was changed, or the changes were not completed.";
    for (int code : {0, 10, 99}) {
        BrowserAnswer a = as(admin).send({{"Code", std::to_string(code)}});
        // find returning 0 means the headers begin with the 400 status line.
        EXPECT_EQ(a.result.headers().find("Status: 400"), 0u) << code << "\n" << a.result.headers();
        EXPECT_EQ(a.lines, (Lines{"$error$", word, "$end$"})) << code;
        EXPECT_NE(a.result.headers().find("text/plain"), std::string::npos);
        EXPECT_NE(a.result.headers().find("nosniff"), std::string::npos);
    }
    // So is a number of the request that does not read: never a default list.
    const Fields bad[] = {
        {{"Project", "abc"}},
        {{"Customer", "-2"}},
        {{"Wanted", "99999999999"}},
        {{"Status", "1.5"}},
        {{"NewLine", "2"}},
        {{"Type", "1"}, {"Type", "2"}},
    };
    // Each set is refused: a non-number, a negative customer, a Wanted larger than any 32-bit int,
    // a fractional status, NewLine 2, and two different Type values.
    for (const Fields& f : bad) {
        BrowserAnswer a = as(admin).request(kNarrowedLists, f);
        EXPECT_EQ(a.result.headers().find("Status: 400"), 0u) << f.front().first << "\n" << a.result.headers();
        EXPECT_EQ(a.lines, (Lines{"$error$", word, "$end$"})) << f.front().first;
    }
    // The same value sent twice is one value.
    EXPECT_EQ(as(admin).request(kNarrowedLists, {{"Type", "1"}, {"Type", "1"}}).result.headers().find("Status: 400"),
              std::string::npos);
    // No cookie at all: the session check answers, no protocol lines.
    BrowserAnswer none = as("").request(kTables);
    // Without a cookie the answer carries no "$end$", so it is not a protocol answer.
    EXPECT_EQ(std::find(none.lines.begin(), none.lines.end(), "$end$"), none.lines.end());
}

TEST_F(DataBrowserTest, PlainListsInTheirOrder) {
    // Wanted is a mask with bit n for list n: 0x1 | 0x2 | 0x8 | 0x10 | 0x20 is 59 and asks for
    // lists 0, 1, 3, 4 and 5.
    BrowserAnswer a = as(admin).request(kPlainLists, {{"Wanted", std::to_string(0x1 | 0x8 | 0x10 | 0x20 | 0x2)}});
    auto b = a.blocks();
    ASSERT_EQ(b.size(), 5u);
    EXPECT_EQ(b[0].number, "0");
    EXPECT_EQ(b[1].number, "1");
    EXPECT_EQ(b[2].number, "4");  // leaders before customers
    EXPECT_EQ(b[3].number, "3");
    EXPECT_EQ(b[4].number, "5");
    for (const ListBlock& x : b) {
        // Every block of an unfiltered request has nothing chosen and starts with the entry for
        // all.
        EXPECT_EQ(x.chosen, "-1");
        EXPECT_EQ(x.entries[0], std::make_pair(std::string("-1"), std::string("All")));
    }
    EXPECT_EQ(b[0].entries[1], std::make_pair(std::string("900"), std::string("900 - Office move")));
    EXPECT_EQ(b[1].ids(), (Lines{"2", "1"}));  // by the language column: External, Internal
    // The leaders are the role 1 and role 2 users, labelled by last name, then first name.
    EXPECT_EQ(b[2].ids(), (Lines{"boss", "lead", "pl2"}));
    EXPECT_EQ(b[2].entries[1].second, "Boss, Bo");
    EXPECT_EQ(b[3].ids(), (Lines{"502", "501"}));  // by company
    // List 5 holds every user.
    EXPECT_EQ(b[4].ids(), (Lines{"boss", "lead", "mia", "ola", "pl2"}));
    EXPECT_EQ(a.lines.back(), "$end$");
}

TEST_F(DataBrowserTest, NarrowedLists) {
    BrowserClient c = as(admin);
    // Wanted 63 asks for lists 0 to 5; with Changed also set to 63, the answer is only "$end$".
    EXPECT_EQ(c.request(kNarrowedLists, {{"Wanted", "63"}, {"Changed", "63"}}).lines, Lines{"$end$"});

    // No filter: whole tables; the leaders are the users of roles 1 and 2.
    auto whole = c.request(kNarrowedLists, {{"Wanted", std::to_string(0x10 | 0x2)}, {"Changed", "0"}}).blocks();
    ASSERT_EQ(whole.size(), 2u);
    EXPECT_EQ(whole[0].number, "1");  // Code 2 order: 2, 3, 1, ..., 4
    EXPECT_EQ(whole[0].ids(), (Lines{"2", "1"}));
    EXPECT_EQ(whole[1].ids(), (Lines{"boss", "lead", "pl2"}));

    struct Case {
        const char* what;
        Fields filters;
        int list;
        std::string chosen;
        Lines ids;
    };
    // Each case asks for one list, so its answer must hold one block. Invoice 1 matches only ola's
    // row. A Member filter does not narrow the member list; it only becomes that list's chosen
    // value. Customer 501 has only project 900, which is of type 1. mia has no rows on invoice
    // 7001, yet project 900 remains, while ola under base 8001 yields no project. Col 9 and 10
    // make the customer list come from the union of time and article rows.
    const Case cases[] = {
        {"members of the project", {{"Project", "900"}}, 5, "-1", {"lead", "mia"}},
        {"users of the matching time rows", {{"Invoice", "1"}}, 5, "-1", {"ola"}},
        {"own filter left out", {{"Member", "mia"}}, 5, "mia", {"lead", "mia", "ola", "pl2"}},
        {"types of the customer's projects", {{"Customer", "501"}}, 1, "-1", {"1"}},
        {"customers of the leader", {{"Leader", "pl2"}}, 3, "-1", {"502"}},
        {"phases of the project", {{"Project", "901"}}, 6, "-1", {"102"}},
        {"parts of the phase", {{"Phase", "101"}}, 7, "-1", {"201"}},
        {"invoice states of the member's rows", {{"Member", "ola"}, {"Activity", "102"}}, 8, "-1", {"1"}},
        {"bases of the customer", {{"Customer", "502"}}, 12, "-1", {"8002"}},
        {"member with an invoice filter but no rows", {{"Member", "mia"}, {"InvoiceHdr", "7001"}}, 0, "-1", {"900"}},
        {"member with a base filter", {{"Member", "ola"}, {"BaseHdr", "8001"}}, 0, "-1", {}},
        {"union of time and article rows", {{"Member", "mia"}, {"Invoice", "0"}, {"Col", "9"}, {"Col", "10"}}, 3, "-1",
         {"501"}},
    };
    for (const Case& k : cases) {
        Fields f = k.filters;
        // 1 << list sets the one bit of that list; for example, list 12 gives 4096.
        f.push_back({"Wanted", std::to_string(1 << k.list)});
        f.push_back({"Changed", "0"});
        BrowserAnswer a = c.request(kNarrowedLists, f);
        EXPECT_EQ(a.error(), "") << k.what;
        auto b = a.blocks();
        ASSERT_EQ(b.size(), 1u) << k.what;
        EXPECT_EQ(b[0].number, std::to_string(k.list)) << k.what;
        EXPECT_EQ(b[0].chosen, k.chosen) << k.what;
        EXPECT_EQ(b[0].ids(), k.ids) << k.what;
    }
}

TEST_F(DataBrowserTest, CustomerOfProjectAndWaitingDocuments) {
    BrowserClient c = as(admin);
    // The customer of 900 is 501; an unknown project answers -1.
    EXPECT_EQ(c.request(kProjectCustomer, {{"Project", "900"}}).lines, (Lines{"$new$", "501", "$end$"}));
    EXPECT_EQ(c.request(kProjectCustomer, {{"Project", "999"}}).lines, (Lines{"$new$", "-1", "$end$"}));

    // Only 7001 is at status 6, since 7002 is at 5. The fields are journal number, prefix, invoice
    // number, date, company, the total with two decimals, and the NULL payment as an empty last
    // field.
    EXPECT_EQ(c.request(kInvoicesAtStatus6).lines,
              (Lines{"$new$", "3\tF\t7001\t2026-03-10\tBeta AB\t1234.50\t", "$end$"}));
    // NewLine 1 puts each field on a line of its own.
    EXPECT_EQ(c.request(kInvoicesAtStatus6, {{"NewLine", "1"}}).lines,
              (Lines{"$new$", "3", "F", "7001", "2026-03-10", "Beta AB", "1234.50", "", "$end$"}));
    // The number is the invoice's, or the base's own while no invoice took it.
    EXPECT_EQ(c.request(kBasesAtStatus2).lines,
              (Lines{"$new$", "U\t8001\t2026-03-09\tBeta AB\t900\tOffice move\t8001",
                     "U\t8002\t2026-03-09\tAlfa AB\t901\tOther work\t7002", "$end$"}));
    // Two bases of seven fields each give 14 lines.
    EXPECT_EQ(c.request(kBasesAtStatus2, {{"NewLine", "1"}}).rows().size(), 14u);
}

TEST_F(DataBrowserTest, Dictionary) {
    BrowserAnswer en = as(admin).request(kTables), se = as(leader).request(kTables);
    // Rows alternate table number and name, so 15 tables give 30 rows; rows[1] is table 0's name
    // and rows[29] is table 14's.
    ASSERT_EQ(en.rows().size(), 30u);
    EXPECT_EQ(en.rows()[1], "Project");
    EXPECT_EQ(se.rows()[1], "Projekt");
    EXPECT_EQ(en.rows()[29], "Activity");

    Lines numbers;
    // Wanted 4 asks for the columns of table 4; the rows again alternate number and name, so the
    // numbers sit at the even indexes.
    Lines rows = as(admin).request(kColumns, {{"Wanted", "4"}}).rows();
    for (size_t i = 0; i < rows.size(); i += 2) numbers.push_back(rows[i]);
    // Table 4 offers no column 1, 18 or 20; column 1 is the one the error test names as missing.
    EXPECT_EQ(numbers, (Lines{"0", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15", "16",
                              "17", "19", "21", "22", "23", "24"}));
    EXPECT_EQ(as(leader).request(kColumns, {{"Wanted", "4"}}).rows()[1], "Anv\xE4ndernamn");  // Windows-1252

    // A header joins the column names with a TAB, and NewLine 1 puts each name on its own line.
    EXPECT_EQ(as(admin).columns(kHeader, {col(0, 1), col(9, 10)}).rows(), Lines{"Project Name\tTimeTable Total Time"});
    EXPECT_EQ(as(leader).columns(kHeader, {col(0, 1), col(9, 10)}, {{"NewLine", "1"}}).rows(),
              (Lines{"Projekt Namn", "TidsTabel S:a Tid"}));
}

TEST_F(DataBrowserTest, ReportRows) {
    BrowserClient c = as(admin);
    struct Case {
        const char* what;
        std::vector<int> cols;
        Fields filters;
        Lines rows;
    };
    // Worked figures: table 1 lists both types, though type 2 has no project, and 180 is 120 + 60.
    // mia's article, 2 × 50.5 = 101.00, comes as a row of its own with an empty time field. 901's
    // NULL contract price is an empty field. 240 planned minutes are 4.00 hours and 120 real
    // minutes are 2.00. A registration period from 2026-03-03 drops mia's 03-02 row, and only
    // 901's dates reach into April.
    const Case cases[] = {
        {"a table of its own, not joined to projects", {col(1, 0)}, {}, {"1", "2"}},
        {"two columns order by the first alone", {col(9, 1), col(9, 9)}, {}, {"2026-03-02\t120", "2026-03-03\t60"}},
        {"a sum alone has no group list", {col(9, 10)}, {}, {"180"}},
        {"sum by user", {col(9, 0), col(9, 10)}, {}, {"mia\t120", "ola\t60"}},
        {"union of time and article sums",
         {col(9, 0), col(9, 10), col(10, 17)},
         {},
         {"mia\t120\t", "mia\t\t101.00", "ola\t60\t"}},
        {"amounts", {col(0, 0), col(0, 21)}, {}, {"900\t1 234 500.00", "901\t"}},
        {"plan and real time summed in hours", {col(0, 0), col(0, 11), col(0, 12), col(0, 13)}, {{"Project", "900"}},
         {"900\t4.00\t2.00\t2.00"}},
        {"phase with its project", {col(0, 0), col(6, 2)}, {{"Customer", "502"}}, {"901\tBygg"}},
        {"leaders of filtered projects", {col(4, 24)}, {{"Type", "1"}}, {"Leader, Lena", "Lund, Per"}},
        {"members by their rows", {col(5, 0), col(9, 9)}, {}, {"mia\t120", "ola\t60"}},
        {"base date cut", {col(12, 0), col(12, 2)}, {}, {"8001\t2026-03-09", "8002\t2026-03-09"}},
        {"member filter on the rows", {col(9, 0), col(9, 2)}, {{"Member", "ola"}}, {"ola\t901"}},
        {"member filter by memberships", {col(0, 0)}, {{"Member", "ola"}}, {"901"}},
        {"registration period", {col(9, 0)}, {{"RealTime", "1"}, {"RealFrom", "2026-03-03"}, {"RealTo", "2026-03-31"}},
         {"ola"}},
        {"plan period", {col(0, 0)}, {{"PlanTime", "1"}, {"PlanFrom", "2026-04-01"}, {"PlanTo", "2026-04-30"}}, {"901"}},
    };
    // Every case must also come without an error and end with "$end$".
    for (const Case& k : cases) {
        BrowserAnswer a = c.columns(kReportRows, k.cols, k.filters);
        EXPECT_EQ(a.error(), "") << k.what;
        EXPECT_EQ(a.rows(), k.rows) << k.what;
        EXPECT_EQ(a.lines.back(), "$end$") << k.what;
    }
    // Without any Col field the answer is an empty frame.
    EXPECT_EQ(c.request(kReportRows).lines, (Lines{"$new$", "$end$"}));
}

TEST_F(DataBrowserTest, ColumnCodesOutsideTheDictionary) {
    // The errors in the user's language: admin reads English, the leader Swedish.
    struct Case {
        std::vector<int> cols;
        std::string en, se;
    };
    // 68 is col(4, 1), 1600 is 25 × 64 (table 0, column 25), -64 is reported as column -1 of table
    // 0, and 33 columns pass the limit of 32.
    const Case cases[] = {
        {{-1}, "Table -1 does not exist!", "Tabelnr.-1 existerar icke !"},
        {{15}, "Table 15 does not exist!", "Tabelnr.15 existerar icke !"},
        {{col(4, 1)}, "Column 1 of table 4 does not exist!", "Kolumn 1 i tabel 4 existerar icke !"},  // 68
        {{col(5, 20)}, "Column 20 of table 5 does not exist!", "Kolumn 20 i tabel 5 existerar icke !"},
        {{1600}, "Column 25 of table 0 does not exist!", "Kolumn 25 i tabel 0 existerar icke !"},
        {{-64}, "Column -1 of table 0 does not exist!", "Kolumn -1 i tabel 0 existerar icke !"},
        {std::vector<int>(33, 0), "At most 32 columns!", "H\xF6gst 32 kolumner !"},
    };
    BrowserClient en = as(admin), se = as(leader);
    for (const Case& k : cases) {
        // Report rows and headers check the codes the same way, and their errors sit inside
        // "$new$" and "$end$".
        for (browser::BrowseCode code : {kReportRows, kHeader}) {
            EXPECT_EQ(en.columns(code, k.cols).lines, (Lines{"$new$", "$error$", k.en, "$end$"})) << code << " " << k.en;
            EXPECT_EQ(se.columns(code, k.cols).lines, (Lines{"$new$", "$error$", k.se, "$end$"})) << code << " " << k.se;
        }
    }
    // 32 columns are allowed: one row per project, and the second row holds 901 in all 32 fields.
    Lines widest = en.columns(kReportRows, std::vector<int>(32, 0)).rows();
    ASSERT_EQ(widest.size(), 2u);
    EXPECT_EQ(splitFields(widest[1]), Lines(32, "901"));
    // For kColumns the error comes without a "$new$" line.
    EXPECT_EQ(en.request(kColumns, {{"Wanted", "15"}}).lines, (Lines{"$error$", "Table 15 does not exist!", "$end$"}));
    EXPECT_EQ(se.request(kColumns, {{"Wanted", "15"}}).lines,
              (Lines{"$error$", "Tabelnr.15 existerar icke !", "$end$"}));
    // A list's entry for all is the shared word in the user's language.
    EXPECT_EQ(se.request(kPlainLists, {{"Wanted", "1"}}).blocks().at(0).entries.at(0),
              std::make_pair(std::string("-1"), std::string("Alla")));
}

TEST_F(DataBrowserTest, QuotesInTextsAndDates) {
    BrowserClient c = as(admin);
    const std::string payload = "x' OR '1'='1";
    // The quoted text is matched as a literal leader name, so the project list is empty and no
    // error is reported.
    BrowserAnswer leaderList = c.request(kNarrowedLists, {{"Wanted", "1"}, {"Changed", "0"}, {"Leader", payload}});
    EXPECT_EQ(leaderList.error(), "");
    ASSERT_EQ(leaderList.blocks().size(), 1u);
    EXPECT_TRUE(leaderList.blocks()[0].ids().empty());

    BrowserAnswer member = c.columns(kReportRows, {col(0, 0)}, {{"Member", payload}});
    EXPECT_EQ(member.error(), "");
    EXPECT_TRUE(member.rows().empty());

    // A quote in either plan date is refused as an invalid date rather than matched.
    for (const char* field : {"PlanFrom", "PlanTo"}) {
        Fields f = {{"PlanTime", "1"}, {"PlanFrom", "2026-01-01"}, {"PlanTo", "2026-12-31"}};
        for (auto& [k, v] : f)
            if (k == field) v = "2026-01-01' OR";
        BrowserAnswer a = c.columns(kReportRows, {col(0, 0)}, f);
        EXPECT_EQ(a.lines, (Lines{"$error$", "Invalid date", "$end$"})) << field;
    }
    // 2026-02-30 has the shape of a date but names no such day, so it is refused too, and in
    // Swedish for pl2.
    BrowserAnswer bad = c.request(
        kNarrowedLists, {{"Wanted", "1"}, {"RealTime", "1"}, {"RealFrom", "2026-02-30"}, {"RealTo", "2026-03-01"}});
    EXPECT_EQ(bad.error(), "Invalid date");
    EXPECT_EQ(as(leader).request(kNarrowedLists, {{"Wanted", "1"}, {"RealTime", "1"}, {"RealFrom", "2026-02-30"},
                                                  {"RealTo", "2026-03-01"}}).error(),
              "Felaktigt datum");
}

TEST_F(DataBrowserTest, FailedReadAnswersTheFailureWithoutItsStatement) {
    // A list whose table cannot be read: the failure word in the user's
    // language, never the statement, and no list block of empty rows.
    env->sql("ALTER TABLE KX_Customers RENAME TO kx_customers_away");
    // 0x8 asks for list 3, the customers, which are read from the renamed table.
    BrowserAnswer a = as(admin).request(kPlainLists, {{"Wanted", std::to_string(0x8)}});
    env->sql("ALTER TABLE kx_customers_away RENAME TO KX_Customers");
    EXPECT_EQ(a.error(), "The operation failed. Nothing was changed, or the changes were not completed.");
    // No line may carry the text of the SQL statement.
    for (const std::string& line : a.lines) EXPECT_EQ(line.find("SELECT"), std::string::npos) << line;
    EXPECT_EQ(a.lines.back(), "$end$");
}

TEST_F(DataBrowserTest, MembersReportOnThemselves) {
    BrowserClient c = as(mia);
    // 0x1 | 0x8 | 0x20 asks for lists 0, 3 and 5, and each is narrowed to mia's project 900, its
    // customer 501 and mia herself.
    auto plain = c.request(kPlainLists, {{"Wanted", std::to_string(0x1 | 0x8 | 0x20)}}).blocks();
    ASSERT_EQ(plain.size(), 3u);
    EXPECT_EQ(plain[0].ids(), Lines{"900"});
    EXPECT_EQ(plain[1].ids(), Lines{"501"});
    EXPECT_EQ(plain[2].ids(), Lines{"mia"});

    // Another member named in the request changes nothing.
    auto members = c.request(kNarrowedLists, {{"Wanted", "32"}, {"Changed", "0"}, {"Member", "ola"}}).blocks();
    ASSERT_EQ(members.size(), 1u);
    EXPECT_EQ(members[0].chosen, "mia");
    EXPECT_EQ(members[0].ids(), Lines{"mia"});
    // Asking for ola's rows still yields only mia's own 120 minutes.
    EXPECT_EQ(c.columns(kReportRows, {col(9, 0), col(9, 9)}, {{"Member", "ola"}}).rows(), Lines{"mia\t120"});
    EXPECT_EQ(c.columns(kReportRows, {col(3, 2)}).rows(), Lines{"Beta AB"});  // a table of its own stays narrowed
    // Project 901 is not mia's, so it is answered as if it were unknown.
    EXPECT_EQ(c.request(kProjectCustomer, {{"Project", "901"}}).rows(), Lines{"-1"});

    // Invoicing data and the users' other columns are refused in the
    // answer; the invoice lists (leaders only) before the Code runs (403).
    const std::string word = "The operation failed. Nothing was changed, or the changes were not completed.";
    // Each tuple holds a code, its fields, and whether the headers begin with 403. Wanted 4096 and
    // 8192 are lists 12 and 13, and the columns asked for are column 0 of table 12, column 22 of
    // table 13, and column 22 of table 4. Every refusal answers error lines without "$new$".
    const std::vector<std::tuple<browser::BrowseCode, Fields, bool>> refused = {
        {kPlainLists, {{"Wanted", "4096"}}, false},
        {kNarrowedLists, {{"Wanted", "8192"}, {"Changed", "0"}}, false},
        {kNarrowedLists, {{"Wanted", "1"}, {"BaseHdr", "8001"}}, false},
        {kReportRows, {{"Col", std::to_string(col(12, 0))}}, false},
        {kReportRows, {{"Col", std::to_string(col(13, 22))}}, false},
        {kReportRows, {{"Col", std::to_string(col(4, 22))}}, false},
        {kInvoicesAtStatus6, {}, true},
        {kBasesAtStatus2, {}, true},
    };
    for (const auto& [code, fields, forbidden] : refused) {
        BrowserAnswer a = c.request(code, fields);
        EXPECT_EQ(a.lines, (Lines{"$error$", word, "$end$"})) << code;
        // find returning 0 means the 403 line leads; otherwise no 403 may be present at all.
        EXPECT_EQ(a.result.headers().find("Status: 403"), forbidden ? 0u : std::string::npos) << code;
    }
    // A leader is served them.
    for (browser::BrowseCode code : {kInvoicesAtStatus6, kBasesAtStatus2}) {
        // For lead, a role 2 session, no Status header is sent.
        BrowserAnswer a = as(lead).request(code);
        EXPECT_EQ(a.result.headers().find("Status:"), std::string::npos) << code;
        EXPECT_EQ(a.error(), "") << code;
    }

    // With Wanted 5, mia is offered only columns 0, 2, 3 and 24 of table 5, and column 24 gives
    // her own name.
    Lines rows = c.request(kColumns, {{"Wanted", "5"}}).rows();
    Lines numbers;
    for (size_t i = 0; i < rows.size(); i += 2) numbers.push_back(rows[i]);
    EXPECT_EQ(numbers, (Lines{"0", "2", "3", "24"}));
    EXPECT_EQ(c.columns(kReportRows, {col(5, 24)}).rows(), Lines{"Berg, Mia"});
}

// Prices of a project, its phases and parts reach the administrator and
// the project's leader; the leader of another project and a member get an
// empty field. lead leads 900, pl2 leads 901, mia is a member of 900.
TEST_F(DataBrowserTest, PricesOnlyForAdministratorAndProjectLeader) {
    struct Case {
        const char* what;
        int col;
        std::string admin, lead, otherLeader, member;
    };
    // Derived figures: planned-real cost is 9 000 − 3 000 = 6 000.00 and planned-real price is 50
    // 000 − 20 000 = 30 000.00; amounts group thousands with a space.
    const Case cases[] = {
        {"project cost per hour", col(0, 14), "400.00", "400.00", "", ""},
        {"planned cost", col(0, 16), "9 000.00", "9 000.00", "", ""},
        {"real cost", col(0, 17), "3 000.00", "3 000.00", "", ""},
        {"planned-real cost", col(0, 18), "6 000.00", "6 000.00", "", ""},
        {"payments", col(0, 19), "3.00", "3.00", "", ""},
        {"price per hour", col(0, 20), "850.00", "850.00", "", ""},
        {"contract price", col(0, 21), "1 234 500.00", "1 234 500.00", "", ""},
        {"planned price", col(0, 22), "50 000.00", "50 000.00", "", ""},
        {"real price", col(0, 23), "20 000.00", "20 000.00", "", ""},
        {"planned-real price", col(0, 24), "30 000.00", "30 000.00", "", ""},
        {"phase cost per hour", col(6, 11), "410.00", "410.00", "", ""},
        {"phase price per hour", col(6, 12), "900.00", "900.00", "", ""},
        {"part cost per hour", col(7, 11), "420.00", "420.00", "", ""},
        {"part price per hour", col(7, 12), "950.00", "950.00", "", ""},
        {"activity cost per hour", col(14, 8), "120.00", "120.00", "", ""},
        {"activity price per hour", col(14, 9), "990.00", "990.00", "", ""},
        // Not prices: the project's name, planned hours, and the article
        // price of mia's own row, which she typed herself.
        {"project name", col(0, 1), "Office move", "Office move", "Office move", "Office move"},
        {"planned time", col(0, 11), "4.00", "4.00", "4.00", "4.00"},
        {"article unit price", col(10, 15), "50.50", "50.50", "50.50", "50.50"},
    };
    // Points at the suite's sessions; pl2's session is the leader field, and pl2 leads only 901.
    const std::pair<const char*, std::string*> roles[] = {
        {"admin", &admin}, {"lead", &lead}, {"pl2", &leader}, {"mia", &mia}};
    for (const Case& k : cases) {
        const std::string* expected[] = {&k.admin, &k.lead, &k.otherLeader, &k.member};
        for (size_t r = 0; r < 4; ++r) {
            // Each role asks for col(0, 0) and the case's column, restricted to project 900.
            BrowserAnswer a = as(*roles[r].second).columns(kReportRows, {col(0, 0), k.col}, {{"Project", "900"}});
            EXPECT_EQ(a.error(), "") << k.what << " as " << roles[r].first;
            EXPECT_EQ(a.rows(), Lines{"900\t" + *expected[r]}) << k.what << " as " << roles[r].first;
        }
    }

    // Per row: each leader reads the price of his own project only.
    EXPECT_EQ(as(lead).columns(kReportRows, {col(0, 0), col(0, 20)}).rows(), (Lines{"900\t850.00", "901\t"}));
    EXPECT_EQ(as(leader).columns(kReportRows, {col(0, 0), col(0, 20)}).rows(), (Lines{"900\t", "901\t700.00"}));
    // The tester's request: a member asking only for prices gets empty fields.
    EXPECT_EQ(as(mia).request(kReportRows, {{"Col", "0"}, {"Col", "1280"}, {"Col", "1344"}}).lines,
              (Lines{"$new$", "900\t\t", "$end$"}));
    // Summed by a hidden price, rows are not split by its figure.
    EXPECT_EQ(as(admin).columns(kReportRows, {col(0, 21), col(9, 10)}).rows(), (Lines{"1 234 500.00\t120", "\t60"}));
    // pl2 sees neither 900's contract price nor 901's NULL one, so both rows carry an empty figure
    // and fold into one sum, 120 + 60 = 180.
    EXPECT_EQ(as(leader).columns(kReportRows, {col(0, 21), col(9, 10)}).rows(), Lines{"\t180"});
}

// The column choice offers the price columns only to those who read some:
// the administrator and the leaders of projects.
TEST_F(DataBrowserTest, ColumnChoiceOffersPricesToThoseWhoReadThem) {
    // The price column numbers of each table; each one must appear once for the roles offered
    // prices and never for mia.
    const std::vector<std::pair<int, Lines>> priceColumns = {
        {0, {"14", "16", "17", "18", "19", "20", "21", "22", "23", "24"}},
        {6, {"11", "12"}},
        {7, {"11", "12"}},
        {14, {"8", "9"}},
    };
    const std::pair<const char*, std::string*> roles[] = {
        {"admin", &admin}, {"lead", &lead}, {"pl2", &leader}, {"mia", &mia}};
    for (const auto& [role, cookie] : roles) {
        // Only mia, the member, is left without price columns.
        bool offered = std::string(role) != "mia";
        for (const auto& [table, prices] : priceColumns) {
            Lines rows = as(*cookie).request(kColumns, {{"Wanted", std::to_string(table)}}).rows();
            Lines numbers;
            for (size_t i = 0; i < rows.size(); i += 2) numbers.push_back(rows[i]);
            // Column 0 heads the column list of every table.
            EXPECT_EQ(numbers.front(), "0") << role << " " << table;
            for (const std::string& n : prices)
                EXPECT_EQ(std::count(numbers.begin(), numbers.end(), n), offered ? 1 : 0)
                    << role << " table " << table << " column " << n;
        }
    }
    // Other columns stay: the project's planned time and cost type.
    Lines rows = as(mia).request(kColumns, {{"Wanted", "0"}}).rows();
    // 30 rows are 15 number/name pairs, which is how many columns of table 0 mia still has.
    EXPECT_EQ(rows.size(), 2u * 15);
}

}  // namespace
