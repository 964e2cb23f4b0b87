// A database for the time-plan and time-use reports.
//
// Users: lead (role 2, group 1), mem and other (role 3, group 1). Project 10
// Alpha (group 1), phase 1 Design, part 11 Sketch. Registered time on
// 10/1/11: mem 2002-01-15 60, 2002-02-10 120, 2002-03-06 60, 2030-01-02 90;
// other 2002-03-07 30, 2029-12-31 45, 2002-01-20 600. Calendar: mem 480 on
// 2002-03-06. Planned: mem 240 on 2002-03-06.
#pragma once
#include "TestSupport.h"

namespace kxtest {
inline const char* kTimePlanFixture = R"SQL(
INSERT INTO ELQ_Users (UserName, User_FName, User_LName, Active_Status, Language) VALUES
  ('lead', 'Lena', 'Leader', 1, 'EN'), ('mem', 'Maria', 'Member', 1, 'EN'), ('other', 'Otto', 'Other', 1, 'EN');
INSERT INTO KX_Users (UserName, User_Role, Active_Status, UserGroupID) VALUES
  ('lead', 2, 1, 1), ('mem', 3, 1, 1), ('other', 3, 1, 1);
INSERT INTO KX_Phase (PhaseID, EN, SE) VALUES (1, 'Design', 'Design');
INSERT INTO KX_Part (PartID, PhaseID, EN, SE) VALUES (11, 1, 'Sketch', 'Skiss');
INSERT INTO KX_Project (ProjectID, Project_Title, ProjectLeader_UserName, State, ProjectGroup, ProjectStart,
  ProjectEnd) VALUES (10, 'Alpha', 'lead', 2, 1, '2002-01-01', '2030-12-31');
INSERT INTO KX_Project_Phase (ProjectID, PhaseID, State, Phase_Order) VALUES (10, 1, 2, 1);
INSERT INTO KX_Project_Phase_Part (ProjectID, PhaseID, PartID, State, Part_Order) VALUES (10, 1, 11, 2, 1);
INSERT INTO NURV_TimeTable (UserName, RegDate, DayPos, RegTime, ProjectID, PhaseID, PartID, TimeTypeID) VALUES
  ('mem', '2002-01-15', 1, 60, 10, 1, 11, 0), ('mem', '2002-02-10', 1, 120, 10, 1, 11, 0),
  ('mem', '2002-03-06', 1, 60, 10, 1, 11, 0), ('mem', '2030-01-02', 1, 90, 10, 1, 11, 0),
  ('other', '2002-03-07', 1, 30, 10, 1, 11, 0), ('other', '2029-12-31', 1, 45, 10, 1, 11, 0),
  ('other', '2002-01-20', 1, 600, 10, 1, 11, 0);
INSERT INTO KX_UserCalendar (RegDate, UserName, WorkingTime) VALUES ('2002-03-06', 'mem', 480);
INSERT INTO KX_PlannedTime (RegDate, UserName, ProjectID, PhaseID, PartID, PlannedTime) VALUES
  ('2002-03-06', 'mem', 10, 1, 11, 240);
)SQL";

}  // namespace kxtest
