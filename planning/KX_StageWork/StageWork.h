// KX_StageWork: the states of a project's phases and parts, own time on a
// part and one user's registrations on a part. One request's state.
#pragma once
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <map>

#include "Html.h"
#include "KX_Global.h"
#include "RowStamp.h"

struct Registration {
    int minutes = 0;
    std::string comment, date;
};

// The time form as sent, shown again after a fault.
struct TimeForm {
    bool kept = false;
    std::string day, year, hours, minutes, comments;
    int month = 0, timeType = 0;
};

struct StageRequest {
    int projectId = 0, phaseId = 0, partId = 0;
    int addTime = 0, userReg = 0, allPhases = 0;
    int doClose = 0, updateMain = 0, bodyTop = 0;
    int minuteInterval = 15;
    Html errorHtml;  // ErrorMsg: a word
    // A states save refused because a shown state changed since the page
    // was loaded: the states as typed, shown again with what is stored now.
    bool stale = false;
    std::map<std::pair<int, int>, int> typedParts;
    std::map<int, int> typedPhases;
    Html staleHtml;
    StampedForm statesForm;  // the states form's stamp and base, of the rows it shows
    bool hidden = false;    // not the user's project: the page holds only the refusal
    TimeForm form;
    ProjectInfo project;
    std::vector<PhaseInfo> phases;           // with their parts
    std::vector<MemberInfo> partMembers;     // users of the requested part, with sums
    std::set<std::pair<int, int>> assigned;  // the user's (PhaseID, PartID) in the project
    std::vector<Registration> registrations;
    std::string regFName, regLName;
};

// The saves; each refuses (errorHtml) what the user may not do.
void saveStates(StageRequest& req);
void saveTimeRegistration(StageRequest& req);
// A refused request: the refusal; with timeForm the time form as sent.
void refuseRequest(StageRequest& req, bool timeForm);

// The stamp of the states form: a digest of the states of the given parts
// and phases of the project (with lock, taken for the rest of the
// transaction).
[[nodiscard]] DbResult statesStamp(int project, const std::set<std::pair<int, int>>& parts,
                                   const std::set<int>& phases, bool lock, RowStamp& stamp);
// The states form of those rows: the stamp and each row's state radio.
[[nodiscard]] DbResult loadStatesForm(int project, const std::set<std::pair<int, int>>& parts,
                                      const std::set<int>& phases, StampedForm& form);
// The states form of the rows a save posts, as stored now (its loader).
DbResult loadPostedStatesForm(StampedForm& now);

// Loads what the chosen page shows and fills it.
void showStagePage(StageRequest& req);
