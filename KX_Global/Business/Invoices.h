// Invoice documents shared by the invoicing programs: the two kinds (invoice
// base and invoice) with their tables, the header and line records and their
// loaders, the account grid, the number series and the status rules that
// decide what may be done with a stored document.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "Db.h"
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

// A customer's CountryGroup.
enum CountryGroup : int {
    kCountryDomestic = 0,
    kCountryWithinEu = 1,   // VAT reversed
    kCountryOutsideEu = 2,  // no VAT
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

// --- amounts ---------------------------------------------------------------
// Money is counted in whole cents. A line's value is its price taken to
// the cent times its amount, rounded half away from zero; the document's net
// is the sum of its time, article and instalment lines. VAT is the net times
// VATPercent to the cent, reversed VAT (country group 1) its negative, the
// rounding takes net and VAT to whole units, and the amount to pay is their
// sum. The grid of the invoice page computes the same.

// The largest value of one line (in units) and of a payment: any sum of such
// values is counted exactly in cents and printed exactly by the exports.
inline constexpr double kMaxLineValue = 1e9;
inline constexpr double kMaxLineAmount = 1e6;
inline constexpr double kMaxPayment = 1e12;
// The largest amount of a document (its closing lines): still whole cents
// in a double.
inline constexpr double kMaxDocumentValue = 1e13;

// Both finite, the amount and price within their limits and the value too.
bool lineWithinLimits(double amount, double price);
// A stored line the exports can count: a net line within the limits of a
// line, any other line within those of a document.
bool storedLineWithinLimits(const InvoiceLine& line);
std::int64_t roundHalfAway(double value);
std::int64_t lineCents(double amount, double price);
// Lines whose value makes the net (time, articles, instalments).
bool isNetLine(int lineType);
// Lines that carry a value of their own: the net lines, VAT, reversed VAT
// and rounding. The amount to pay (13) is their sum; every other line (the
// headings, subtotals and the sum line) is stored as 0.
bool isValueLine(int lineType);
// The closing lines: sum, VAT, rounding, amount to pay, reversed VAT.
bool isClosingLine(int lineType);

struct DocumentAmounts {
    std::int64_t net = 0, vat = 0, reversedVat = 0, rounding = 0, total = 0;
};
// The amounts of a document computed from its net lines.
DocumentAmounts documentAmounts(const std::vector<InvoiceLine>& lines, double vatPercent, int countryGroup);
// The value a closing line of this type holds (0 for the sum line).
std::int64_t closingValue(const DocumentAmounts& amounts, int lineType);
// The sum of the values of the value lines: a document's InvoiceTotal.
std::int64_t valueLinesTotal(const std::vector<InvoiceLine>& lines);

// Reads the header of one document joined with its customer. forUpdate
// locks the header row until the transaction ends. Done, NoRow (no such
// document) or Failed (logged).
[[nodiscard]] DbResult loadInvoiceHeader(DocKind kind, int number, bool forUpdate, InvoiceHeader& header);
// The document's lines in LinePos order (LineID breaks ties). Done or Failed.
[[nodiscard]] DbResult loadInvoiceLines(DocKind kind, int number, std::vector<InvoiceLine>& lines);

// The invoices of one journal (by JournalNumber) with their lines of status
// 6, ordered by invoice number and LinePos; two statements. Done or Failed.
struct JournalInvoice {
    InvoiceHeader header;
    std::vector<InvoiceLine> lines;
};
[[nodiscard]] DbResult loadJournalInvoices(int journalNumber, std::vector<JournalInvoice>& invoices);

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
// Done or Failed.
[[nodiscard]] DbResult loadAccountGrid(AccountGrid& grid);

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
// Done, or Failed (also outside a transaction or without the row).
[[nodiscard]] DbResult takeNextNumber(NumberSeries series, TakenNumber& taken);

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
