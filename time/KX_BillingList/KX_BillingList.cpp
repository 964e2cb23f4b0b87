// KX_BillingList: entry and dispatch of the invoice lists and the export.
#include <cmath>

#include "BillingList.h"

std::int64_t toMicros(double value) { return std::llround(value * 1e6); }

std::int64_t microsToCents(std::int64_t micros) {
    std::int64_t whole = micros / 10000, rest = micros % 10000;
    if (rest >= 5000) ++whole;
    if (rest <= -5000) --whole;
    return whole;
}

std::string formatCents(std::int64_t cents) { return formatThousands(static_cast<double>(cents) / 100.0); }

namespace {

int billingListDispatch() {
    ListRequest r;
    getFormInteger("ListType", r.listType, 0);
    getFormInteger("FromJournal", r.fromJournal, 0);
    getFormInteger("ToJournal", r.toJournal, 0);
    getFormInteger("FromInvoice", r.fromInvoice, 0);
    getFormInteger("ToInvoice", r.toInvoice, 0);
    getFormInteger("Summarized", r.summarized, 0);
    getFormString("FromConto", r.fromConto, 30);
    getFormString("ToConto", r.toConto, 30);
    getFormString("ResultUnit", r.resultUnit, 8);
    getFormString("ResultName", r.resultName, 100);
    getFormString("PayDate", r.payDate, 30);
    if (r.resultUnit.empty()) r.resultUnit = "-1";
    fillCurrentDate(r.today);

    bool known = (r.listType >= 0 && r.listType <= 5) || r.listType == 9 || r.listType == 10;
    if (!known) return 0;
    if (!canLeadProjects()) {
        printListHead();
        printRefusal();
        outWrite("</body>\n</html>\n");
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
