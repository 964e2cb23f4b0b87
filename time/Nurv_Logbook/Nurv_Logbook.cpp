// Nurv_Logbook: week-by-week time registration of a user. One request runs
// at most one saving action (Insert, Update, Delete) and then fills one page:
// the frame page, the time counter, the choice page, the day's registered
// rows or the default page. Without a frame set it runs stand-alone, with
// activities in place of phases and parts.
#include "Actions.h"
#include "FormRead.h"
#include "Logbook.h"

LogbookRequest& logbookRequest() {
    return requestLocal<LogbookRequest>();  // one per request: a worker serves many
}

namespace {
// The frame set text: missing, empty or 15 characters or more means the
// stand-alone frame set.
void readFrameSet(LogbookRequest& req) {
    if (getFormString("FrameSet", req.frameSet, 15) != FORM_OK) {
        req.frameSet = "SA";
        standAloneMode() = true;
        chooseFrameNames("SA");
        return;
    }
    frameNames().FrameSet = req.frameSet;
}

// The registered user: a leader (roles 1 and 2) may name another user; a
// member always registers as himself.
void readUserName(LogbookRequest& req) {
    req.userName = sessionUser().UserName;
    std::string posted;
    if (getFormString("UserName", posted, 16) == FORM_OK && canLeadProjects()) req.userName = posted;
}

void readMinuteInterval(LogbookRequest& req) {
    std::string value;
    getSetting("MinuteInterval", value);
    int step = std::atoi(value.c_str());
    req.minuteInterval = step < 1 || step > 30 ? 15 : step;
}
}  // namespace

void readFrameSetAndUser() {
    LogbookRequest& req = logbookRequest();
    readFrameSet(req);
    readUserName(req);
}

namespace {

// False when a page parameter does not read.
bool readRequest() {
    LogbookRequest& req = logbookRequest();
    readFrameSetAndUser();
    getCurrentDate(req.today);
    readMinuteInterval(req);
    FormCheck check;
    req.reloadMain = check.integer("ReloadMain", 0, 1, Need::Optional).value_or(0);
    return check.ok();
}

int showPage() {
    if (!readRequest()) return answerBadRequest();
    printLogbookPage();
    return 0;
}

// Reads the request, runs its saving action and fills the page.
template <void (*Save)()>
int saveAndShow() {
    if (!readRequest()) return answerBadRequest();
    Save();
    printLogbookPage();
    return 0;
}

// Without an action the request only shows a page. Whose rows a user may
// register or change is checked row by row.
const ActionTable kActions("Action", {
    {"", Access::Read, Who::AnyUser, showPage},
    {"Insert", Writes::insertsOnly(), Who::AnyUser, saveAndShow<insertTimeRowAction>},
    {"Update", Writes::stamped("RowStamp", loadTimeRowForm), Who::AnyUser, saveAndShow<updateTimeRowAction>},
    // A delete takes no merge: a row changed since its page was loaded is
    // refused with the row as stored now.
    {"Delete", Writes::stamped("RowStamp"), Who::AnyUser, saveAndShow<deleteTimeRowAction>},
});
}  // namespace

int main(int argc, char** argv) {
    return runCgi(argc, argv, [] { return runActions("Nurv_Logbook", kActions); });
}
