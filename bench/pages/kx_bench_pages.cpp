// The page benchmark: the slow pages and actions of a mid-sized firm, each
// timed as the site serves it (a FastCGI worker that keeps its process and
// connection), beside its plain-SQL floor (the same rows or sums read by one
// statement on a connection of this process) and with the statements the
// request sends, and one table of the figures, ratios and targets:
//   every page at most 300 ms (the planner's plan data and the status report
//   of one project at most 50 ms) and at most 3x its floor (the week report
//   2x); the month sheet and the database check with no more statements on
//   the large set than on the small one.
//
// The large set is kx_datagen --size large (500 users, 5,000 projects,
// 2,000,000 time rows) plus one big project (160 members, about 24,000 time
// rows and 6,000 plan rows), built once into a template database and copied
// for each run; the small set (kx_datagen --size small) gives the statement
// counts to compare with. The templates get the indexes of db/schema.sql
// they lack (and lose those it no longer names) at every start; --rebuild
// makes them anew.
//
//   kx_bench_pages [options] [ROW...]     ROW: part of a row's name or program
//     --list              the rows, and nothing run
//     --repeats N         requests per median (5)
//     --slow S            a first request slower than S seconds is the only one timed (20)
//     --no-counts         no statement counts (they need the server's log)
//     --slow-statements MS  print the statements of the counted request that
//                         took MS milliseconds or more
//     --rebuild           build the templates anew
//     --template NAME     the large template (kx_pages_large_<build folder>)
//     --small NAME        the small template (kx_pages_small_<build folder>)
//
// Run it with the environment of scripts/test.sh (PGHOST, PGPORT, PGUSER,
// KX_ODBC_DRIVER). Statements are counted from the server's log with
// log_statement set for the copy alone, read from KX_PG_LOG, else from
// PGHOST/postgres.log (where the server of scripts/test.sh logs); lines are
// matched by the worker's backend, and counted on one more request after the
// timed ones. The exit status is 1 when a request failed, not when a target
// is missed.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "KX_Global.h"
#include "TestSupport.h"

using namespace kxtest;
namespace fs = std::filesystem;

namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

// What the rows are measured on.
struct Data {
    int big = 0;  // the big project
    int bigCustomer = 0, bigPriceType = 0, bigCountryGroup = 0;
    std::string bigResultUnit;
    std::string bigStart, bigEnd;  // its period, YYYY-MM-DD
    std::vector<std::pair<int, int>> bigParts;
    int group = 0;  // the largest user group
    std::vector<std::string> projects;
    std::string admin;  // cookies
};

struct Row {
    const char* name;
    const char* program;
    const char* what;
    const char* size;
    std::function<Fields(const Data&)> fields;
    std::function<std::string(const Data&)> floor;  // empty: none
    std::function<std::string(const Data&)> setup;  // once on the copy
    std::function<std::string(const Data&)> reset;  // before every request
    std::function<std::string(const Data&)> note;   // a figure read after every request
    double targetMs = 300;
    bool countsMustStay = false;  // no more statements on the large set than on the small one
    bool writes = false;          // runs after the rows that only read
    bool floorWrites = false;     // the floor is a write, timed in a transaction rolled back
    double floorRatio = 3;        // at most this many times the floor
};

const char* kYearFrom = "2026-01-01";
// Answers from this size on are compared with moving an answer of their size.
constexpr size_t kAnswerFloorFrom = 1 << 20;
const char* kYearTo = "2026-12-31";

std::string str(int v) { return std::to_string(v); }

std::string figure(double v, int decimals = 0) {
    if (v < 0) return "-";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

std::vector<Row> rows() {
    auto none = std::function<std::string(const Data&)>();
    std::vector<Row> r;
    r.push_back({"staffchart", "KX_StaffChart", "Gantt per user, all projects", "firm, a year",
                 [](const Data&) {
                     return Fields{{"Action", "loadResult"}, {"UserName", "-1"},   {"PrintMode", "screen"},
                                   {"ViewType", "0"},        {"DateFrom", kYearFrom}, {"DateTo", kYearTo}};
                 },
                 [](const Data&) {
                     return std::string("SELECT ProjectID, PhaseID, PartID, UserName, RegDate, PlannedTime FROM "
                                        "KX_PlannedTime WHERE RegDate >= DATE '") +
                            kYearFrom + "' AND RegDate <= DATE '" + kYearTo + "'";
                 },
                 none, none, none});
    r.push_back({"monthsheet", "KX_MonthSheet", "all users per project", "firm, a month",
                 [](const Data&) {
                     return Fields{{"Action", "loadReport"}, {"ReportID", "9001"}, {"Year", "2026"}, {"Month", "11"}};
                 },
                 [](const Data&) {
                     return std::string("SELECT UserName, ProjectID, RegDate, SUM(RegTime) FROM NURV_TimeTable WHERE "
                                        "RegDate >= DATE '2026-11-01' AND RegDate <= DATE '2026-11-30' GROUP BY 1, 2, 3");
                 },
                 [](const Data&) {
                     return std::string(
                         "INSERT INTO KX_MonthSheet (ReportID, ReportTitle, ReportOwner, ReportCode, UserResultUnit, "
                         "UserGroupID, UserName, ProjectGroup, ProjectResultUnit, ProjectType, CustomerID, ProjectID, "
                         "TimeFormat, PerUserResultUnit, PerUserGroupID, PerUserName, PerProjectGroup, "
                         "PerProjectResultUnit, PerProjectType, PerCustomerID, PerProjectID, DimensionID1, DimensionID2, "
                         "DepartmentID, PerDepartment) VALUES (9001, 'All users per project', 'u00001', 2, ' ', -1, 'X', "
                         "-1, ' ', -1, -1, -1, 1, 0, 0, 1, 0, 0, 0, 0, 1, 4, 0, -1, 0)");
                 },
                 none, none, 300, true});
    r.push_back({"digest", "KX_ProjectDigest", "project report, all projects, all columns", "firm, a year",
                 [](const Data& d) {
                     Fields f = {{"Search", "1"},        {"UsersChoice", "1"},   {"UsedTime", "1"},
                                 {"PlannedTime", "1"},   {"RemainingTime", "1"}, {"ActivityTime", "1"},
                                 {"Material", "1"},      {"UserName", "0"},      {"DateFrom", kYearFrom},
                                 {"DateTo", kYearTo}};
                     for (const std::string& id : d.projects) f.push_back({"ProjectID", id});
                     return f;
                 },
                 [](const Data&) {
                     return std::string("SELECT ProjectID, PhaseID, PartID, UserName, RegDate, RegTime, Comments FROM "
                                        "NURV_TimeTable WHERE RegDate >= DATE '") +
                            kYearFrom + "' AND RegDate <= DATE '" + kYearTo + "'";
                 },
                 none, none, none});
    r.push_back({"dbcheck", "KX_DbCheck", "the full check", "whole database",
                 [](const Data&) { return Fields{{"Action", "checkDatabase"}}; },
                 [](const Data&) {
                     // The row counts that the check's page shows, in one statement.
                     std::string q = "SELECT ";
                     const char* tables[] = {
                         "NURV_TimeTable", "NURV_Extra", "NURV_Activity", "KX_PlannedTime", "KX_ArticlesAndServices",
                         "KX_Customers", "KX_Customer_Contacts", "KX_Deliverers", "KX_Deliverer_Contacts",
                         "KX_Holidays", "KX_ResultUnit", "KX_TimeTypes", "KX_Users", "KX_UserGroups",
                         "KX_UserCalendar", "KX_UserHolidays", "KX_DefaultTimes", "KX_Billing_Header",
                         "KX_Billing_Line", "KX_BillingBase_Header", "KX_BillingBase_Line", "KX_LastProjects",
                         "KX_ClientContacts", "KX_Project", "KX_Phase", "KX_Part", "KX_Project_Phase",
                         "KX_Project_Phase_Part", "KX_Project_Members", "KX_Project_Phase_Members",
                         "KX_Project_Phase_Part_Members", "KX_Project_Type", "KX_Phase_ProjectType",
                         "KX_Phase_Part_ProjectType", "KX_Folders", "KX_FolderClosed", "KX_FolderContent",
                         "KX_UserSettings"};
                     bool first = true;
                     for (const char* t : tables) {
                         q += std::string(first ? "" : ", ") + "(SELECT COUNT(*) FROM " + t + ")";
                         first = false;
                     }
                     return q;
                 },
                 none, none, none, 300, true, true});
    r.push_back({"workdays", "KX_Set_WorkDays", "refill and re-plan a group's month", "50 users",
                 [](const Data& d) {
                     return Fields{{"Action", "insertDefault"}, {"UserName", "X"}, {"UserGroupID", str(d.group)},
                                   {"Year", "2026"},             {"Month", "11"}};
                 },
                 none, none, none,
                 [](const Data& d) {
                     return "SELECT 'plan rows of the group: ' || COUNT(*) FROM KX_PlannedTime a JOIN KX_Users u ON "
                            "u.UserName = a.UserName WHERE u.UserGroupID = " +
                            str(d.group);
                 },
                 300, false, true});
    r.push_back({"databrowser", "KX_DataBrowser", "Code 3, time rows of a year", "firm",
                 [](const Data&) {
                     // User, date, project, phase, part and time of the time rows.
                     Fields f = {{"Code", "3"}};
                     for (int column : {0, 1, 2, 3, 4, 9}) f.push_back({"Col", str(column * 64 + 9)});
                     f.push_back({"RealTime", "1"});
                     f.push_back({"RealFrom", kYearFrom});
                     f.push_back({"RealTo", kYearTo});
                     return f;
                 },
                 [](const Data&) {
                     return std::string("SELECT UserName, RegDate, ProjectID, PhaseID, PartID, RegTime FROM "
                                        "NURV_TimeTable WHERE RegDate >= DATE '") +
                            kYearFrom + "' AND RegDate <= DATE '" + kYearTo + "'";
                 },
                 none, none, none});
    r.push_back({"billing-base", "KX_Billing", "building an invoice base for the big project", "one project",
                 [](const Data& d) {
                     Fields f = {{"Code", "1"},
                                 {"Preview", "0"},
                                 {"Template", "InvoicebaseEdit_main.htm"},
                                 {"Project", str(d.big)},
                                 {"Customer", str(d.bigCustomer)},
                                 {"PriceType", str(d.bigPriceType)},
                                 {"CountryGroup", str(d.bigCountryGroup)},
                                 {"ResultUnit", d.bigResultUnit},
                                 {"ToDate", kYearTo}};
                     for (auto [phase, part] : d.bigParts) {
                         f.push_back({"Phase", str(phase)});
                         f.push_back({"Part", str(part)});
                     }
                     return f;
                 },
                 [](const Data& d) {
                     // The base's open time rows marked as taken, as the build marks them.
                     return "WITH taken AS (UPDATE NURV_TimeTable SET InvoiceStatus = 1, InvoiceBaseNumber = 999999 "
                            "WHERE ProjectID = " +
                            str(d.big) + " AND InvoiceStatus = 0 AND RegDate <= DATE '" + kYearTo +
                            "' RETURNING RegTime) SELECT COUNT(*), SUM(RegTime) FROM taken";
                 },
                 none,
                 [](const Data& d) {
                     // The big project's rows unbilled again, its bases gone.
                     std::string p = str(d.big);
                     return "DELETE FROM KX_BillingBase_Line WHERE InvoiceBaseNumber IN (SELECT InvoiceBaseNumber FROM "
                            "KX_BillingBase_Header WHERE ProjectID = " + p + ");"
                            "DELETE FROM KX_BillingBase_Header WHERE ProjectID = " + p + ";"
                            "UPDATE NURV_TimeTable SET InvoiceStatus = 0, InvoiceBaseNumber = 0 WHERE ProjectID = " + p +
                            " AND (InvoiceStatus <> 0 OR InvoiceBaseNumber <> 0);"
                            "UPDATE NURV_Extra SET InvoiceStatus = 0, InvoiceBaseNumber = 0 WHERE ProjectID = " + p +
                            " AND (InvoiceStatus <> 0 OR InvoiceBaseNumber <> 0);";
                 },
                 none, 300, false, true, true});
    r.push_back({"clientprojects", "KX_ClientProjects", "all customers as administrator", "firm",
                 [](const Data&) { return Fields{{"CustomerID", "0"}, {"StatusID", "9"}}; },
                 [](const Data&) {
                     return std::string("SELECT a.ProjectID, a.Project_Title, a.ProjectStart, a.ProjectEnd, a.State, "
                                        "m.PlannedTime FROM KX_Project a LEFT JOIN (SELECT ProjectID, SUM(PlannedTime) "
                                        "AS PlannedTime FROM KX_PartMinutes GROUP BY ProjectID) m ON m.ProjectID = "
                                        "a.ProjectID ORDER BY a.ProjectID");
                 },
                 none, none, none});
    r.push_back({"payroll", "KX_PayrollExport", "salary report and file", "firm, a year",
                 [](const Data&) {
                     return Fields{{"Search", "1"},
                                   {"CreateSIE4", "1"},
                                   {"FirstSelection", "1"},
                                   {"FromDate", kYearFrom},
                                   {"ToDate", kYearTo}};
                 },
                 [](const Data&) {
                     // The salary file's lines: one per user, day, time type and project.
                     return std::string("SELECT UserName, RegDate, TimeTypeID, ProjectID, SUM(RegTime) FROM "
                                        "NURV_TimeTable WHERE RegDate >= DATE '") +
                            kYearFrom + "' AND RegDate <= DATE '" + kYearTo + "' GROUP BY 1, 2, 3, 4";
                 },
                 [](const Data&) {
                     return std::string("UPDATE KX_TimeTypes SET OnSalary = 1, TypeNumber = TimeTypeID % 1000;"
                                        "UPDATE KX_Settings SET SettingValue = '' WHERE SettingName = 'SalaryProgram';"
                                        "UPDATE KX_Settings SET SettingValue = '210000' WHERE SettingName = "
                                        "'SalaryExportFileType';");
                 },
                 none, none});
    // Floor: the year's time and plan sums per part of the projects the
    // report shows (the running ones that overlap the year), read as the
    // report reads them; the page adds its phases, parts and titles.
    r.push_back({"weeksheet", "KX_WeekSheet", "week report, a year's sums of the shown projects", "firm, a year",
                 [](const Data&) {
                     return Fields{{"Search", "1"}, {"DateFrom", kYearFrom}, {"DateTo", kYearTo}};
                 },
                 [](const Data&) {
                     const std::string shown =
                         std::string(" AND ProjectID IN (SELECT ProjectID FROM KX_Project WHERE State IN (1, 2) AND "
                                     "ProjectStart <= DATE '") + kYearTo + "' AND ProjectEnd >= DATE '" + kYearFrom + "')";
                     const std::string year =
                         std::string(" WHERE RegDate >= DATE '") + kYearFrom + "' AND RegDate <= DATE '" + kYearTo + "'";
                     return "SELECT ProjectID, PhaseID, PartID, SUM(reg), SUM(planned) FROM (SELECT ProjectID, PhaseID, "
                            "PartID, RegTime AS reg, 0 AS planned FROM NURV_TimeTable" + year + shown +
                            " UNION ALL SELECT ProjectID, PhaseID, PartID, 0, PlannedTime FROM KX_PlannedTime" + year +
                            shown + ") u GROUP BY 1, 2, 3";
                 },
                 none, none, none});
    r.back().floorRatio = 2;
    r.push_back({"hoursspent", "KX_HoursSpent", "time use, all users", "firm, a year",
                 [](const Data&) {
                     return Fields{{"Action", "loadReport"}, {"DateFrom", kYearFrom}, {"DateTo", kYearTo},
                                   {"UserName", "X"},        {"UserGroupID", "-1"},  {"DimensionID1", "4"},
                                   {"DimensionID2", "0"}};
                 },
                 [](const Data&) {
                     std::string year = std::string(" WHERE RegDate >= DATE '") + kYearFrom +
                                        "' AND RegDate <= DATE '" + kYearTo + "'";
                     return "SELECT d, SUM(w), SUM(p), SUM(r) FROM (SELECT RegDate AS d, WorkingTime AS w, 0 AS p, 0 "
                            "AS r FROM KX_UserCalendar" + year +
                            " UNION ALL SELECT RegDate, 0, PlannedTime, 0 FROM KX_PlannedTime" + year +
                            " UNION ALL SELECT RegDate, 0, 0, RegTime FROM NURV_TimeTable" + year + ") x GROUP BY d";
                 },
                 none, none, none});
    r.push_back({"billing-new", "KX_Billing", "new invoice base page", "firm",
                 [](const Data&) {
                     return Fields{{"Template", "InvoiceBaseNew_main.htm"}, {"ToDate", kYearTo}, {"ProjectGroup", "0"}};
                 },
                 [](const Data&) {
                     return std::string("SELECT ProjectID, SUM(RegTime) FROM NURV_TimeTable WHERE InvoiceStatus = 0 AND "
                                        "RegDate <= DATE '") +
                            kYearTo + "' GROUP BY ProjectID";
                 },
                 none, none, none});
    r.push_back({"planner", "KX_BarPlanner", "plan data (Code 1) of the big project", "one project",
                 [](const Data& d) { return Fields{{"Code", "1"}, {"ProjectID", str(d.big)}}; },
                 [](const Data& d) {
                     // What the answer carries: the members' working and planned minutes
                     // (of every project) per day of the project's period, and the
                     // project's planned minutes per part and member.
                     std::string p = str(d.big);
                     std::string period = " BETWEEN DATE '" + d.bigStart + "' AND DATE '" + d.bigEnd + "'";
                     return "SELECT m.UserName, c.RegDate, c.WorkingTime, 0 FROM KX_Project_Members m JOIN "
                            "KX_UserCalendar c ON c.UserName = m.UserName WHERE m.ProjectID = " + p +
                            " AND c.RegDate" + period +
                            " UNION ALL SELECT m.UserName, t.RegDate, 0, SUM(t.PlannedTime) FROM KX_Project_Members m "
                            "JOIN KX_PlannedTime t ON t.UserName = m.UserName WHERE m.ProjectID = " + p +
                            " AND t.RegDate" + period +
                            " GROUP BY 1, 2 UNION ALL SELECT UserName, NULL, PhaseID * 100000 + PartID, "
                            "SUM(PlannedTime) FROM KX_PlannedTime WHERE ProjectID = " + p + " GROUP BY 1, 3";
                 },
                 none, none, none, 50});
    r.push_back({"status", "KX_ProgressSheet", "status report (ToDo 2) of the big project", "one project",
                 [](const Data& d) { return Fields{{"ToDo", "2"}, {"ProjectID", str(d.big)}}; },
                 [](const Data& d) {
                     // What the page shows: registered and planned minutes and the
                     // extras' price per part.
                     std::string p = str(d.big);
                     return "SELECT PhaseID, PartID, SUM(RegTime), 0 FROM NURV_TimeTable WHERE ProjectID = " + p +
                            " GROUP BY 1, 2 UNION ALL SELECT PhaseID, PartID, SUM(PlannedTime), 0 FROM KX_PlannedTime"
                            " WHERE ProjectID = " + p + " GROUP BY 1, 2 UNION ALL SELECT PhaseID, PartID, 0, "
                            "SUM(Quantity * Price) FROM NURV_Extra WHERE ProjectID = " + p + " GROUP BY 1, 2";
                 },
                 none, none, none, 50});
    return r;
}

// --- templates -------------------------------------------------------------

// The big project: 5 phases of 4 parts, 160 members (the leader among them)
// each on two parts, about 6,000 plan rows and 24,000 unbilled time rows in
// 2026 (DayPos 50, beside the generated rows of the day).
const char* kBigProject = R"SQL(
\set ON_ERROR_STOP 1
BEGIN;
SELECT MAX(ProjectID) + 1 AS big FROM KX_Project \gset
INSERT INTO KX_Project (ProjectID, Project_Title, ProjectLeader_UserName, ProjectStart, ProjectEnd, State,
  ProjectType, CustomerID, Description, DescLanguage, ResultUnit, CostType, PriceType, ProjectGroup, NoOfPayments,
  CostPerHour, PricePerHour, ContractPrice, PlannedCost, RealCost, PlannedPrice, RealPrice, PlanSavedTime)
VALUES (:big, 'Big project', 'u00002', '2026-01-05', '2026-12-31', 2, 1, 1, 'Generated big project', 'EN', '100',
  4, 1, 1, 1, 0, 1000, 0, 0, 0, 0, 0, 0);
INSERT INTO KX_Project_Phase (ProjectID, PhaseID, State, PhaseDescription, Responsible_UserName, Phase_Order,
  StartDate, EndDate, CostPerHour, PricePerHour)
SELECT :big, ph, 2, '', 'u00002', ph, '2026-01-05', '2026-12-31', 0, 1000 FROM generate_series(1, 5) ph;
INSERT INTO KX_Project_Phase_Part (ProjectID, PhaseID, PartID, State, PartDescription, Part_Order,
  Responsible_UserName, StartDate, EndDate, CostPerHour, PricePerHour)
SELECT :big, ph, (ph - 1) * 4 + pa, 2, '', pa, 'u00002', '2026-01-05', '2026-12-31', 0, 1000
  FROM generate_series(1, 5) ph, generate_series(1, 4) pa;
CREATE TEMP TABLE big_members ON COMMIT DROP AS
  SELECT k, CASE WHEN k = 0 THEN 'u00002' ELSE 'u' || lpad((10 + k)::text, 5, '0') END AS UserName
    FROM generate_series(0, 159) k;
CREATE TEMP TABLE big_parts ON COMMIT DROP AS
  SELECT ROW_NUMBER() OVER (ORDER BY PhaseID, PartID) - 1 AS i, PhaseID, PartID
    FROM KX_Project_Phase_Part WHERE ProjectID = :big;
CREATE TEMP TABLE big_assignments ON COMMIT DROP AS
  SELECT m.k, m.UserName, s.PhaseID, s.PartID, j FROM big_members m, generate_series(0, 1) j, big_parts s
   WHERE s.i = (m.k + 7 * j) % 20;
CREATE TEMP TABLE big_days ON COMMIT DROP AS
  SELECT d::date AS d, ROW_NUMBER() OVER (ORDER BY d) AS n
    FROM generate_series(DATE '2026-01-05', DATE '2026-12-31', INTERVAL '1 day') d
   WHERE extract(isodow FROM d) < 6;
INSERT INTO KX_Project_Members (ProjectID, UserName) SELECT :big, UserName FROM big_members;
INSERT INTO KX_Project_Phase_Members (ProjectID, PhaseID, UserName)
  SELECT :big, ph, UserName FROM big_members, generate_series(1, 5) ph;
INSERT INTO KX_Project_Phase_Part_Members (ProjectID, PhaseID, PartID, UserName, StartDate, EndDate)
  SELECT :big, PhaseID, PartID, UserName, '2026-01-05', '2026-12-31' FROM big_assignments;
INSERT INTO KX_PlannedTime (RegDate, UserName, ProjectID, PhaseID, PartID, PlannedTime)
  SELECT d.d, a.UserName, :big, a.PhaseID, a.PartID, 60 + 30 * ((a.k + d.n) % 6)
    FROM big_assignments a JOIN big_days d ON (d.n + a.k + 7 * a.j) % 14 = 0;
INSERT INTO NURV_TimeTable (UserName, RegDate, DayPos, RegTime, ProjectID, PhaseID, PartID, TimeTypeID, Comments,
  LastEdited, InvoiceStatus, InvoiceBaseNumber, InvoiceNumber, ExportStatus)
  SELECT a.UserName, d.d, 50, 60 + 30 * ((a.k + d.n) % 6), :big, a.PhaseID, a.PartID, 0, 'Big work ' || d.n % 97,
         d.d + TIME '17:00', 0, 0, 0, 0
    FROM big_assignments a JOIN big_days d ON d.d <= DATE '2026-12-14' AND (d.n + a.k) % 5 < 3 AND d.n % 2 = a.j;
COMMIT;
VACUUM ANALYZE;
)SQL";

int shell(const std::string& command) {
    int rc = std::system(command.c_str());
    return rc == -1 ? -1 : WEXITSTATUS(rc);
}

std::string shellArg(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string psqlValue(const std::string& db, const std::string& query) {
    std::string cmd = "psql -X -A -t -q -d " + shellArg(db) + " -c " + shellArg(query) + " 2>/dev/null";
    std::FILE* p = ::popen(cmd.c_str(), "r");
    std::string out;
    char buf[4096];
    size_t n;
    while (p && (n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    if (p) ::pclose(p);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

bool databaseExists(const std::string& db) {
    return psqlValue("postgres", "SELECT 1 FROM pg_database WHERE datname = '" + db + "'") == "1";
}

// Builds a template: the installation data, kx_datagen SIZE and (for the
// large set) the big project, made under a scratch name and renamed at the end.
bool buildTemplate(const std::string& name, const char* size, bool bigProject) {
    std::string scratch = name + "_building";
    std::fprintf(stderr, "building %s (kx_datagen --size %s%s) ...\n", name.c_str(), size,
                 bigProject ? " and the big project" : "");
    shell("dropdb --if-exists --force " + shellArg(scratch));
    std::string load = "createdb -E WIN1252 --locale=C -T template0 " + shellArg(scratch) +
                       " && PGOPTIONS='-c client_min_messages=error' " +
                       shellArg(std::string(KX_BENCH_SOURCE_DIR) + "/scripts/db-load.sh") + " " + shellArg(scratch) +
                       " >/dev/null && " + shellArg(KX_DATAGEN) + " --size " + size +
                       " | psql -X -q -v ON_ERROR_STOP=1 -d " + shellArg(scratch) + " >/dev/null";
    if (shell(load) != 0) return false;
    if (bigProject) {
        fs::path script = fs::temp_directory_path() / ("kx_bench_pages_" + std::to_string(getpid()) + ".sql");
        std::ofstream(script) << kBigProject;
        int rc = shell("psql -X -q -d " + shellArg(scratch) + " -f " + shellArg(script.string()) + " >/dev/null");
        fs::remove(script);
        if (rc != 0) return false;
    }
    shell("dropdb --if-exists --force " + shellArg(name));
    return shell("psql -X -q -d postgres -c " + shellArg("ALTER DATABASE " + scratch + " RENAME TO " + name)) == 0;
}

// The CREATE [UNIQUE] INDEX statements of db/schema.sql.
std::vector<std::string> schemaIndexes() {
    std::ifstream in(std::string(KX_BENCH_SOURCE_DIR) + "/db/schema.sql");
    std::string text, line;
    while (std::getline(in, line)) {
        size_t comment = line.find("--");
        if (comment != std::string::npos) line.resize(comment);
        text += line + "\n";
    }
    std::vector<std::string> found;
    for (size_t at = 0; (at = text.find("CREATE ", at)) != std::string::npos;) {
        bool lineStart = at == 0 || text[at - 1] == '\n';
        size_t end = text.find(';', at);
        std::string statement = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? text.size() : end;
        if (!lineStart) continue;
        for (const char* head : {"CREATE INDEX ", "CREATE UNIQUE INDEX "})
            if (statement.rfind(head, 0) == 0) found.push_back(statement);
    }
    return found;
}

std::string indexName(const std::string& statement) {
    std::istringstream words(statement);
    std::string w;
    while (words >> w)
        if (w == "INDEX") break;
    words >> w;
    for (char& c : w) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return w;
}

// Brings the template's indexes in line with db/schema.sql: the missing ones
// are made, those it no longer names (and no key holds) are dropped.
void syncIndexes(const std::string& db) {
    std::vector<std::string> wanted = schemaIndexes();
    std::set<std::string> names;
    std::string script = "\\set ON_ERROR_STOP 1\n";
    for (const std::string& s : wanted) {
        names.insert(indexName(s));
        std::string head = s.rfind("CREATE UNIQUE INDEX ", 0) == 0 ? "CREATE UNIQUE INDEX " : "CREATE INDEX ";
        script += head + "IF NOT EXISTS " + s.substr(head.size()) + ";\n";
    }
    std::string present = psqlValue(db, "SELECT string_agg(i.indexname, ' ') FROM pg_indexes i WHERE i.schemaname = "
                                        "'public' AND NOT EXISTS (SELECT 1 FROM pg_constraint c WHERE c.conname = "
                                        "i.indexname)");
    std::istringstream list(present);
    for (std::string n; list >> n;)
        if (!names.count(n)) {
            std::fprintf(stderr, "%s: dropping index %s (not in db/schema.sql)\n", db.c_str(), n.c_str());
            script += "DROP INDEX " + n + ";\n";
        }
    script += "ANALYZE;\n";
    fs::path file = fs::temp_directory_path() / ("kx_bench_pages_idx_" + std::to_string(getpid()) + ".sql");
    std::ofstream(file) << script;
    if (shell("PGOPTIONS='-c client_min_messages=warning' psql -X -q -d " + shellArg(db) + " -f " +
              shellArg(file.string()) + " >/dev/null") != 0)
        std::fprintf(stderr, "%s: the indexes of db/schema.sql could not all be made\n", db.c_str());
    fs::remove(file);
}

// --- measuring -------------------------------------------------------------

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

double msSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// The server's log: KX_PG_LOG, else PGHOST/postgres.log.
std::string serverLog() {
    if (const char* v = std::getenv("KX_PG_LOG"); v && *v) return v;
    if (const char* h = std::getenv("PGHOST"); h && *h) {
        std::string p = std::string(h) + "/postgres.log";
        if (std::ifstream(p).good()) return p;
    }
    return {};
}

long long fileSize(const std::string& path) {
    std::error_code ec;
    auto n = fs::file_size(path, ec);
    return ec ? -1 : static_cast<long long>(n);
}

// Statement lines logged since offset by the backends pids; with slowMs,
// the statements that took that long go to slow ("ms: text").
long countLogged(const std::string& log, long long offset, const std::set<std::string>& pids, double slowMs,
                 std::vector<std::string>& slow) {
    std::ifstream in(log, std::ios::binary);
    in.seekg(offset);
    long n = 0;
    std::map<std::string, std::string> last;  // pid -> its last statement
    auto pidOf = [&](const std::string& line, size_t at) {
        size_t open = line.rfind('[', at), close = line.rfind(']', at);
        if (open == std::string::npos || close == std::string::npos || close < open) return std::string();
        return line.substr(open + 1, close - open - 1);
    };
    for (std::string line; std::getline(in, line);) {
        if (size_t at = line.find("LOG:  statement: "); at != std::string::npos) {
            std::string pid = pidOf(line, at);
            if (!pids.count(pid)) continue;
            ++n;
            last[pid] = line.substr(at + 17);
        } else if (size_t d = line.find("LOG:  duration: "); d != std::string::npos && slowMs > 0) {
            std::string pid = pidOf(line, d);
            double ms = std::atof(line.c_str() + d + 16);
            if (pids.count(pid) && ms >= slowMs) {
                std::string text = last[pid];
                if (text.size() > 300) text = text.substr(0, 300) + "...";
                slow.push_back(figure(ms, 1) + " ms: " + text);
            }
        }
    }
    return n;
}

class Site {
public:
    explicit Site(const std::string& name) : env_(name) {}
    TestEnv& env() { return env_; }

    CgiResult request(const Row& row, const Data& d, bool prime = false) {
        // The empty request that starts a worker is a GET: it only reads.
        CgiRequest q;
        if (!prime) {
            q.method = "POST";
            q.contentType = "application/x-www-form-urlencoded";
            q.body = formBody(row.fields(d));
        }
        q.cookie = d.admin;
        q.runAs = RunAs::Worker;
        return env_.run(row.program, q);
    }

    void logging(bool on, double slowMs) {
        std::string db = "ALTER DATABASE " + env_.dbName();
        env_.sql(on ? db + " SET log_statement = 'all';" +
                          (slowMs > 0 ? db + " SET log_min_duration_statement = " + figure(slowMs) + ";" : "")
                    : db + " RESET log_statement;" + db + " RESET log_min_duration_statement;");
        stopWorkers(env_.workDir());
    }

    // The statements of one request, by a worker connected with logging on
    // (started by an empty request first); -1 when the log cannot be read.
    long count(const Row& row, const Data& d, const std::string& log, double slowMs, std::vector<std::string>& slow,
               CgiResult& result, double& ms) {
        logging(true, slowMs);
        request(row, d, true);
        if (row.reset) env_.sql(row.reset(d));
        long long offset = log.empty() ? -1 : fileSize(log);
        auto t0 = std::chrono::steady_clock::now();
        result = request(row, d);
        ms = msSince(t0);
        long n = -1;
        if (offset >= 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            std::set<std::string> pids;
            for (const std::string& p : env_.rows("SELECT pid FROM pg_stat_activity WHERE datname = "
                                                  "current_database() AND pid <> pg_backend_pid()"))
                pids.insert(p);
            n = countLogged(log, offset, pids, slowMs, slow);
        }
        logging(false, 0);
        return n;
    }

    // An answer of the given size with nothing behind it, by a worker of a
    // test-only program: what moving the page alone takes (median).
    double answerFloor(size_t bytes, const Data& d, int repeats) {
        CgiRequest q;
        q.query = "Action=big&Size=" + std::to_string(bytes);
        q.cookie = d.admin;
        q.runAs = RunAs::Worker;
        const std::string probe = testBinDir() + "/KX_WorkerProbe";
        env_.run(probe, q);
        std::vector<double> t;
        for (int i = 0; i < repeats; ++i) {
            auto t0 = std::chrono::steady_clock::now();
            env_.run(probe, q);
            t.push_back(msSince(t0));
        }
        return median(t);
    }

private:
    TestEnv env_;
};

// A statement read whole on this process's connection.
// A floor that writes is rolled back after each run.
double timeFloor(const std::string& sql, int repeats, bool writes) {
    Sql s;
    s.appendTrusted(sql);
    auto once = [&] {
        if (writes) dbBegin();
        auto t0 = std::chrono::steady_clock::now();
        long rows = 0;
        if (!dbQuery(s, [&](const DbRow&) { ++rows; }).done()) std::fprintf(stderr, "floor failed: %s\n", sql.c_str());
        double ms = msSince(t0);
        if (writes) dbRollback();
        return ms;
    };
    once();
    std::vector<double> t;
    for (int i = 0; i < repeats; ++i) t.push_back(once());
    return median(t);
}

struct Result {
    double ms = -1, firstMs = -1, floorMs = -1, answerMs = -1;
    int runs = 0;
    long statements = -1, smallStatements = -1;
    size_t bytes = 0;
    bool failed = false;
    std::vector<std::string> notes, slow;
};

bool answered(const CgiResult& r) { return r.exitCode == 0 && !r.output.empty(); }

std::string buildFolderTag() {
    std::string tag = fs::path(KX_BENCH_BUILD_DIR).filename().string();
    for (char& c : tag) c = std::isalnum(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(c)) : '_';
    return tag;
}

Data describe(TestEnv& env) {
    Data d;
    d.big = std::atoi(env.value("SELECT ProjectID FROM KX_Project WHERE Project_Title = 'Big project'").c_str());
    std::vector<std::string> head = env.rows(
        "SELECT p.CustomerID, p.PriceType, COALESCE(c.CountryGroup, 0), p.ResultUnit FROM KX_Project p LEFT JOIN "
        "KX_Customers c ON c.CustomerID = p.CustomerID WHERE p.ProjectID = " + str(d.big));
    if (!head.empty()) {
        std::istringstream in(head[0]);
        std::string f;
        std::vector<std::string> c;
        while (std::getline(in, f, '|')) c.push_back(f);
        c.resize(4);
        d.bigCustomer = std::atoi(c[0].c_str());
        d.bigPriceType = std::atoi(c[1].c_str());
        d.bigCountryGroup = std::atoi(c[2].c_str());
        d.bigResultUnit = c[3];
    }
    for (const std::string& p :
         env.rows("SELECT PhaseID || '|' || PartID FROM KX_Project_Phase_Part WHERE ProjectID = " + str(d.big) +
                  " ORDER BY PhaseID, PartID")) {
        size_t bar = p.find('|');
        d.bigParts.push_back({std::atoi(p.substr(0, bar).c_str()), std::atoi(p.substr(bar + 1).c_str())});
    }
    d.bigStart = env.value("SELECT TO_CHAR(ProjectStart, 'YYYY-MM-DD') FROM KX_Project WHERE ProjectID = " + str(d.big));
    d.bigEnd = env.value("SELECT TO_CHAR(ProjectEnd, 'YYYY-MM-DD') FROM KX_Project WHERE ProjectID = " + str(d.big));
    d.group = std::atoi(
        env.value("SELECT UserGroupID FROM KX_Users GROUP BY UserGroupID ORDER BY COUNT(*) DESC, 1 LIMIT 1").c_str());
    d.projects = env.rows("SELECT ProjectID FROM KX_Project ORDER BY ProjectID");
    d.admin = env.login("u00001", 1);
    return d;
}

void usage() {
    std::fprintf(stderr,
                 "usage: kx_bench_pages [--list] [--repeats N] [--slow S] [--no-counts] [--slow-statements MS] [--rebuild]\n"
                 "                      [--template NAME] [--small NAME] [ROW...]\n");
    std::exit(2);
}

bool chosen(const Row& r, const std::vector<std::string>& filters) {
    if (filters.empty()) return true;
    auto lower = [](std::string s) {
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    for (const std::string& f : filters)
        if (lower(r.name).find(lower(f)) != std::string::npos || lower(r.program).find(lower(f)) != std::string::npos)
            return true;
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    int repeats = 5;
    double slowSeconds = 20, slowMs = 0;
    bool list = false, counts = true, rebuild = false;
    std::string large = "kx_pages_large_" + buildFolderTag(), small = "kx_pages_small_" + buildFolderTag();
    std::vector<std::string> filters;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto next = [&] {
            if (i + 1 >= argc) usage();
            return std::string(argv[++i]);
        };
        if (a == "--list") list = true;
        else if (a == "--repeats") repeats = std::max(1, std::atoi(next().c_str()));
        else if (a == "--slow") slowSeconds = std::atof(next().c_str());
        else if (a == "--no-counts") counts = false;
        else if (a == "--slow-statements") slowMs = std::atof(next().c_str());
        else if (a == "--rebuild") rebuild = true;
        else if (a == "--template") large = next();
        else if (a == "--small") small = next();
        else if (a.rfind("--", 0) == 0) usage();
        else filters.push_back(a);
    }
    std::vector<Row> all = rows();
    std::vector<const Row*> picked;
    for (const Row& r : all)
        if (chosen(r, filters)) picked.push_back(&r);
    if (list || picked.empty()) {
        for (const Row& r : all)
            std::printf("%-15s %-18s %s (%s)\n", r.name, r.program, r.what, r.size);
        return picked.empty() && !list ? 2 : 0;
    }

    bool needSmall = counts && std::any_of(picked.begin(), picked.end(), [](const Row* r) { return r->countsMustStay; });
    if (rebuild || !databaseExists(large))
        if (!buildTemplate(large, "large", true)) {
            std::fprintf(stderr, "could not build %s\n", large.c_str());
            return 1;
        }
    if (needSmall && (rebuild || !databaseExists(small)))
        if (!buildTemplate(small, "small", false)) {
            std::fprintf(stderr, "could not build %s\n", small.c_str());
            return 1;
        }
    syncIndexes(large);
    if (needSmall) syncIndexes(small);

    std::string log = counts ? serverLog() : std::string();
    if (counts && log.empty()) std::fprintf(stderr, "no server log found (KX_PG_LOG): no statement counts\n");

    std::map<const Row*, Result> results;
    bool anyFailed = false;

    // The statement counts on the small set first.
    if (needSmall && !log.empty()) {
        setenv("KX_TEST_TEMPLATE", small.c_str(), 1);
        Site site("pages_small");
        Data d = describe(site.env());
        for (const Row* r : picked) {
            if (!r->countsMustStay) continue;
            if (r->setup) site.env().sql(r->setup(d));
            site.request(*r, d);  // as on the large set, the count is of a request after the first
            CgiResult out;
            double ms = 0;
            std::vector<std::string> ignored;
            results[r].smallStatements = site.count(*r, d, log, 0, ignored, out, ms);
            if (!answered(out)) results[r].failed = true;
        }
    }

    setenv("KX_TEST_TEMPLATE", large.c_str(), 1);
    Site site("pages_large");
    TestEnv& env = site.env();
    Data d = describe(env);
    std::printf("large set %s (copy %s): %s users, %s projects, %s time rows, %s plan rows; big project %d: %s members, "
                "%s time rows, %s plan rows; user group %d: %s users\n",
                large.c_str(), env.dbName().c_str(), env.value("SELECT COUNT(*) FROM KX_Users").c_str(),
                env.value("SELECT COUNT(*) FROM KX_Project").c_str(),
                env.value("SELECT COUNT(*) FROM NURV_TimeTable").c_str(),
                env.value("SELECT COUNT(*) FROM KX_PlannedTime").c_str(), d.big,
                env.value("SELECT COUNT(*) FROM KX_Project_Members WHERE ProjectID = " + str(d.big)).c_str(),
                env.value("SELECT COUNT(*) FROM NURV_TimeTable WHERE ProjectID = " + str(d.big)).c_str(),
                env.value("SELECT COUNT(*) FROM KX_PlannedTime WHERE ProjectID = " + str(d.big)).c_str(), d.group,
                env.value("SELECT COUNT(*) FROM KX_Users WHERE UserGroupID = " + str(d.group)).c_str());
    std::fflush(stdout);

    // The floors on this process's connection, through the programs' data source.
    fs::current_path(env.workDir());
    setenv("ODBCINI", env.path("odbc.ini").c_str(), 1);
    setenv("ODBCSYSINI", env.workDir().c_str(), 1);
    bool floors = dbOpen(std::getenv("PGUSER") ? std::getenv("PGUSER") : "postgres", "", "kxtest") == 0;
    if (!floors) std::fprintf(stderr, "no connection for the floors\n");

    // The rows that only read first, then the writes.
    std::vector<const Row*> order;
    for (const Row* r : picked)
        if (!r->writes) order.push_back(r);
    for (const Row* r : picked)
        if (r->writes) order.push_back(r);
    for (const Row* r : order) {
        Result& res = results[r];
        std::fprintf(stderr, "%s ...\n", r->name);
        if (r->setup) env.sql(r->setup(d));
        // The first request warms the worker and the cache; the median is of
        // the requests after it (of the first alone when it was slow). The
        // statements are counted on one more request at the end.
        site.request(*r, d, true);
        if (r->reset) env.sql(r->reset(d));
        auto t0 = std::chrono::steady_clock::now();
        CgiResult out = site.request(*r, d);
        res.firstMs = msSince(t0);
        res.bytes = out.output.size();
        if (!answered(out)) res.failed = true;
        if (r->note) res.notes.push_back(env.value(r->note(d)));
        std::vector<double> times;
        if (res.firstMs <= slowSeconds * 1000) {
            for (int i = 0; i < repeats; ++i) {
                if (r->reset) env.sql(r->reset(d));
                t0 = std::chrono::steady_clock::now();
                CgiResult again = site.request(*r, d);
                times.push_back(msSince(t0));
                if (!answered(again)) res.failed = true;
                if (r->note) res.notes.push_back(env.value(r->note(d)));
            }
        } else {
            times.push_back(res.firstMs);
        }
        if (counts && !log.empty()) {
            double ms = 0;
            res.statements = site.count(*r, d, log, slowMs, res.slow, out, ms);
            if (!answered(out)) res.failed = true;
        }
        res.runs = static_cast<int>(times.size());
        res.ms = median(times);
        if (floors && r->floor) {
            if (r->floorWrites && r->reset) env.sql(r->reset(d));  // what the write finds, as the requests found it
            res.floorMs = timeFloor(r->floor(d), repeats, r->floorWrites);
        }
        if (res.bytes >= kAnswerFloorFrom) res.answerMs = site.answerFloor(res.bytes, d, repeats);
        anyFailed |= res.failed;
    }
    if (floors) dbClose();

    std::printf("\nPages on the large set as a worker serves them (ms: median of %d requests after a first one; "
                "floor: the same rows or sums read (or, for a write, written and rolled back) by one statement, "
                "median of %d; answer ms: an answer of the same size with nothing behind it, for answers of 1 MB "
                "or more; statements of one request, small set -> large set where they must not grow)\n",
                repeats, repeats);
    std::printf("%-15s %-18s %-45s %9s %9s %7s %9s %11s %11s %-28s %s\n", "row", "program", "page or action", "ms",
                "floor ms", "ratio", "answer ms", "statements", "bytes", "target", "met");
    bool allMet = true;
    for (const Row* r : picked) {
        const Result& res = results[r];
        double ratio = res.floorMs > 0 ? res.ms / res.floorMs : -1;
        bool met = !res.failed && res.ms >= 0 && res.ms <= r->targetMs && (ratio < 0 || ratio <= r->floorRatio);
        std::string target = "<= " + figure(r->targetMs) + " ms" + (r->floor ? ", <= " + figure(r->floorRatio) + "x floor" : "");
        std::string stmts = figure(static_cast<double>(res.statements));
        if (r->countsMustStay) {
            target += ", stmts stay";
            stmts = figure(static_cast<double>(res.smallStatements)) + "->" + stmts;
            if (res.statements < 0 || res.smallStatements < 0 || res.statements > res.smallStatements) met = false;
        }
        allMet &= met;
        std::string ms = figure(res.ms) + (res.runs == 1 && repeats > 1 ? "*" : "");
        std::string what = std::string(r->what) + " (" + r->size + ")";
        if (what.size() > 45) what = what.substr(0, 44) + "~";
        std::printf("%-15s %-18s %-45s %9s %9s %7s %9s %11s %11zu %-28s %s\n", r->name, r->program, what.c_str(),
                    ms.c_str(), figure(res.floorMs, 1).c_str(), figure(ratio, 2).c_str(),
                    figure(res.answerMs).c_str(), stmts.c_str(), res.bytes, target.c_str(),
                    res.failed ? "FAILED" : met ? "yes" : "no");
    }
    std::printf("(* the first request alone: it took longer than %.0f s; first requests: ", slowSeconds);
    for (const Row* r : picked) std::printf("%s %s ms; ", r->name, figure(results[r].firstMs).c_str());
    std::printf(")\n");
    for (const Row* r : picked)
        for (const std::string& line : results[r].slow) std::printf("%s slow statement %s\n", r->name, line.c_str());
    for (const Row* r : picked) {
        const Result& res = results[r];
        if (res.notes.empty()) continue;
        std::printf("%s after each request:", r->name);
        for (const std::string& n : res.notes) std::printf(" [%s]", n.c_str());
        std::printf("\n");
    }
    std::printf("all targets met: %s\n", allMet ? "yes" : "no");
    return anyFailed ? 1 : 0;
}
