// A user's role (ELQ_Users.User_Role).
#pragma once

// The roles are ordered: a lower one may do what a higher one may. A stored
// role above RoleMember counts as a member's.
enum UserRole : int {
    RoleAdministrator = 1,
    RoleLeader = 2,  // leads projects, acts for other users where allowed
    RoleMember = 3,  // reports time on the parts he is member of
};
