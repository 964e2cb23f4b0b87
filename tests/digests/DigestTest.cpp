// The project report: its page, its export files and its rights.
#include <gtest/gtest.h>

#include "DigestsFixture.h"

using namespace kxtest;

namespace {
class DigestTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        env = std::make_unique<TestEnv>("digests_report");
        env->sql(kDigestsFixture);
        env->writeConfig();
    }
    static void TearDownTestSuite() {
        env.reset();
    }
    static CgiResult post(const std::string& user, int role, const std::vector<std::pair<std::string, std::string>>& f,
                          const std::string& language = "EN") {
        return env->post("KX_ProjectDigest", formBody(f), env->login(user, role, language));
    }
    static std::unique_ptr<TestEnv> env;
};
std::unique_ptr<TestEnv> DigestTest::env;

const std::vector<std::pair<std::string, std::string>> kAllFigures = {
    {"Search", "1"}, {"UsersChoice", "1"}, {"UsedTime", "1"}, {"PlannedTime", "1"}, {"RemainingTime", "1"},
    {"ActivityTime", "1"}, {"Material", "1"}, {"UserName", "0"}, {"ProjectID", "10"}, {"ProjectID", "20"}};
}  // namespace

// The whole report file of two projects with every figure and time row.
TEST_F(DigestTest, ReportFileByteForByte) {
    CgiResult r = post("lead", 2, kAllFigures);
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_EQ(env->readFile("excel/lead_report.xls"),
              "\n\n\t\tTime of All users"
              "\nProject\tAlpha\nProject leader:\tLena Leader\nCustomer:\tBolt"
              "\tPlanned:\t\t10.00\tRegistered:\t\t11.50\tRemaining:\t\t-1.50\nArticles and extras\t315.00"
              "\nDesign\n\t\tBudget\t\t10.00\n\t\tRegistered\t\t11.50\n\t\tRemaining\t\t-1.50"
              "\nSketch\n2030-03-01\tOtto Other\tlong day\t10.50\n2030-03-02\tMaria Member\tfirst\t1.00"
              "\nReview\nDraft"
              "\nBuild\n\t\tBudget\t\t0.00\n\t\tRegistered\t\t0.00\n\t\tRemaining\t\t0.00\nCode"
              "\nProject\tBeta\nProject leader:\tLena Leader\nCustomer:\tAcme"
              "\tPlanned:\t\t10.00\tRegistered:\t\t10.00\tRemaining:\t\t0.00\nArticles and extras\t0.00"
              "\nDesign\n\t\tBudget\t\t10.00\n\t\tRegistered\t\t10.00\n\t\tRemaining\t\t0.00"
              "\nSketch\n2030-03-03\tLena Leader\tall\t10.00");
    // Over plan in red, exactly on plan plain; UserName "0" reports everybody.
    EXPECT_TRUE(contains(r.body(), "Remaining: <font class=\"red\">-1:30</font>")) << r.body();
    EXPECT_TRUE(contains(r.body(), "Remaining: <font>0:00</font>"));
    EXPECT_TRUE(contains(r.body(), "Otto Other") && contains(r.body(), "Maria Member"));
}

// A report whose parts or figures cannot be read answers the error instead
// of projects without them, and keeps the earlier file (no link to a new one).
TEST_F(DigestTest, FailedReadKeepsTheEarlierFile) {
    struct Case {
        const char *breakRead, *restore;
    };
    const Case cases[] = {
        {"ALTER TABLE KX_Project_Phase_Part RENAME COLUMN Part_Order TO Part_OrderX",
         "ALTER TABLE KX_Project_Phase_Part RENAME COLUMN Part_OrderX TO Part_Order"},
        {"ALTER TABLE NURV_Extra RENAME COLUMN Quantity TO QuantityX",
         "ALTER TABLE NURV_Extra RENAME COLUMN QuantityX TO Quantity"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.breakRead);
        env->writeFile("excel/lead_report.xls", "earlier\n");
        env->sql(std::string(c.breakRead) + ";");
        CgiResult r = post("lead", 2, kAllFigures);
        env->sql(std::string(c.restore) + ";");
        EXPECT_TRUE(contains(r.body(), "<p class=\"error\">The operation failed")) << r.body();
        EXPECT_FALSE(contains(r.body(), "Sketch")) << r.body();
        EXPECT_FALSE(contains(r.body(), "excelfiles/lead_report.xls"));
        EXPECT_EQ(env->readFile("excel/lead_report.xls"), "earlier\n");
    }
    EXPECT_TRUE(contains(post("lead", 2, kAllFigures).body(), "excelfiles/lead_report.xls"));
    EXPECT_NE(env->readFile("excel/lead_report.xls"), "earlier\n");

    // The selection page likewise answers the error, not shortened lists.
    env->sql("ALTER TABLE KX_Customers RENAME COLUMN Company TO CompanyX;");
    CgiResult page = post("lead", 2, {});
    env->sql("ALTER TABLE KX_Customers RENAME COLUMN CompanyX TO Company;");
    EXPECT_TRUE(contains(page.body(), "<p class=\"error\">The operation failed")) << page.body();
    EXPECT_FALSE(contains(page.body(), "new Projekt("));
    EXPECT_TRUE(contains(post("lead", 2, {}).body(), "new Customer("));
}

// The article file: a header line after each part, the quantity followed by
// a TAB and a blank, the register name of an article, the row's own text.
TEST_F(DigestTest, ArticleFileByteForByte) {
    CgiResult r = post("lead", 2, {{"GetMaterial", "1"}, {"UsersChoice", "1"}, {"ProjectID", "10"}});
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_EQ(env->readFile("excel/lead_reportmaterial.xls"),
              "\nProject\tAlpha\nProject leader:\tLena Leader\nCustomer:\tBolt"
              "\nDesign\tSketch\nUser\tSupplier\tDate\tArticle\tUnit\tQuantity\tPrice\tTotal\t\n"
              "mem\t\t2030-03-02\tTaxi\tst\t2.00\t 150.00\t300.00\n"
              "other\tSupply AB\t2030-03-04\tCable\tm\t1.50\t 10.00\t15.00\n"
              "\n\t\t\t\t\t\t\t315.00\n");
}

// A Swedish user's report and article files write every figure with a
// decimal comma, as his offer file does; the figures are those of the
// English files.
TEST_F(DigestTest, SwedishFilesWriteDecimalCommas) {
    const std::vector<std::pair<std::vector<std::pair<std::string, std::string>>, std::string>> files = {
        {kAllFigures, "excel/lead_report.xls"},
        {{{"GetMaterial", "1"}, {"UsersChoice", "1"}, {"ProjectID", "10"}}, "excel/lead_reportmaterial.xls"}};
    for (const auto& [form, file] : files) {
        ASSERT_EQ(post("lead", 2, form).exitCode, 0);
        const std::vector<std::string> english = decimalsOf(env->readFile(file));
        ASSERT_EQ(post("lead", 2, form, "SE").exitCode, 0);
        const std::string swedish = env->readFile(file);
        EXPECT_GE(english.size(), 5u) << file;
        EXPECT_EQ(decimalsOf(swedish), withComma(english)) << swedish;
    }
}

// Customers in the order posted, each customer's projects by key; part
// time only when UsedTime is exactly 1; time rows summed without being shown.
TEST_F(DigestTest, CustomerOrderAndSums) {
    CgiResult r = post("lead", 2, {{"Search", "1"}, {"UsersChoice", "2"}, {"ProjectID", "2"}, {"ProjectID", "1"},
                                   {"UsedTime", "2"}, {"UserName", "other"}});
    std::string body = r.body();
    size_t alpha = body.find("Alpha"), beta = body.find("Beta"), gamma = body.find("Gamma");
    ASSERT_NE(gamma, std::string::npos) << body;
    EXPECT_LT(alpha, beta);
    EXPECT_LT(beta, gamma);
    EXPECT_FALSE(contains(body, "long day"));  // ActivityTime 0
    // Otto's 630 minutes reach the phase and project sums; no part time with UsedTime 2.
    EXPECT_EQ(countOf(body, "10:30"), 2u) << body;
    CgiResult one = post("lead", 2, {{"Search", "1"}, {"UsersChoice", "1"}, {"ProjectID", "10"}, {"UsedTime", "1"},
                                     {"UserName", "other"}});
    EXPECT_EQ(countOf(one.body(), "10:30"), 3u) << one.body();
}

// A member reports on himself: his name whatever is posted, his projects,
// his own extras (also with ProjectID 0).
TEST_F(DigestTest, MemberSeesOnlyHimself) {
    CgiResult r = post("mem", 3, {{"Search", "1"}, {"UsersChoice", "1"}, {"ProjectID", "10"}, {"ProjectID", "20"},
                                  {"UsedTime", "1"}, {"ActivityTime", "1"}, {"UserName", "other"}});
    EXPECT_TRUE(contains(r.body(), "Alpha"));
    EXPECT_FALSE(contains(r.body(), "Beta"));
    EXPECT_TRUE(contains(r.body(), "Maria Member"));
    EXPECT_FALSE(contains(r.body(), "Otto Other"));
    CgiResult m = post("mem", 3, {{"GetMaterial", "1"}, {"UsersChoice", "2"}, {"ProjectID", "0"}});
    EXPECT_TRUE(contains(m.body(), "Taxi"));
    EXPECT_FALSE(contains(m.body(), "Cable"));
    CgiResult page = post("mem", 3, {});
    EXPECT_TRUE(contains(page.body(), "new Projekt(10,\"Alpha\""));
    EXPECT_FALSE(contains(page.body(), "new Projekt(20,"));
    EXPECT_FALSE(contains(page.body(), "<option value=\"other\">"));
}

// A date that is not a date is refused and writes no file; Top chooses the
// top pages, and a Top the program does not serve is no request (400).
TEST_F(DigestTest, DatesAndPages) {
    std::remove(env->path("excel/other_report.xls").c_str());
    CgiResult r = post("other", 3, {{"Search", "1"}, {"ProjectID", "10"}, {"DateFrom", "2030-01-01' OR '1'='1"}});
    EXPECT_TRUE(contains(r.body(), "<p class=\"error\">The report was not made")) << r.body();
    EXPECT_TRUE(contains(r.body(), "From date: is not a valid value."));
    EXPECT_FALSE(env->fileExists("excel/other_report.xls"));
    const std::vector<std::pair<std::string, std::string>> pages = {
        {"Top", "digestTop"}, {"excel", "lead_report.xls"}};
    for (const auto& [top, marker] : pages)
        EXPECT_TRUE(contains(post("lead", 2, {{"Top", top}}).body(), marker)) << top;
    for (const char* top : {"toolong", "back"}) {
        CgiResult unknown = post("lead", 2, {{"Top", top}});
        EXPECT_EQ(unknown.headers().find("Status: 400"), 0u) << top << "\n" << unknown.headers();
        EXPECT_FALSE(contains(unknown.body(), "name=\"selection\"")) << top;
    }
}
