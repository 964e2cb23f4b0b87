// KX_DataBrowser: entry, the request, rights and the dispatch of the Codes,
// and the answer helpers the Codes share.
#include <climits>
#include <cstdio>

#include "Actions.h"
#include "DataBrowser.h"
#include "KX_Global.h"

namespace browser {

// The statement is in the SQL error log (the database layer wrote it); the
// answer names the failure only.
void printSqlError(const Sql&) { protocolErrorOpen(getWord(kRefusalWord)); }

void printRefusal() { protocolErrorOpen(getWord(kRefusalWord)); }

void printError(const std::string& text) { protocolErrorOpen(text); }

namespace {

bool isRealDate(const std::string& text) { return text.size() == 10 && isValidSqlDate(text); }

// Reads the request; false when a number of it does not read (the dates
// are checked by the Codes that use them).
bool readRequest(BrowseRequest& req) {
    FormCheck check;
    req.code = check.integer("Code", kPlainLists, kBasesAtStatus2, Need::Optional).value_or(0);
    // The list masks; -1 (every list) when not sent. Code 4 names a table in Wanted.
    req.changed = check.integer("Changed", -1, INT_MAX, Need::Optional).value_or(-1);
    req.wanted = check.integer("Wanted", -1, INT_MAX, Need::Optional).value_or(-1);
    // Filter keys and codes; -1 is no filter.
    auto key = [&check](const char* field) { return check.integer(field, -1, INT_MAX, Need::Optional).value_or(-1); };
    req.customer = key("Customer");
    req.type = key("Type");
    req.project = key("Project");
    req.phase = key("Phase");
    req.part = key("Part");
    req.status = key("Status");
    req.invoice = key("Invoice");
    req.costType = key("CostType");
    req.baseHdr = key("BaseHdr");
    req.invoiceHdr = key("InvoiceHdr");
    req.activity = key("Activity");
    req.newLine = check.integer("NewLine", 0, 1, Need::Optional).value_or(0);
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
    req.restricted = !canLeadProjects();
    req.administrator = isAdministrator();
    req.userName = user.UserName;
    if (req.restricted) req.member = user.UserName;
    req.lang = languageColumn();
    req.swedish = user.Language == "SE";
    return check.ok();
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
    return req.code == kPlainLists || !(req.changed & bit);
}

// Users of role 3 and above: no invoicing data, only the name columns of
// the user tables. The invoice lists (Codes 8 and 9) are for leaders only,
// which the action table checks.
bool allowed(const BrowseRequest& req) {
    if (!req.restricted) return true;
    switch (req.code) {
    case kPlainLists: case kNarrowedLists:
        return !wantsList(req, 12) && !wantsList(req, 13) && req.baseHdr == -1 && req.invoiceHdr == -1;
    case kReportRows: case kProjectCustomer:
        if (req.baseHdr != -1 || req.invoiceHdr != -1) return false;
        for (int code : req.cols) {
            int table = code % 64, column = code / 64;
            if (table == 12 || table == 13) return false;
            if ((table == 4 || table == 5) && findColumn(table, column) && !isNameColumn(column)) return false;
        }
        return true;
    default: return true;
    }
}

// Answers one Code: the header, the Code's lines or the refusal, the end.
int answer(void (*lines)(const BrowseRequest&), bool checkDates) {
    printProtocolHeader();
    BrowseRequest req;
    if (!readRequest(req)) return answerBadRequest();
    if (!allowed(req)) printRefusal();
    else if (checkDates && !datesValid(req)) printError(label(req, "Felaktigt datum", "Invalid date"));
    else lines(req);
    protocolEnd();
    return 0;
}

int servePlainLists() { return answer(plainLists, true); }
int serveNarrowedLists() { return answer(narrowedLists, true); }
int serveReportRows() { return answer(reportRows, true); }
int serveColumns() { return answer(listColumns, false); }
int serveTables() { return answer(listTables, false); }
int serveHeader() { return answer(printHeader, false); }
int serveProjectCustomer() { return answer(projectCustomer, false); }
int serveInvoicesAtStatus6() { return answer(invoicesAtStatus6, false); }
int serveBasesAtStatus2() { return answer(basesAtStatus2, false); }

// A Code refused or not served: the refusal in the protocol.
int refuseCode() {
    printRefusal();
    protocolEnd();
    return 0;
}

}  // namespace

// Every Code only reads, in the line protocol; the invoice lists need a
// leader.
const ActionTable kActions("Code", {
    {codeText(kPlainLists), Access::Read, Who::AnyUser, servePlainLists},
    {codeText(kNarrowedLists), Access::Read, Who::AnyUser, serveNarrowedLists},
    {codeText(kReportRows), Access::Read, Who::AnyUser, serveReportRows},
    {codeText(kColumns), Access::Read, Who::AnyUser, serveColumns},
    {codeText(kTables), Access::Read, Who::AnyUser, serveTables},
    {codeText(kHeader), Access::Read, Who::AnyUser, serveHeader},
    {codeText(kProjectCustomer), Access::Read, Who::AnyUser, serveProjectCustomer},
    {codeText(kInvoicesAtStatus6), Access::Read, Who::Leaders, serveInvoicesAtStatus6},
    {codeText(kBasesAtStatus2), Access::Read, Who::Leaders, serveBasesAtStatus2},
}, Answer::Protocol, Refusal{refuseCode});

}  // namespace browser

int main(int argc, char** argv) {
    return runCgi(argc, argv, [] {
        RequestOptions o;
        o.cookieFromForm = true;
        o.ownHeader = true;
        return runActions("KX_BillingList", browser::kActions, o);
    });
}
