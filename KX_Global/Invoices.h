// Invoice documents shared by the invoicing programs: the two kinds (invoice
// base and invoice) with their tables, the header and line records and their
// loaders, the account grid, the number series and the status rules that
// decide what may be done with a stored document.
#pragma once
#include <string>
#include <vector>

#include "Sql.h"

// Status codes of headers and lines.
enum InvoiceStatusCode : int {
    kStatusOpen = 0,        // time and extras not on a document
    kStatusBaseNew = 1,
    kStatusBaseApproved = 2,
    kStatusInvoiceNew = 3,
    kStatusInvoiceApproved = 4,
    kStatusBooked = 5,      // also an annulled invoice
    kStatusJournal = 6,
    kStatusWrittenOff = 7,  // time and extras only
};

// Line types.
enum InvoiceLineType : int {
    kLineProject = 1,
    kLinePhase = 2,
    kLinePart = 3,
    kLineTime = 4,
    kLineArticle = 5,
    kLineInstalment = 6,
    kLinePartSum = 7,
    kLinePhaseSum = 8,
    kLineProjectSum = 9,
    kLineSum = 10,
    kLineVat = 11,
    kLineRounding = 12,
    kLineTotal = 13,
    kLineVatReversed = 14,
    kLineArticleHeading = 15,
};

enum class DocKind { Base, Invoice };

// Status below 3: a base; else an invoice.
DocKind kindOfStatus(int invoiceStatus);

// The tables and number column of a kind.
struct DocTables {
    SqlIdent header, line, number;
};
DocTables tablesOf(DocKind kind);

struct InvoiceHeader {
    int number = 0;
    std::string NumberPrefix;  // up to 14
    int CustomerID = 0;
    std::string Company;       // of the customer
    int ProjectID = 0;
    std::string RegDate;       // "YYYY-MM-DD" or ""
    std::string CreatedBy;
    int InvoiceStatus = 0;
    int PriceType = 0;
    int ListFormat = 0;
    int PaymentTerms = 0;
    std::string LastPaymentDate;
    std::string DeliveryTerms, ShipVia;
    double VATPercent = 0, OverdueInterest = 0;
    std::string YourReference, OurReference, YourOrderNumber;
    std::string Address, Zipcode, City, Country;
    std::string LanguageID;
    int CountryGroup = 0;
    std::string Comments;
    double InvoiceTotal = 0;
    // Base: the invoice that took it (0 also for NULL, -1 annulled).
    // Invoice: the journal (0 for NULL, -1 annulled); journalSet tells NULL apart.
    int InvoiceNumber = 0;
    int JournalNumber = 0;
    bool journalSet = false;
    double PaymentTotal = 0;
    std::string PaymentDate;
};

struct InvoiceLine {
    int LineID = 0;
    int LinePos = 0;
    int LineType = 0;
    int ProjectID = -1, PhaseID = -1, PartID = -1;
    std::string UserName;    // up to 15
    std::string Conto;       // up to 14
    std::string Txt;         // up to 63
    std::string Comments;    // up to 255
    double Amount = 0, Price = 0;
    int InvoiceStatus = 0;
    int VATcode = 0;
    std::string ResultUnit;  // up to 8
    int ArtID = 0;           // of an extra while a base is built
};

// Reads the header of one document joined with its customer. forUpdate
// locks the header row until the transaction ends. 0 read, 1 no such
// document, -1 failure; failedStatement receives the statement on -1 and 1.
int loadInvoiceHeader(DocKind kind, int number, bool forUpdate, InvoiceHeader& header, std::string& failedStatement);
// The document's lines in LinePos order (LineID breaks ties). 0 or -1.
int loadInvoiceLines(DocKind kind, int number, std::vector<InvoiceLine>& lines, std::string& failedStatement);

// Accounts of KX_ContoNumbers: rows 0 to 6 (time, articles, instalments,
// VAT, rounding, receivable, reversed VAT) by country group 0 to 2.
enum AccountRow : int {
    kAccountTime = 0,
    kAccountArticles = 1,
    kAccountInstalment = 2,
    kAccountVat = 3,
    kAccountRounding = 4,
    kAccountReceivable = 5,
    kAccountVatReversed = 6,
};
struct AccountGrid {
    std::string conto[3][7];  // up to 8 characters each
    // "" for a group or row outside the grid.
    const std::string& at(int countryGroup, int row) const;
};
int loadAccountGrid(AccountGrid& grid, std::string& failedStatement);

// The number series of KX_BillingInfo.
enum class NumberSeries { Base, Invoice, Journal };
struct TakenNumber {
    int number = 0;
    std::string prefix;  // up to 14
    int PaymentTerms = 0;
    double VATPercent = 0, OverdueInterest = 0;
    std::string DeliveryTerms, ShipVia;
};
// Raises the series' counter by one and reads it with the defaults, in one
// statement whose row lock lasts until the caller's transaction ends, so two
// requests never take the same number. Must run inside a transaction.
// 0 done, -1 failure (also outside a transaction or without the row).
int takeNextNumber(NumberSeries series, TakenNumber& taken, std::string& failedStatement);

// Status rules: what may be done with a document by its stored values.
// Lines and header may be saved on a new base or a new or approved invoice.
bool mayEditDocument(int storedStatus);
// Status moves of codes 6 and 7: 1->2, 2->1 (not invoiced), 3->4, 4->3.
bool mayMoveStatus(int storedStatus, int newStatus, int baseInvoiceNumber);
// Only an approved invoice is booked.
bool mayBook(int storedStatus);
// A booked invoice that is not annulled and in no journal.
bool mayJournal(const InvoiceHeader& invoice);
// A base that no invoice holds and that is not annulled.
bool mayAnnulBase(const InvoiceHeader& base);
// An invoice that is new, approved or booked, not annulled.
bool mayAnnulInvoice(const InvoiceHeader& invoice);
// An approved base that no invoice holds and that is not annulled.
bool mayInvoiceBase(const InvoiceHeader& base);
