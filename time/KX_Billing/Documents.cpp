// Invoices from approved bases (or empty), the header and payment saves,
// journals, annulment of bases and invoices, and writing off open time.
// Each write is one transaction; what it may do is decided by the stored
// status of the documents, read under a row lock.
#include <algorithm>
#include <climits>
#include <set>

#include "Billing.h"

namespace {

bool commitReported(BillingRequest& req, DbTransaction& tx) {
    if (tx.commit().done()) return true;
    reportFailure(req);
    return false;
}

// Locks the documents and reads their headers; false (after the refusal or
// error) when one is missing or the rule refuses it.
bool lockDocuments(BillingRequest& req, DocKind kind, const std::vector<int>& numbers,
                   bool (*allowed)(const InvoiceHeader&), std::vector<InvoiceHeader>& headers) {
    for (int n : numbers) {
        InvoiceHeader h;
        if (!lockHeader(req, kind, n, h)) return false;
        if (!allowed(h)) {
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
        if (!loadInvoiceLines(DocKind::Base, bases[i].number, lines).done()) {
            reportFailure(req);
            return false;
        }
        bool sameProject = i > 0 && bases[i].ProjectID == previousProject;
        if (sameProject)
            std::erase_if(req.lines, [&](const InvoiceLine& l) {
                return l.LineType == kLineProjectSum && l.ProjectID == previousProject;
            });
        for (InvoiceLine& l : lines) {
            // The invoice gets its own article heading and closing lines.
            if (isClosingLine(l.LineType) || l.LineType == kLineArticleHeading) continue;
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

// An invoiced base says so (a page left open, or reached by Back, may still
// offer it); any other base that may not be invoiced gets the refusal.
bool lockBasesToInvoice(BillingRequest& req, const std::vector<int>& numbers, std::vector<InvoiceHeader>& bases) {
    for (int n : numbers) {
        InvoiceHeader h;
        if (!lockHeader(req, DocKind::Base, n, h)) return false;
        if (!mayInvoiceBase(h)) {
            reportRefusal(req, h.InvoiceNumber != 0 ? kWordAlreadyInvoiced : kRefusalWord);
            return false;
        }
        bases.push_back(std::move(h));
    }
    return true;
}

bool makeInvoice(BillingRequest& req, const std::vector<int>& baseNumbers) {
    std::vector<InvoiceHeader> bases;
    if (!lockBasesToInvoice(req, baseNumbers, bases)) return false;
    for (const InvoiceHeader& b : bases) {
        if (b.CustomerID != bases.front().CustomerID) {
            reportRefusal(req);
            return false;
        }
    }
    TakenNumber n;
    if (!takeNextNumber(NumberSeries::Invoice, n).done()) {
        reportFailure(req);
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
        return insertLines(req, DocKind::Invoice, d.number, req.lines) &&
               recomputeDocument(req, DocKind::Invoice, d.number);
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
    heading.Comments = wordIn(getWordsIn("KX_Billing", d.LanguageID), kWordArticles);  // the document's language
    heading.InvoiceStatus = kStatusInvoiceNew;
    req.lines.push_back(heading);
    for (InvoiceLine& l : req.lines)
        if (l.LineType == kLineArticle) l.LinePos += 5000;
    addClosingLines(req, d, 10000, kStatusInvoiceNew);
    return insertLines(req, DocKind::Invoice, d.number, req.lines) &&
           recomputeDocument(req, DocKind::Invoice, d.number);
}

// An invoice without bases that the same user made today for the customer
// and that has no value yet: a second submit of the form answers with it.
// 0 when there is none, -1 when the check failed.
int untouchedInvoice(const BillingRequest& req) {
    int number = 0;
    DbResult read = dbQueryInt(sqlf("SELECT MAX(h.InvoiceNumber) FROM KX_Billing_Header h WHERE h.CustomerID = ? AND h.ProjectID = 0 "
                    "AND h.InvoiceStatus = ? AND h.CreatedBy = ? AND h.RegDate = ? AND NOT EXISTS (SELECT 1 FROM "
                    "KX_Billing_Line l WHERE l.InvoiceNumber = h.InvoiceNumber AND l.Amount * l.Price <> 0)",
                    req.customer, int(kStatusInvoiceNew), sessionUser().UserName, sqlDate(req.today.date)),
               number);
    return read.failed() ? -1 : number;
}

}  // namespace

void createInvoiceFromBases(BillingRequest& req) {
    FormCheck check;
    std::vector<int> bases = readNumberList(check, "Part");
    if (check.ok() && bases.empty()) {
        check.keyNumber("Customer", sqlIdent("KX_Customers"), sqlIdent("CustomerID"));
        std::optional<int> priceType = check.integer("PriceType", 0, 4);
        if (priceType) req.priceType = *priceType;
    }
    if (!check.ok()) {
        reportFaults(req, check);
        return;
    }
    if (bases.empty()) {
        int existing = untouchedInvoice(req);
        if (existing < 0) {
            reportFailure(req);
            return;
        }
        if (existing > 0) {
            req.invoiceNumber = existing;
            req.invoiceStatus = kStatusInvoiceNew;
            readCurrentHeader(req);
            return;
        }
    }
    {
        DbTransaction tx;
        if (!tx.started() || !makeInvoice(req, bases) || !commitReported(req, tx)) {
            if (!tx.started()) reportFailure(req);
            req.invoiceNumber = 0;
            req.haveDoc = false;
            req.doc = InvoiceHeader{};
            req.lines.clear();
            return;
        }
    }
    readCurrentHeader(req);
}

namespace {

// The header fields of a save: each one sent is checked and stored, one not
// sent keeps its value.
struct HeaderField {
    const char* field;
    const char* column;
    enum Kind { Text, MultiLineText, Date, Percent, Days, Language, Money } kind;
    size_t length;
    unsigned label;  // the word labelling it on the page
};
constexpr HeaderField kHeaderFields[] = {
    {"VATPercent", "VATPercent", HeaderField::Percent, 0, 42},
    {"PaymentTerms", "PaymentTerms", HeaderField::Days, 0, 31},
    {"RegDate", "RegDate", HeaderField::Date, 0, 5},
    {"LastPaymentDate", "LastPaymentDate", HeaderField::Date, 0, 32},
    {"DeliveryTerms", "DeliveryTerms", HeaderField::Text, 100, 33},
    {"ShipVia", "ShipVia", HeaderField::Text, 100, 34},
    {"Address", "Address", HeaderField::Text, 100, 38},
    {"City", "City", HeaderField::Text, 50, 40},
    {"Zipcode", "Zipcode", HeaderField::Text, 50, 39},
    {"Country", "Country", HeaderField::Text, 50, 41},
    {"Comment", "Comments", HeaderField::MultiLineText, 254, 18},
    {"PrintLanguage", "LanguageID", HeaderField::Language, 10, 44},
    {"YourReference", "YourReference", HeaderField::Text, 100, 35},
    {"OurReference", "OurReference", HeaderField::Text, 100, 36},
    {"YourOrderNumber", "YourOrderNumber", HeaderField::Text, 50, 37},
    {"OverdueInterest", "OverdueInterest", HeaderField::Percent, 0, 43},
};
// The payment form's fields (their columns, labels and how the page shows
// them; the save reads its two fields itself).
constexpr HeaderField kPaymentFields[] = {
    {"Payment", "PaymentTotal", HeaderField::Money, 0, 29},
    {"PayDate", "PaymentDate", HeaderField::Date, 0, 30},
};

template <size_t N>
std::vector<const char*> columnsOf(const HeaderField (&fields)[N]) {
    std::vector<const char*> columns;
    for (const HeaderField& f : fields) columns.push_back(f.column);
    return columns;
}

// A text as a browser sends it from a text area: line breaks as CR LF.
std::string asSent(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
        out += text[i];
    }
    return out;
}

// A form of the document's header row: its stamp (a digest of the form's
// columns, the same the save claims) and its fields' values as the page
// prints them.
template <size_t N>
DbResult loadDocumentForm(DocKind kind, int number, const HeaderField (&fields)[N], StampedForm& form) {
    form = StampedForm{};
    DocTables t = tablesOf(kind);
    Sql columns;
    for (const HeaderField& f : fields) {
        columns.append(", ");
        if (f.kind == HeaderField::Date) columns.append("TO_CHAR(?, 'YYYY-MM-DD')", sqlIdent(f.column));
        else columns.append("?", sqlIdent(f.column));
    }
    DbResult r = dbQuery(sqlf("SELECT ?? FROM ? WHERE ? = ?", columnsStamp(columnsOf(fields)), columns, t.header,
                              t.number, number),
                         [&](const DbRow& row) {
                             form.stamp = row.text(1, 32);
                             for (size_t i = 0; i < N; ++i) {
                                 const HeaderField& f = fields[i];
                                 int c = static_cast<int>(i) + 2;
                                 std::string value;
                                 switch (f.kind) {
                                 case HeaderField::Percent: value = strPrintf("%g", row.real(c)); break;
                                 case HeaderField::Money: value = strPrintf("%.2f", row.real(c)); break;
                                 case HeaderField::Days: value = std::to_string(row.integer(c)); break;
                                 case HeaderField::Date: value = row.text(c, 10); break;
                                 case HeaderField::MultiLineText: value = asSent(row.text(c, f.length)); break;
                                 case HeaderField::Text:
                                 case HeaderField::Language: value = row.text(c, f.length); break;
                                 }
                                 form.base.push_back({f.field, std::move(value)});
                             }
                         });
    if (r.failed()) return r;
    return form.stamp ? DbResult(DbOutcome::Done) : DbResult(DbOutcome::NoRow);
}

// The document a save names, read strictly: nullopt when a key is absent or
// malformed (the save reports it).
std::optional<std::pair<DocKind, int>> postedDocument(bool withStatus) {
    FormCheck check;
    BillingRequest req;
    if (!readDocumentKey(check, req, withStatus)) return std::nullopt;
    return std::make_pair(withStatus ? kindOfStatus(req.invoiceStatus) : DocKind::Invoice, req.invoiceNumber);
}

// A form's save refused because the row changed since the form was read:
// the page shows the posted values (keepInput, merged with what others
// changed) and lists the fields both changed, stored now beside typed; its
// form carries the row's stamp and values now (a document gone meanwhile
// says so).
template <size_t N>
void refuseStale(BillingRequest& req, const HeaderField (&fields)[N], const StampedForm& now) {
    req.failed = true;
    req.stale = true;
    req.errorText.clear();
    StaleRow row;
    row.current = now.stamp;
    for (const HeaderField& f : fields) {
        const FormEntry* typed = findFormEntry(f.field);
        if (!typed) continue;
        std::string stored;
        for (const auto& [name, value] : now.base)
            if (name == f.field) stored = value;
        row.fields.push_back({getWord(f.label), stored, typed->value, {f.field}});
    }
    setPageNotice(staleNotice(row));
}

// The claim of a form's row inside the save's transaction: Claimed lets the
// save go on; otherwise the refusal or failure is reported.
template <size_t N>
bool claimForm(BillingRequest& req, DocKind kind, const HeaderField (&fields)[N], const RowStamp& posted,
               DbResult (*load)(DocKind, int, StampedForm&)) {
    DocTables t = tablesOf(kind);
    RowClaim claim = claimRow(t.header.text.c_str(), "InvoiceStatus", sqlf("? = ?", t.number, req.invoiceNumber),
                              posted, columnsStamp(columnsOf(fields)));
    if (claim == RowClaim::Claimed) return true;
    StampedForm now;
    if (claim == RowClaim::Failed || load(kind, req.invoiceNumber, now).failed()) reportFailure(req);
    else refuseStale(req, fields, now);
    return false;
}

DbResult loadPaymentFormOf(DocKind, int number, StampedForm& form) { return loadPaymentForm(number, form); }

// The SET list of the sent fields; empty when none was sent.
Sql readHeaderFields(FormCheck& check) {
    Sql set;
    auto add = [&set](const char* column, const auto& value) {
        if (!set.empty()) set.append(", ");
        set.append("? = ?", sqlIdent(column), value);
    };
    for (const HeaderField& f : kHeaderFields) {
        switch (f.kind) {
        case HeaderField::Text:
        case HeaderField::MultiLineText:
            if (auto v = check.text(f.field, f.length, Need::Optional, f.kind == HeaderField::MultiLineText))
                add(f.column, *v);
            break;
        case HeaderField::Date:
            if (auto v = check.date(f.field, Need::Optional)) add(f.column, sqlDate(*v));
            break;
        case HeaderField::Percent:
        case HeaderField::Money:
            if (auto v = check.decimal(f.field, 0, 100, Need::Optional, 4)) add(f.column, *v);
            break;
        case HeaderField::Days:
            if (auto v = check.integer(f.field, 0, 365, Need::Optional)) add(f.column, *v);
            break;
        case HeaderField::Language:
            if (auto v = check.keyText(f.field, sqlIdent("ELQ_Languages"), sqlIdent("LanguageID"), f.length,
                                       Need::Optional))
                add(f.column, *v);
            break;
        }
    }
    return set;
}

}  // namespace

DbResult loadHeaderForm(DocKind kind, int number, StampedForm& form) {
    return loadDocumentForm(kind, number, kHeaderFields, form);
}

DbResult loadPaymentForm(int number, StampedForm& form) {
    return loadDocumentForm(DocKind::Invoice, number, kPaymentFields, form);
}

DbResult loadPostedHeaderForm(StampedForm& now) {
    auto doc = postedDocument(true);
    if (!doc) return DbResult(DbOutcome::NoRow);
    return loadHeaderForm(doc->first, doc->second, now);
}

DbResult loadPostedPaymentForm(StampedForm& now) {
    auto doc = postedDocument(false);
    if (!doc) return DbResult(DbOutcome::NoRow);
    return loadPaymentForm(doc->second, now);
}

void saveInvoiceHeader(BillingRequest& req) {
    FormCheck check;
    bool keyed = readDocumentKey(check, req, true);
    RowStamp posted = readRowStamp(check, kHeaderStampField);
    Sql set = readHeaderFields(check);
    if (!check.ok() || !keyed) {
        reportFaults(req, check);
        readCurrentHeader(req);
        return;
    }
    DocKind kind = postedKind(req);
    DocTables t = tablesOf(kind);
    {
        DbTransaction tx;
        InvoiceHeader stored;
        if (!tx.started()) {
            reportFailure(req);
        } else if (!lockHeader(req, kind, req.invoiceNumber, stored)) {
            // reported
        } else if (!mayEditDocument(stored.InvoiceStatus) || (kind == DocKind::Invoice && stored.journalSet)) {
            reportRefusal(req);
        } else if (!claimForm(req, kind, kHeaderFields, posted, loadHeaderForm)) {
            // refused as changed, or reported
        } else if ((set.empty() || execReported(req, sqlf("UPDATE ? SET ? WHERE ? = ?", t.header, set, t.number,
                                                          req.invoiceNumber))) &&
                   recomputeDocument(req, kind, req.invoiceNumber)) {
            commitReported(req, tx);
        }
    }
    if (req.failed) {
        // The stored header under the values the user sent.
        InvoiceHeader h;
        DbResult read = loadInvoiceHeader(kind, req.invoiceNumber, false, h);
        if (read.done()) {
            req.doc = std::move(h);
            req.haveDoc = true;
        } else if (read.failed()) {
            reportFailure(req);
        }
        return;
    }
    readCurrentHeader(req);
}

void registerPayment(BillingRequest& req) {
    FormCheck check;
    bool keyed = readDocumentKey(check, req, false);
    std::optional<double> payment = check.decimal("Payment", 0, kMaxPayment, Need::Required, 2);
    std::optional<std::string> payDate = check.date("PayDate");
    RowStamp posted = readRowStamp(check, kPaymentStampField);
    if (!check.ok() || !keyed) {
        reportFaults(req, check);
    } else {
        DbTransaction tx;
        InvoiceHeader stored;
        if (!tx.started()) {
            reportFailure(req);
        } else if (!lockHeader(req, DocKind::Invoice, req.invoiceNumber, stored)) {
            // reported
        } else if (stored.journalSet && stored.JournalNumber == -1) {
            reportRefusal(req);
        } else if (!claimForm(req, DocKind::Invoice, kPaymentFields, posted, loadPaymentFormOf)) {
            // refused as changed, or reported
        } else if (execReported(req, sqlf("UPDATE KX_Billing_Header SET PaymentTotal = ?, PaymentDate = ? "
                                          "WHERE InvoiceNumber = ?",
                                          *payment, sqlDate(*payDate), req.invoiceNumber))) {
            commitReported(req, tx);
        }
    }
    InvoiceHeader h;
    DbResult read = loadInvoiceHeader(DocKind::Invoice, req.invoiceNumber, false, h);
    if (read.done()) {
        req.doc = std::move(h);
        req.haveDoc = true;
    } else if (read.failed()) {
        reportFailure(req);
    }
}

void journalInvoices(BillingRequest& req) {
    FormCheck check;
    std::vector<int> numbers = readNumberList(check, "Part");
    if (check.ok() && numbers.empty()) check.fault("Part", FieldState::Absent);
    if (!check.ok()) {
        reportFaults(req, check);
        return;
    }
    DbTransaction tx;
    std::vector<InvoiceHeader> invoices;
    if (!tx.started()) {
        reportFailure(req);
        return;
    }
    if (!lockDocuments(req, DocKind::Invoice, numbers, mayJournal, invoices)) return;
    // Each invoice is counted again from its lines before it enters the journal.
    for (int n : numbers)
        if (!recomputeDocument(req, DocKind::Invoice, n)) return;
    TakenNumber n;
    if (!takeNextNumber(NumberSeries::Journal, n).done()) {
        reportFailure(req);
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
    FormCheck check;
    if (!readDocumentKey(check, req, false)) {
        reportFaults(req, check);
        return false;
    }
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
        if (!tx.started()) {
            reportFailure(req);
        } else if (!lockHeader(req, kind, number, stored)) {
            // reported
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
                 execReported(req, sqlf("UPDATE ? SET InvoiceStatus = ?, ? = -1, InvoiceTotal = 0, VAT = 0 WHERE ? = ?",
                                        t.header, docStatus, mark, t.number, number)) &&
                 (base || execReported(req, sqlf("UPDATE KX_BillingBase_Header SET InvoiceNumber = 0 "
                                                 "WHERE InvoiceNumber = ?",
                                                 number)));
            done = ok && commitReported(req, tx);
        }
    }
    InvoiceHeader h;
    DbResult read = loadInvoiceHeader(kind, number, false, h);
    if (read.done()) {
        req.doc = std::move(h);
        req.haveDoc = true;
        req.invoiceStatus = req.doc.InvoiceStatus;
    } else if (read.failed()) {
        reportFailure(req);
    }
    return done;
}

namespace {

// The rows a write-off of the project up to the date takes (time as t,
// extras as e).
Sql openTimeRows(int project, const std::string& toDate) {
    return sqlf("t.ProjectID = ? AND t.InvoiceStatus = 0 AND t.RegDate <= ? AND EXISTS (SELECT 1 FROM KX_TimeTypes tt "
                "WHERE tt.TimeTypeID = t.TimeTypeID AND tt.IsDebitable > 0)",
                project, sqlDate(toDate));
}
Sql openExtraRows(int project, const std::string& toDate) {
    return sqlf("e.ProjectID = ? AND e.InvoiceStatus = 0 AND e.RegDate <= ?", project, sqlDate(toDate));
}

// The refusal of a write-off whose open rows changed since its page showed
// them: the totals it showed (when the form carried them) beside those open now.
void reportOpenTimeChanged(BillingRequest& req, std::optional<int> shownMinutes, std::optional<double> shownValue,
                           const OpenTime& now) {
    reportRefusal(req, kWordOpenTimeChanged);
    req.stale = true;
    int format = sessionUser().TimeFormat;
    std::string minutes = shownMinutes ? formatTimeValue(*shownMinutes, format) : std::string();
    std::string value = shownValue ? formatThousands(*shownValue) : std::string();
    setPageNotice(htmlf("<table class=\"stale\"><tr><th></th><th>?</th><th>?</th></tr>"
                        "<tr><th>?</th><td>?</td><td>?</td></tr><tr><th>?</th><td>?</td><td>?</td></tr></table>\n",
                        getWord(kWordShown), getWord(kWordOpenNow), getWord(kWordHours), minutes,
                        formatTimeValue(now.minutes, format), getWord(kWordValue), value, formatThousands(now.value)));
}

}  // namespace

DbResult loadOpenTime(int project, const std::string& toDate, OpenTime& open) {
    open = OpenTime();
    Sql time = openTimeRows(project, toDate), extras = openExtraRows(project, toDate);
    Sql timeStamp = rowsStamp({"UserName", "RegDate", "DayPos", "xmin"}, {"UserName", "RegDate", "DayPos"});
    Sql extraStamp = rowsStamp({"MKey", "xmin"}, {"MKey"});
    return dbQuery(sqlf("SELECT md5((SELECT ? FROM NURV_TimeTable t WHERE ?) || '|' || "
                        "(SELECT ? FROM NURV_Extra e WHERE ?)), "
                        "(SELECT COALESCE(SUM(t.RegTime), 0) FROM NURV_TimeTable t WHERE ?), "
                        "(SELECT COALESCE(SUM(e.Price * e.Quantity), 0) FROM NURV_Extra e WHERE ?)",
                        timeStamp, time, extraStamp, extras, time, extras),
                   [&](const DbRow& r) {
                       open.stamp = r.text(1, 32);
                       open.minutes = r.integer(2);
                       open.value = r.real(3);
                   });
}

void printOpenTimeFields(const OpenTime& open) {
    printRowStampField(open.stamp, kOpenStampField);
    outHtml(htmlf("<input type=\"hidden\" name=\"ShownMinutes\" value=\"?\">"
                  "<input type=\"hidden\" name=\"ShownValue\" value=\"?\">",
                  open.minutes, strPrintf("%.2f", open.value)));
}

void writeOffOpenTime(BillingRequest& req) {
    FormCheck rights;
    std::optional<int> posted = rights.integer("Project", 1, INT_MAX);
    if (posted && !isProjectLeaderOrAdmin(*posted)) {
        reportRefusal(req);
        req.refused = true;
        return;
    }
    FormCheck check;
    std::optional<PartSelection> sel = readPartSelection(check, req);
    if (!check.ok() || !sel) {
        reportFaults(req, check);
        return;
    }
    // What the page showed. A form without them, or with malformed ones,
    // showed nothing this save can rely on: it is refused as changed.
    FormCheck shown;
    RowStamp stamp = readRowStamp(shown, kOpenStampField);
    std::optional<int> shownMinutes = shown.integer("ShownMinutes", INT_MIN, INT_MAX, Need::Optional);
    std::optional<double> shownValue = shown.decimal("ShownValue", -1e15, 1e15, Need::Optional);
    if (sel->pairs.empty()) return;
    Sql pairs;
    for (size_t i = 0; i < sel->pairs.size(); ++i) {
        if (i) pairs.append(", ");
        pairs.append("(?, ?)", sel->pairs[i].first, sel->pairs[i].second);
    }
    DbTransaction tx;
    if (!tx.started()) {
        reportFailure(req);
        return;
    }
    // The open rows stay as read until the write-off commits.
    OpenTime now;
    if (!execReported(req, sqlf("LOCK TABLE NURV_TimeTable, NURV_Extra IN SHARE ROW EXCLUSIVE MODE"))) return;
    if (!loadOpenTime(sel->project, req.toDate, now).done()) {
        reportFailure(req);
        return;
    }
    if (!stamp || stamp != now.stamp) {
        tx.rollback();
        reportOpenTimeChanged(req, shownMinutes, shownValue, now);
        return;
    }
    if (execReported(req, sqlf("UPDATE NURV_TimeTable t SET InvoiceStatus = 7 WHERE ? AND (t.PhaseID, t.PartID) IN "
                               "(VALUES ?)",
                               openTimeRows(sel->project, req.toDate), pairs)) &&
        execReported(req, sqlf("UPDATE NURV_Extra e SET InvoiceStatus = 7 WHERE ? AND (e.PhaseID, e.PartID) IN "
                               "(VALUES ?)",
                               openExtraRows(sel->project, req.toDate), pairs)))
        commitReported(req, tx);
}
