// KX_BillingList: entry and dispatch of the invoice lists and the export.
#include <climits>
#include <optional>

#include "Actions.h"
#include "BillingList.h"

std::string formatCents(std::int64_t cents) { return formatThousands(static_cast<double>(cents) / 100.0); }

namespace {

const FieldLabels kLabels = {
    {"FromJournal", kWordJournal}, {"ToJournal", kWordJournal}, {"FromInvoice", kWordInvoice},
    {"ToInvoice", kWordInvoice},   {"FromConto", kWordAccount}, {"ToConto", kWordAccount},
    {"ResultUnit", kWordResultUnit}, {"ResultName", kWordResultUnit}, {"PayDate", kWordLastPayment},
};

// The criteria of a list; false (with the faults in check) when one is
// malformed or out of range.
bool readListRequest(FormCheck& check, ListRequest& r) {
    auto number = [&check](const char* field, int& out) {
        if (std::optional<int> v = check.integer(field, 0, INT_MAX, Need::Optional)) out = *v;
    };
    number("FromJournal", r.fromJournal);
    number("ToJournal", r.toJournal);
    number("FromInvoice", r.fromInvoice);
    number("ToInvoice", r.toInvoice);
    if (std::optional<int> v = check.integer("Summarized", 0, 1, Need::Optional)) r.summarized = *v;
    auto text = [&check](const char* field, size_t length, std::string& out) {
        if (std::optional<std::string> v = check.text(field, length, Need::Optional)) out = *v;
    };
    text("FromConto", 30, r.fromConto);
    text("ToConto", 30, r.toConto);
    text("ResultUnit", 8, r.resultUnit);
    text("ResultName", 100, r.resultName);
    // The unpaid list tells a bad date itself.
    text("PayDate", 30, r.payDate);
    if (r.resultUnit.empty()) r.resultUnit = "-1";
    return check.ok();
}

void printFaultPage(const FormCheck& check) {
    printListHead();
    printFormFaults(check, kWordListFault, kLabels);
    outWrite("</body>\n</html>\n");
}

// Reads the criteria and prints the list (or writes the export) with them.
template <void (*Print)(const ListRequest&)>
int serveList() {
    ListRequest r;
    fillCurrentDate(r.today);
    FormCheck check;
    if (!readListRequest(check, r)) {
        printFaultPage(check);
        return 0;
    }
    Print(r);
    return 0;
}

// A refused or unknown request: the list page with the refusal alone.
int printRefusedList() {
    printListHead();
    printRefusal();
    outWrite("</body>\n</html>\n");
    return 0;
}

// The ListType values.
enum ListType : int {
    kJournalList = 0,
    kRangeList = 1,
    kContoList = 2,
    kResultUnitList = 3,
    kUnpaidList = 4,
    kCustomerInvoiceList = 5,
    kSieJournalSums = 9,
    kSieJournalLines = 10,
};

// Lists 0 to 5 only read (no type is the journal list); 9 and 10 rewrite
// the site's accounting export file. All of them are the leaders'.
const ActionTable kActions("ListType", {
    {"", Access::Read, Who::Leaders, serveList<printJournalList>},
    {codeText(kJournalList), Access::Read, Who::Leaders, serveList<printJournalList>},
    {codeText(kRangeList), Access::Read, Who::Leaders, serveList<printRangeList>},
    {codeText(kContoList), Access::Read, Who::Leaders, serveList<printContoList>},
    {codeText(kResultUnitList), Access::Read, Who::Leaders, serveList<printResultUnitList>},
    {codeText(kUnpaidList), Access::Read, Who::Leaders, serveList<printUnpaidList>},
    {codeText(kCustomerInvoiceList), Access::Read, Who::Leaders, serveList<printCustomerInvoiceList>},
    {codeText(kSieJournalSums), Writes::noEdit("an export file"), Who::Leaders, serveList<writeSieJournalSums>},
    {codeText(kSieJournalLines), Writes::noEdit("an export file"), Who::Leaders, serveList<writeSieJournalLines>},
}, Refusal{printRefusedList});

int billingListMain() {
    RequestOptions o;
    return runActions("KX_BillingList", kActions, o);
}

}  // namespace

int main(int argc, char** argv) { return runCgi(argc, argv, billingListMain); }
