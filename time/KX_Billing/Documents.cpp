// Invoices from approved bases (or empty), the header and payment saves,
// journals, annulment of bases and invoices, and writing off open time.
// Each write is one transaction; what it may do is decided by the stored
// status of the documents, read under a row lock.
#include <algorithm>
#include <set>

#include "Billing.h"

namespace {

bool hasDuplicates(const std::vector<int>& numbers) {
    std::set<int> seen(numbers.begin(), numbers.end());
    return seen.size() != numbers.size();
}

InvoiceLine closingLine(int type, int pos, int status, const std::string& comments, const std::string& conto) {
    InvoiceLine l;
    l.LineType = type;
    l.LinePos = pos;
    l.InvoiceStatus = status;
    l.Comments = comments;
    l.Conto = conto;
    return l;
}

// Sum, VAT, reversed VAT (country group 1), rounding and total from
// position start + 2000.
void addClosingLines(BillingRequest& req, const InvoiceHeader& doc, int start, int status) {
    const AccountGrid& a = req.accounts;
    int g = doc.CountryGroup, pos = start + 2000;
    std::string vat = strPrintf("%s %g %%", getWord(kWordVat).c_str(), doc.VATPercent);
    req.lines.push_back(closingLine(kLineSum, pos++, status, getWord(kWordSum), ""));
    req.lines.push_back(closingLine(kLineVat, pos++, status, vat, a.at(g, kAccountVat)));
    if (g == 1) req.lines.push_back(closingLine(kLineVatReversed, pos++, status, vat, a.at(g, kAccountVatReversed)));
    req.lines.push_back(closingLine(kLineRounding, pos++, status, getWord(kWordRounding), a.at(g, kAccountRounding)));
    req.lines.push_back(closingLine(kLineTotal, pos++, status, getWord(kWordTotal), a.at(g, kAccountReceivable)));
}

bool commitReported(BillingRequest& req, DbTransaction& tx) {
    if (tx.commit() == 0) return true;
    reportSqlError(req, "COMMIT");
    return false;
}

// Locks the documents and reads their headers; false (after the refusal or
// error) when one is missing or the rule refuses it.
bool lockDocuments(BillingRequest& req, DocKind kind, const std::vector<int>& numbers,
                   bool (*allowed)(const InvoiceHeader&), std::vector<InvoiceHeader>& headers) {
    for (int n : numbers) {
        InvoiceHeader h;
        std::string failed;
        int r = loadInvoiceHeader(kind, n, true, h, failed);
        if (r < 0) {
            reportSqlError(req, failed);
            return false;
        }
        if (r > 0 || !allowed(h)) {
            reportRefusal(req);
            return false;
        }
        headers.push_back(std::move(h));
    }
    return true;
}

// Lines of invoice `number` copied from the bases: each base's lines follow
// the previous ones; two bases of one project form one project block.
bool copyBaseLines(BillingRequest& req, const std::vector<InvoiceHeader>& bases) {
    int offset = 0;
    int previousProject = 0;
    for (size_t i = 0; i < bases.size(); ++i) {
        std::vector<InvoiceLine> lines;
        std::string failed;
        if (loadInvoiceLines(DocKind::Base, bases[i].number, lines, failed) != 0) {
            reportSqlError(req, failed);
            return false;
        }
        bool sameProject = i > 0 && bases[i].ProjectID == previousProject;
        if (sameProject)
            std::erase_if(req.lines, [&](const InvoiceLine& l) {
                return l.LineType == kLineProjectSum && l.ProjectID == previousProject;
            });
        for (InvoiceLine& l : lines) {
            if (l.LineType == kLineSum || l.LineType == kLineArticleHeading) continue;
            if (sameProject && l.LineType == kLineProject) continue;
            l.LinePos += offset;
            l.InvoiceStatus = kStatusInvoiceNew;
            req.lines.push_back(std::move(l));
        }
        for (const InvoiceLine& l : req.lines) offset = std::max(offset, l.LinePos + 1);
        previousProject = bases[i].ProjectID;
    }
    return true;
}

bool makeInvoice(BillingRequest& req, const std::vector<int>& baseNumbers) {
    std::vector<InvoiceHeader> bases;
    if (!lockDocuments(req, DocKind::Base, baseNumbers, mayInvoiceBase, bases)) return false;
    for (const InvoiceHeader& b : bases) {
        if (b.CustomerID != bases.front().CustomerID) {
            reportRefusal(req);
            return false;
        }
    }
    TakenNumber n;
    std::string failed;
    if (takeNextNumber(NumberSeries::Invoice, n, failed) != 0) {
        reportSqlError(req, failed);
        return false;
    }
    InvoiceHeader& d = req.doc;
    req.haveDoc = true;
    if (bases.empty()) {
        d = InvoiceHeader{};
        d.PaymentTerms = n.PaymentTerms;
        d.VATPercent = n.VATPercent;
        d.DeliveryTerms = n.DeliveryTerms;
        d.ShipVia = n.ShipVia;
        d.OverdueInterest = n.OverdueInterest;
        if (!readDocumentCustomer(req, d, true)) return false;
        d.CustomerID = req.customer;
        d.ProjectID = 0;
        d.PriceType = req.priceType;
        d.ListFormat = 3326;
    } else {
        d = bases.front();
    }
    d.number = n.number;
    d.NumberPrefix = n.prefix;
    d.InvoiceStatus = kStatusInvoiceNew;
    d.CreatedBy = sessionUser().UserName;
    d.RegDate = req.today.date;
    d.Comments.clear();
    d.InvoiceTotal = 0;
    req.invoiceNumber = d.number;
    req.invoiceStatus = kStatusInvoiceNew;
    if (!insertHeader(req, DocKind::Invoice, d)) return false;

    req.lines.clear();
    if (bases.empty()) {
        InvoiceLine& l = req.lines.emplace_back();
        l.LineType = kLineInstalment;
        l.LinePos = 1;
        l.InvoiceStatus = kStatusInvoiceNew;
        l.Conto = req.accounts.at(d.CountryGroup, kAccountInstalment);
        addClosingLines(req, d, 2, kStatusInvoiceNew);
        return insertLines(req, DocKind::Invoice, d.number, req.lines);
    }

    if (!copyBaseLines(req, bases)) return false;
    Sql in = sqlJoinNumbers(baseNumbers);
    if (!execReported(req, sqlf("UPDATE KX_BillingBase_Header SET InvoiceNumber = ? WHERE InvoiceBaseNumber IN (?)",
                                d.number, in)) ||
        !execReported(req, sqlf("UPDATE NURV_TimeTable SET InvoiceNumber = ?, InvoiceStatus = 3 "
                                "WHERE InvoiceBaseNumber IN (?) AND InvoiceStatus = 2",
                                d.number, in)) ||
        !execReported(req, sqlf("UPDATE NURV_Extra SET InvoiceNumber = ?, InvoiceStatus = 3 "
                                "WHERE InvoiceBaseNumber IN (?) AND InvoiceStatus = 2",
                                d.number, in)))
        return false;
    InvoiceLine heading;
    heading.LineType = kLineArticleHeading;
    heading.LinePos = 5000;
    heading.Comments = getWord(kWordArticles);
    heading.InvoiceStatus = kStatusInvoiceNew;
    req.lines.push_back(heading);
    for (InvoiceLine& l : req.lines)
        if (l.LineType == kLineArticle) l.LinePos += 5000;
    addClosingLines(req, d, 10000, kStatusInvoiceNew);
    return insertLines(req, DocKind::Invoice, d.number, req.lines) &&
           updateDocumentTotal(req, DocKind::Invoice, d.number);
}

}  // namespace

void createInvoiceFromBases(BillingRequest& req) {
    std::vector<int> bases;
    if (!parseNumbers(req.parts, bases) || hasDuplicates(bases)) {
        reportRefusal(req);
        return;
    }
    if (bases.empty() && (req.priceType < 0 || req.priceType > 4)) {
        reportRefusal(req, kWordPriceTypeRefused);
        return;
    }
    {
        DbTransaction tx;
        if (!tx.started() || !makeInvoice(req, bases) || !commitReported(req, tx)) {
            req.invoiceNumber = 0;
            req.haveDoc = false;
            req.lines.clear();
            return;
        }
    }
    readCurrentHeader(req);
}

void saveInvoiceHeader(BillingRequest& req) {
    InvoiceHeader v;
    std::string regDate, lastPayment, dummy;
    getFormDouble("VATPercent", v.VATPercent, 25);
    getFormInteger("PaymentTerms", v.PaymentTerms, 25);
    getFormString("RegDate", regDate, 15);
    getFormString("LastPaymentDate", lastPayment, 15);
    getFormString("DeliveryTerms", v.DeliveryTerms, 100);
    getFormString("ShipVia", v.ShipVia, 100);
    getFormString("Address", v.Address, 100);
    getFormString("City", v.City, 50);
    getFormString("Zipcode", v.Zipcode, 15);
    getFormString("Country", v.Country, 50);
    getFormString("Comment", v.Comments, 255);
    getFormString("PrintLanguage", v.LanguageID, 10);
    getFormString("YourReference", v.YourReference, 100);
    getFormString("OurReference", v.OurReference, 100);
    getFormString("YourOrderNumber", v.YourOrderNumber, 50);
    getFormDouble("OverdueInterest", v.OverdueInterest, 0);
    if ((!regDate.empty() && !isValidSqlDate(regDate)) || (!lastPayment.empty() && !isValidSqlDate(lastPayment))) {
        reportRefusal(req);
        readCurrentHeader(req);
        return;
    }
    DocKind kind = postedKind(req);
    DocTables t = tablesOf(kind);
    {
        DbTransaction tx;
        InvoiceHeader stored;
        std::string failed;
        int r = tx.started() ? loadInvoiceHeader(kind, req.invoiceNumber, true, stored, failed) : -1;
        if (r != 0) {
            reportSqlError(req, failed);
        } else if (!mayEditDocument(stored.InvoiceStatus) || (kind == DocKind::Invoice && stored.journalSet)) {
            reportRefusal(req);
        } else if (execReported(req, sqlf("UPDATE ? SET VATPercent = ?, PaymentTerms = ?, RegDate = ?, "
                                          "LastPaymentDate = ?, DeliveryTerms = ?, ShipVia = ?, Address = ?, Zipcode = ?, "
                                          "City = ?, Country = ?, Comments = ?, YourReference = ?, OurReference = ?, "
                                          "LanguageID = ?, YourOrderNumber = ?, OverdueInterest = ? WHERE ? = ?",
                                          t.header, v.VATPercent, v.PaymentTerms, sqlDate(regDate), sqlDate(lastPayment),
                                          v.DeliveryTerms, v.ShipVia, v.Address, v.Zipcode, v.City, v.Country,
                                          v.Comments, v.YourReference, v.OurReference, v.LanguageID, v.YourOrderNumber,
                                          v.OverdueInterest, t.number, req.invoiceNumber))) {
            commitReported(req, tx);
        }
    }
    readCurrentHeader(req);
}

void registerPayment(BillingRequest& req) {
    double payment = 0;
    std::string payDate;
    getFormDouble("Payment", payment, 0);
    getFormString("PayDate", payDate, 30);
    if (!payDate.empty() && !isValidSqlDate(payDate)) {
        reportRefusal(req);
    } else {
        DbTransaction tx;
        InvoiceHeader stored;
        std::string failed;
        int r = tx.started() ? loadInvoiceHeader(DocKind::Invoice, req.invoiceNumber, true, stored, failed) : -1;
        if (r != 0) {
            reportSqlError(req, failed);
        } else if (stored.journalSet && stored.JournalNumber == -1) {
            reportRefusal(req);
        } else if (execReported(req, sqlf("UPDATE KX_Billing_Header SET PaymentTotal = ?, PaymentDate = ? "
                                          "WHERE InvoiceNumber = ?",
                                          payment, sqlDate(payDate), req.invoiceNumber))) {
            commitReported(req, tx);
        }
    }
    InvoiceHeader h;
    std::string failed;
    if (loadInvoiceHeader(DocKind::Invoice, req.invoiceNumber, false, h, failed) == 0) {
        req.doc = std::move(h);
        req.haveDoc = true;
    }
}

void journalInvoices(BillingRequest& req) {
    std::vector<int> numbers;
    if (!parseNumbers(req.parts, numbers) || numbers.empty() || hasDuplicates(numbers)) {
        reportRefusal(req);
        return;
    }
    DbTransaction tx;
    std::vector<InvoiceHeader> invoices;
    if (!tx.started() || !lockDocuments(req, DocKind::Invoice, numbers, mayJournal, invoices)) return;
    TakenNumber n;
    std::string failed;
    if (takeNextNumber(NumberSeries::Journal, n, failed) != 0) {
        reportSqlError(req, failed);
        return;
    }
    if (!setDocumentStatus(req, DocKind::Invoice, numbers, kStatusJournal) ||
        !execReported(req, sqlf("UPDATE KX_Billing_Header SET JournalNumber = ? WHERE InvoiceNumber IN (?)", n.number,
                                sqlJoinNumbers(numbers))) ||
        !commitReported(req, tx))
        return;
    req.journalNumber = n.number;
    req.journalPrefix = n.prefix;
}

bool annulDocument(BillingRequest& req, DocKind kind) {
    DocTables t = tablesOf(kind);
    bool base = kind == DocKind::Base;
    int timeStatus = base ? kStatusOpen : kStatusBaseApproved;
    int docStatus = base ? kStatusBaseApproved : kStatusBooked;
    SqlIdent mark = base ? SqlIdent{"InvoiceNumber"} : SqlIdent{"JournalNumber"};
    int number = req.invoiceNumber;
    bool done = false;
    {
        DbTransaction tx;
        InvoiceHeader stored;
        std::string failed;
        int r = tx.started() ? loadInvoiceHeader(kind, number, true, stored, failed) : -1;
        if (r != 0) {
            reportSqlError(req, failed);
        } else if (!(base ? mayAnnulBase(stored) : mayAnnulInvoice(stored))) {
            reportRefusal(req);
        } else {
            const UserRecord& u = sessionUser();
            InvoiceLine note;
            note.LinePos = 10;
            note.LineType = kLineProject;
            note.UserName = u.UserName;
            note.InvoiceStatus = docStatus;
            note.Comments = strPrintf("%d %s - %s %s %s", req.today.day, monthName(req, req.today.month).c_str(),
                                      getWord(kWordAnnulled).c_str(), u.User_FName.c_str(), u.User_LName.c_str());
            // A booked invoice takes back what its booking added to the projects.
            bool ok = base || stored.InvoiceStatus != kStatusBooked ||
                      execReported(req, sqlf("UPDATE KX_Project p SET RealPrice = COALESCE(p.RealPrice, 0) - s.total "
                                             "FROM (SELECT ProjectID, ROUND(CAST(SUM(Amount * Price) AS numeric), 6) "
                                             "AS total FROM KX_Billing_Line WHERE InvoiceNumber = ? AND InvoiceStatus = 5 "
                                             "AND LineType IN (4, 5, 6) GROUP BY ProjectID) s "
                                             "WHERE p.ProjectID = s.ProjectID AND s.ProjectID > 0 AND s.total <> 0",
                                             number));
            ok = ok &&
                 execReported(req, sqlf("UPDATE NURV_TimeTable SET InvoiceStatus = ?, ? = 0 WHERE ? = ?", timeStatus,
                                        t.number, t.number, number)) &&
                 execReported(req, sqlf("UPDATE NURV_Extra SET InvoiceStatus = ?, ? = 0 WHERE ? = ?", timeStatus,
                                        t.number, t.number, number)) &&
                 execReported(req, sqlf("DELETE FROM ? WHERE ? = ?", t.line, t.number, number)) &&
                 insertLines(req, kind, number, {note}) &&
                 execReported(req, sqlf("UPDATE ? SET InvoiceStatus = ?, ? = -1, InvoiceTotal = 0 WHERE ? = ?",
                                        t.header, docStatus, mark, t.number, number)) &&
                 (base || execReported(req, sqlf("UPDATE KX_BillingBase_Header SET InvoiceNumber = 0 "
                                                 "WHERE InvoiceNumber = ?",
                                                 number)));
            done = ok && commitReported(req, tx);
        }
    }
    InvoiceHeader h;
    std::string failed;
    if (loadInvoiceHeader(kind, number, false, h, failed) == 0) {
        req.doc = std::move(h);
        req.haveDoc = true;
        req.invoiceStatus = req.doc.InvoiceStatus;
    }
    return done;
}

void writeOffOpenTime(BillingRequest& req) {
    std::vector<int> phaseIds, partIds;
    if (!req.toDateValid || !parseNumbers(req.phases, phaseIds) || !parseNumbers(req.parts, partIds) ||
        partIds.size() < phaseIds.size() || !isProjectLeaderOrAdmin(req.project)) {
        reportRefusal(req);
        return;
    }
    if (phaseIds.empty()) return;
    Sql pairs;
    for (size_t i = 0; i < phaseIds.size(); ++i) {
        if (i) pairs.append(", ");
        pairs.append("(?, ?)", phaseIds[i], partIds[i]);
    }
    DbTransaction tx;
    if (tx.started() &&
        execReported(req, sqlf("UPDATE NURV_TimeTable t SET InvoiceStatus = 7 WHERE t.ProjectID = ? "
                               "AND (t.PhaseID, t.PartID) IN (VALUES ?) AND t.InvoiceStatus = 0 AND t.RegDate <= ? "
                               "AND EXISTS (SELECT 1 FROM KX_TimeTypes tt WHERE tt.TimeTypeID = t.TimeTypeID "
                               "AND tt.IsDebitable > 0)",
                               req.project, pairs, sqlDate(req.toDate))) &&
        execReported(req, sqlf("UPDATE NURV_Extra SET InvoiceStatus = 7 WHERE ProjectID = ? "
                               "AND (PhaseID, PartID) IN (VALUES ?) AND InvoiceStatus = 0 AND RegDate <= ?",
                               req.project, pairs, sqlDate(req.toDate))))
        commitReported(req, tx);
}
