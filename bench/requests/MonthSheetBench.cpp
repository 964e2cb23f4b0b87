// Reports the wall time of a month broken down by user and by customer on a
// large database (400 users, 400 projects of 200 customers, every user with
// time on every working day of the month), the limited walk against the
// full one. Run it with the environment of scripts/test.sh.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "TestSupport.h"

using namespace kxtest;

namespace {
// Fills the test database with 400 users in both user tables, 200 customers and 400 projects whose
// customer is 1 + g % 100, so only customers 1 to 100 get projects (project 150 goes to customer
// 51). Time rows go only to even-numbered users and only on Monday to Friday (dow 1 to 5) of March
// 2002, each on project 1 + (u + day) % 400; user 2 on March 5 books project 8. The two reports
// differ only in PerUserName versus PerCustomerID.
const char* kLarge = R"SQL(
INSERT INTO ELQ_Users (UserName, User_FName, User_LName, Active_Status, Language)
  SELECT 'u' || g, 'F' || g, 'L' || g, 1, 'EN' FROM generate_series(1, 400) g;
INSERT INTO KX_Users (UserName, User_Role, Active_Status, UserGroupID, TimeFormat)
  SELECT 'u' || g, 3, 1, 1, 1 FROM generate_series(1, 400) g;
INSERT INTO KX_Customers (CustomerID, Company) SELECT g, 'Customer ' || g FROM generate_series(1, 200) g;
INSERT INTO KX_Project (ProjectID, Project_Title, ProjectLeader_UserName, State, ProjectGroup, CustomerID)
  SELECT g, 'Project ' || g, 'u1', 2, 1, 1 + g % 100 FROM generate_series(1, 400) g;
INSERT INTO NURV_TimeTable (UserName, RegDate, DayPos, RegTime, ProjectID, PhaseID, PartID, TimeTypeID)
  SELECT 'u' || u, d, 1, 60, 1 + (u + extract(day FROM d)::int) % 400, 0, 0, 0
  FROM generate_series(1, 400) u, generate_series('2002-03-01'::date, '2002-03-31'::date, '1 day') d
  WHERE extract(dow FROM d) BETWEEN 1 AND 5 AND u % 2 = 0;
INSERT INTO KX_MonthSheet (ReportID, ReportTitle, ReportOwner, ReportCode, UserResultUnit, UserGroupID, UserName,
  ProjectGroup, ProjectResultUnit, ProjectType, CustomerID, ProjectID, TimeFormat, PerUserResultUnit, PerUserGroupID,
  PerUserName, PerProjectGroup, PerProjectResultUnit, PerProjectType, PerCustomerID, PerProjectID, DimensionID1,
  DimensionID2, DepartmentID, PerDepartment) VALUES
  (1, 'By user', 'admin', 2, '', -1, 'X', -1, '', -1, -1, -1, 1, 0, 0, 1, 0, 0, 0, 0, 0, 4, 0, -1, 0),
  (2, 'By customer', 'admin', 2, '', -1, 'X', -1, '', -1, -1, -1, 1, 0, 0, 0, 0, 0, 0, 1, 0, 4, 0, -1, 0);
)SQL";
}  // namespace

// Runs each report in each walk mode three times and prints the median time together with the size
// of the last answer.
TEST(MonthSheetBench, Report) {
    TestEnv env("monthsheetbench");
    env.sql(kLarge);
    std::string cookie = env.login("admin", 1);
    for (int id : {1, 2}) {
        for (bool full : {false, true}) {
            CgiRequest r;
            r.method = "POST";
            r.contentType = "application/x-www-form-urlencoded";
            r.body = "Action=loadReport&Year=2002&Month=3&ReportID=" + std::to_string(id);
            r.cookie = cookie;
            // The full walk is chosen only through this environment variable of the program's run;
            // when it is left unset the program takes its limited walk.
            if (full) r.env["KX_MONTHSHEET_FULL_WALK"] = "1";
            std::vector<double> ms;
            size_t bytes = 0;
            for (int i = 0; i < 3; ++i) {
                auto start = std::chrono::steady_clock::now();
                // Each pass overwrites bytes, so the printed size is that of the third run.
                bytes = env.run("KX_MonthSheet", r).output.size();
                ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            }
            // With three sorted times, ms[1] is the median: 120, 95 and 101 sort to 95, 101, 120
            // and give 101.
            std::sort(ms.begin(), ms.end());
            std::printf("%s%s: %.0f ms (median of 3), %zu bytes\n", id == 1 ? "by user" : "by customer",
                        full ? ", full walk" : "", ms[1], bytes);
        }
    }
}
