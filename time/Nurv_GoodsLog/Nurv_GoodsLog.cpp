// Nurv_GoodsLog: articles, expenses and services (extras) registered on one
// project part. A frame set with a top frame naming the part and a bottom
// frame with the entry form and the user's extras on the part; a report page
// lists every extra of the project by phase and part.
#include <climits>

#include "Actions.h"
#include "FormRead.h"
#include "GoodsLog.h"
#include "Html.h"

GoodsLogRequest& goodsLogRequest() {
    return requestLocal<GoodsLogRequest>();  // one per request: a worker serves many
}

namespace {
bool isGiven(const char* field) {
    std::string value;
    return getFormString(field, value, 50) == FORM_OK;
}

// The part the page is about; false when a key does not read or is missing:
// the window is always about one part.
bool readRequest() {
    GoodsLogRequest& req = goodsLogRequest();
    FormCheck check;
    req.projectId = check.integer("ProjectID", 0, INT_MAX, Need::Optional).value_or(0);
    req.phaseId = check.integer("PhaseID", 0, INT_MAX, Need::Optional).value_or(0);
    req.partId = check.integer("PartID", 0, INT_MAX, Need::Optional).value_or(0);
    getFormString("UserName", req.userName, 16);
    getCurrentDate(req.today);
    return check.ok() && req.projectId != 0 && req.phaseId != 0 && req.partId != 0;
}

// The page the request asks for, with the outcome of a change above it.
int printPage() {
    GoodsLogRequest& req = goodsLogRequest();
    Html notice;
    if (!req.error.empty()) notice += htmlf("<p class=\"error\">?</p>\n", req.error);
    notice += req.stale;
    if (!notice.empty()) setPageNotice(notice);
    const char* file = isGiven("Upper")    ? "Nurv_Article_Top.htm"
                       : isGiven("Downer") ? "Nurv_Article_Bottom.htm"
                       : isGiven("Report") ? "Nurv_Article_Report.htm"
                                           : "Nurv_Article_Frameset.htm";
    fillTemplate(file, goodsLogMarkers());
    return 0;
}

int showPage() {
    if (!readRequest()) return answerBadRequest();
    return printPage();
}

int saveRow() {
    if (!readRequest()) return answerBadRequest();
    saveExtraRow();
    return printPage();
}

int deleteRow() {
    if (!readRequest()) return answerBadRequest();
    deleteExtraRow();
    return printPage();
}

// Without an action the request only shows a page. Whose extras a user may
// change is checked row by row.
const ActionTable kActions("Action", {
    {"", Access::Read, Who::AnyUser, showPage},
    {"SaveRow", Writes::stamped("RowStamp", loadExtraForm), Who::AnyUser, saveRow},
    // A delete takes no merge: an extra changed since its page was loaded
    // is refused with the extra as stored now.
    {"DeleteRow", Writes::stamped("RowStamp"), Who::AnyUser, deleteRow},
});
}  // namespace

int main(int argc, char** argv) {
    return runCgi(argc, argv, [] { return runActions("Nurv_GoodsLog", kActions); });
}
