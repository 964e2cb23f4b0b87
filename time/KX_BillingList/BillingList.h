// KX_BillingList: the accounting lists of journalled invoices and the
// accounting export file of one journal.
#pragma once
#include <cstdint>
#include <string>

#include "FormFaults.h"
#include "KX_Global.h"

struct ListRequest {
    int fromJournal = 0, toJournal = 0;
    int fromInvoice = 0, toInvoice = 0;
    int summarized = 0;
    std::string fromConto, toConto;  // up to 30
    std::string resultUnit;          // up to 8, "-1" all
    std::string resultName;          // up to 100
    std::string payDate;             // up to 30
    DateRecord today;
};

// Program words.
enum ListWord : unsigned {
    kWordNoPrint = 1,
    kWordExportDone = 2,
    kWordClose = 3,
    kWordRangeTitle = 4,
    kWordAccount = 5,
    kWordInvoice = 6,
    kWordDate = 7,
    kWordCustomer = 8,
    kWordAmount = 9,
    kWordSubtotal = 10,
    kWordUnitTitle = 11,
    kWordAccountTitle = 12,
    kWordResultUnit = 13,
    kWordText = 14,
    kWordUnpaidTitle = 15,
    kWordPayDateLabel = 16,
    kWordLastPayment = 17,
    kWordRemaining = 18,
    kWordCustomerTitle = 19,
    kWordTotal = 20,
    kWordUnitLabel = 21,
    kWordDownload = 22,
    kWordProject = 23,
    kWordJournal = 24,
    kWordSummaryTitle = 25,
    kWordRunningSum = 26,
    kWordRemainingColumn = 27,
    kWordDebit = 28,
    kWordCredit = 29,
    kWordBadDate = 30,
    kWordNoJournal = 31,
    kWordUnknownJournal = 32,
    kWordNoInvoices = 33,
    kWordListFault = 34,
    kWordExportRefused = 35,
    kWordNoJournals = 36,
};

// Amounts in cents, thousands grouped.
std::string formatCents(std::int64_t cents);

// Lists 0 to 5: each prints its whole page.
void printJournalList(const ListRequest& r);
void printRangeList(const ListRequest& r);
void printContoList(const ListRequest& r);
void printResultUnitList(const ListRequest& r);
void printUnpaidList(const ListRequest& r);
void printCustomerInvoiceList(const ListRequest& r);
// Page frame of the lists.
void printListHead();
void printListFoot();
// A list that could not be read: the failure word (the statement is in the
// SQL log).
void printFailureRow();

// Export forms 9 and 10.
void writeSieJournalSums(const ListRequest& r);
void writeSieJournalLines(const ListRequest& r);
