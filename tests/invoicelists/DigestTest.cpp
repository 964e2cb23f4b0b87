// The invoice report: the page choices, the period edges of the report rows,
// a project chosen twice, skipped option values, bad dates, the script data
// of the second selection page and the rights.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <regex>
#include <set>

#include "TestSupport.h"

using namespace kxtest;

namespace {

// Project 200 has time inside the period on phase 1 (also on its last day)
// and only before it on phase 2; project 201 has time only after it.
const char* kFixture = R"SQL(
INSERT INTO ELQ_Users (UserName, User_FName, User_LName, Language, Active_Status) VALUES
 ('lead', 'Lena', 'Leader', 'EN', 1), ('anna', 'Anna', 'Berg', 'EN', 1);
INSERT INTO KX_Users (UserName, User_Role, Active_Status) VALUES ('lead', 2, 1), ('anna', 3, 1);
INSERT INTO KX_Customers (CustomerID, Company, CountryGroup) VALUES (10, 'Acme AB', 0), (11, 'Other AB', 0);
INSERT INTO KX_Project_Type (TypeID, EN, SE, Active_Status) VALUES (1, 'Consulting', 'Konsult', 1);
INSERT INTO KX_Phase (PhaseID, EN, SE) VALUES (1, 'Design', 'Design'), (2, 'Build', 'Bygge');
INSERT INTO KX_Part (PartID, PhaseID, EN, SE) VALUES (11, 1, 'Drawings', 'Ritningar'), (21, 2, 'Walls', 'Väggar');
INSERT INTO KX_Project (ProjectID, Project_Title, ProjectLeader_UserName, CustomerID, ProjectType, State, DescLanguage)
 VALUES (200, 'Quay "North"', 'lead', 10, 1, 1, 'EN'), (201, 'Old', 'lead', 10, 1, 1, 'EN'),
        (202, 'Elsewhere', 'anna', 11, 1, 1, 'EN');
INSERT INTO KX_Project_Phase (ProjectID, PhaseID, Phase_Order) VALUES (200, 1, 1), (200, 2, 2), (201, 1, 1), (202, 1, 1);
INSERT INTO KX_Project_Phase_Part (ProjectID, PhaseID, PartID, Part_Order) VALUES
 (200, 1, 11, 1), (200, 2, 21, 1), (201, 1, 11, 1), (202, 1, 11, 1);
INSERT INTO NURV_TimeTable (UserName, RegDate, DayPos, RegTime, ProjectID, PhaseID, PartID, TimeTypeID, Comments,
 InvoiceStatus) VALUES
 ('anna', '2026-03-02', 1, 120, 200, 1, 11, 0, '', 0),
 ('anna', '2026-03-31', 1, 30, 200, 1, 11, 0, '', 0),
 ('anna', '2026-02-28', 1, 60, 200, 2, 21, 0, '', 0),
 ('anna', '2026-04-01', 1, 90, 201, 1, 11, 0, '', 0),
 ('anna', '2026-03-10', 1, 45, 202, 1, 11, 0, '', 0);
)SQL";

// The text the program shows when it refuses or cannot finish a request; tests look for it in the
// body to tell a refusal from an empty report.
const std::string kRefusal = "The operation failed. Nothing was changed, or the changes were not completed.";
// The report row expected for project 200 in March: the quotes of its title come out as &#34;, the
// leader is shown by full name, and the hours are 2.50 because the two March rows of 120 and 30
// minutes make 150 minutes.
const std::string kProjectRow = "<tr><td><b>Quay &#34;North&#34;</b></td><td>Acme AB</td><td>Consulting</td>"
                                "<td>Lena Leader</td><td align=\"right\"><b>2.50</b></td></tr>";

// Counts non-overlapping matches, since each search resumes after the end of the last match: "aa"
// in "aaa" counts once.
int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

// Each test gets its own environment loaded with kFixture and a session for "lead" logged in with
// role 2, which every request uses unless another cookie is given.
class DigestTest : public ::testing::Test {
protected:
    DigestTest() : env("invoicedigest") {
        env.sql(kFixture);
        lead = env.login("lead", 2);
    }
    // Posts the fields to the report program and returns the body; an empty cookie means lead's
    // session, and every call also checks a clean exit and that the body holds no "kunde inte"
    // error text.
    std::string page(const std::vector<std::pair<std::string, std::string>>& fields, const std::string& cookie = "") {
        CgiResult r = env.post("KX_BillingDigest", formBody(fields), cookie.empty() ? lead : cookie);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.body().find("kunde inte"), std::string::npos) << r.body();
        return r.body();
    }
    // Builds a search request for the given second selection, with one ToOptions field per value
    // in the given order, so repeated and unusable values reach the program as sent; the period
    // defaults to all of March 2026.
    std::string report(int second, std::vector<std::string> values, const std::string& from = "2026-03-01",
                       const std::string& to = "2026-03-31") {
        std::vector<std::pair<std::string, std::string>> f = {{"Search", "1"}, {"SecondSelection", std::to_string(second)},
                                                              {"DateFrom", from}, {"DateTo", to}};
        for (const std::string& v : values) f.push_back({"ToOptions", v});
        return page(f);
    }
    TestEnv env;
    std::string lead;
};

// 200 is chosen twice, 0 and "x" are no project, and 201 has only April time, so only project
// 200's row appears, twice.
TEST_F(DigestTest, PeriodEdgesAndProjectChosenTwice) {
    std::string r = report(1, {"200", "0", "x", "200", "201"});
    EXPECT_EQ(count(r, kProjectRow), 2) << r;
    EXPECT_EQ(count(r, "Phase: Design</td><td align=\"right\">2.50</td>"), 2);
    EXPECT_EQ(count(r, "Part: Drawings</td><td align=\"right\">2.50</td>"), 2);
    // The phase 2 time is on 28 February, the day before the period starts.
    EXPECT_EQ(r.find("Build"), std::string::npos);  // time only before the period
    EXPECT_EQ(r.find("Walls"), std::string::npos);
    EXPECT_EQ(r.find("Old"), std::string::npos);      // time only after it
    EXPECT_EQ(r.find("Elsewhere"), std::string::npos);  // 0 and text never mean all
    // The grand total counts each listing: 2.50 for each of the two rows of project 200 gives
    // 5.00.
    EXPECT_NE(r.find("<b>5.00</b>"), std::string::npos);
    EXPECT_EQ(r.find("No registered time"), std::string::npos);

    // Neither value yields time in March, so the report says so and totals 0.00 instead of showing
    // no figures.
    std::string none = report(1, {"201", "0"});
    EXPECT_NE(none.find("No registered time in the period."), std::string::npos);
    EXPECT_NE(none.find("<b>0.00</b>"), std::string::npos);
    // An open start takes the earlier time too.
    EXPECT_NE(report(1, {"200"}, "", "2026-03-31").find("Phase: Build</td><td align=\"right\">1.00</td>"),
              std::string::npos);
}

// Second selection 2 chooses by project type, 3 by leader user name and 4 by customer number; quay
// and elsewhere are how often projects 200 and 202 must appear.
TEST_F(DigestTest, SelectionsByTypeLeaderAndCustomer) {
    struct Case {
        int second;
        const char* value;
        int quay, elsewhere;
    } cases[] = {{2, "1", 1, 1}, {3, "lead", 1, 0}, {3, "x' OR ''='", 0, 0}, {4, "10", 1, 0}, {4, "11", 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        std::string r = report(c.second, {c.value});
        EXPECT_EQ(count(r, kProjectRow), c.quay);
        EXPECT_EQ(count(r, "<b>Elsewhere</b>"), c.elsewhere);
    }
}

// A bad date is told alone: no rows, and not "no registered time" as if
// the period had been read. A date with blanks around it is a date.
TEST_F(DigestTest, BadDatesShowTheErrorText) {
    // Text with quotes after a date, a day that does not exist and a word: each must be rejected
    // before any period is read.
    for (const char* d : {"2026-03-01' OR '1'='1", "2026-02-30", "yesterday"}) {
        std::string r = report(1, {"200"}, d);
        EXPECT_NE(r.find("The date is not a valid date"), std::string::npos) << d;
        EXPECT_EQ(r.find("Quay"), std::string::npos);
        EXPECT_EQ(r.find("No registered time"), std::string::npos) << r;
    }
    // The blanks around the date are accepted, so project 200's row appears.
    EXPECT_EQ(count(report(1, {"200"}, " 2026-03-01 "), kProjectRow), 1);
    // With valid dates, the empty-period message still appears, so its absence above comes from
    // the date check.
    EXPECT_NE(report(1, {"201"}).find("No registered time in the period."), std::string::npos);
}

// Each case is a request and a piece of text its answer must hold. No fields gives the first page
// with the -1 "Choose several" option. FirstSelection 2, or a search with ProjectID -1, gives the
// page with the option script. FirstSelection 3 gives an empty body. The Top values give the frame
// pages. A bare search gives an empty report.
TEST_F(DigestTest, PageChoices) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> fields;
        const char* mark;
    } cases[] = {
        {{}, "<option value=\"-1\">Choose several</option>"},
        {{{"FirstSelection", "2"}}, "function FromOption"},
        {{{"Search", "1"}, {"ProjectID", "-1"}}, "function FromOption"},
        {{{"FirstSelection", "3"}}, "<body>\n</body>"},
        {{{"Top", "back"}}, "target=\"main\""},
        {{{"Top", "Top"}}, "<body class=\"top\">\n<b>Invoice report</b>\n</body>"},
        {{{"Search", "1"}}, "No registered time in the period."},
    };
    for (const Case& c : cases) EXPECT_NE(page(c.fields).find(c.mark), std::string::npos) << c.mark;
    // The project list of the first page offers the project.
    EXPECT_NE(page({}).find("Quay &#34;North&#34;"), std::string::npos);
}

// The second selection page carries its options as script entries "optionArray[i] = new
// FromOption(kind,text,value)". The loop checks three things: indexes run 0, 1, 2… across all
// lists; kinds never go down; and kinds 1 to 4 all appear.
TEST_F(DigestTest, OptionArrayQuotesTextsAndRunsOneIndex) {
    std::string p = page({{"FirstSelection", "2"}});
    // In the script string, the title's quotes are escaped with a backslash, not as HTML entities.
    EXPECT_NE(p.find("new FromOption(1,\"Quay \\\"North\\\"\",\"200\")"), std::string::npos) << p;
    // Captures the index and a one-digit kind of each entry.
    std::regex entry(R"(optionArray\[(\d+)\] = new FromOption\((\d),)");
    int expected = 0, lastKind = 0;
    std::set<int> kinds;
    for (std::sregex_iterator it(p.begin(), p.end(), entry), end; it != end; ++it) {
        EXPECT_EQ(std::stoi((*it)[1]), expected++);
        int kind = std::stoi((*it)[2]);
        EXPECT_GE(kind, lastKind);
        lastKind = kind;
        kinds.insert(kind);
    }
    EXPECT_EQ(kinds, (std::set<int>{1, 2, 3, 4}));
    // A leader entry shows the full name and has the user name as its value.
    EXPECT_NE(p.find("new FromOption(3,\"Lena Leader\",\"lead\")"), std::string::npos);
    // The first selection's search page prints no script data.
    EXPECT_EQ(page({{"Search", "1"}, {"ProjectID", "-1"}, {"FirstSelection", "1"}}).find("new FromOption("),
              std::string::npos);
}

// A user with role 3 gets a 403 status and the refusal text, and no project data leaks into the
// body.
TEST_F(DigestTest, MembersAreRefused) {
    std::string anna = env.login("anna", 3);
    CgiResult out = env.post("KX_BillingDigest", formBody({{"Search", "1"}, {"ToOptions", "200"},
                                                           {"DateFrom", "2026-03-01"}}), anna);
    EXPECT_TRUE(out.headers().starts_with("Status: 403")) << out.output;
    std::string r = out.body();
    EXPECT_NE(r.find(kRefusal), std::string::npos);
    EXPECT_EQ(r.find("Quay"), std::string::npos);
}

// A list of the script data that could not be read ends in an entry that
// says so and chooses nothing; the other lists are whole.
TEST_F(DigestTest, AFailedOptionListSaysSo) {
    // With the customer table renamed, only the customer list (kind 4) cannot be read. The table
    // is renamed back before the checks, so the environment is left as it was loaded.
    env.sql("ALTER TABLE KX_Customers RENAME TO kx_customers_away");
    std::string p = page({{"FirstSelection", "2"}});
    env.sql("ALTER TABLE kx_customers_away RENAME TO KX_Customers");
    // The leader list, read before the customers, is complete.
    EXPECT_NE(p.find("new FromOption(3,\"Lena Leader\",\"lead\")"), std::string::npos) << p;
    // The failed list ends with an entry whose text is the refusal and whose value is empty, so
    // choosing it selects nothing.
    EXPECT_NE(p.find("new FromOption(4,\"" + kRefusal + "\",\"\")\n"), std::string::npos) << p;
}

}  // namespace

// Figures on a generated large database (not run by default): set
// KX_TEST_TEMPLATE to it and KX_PG_LOG to the server's log written with
// log_statement=all, then run with --gtest_also_run_disabled_tests.
TEST(DigestBench, DISABLED_CustomerWithMostProjects) {
    // Picks the customer with the most projects in the database this environment uses.
    TestEnv env("invoicedigestbench");
    std::string customer = env.value("SELECT CustomerID FROM KX_Project GROUP BY CustomerID ORDER BY COUNT(*) DESC "
                                     "LIMIT 1");
    // The number read from the database is inserted straight into the count query.
    std::string projects = env.value("SELECT COUNT(*) FROM KX_Project WHERE CustomerID = " + customer);
    std::string cookie = env.login("benchboss", 1);
    const char* log = std::getenv("KX_PG_LOG");
    // Counts the logged "statement: " lines; without KX_PG_LOG the count is 0, so the printed
    // difference is 0.
    auto statements = [&] {
        std::string text = log ? env.readFile(log) : "";
        return count(text, "statement: ");
    };
    int before = statements();
    auto start = std::chrono::steady_clock::now();
    // The dates from 2000 to 2100 make the period cover all registered time.
    CgiResult r = env.post("KX_BillingDigest",
                           formBody({{"Search", "1"}, {"SecondSelection", "4"}, {"ToOptions", customer},
                                     {"DateFrom", "2000-01-01"}, {"DateTo", "2100-12-31"}}),
                           cookie);
    // Measured from just before the post to just after it returns, so the time includes running
    // the program.
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // Each project row begins with "<tr><td><b>", so that count is the number of project rows.
    std::printf("customer %s, %s projects, %d project rows, %d statements, %.0f ms\n", customer.c_str(),
                projects.c_str(), count(r.body(), "<tr><td><b>"), statements() - before, ms);
}
