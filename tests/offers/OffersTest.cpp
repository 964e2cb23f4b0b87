// The price calculation page and the offer with its calculation file, run as
// the web server runs them against a small project fixture.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>

#include "TestSupport.h"

using namespace kxtest;
namespace fs = std::filesystem;

namespace {

size_t count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

const char* const kRefused = "The operation failed";

// The stripe and the number of each row of a calculation list, as
// "stripe:number" in page order.
std::string rowNumbers(const std::string& page) {
    static const std::regex row("<tr class=\"listLine(\\d)\"><td>(\\d+)</td>");
    std::string out;
    for (std::sregex_iterator it(page.begin(), page.end(), row), end; it != end; ++it)
        out += (out.empty() ? "" : " ") + (*it)[1].str() + ":" + (*it)[2].str();
    return out;
}

// Project 1: two phases with two and three parts, 200 planned and 50
// registered hours, a contract price of 100 000. Project 3: a phase without
// parts and more registered than planned time. Project 4: nothing below it.
const char* const kFixture = R"(
INSERT INTO KX_Project (ProjectID, Project_Title, ProjectLeader_UserName, ProjectStart, ProjectEnd, State,
    CostType, PriceType, CostPerHour, PricePerHour, ContractPrice, Description) VALUES
 (1, 'Harbour <b>crane</b>', 'lead1', '2027-01-04', '2027-06-30', 1, 1, 0, 300, 700, 100000,
  'Line one <i>
Line two'),
 (3, 'Small job', 'lead1', '2027-02-01', '2027-02-28', 1, 1, 1, 300, 600, 0, ''),
 (4, 'Empty', 'lead1', '2027-03-01', '2027-03-31', 1, 1, 1, 0, 0, 0, '');
INSERT INTO KX_Project_Members (ProjectID, UserName) VALUES (1, 'lead1'), (1, 'mem1'), (3, 'mem1');
INSERT INTO KX_Phase (PhaseID, EN, SE, State) VALUES
 (901, 'Design', 'Design', 0), (902, '=2+3', '=2+3', 0), (903, 'Waiting', 'Vänta', 0);
INSERT INTO KX_Part (PartID, PhaseID, EN, SE, State) VALUES
 (9011, 901, 'Sketch', 'Skiss', 0), (9012, 901, 'Drawing', 'Ritning', 0),
 (9021, 902, '<script>alert(1)</script>', 'x', 0), (9022, 902, 'Tab	here', 'y', 0), (9023, 902, '@sum', 'z', 0);
INSERT INTO KX_Project_Phase (ProjectID, PhaseID, State, Phase_Order, StartDate, EndDate, PhaseDescription) VALUES
 (1, 901, 1, 1, '2027-01-04', '2027-02-28', 'First <phase>'), (1, 902, 1, 2, '2027-03-01', '2027-06-30', ''),
 (3, 903, 1, 1, '2027-02-01', '2027-02-28', ''), (3, 901, 1, 2, '2027-02-01', '2027-02-28', '');
INSERT INTO KX_Project_Phase_Part (ProjectID, PhaseID, PartID, State, Part_Order, StartDate, EndDate,
    PartDescription) VALUES
 (1, 901, 9011, 1, 1, '2027-01-04', '2027-01-31', 'Pencil
and paper'), (1, 901, 9012, 1, 2, '2027-02-01', '2027-02-28', ''),
 (1, 902, 9021, 1, 1, '2027-03-01', '2027-03-31', ''), (1, 902, 9022, 1, 2, '2027-04-01', '2027-04-30', ''),
 (1, 902, 9023, 1, 3, '2027-05-01', '2027-06-30', ''),
 (3, 901, 9011, 1, 1, '2027-02-01', '2027-02-28', '');
INSERT INTO KX_PlannedTime (RegDate, UserName, ProjectID, PhaseID, PartID, PlannedTime) VALUES
 ('2027-01-10', 'mem1', 1, 901, 9011, 90), ('2027-02-10', 'mem1', 1, 901, 9012, 2910),
 ('2027-03-10', 'mem1', 1, 902, 9021, 3000), ('2027-04-10', 'mem1', 1, 902, 9022, 3000),
 ('2027-05-10', 'mem1', 1, 902, 9023, 3000), ('2027-02-10', 'mem1', 3, 901, 9011, 60);
INSERT INTO NURV_TimeTable (UserName, RegDate, DayPos, RegTime, ProjectID, PhaseID, PartID, TimeTypeID) VALUES
 ('mem1', '2027-01-11', 1, 3000, 1, 901, 9011, 1), ('mem1', '2027-02-11', 1, 150, 3, 901, 9011, 1);
)";

class OffersTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        env = std::make_unique<TestEnv>("offers");
        admin = env->login("admin1", 1);
        lead = env->login("lead1", 2);
        member = env->login("mem1", 3);
        otherLead = env->login("lead2", 2);
        swede = env->login("sven", 1, "SE");
        env->sql(kFixture);
    }
    static void TearDownTestSuite() {
        env.reset();
    }
    static std::unique_ptr<TestEnv> env;
    static std::string admin, lead, member, otherLead, swede;

    static std::string estimate(const std::string& query, const std::string& cookie) {
        return env->get("KX_CostEstimate", query, cookie).body();
    }
};
std::unique_ptr<TestEnv> OffersTest::env;
std::string OffersTest::admin, OffersTest::lead, OffersTest::member, OffersTest::otherLead, OffersTest::swede;

TEST_F(OffersTest, ContractPriceIsSpreadOverThePlannedHours) {
    std::string page = estimate("ProjectID=1&CostType=1&PriceType=0&CostName=Cost&PriceName=Fixed", lead);
    EXPECT_TRUE(contains(page, ">500.00<")) << page;                         // price per hour
    EXPECT_TRUE(contains(page, ">300.00<"));                                 // cost per hour, type 1
    EXPECT_TRUE(contains(page, ">&nbsp;25&nbsp;000<"));                      // 50 h registered
    EXPECT_TRUE(contains(page, ">&nbsp;100&nbsp;000<"));                     // planned price
    EXPECT_TRUE(contains(page, ">&nbsp;75&nbsp;000<"));                      // remaining price
    EXPECT_TRUE(contains(page, ">&nbsp;15&nbsp;000<"));                      // registered cost 50 h x 300
    EXPECT_TRUE(contains(page, ">200.00<") && contains(page, ">150.00<"));   // planned and remaining time
    EXPECT_TRUE(contains(page, "Cost and contract price"));                  // price 0, cost not 0
    EXPECT_TRUE(contains(page, "Harbour &lt;b&gt;crane&lt;/b&gt;"));
    EXPECT_FALSE(contains(page, "<b>crane"));
    EXPECT_FALSE(contains(page, "colspan=8")) << "price type 0 has no list";

    // Without planned time the loader's figures stay.
    std::string empty = estimate("ProjectID=4&CostType=1&PriceType=0", lead);
    EXPECT_TRUE(contains(empty, ">0.00<")) << empty;
    EXPECT_FALSE(contains(empty, "nan")) << empty;
}

// Opened from the menu (the project only) the page shows the project's own
// models; the heading names the models shown, in the user's language, from
// their registers, whatever names the request sends.
TEST_F(OffersTest, HeadingNamesTheModelsShown) {
    struct Case {
        std::string query, cookie, heading;
    } cases[] = {
        {"ProjectID=1", lead, "Cost and contract price: Cost per project / Contract price"},
        {"ProjectID=3", lead, "Cost and price: Cost per project / Price per project"},
        {"ProjectID=3", swede, "Kostnad och pris: Kostnad per projekt / Timpris per projekt"},
        {"ProjectID=3&PriceType=2", lead, "Cost and price: Cost per project / Price per phase"},
        {"ProjectID=1&CostType=4&PriceType=3&CostName=%3Cb%3Ex&PriceName=y", lead,
         "Cost and price: Cost per user / Price per part"},
        {"ProjectID=1&CostType=0&PriceType=0", lead, "Cost and price: No hourly cost / Contract price"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        std::string page = estimate(c.query, c.cookie);
        EXPECT_TRUE(contains(page, "<h2>" + c.heading + "</h2>")) << page;
        EXPECT_FALSE(contains(page, "&lt;b&gt;x"));
    }
    // The figures are those of the own models: project 1's contract price
    // spread over its planned hours, project 3's price per hour.
    EXPECT_TRUE(contains(estimate("ProjectID=1", lead), ">&nbsp;100&nbsp;000<"));
    EXPECT_TRUE(contains(estimate("ProjectID=3", lead), ">600.00<"));
}

TEST_F(OffersTest, ListFollowsThePriceType) {
    // Per part: one heading per phase, also for a phase without parts.
    std::string parts = estimate("ProjectID=3&CostType=1&PriceType=3", lead);
    EXPECT_EQ(count(parts, "<tr><td class=\"listLabel\" colspan=8><b>"), 2u) << parts;
    EXPECT_TRUE(contains(parts, "<b>Waiting</td></tr>"));
    EXPECT_TRUE(contains(parts, ">Sketch<"));
    EXPECT_TRUE(contains(parts, "-1.50")) << "more registered than planned";

    std::string onProject1 = estimate("ProjectID=1&CostType=1&PriceType=3", lead);
    EXPECT_EQ(count(onProject1, "colspan=8"), 2u);
    EXPECT_TRUE(contains(onProject1, "&lt;script&gt;alert(1)&lt;/script&gt;"));
    EXPECT_FALSE(contains(onProject1, "<script>alert"));
    // The stripes run 1, 2, 1 and restart in each phase; the numbers run on
    // over the whole calculation.
    EXPECT_EQ(rowNumbers(onProject1), "1:1 2:2 1:3 2:4 1:5") << onProject1;

    std::string phases = estimate("ProjectID=1&CostType=1&PriceType=2", lead);
    EXPECT_TRUE(contains(phases, ">Design<") && contains(phases, ">=2+3<"));
    EXPECT_EQ(rowNumbers(phases), "1:1 2:2");

    std::string members = estimate("ProjectID=1&CostType=1&PriceType=4", lead);
    EXPECT_TRUE(contains(members, "Lastmem1, Firstmem1")) << members;
    EXPECT_EQ(rowNumbers(members), "1:1 2:2");

    for (const char* type : {"1", "5"}) {
        std::string page = estimate(std::string("ProjectID=1&CostType=1&PriceType=") + type, lead);
        EXPECT_FALSE(contains(page, "listLine1\"><td>1</td>")) << type;
    }
}

TEST_F(OffersTest, OnlyAdministratorsAndTheLeaderSeeTheFigures) {
    for (const std::string* who : {&member, &otherLead}) {
        for (const char* program : {"KX_CostEstimate", "KX_Quotation"}) {
            std::string page = env->get(program, "ProjectID=1&Calculation=1", *who).body();
            EXPECT_TRUE(contains(page, kRefused)) << program;
            EXPECT_FALSE(contains(page, "Harbour")) << program;
        }
    }
    EXPECT_FALSE(fs::exists(env->path("excel/mem1.xls")));
    EXPECT_TRUE(contains(estimate("ProjectID=1", admin), "Harbour"));
    EXPECT_TRUE(contains(estimate("ProjectID=999", admin), "does not exist"));
    EXPECT_TRUE(contains(env->get("KX_Quotation", "ProjectID=999", admin).body(), "does not exist"));
}

// A project or model that cannot be read answers a whole page that names
// the field; nothing of a project is shown and no file is written.
TEST_F(OffersTest, ValuesThatCannotBeReadAreNamed) {
    struct Case {
        const char* program;
        std::string query, fault;
    } cases[] = {
        {"KX_CostEstimate", "ProjectID=1'", "Project: is not a valid value."},
        {"KX_CostEstimate", "ProjectID=", "Project: is missing."},
        {"KX_CostEstimate", "ProjectID=1&CostType=9", "Cost type: is outside the allowed values."},
        {"KX_CostEstimate", "ProjectID=1&CostType=1&PriceType=abc", "Price type: is not a valid value."},
        {"KX_Quotation", "ProjectID=1'", "Project: is not a valid value."},
        {"KX_Quotation", "ProjectID=0x1", "Project: is not a valid value."},
        {"KX_Quotation", "ProjectID=1'&Calculation=1", "Project: is not a valid value."},
    };
    auto calculationFile = [] {
        return fs::exists(env->path("excel/lead1.xls")) ? env->readFile("excel/lead1.xls") : std::string("-");
    };
    const std::string file = calculationFile();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        std::string page = env->post(c.program, c.query, lead).body();
        EXPECT_TRUE(contains(page, "charset=windows-1252")) << page;
        EXPECT_TRUE(contains(page, "<p class=\"error\">The operation failed. Nothing was changed, or the changes were "
                                   "not completed. " +
                                       c.fault + "</p>"))
            << page;
        EXPECT_TRUE(contains(page, "</html>"));
        EXPECT_FALSE(contains(page, "Harbour"));
    }
    EXPECT_EQ(calculationFile(), file) << "no calculation file for a project that cannot be read";
}

TEST_F(OffersTest, OfferPageQuotesTextsAndLeavesTheLeaderOutOfTheMembers) {
    std::string page = env->get("KX_Quotation", "ProjectID=1", lead).body();
    EXPECT_TRUE(contains(page, "Line one &lt;i&gt;<br>Line two")) << page;
    EXPECT_TRUE(contains(page, "First &lt;phase&gt;"));
    EXPECT_TRUE(contains(page, "Pencil<br>and paper"));
    EXPECT_TRUE(contains(page, "\t&lt;script&gt;alert(1)&lt;/script&gt;"));
    EXPECT_TRUE(contains(page, "Firstmem1 Lastmem1<br>"));
    EXPECT_EQ(count(page, "Firstlead1 Lastlead1"), 1u) << "only as the leader";
    EXPECT_TRUE(contains(page, ">200.00<"));
    EXPECT_TRUE(contains(page, ">1.50<"));  // 90 minutes
    EXPECT_TRUE(contains(page, "2027-01-04"));
}

// Sums the cells a =SUMMA(Xa:Xb) range names, from the file's own cells.
double evaluate(const std::vector<std::vector<std::string>>& cells, const std::string& formula) {
    std::smatch m;
    static const std::regex range("=SUMMA\\(([A-Z])(\\d+):([A-Z])(\\d+)\\)");
    if (!std::regex_match(formula, m, range)) return NAN;
    int column = m[1].str()[0] - 'A';
    int first = std::stoi(m[2]), last = std::stoi(m[4]);
    double sum = 0;
    for (int row = first; row <= last; ++row) {
        const auto& line = cells[row - 1];
        if (column >= static_cast<int>(line.size())) continue;
        std::string v = line[column];
        if (v.rfind("=SUMMA", 0) == 0) {
            sum += evaluate(cells, v);
            continue;
        }
        for (char& c : v)
            if (c == ',') c = '.';
        if (!v.empty()) sum += std::strtod(v.c_str(), nullptr);
    }
    return sum;
}

std::vector<std::vector<std::string>> cellsOf(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    for (const std::string& line : splitLines(text)) {
        std::vector<std::string> cells;
        size_t start = 0;
        for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
            cells.push_back(line.substr(start, tab - start));
        cells.push_back(line.substr(start));
        rows.push_back(cells);
    }
    return rows;
}

TEST_F(OffersTest, CalculationFileRowsAndFormulas) {
    CgiResult r = env->post("KX_Quotation", "ProjectID=1&Calculation=1", lead);
    EXPECT_TRUE(contains(r.body(), "../excelfiles/lead1.xls?")) << r.body();
    std::string text = env->readFile("excel/lead1.xls");
    std::vector<std::string> expected = {
        "Phase\tPart\tHours\tSum\t",
        "",
        "Design\t",
        "\tSketch\t1.50",
        "\tDrawing\t48.50",
        "\t\t\t=SUMMA(C4:C5)",
        "'=2+3\t",
        "\t<script>alert(1)</script>\t50.00",
        "\tTab here\t50.00",
        "\t'@sum\t50.00",
        "\t\t\t=SUMMA(C8:C10)",
        "",
        "Total\t\t\t=SUMMA(D4:D12)",
    };
    EXPECT_EQ(splitLines(text), expected) << text;
    auto cells = cellsOf(text);
    EXPECT_DOUBLE_EQ(evaluate(cells, cells[12][3]), 200.0);  // the planned hours of the project
    EXPECT_DOUBLE_EQ(evaluate(cells, cells[5][3]), 50.0);
    // Written under a temporary name first: nothing else is left in the folder.
    size_t files = 0;
    for (const auto& e : fs::directory_iterator(env->path("excel"))) files += e.path().filename() != "lead1.xls" &&
                                                                             e.path().filename() != "sven.xls";
    EXPECT_EQ(files, 0u);
}

TEST_F(OffersTest, CalculationFileEdgeCases) {
    // A Swedish user gets decimal commas; a phase without parts sums an empty range.
    env->post("KX_Quotation", "ProjectID=3&Calculation=1", swede);
    std::vector<std::string> three = splitLines(env->readFile("excel/sven.xls"));
    ASSERT_GE(three.size(), 9u);
    EXPECT_EQ(three[2], "V\xE4nta\t");
    EXPECT_EQ(three[3], "\t\t\t=SUMMA(C4:C3)");
    EXPECT_EQ(three[5], "\tSkiss\t1,00");
    EXPECT_EQ(three[6], "\t\t\t=SUMMA(C6:C6)");
    EXPECT_EQ(three[7], "");
    EXPECT_EQ(three[8], "Totalt\t\t\t=SUMMA(D4:D8)");

    // No phases: the head, two empty rows and the total over nothing.
    env->post("KX_Quotation", "ProjectID=4&Calculation=1", lead);
    std::vector<std::string> empty = splitLines(env->readFile("excel/lead1.xls"));
    ASSERT_EQ(empty.size(), 4u);
    EXPECT_EQ(empty[1], "");
    EXPECT_EQ(empty[2], "");
    EXPECT_EQ(empty[3], "Total\t\t\t=SUMMA(D4:D3)");

    // A user name that is not one file name never becomes a path.
    std::string odd = env->login("../x", 1);
    CgiResult r = env->post("KX_Quotation", "ProjectID=1&Calculation=1", odd);
    EXPECT_EQ(r.body(), "The operation failed. Nothing was changed, or the changes were not completed.");
    EXPECT_FALSE(fs::exists(env->path("x.xls")));
    // A folder that does not exist: the same answer.
    env->writeConfig({{"EXCELPATH", env->path("missing/")}});
    EXPECT_EQ(env->post("KX_Quotation", "ProjectID=1&Calculation=1", lead).body(), "The operation failed. Nothing was changed, or the changes were not completed.");
    env->writeConfig();
}

}  // namespace
