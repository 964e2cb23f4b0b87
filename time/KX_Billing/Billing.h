// KX_Billing: the back end of invoicing. The state of one request and the
// steps its units share: the entry and dispatch (KX_Billing.cpp), the line
// protocol (Protocol.cpp), invoice bases (BaseBuild.cpp), invoices, booking,
// journal and annulment (Documents.cpp) and the pages (BillingPage.cpp).
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "FormFaults.h"
#include "KX_Global.h"

// Program words.
enum BillingWord : unsigned {
    kWordProject = 3,
    kWordCustomer = 4,
    kWordDate = 5,
    kWordNumber = 6,
    kWordPhase = 8,
    kWordPart = 9,
    kWordToDate = 10,
    kWordArticles = 13,
    kWordComment = 18,
    kWordPriceType = 19,
    kWordCountryGroup = 20,
    kWordResultUnit = 21,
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
    kWordNoDocument = 70,
    kWordNoPrevious = 72,
    kWordNoNext = 73,
    kWordOfCustomer = 74,
    kWordPrice = 60,
    kWordHours = 61,
    kWordAmount = 62,
    kWordAccount = 95,
    kWordText = 99,
    kWordValue = 103,
    kWordInvoicedSoFar = 112,
    kWordNothingToInvoice = 113,
    kWordBadDate = 114,
    kWordGridLine = 115,
    kWordAlreadyInvoiced = 116,
    kWordOpenTimeChanged = 117,
    kWordShown = 118,
    kWordOpenNow = 119,
};

// The labels of the fields of the writes.
extern const FieldLabels kBillingLabels;

// The request Codes.
enum BillingCode : int {
    kCodePage = 0,
    kCodeBuildBase = 1,
    kCodeDumpLines = 2,
    kCodeDocument = 3,
    kCodePayment = 4,
    kCodeSaveLines = 5,
    kCodeStatus = 6,
    kCodeStatusAndShow = 7,
    kCodeInvoiceFromBases = 8,
    kCodeSaveHeader = 9,
    kCodeBaseWord = 10,
    kCodeBook = 11,
    kCodeLast = 12,      // navigation: the last document
    kCodeNumbered = 13,  // the document of InvoiceNumber
    kCodeFirst = 14,
    kCodePrevious = 15,
    kCodeNext = 16,
    kCodeLastToo = 17,   // answered as kCodeLast
    kCodeJournal = 18,
    kCodeAnnulBase = 19,
    kCodeAnnulInvoice = 20,
    kCodeNothing = 21,   // answers nothing
    kCodeWriteOff = 22,
};

struct BillingRequest {
    // Request fields the pages show (writes read theirs strictly).
    int code = 0;
    int newCode = 0;
    int isApplet = 0;
    int project = 0;
    int invoiceNumber = 0;
    int invoiceStatus = 0;
    int columnCount = 0;
    int rowCount = 0;
    int allCustomers = 0;
    int preview = 0;
    int projectGroup = 0;
    int customer = 0;
    int priceType = 0;
    int countryGroup = 0;
    std::string company;
    std::string templateName;
    std::string toDate;  // "YYYY-MM-DD", today when posted empty; as posted on a bad date
    std::string projectTitle;

    // Per request.
    bool protocol = false;   // the answer is protocol lines
    bool refused = false;    // the rights refused the request: nothing read or written
    bool failed = false;     // a write was refused or failed: nothing of it was stored
    bool keepInput = false;  // the page shows the posted values of the refused write
    // The write was refused because its form's row changed since it was
    // read: its form carries the row's stamp now, not the posted one.
    bool stale = false;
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
// protocol answers), else the page's error text. Each marks the request as
// failed. A failed statement was written to the SQL log by the database
// layer; the user sees the failure word, never the statement.
void reportFailure(BillingRequest& req);
void reportRefusal(BillingRequest& req, unsigned word = kRefusalWord);
// "No document found": the request names a document that does not exist.
void reportNotFound(BillingRequest& req);
// The faults of a request's fields (a bad date as the date word).
void reportFaults(BillingRequest& req, const FormCheck& check);
// Runs a write; a failure (and, with mustChange, a statement that changed no
// row) is reported. True when it succeeded.
bool execReported(BillingRequest& req, const Sql& statement, bool mustChange = false);
// Reads the current document's header (kind by the posted status); false
// after reporting (not found, or a failure).
bool readCurrentHeader(BillingRequest& req);
// Reads and locks a document's header for a write; false after reporting.
bool lockHeader(BillingRequest& req, DocKind kind, int number, InvoiceHeader& header);
// The request's customer (req.customer) as the document's addressee, with
// its Department as YourReference when withDepartment; false after reporting
// (also when the customer is missing).
bool readDocumentCustomer(BillingRequest& req, InvoiceHeader& d, bool withDepartment);
// The grid of a document's lines as its edit page hands it to the script:
// the stamp of the lines as stored (one digest of them all) and the values
// the grid lets its user change, named by each line's LineID. A grid save
// made from an older load is merged per line and column.
inline constexpr const char* kLinesStampField = "LinesStamp";
[[nodiscard]] DbResult loadLinesForm(DocKind kind, int number, StampedForm& form);
// Reports the refusal of a save against a document changed since it was read.
void reportChanged(BillingRequest& req);
// The header form of a document and the payment form of an invoice: each
// stamp a digest of the columns its form sets (so that a save of the lines,
// which sums into the header, refuses neither) and the values the form
// shows. NoRow when there is no such document. The Posted loaders read the
// document from the request's fields, for the action rows.
[[nodiscard]] DbResult loadHeaderForm(DocKind kind, int number, StampedForm& form);
[[nodiscard]] DbResult loadPaymentForm(int number, StampedForm& form);
DbResult loadPostedHeaderForm(StampedForm& now);
DbResult loadPostedPaymentForm(StampedForm& now);
inline constexpr const char* kHeaderStampField = "HeaderStamp";
inline constexpr const char* kPaymentStampField = "PaymentStamp";
// The open time a write-off takes: the project's open debitable time rows
// and open extras up to a date, as one stamp of those rows and the totals
// the page shows. The parts page carries both (the stamp in OpenStamp, the
// totals as shown beside it); a write-off against other rows is refused.
struct OpenTime {
    RowStamp stamp;
    int minutes = 0;
    double value = 0;
};
inline constexpr const char* kOpenStampField = "OpenStamp";
DbResult loadOpenTime(int project, const std::string& toDate, OpenTime& open);
// The hidden fields of the parts page's form: the stamp and the totals shown.
void printOpenTimeFields(const OpenTime& open);
// The kind that the posted status chooses.
DocKind postedKind(const BillingRequest& req);
// Month name n (1 to 12) of the Nurv_Months words.
const std::string& monthName(const BillingRequest& req, int month);

// Strict readers of the writes' fields.
// The document a write names: InvoiceNumber, and with withStatus the posted
// InvoiceStatus that chooses its kind. Sets req.invoiceNumber/invoiceStatus.
bool readDocumentKey(FormCheck& check, BillingRequest& req, bool withStatus);
// A list of positive numbers sent under one name, each once.
std::vector<int> readNumberList(FormCheck& check, std::string_view field);
// The project and its phase/part pairs of a base or a write-off, checked
// against the project's structure, and ToDate (today when not sent).
struct PartSelection {
    int project = 0;
    std::vector<std::pair<int, int>> pairs;
};
std::optional<PartSelection> readPartSelection(FormCheck& check, BillingRequest& req);
// Cuts a text to n characters, the last three of them "...".
std::string cutWithDots(std::string text, size_t n);

// A floating-point value as a statement stores it (to 15 digits).
double storedReal(double value);
// Writes of several lines: one INSERT per batch, every column given.
bool insertLines(BillingRequest& req, DocKind kind, int number, const std::vector<InvoiceLine>& lines);
// The closing lines of an invoice computed again from its lines (missing
// ones added), and InvoiceTotal (and the invoice's VAT) as the sum of the
// value lines; for a base the total only. Inside the caller's transaction.
bool recomputeDocument(BillingRequest& req, DocKind kind, int number);
// Closing lines of a new document from position start + 2000.
void addClosingLines(BillingRequest& req, const InvoiceHeader& doc, int start, int status);
// Status on header, lines, time and extras rows of the documents.
bool setDocumentStatus(BillingRequest& req, DocKind kind, const std::vector<int>& numbers, int status);
// Inserts a header with the document's values (RegDate today, LastPaymentDate
// today plus PaymentTerms, empty Comments, InvoiceTotal the document's, the
// other amounts 0).
bool insertHeader(BillingRequest& req, DocKind kind, const InvoiceHeader& doc);

// Protocol operations.
void sendInvoiceLines(BillingRequest& req);  // code 2 and navigation
// Navigation: the document asked for, then its lines.
void navigateLast(BillingRequest& req);      // codes 12 and 17
void navigateNumbered(BillingRequest& req);  // code 13
void navigateFirst(BillingRequest& req);     // code 14
void navigatePrevious(BillingRequest& req);  // code 15
void navigateNext(BillingRequest& req);      // code 16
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
