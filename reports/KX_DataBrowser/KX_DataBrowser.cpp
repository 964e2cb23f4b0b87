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

// Whether a Code reads the dates of the chosen periods.
enum class Dates { Checked, Unchecked };

// Answers one Code: the header, the Code's lines or the refusal, the end.
// The row of the Code names its lines, its dates and what members may ask
// of it (nothing unless the row says).
template <void (*lines)(const BrowseRequest&), Dates dates, MembersMay members = MembersMay::Nothing>
int serve() {
    printProtocolHeader();
    BrowseRequest req;
    if (!readRequest(req)) return answerBadRequest();
    if (!membersMay(members, req)) printRefusal();
    else if (dates == Dates::Checked && !datesValid(req)) printError(label(req, "Felaktigt datum", "Invalid date"));
    else lines(req);
    protocolEnd();
    return 0;
}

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
    {codeText(kPlainLists), Access::Read, Who::AnyUser,
     serve<plainLists, Dates::Checked, MembersMay::ListsWithoutInvoicing>},
    {codeText(kNarrowedLists), Access::Read, Who::AnyUser,
     serve<narrowedLists, Dates::Checked, MembersMay::ListsWithoutInvoicing>},
    {codeText(kReportRows), Access::Read, Who::AnyUser,
     serve<reportRows, Dates::Checked, MembersMay::RowsWithoutInvoicing>},
    {codeText(kColumns), Access::Read, Who::AnyUser, serve<listColumns, Dates::Unchecked, MembersMay::Everything>},
    {codeText(kTables), Access::Read, Who::AnyUser, serve<listTables, Dates::Unchecked, MembersMay::Everything>},
    {codeText(kHeader), Access::Read, Who::AnyUser, serve<printHeader, Dates::Unchecked, MembersMay::Everything>},
    {codeText(kProjectCustomer), Access::Read, Who::AnyUser,
     serve<projectCustomer, Dates::Unchecked, MembersMay::RowsWithoutInvoicing>},
    {codeText(kInvoicesAtStatus6), Access::Read, Who::Leaders, serve<invoicesAtStatus6, Dates::Unchecked>},
    {codeText(kBasesAtStatus2), Access::Read, Who::Leaders, serve<basesAtStatus2, Dates::Unchecked>},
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
