// Rights of the logged-in user, checked on the server before a request
// reads or writes anything.
#pragma once
#include <string>
#include <string_view>

#include "Sql.h"
#include "UserRole.h"

// Whether a user of the role may lead projects (administrator or leader).
constexpr bool leadsProjects(int role) { return role == RoleAdministrator || role == RoleLeader; }

// The logged-in user is the administrator.
bool isAdministrator();
// The logged-in user may lead projects and act for other users where allowed.
bool canLeadProjects();
// The administrator, or the leader of the project (KX_Project.ProjectLeader_UserName).
bool isProjectLeaderOrAdmin(int projectId);
// Time and extras go only on parts the time registration page offers the
// registered user: a member of the part, the project not finished (State 1
// or 2), the phase and the part in use (State above 0).
bool isOfferedPart(const std::string& userName, int projectId, int phaseId, int partId);
// The same rule as a condition on a stored time or extra row under alias
// (its UserName, ProjectID, PhaseID and PartID): the row's part is still one
// the page offers the row's user. Changes and deletions of rows check it in
// their own statement.
Sql offeredPartCondition(std::string_view alias);
// A time row's type must be one of the register (KX_TimeTypes).
bool isRegisterTimeType(int timeTypeId);
// Time and extras on a part: the part is offered to the user (above) and
// the time type is one of the register. The one rule every registration
// program checks before it writes a row.
bool mayRegisterOnPart(const std::string& userName, int projectId, int phaseId, int partId, int timeTypeId);
// Reading follows writing: a project's structure, states, members and
// figures are shown to the administrator, its leader and its members only.
bool maySeeProject(int projectId);
// Stand-alone registration: an open project (State 1 or 2) and an active
// activity (State above 0).
bool isOfferedActivity(int projectId, int activityId);
// The same rule on a stored stand-alone time row under alias (PhaseID holds
// the activity).
Sql offeredActivityCondition(std::string_view alias);
// The refusal of a request that the user's rights do not allow: the shared
// word 40012 as a paragraph of the page.
void printRefusal();
// The shared failure word inline (a read or write that failed), escaped.
void printFailure();
// A whole page of the stylesheet that holds only the refusal.
void printRefusalDocument();
// The word number of the refusal.
inline constexpr unsigned kRefusalWord = 40012;
