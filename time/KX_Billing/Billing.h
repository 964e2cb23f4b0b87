// KX_Billing: the back end of invoicing. The state of one request and the
// steps its units share: the entry and dispatch (KX_Billing.cpp), the line
// protocol (Protocol.cpp), invoice bases (BaseBuild.cpp), invoices, booking,
// journal and annulment (Documents.cpp) and the pages (BillingPage.cpp).
#pragma once
#include <string>
#include <vector>

#include "KX_Global.h"

// Program words.
enum BillingWord : unsigned {
    kWordProject = 3,
    kWordPhase = 8,
    kWordPart = 9,
    kWordArticles = 13,
    kWordBase = 23,
    kWordInvoice = 24,
    kWordAnnulled = 51,
    kWordInstalment = 53,
    kWordInstalmentPart = 54,
    kWordInstalmentRest = 55,
    kWordSum = 56,
    kWordVat = 57,
    kWordRounding = 58,
    kWordTotal = 59,
    kWordBookRefused = 64,
    kWordPriceTypeRefused = 65,
    kWordNotFound = 70,
    kWordNoPrevious = 72,
    kWordNoNext = 73,
    kWordOfCustomer = 74,
    kWordInvoicedSoFar = 112,
};

struct BillingRequest {
    // Request fields.
    int code = 0;
    int newCode = 0;
    int isApplet = 0;
    int project = 0;
    int invoiceNumber = 0;
    int invoiceStatus = 0;
    int statusNew = 0;
    int columnCount = 0;
    int rowCount = 0;
    int allCustomers = 0;
    int preview = 0;
    int projectGroup = 0;
    int customer = 0;
    int priceType = 0;
    int countryGroup = 0;
    int listFormat = 0;
    std::string company;
    std::string templateName;
    std::string toDate;  // "YYYY-MM-DD", today when posted empty
    bool toDateValid = true;
    std::string resultUnit;
    std::string projectTitle;
    std::vector<std::string> phases, parts;  // as posted

    // Per request.
    bool protocol = false;   // the answer is protocol lines
    bool refused = false;    // the rights refused the request: nothing read or written
    std::string errorText;   // for the page's ERROR_MSG
    InvoiceHeader doc;       // the current document
    bool haveDoc = false;
    AccountGrid accounts;
    std::vector<InvoiceLine> lines;  // lines built in memory
    int journalNumber = 0;           // of the last journal operation
    std::string journalPrefix;
    WordList months;                 // Nurv_Months
    DateRecord today;
};

// Errors as the caller expects them: protocol lines for the applet (and for
// protocol answers), else the page's error text.
void reportSqlError(BillingRequest& req, const std::string& statement);
void reportRefusal(BillingRequest& req, unsigned word = kRefusalWord);
// Runs a write; a failure (and, with mustChange, a statement that changed no
// row) is reported. True when it succeeded.
bool execReported(BillingRequest& req, const Sql& statement, bool mustChange = false);
// Reads the current document's header (kind by the posted status); false
// after reporting.
bool readCurrentHeader(BillingRequest& req);
// The request's customer (req.customer) as the document's addressee, with
// its Department as YourReference when withDepartment; false after reporting
// (also when the customer is missing).
bool readDocumentCustomer(BillingRequest& req, InvoiceHeader& d, bool withDepartment);
// The kind that the posted status chooses.
DocKind postedKind(const BillingRequest& req);
// Month name n (1 to 12) of the Nurv_Months words.
const std::string& monthName(const BillingRequest& req, int month);
// The numbers of a posted list; false when one is not a decimal integer.
bool parseNumbers(const std::vector<std::string>& texts, std::vector<int>& numbers);
// Cuts a text to n characters, the last three of them "...".
std::string cutWithDots(std::string text, size_t n);

// Writes of several lines: one INSERT per batch, every column given.
bool insertLines(BillingRequest& req, DocKind kind, int number, const std::vector<InvoiceLine>& lines);
// InvoiceTotal = the sum of Amount x Price over the lines but type 13.
bool updateDocumentTotal(BillingRequest& req, DocKind kind, int number);
// Status on header, lines, time and extras rows of the documents.
bool setDocumentStatus(BillingRequest& req, DocKind kind, const std::vector<int>& numbers, int status);
// Inserts a header with the document's values (RegDate today, LastPaymentDate
// today plus PaymentTerms, empty Comments, totals 0).
bool insertHeader(BillingRequest& req, DocKind kind, const InvoiceHeader& doc);

// Protocol operations.
void sendInvoiceLines(BillingRequest& req);  // code 2 and navigation
void navigateDocuments(BillingRequest& req); // codes 12 to 17
void saveInvoiceLines(BillingRequest& req);  // code 5
void changeStatus(BillingRequest& req);      // codes 6 and 7
void bookInvoice(BillingRequest& req);       // code 11

// Page operations.
void createInvoiceBase(BillingRequest& req);       // code 1
void createInvoiceFromBases(BillingRequest& req);  // code 8
void saveInvoiceHeader(BillingRequest& req);       // code 9
void registerPayment(BillingRequest& req);         // code 4
void journalInvoices(BillingRequest& req);         // code 18
bool annulDocument(BillingRequest& req, DocKind kind);  // codes 19 and 20
void writeOffOpenTime(BillingRequest& req);        // code 22

// Fills the page template.
void printInvoicePage(BillingRequest& req, const std::string& templateName);
