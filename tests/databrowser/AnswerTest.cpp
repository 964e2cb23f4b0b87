// Whole answers of composed reports (Code 3), byte for byte: the time rows of
// a period in the order of the chosen columns (user names by their bytes, a
// capital first; rows of projects that no longer exist left out), texts with
// TABs and line breaks as one field, empty fields for NULL, time stamps,
// amounts with thousands groups, lines cut at 999 characters and a union of
// time and article sums.
#include <gtest/gtest.h>

#include "BrowserClient.h"

using namespace kxtest;
using enum browser::BrowseCode;

namespace {

// Rows that shape the answers: Ann's time row has a NULL RegTime and a NULL comment, and lead has
// rows on both edges of 2026. The 255-character comment makes a line longer than 999 characters,
// and project 999 has a time row but no KX_Project row.
const char* kRows = R"SQL(
INSERT INTO ELQ_Users (UserName, User_FName, User_LName, Language, Active_Status) VALUES
 ('boss', 'Bo', 'Boss', 'EN', 1), ('lead', 'Lena', 'Leader', 'EN', 1), ('mia', 'Mia', 'Berg', 'EN', 1),
 ('Ann', 'Ann', 'Ahl', 'EN', 1);
INSERT INTO KX_Users (UserName, User_Role, Active_Status) VALUES ('boss', 1, 1), ('lead', 2, 1), ('mia', 3, 1), ('Ann', 3, 1);
INSERT INTO KX_Customers (CustomerID, Company) VALUES (501, 'Beta AB');
INSERT INTO KX_Project (ProjectID, Project_Title, ProjectLeader_UserName, ProjectStart, ProjectEnd, State, CustomerID,
 ContractPrice) VALUES
 (900, 'Office move', 'lead', '2026-01-01', '2026-12-31', 1, 501, 1234567.891),
 (901, E'Tab\tand\nbreak', 'lead', '2026-01-01', '2026-12-31', 1, 501, NULL);
INSERT INTO KX_PlannedTime (RegDate, UserName, ProjectID, PhaseID, PartID, PlannedTime) VALUES
 ('2026-03-02', 'mia', 900, 101, 201, 100000);
INSERT INTO NURV_TimeTable (UserName, RegDate, DayPos, RegTime, ProjectID, PhaseID, PartID, Comments, LastEdited,
 InvoiceStatus) VALUES
 ('mia', '2026-03-02', 2, 30, 901, 102, 0, E'tab\there\r\nnew line', NULL, 0),
 ('mia', '2026-03-02', 1, 120, 900, 101, 201, 'plain', '2026-03-02 10:11:12', 0),
 ('Ann', '2026-03-03', 1, NULL, 900, 101, 201, NULL, '2026-03-03 08:00:00', 1),
 ('mia', '2026-01-15', 1, 480, 900, 101, 202, repeat('x', 255), '2026-01-15 17:00:00', 0),
 ('lead', '2025-12-31', 1, 60, 900, 101, 201, 'last year', NULL, 0),
 ('lead', '2026-12-31', 1, 1, 901, 102, 0, 'last day', NULL, 0),
 ('mia', '2026-03-05', 1, 15, 999, 1, 1, 'no such project', NULL, 0);
INSERT INTO NURV_Extra (MKey, ProjectID, PhaseID, PartID, UserName, Article, Quantity, Price, RegDate, InvoiceStatus)
 VALUES (1, 900, 101, 201, 'mia', 'Cable', 2000, 500.5, '2026-03-04', 0);
)SQL";

class AnswerTest : public ::testing::Test {
protected:
    // One environment and one administrator session serve every test of the suite.
    static void SetUpTestSuite() {
        env = std::make_unique<TestEnv>("databrowser_answers");
        env->sql(kRows);
        admin = env->login("boss", 1);
    }
    static void TearDownTestSuite() {
        env.reset();
    }
    static std::unique_ptr<TestEnv> env;
    static std::string admin;
};
std::unique_ptr<TestEnv> AnswerTest::env;
std::string AnswerTest::admin;

}  // namespace

TEST_F(AnswerTest, WholeAnswers) {
    // Registration bounds are inclusive, as the first answer shows: lead's 2025-12-31 row is
    // dropped and his 2026-12-31 row is kept.
    const Fields year = {{"RealTime", "1"}, {"RealFrom", "2026-01-01"}, {"RealTo", "2026-12-31"}};
    const std::string x255(255, 'x');
    // The expected cut line: "mia" and five TAB-led copies of the 255 x comment make 3 + 5 × 256 =
    // 1283 characters, which are cut to the first 999.
    std::string cut = "mia";
    for (int i = 0; i < 5; ++i) cut += "\t" + x255;
    cut.resize(999);
    // Five copies joined by TABs, one for each col(9, 5) column of the cut case.
    auto repeated = [](const std::string& text) { return text + "\t" + text + "\t" + text + "\t" + text + "\t" + text; };
    struct Case {
        const char* what;
        std::vector<int> cols;
        Fields filters;
        std::string answer;
    };
    // Worked figures: 100000 planned minutes show as 1 666.67 hours. Project 900's real time is
    // 120 + 480 + 60 = 660 minutes, or 11.00 hours, because the NULL row adds nothing, and 901's
    // 30 + 1 = 31 minutes round to 0.52. In the union lead sums 60 + 1 = 61 and mia sums 30 + 120
    // + 480 = 630, without her 15 minutes on project 999. Her article is 2000 × 500.5 = 1 001
    // 000.00. In the comment a TAB becomes one space and CRLF becomes two.
    const Case cases[] = {
        {"time rows of a year",
         {col(9, 0), col(9, 1), col(9, 2), col(9, 3), col(9, 4), col(9, 9)},
         year,
         "$new$\nAnn\t2026-03-03\t900\t101\t201\t\nlead\t2026-12-31\t901\t102\t0\t1\n"
         "mia\t2026-01-15\t900\t101\t202\t480\nmia\t2026-03-02\t900\t101\t201\t120\n"
         "mia\t2026-03-02\t901\t102\t0\t30\n$end$\n"},
        {"texts, NULLs and time stamps",
         {col(9, 0), col(9, 5), col(9, 6), col(9, 7)},
         {},
         "$new$\nAnn\t\t2026-03-03 08:00:00\t1\nlead\tlast day\t\t0\nlead\tlast year\t\t0\n"
         "mia\tplain\t2026-03-02 10:11:12\t0\nmia\ttab here  new line\t\t0\nmia\t" + x255 +
             "\t2026-01-15 17:00:00\t0\n$end$\n"},
        {"amounts",
         {col(0, 0), col(0, 1), col(0, 11), col(0, 12), col(0, 21)},
         {},
         "$new$\n900\tOffice move\t1 666.67\t11.00\t1 234 567.89\n901\tTab and break\t0.00\t0.52\t\n$end$\n"},
        {"a line cut at 999 characters",
         {col(9, 0), col(9, 5), col(9, 5), col(9, 5), col(9, 5), col(9, 5)},
         {{"Member", "mia"}},
         "$new$\nmia\t" + repeated("plain") + "\nmia\t" + repeated("tab here  new line") + "\n" + cut + "\n$end$\n"},
        {"union of time and article sums",
         {col(9, 0), col(9, 10), col(10, 17)},
         {},
         "$new$\nAnn\t\t\nlead\t61\t\nmia\t630\t\nmia\t\t1 001 000.00\n$end$\n"},
    };
    BrowserClient c(*env, admin);
    for (const Case& k : cases) {
        // Each case posts Code 3 with its columns in order, and the whole body must match, framing
        // lines included.
        BrowserAnswer a = c.columns(kReportRows, k.cols, k.filters);
        EXPECT_EQ(a.result.body(), k.answer) << k.what;
    }
}
