// Project, phase, part and member loaders.
//
// Each loader reads one level of the project tree and, when asked, adds its
// figures: minutes registered, debitable and planned; their cost and price by
// a rate kind; extras; and (projects) invoice totals. Each kind of figure is
// one set-wise statement over all records of the call, merged by key.
//
// Arguments: ids, groups, types and customers restrict only when above 0;
// "" result units restrict nothing; dates are "YYYY-MM-DD", "" for open.
#pragma once
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Db.h"
#include "Sql.h"
#include "TimeLoaders.h"

// Sources of the hourly rate (KX_CostType / KX_PriceType). Negative: each
// project's own CostType (PriceType).
enum RateKind : int {
    kRateNone = 0,
    kRateProject = 1,
    kRatePhase = 2,
    kRatePart = 3,
    kRateUser = 4,
    kRateActivity = 5,  // stand-alone mode only
    kRateOwn = -1,
};

// Whose projects a loader or list keeps (for the user it names).
enum ProjectRights : int {
    kAllProjects = 0,
    kMemberProjects = 1,  // projects the user is a member of
    kLedProjects = 2,     // projects the user leads
};

// The State of a project, phase or part.
enum ItemState : int {
    kInactive = 0,
    kNotStarted = 1,
    kStarted = 2,
    kFinished = 3,
};

// A project's ProjectGroup; as a filter, 0 keeps both.
enum ProjectGroupCode : int {
    kAnyGroup = 0,
    kExternalGroup = 1,
    kInternalGroup = 2,
};

// Which states of a project (phase, part) a loader or list keeps.
enum StateCode : int {
    kAnyState = 0,
    kStateInactive = 1,    // State 0
    kStateNotInactive = 2, // State above 0
    kStateOpen = 3,        // State 1 or 2
    kStateNotOpen = 4,     // neither 1 nor 2
    kStateFinished = 5,    // State 3
    kStateUnfinished = 6,  // State below 3
};

// Minutes with their cost and price; shared by every level.
struct TreeSums {
    int RegTime = 0, DebTime = 0, PlannedTime = 0;
    double ExtraCost = 0, ExtraPrice = 0;
    double CostPerHour = 0, PricePerHour = 0;
    double RegCost = 0, DebCost = 0, PlannedCost = 0;
    double RegPrice = 0, DebPrice = 0, PlannedPrice = 0;
};

struct MemberInfo : TreeSums {
    int User_Role = 0, Active_Status = 0, DepartmentID = 0, UserGroupID = 0;
    std::string UserName;         // up to 15
    std::string User_FName;       // up to 50
    std::string User_LName;       // up to 50
    std::string Phonenumber;      // up to 25
    std::string Cellphonenumber;  // up to 25
    std::string Fax;              // up to 25
    std::string Email;            // up to 100
    std::string Language;         // up to 5
    std::string ResultUnit;       // up to 8
    std::tm StartDate{}, EndDate{};  // of a part membership; zero otherwise
    std::vector<DaySums> rows;       // the caller's rows
};

struct PartInfo : TreeSums {
    int ProjectID = 0, PhaseID = 0, PartID = 0, Part_Order = 0, State = 0;
    std::string name;                  // up to 259, user's language
    std::string Responsible_UserName;  // up to 15
    std::string User_FName, User_LName;  // up to 50
    std::string CreatedBy, OwnedBy;   // up to 15
    std::string Description;           // attached by the caller
    std::tm StartDate{}, EndDate{};
    std::vector<MemberInfo> members;
};

struct PhaseInfo : TreeSums {
    int ProjectID = 0, PhaseID = 0, Phase_Order = 0, State = 0;
    std::string name;                  // up to 100, user's language
    std::string Responsible_UserName;  // up to 15
    std::string User_FName, User_LName;  // up to 50
    std::string CreatedBy, OwnedBy;   // up to 15
    std::string Description;           // attached by the caller
    std::tm StartDate{}, EndDate{};
    std::vector<PartInfo> parts;
    std::vector<MemberInfo> members;
};

struct ProjectInfo : TreeSums {
    int ProjectID = 0, ProjectType = 0, CustomerID = 0, NoOfPayments = 0;
    int CostType = 0, PriceType = 0, State = 0, ProjectGroup = 0;
    std::string Project_Title;           // up to 150
    std::string ProjectLeader_UserName;  // up to 15
    std::string User_FName, User_LName;  // the leader's, up to 50
    std::string Company;                 // up to 75
    std::string ProjectTypeName;         // up to 259; empty in stand-alone mode
    std::string DescLanguage;            // up to 10
    std::string ResultUnit;              // up to 8
    std::string ProjectID2;              // up to 30
    std::string OrderNumber;             // up to 30
    std::string ResultUnitName;          // up to 50
    std::string CostTypeName, StateName, PriceTypeName;  // up to 259
    std::string ProjectPath;             // up to 259
    std::string Description;             // attached by the caller
    double ContractPrice = 0;
    double BaseStatus1 = 0;       // invoice bases in status 1
    double BaseStatus2 = 0;       // invoice bases in status 2
    double InvoicesOpen = 0;      // invoices in status 4 or lower
    double InvoicesBooked = 0;    // invoices in status 5 or higher
    int PlanSavedTime = 0;
    std::tm ProjectStart{}, ProjectEnd{};
    std::vector<PhaseInfo> phases;
    std::vector<MemberInfo> members;
};

// Every loader below reads into its out list (cleared first) and answers
// whether it read: Done, or Failed when a statement failed or a sum named a
// record the level did not load (logged with the caller's source line). A
// failed read leaves the list empty and must never be shown as one. The SQL
// error log names the loader's own file and line.

// Which projects getProjectInfo loads and with what. A field left as it is
// filters nothing and loads nothing more:
//   getProjectInfo({.projectId = id, .withTime = true}, list)
struct ProjectQuery {
    int projectId = 0;     // above 0: this project only
    StateCode stateCode = kAnyState;
    ProjectGroupCode projectGroup = kAnyGroup;
    int projectType = 0;
    int customerId = 0;
    std::string_view resultUnit = {};
    ProjectRights rightsKind = kAllProjects;  // for userName
    std::string_view userName = {};
    bool overlapsPeriod = false;  // the project's span overlaps dateFrom..dateTo
    bool withTime = false;
    RateKind costKind = kRateNone;
    RateKind priceKind = kRateNone;
    bool withInvoices = false;
    std::string_view dateFrom = {}, dateTo = {};
};
// Projects ordered by ProjectID.
[[nodiscard]] DbResult getProjectInfo(const ProjectQuery& query, std::vector<ProjectInfo>& out);
// The projects of getProjectInfo(query) that any of the keys names, ordered
// by ProjectID. Ids of 0 or below and empty units name none; no statement
// runs when no key names a project.
struct ProjectKeys {
    std::vector<int> projectIds, customerIds;
    std::vector<std::string> resultUnits;
};
[[nodiscard]] DbResult getProjectInfoOf(const ProjectKeys& keys, const ProjectQuery& query,
                                        std::vector<ProjectInfo>& out);
// The heads of the projects that getProjectInfoOf (keys) or getProjectInfo
// (no keys, every project) would load with these state and rights, without
// figures and with only ProjectID, CustomerID, ResultUnit, State,
// Project_Title, ProjectLeader_UserName, the leader's User_FName and
// User_LName and the customer's Company: for pages that list many projects.
[[nodiscard]] DbResult getProjectHeads(const ProjectKeys* keys, StateCode stateCode, ProjectRights rightsKind,
                                       std::string_view userName, std::vector<ProjectInfo>& out);

// Which phases (parts) getPhaseInfo (getPartInfo) loads and with what; ids
// restrict when above 0:
//   getPartInfo({.projectId = id, .withTime = true, .costKind = kind, .priceKind = kRatePart}, parts)
struct LevelQuery {
    int projectId = 0, phaseId = 0;
    int partId = 0;  // parts only
    StateCode stateCode = kAnyState;
    bool overlapsPeriod = false;  // StartDate..EndDate overlaps dateFrom..dateTo
    bool withTime = false;
    RateKind costKind = kRateNone;
    RateKind priceKind = kRateNone;
    std::string_view dateFrom = {}, dateTo = {};
};
using PhaseQuery = LevelQuery;
using PartQuery = LevelQuery;
// Phases ordered by ProjectID, Phase_Order.
[[nodiscard]] DbResult getPhaseInfo(const PhaseQuery& query, std::vector<PhaseInfo>& out);
// Parts ordered by ProjectID, PhaseID, Part_Order.
[[nodiscard]] DbResult getPartInfo(const PartQuery& query, std::vector<PartInfo>& out);
// The same for a set of projects, one statement per figure; an empty set
// reads nothing.
[[nodiscard]] DbResult getPhaseInfoOf(const std::vector<int>& projectIds, const PhaseQuery& query,
                                      std::vector<PhaseInfo>& out);
[[nodiscard]] DbResult getPartInfoOf(const std::vector<int>& projectIds, const PartQuery& query,
                                     std::vector<PartInfo>& out);
// Members of the deepest level given (project, phase, part), or all users
// without a project; ordered by User_LName, User_FName. Sums are the users'
// figures within that level; time of a user who is no member is logged and
// left out.
struct MemberQuery {
    int projectId = 0, phaseId = 0, partId = 0;
    bool withTime = false;
    RateKind costKind = kRateNone;
    RateKind priceKind = kRateNone;
    std::string_view dateFrom = {}, dateTo = {};
};
[[nodiscard]] DbResult getMemberInfo(const MemberQuery& query, std::vector<MemberInfo>& out);

// The description text into out ("" when none or no row); Failed (logged,
// out "") when the statement failed.
[[nodiscard]] DbResult getProjectDescription(int projectId, std::string& out);
[[nodiscard]] DbResult getPhaseDescription(int projectId, int phaseId, std::string& out);
[[nodiscard]] DbResult getPartDescription(int projectId, int phaseId, int partId, std::string& out);

// The condition on a.State of a StateCode; none, as an empty fragment, for
// kAnyState and any other code.
Sql stateFilter(StateCode code);
// The state code of a project status chosen in a list (KX_Project_Status):
// 0 State 0, 1 and 2 State 1 or 2, 3 State 3, anything else every state.
StateCode stateCodeOfStatus(int statusId);
// Appends the rate table of kind (as c) to tables (", KX_Project c") and
// writes the join condition to b's row into condition. Kind 0 appends nothing.
void costRateJoin(Sql& tables, Sql& condition, RateKind kind);
