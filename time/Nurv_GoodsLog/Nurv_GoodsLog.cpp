// Nurv_GoodsLog: articles, expenses and services (extras) registered on one
// project part. A frame set with a top frame naming the part and a bottom
// frame with the entry form and the user's extras on the part; a report page
// lists every extra of the project by phase and part.
#include "GoodsLog.h"

GoodsLogRequest& goodsLogRequest() {
    return requestLocal<GoodsLogRequest>();  // one per request: a worker serves many
}

namespace {
bool isGiven(const char* field) {
    std::string value;
    return getFormString(field, value, 50) == FORM_OK;
}

int goodsLogDispatch() {
    GoodsLogRequest& req = goodsLogRequest();
    getFormInteger("ProjectID", req.projectId, 0);
    getFormInteger("PhaseID", req.phaseId, 0);
    getFormInteger("PartID", req.partId, 0);
    getFormString("UserName", req.userName, 16);
    getCurrentDate(req.today);

    std::string action;
    getFormString("Action", action, 50);
    if (action == "DeleteRow") deleteExtraRow();
    else if (action == "SaveRow") saveExtraRow();

    if (req.projectId == 0 || req.phaseId == 0 || req.partId == 0) {
        outWrite("Error in Target Nurv_GoodsLog: ProjectID,PhaseID or PartID is 0 please report this error.");
        return 0;
    }
    if (!req.error.empty()) setPageNotice("<p class=\"error\">" + htmlQuote(req.error) + "</p>\n");
    const char* file = isGiven("Upper")    ? "Nurv_Article_Top.htm"
                       : isGiven("Downer") ? "Nurv_Article_Bottom.htm"
                       : isGiven("Report") ? "Nurv_Article_Report.htm"
                                           : "Nurv_Article_Frameset.htm";
    fillTemplate(file, goodsLogMarkers());
    return 0;
}

// Without an action the request only shows a page.
const RequestKinds kRequests = {{{"Action", {""}, {"SaveRow", "DeleteRow"}}}};
}  // namespace

int main(int argc, char** argv) {
    return runCgi(argc, argv, [] { return runRequest("Nurv_GoodsLog", kRequests, goodsLogDispatch); });
}
