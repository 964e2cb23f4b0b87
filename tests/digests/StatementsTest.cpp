// The reports run the same statements whatever the number of projects they
// print, and their set-wise figures equal the loaders' per-project ones.
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>

#include "DigestsFixture.h"

using namespace kxtest;

namespace {
using Fields = std::vector<std::pair<std::string, std::string>>;

class StatementsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        env = std::make_unique<TestEnv>("digests_statements");
        // The rows the loaders give include this one on part 99, so Alpha's registered time is 690
        // + 30 = 720 minutes, or 12.00 hours.
        env->sql(kDigestsFixture);
        // A row on a part that is no longer in the structure still counts
        // for its project and phase.
        env->sql("INSERT INTO NURV_TimeTable (UserName, RegDate, DayPos, RegTime, ProjectID, PhaseID, PartID, TimeTypeID)"
                 " VALUES ('lead', '2030-03-05', 1, 30, 10, 1, 99, 0);");
        env->writeConfig();
        // Every request in the suite reuses this single lead session.
        lead = env->login("lead", 2);
    }
    static void TearDownTestSuite() {
        env.reset();
    }
    // The statements a request prepares, counted in the driver manager's trace.
    static CgiResult post(const std::string& program, const Fields& fields,
                          const std::map<std::string, std::string>& extraEnv = {}) {
        // The request is built by hand so that extra environment variables, such as
        // KX_DIGEST_ROW_BATCH, can reach the program.
        CgiRequest req;
        req.method = "POST";
        req.contentType = "application/x-www-form-urlencoded";
        req.body = formBody(fields);
        req.cookie = lead;
        req.env = extraEnv;
        return env->run(program, req);
    }
    static size_t statements(const std::string& program, const Fields& fields,
                             const std::map<std::string, std::string>& extraEnv = {}) {
        // Tracing is switched on only for this one request and emptied again afterwards, so later
        // requests write no trace. The count of SQLPrepare lines is halved because the trace
        // records each call once on entry and once on exit.
        std::string trace = env->path("odbc.trace");
        std::remove(trace.c_str());
        env->writeFile("odbcinst.ini", "[ODBC]\nTrace = Yes\nTraceFile = " + trace + "\n");
        CgiResult r = post(program, fields, extraEnv);
        env->writeFile("odbcinst.ini", "");
        EXPECT_EQ(r.exitCode, 0);
        // An "ERROR" in the body would mean a failed statement, which a lower count would
        // otherwise hide.
        EXPECT_FALSE(contains(r.body(), "ERROR")) << r.body();
        std::string text = env->readFile("odbc.trace");
        return countOf(text, "[SQLPrepare.c]") / 2;
    }
    static std::unique_ptr<TestEnv> env;
    static std::string lead;
};
std::unique_ptr<TestEnv> StatementsTest::env;
std::string StatementsTest::lead;

// Returns a copy of base with the fields of more appended, so shared field lists stay unchanged.
Fields with(Fields base, const Fields& more) {
    base.insert(base.end(), more.begin(), more.end());
    return base;
}
}  // namespace

TEST_F(StatementsTest, FixedPerPage) {
    const Fields digest = {{"Search", "1"},        {"UsedTime", "1"}, {"PlannedTime", "1"}, {"RemainingTime", "1"},
                           {"ActivityTime", "1"}, {"Material", "1"}, {"UserName", "other"}, {"DateFrom", "2030-01-01"},
                           {"DateTo", "2030-12-31"}};
    const Fields week = {{"Search", "1"}, {"DateFrom", "2030-01-01"}, {"DateTo", "2030-12-31"}};
    struct Case {
        const char* name;
        const char* program;
        Fields one, many;
    } cases[] = {
        {"projects", "KX_ProjectDigest", with(digest, {{"UsersChoice", "1"}, {"ProjectID", "10"}}),
         with(digest, {{"UsersChoice", "1"}, {"ProjectID", "30"}, {"ProjectID", "10"}, {"ProjectID", "20"}})},
        {"customers", "KX_ProjectDigest", with(digest, {{"UsersChoice", "2"}, {"ProjectID", "2"}}),
         with(digest, {{"UsersChoice", "2"}, {"ProjectID", "1"}, {"ProjectID", "2"}})},
        {"activity time 0", "KX_ProjectDigest", {{"Search", "1"}, {"UsersChoice", "1"}, {"UsedTime", "1"}, {"ProjectID", "10"}},
         {{"Search", "1"}, {"UsersChoice", "1"}, {"UsedTime", "1"}, {"ProjectID", "10"}, {"ProjectID", "20"},
          {"ProjectID", "30"}}},
        {"week, posted", "KX_WeekSheet", with(week, {{"ProjectSelection", "1"}, {"ProjectID", "10"}}),
         with(week, {{"ProjectSelection", "1"}, {"ProjectID", "20"}, {"ProjectID", "10"}})},
    };
    for (const Case& c : cases) {
        // One project and several projects must prepare the same number of statements, and never
        // more than 20, whatever the selection.
        size_t one = statements(c.program, c.one), many = statements(c.program, c.many);
        EXPECT_EQ(one, many) << c.name;
        EXPECT_LE(many, 20u) << c.name;
    }
}

// With ActivityTime the time rows are read one statement per batch of
// printed projects; a batch boundary, also inside the projects of one key,
// prints the same page and file as one batch.
TEST_F(StatementsTest, RowBatchesPrintAsOne) {
    // UserName 0 chooses every user, so the time rows of all users are read.
    const Fields base = {{"Search", "1"},      {"UsedTime", "1"}, {"PlannedTime", "1"}, {"RemainingTime", "1"},
                         {"ActivityTime", "1"}, {"Material", "1"}, {"UserName", "0"}};
    // Both selections print three projects: the first names 30, 10 and 20; the second names Bolt
    // (Alpha) and then Acme (Beta and Gamma), so a batch of 2 splits Acme's projects.
    const Fields cases[] = {
        with(base, {{"UsersChoice", "1"}, {"ProjectID", "30"}, {"ProjectID", "10"}, {"ProjectID", "20"}}),
        with(base, {{"UsersChoice", "2"}, {"ProjectID", "2"}, {"ProjectID", "1"}}),
    };
    for (const Fields& fields : cases) {
        const size_t once = statements("KX_ProjectDigest", fields);
        const std::string page = post("KX_ProjectDigest", fields).body();
        const std::string file = env->readFile("excel/lead_report.xls");
        // "long day" is other's row on Alpha and "all" is lead's row on Beta, so rows from two
        // projects are present.
        ASSERT_TRUE(contains(page, "long day") && contains(page, "all")) << page;
        ASSERT_TRUE(contains(file, "long day")) << file;
        for (int size : {1, 2}) {
            const std::map<std::string, std::string> batch = {{"KX_DIGEST_ROW_BATCH", std::to_string(size)}};
            // Each batch after the first adds one statement: for 3 projects, size 1 gives
            // (3+0)/1-1 = 2 more and size 2 gives (3+1)/2-1 = 1 more.
            EXPECT_EQ(statements("KX_ProjectDigest", fields, batch), once + (3 + size - 1) / size - 1) << size;
            EXPECT_EQ(post("KX_ProjectDigest", fields, batch).body(), page) << size;
            EXPECT_EQ(env->readFile("excel/lead_report.xls"), file) << size;
        }
    }
}

// With the time rows shown, the chosen user's and period's time of each part
// is summed from the rows read: the same figures as without the rows.
TEST_F(StatementsTest, ChosenTimeWithAndWithoutRows) {
    const Fields base = {{"Search", "1"}, {"UsersChoice", "1"}, {"UsedTime", "1"}, {"PlannedTime", "1"},
                         {"RemainingTime", "1"}, {"ProjectID", "10"}, {"ProjectID", "20"}};
    // The choices are other over the whole year; everybody from 2030-03-02, which leaves out
    // other's 630 minutes on the 1st; and mem with no dates.
    const Fields choices[] = {{{"UserName", "other"}, {"DateFrom", "2030-01-01"}, {"DateTo", "2030-12-31"}},
                              {{"UserName", "0"}, {"DateFrom", "2030-03-02"}, {"DateTo", "2030-03-31"}},
                              {{"UserName", "mem"}}};
    // The file without its time row lines ("\n" and a date).
    auto withoutRows = [](std::string file) {
        // Each time row line starts at a "\n" followed by a year 20xx; it is erased up to the next
        // newline, or to the end of the file. The search then restarts at the same position
        // because the erase moved the following text there.
        for (size_t at = 0; (at = file.find("\n20", at)) != std::string::npos;)
            file.erase(at, file.find('\n', at + 1) == std::string::npos ? std::string::npos : file.find('\n', at + 1) - at);
        return file;
    };
    for (const Fields& choice : choices) {
        SCOPED_TRACE(choice.front().second + " " + (choice.size() > 1 ? choice[1].second : ""));
        Fields without = with(with(base, choice), {{"ActivityTime", "0"}});
        Fields rows = with(with(base, choice), {{"ActivityTime", "1"}});
        const std::string page = post("KX_ProjectDigest", without).body();
        const std::string file = env->readFile("excel/lead_report.xls");
        const std::string pageRows = post("KX_ProjectDigest", rows).body();
        const std::string fileRows = env->readFile("excel/lead_report.xls");
        // The guard checks that rows were actually printed, so the equality on the next line is
        // not trivial.
        EXPECT_NE(fileRows, file);
        EXPECT_EQ(withoutRows(fileRows), file);
        // Captures each part's name and its time cell on the page, so the two pages can be
        // compared figure by figure.
        std::regex partTime("<td>&nbsp;&nbsp;Part ([A-Za-z]+)</td><td colspan=\"2\">([^<]*)</td>");
        auto times = [&](const std::string& body) {
            std::string out;
            for (auto it = std::sregex_iterator(body.begin(), body.end(), partTime); it != std::sregex_iterator(); ++it)
                out += (*it)[1].str() + "=" + (*it)[2].str() + " ";
            return out;
        };
        EXPECT_EQ(times(pageRows), times(page));
        // Guards against a pattern that matches nothing, which would make the two empty results
        // compare equal.
        EXPECT_NE(times(page), "");
    }
}

// The project's and the phase's figures are the totals of all their rows,
// as the loaders give them; a part's time is that of its own rows.
TEST_F(StatementsTest, FiguresEqualTheLoaders) {
    CgiResult r = env->post("KX_ProjectDigest",
                            formBody({{"Search", "1"}, {"UsersChoice", "1"}, {"UsedTime", "1"}, {"PlannedTime", "1"},
                                      {"RemainingTime", "1"}, {"Material", "1"}, {"UserName", "0"}, {"ProjectID", "10"}}),
                            lead);
    std::string file = env->readFile("excel/lead_report.xls");
    // Planned 600 minutes is 10.00 hours and registered 720 minutes is 12.00, leaving -2.00;
    // Design carries the same totals because part 99's row counts toward its phase.
    EXPECT_TRUE(contains(file, "\tPlanned:\t\t10.00\tRegistered:\t\t12.00\tRemaining:\t\t-2.00"
                               "\nArticles and extras\t315.00"
                               "\nDesign\n\t\tBudget\t\t10.00\n\t\tRegistered\t\t12.00\n\t\tRemaining\t\t-2.00"))
        << file;
    // Sketch shows only its own 690 minutes, 11:30; part 99's row is not added to it.
    EXPECT_TRUE(contains(r.body(), "Sketch</td><td colspan=\"2\">11:30")) << r.body();
    CgiResult status =
        env->post("KX_ProgressSheet", formBody({{"ToDo", "2"}, {"ProjectID", "10"}}), lead);
    // The status page's project total also includes part 99's 30 minutes: 720 minutes, or 12:00.
    EXPECT_TRUE(contains(status.body(), "12:00")) << status.body();
}

// Above a hundred keys the page reads whole tables and keeps the projects
// the keys name: the same report, in the order posted, within the rights.
TEST_F(StatementsTest, ManyKeysAsFewKeys) {
    const Fields figures = {{"Search", "1"},      {"UsersChoice", "1"},    {"UsedTime", "1"},
                            {"PlannedTime", "1"}, {"RemainingTime", "1"}, {"ActivityTime", "1"},
                            {"Material", "1"},    {"UserName", "0"}};
    Fields few = with(figures, {{"ProjectID", "20"}, {"ProjectID", "10"}});
    Fields many = few;
    // 120 keys with no project, plus -10, bring the total to 123 keys, above a hundred.
    for (int id = 1000; id < 1120; ++id) many.push_back({"ProjectID", std::to_string(id)});
    many.push_back({"ProjectID", "-10"});
    env->post("KX_ProjectDigest", formBody(few), lead);
    std::string expected = env->readFile("excel/lead_report.xls");
    ASSERT_TRUE(contains(expected, "Beta") && contains(expected, "Alpha")) << expected;
    // The order of the posted keys, 20 before 10, is the order of the report.
    EXPECT_LT(expected.find("Beta"), expected.find("Alpha"));
    env->post("KX_ProjectDigest", formBody(many), lead);
    EXPECT_EQ(env->readFile("excel/lead_report.xls"), expected);

    std::string mem = env->login("mem", 3);
    // Under mem's rights the same many keys print only Alpha, his own project.
    CgiResult r = env->post("KX_ProjectDigest", formBody(many), mem);
    EXPECT_TRUE(contains(r.body(), "Alpha"));
    EXPECT_FALSE(contains(r.body(), "Beta"));
    EXPECT_FALSE(contains(r.body(), "Otto Other"));
}
