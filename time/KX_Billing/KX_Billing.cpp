// KX_Billing: entry and dispatch of the invoicing back end, and the helpers
// its operations share (error answers, numbers, line writes, document
// status). Page operations answer a template; the applet's operations
// answer protocol lines framed by "$new$" and "$end$".
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "Billing.h"

namespace {

bool isProtocolCode(int code) {
    switch (code) {
    case 0: case 1: case 3: case 4: case 7: case 8: case 9: case 18: case 19: case 20: case 22: return false;
    default: return true;  // 2, 5, 6, 10, 11, 12 to 17, and the codes that answer nothing
    }
}

void readRequest(BillingRequest& req) {
    getFormInteger("NewCode", req.newCode, 0);
    getFormInteger("IsApplet", req.isApplet, 0);
    getFormInteger("Project", req.project, 0);
    getFormInteger("InvoiceNumber", req.invoiceNumber, 0);
    getFormInteger("InvoiceStatus", req.invoiceStatus, 0);
    getFormInteger("StatusNew", req.statusNew, 0);
    getFormInteger("ColumnCount", req.columnCount, 0);
    getFormInteger("RowCount", req.rowCount, 0);
    getFormInteger("AllCustomers", req.allCustomers, 0);
    getFormInteger("Preview", req.preview, 0);
    getFormInteger("ProjectGroup", req.projectGroup, 0);
    getFormInteger("Customer", req.customer, 0);
    getFormInteger("PriceType", req.priceType, 0);
    getFormInteger("CountryGroup", req.countryGroup, 0);
    getFormInteger("ListFormat", req.listFormat, 0);
    getFormString("Company", req.company, 100);
    getFormString("Template", req.templateName, 50);
    getFormString("ResultUnit", req.resultUnit, 9);
    getFormString("ProjectTitle", req.projectTitle, 100);
    getFormStringMultiple("Phase", req.phases);
    getFormStringMultiple("Part", req.parts);
    getFormString("ToDate", req.toDate, 15);
    if (req.toDate.empty()) req.toDate = req.today.date;
    else req.toDateValid = isValidSqlDate(req.toDate) && req.toDate.size() == 10;
}

// The words of the request: Lingua names the key, Language (when longer
// than one character and known) the language.
void loadRequestWords(BillingRequest& req) {
    std::string lingua, language;
    getFormString("Lingua", lingua, 31);
    getFormString("Language", language, 10);
    if (language.size() > 1) sessionUser().Language = languageColumnFor(language).text;
    currentWords() = getWords(lingua.empty() ? "KX_Billing" : lingua, true);
    req.months = getWords("Nurv_Months", false);
}

void answerWord23(BillingRequest&) {
    outWrite("$new$\n");
    outWrite(protocolField(getWord(kWordBase)));
    outWrite("\n$end$\n");
}

void dispatch(BillingRequest& req) {
    switch (req.code) {
    case 0: printInvoicePage(req, req.templateName); break;
    case 1: createInvoiceBase(req); printInvoicePage(req, req.templateName); break;
    case 2:
        outWrite("$new$\n");
        sendInvoiceLines(req);
        outWrite("$end$\n");
        break;
    case 3: readCurrentHeader(req); printInvoicePage(req, req.templateName); break;
    case 4: registerPayment(req); printInvoicePage(req, req.templateName); break;
    case 5: saveInvoiceLines(req); break;
    case 6: changeStatus(req); break;
    case 7: changeStatus(req); readCurrentHeader(req); printInvoicePage(req, req.templateName); break;
    case 8: createInvoiceFromBases(req); printInvoicePage(req, req.templateName); break;
    case 9: saveInvoiceHeader(req); printInvoicePage(req, req.templateName); break;
    case 10: answerWord23(req); break;
    case 11: bookInvoice(req); break;
    case 12: case 13: case 14: case 15: case 16: case 17: navigateDocuments(req); break;
    case 18: journalInvoices(req); printInvoicePage(req, req.templateName); break;
    case 19:
        printInvoicePage(req, annulDocument(req, DocKind::Base) ? "InvoiceBaseArchive_main.htm"
                                                                 : "InvoicebaseEdit_main.htm");
        break;
    case 20:
        printInvoicePage(req, annulDocument(req, DocKind::Invoice) ? "InvoiceMeny_main.htm"
                                                                    : "InvoiceEdit_main.htm");
        break;
    case 22: writeOffOpenTime(req); printInvoicePage(req, req.templateName); break;
    default: break;
    }
}

// Codes that only read: pages, the line dump, the base word and navigation.
// A preview of a base (Code 1 with Preview) shares its code with the build
// and comes by POST like it.
const RequestKinds kRequests = {
    {{"Code",
      {"", "0", "2", "3", "10", "12", "13", "14", "15", "16", "17", "21"},
      {"1", "4", "5", "6", "7", "8", "9", "11", "18", "19", "20", "22"}}}};

// Codes that answer a page fill it with the refusal; protocol codes answer
// their error lines. Nothing of the invoicing data is read.
void refuse(BillingRequest& req) {
    req.refused = true;
    if (req.protocol) {
        if (req.code == 21 || req.code < 0 || req.code > 22) return;  // codes that answer nothing
        outWrite("$new$\n");
        reportRefusal(req);
        outWrite("$end$\n");
        return;
    }
    req.errorText = getWord(kRefusalWord);
    std::string name = req.templateName;
    if (req.code == 19) name = "InvoicebaseEdit_main.htm";
    if (req.code == 20) name = "InvoiceEdit_main.htm";
    printInvoicePage(req, name);
}

// The header, words and fields of a request.
void startRequest(BillingRequest& req) {
    fillCurrentDate(req.today);
    frameNames().helpKey = "KX_Reports";
    getFormInteger("Code", req.code, 0);
    req.protocol = isProtocolCode(req.code);
    if (req.protocol) printProtocolHeader();
    else printContentType("text/html");
    loadRequestWords(req);
    readRequest(req);
}

// A write by GET or from another site: answered as a refusal by rights.
int refuseWrite() {
    BillingRequest req;
    startRequest(req);
    refuse(req);
    freeWords(req.months);
    return 0;
}

int billingMain() {
    BillingRequest req;
    startRequest(req);

    if (!canLeadProjects()) {
        refuse(req);
    } else {
        std::string failed;
        if (loadAccountGrid(req.accounts, failed) != 0) reportSqlError(req, failed);
        dispatch(req);
    }
    freeWords(req.months);
    return 0;
}
}  // namespace

// --- shared helpers ---------------------------------------------------------

void reportSqlError(BillingRequest& req, const std::string& statement) {
    if (req.isApplet || req.protocol) {
        outWrite("$error$\nSQL-error = ");
        outWrite(req.protocol ? protocolField(statement) : htmlQuote(protocolField(statement)));
        outWrite("\n");
    } else {
        req.errorText = "SQL-error: " + statement;
    }
}

void reportRefusal(BillingRequest& req, unsigned word) {
    if (req.protocol) {
        outWrite("$error$\n");
        outWrite(protocolField(getWord(word)));
        outWrite("\n");
    } else {
        req.errorText = getWord(word);
    }
}

bool execReported(BillingRequest& req, const Sql& statement, bool mustChange) {
    int r = dbExec(statement);
    if (r == -1 || (mustChange && r == 100)) {
        reportSqlError(req, statement.logText());
        return false;
    }
    return true;
}

bool readDocumentCustomer(BillingRequest& req, InvoiceHeader& d, bool withDepartment) {
    bool found = false;
    Sql q = sqlf("SELECT Company, Address, City, Zipcode, Country, CountryGroup");
    if (withDepartment) q.append(", Department");
    q.append(" FROM KX_Customers WHERE CustomerID = ?", req.customer);
    int r = dbQuery(q, [&](const DbRow& row) {
        found = true;
        d.Company = row.text(1, 99);
        d.Address = row.text(2, 100);
        d.City = row.text(3, 50);
        d.Zipcode = row.text(4, 50);
        d.Country = row.text(5, 50);
        d.CountryGroup = row.integer(6);
        if (withDepartment) d.YourReference = row.text(7, 100);
    });
    if (r != 0 || !found) {
        reportSqlError(req, q.logText());
        return false;
    }
    return true;
}

DocKind postedKind(const BillingRequest& req) { return kindOfStatus(req.invoiceStatus); }

bool readCurrentHeader(BillingRequest& req) {
    std::string failed;
    InvoiceHeader h;
    if (loadInvoiceHeader(postedKind(req), req.invoiceNumber, false, h, failed) != 0) {
        reportSqlError(req, failed);
        return false;
    }
    req.doc = std::move(h);
    req.haveDoc = true;
    return true;
}

const std::string& monthName(const BillingRequest& req, int month) {
    static const std::string none;
    for (const Word& w : req.months)
        if (w.id == static_cast<unsigned>(month)) return w.text;
    return none;
}

bool parseNumbers(const std::vector<std::string>& texts, std::vector<int>& numbers) {
    numbers.clear();
    for (const std::string& t : texts) {
        if (t.empty() || t.size() > 11) return false;
        errno = 0;
        char* end = nullptr;
        long v = std::strtol(t.c_str(), &end, 10);
        if (*end != '\0' || errno != 0 || v < INT_MIN || v > INT_MAX || !(t[0] == '-' || (t[0] >= '0' && t[0] <= '9')))
            return false;
        numbers.push_back(static_cast<int>(v));
    }
    return true;
}

std::string cutWithDots(std::string text, size_t n) {
    if (text.size() > n) {
        text.resize(n - 3);
        text += "...";
    }
    return text;
}

namespace {
constexpr size_t kLinesPerInsert = 500;
}

bool insertLines(BillingRequest& req, DocKind kind, int number, const std::vector<InvoiceLine>& lines) {
    DocTables t = tablesOf(kind);
    for (size_t from = 0; from < lines.size(); from += kLinesPerInsert) {
        Sql values;
        size_t to = std::min(lines.size(), from + kLinesPerInsert);
        for (size_t i = from; i < to; ++i) {
            const InvoiceLine& l = lines[i];
            if (i > from) values.append(", ");
            values.append("(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)", number, l.LinePos, l.LineType, l.ProjectID,
                          l.PhaseID, l.PartID, l.UserName, l.Conto, cutWithDots(l.Txt, 63), cutWithDots(l.Comments, 255),
                          l.Amount, l.Price, l.InvoiceStatus, l.VATcode, l.ResultUnit);
        }
        if (!execReported(req, sqlf("INSERT INTO ? (?, LinePos, LineType, ProjectID, PhaseID, PartID, UserName, "
                                    "Conto, Txt, Comments, Amount, Price, InvoiceStatus, VATcode, ResultUnit) VALUES ?",
                                    t.line, t.number, values)))
            return false;
    }
    return true;
}

bool updateDocumentTotal(BillingRequest& req, DocKind kind, int number) {
    DocTables t = tablesOf(kind);
    return execReported(req, sqlf("UPDATE ? SET InvoiceTotal = (SELECT COALESCE(SUM(l.Amount * l.Price), 0) FROM ? l "
                                  "WHERE l.? = ? AND COALESCE(l.LineType, 0) <> 13) WHERE ? = ?",
                                  t.header, t.line, t.number, number, t.number, number));
}

bool setDocumentStatus(BillingRequest& req, DocKind kind, const std::vector<int>& numbers, int status) {
    DocTables t = tablesOf(kind);
    Sql in = sqlJoinNumbers(numbers);
    bool ok = execReported(req, sqlf("UPDATE ? SET InvoiceStatus = ? WHERE ? IN (?)", t.header, status, t.number, in),
                           true) &&
              execReported(req, sqlf("UPDATE ? SET InvoiceStatus = ? WHERE ? IN (?)", t.line, status, t.number, in)) &&
              execReported(req, sqlf("UPDATE NURV_TimeTable SET InvoiceStatus = ? WHERE ? IN (?)", status, t.number,
                                     in)) &&
              execReported(req, sqlf("UPDATE NURV_Extra SET InvoiceStatus = ? WHERE ? IN (?)", status, t.number, in));
    if (ok && req.haveDoc && std::find(numbers.begin(), numbers.end(), req.doc.number) != numbers.end())
        req.doc.InvoiceStatus = status;
    return ok;
}

bool insertHeader(BillingRequest& req, DocKind kind, const InvoiceHeader& d) {
    DocTables t = tablesOf(kind);
    Sql extra = kind == DocKind::Base ? sqlf(", InvoiceNumber") : sqlf(", PaymentTotal");
    return execReported(
        req, sqlf("INSERT INTO ? (?, CustomerID, RegDate, NumberPrefix, CreatedBy, InvoiceStatus, PriceType, ListFormat, "
                  "PaymentTerms, DeliveryTerms, VATPercent, ShipVia, ProjectID, YourReference, OurReference, Address, "
                  "Zipcode, City, Country, OverdueInterest, LanguageID, CountryGroup, LastPaymentDate, Comments, "
                  "YourOrderNumber, InvoiceTotal, VAT, ExportStatus?) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                  "?, ?, ?, ?, ?, ?, ?, ?, ?, CAST(? AS date) + ?, '', ?, 0, 0, 0, 0)",
                  t.header, t.number, extra, d.number, d.CustomerID, sqlDate(req.today.date), d.NumberPrefix,
                  d.CreatedBy, d.InvoiceStatus, d.PriceType, d.ListFormat, d.PaymentTerms, d.DeliveryTerms,
                  d.VATPercent, d.ShipVia, d.ProjectID, d.YourReference, d.OurReference, d.Address, d.Zipcode, d.City,
                  d.Country, d.OverdueInterest, d.LanguageID, d.CountryGroup, sqlDate(req.today.date),
                  d.PaymentTerms, d.YourOrderNumber));
}

int main(int argc, char** argv) {
    return runCgi(argc, argv, [] {
        RequestOptions o;
        o.cookieFromForm = true;
        o.ownHeader = true;
        o.loadWords = false;
        o.refusal = refuseWrite;
        return runRequest("KX_Billing", kRequests, billingMain, o);
    });
}
