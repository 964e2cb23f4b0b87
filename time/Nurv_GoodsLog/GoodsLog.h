// Nurv_GoodsLog: the state of one request and the steps its units share.
#pragma once
#include <map>
#include <string>

#include "Html.h"
#include "KX_Global.h"

struct GoodsLogRequest {
    int projectId = 0, phaseId = 0, partId = 0;
    std::string userName;  // the posted UserName: whose extras the list shows ("" all users)
    DateRecord today;
    std::string error;     // a message printed above the page, "" when none
    Html keptForm;  // after a refused save: the sent form as a script object, else empty
    // After a save or delete refused because its extra changed since the page
    // was loaded: the notice and a form repeating it against the current stamp.
    Html stale;
    std::map<int, StampedForm> forms;  // the listed extras' edit forms (stamp and base) by MKey
    // Running values of the row printers.
    int rowCount = 0;
    int lineNo = 1;
    double sum = 0;
};

GoodsLogRequest& goodsLogRequest();

void saveExtraRow();
void deleteExtraRow();

// The edit forms of the extras that where selects, by MKey: the stamp and
// the values the entry form shows of each (RegDate, Deliverer, Article,
// OtherArticle for an article of one's own, Quantity, Unit, Price, and
// Cost, which the list does not show: empty). Failed is logged.
[[nodiscard]] DbResult readExtraForms(const Sql& where, std::map<int, StampedForm>& out);
// The form loader of SaveRow: the extra the request names (MKey).
DbResult loadExtraForm(StampedForm& now);

MarkerTable goodsLogMarkers();
