// What members (role 3 and above) may ask of the data browser's Codes, by
// the rule each Code's row names; a Code whose row opens nothing refuses
// them whatever they ask, and leaders pass every rule.
#include <gtest/gtest.h>

#include "DataBrowser.h"

using namespace browser;

namespace {
constexpr int col(int table, int column) { return table + 64 * column; }

BrowseRequest request(int code, bool restricted) {
    BrowseRequest req;
    req.code = code;
    req.restricted = restricted;
    return req;
}
}  // namespace

TEST(DataBrowserMembers, EachRuleRefusesMembersWhatItCloses) {
    struct Case {
        const char* what;
        MembersMay rule;
        int code;
        void (*shape)(BrowseRequest&);
        bool member;  // whether a member is served
    } cases[] = {
        {"closed, a plain request", MembersMay::Nothing, kColumns, [](BrowseRequest&) {}, false},
        {"closed, a project list", MembersMay::Nothing, kPlainLists, [](BrowseRequest& r) { r.wanted = 1; }, false},
        {"lists, projects", MembersMay::ListsWithoutInvoicing, kPlainLists, [](BrowseRequest& r) { r.wanted = 1; }, true},
        {"lists, every list", MembersMay::ListsWithoutInvoicing, kPlainLists, [](BrowseRequest&) {}, false},
        {"lists, bases", MembersMay::ListsWithoutInvoicing, kNarrowedLists,
         [](BrowseRequest& r) { r.wanted = 1 << 12; r.changed = 0; }, false},
        {"lists, invoices already chosen", MembersMay::ListsWithoutInvoicing, kNarrowedLists,
         [](BrowseRequest& r) { r.wanted = 1 << 13; r.changed = 1 << 13; }, true},
        {"lists, by an invoice", MembersMay::ListsWithoutInvoicing, kNarrowedLists,
         [](BrowseRequest& r) { r.wanted = 1; r.invoiceHdr = 7; }, false},
        {"rows, project and time", MembersMay::RowsWithoutInvoicing, kReportRows,
         [](BrowseRequest& r) { r.cols = {col(0, 0), col(9, 9)}; }, true},
        {"rows, a user's name", MembersMay::RowsWithoutInvoicing, kReportRows,
         [](BrowseRequest& r) { r.cols = {col(5, 24)}; }, true},
        {"rows, a user's other column", MembersMay::RowsWithoutInvoicing, kReportRows,
         [](BrowseRequest& r) { r.cols = {col(4, 22)}; }, false},
        {"rows, an invoice column", MembersMay::RowsWithoutInvoicing, kReportRows,
         [](BrowseRequest& r) { r.cols = {col(0, 0), col(13, 22)}; }, false},
        {"rows, by a base", MembersMay::RowsWithoutInvoicing, kProjectCustomer,
         [](BrowseRequest& r) { r.baseHdr = 3; }, false},
        {"dictionary", MembersMay::Everything, kColumns, [](BrowseRequest& r) { r.wanted = 1 << 13; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BrowseRequest member = request(c.code, true), leader = request(c.code, false);
        c.shape(member);
        c.shape(leader);
        EXPECT_EQ(membersMay(c.rule, member), c.member);
        EXPECT_TRUE(membersMay(c.rule, leader));
    }
}
