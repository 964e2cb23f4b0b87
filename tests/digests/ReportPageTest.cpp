// The project report's whole page and export file with many time rows, byte
// for byte against the recorded answers in golden/: rows of one part in date,
// user and position order (user names by their bytes, a capital first), a
// user without a name row, names and comments that need quoting on the page
// and blanks in the file, times without minutes and without a value, a row on
// a part outside the structure, the chosen user's and period's sums and a
// Swedish user's decimal commas.
//
// KX_REPORT_RECORD=1 writes golden/report_<case>.htm and .xls anew from the
// built program.
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "DigestsFixture.h"

using namespace kxtest;

namespace {
const char* kMoreRows = R"SQL(
INSERT INTO ELQ_Users (UserName, User_FName, User_LName, Active_Status, Language) VALUES
  ('Zed', E'Zo\t<e> & "Z"', NULL, 1, 'EN');
INSERT INTO KX_Users (UserName, User_Role, Active_Status, UserGroupID, TimeFormat) VALUES ('Zed', 3, 1, 1, 1);
INSERT INTO KX_Project_Members (ProjectID, UserName) VALUES (10, 'Zed');
INSERT INTO NURV_TimeTable (UserName, RegDate, DayPos, RegTime, ProjectID, PhaseID, PartID, TimeTypeID, Comments) VALUES
  ('other', '2030-03-01', 2, 5, 10, 1, 11, 0, 'second of the day'),
  ('mem', '2030-03-01', 3, 120, 10, 1, 11, 0, NULL),
  ('mem', '2030-03-01', 2, 60, 10, 1, 11, 0, 'earlier position'),
  ('Zed', '2030-03-01', 1, NULL, 10, 1, 11, 0, E'<b>it''s</b> & "so"\there\r\nnext'),
  ('ghost', '2030-03-01', 1, 1439, 10, 1, 11, 0, 'no name row'),
  ('Zed', '2030-02-28', 1, 6000, 10, 1, 12, 0, 'a comment longer than fifteen characters'),
  ('other', '2030-04-02', 1, 45, 10, 1, 12, 0, 'April'),
  ('other', '2030-03-15', 1, 90, 10, 2, 21, 0, 'build'),
  ('lead', '2030-03-07', 1, 30, 10, 1, 99, 0, 'part no longer in the structure'),
  ('other', '2030-03-04', 1, 15, 20, 1, 11, 0, 'Beta');
)SQL";

using Fields = std::vector<std::pair<std::string, std::string>>;

class ReportPageTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        env = std::make_unique<TestEnv>("digests_page");
        env->sql(kDigestsFixture);
        env->sql(kMoreRows);
        env->writeConfig();
    }
    static void TearDownTestSuite() {
        env.reset();
    }
    static std::unique_ptr<TestEnv> env;
};
std::unique_ptr<TestEnv> ReportPageTest::env;

std::string golden(const std::string& name) { return std::string(KX_DIGESTS_SOURCE_DIR) + "/golden/" + name; }

}  // namespace

TEST_F(ReportPageTest, PageAndFileAsRecorded) {
    const Fields figures = {{"Search", "1"},        {"UsersChoice", "1"},   {"UsedTime", "1"},
                            {"PlannedTime", "1"},   {"RemainingTime", "1"}, {"ActivityTime", "1"},
                            {"Material", "1"},      {"ProjectID", "20"},    {"ProjectID", "10"}};
    struct Case {
        const char* name;
        const char* language;
        Fields choice;
        const char* shown;  // a row the page must show
    } cases[] = {
        {"everybody", "EN", {{"UserName", "0"}}, "no name row"},
        {"chosen", "SE", {{"UserName", "other"}, {"DateFrom", "2030-03-01"}, {"DateTo", "2030-03-31"}}, "second of the day"},
    };
    const bool record = std::getenv("KX_REPORT_RECORD") != nullptr;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fields fields = figures;
        fields.insert(fields.end(), c.choice.begin(), c.choice.end());
        CgiResult r = env->post("KX_ProjectDigest", formBody(fields), env->login("lead", 2, c.language));
        ASSERT_EQ(r.exitCode, 0);
        const std::string page = r.body(), file = env->readFile("excel/lead_report.xls");
        ASSERT_TRUE(contains(page, c.shown)) << page;
        const std::string pageName = std::string("report_") + c.name + ".htm";
        const std::string fileName = std::string("report_") + c.name + ".xls";
        if (record) {
            std::ofstream(golden(pageName), std::ios::binary) << page;
            std::ofstream(golden(fileName), std::ios::binary) << file;
            continue;
        }
        EXPECT_EQ(page, readWhole(golden(pageName)));
        EXPECT_EQ(file, readWhole(golden(fileName)));
    }
}
