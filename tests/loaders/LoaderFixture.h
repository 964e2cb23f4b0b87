// A database with a small project tree whose figures can be summed by hand,
// and this test process connected to it.
//
// Users: anna (group 2, cost 300, price 500), bob (group 1, 200 / 400),
// carl (group 1, 100 / 100). Time types of the installation: 0 debitable,
// 2 not debitable.
//
// Project 10 (State 1, leader bob, cost kind 2 = phase rate, price kind 1 =
// project rate 1000/h), members anna and bob:
//   phase 1 (rate 600 / 700) parts 11, 12; phase 2 (rate 50 / 60) part 21.
//   anna 2026-03-02 10/1/11  90 min debitable   cost 900   price 1500
//   bob  2026-03-02 10/2/21  60 min internal    cost  50   price 1000
//   anna 2026-03-03 10/1/12  30 min debitable   cost 300   price  500
//   planned anna 2026-03-02 10/1/11 120 min     cost 1200  price 2000
//   extras: 10/1/11 2 x cost 10 price 15; 10/2/21 1 x cost 100 price 120
//   invoice bases 500 (status 1), 300 (2); invoices 200 (4), 1000 (5), 50 (6)
// Project 20 (State 3, leader anna, cost kind 4 = user rate, price kind 0):
//   bob 2026-03-02 20/1/11 120 min debitable    cost 400 (bob's 200/h)
//   extra 20/1/11 3 x cost 5 price 7
// Project 30 (State 0, cost kind 1 = project rate 100/h), member anna only:
//   anna 2026-03-02 30/0/0 60 min internal; carl 2026-03-04 30/0/0 45 min
//   debitable (carl is no member).
// Project 40 (State 2) has nothing.
// Calendars: anna 480 on 2026-03-02 and 2026-03-03; bob 480 on 2024-12-30,
// 240 on 2025-01-02, 300 on 2026-12-31, 200 on 2027-01-01.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "Db.h"
#include "Output.h"
#include "Session.h"
#include "TestSupport.h"

namespace kxtest {

inline const char* kLoaderFixture = R"SQL(
INSERT INTO ELQ_Users (UserName, User_FName, User_LName, Active_Status, Language) VALUES
  ('anna', 'Anna', 'Andersson', 1, 'EN'), ('bob', 'Bob', 'Berg', 1, 'EN'), ('carl', 'Carl', 'Carlsson', 1, 'EN');
INSERT INTO KX_UserGroups (UserGroupID, EN, SE) VALUES (1, 'Consultants', 'Konsulter'), (2, 'Developers', 'Utvecklare');
INSERT INTO KX_Users (UserName, User_Role, Active_Status, UserGroupID, ResultUnit, CostPerHour, PricePerHour) VALUES
  ('anna', 3, 1, 2, '100', 300, 500), ('bob', 2, 1, 1, '100', 200, 400), ('carl', 3, 1, 1, '', 100, 100);
INSERT INTO KX_Phase (PhaseID, EN, SE, CreatedBy, OwnedBy) VALUES (1, 'Design', 'Design', 'bob', 'bob'),
  (2, 'Build', 'Bygg', 'bob', 'anna');
INSERT INTO KX_Part (PartID, PhaseID, EN, SE) VALUES (11, 1, 'Sketch', 'Skiss'), (12, 1, 'Review', 'Granskning'),
  (21, 2, 'Code', 'Kod');
INSERT INTO KX_Project (ProjectID, Project_Title, ProjectLeader_UserName, State, CostType, PriceType, CostPerHour,
  PricePerHour, ProjectGroup, ResultUnit, ProjectStart, ProjectEnd, Description) VALUES
  (10, 'Alpha', 'bob', 1, 2, 1, 100, 1000, 1, '100', '2026-03-01', '2026-03-31', 'About alpha'),
  (20, 'Beta', 'anna', 3, 4, 0, 999, 999, 2, '', '2026-01-01', '2026-02-28', NULL),
  (30, 'Gamma', 'bob', 0, 1, 1, 100, 100, 1, '', '2026-04-01', '2026-04-30', NULL),
  (40, 'Delta', 'bob', 2, 1, 1, 0, 0, 1, '', NULL, NULL, NULL);
INSERT INTO KX_Project_Phase (ProjectID, PhaseID, State, Phase_Order, CostPerHour, PricePerHour, StartDate, EndDate,
  Responsible_UserName, PhaseDescription) VALUES
  (10, 1, 1, 1, 600, 700, '2026-03-01', '2026-03-15', 'anna', 'Phase text'),
  (10, 2, 3, 2, 50, 60, '2026-03-16', '2026-03-31', NULL, NULL),
  (20, 1, 1, 1, 0, 0, NULL, NULL, NULL, NULL);
INSERT INTO KX_Project_Phase_Part (ProjectID, PhaseID, PartID, State, Part_Order, CostPerHour, PricePerHour) VALUES
  (10, 1, 11, 1, 2, 80, 90), (10, 1, 12, 1, 1, 80, 90), (10, 2, 21, 1, 1, 0, 0), (20, 1, 11, 1, 1, 0, 0);
INSERT INTO KX_Project_Members (ProjectID, UserName) VALUES (10, 'anna'), (10, 'bob'), (20, 'bob'), (30, 'anna');
INSERT INTO KX_Project_Phase_Members (ProjectID, PhaseID, UserName) VALUES (10, 1, 'anna');
INSERT INTO KX_Project_Phase_Part_Members (ProjectID, PhaseID, PartID, UserName, StartDate, EndDate) VALUES
  (10, 1, 11, 'anna', '2026-03-02', '2026-03-06');
INSERT INTO NURV_TimeTable (UserName, RegDate, DayPos, RegTime, ProjectID, PhaseID, PartID, TimeTypeID, Comments) VALUES
  ('anna', '2026-03-02', 1, 90, 10, 1, 11, 0, 'drafts'),
  ('bob',  '2026-03-02', 1, 60, 10, 2, 21, 2, NULL),
  ('anna', '2026-03-03', 1, 30, 10, 1, 12, 0, NULL),
  ('bob',  '2026-03-02', 2, 120, 20, 1, 11, 0, NULL),
  ('anna', '2026-03-02', 2, 60, 30, 0, 0, 2, NULL),
  ('carl', '2026-03-04', 1, 45, 30, 0, 0, 0, NULL);
INSERT INTO KX_PlannedTime (RegDate, UserName, ProjectID, PhaseID, PartID, PlannedTime) VALUES
  ('2026-03-02', 'anna', 10, 1, 11, 120);
INSERT INTO NURV_Extra (MKey, ProjectID, PhaseID, PartID, UserName, DelivID, ArtID, Article, Quantity, Unit, Price,
  Cost, RegDate) VALUES
  (1, 10, 1, 11, 'anna', 0, 7, 'ignored', 2, 'st', 15, 10, '2026-03-02'),
  (2, 10, 2, 21, 'bob', 0, 0, 'Taxi', 1, 'st', 120, 100, '2026-03-02'),
  (3, 20, 1, 11, 'bob', 0, 0, 'Cable', 3, 'm', 7, 5, '2026-03-02');
INSERT INTO KX_ArticlesAndServices (ArtID, EN, SE) VALUES (7, 'Paper', 'Papper');
INSERT INTO KX_BillingBase_Header (InvoiceBaseNumber, ProjectID, InvoiceStatus, InvoiceTotal, RegDate) VALUES
  (1, 10, 1, 500, '2026-03-10'), (2, 10, 2, 300, '2026-03-10');
INSERT INTO KX_Billing_Header (InvoiceNumber, ProjectID, InvoiceStatus, InvoiceTotal, RegDate) VALUES
  (1, 10, 4, 200, '2026-03-10'), (2, 10, 5, 1000, '2026-03-10'), (3, 10, 6, 50, '2026-03-10');
INSERT INTO KX_UserCalendar (RegDate, UserName, WorkingTime) VALUES
  ('2026-03-02', 'anna', 480), ('2026-03-03', 'anna', 480),
  ('2024-12-30', 'bob', 480), ('2025-01-02', 'bob', 240), ('2026-12-31', 'bob', 300), ('2027-01-01', 'bob', 200);
)SQL";

// Connects the test process to env's database as the session check would.
// The driver manager keeps the first data source it read, so a process
// connects to one database only.
inline void connectTo(const TestEnv& env) {
    setenv("ODBCINI", env.path("odbc.ini").c_str(), 1);
    setenv("ODBCSYSINI", env.workDir().c_str(), 1);
    std::filesystem::current_path(env.workDir());
    const char* user = std::getenv("PGUSER");
    ASSERT_EQ(dbOpen(user ? user : "postgres", "", "kxtest"), 0);
    UserRecord& u = sessionUser();
    u.UserName = "anna";
    u.User_FName = "Anna";
    u.User_LName = "Andersson";
    u.Language = "EN";
    u.User_Role = RoleMember;
    standAloneMode() = false;
}

// The one database of this test program, with the fixture, connected on
// first use and dropped when the program ends.
inline std::unique_ptr<TestEnv>& loaderEnvSlot() {
    static std::unique_ptr<TestEnv> env;
    return env;
}

inline TestEnv& loaderEnv() {
    std::unique_ptr<TestEnv>& env = loaderEnvSlot();
    if (!env) {
        env = std::make_unique<TestEnv>("loaders");
        env->sql(kLoaderFixture);
        connectTo(*env);
    }
    return *env;
}

class LoaderEnvironment : public ::testing::Environment {
public:
    void TearDown() override {
        if (std::unique_ptr<TestEnv>& env = loaderEnvSlot()) {
            dbClose();
            env.reset();
        }
    }
};

}  // namespace kxtest
