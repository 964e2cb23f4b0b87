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
    // current stamp, and that row's key and stamp for the choice frame.
    Html stale;
    std::string staleDate;
    int stalePosition = 0;
    RowStamp staleStamp;
    bool refused() const { return !error.empty() || !stale.empty(); }
};

LogbookRequest& logbookRequest();

// The saving actions; each answers a refusal or failure through error.
void insertTimeRowAction();
void deleteTimeRowAction();
void updateTimeRowAction();

// Chooses and fills the page.
void printLogbookPage();
