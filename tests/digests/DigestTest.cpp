// The project report: its page, its export files and its rights.
#include <gtest/gtest.h>

#include "DigestsFixture.h"

using namespace kxtest;

namespace {
class DigestTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        env = new TestEnv("digests_report");
        env->sql(kDigestsFixture);
        env->writeConfig();
    }
    static void TearDownTestSuite() {
        delete env;
        env = nullptr;
    }
    static CgiResult post(const std::string& user, int role, const std::vector<std::pair<std::string, std::string>>& f) {
        return env->post("KX_ProjectDigest", formBody(f), env->login(user, role));
    }
    static TestEnv* env;
};
TestEnv* DigestTest::env = nullptr;

const std::vector<std::pair<std::string, std::string>> kAllFigures = {
    {"Search", "1"}, {"UsersChoice", "1"}, {"UsedTime", "1"}, {"PlannedTime", "1"}, {"RemainingTime", "1"},
    {"ActivityTime", "1"}, {"Material", "1"}, {"UserName", "0"}, {"ProjectID", "10"}, {"ProjectID", "20"}};
}  // namespace

TEST_F(DigestTest, Scratch) {
    CgiResult r = post("lead", 2, kAllFigures);
    std::cout << r.body() << "\n=====\n" << env->readFile("excel/lead_report.xls") << "=====\n";
    CgiResult m = post("lead", 2, {{"GetMaterial", "1"}, {"UsersChoice", "1"}, {"ProjectID", "10"}});
    std::cout << m.body() << "\n=====\n" << env->readFile("excel/lead_reportmaterial.xls") << "=====\n";
}
