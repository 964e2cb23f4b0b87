// Rights of the logged-in user, checked on the server before a request
// reads or writes anything.
#pragma once

// User_Role 1.
bool isAdministrator();
// User_Role 1 or 2: may lead projects and act for other users where allowed.
bool canLeadProjects();
// User_Role 1, or the leader of the project (KX_Project.ProjectLeader_UserName).
bool isProjectLeaderOrAdmin(int projectId);
// The refusal of a request that the user's rights do not allow: the shared
// word 40012 as a paragraph of the page.
void printRefusal();
// The word number of the refusal.
inline constexpr unsigned kRefusalWord = 40012;
