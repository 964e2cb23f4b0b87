// KX_BillingList: entry and dispatch of the invoice lists and the export.
#include <climits>
#include <optional>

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

int billingListDispatch() {
    ListRequest r;
    fillCurrentDate(r.today);
    FormCheck check;
    std::optional<int> listType = check.integer("ListType", INT_MIN + 1, INT_MAX, Need::Optional);
    if (listType) r.listType = *listType;
    // A list type that is no list answers nothing; a malformed one is a fault.
    bool known = (r.listType >= 0 && r.listType <= 5) || r.listType == 9 || r.listType == 10;
    if (check.ok() && !known) return 0;
    if (!canLeadProjects()) {
        printListHead();
        printRefusal();
        outWrite("</body>\n</html>\n");
        return 0;
    }
    if (!readListRequest(check, r)) {
        printFaultPage(check);
        return 0;
    }
    switch (r.listType) {
    case 0: printJournalList(r); break;
    case 1: printRangeList(r); break;
    case 2: printContoList(r); break;
    case 3: printResultUnitList(r); break;
    case 4: printUnpaidList(r); break;
    case 5: printCustomerInvoiceList(r); break;
    case 9: writeSieJournalSums(r); break;
    case 10: writeSieJournalLines(r); break;
    }
    return 0;
}

// Lists 0 to 5 only read; 9 and 10 rewrite the site's accounting export file.
const RequestKinds kRequests = {{{"ListType", {"", "0", "1", "2", "3", "4", "5"}, {"9", "10"}}}};

int billingListMain() { return runRequest("KX_BillingList", kRequests, billingListDispatch); }

}  // namespace

int main(int argc, char** argv) { return runCgi(argc, argv, billingListMain); }
