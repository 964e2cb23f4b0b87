// The root folder of a project's document cabinet: made with the project
// (its creation and its copy), so that the cabinet's pages only read.
#pragma once

// Inserts the root folder of projectId (empty name, no parent, open to all
// members), its key taken under the folder table's lock, inside the caller's
// transaction. 0 done; -1 failed (logged).
int makeProjectRootFolder(int projectId);
