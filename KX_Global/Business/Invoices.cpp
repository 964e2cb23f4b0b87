// Invoice documents: tables by kind, header and line loaders, the account
// grid, the number series and the status rules (see Invoices.h).
#include "Invoices.h"

#include <cmath>

#include "Db.h"

DocKind kindOfStatus(int invoiceStatus) { return invoiceStatus < kStatusInvoiceNew ? DocKind::Base : DocKind::Invoice; }

DocTables tablesOf(DocKind kind) {
    if (kind == DocKind::Base)
        return {SqlIdent{"KX_BillingBase_Header"}, SqlIdent{"KX_BillingBase_Line"}, SqlIdent{"InvoiceBaseNumber"}};
    return {SqlIdent{"KX_Billing_Header"}, SqlIdent{"KX_Billing_Line"}, SqlIdent{"InvoiceNumber"}};
}

namespace {
std::string dateColumn(const DbRow& r, int column) { return r.text(column, 10); }
}  // namespace

namespace {

// The header columns joined with the customer, up to and including "WHERE ".
Sql headerSelect(DocKind kind) {
    DocTables t = tablesOf(kind);
    // The base's taker and the invoice's journal share one column of the answer.
    Sql extra, paid, paidOn;
    extra.appendTrusted(kind == DocKind::Base ? "h.InvoiceNumber" : "h.JournalNumber");
    paid.appendTrusted(kind == DocKind::Base ? "0" : "h.PaymentTotal");
    paidOn.appendTrusted(kind == DocKind::Base ? "NULL" : "TO_CHAR(h.PaymentDate, 'YYYY-MM-DD')");
    return sqlf("SELECT h.?, h.NumberPrefix, h.CustomerID, c.Company, h.ProjectID, TO_CHAR(h.RegDate, 'YYYY-MM-DD'), "
                "h.CreatedBy, h.InvoiceStatus, h.PriceType, h.ListFormat, h.PaymentTerms, "
                "TO_CHAR(h.LastPaymentDate, 'YYYY-MM-DD'), h.DeliveryTerms, h.ShipVia, h.VATPercent, "
                "h.OverdueInterest, h.YourReference, h.OurReference, h.YourOrderNumber, h.Address, h.Zipcode, "
                "h.City, h.Country, h.LanguageID, h.CountryGroup, h.Comments, h.InvoiceTotal, ?, ?, ? "
                "FROM ? h LEFT JOIN KX_Customers c ON c.CustomerID = h.CustomerID WHERE ",
                t.number, extra, paid, paidOn, t.header);
}

void readHeader(DocKind kind, const DbRow& row, InvoiceHeader& h) {
    h = InvoiceHeader{};
    h.number = row.integer(1);
    h.NumberPrefix = row.text(2, 14);
    h.CustomerID = row.integer(3);
    h.Company = row.text(4, 99);
    h.ProjectID = row.integer(5);
    h.RegDate = dateColumn(row, 6);
    h.CreatedBy = row.text(7, 15);
    h.InvoiceStatus = row.integer(8);
    h.PriceType = row.integer(9);
    h.ListFormat = row.integer(10);
    h.PaymentTerms = row.integer(11);
    h.LastPaymentDate = dateColumn(row, 12);
    h.DeliveryTerms = row.text(13, 100);
    h.ShipVia = row.text(14, 100);
    h.VATPercent = row.real(15);
    h.OverdueInterest = row.real(16);
    h.YourReference = row.text(17, 100);
    h.OurReference = row.text(18, 100);
    h.YourOrderNumber = row.text(19, 50);
    h.Address = row.text(20, 100);
    h.Zipcode = row.text(21, 50);
    h.City = row.text(22, 50);
    h.Country = row.text(23, 50);
    h.LanguageID = row.text(24, 10);
    h.CountryGroup = row.integer(25);
    h.Comments = row.text(26, 254);
    h.InvoiceTotal = row.real(27);
    if (kind == DocKind::Base) {
        h.InvoiceNumber = row.integer(28);
    } else {
        h.JournalNumber = row.integer(28);
        h.journalSet = !row.isNull(28);
        h.InvoiceNumber = h.number;
    }
    h.PaymentTotal = row.real(29);
    h.PaymentDate = dateColumn(row, 30);
}

// The line columns (the document number last), up to and including "WHERE ".
Sql lineSelect(DocKind kind) {
    DocTables t = tablesOf(kind);
    return sqlf("SELECT LineID, LinePos, LineType, ProjectID, PhaseID, PartID, UserName, VATcode, ResultUnit, Conto, "
                "Txt, Comments, Amount, Price, InvoiceStatus, ? FROM ? WHERE ",
                t.number, t.line);
}

void readLine(const DbRow& row, InvoiceLine& l) {
    l.LineID = row.integer(1);
    l.LinePos = row.integer(2);
    l.LineType = row.integer(3);
    l.ProjectID = row.integer(4);
    l.PhaseID = row.integer(5);
    l.PartID = row.integer(6);
    l.UserName = row.text(7, 15);
    l.VATcode = row.integer(8);
    l.ResultUnit = row.text(9, 8);
    l.Conto = row.text(10, 14);
    l.Txt = row.text(11, 63);
    l.Comments = row.text(12, 255);
    l.Amount = row.real(13);
    l.Price = row.real(14);
    l.InvoiceStatus = row.integer(15);
}

}  // namespace

DbResult loadInvoiceHeader(DocKind kind, int number, bool forUpdate, InvoiceHeader& h) {
    DocTables t = tablesOf(kind);
    Sql q = headerSelect(kind);
    q.append("h.? = ?", t.number, number);
    if (forUpdate) q.append(" FOR UPDATE OF h");
    bool found = false;
    DbResult r = dbQuery(q, [&](const DbRow& row) {
        if (found) return;
        found = true;
        readHeader(kind, row, h);
    });
    if (r.done() && !found) return DbOutcome::NoRow;
    return r;
}

DbResult loadInvoiceLines(DocKind kind, int number, std::vector<InvoiceLine>& lines) {
    DocTables t = tablesOf(kind);
    Sql q = lineSelect(kind);
    q.append("? = ? ORDER BY LinePos, LineID", t.number, number);
    lines.clear();
    return dbQuery(q, [&](const DbRow& row) { readLine(row, lines.emplace_back()); });
}

DbResult loadJournalInvoices(int journalNumber, std::vector<JournalInvoice>& invoices) {
    invoices.clear();
    Sql q = headerSelect(DocKind::Invoice);
    q.append("h.JournalNumber = ? ORDER BY h.InvoiceNumber", journalNumber);
    DbResult r = dbQuery(q, [&](const DbRow& row) { readHeader(DocKind::Invoice, row, invoices.emplace_back().header); });
    if (!r.done() || invoices.empty()) return r;
    Sql lines = lineSelect(DocKind::Invoice);
    lines.append("InvoiceStatus = ? AND InvoiceNumber IN (SELECT InvoiceNumber FROM KX_Billing_Header "
                 "WHERE JournalNumber = ?) ORDER BY InvoiceNumber, LinePos, LineID",
                 static_cast<int>(kStatusJournal), journalNumber);
    size_t at = 0;
    return dbQuery(lines, [&](const DbRow& row) {
        int number = row.integer(16);
        while (at < invoices.size() && invoices[at].header.number < number) ++at;
        if (at < invoices.size() && invoices[at].header.number == number) readLine(row, invoices[at].lines.emplace_back());
    });
}

const std::string& AccountGrid::at(int countryGroup, int row) const {
    static const std::string none;
    if (countryGroup < kCountryDomestic || countryGroup > kCountryOutsideEu || row < kAccountTime ||
        row > kAccountVatReversed)
        return none;
    return conto[countryGroup][row];
}

DbResult loadAccountGrid(AccountGrid& grid) {
    grid = AccountGrid{};
    Sql q;
    q.appendTrusted("SELECT InsideSE, InsideEU, OutsideEU FROM KX_ContoNumbers ORDER BY ContoID");
    int row = 0;
    return dbQuery(q, [&](const DbRow& rec) {
        if (row > 6) return;
        for (int g = 0; g < 3; ++g) grid.conto[g][row] = rec.text(g + 1, 8);
        ++row;
    });
}

DbResult takeNextNumber(NumberSeries series, TakenNumber& taken) {
    SqlIdent counter{"LastBaseNumber"}, prefix{"BasePrefix"};
    if (series == NumberSeries::Invoice) counter = SqlIdent{"LastInvoiceNumber"}, prefix = SqlIdent{"InvoicePrefix"};
    if (series == NumberSeries::Journal) counter = SqlIdent{"LastJournalNumber"}, prefix = SqlIdent{"JournalPrefix"};
    // The update's row lock keeps a second request waiting until this
    // transaction ends; it then counts on from the committed value.
    Sql q = sqlf("UPDATE KX_BillingInfo SET ? = COALESCE(?, 0) + 1 RETURNING ?, ?, PaymentTerms, VATPercent, "
                 "DeliveryTerms, ShipVia, OverdueInterest",
                 counter, counter, counter, prefix);
    if (!dbInTransaction()) return DbOutcome::Failed;
    bool found = false;
    DbResult r = dbQuery(q, [&](const DbRow& row) {
        if (found) return;
        found = true;
        taken.number = row.integer(1);
        taken.prefix = row.text(2, 14);
        taken.PaymentTerms = row.integer(3);
        taken.VATPercent = row.real(4);
        taken.DeliveryTerms = row.text(5, 100);
        taken.ShipVia = row.text(6, 100);
        taken.OverdueInterest = row.real(7);
    });
    if (r.done() && !found) return DbOutcome::Failed;
    return r;
}

bool mayEditDocument(int storedStatus) {
    return storedStatus == kStatusBaseNew || storedStatus == kStatusInvoiceNew ||
           storedStatus == kStatusInvoiceApproved;
}

bool mayMoveStatus(int storedStatus, int newStatus, int baseInvoiceNumber) {
    switch (storedStatus) {
    case kStatusBaseNew: return newStatus == kStatusBaseApproved;
    case kStatusBaseApproved: return newStatus == kStatusBaseNew && baseInvoiceNumber == 0;
    case kStatusInvoiceNew: return newStatus == kStatusInvoiceApproved;
    case kStatusInvoiceApproved: return newStatus == kStatusInvoiceNew;
    default: return false;
    }
}

bool mayBook(int storedStatus) { return storedStatus == kStatusInvoiceApproved; }

bool mayJournal(const InvoiceHeader& invoice) {
    return invoice.InvoiceStatus == kStatusBooked && !invoice.journalSet;
}

bool mayAnnulBase(const InvoiceHeader& base) {
    return (base.InvoiceStatus == kStatusBaseNew || base.InvoiceStatus == kStatusBaseApproved) &&
           base.InvoiceNumber == 0;
}

bool mayAnnulInvoice(const InvoiceHeader& invoice) {
    int s = invoice.InvoiceStatus;
    bool annulled = invoice.journalSet && invoice.JournalNumber == -1;
    return (s == kStatusInvoiceNew || s == kStatusInvoiceApproved || s == kStatusBooked) && !annulled;
}

bool mayInvoiceBase(const InvoiceHeader& base) {
    return base.InvoiceStatus == kStatusBaseApproved && base.InvoiceNumber == 0;
}

// --- amounts ------------------------------------------------------------------

bool lineWithinLimits(double amount, double price) {
    return std::isfinite(amount) && std::isfinite(price) && std::fabs(amount) <= kMaxLineAmount &&
           std::fabs(price) <= kMaxLineValue && std::fabs(amount * price) <= kMaxLineValue;
}

bool storedLineWithinLimits(const InvoiceLine& l) {
    if (isNetLine(l.LineType)) return lineWithinLimits(l.Amount, l.Price);
    return std::isfinite(l.Amount) && std::isfinite(l.Price) && std::fabs(l.Amount * l.Price) <= kMaxDocumentValue;
}

// Values beyond the limits (rows written before they were checked) are held
// at the largest the sums still count exactly.
std::int64_t roundHalfAway(double value) {
    constexpr double kLargest = 1e15;
    if (!(value == value)) return 0;
    if (value > kLargest) value = kLargest;
    if (value < -kLargest) value = -kLargest;
    return std::llround(value);
}

std::int64_t lineCents(double amount, double price) {
    if (!std::isfinite(amount) || !std::isfinite(price)) return 0;
    double priceCents = static_cast<double>(roundHalfAway(price * 100));
    return roundHalfAway(amount * priceCents);
}

bool isNetLine(int lineType) {
    return lineType == kLineTime || lineType == kLineArticle || lineType == kLineInstalment;
}

bool isValueLine(int lineType) {
    return isNetLine(lineType) || lineType == kLineVat || lineType == kLineRounding || lineType == kLineVatReversed;
}

bool isClosingLine(int lineType) {
    return lineType == kLineSum || lineType == kLineVat || lineType == kLineRounding || lineType == kLineTotal ||
           lineType == kLineVatReversed;
}

DocumentAmounts documentAmounts(const std::vector<InvoiceLine>& lines, double vatPercent, int countryGroup) {
    DocumentAmounts a;
    for (const InvoiceLine& l : lines)
        if (isNetLine(l.LineType)) a.net += lineCents(l.Amount, l.Price);
    a.vat = roundHalfAway(static_cast<double>(a.net) * vatPercent / 100);
    a.reversedVat = countryGroup == kCountryWithinEu ? -a.vat : 0;
    // Net and VAT to whole units, halves away from zero.
    std::int64_t s = a.net + a.vat + a.reversedVat;
    std::int64_t units = s / 100, rest = s % 100;
    if (rest >= 50) ++units;
    if (rest <= -50) --units;
    a.rounding = units * 100 - s;
    a.total = units * 100;
    return a;
}

std::int64_t closingValue(const DocumentAmounts& a, int lineType) {
    switch (lineType) {
    case kLineVat: return a.vat;
    case kLineVatReversed: return a.reversedVat;
    case kLineRounding: return a.rounding;
    case kLineTotal: return a.total;
    default: return 0;
    }
}

std::int64_t valueLinesTotal(const std::vector<InvoiceLine>& lines) {
    std::int64_t total = 0;
    for (const InvoiceLine& l : lines)
        if (isValueLine(l.LineType)) total += lineCents(l.Amount, l.Price);
    return total;
}
