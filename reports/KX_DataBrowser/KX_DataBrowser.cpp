// KX_DataBrowser: entry, the request, rights and the dispatch of the Codes,
// and the answer helpers the Codes share.
#include <cstdio>

#include "DataBrowser.h"
#include "KX_Global.h"

namespace browser {

void printSqlError(const Sql& statement) {
    outWrite("$error$\n");
    outWrite(cp1252("SQL-fel i fråga = "));
    outWrite(protocolField(statement.logText()));
    outWrite("\n");
}

void printRefusal() {
    outWrite("$error$\n");
    outWrite(protocolField(getWord(kRefusalWord)));
    outWrite("\n");
}

void printError(const std::string& text) {
    outWrite("$error$\n");
    outWrite(protocolField(text));
    outWrite("\n");
}

namespace {

bool isRealDate(const std::string& text) { return text.size() == 10 && isValidSqlDate(text); }

void readRequest(BrowseRequest& req) {
    getFormInteger("Code", req.code, 0);
    getFormInteger("Changed", req.changed, -1);
    getFormInteger("Wanted", req.wanted, -1);
    getFormInteger("Customer", req.customer, -1);
    getFormInteger("Type", req.type, -1);
    getFormInteger("Project", req.project, -1);
    getFormInteger("Phase", req.phase, -1);
    getFormInteger("Part", req.part, -1);
    getFormInteger("Status", req.status, -1);
    getFormInteger("Invoice", req.invoice, -1);
    getFormInteger("CostType", req.costType, -1);
    getFormInteger("BaseHdr", req.baseHdr, -1);
    getFormInteger("InvoiceHdr", req.invoiceHdr, -1);
    getFormInteger("Activity", req.activity, -1);
    getFormInteger("NewLine", req.newLine, 0);
    getFormString("Leader", req.leader, 16);
    getFormString("Member", req.member, 16);
    if (req.leader.empty()) req.leader = "-1";
    if (req.member.empty()) req.member = "-1";
    getFormString("PlanFrom", req.planFrom, 16);
    getFormString("PlanTo", req.planTo, 16);
    getFormString("RealFrom", req.realFrom, 16);
    getFormString("RealTo", req.realTo, 16);
    req.planTime = checkFormField("PlanTime") == 0;
    req.realTime = checkFormField("RealTime") == 0;

    std::vector<std::string> cols;
    getFormStringMultiple("Col", cols);
    req.tooManyCols = cols.size() > 32;
    bool has9 = false, has10 = false;
    for (const std::string& c : cols) {
        int code = 0;
        std::sscanf(c.c_str(), "%d", &code);
        req.cols.push_back(code);
        if (code % 64 == 9) has9 = true;
        if (code % 64 == 10) has10 = true;
    }
    req.timeRows = has9 || !has10;
    req.unionRows = has9 && has10;

    const UserRecord& user = sessionUser();
    req.restricted = user.User_Role >= 3;
    req.administrator = user.User_Role == 1;
    req.userName = user.UserName;
    if (req.restricted) req.member = user.UserName;
    req.lang = languageColumn();
    req.swedish = user.Language == "SE";
    req.dialect = dialectOf(dbmsName());
}

// The dates of the chosen periods must be real dates.
bool datesValid(const BrowseRequest& req) {
    if (req.planTime && !(isRealDate(req.planFrom) && isRealDate(req.planTo))) return false;
    if (req.realTime && !(isRealDate(req.realFrom) && isRealDate(req.realTo))) return false;
    return true;
}

bool wantsList(const BrowseRequest& req, int n) {
    int bit = 1 << n;
    if (!(req.wanted & bit)) return false;
    return req.code == 1 || !(req.changed & bit);
}

// Users of role 3 and above: no invoicing data, only the name columns of
// the user tables.
bool allowed(const BrowseRequest& req) {
    if (!req.restricted) return true;
    switch (req.code) {
    case 1: case 2:
        return !wantsList(req, 12) && !wantsList(req, 13) && req.baseHdr == -1 && req.invoiceHdr == -1;
    case 3: case 7:
        if (req.baseHdr != -1 || req.invoiceHdr != -1) return false;
        for (int code : req.cols) {
            int table = code % 64, column = code / 64;
            if (table == 12 || table == 13) return false;
            if ((table == 4 || table == 5) && findColumn(table, column) && !isNameColumn(column)) return false;
        }
        return true;
    case 8: case 9: return false;
    default: return true;
    }
}

int browserMain() {
    printProtocolHeader();
    BrowseRequest req;
    readRequest(req);
    if (!allowed(req)) {
        printRefusal();
    } else if (req.code >= 1 && req.code <= 3 && !datesValid(req)) {
        printError("Felaktigt datum");
    } else {
        switch (req.code) {
        case 1: plainLists(req); break;
        case 2: narrowedLists(req); break;
        case 3: reportRows(req); break;
        case 4: listColumns(req); break;
        case 5: listTables(req); break;
        case 6: printHeader(req); break;
        case 7: projectCustomer(req); break;
        case 8: invoicesAtStatus6(req); break;
        case 9: basesAtStatus2(req); break;
        default: break;
        }
    }
    outWrite("$end$\n");
    return 0;
}

}  // namespace
}  // namespace browser

int main(int argc, char** argv) {
    return runCgi(argc, argv, [] {
        RequestOptions o;
        o.cookieFromForm = true;
        o.ownHeader = true;
        o.lineProtocol = [] { return true; };
        return runRequest("KX_BillingList", readOnlyRequests(), browser::browserMain, o);
    });
}
