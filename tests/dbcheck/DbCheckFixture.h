// Shared steps of the database check tests: a fresh database per test that
// holds a small consistent world (three users, two customers, one project
// with one phase and part), and the requests of an administrator.
#pragma once
#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace dbchecktest {

using Fields = std::vector<std::pair<std::string, std::string>>;

inline const std::string kRefused = "The operation failed. Nothing was changed";
inline const std::string kDone = "Done.";
inline const std::string kPageEnd = "</td></tr></table>\n</form>\n</BODY>\n</HTML>\n";

inline const char* kWorld = R"SQL(
UPDATE KX_Users SET ResultUnit = '100', UserGroupID = 0;
INSERT INTO KX_Customers (CustomerID, Company, CountryGroup, CostPerHour, PricePerHour) VALUES
    (1, 'Acme', 0, 0, 0), (2, 'Bolt', 0, 0, 0);
INSERT INTO KX_Project_Type (TypeID, EN, SE, Active_Status) VALUES (1, 'Standard', 'Standard', 1);
INSERT INTO KX_Phase (PhaseID, EN, SE, State, CreatedBy, OwnedBy) VALUES
    (10, 'Design', 'Design', 1, 'admin', 'admin'), (20, 'Build', 'Bygg', 1, 'admin', 'admin');
INSERT INTO KX_Part (PartID, PhaseID, EN, SE, State, CreatedBy, OwnedBy) VALUES
    (100, 10, 'Sketch', 'Skiss', 1, 'admin', 'admin'), (200, 20, 'Walls', 'Väggar', 1, 'admin', 'admin');
INSERT INTO KX_Project (ProjectID, Project_Title, ProjectLeader_UserName, ProjectStart, ProjectEnd, State,
    ProjectType, CustomerID, DescLanguage, ResultUnit, CostType, PriceType, ProjectGroup, NoOfPayments)
    VALUES (1, 'Alpha', 'lead', '2026-01-01', '2026-12-31', 2, 1, 1, 'EN', '100', 0, 0, 1, 1);
INSERT INTO KX_Project_Phase (ProjectID, PhaseID, State, PhaseDescription, Responsible_UserName, Phase_Order,
    StartDate, EndDate, CostPerHour, PricePerHour) VALUES (1, 10, 1, 'Design', 'lead', 1, '2026-01-01', '2026-06-30', 0, 0);
INSERT INTO KX_Project_Phase_Part (ProjectID, PhaseID, PartID, State, PartDescription, Part_Order,
    Responsible_UserName, StartDate, EndDate, CostPerHour, PricePerHour)
    VALUES (1, 10, 100, 1, 'Sketch', 1, 'lead', '2026-02-01', '2026-03-31', 0, 0);
INSERT INTO KX_Project_Members (ProjectID, UserName) VALUES (1, 'lead');
INSERT INTO KX_Project_Phase_Members (ProjectID, PhaseID, UserName) VALUES (1, 10, 'lead');
INSERT INTO KX_Project_Phase_Part_Members (ProjectID, PhaseID, PartID, UserName, StartDate, EndDate)
    VALUES (1, 10, 100, 'lead', '2026-02-01', '2026-03-31');
)SQL";

class DbCheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        env.reset();
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string("dbcheck_") + info->name();
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        env = std::make_unique<kxtest::TestEnv>(name.substr(0, 40));
        admin = env->login("admin", 1);
        lead = env->login("lead", 2);
        anna = env->login("anna", 3);
        env->sql(kWorld);
    }

    std::string check(const std::string& cookie = "") {
        return env->post("KX_DbCheck", "Action=checkDatabase&FrameSet=KX", cookie.empty() ? admin : cookie).body();
    }
    std::string post(const Fields& fields, const std::string& cookie = "") {
        return env->post("KX_DbCheck", kxtest::formBody(fields), cookie.empty() ? admin : cookie).body();
    }
    std::string value(const std::string& query) { return env->value(query); }

    std::unique_ptr<kxtest::TestEnv> env;
    std::string admin, lead, anna;
};

}  // namespace dbchecktest
