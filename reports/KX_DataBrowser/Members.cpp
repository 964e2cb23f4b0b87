// What users of role 3 and above may ask of the data browser: they report on
// themselves only, read no invoicing data and, of the user tables, only the
// name columns. Each Code's row names its rule; a rule no row names is closed.
#include "DataBrowser.h"

namespace browser {

namespace {

bool wantsList(const BrowseRequest& req, int n) {
    int bit = 1 << n;
    if (!(req.wanted & bit)) return false;
    return req.code == kPlainLists || !(req.changed & bit);
}

bool filtersOnDocuments(const BrowseRequest& req) { return req.baseHdr != -1 || req.invoiceHdr != -1; }

}  // namespace

bool membersMay(MembersMay rule, const BrowseRequest& req) {
    if (!req.restricted) return true;
    switch (rule) {
    case MembersMay::Nothing: return false;
    case MembersMay::ListsWithoutInvoicing:
        return !wantsList(req, 12) && !wantsList(req, 13) && !filtersOnDocuments(req);
    case MembersMay::RowsWithoutInvoicing:
        if (filtersOnDocuments(req)) return false;
        for (int code : req.cols) {
            int table = code % 64, column = code / 64;
            if (table == 12 || table == 13) return false;
            if ((table == 4 || table == 5) && findColumn(table, column) && !isNameColumn(column)) return false;
        }
        return true;
    case MembersMay::Everything: return true;
    }
    return false;
}

}  // namespace browser
