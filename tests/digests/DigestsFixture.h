// A database for the project, status and week reports.
//
// Users: lead (role 2, hours and minutes), mem and other (role 3); mem is a
// member of project 10 only. Customers 1 Acme, 2 Bolt. Projects: 10 Alpha
// (Bolt, unit RU1, State 2), 20 Beta (Acme, State 1), 30 Gamma (Acme,
// State 3). Alpha: phase 1 Design with parts 11 Sketch (State 1), 12 Review
// (State 2), 13 Draft (State 0); phase 2 Build with part 21 Code (State 3).
// Sketch: 600 planned, 690 registered (mem 60, other 630). Beta's Sketch:
// 600 planned, 600 registered. Extras on Alpha's Sketch: mem's free text
// Taxi 2 x 150, other's article 5 (Cable) 1.5 x 10.
#pragma once
#include <fstream>
#include <regex>
#include <sstream>

#include "TestSupport.h"

namespace kxtest {

// A file's bytes (a recorded page or export).
inline std::string readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
inline const char* kDigestsFixture = R"SQL(
INSERT INTO ELQ_Users (UserName, User_FName, User_LName, Active_Status, Language) VALUES
  ('lead', 'Lena', 'Leader', 1, 'EN'), ('mem', 'Maria', 'Member', 1, 'EN'), ('other', 'Otto', 'Other', 1, 'EN');
INSERT INTO KX_Users (UserName, User_Role, Active_Status, UserGroupID, TimeFormat) VALUES
  ('lead', 2, 1, 1, 1), ('mem', 3, 1, 1, 1), ('other', 3, 1, 1, 1);
INSERT INTO KX_Customers (CustomerID, Company) VALUES (1, 'Acme'), (2, 'Bolt');
INSERT INTO KX_ResultUnit (ResultUnit, EN, SE) VALUES ('RU1', 'Unit one', 'Enhet ett');
INSERT INTO KX_Deliverers (DelivID, DelivName) VALUES (7, 'Supply AB');
INSERT INTO KX_ArticlesAndServices (ArtID, EN, SE, Unit) VALUES (5, 'Cable', 'Kabel', 'm');
INSERT INTO KX_Phase (PhaseID, EN, SE) VALUES (1, 'Design', 'Design'), (2, 'Build', 'Bygge');
INSERT INTO KX_Part (PartID, PhaseID, EN, SE) VALUES (11, 1, 'Sketch', 'Skiss'), (12, 1, 'Review', 'Granskning'),
  (13, 1, 'Draft', 'Utkast'), (21, 2, 'Code', 'Kod');
INSERT INTO KX_Project (ProjectID, Project_Title, ProjectLeader_UserName, State, CustomerID, ResultUnit,
  ProjectStart, ProjectEnd) VALUES
  (10, 'Alpha', 'lead', 2, 2, 'RU1', '2030-01-01', '2030-12-31'),
  (20, 'Beta', 'lead', 1, 1, NULL, '2030-01-01', '2030-12-31'),
  (30, 'Gamma', 'lead', 3, 1, NULL, '2030-01-01', '2030-12-31');
INSERT INTO KX_Project_Members (ProjectID, UserName) VALUES (10, 'mem'), (10, 'other'), (20, 'other'), (30, 'other');
INSERT INTO KX_Project_Phase (ProjectID, PhaseID, State, Phase_Order, Responsible_UserName, StartDate, EndDate) VALUES
  (10, 1, 2, 1, 'mem', '2030-01-01', '2030-06-30'), (10, 2, 1, 2, 'lead', '2030-07-01', '2030-12-31'),
  (20, 1, 1, 1, 'lead', '2030-01-01', '2030-12-31'), (30, 1, 3, 1, 'lead', '2030-01-01', '2030-12-31');
INSERT INTO KX_Project_Phase_Part (ProjectID, PhaseID, PartID, State, Part_Order, Responsible_UserName, StartDate,
  EndDate) VALUES
  (10, 1, 11, 1, 1, 'mem', '2030-01-01', '2030-06-11'), (10, 1, 12, 2, 2, 'mem', '2030-01-01', '2030-06-10'),
  (10, 1, 13, 0, 3, 'mem', '2030-01-01', '2030-06-30'), (10, 2, 21, 3, 1, 'lead', '2030-07-01', '2030-12-31'),
  (20, 1, 11, 1, 1, 'lead', '2030-01-01', '2030-12-31'), (30, 1, 11, 3, 1, 'lead', '2030-01-01', '2030-12-31');
INSERT INTO KX_PlannedTime (RegDate, UserName, ProjectID, PhaseID, PartID, PlannedTime) VALUES
  ('2030-03-01', 'mem', 10, 1, 11, 600), ('2030-03-01', 'lead', 20, 1, 11, 600);
INSERT INTO NURV_TimeTable (UserName, RegDate, DayPos, RegTime, ProjectID, PhaseID, PartID, TimeTypeID, Comments) VALUES
  ('mem', '2030-03-02', 1, 60, 10, 1, 11, 0, 'first'), ('other', '2030-03-01', 1, 630, 10, 1, 11, 0, 'long day'),
  ('lead', '2030-03-03', 1, 600, 20, 1, 11, 0, 'all');
INSERT INTO NURV_Extra (MKey, ProjectID, PhaseID, PartID, UserName, DelivID, ArtID, Article, Quantity, Unit, Price,
  RegDate) VALUES
  (1, 10, 1, 11, 'mem', 0, 0, 'Taxi', 2, 'st', 150, '2030-03-02'),
  (2, 10, 1, 11, 'other', 7, 5, 'ignored', 1.5, 'm', 10, '2030-03-04');
)SQL";

// The figures with two decimals of an export file, in order, with the
// decimal sign they are written with.
inline std::vector<std::string> decimalsOf(const std::string& text) {
    std::vector<std::string> list;
    static const std::regex figure("-?[0-9]+[.,][0-9][0-9]");
    for (std::sregex_iterator it(text.begin(), text.end(), figure), end; it != end; ++it) list.push_back(it->str());
    return list;
}
// The same figures with a decimal comma.
inline std::vector<std::string> withComma(std::vector<std::string> list) {
    for (std::string& f : list)
        for (char& c : f)
            if (c == '.') c = ',';
    return list;
}
inline size_t countOf(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}
}  // namespace kxtest
