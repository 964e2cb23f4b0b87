// KX_TeamEdit: the members of a project (level 0), a phase (level 1) or a
// part (level 2), and their leader or responsible. One request's state.
#pragma once
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Html.h"
#include "KX_Global.h"
#include "RowStamp.h"

struct MemberFlags {
    int phases = 0;  // phases below whose member the user is
    int parts = 0;   // parts below the user is assigned to
    bool responsible = false;  // responsible for a phase or part below
};

// Whose members the page edits.
enum TeamLevel : int { kProjectLevel = 0, kPhaseLevel = 1, kPartLevel = 2 };

struct TeamRequest {
    int projectId = 0, phaseId = 0, partId = 0, isPopup = 0, doClose = 0;
    TeamLevel level = kProjectLevel;
    Html errorHtml;
    bool keepInput = false;  // a refused save: the lists show what was posted
    ProjectInfo project;  // with sums
    PhaseInfo phase;      // levels 1 and 2, with sums
    PartInfo part;        // level 2, with sums
    bool found = false;   // the project (and the phase or part of the level) exists
    bool hidden = false;  // not the user's project: the page holds only the refusal
    std::vector<MemberInfo> candidates;  // who may be chosen
    std::vector<MemberInfo> current;     // the level's members, with sums
    std::string leader;                  // the level's leader or responsible
    std::map<std::string, MemberFlags> flags;  // levels 0 and 1
    int phaseTotal = 0, partTotal = 0;         // phases and parts below
    bool flagsFailed = false;                  // the flags or totals could not be read
    // The level's leader and members as the page shows them: its stamp and
    // base (loadTeam; after a fault of a field, as the save was posted).
    StampedForm form;
    // A save from a page older than the stored team: what was typed, shown
    // beside what is stored now.
    bool stale = false;
    std::string typedLeader;
    std::vector<std::string> typedMembers;
    Html staleHtml;
};

// Reads the level's lists (and, at levels 0 and 1, the flags below).
void loadTeam(TeamRequest& req);
// The names a save may use: the candidates the page lists.
bool isOffered(const TeamRequest& req, const std::string& userName);
const MemberInfo* findMember(const std::vector<MemberInfo>& list, const std::string& userName);

// The stamp of the level's team: a digest of its leader and members (with
// lock, the level's row is taken for the rest of the transaction).
[[nodiscard]] DbResult teamStamp(const TeamRequest& req, bool lock, RowStamp& stamp);
// The team form of the posted level as it is stored now (its loader).
DbResult loadTeamForm(StampedForm& now);
// After a stale save: the notice, from the team as stored now.
void makeStaleNotice(TeamRequest& req);

// Saves the posted lists in one transaction (errorHtml on refusal or failure).
void saveMemberLists(TeamRequest& req);
// Fills KX_Edit_Members.htm.
void printTeamPage(TeamRequest& req);
