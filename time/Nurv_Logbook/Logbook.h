// Nurv_Logbook: the state of one request and the steps its units share.
#pragma once
#include <string>

#include "KX_Global.h"

struct LogbookRequest {
    std::string userName;  // the registered user (the session user unless a leader chose another)
    std::string frameSet;  // the frame set text; "SA" in stand-alone mode
    int minuteInterval = 15;
    int reloadMain = 0;  // 1: the page reloads the main frame after a save
    DateRecord today;
    std::string error;  // a message printed above the page, "" when none
    // A save refused because its row changed since the page was loaded: the
    // notice with a form that saves the typed values against the row's
    // current stamp and base; for the choice frame that row's key, its form
    // now and the values to save. A row deleted meanwhile has no stamp: the
    // choice frame then saves the typed values as a new row.
    Html stale;
    bool staleShown = false;
    std::string staleDate;
    int stalePosition = 0;
    StampedForm staleForm;
    FormValues staleValues;
    bool refused() const { return !error.empty() || !stale.empty(); }
};

LogbookRequest& logbookRequest();

// Reads the frame set (stand-alone or not) and the registered user; run
// before the saving actions and their form loader.
void readFrameSetAndUser();

// The edit form of a time row as the choice frame shows it: its stamp and
// the values it shows (RegDate, ProjectID, PhaseID, PartID but stand-alone,
// TimeType, Hours, Minutes, Comments).
struct TimeRowForm {
    int dayPos = 0;
    StampedForm form;
};
// The forms of the registered user's rows of date (of its row at dayPos
// only, unless 0), by position; Failed is logged.
[[nodiscard]] DbResult readTimeRowForms(const std::string& date, int dayPos, std::vector<TimeRowForm>& out);
// The form loader of Update: the row the request names (OldDate, Position).
DbResult loadTimeRowForm(StampedForm& now);

// The saving actions; each answers a refusal or failure through error.
void insertTimeRowAction();
void deleteTimeRowAction();
void updateTimeRowAction();

// Chooses and fills the page.
void printLogbookPage();
