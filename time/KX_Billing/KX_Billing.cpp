// KX_Billing: entry and dispatch of the invoicing back end, and the helpers
// its operations share (error answers, numbers, line writes, document
// status). Page operations answer a template; the applet's operations
// answer protocol lines framed by "$new$" and "$end$".
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <set>

#include "Actions.h"
#include "Billing.h"

namespace {

// The request's (first) Code, read whole: "25:61" or "abc" is no code (0, a
// page; the common flow has answered such a Code with its error already).
int requestCode() {
    std::string text;
    long long code = 0;
    if (getFormString("Code", text, 20) != FORM_OK || parseWhole(text, INT_MIN, INT_MAX, code) != FieldState::Good)
        return kCodePage;
    return static_cast<int>(code);
}

// The fields every request may carry, read for the pages; a write reads its
// own fields again with the strict readers and name their faults. Numbers
// are read whole: a malformed one ("31abc") is no number and keeps its
// default here.
void readRequest(BillingRequest& req) {
    FormCheck check;
    auto number = [&check](const char* field, int& out) {
        if (std::optional<int> v = check.integer(field, INT_MIN, INT_MAX, Need::Optional)) out = *v;
    };
    number("NewCode", req.newCode);
    number("IsApplet", req.isApplet);
    number("Project", req.project);
    number("InvoiceNumber", req.invoiceNumber);
    number("InvoiceStatus", req.invoiceStatus);
    number("ColumnCount", req.columnCount);
    number("RowCount", req.rowCount);
    number("AllCustomers", req.allCustomers);
    number("Preview", req.preview);
    number("ProjectGroup", req.projectGroup);
    number("Customer", req.customer);
    number("PriceType", req.priceType);
    number("CountryGroup", req.countryGroup);
    getFormString("Company", req.company, 100);
    getFormString("Template", req.templateName, 50);
    getFormString("ProjectTitle", req.projectTitle, 100);
    getFormString("ToDate", req.toDate, 15);
    if (req.toDate.empty()) req.toDate = req.today.date;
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
    protocolBegin();
    protocolLine(getWord(kWordBase));
    protocolEnd();
}

// The page of the form a write came from: a refused or failed write answers
// there, with the error and (where the page shows them) the posted values.
// Each write row names its own.
using FormPage = std::string (*)(const BillingRequest&);
std::string requestedPage(const BillingRequest& req) { return req.templateName; }
template <const char* Name>
std::string fixedPage(const BillingRequest&) { return Name; }
constexpr char kPartsPage[] = "InvoiceBaseParts_main.htm";
constexpr char kInvoicePage[] = "InvoiceEdit_main.htm";
constexpr char kBasePage[] = "InvoicebaseEdit_main.htm";
constexpr char kNewInvoicePage[] = "InvoiceNew_main.htm";
constexpr char kJournalPage[] = "InvoiceJournal_main.htm";
std::string headerPage(const BillingRequest& req) {
    return postedKind(req) == DocKind::Base ? kBasePage : kInvoicePage;
}

// The operations, one per code. A write answers the page of its form.
void showPage(BillingRequest& req) { printInvoicePage(req, req.templateName); }
void dumpLines(BillingRequest& req) {
    protocolBegin();
    sendInvoiceLines(req);
    protocolEnd();
}
void showDocument(BillingRequest& req) {
    readCurrentHeader(req);
    printInvoicePage(req, req.templateName);
}
void answerNothing(BillingRequest&) {}
template <void (*Write)(BillingRequest&), FormPage Page>
void writeAndAnswer(BillingRequest& req) {
    Write(req);
    if (req.failed) req.keepInput = true;
    printInvoicePage(req, req.failed ? Page(req) : req.templateName);
}
void changeStatusAndShow(BillingRequest& req) {
    changeStatus(req);
    showDocument(req);
}
void annulBase(BillingRequest& req) {
    printInvoicePage(req, annulDocument(req, DocKind::Base) ? "InvoiceBaseArchive_main.htm" : kBasePage);
}
void annulInvoice(BillingRequest& req) {
    printInvoicePage(req, annulDocument(req, DocKind::Invoice) ? "InvoiceMeny_main.htm" : kInvoicePage);
}

// Codes that answer a page fill it with the refusal (on the row's page);
// protocol codes answer their error lines. Nothing of the invoicing data is
// read, nothing written.
void refuse(BillingRequest& req, const std::string& page) {
    req.refused = true;
    if (req.protocol) {
        if (req.code == kCodeNothing) return;
        protocolBegin();
        reportRefusal(req);
        protocolEnd();
        return;
    }
    req.errorText = getWord(kRefusalWord);
    // A request that names no page of its own gets the refusal alone.
    if (page.empty()) printRefusalDocument();
    else printInvoicePage(req, page);
}

// The words and fields of a request; the answer kind is its row's.
void startRequest(BillingRequest& req) {
    fillCurrentDate(req.today);
    frameNames().helpKey = "KX_Reports";
    req.code = requestCode();
    req.protocol = currentAnswer() == Answer::Protocol;
    loadRequestWords(req);
    readRequest(req);
}

void printAnswerHeader(const BillingRequest& req) {
    if (req.protocol) printProtocolHeader();
    else printContentType("text/html");
}

const ActionTable& billingActions();

// A request the user's rights do not allow, or a write by GET or from
// another site (the flow has printed the header of its row's answer kind),
// refused on the row's page (the requested one unless the row names its
// own); a code that no row serves gets the refusal page alone.
template <FormPage Page = requestedPage>
int refuseRequest() {
    if (!currentAction(billingActions())) {
        printRefusalDocument();
        return 0;
    }
    BillingRequest req;
    startRequest(req);
    refuse(req, Page(req));
    freeWords(req.months);
    return 0;
}

// Runs the code's operation once the accounts are read: nothing is built
// without them.
template <void (*Operation)(BillingRequest&)>
int serve() {
    BillingRequest req;
    startRequest(req);
    printAnswerHeader(req);
    if (!loadAccountGrid(req.accounts).done()) {
        if (!req.protocol) {
            reportFailure(req);
            printInvoicePage(req, req.templateName);
        } else if (req.code != kCodeNothing) {
            protocolBegin();
            reportFailure(req);
            protocolEnd();
        }
    } else {
        Operation(req);
    }
    freeWords(req.months);
    return 0;
}

// The codes, one row each with its handler (and, for a write answering a
// page, the page of its form). Pages, the line dump, the base word and
// navigation only read. A preview of a base (Code 1 with Preview) shares its
// code with the build and comes by POST like it. Invoicing is the leaders'.
// The applet's codes answer the line protocol, the others a page; Code 0
// (or none) the page.
constexpr Answer kLines = Answer::Protocol;
constexpr const char* kStatusDecided = "a status change decided by the stored status";
const ActionTable kActions("Code", {
    {"", Access::Read, Who::Leaders, serve<showPage>},
    {codeText(kCodePage), Access::Read, Who::Leaders, serve<showPage>},
    {codeText(kCodeBuildBase), Writes::insertsOnly(), Who::Leaders,
     serve<writeAndAnswer<createInvoiceBase, fixedPage<kPartsPage>>>},
    {codeText(kCodeDumpLines), Access::Read, Who::Leaders, serve<dumpLines>, kLines},
    {codeText(kCodeDocument), Access::Read, Who::Leaders, serve<showDocument>},
    {codeText(kCodePayment), Writes::stamped(kPaymentStampField, loadPostedPaymentForm), Who::Leaders,
     serve<writeAndAnswer<registerPayment, fixedPage<kInvoicePage>>>},
    {codeText(kCodeSaveLines), Writes::stamped(kLinesStampField), Who::Leaders, serve<saveInvoiceLines>, kLines},
    {codeText(kCodeStatus), Writes::noEdit(kStatusDecided), Who::Leaders, serve<changeStatus>, kLines},
    {codeText(kCodeStatusAndShow), Writes::noEdit(kStatusDecided), Who::Leaders, serve<changeStatusAndShow>},
    {codeText(kCodeInvoiceFromBases), Writes::insertsOnly(), Who::Leaders,
     serve<writeAndAnswer<createInvoiceFromBases, fixedPage<kNewInvoicePage>>>},
    {codeText(kCodeSaveHeader), Writes::stamped(kHeaderStampField, loadPostedHeaderForm), Who::Leaders,
     serve<writeAndAnswer<saveInvoiceHeader, headerPage>>},
    {codeText(kCodeBaseWord), Access::Read, Who::Leaders, serve<answerWord23>, kLines},
    {codeText(kCodeBook), Writes::noEdit(kStatusDecided), Who::Leaders, serve<bookInvoice>, kLines},
    {codeText(kCodeLast), Access::Read, Who::Leaders, serve<navigateLast>, kLines},
    {codeText(kCodeNumbered), Access::Read, Who::Leaders, serve<navigateNumbered>, kLines},
    {codeText(kCodeFirst), Access::Read, Who::Leaders, serve<navigateFirst>, kLines},
    {codeText(kCodePrevious), Access::Read, Who::Leaders, serve<navigatePrevious>, kLines},
    {codeText(kCodeNext), Access::Read, Who::Leaders, serve<navigateNext>, kLines},
    {codeText(kCodeLastToo), Access::Read, Who::Leaders, serve<navigateLast>, kLines},
    {codeText(kCodeJournal), Writes::noEdit("journals booked invoices, decided by their stored status"), Who::Leaders,
     serve<writeAndAnswer<journalInvoices, fixedPage<kJournalPage>>>},
    {codeText(kCodeAnnulBase), Writes::noEdit(kStatusDecided), Who::Leaders, serve<annulBase>,
     Refusal{refuseRequest<fixedPage<kBasePage>>}},
    {codeText(kCodeAnnulInvoice), Writes::noEdit(kStatusDecided), Who::Leaders, serve<annulInvoice>,
     Refusal{refuseRequest<fixedPage<kInvoicePage>>}},
    {codeText(kCodeNothing), Access::Read, Who::Leaders, serve<answerNothing>, kLines},
    {codeText(kCodeWriteOff), Writes::stamped(kOpenStampField), Who::Leaders,
     serve<writeAndAnswer<writeOffOpenTime, fixedPage<kPartsPage>>>},
}, Refusal{refuseRequest<>});
const ActionTable& billingActions() { return kActions; }
}  // namespace

// --- shared helpers ---------------------------------------------------------

const FieldLabels kBillingLabels = {
    {"Project", kWordProject},
    {"Customer", kWordCustomer},
    {"InvoiceNumber", kWordNumber},
    {"Phase", kWordPhase},
    {"Part", kWordPart},
    {"ToDate", kWordToDate},
    {"PriceType", kWordPriceType},
    {"CountryGroup", kWordCountryGroup},
    {"ResultUnit", kWordResultUnit},
    {"Payment", 29},
    {"PayDate", 30},
    {"PaymentTerms", 31},
    {"LastPaymentDate", 32},
    {"DeliveryTerms", 33},
    {"ShipVia", 34},
    {"YourReference", 35},
    {"OurReference", 36},
    {"YourOrderNumber", 37},
    {"Address", 38},
    {"Zipcode", 39},
    {"City", 40},
    {"Country", 41},
    {"VATPercent", 42},
    {"OverdueInterest", 43},
    {"PrintLanguage", 44},
    {"RegDate", kWordDate},
    {"Comment", kWordComment},
};

namespace {

void reportText(BillingRequest& req, const std::string& text) {
    req.failed = true;
    if (req.protocol) {
        protocolErrorOpen(text);
    } else {
        req.errorText = text;
    }
}

}  // namespace

void reportFailure(BillingRequest& req) { reportText(req, failureText(kRefusalWord)); }

void reportRefusal(BillingRequest& req, unsigned word) { reportText(req, failureText(word)); }

void reportChanged(BillingRequest& req) { reportText(req, rowChangedText()); }

void reportNotFound(BillingRequest& req) { reportText(req, failureText(kWordNoDocument)); }

void reportFaults(BillingRequest& req, const FormCheck& check) {
    // A bad date and a price type that cannot be invoiced have words of
    // their own; the other faults follow the first such word.
    FormCheck rest;
    std::vector<unsigned> words;
    for (const FieldFault& f : check.faults()) {
        bool date = f.field == "ToDate" || f.field == "PayDate" || f.field == "RegDate" || f.field == "LastPaymentDate";
        unsigned word = 0;
        if (date && f.state == FieldState::Malformed) word = kWordBadDate;
        if (f.field == "PriceType") word = kWordPriceTypeRefused;
        if (word == 0) rest.fault(f.field, f.state);
        else if (std::find(words.begin(), words.end(), word) == words.end()) words.push_back(word);
    }
    std::string text = formFaultText(rest, words.empty() ? kRefusalWord : words.front(), kBillingLabels);
    for (size_t i = 1; i < words.size(); ++i) text += " " + failureText(words[i]);
    reportText(req, text);
}

bool execReported(BillingRequest& req, const Sql& statement, bool mustChange) {
    DbResult r = dbExec(statement);
    if (r.failed() || (mustChange && r.noRow())) {
        reportFailure(req);
        return false;
    }
    return true;
}

bool readDocumentCustomer(BillingRequest& req, InvoiceHeader& d, bool withDepartment) {
    bool found = false;
    Sql q = sqlf("SELECT Company, Address, City, Zipcode, Country, CountryGroup");
    if (withDepartment) q.append(", Department");
    q.append(" FROM KX_Customers WHERE CustomerID = ?", req.customer);
    DbResult r = dbQuery(q, [&](const DbRow& row) {
        found = true;
        d.Company = row.text(1, 99);
        d.Address = row.text(2, 100);
        d.City = row.text(3, 50);
        d.Zipcode = row.text(4, 50);
        d.Country = row.text(5, 50);
        d.CountryGroup = row.integer(6);
        if (withDepartment) d.YourReference = row.text(7, 100);
    });
    if (!r.done()) {
        reportFailure(req);
        return false;
    }
    if (!found) {
        FormCheck check;
        check.fault("Customer", FieldState::OutOfRange);
        reportFaults(req, check);
        return false;
    }
    return true;
}

DocKind postedKind(const BillingRequest& req) { return kindOfStatus(req.invoiceStatus); }

bool readCurrentHeader(BillingRequest& req) {
    InvoiceHeader h;
    DbResult r = loadInvoiceHeader(postedKind(req), req.invoiceNumber, false, h);
    if (!r.done()) {
        if (r.noRow()) reportNotFound(req);
        else reportFailure(req);
        return false;
    }
    req.doc = std::move(h);
    req.haveDoc = true;
    return true;
}

bool lockHeader(BillingRequest& req, DocKind kind, int number, InvoiceHeader& header) {
    DbResult r = loadInvoiceHeader(kind, number, true, header);
    if (r.noRow()) reportNotFound(req);
    if (r.failed()) reportFailure(req);
    return r.done();
}

bool readDocumentKey(FormCheck& check, BillingRequest& req, bool withStatus) {
    std::optional<int> number = check.integer("InvoiceNumber", 1, INT_MAX);
    std::optional<int> status = withStatus ? check.integer("InvoiceStatus", 0, kStatusWrittenOff) : std::nullopt;
    if (number) req.invoiceNumber = *number;
    if (status) req.invoiceStatus = *status;
    return number && (status || !withStatus);
}

std::vector<int> readNumberList(FormCheck& check, std::string_view field) {
    std::vector<std::string> texts;
    getFormStringMultiple(field, texts);
    std::vector<int> numbers;
    std::set<int> seen;
    for (const std::string& t : texts) {
        long long n = 0;
        FieldState s = parseWhole(t, 1, INT_MAX, n);
        if (s == FieldState::Absent) s = FieldState::Malformed;
        if (s != FieldState::Good) {
            check.fault(field, s);
            continue;
        }
        if (!seen.insert(static_cast<int>(n)).second) check.fault(field, FieldState::Malformed);
        numbers.push_back(static_cast<int>(n));
    }
    return numbers;
}

std::optional<PartSelection> readPartSelection(FormCheck& check, BillingRequest& req) {
    PartSelection sel;
    std::optional<long long> project = check.keyNumber("Project", sqlIdent("KX_Project"), sqlIdent("ProjectID"));
    if (std::optional<std::string> to = check.date("ToDate", Need::Optional)) req.toDate = *to;
    std::vector<std::string> phaseTexts, partTexts;
    getFormStringMultiple("Phase", phaseTexts);
    getFormStringMultiple("Part", partTexts);
    if (phaseTexts.size() != partTexts.size()) check.fault("Part", FieldState::Malformed);
    std::set<std::pair<int, int>> seen;
    for (size_t i = 0; i < phaseTexts.size() && i < partTexts.size(); ++i) {
        long long phase = 0, part = 0;
        FieldState a = parseWhole(phaseTexts[i], 1, INT_MAX, phase), b = parseWhole(partTexts[i], 1, INT_MAX, part);
        if (a != FieldState::Good) check.fault("Phase", a == FieldState::Absent ? FieldState::Malformed : a);
        if (b != FieldState::Good) check.fault("Part", b == FieldState::Absent ? FieldState::Malformed : b);
        if (a != FieldState::Good || b != FieldState::Good) continue;
        std::pair<int, int> pair{static_cast<int>(phase), static_cast<int>(part)};
        if (!seen.insert(pair).second) check.fault("Part", FieldState::Malformed);
        else sel.pairs.push_back(pair);
    }
    if (!project) return std::nullopt;
    sel.project = static_cast<int>(*project);
    req.project = sel.project;
    // Every pair is a part of the project's structure.
    if (!sel.pairs.empty()) {
        Sql values;
        for (size_t i = 0; i < sel.pairs.size(); ++i) {
            if (i) values.append(", ");
            values.append("(?, ?)", sel.pairs[i].first, sel.pairs[i].second);
        }
        int known = 0;
        Sql q = sqlf("SELECT COUNT(*) FROM KX_Project_Phase_Part WHERE ProjectID = ? AND (PhaseID, PartID) IN (VALUES ?)",
                     sel.project, values);
        if (!dbQueryInt(q, known).done() || known != static_cast<int>(sel.pairs.size()))
            check.fault("Part", FieldState::OutOfRange);
    }
    if (!check.ok()) return std::nullopt;
    return sel;
}

const std::string& monthName(const BillingRequest& req, int month) {
    static const std::string none;
    for (const Word& w : req.months)
        if (w.id == static_cast<unsigned>(month)) return w.text;
    return none;
}

std::string cutWithDots(std::string text, size_t n) {
    if (text.size() > n) {
        text.resize(n - 3);
        text += "...";
    }
    return text;
}

double storedReal(double value) {
    // The value as the statement writes it, read back as the table does.
    return std::strtod(sqlf("?", value).text().c_str(), nullptr);
}

namespace {

constexpr size_t kLinesPerInsert = 10000;

// Array literals of one column of a batch of lines: "{1,2}" or
// "{"a","b\"c"}". The statement passes each as one quoted text, so the
// server parses a few literals instead of an expression per value.
class ArrayLiteral {
public:
    void add(int v) { next() += std::to_string(v); }
    // As the statement formatter writes the value.
    void add(double v) { next() += sqlf("?", v).text(); }
    void add(const std::string& v) {
        std::string& a = next();
        a += '"';
        for (char c : v) {
            if (c == '"' || c == '\\') a += '\\';
            a += c;
        }
        a += '"';
    }
    std::string text() const { return text_.empty() ? "{}" : text_ + "}"; }

private:
    std::string& next() {
        text_ += text_.empty() ? "{" : ",";
        return text_;
    }
    std::string text_;
};

}  // namespace

bool insertLines(BillingRequest& req, DocKind kind, int number, const std::vector<InvoiceLine>& lines) {
    DocTables t = tablesOf(kind);
    for (size_t from = 0; from < lines.size(); from += kLinesPerInsert) {
        ArrayLiteral numbers, pos, type, project, phase, part, user, conto, txt, comments, amount, price, status, vat, unit;
        size_t to = std::min(lines.size(), from + kLinesPerInsert);
        for (size_t i = from; i < to; ++i) {
            const InvoiceLine& l = lines[i];
            numbers.add(number);
            pos.add(l.LinePos);
            type.add(l.LineType);
            project.add(l.ProjectID);
            phase.add(l.PhaseID);
            part.add(l.PartID);
            user.add(l.UserName);
            conto.add(l.Conto);
            txt.add(cutWithDots(l.Txt, 63));
            comments.add(cutWithDots(l.Comments, 255));
            amount.add(l.Amount);
            price.add(l.Price);
            status.add(l.InvoiceStatus);
            vat.add(l.VATcode);
            unit.add(l.ResultUnit);
        }
        if (!execReported(req, sqlf("INSERT INTO ? (?, LinePos, LineType, ProjectID, PhaseID, PartID, UserName, "
                                    "Conto, Txt, Comments, Amount, Price, InvoiceStatus, VATcode, ResultUnit) "
                                    "SELECT * FROM unnest(CAST(? AS integer[]), CAST(? AS integer[]), "
                                    "CAST(? AS integer[]), CAST(? AS integer[]), CAST(? AS integer[]), "
                                    "CAST(? AS integer[]), CAST(? AS text[]), CAST(? AS text[]), CAST(? AS text[]), "
                                    "CAST(? AS text[]), CAST(? AS double precision[]), CAST(? AS double precision[]), "
                                    "CAST(? AS integer[]), CAST(? AS integer[]), CAST(? AS text[]))",
                                    t.line, t.number, numbers.text(), pos.text(), type.text(), project.text(),
                                    phase.text(), part.text(), user.text(), conto.text(), txt.text(), comments.text(),
                                    amount.text(), price.text(), status.text(), vat.text(), unit.text())))
            return false;
    }
    return true;
}

namespace {

InvoiceLine closingLine(int type, int pos, int status, const std::string& comments, const std::string& conto) {
    InvoiceLine l;
    l.LineType = type;
    l.LinePos = pos;
    l.InvoiceStatus = status;
    l.Comments = comments;
    l.Conto = conto;
    return l;
}

// The closing lines' words in the document's language, whoever builds it.
WordList documentWords(const InvoiceHeader& doc) { return getWordsIn("KX_Billing", doc.LanguageID); }

std::string vatText(const WordList& words, const InvoiceHeader& doc) {
    return strPrintf("%s %g %%", wordIn(words, kWordVat).c_str(), doc.VATPercent);
}

}  // namespace

void addClosingLines(BillingRequest& req, const InvoiceHeader& doc, int start, int status) {
    const AccountGrid& a = req.accounts;
    int g = doc.CountryGroup, pos = start + 2000;
    const WordList words = documentWords(doc);
    std::string vat = vatText(words, doc);
    req.lines.push_back(closingLine(kLineSum, pos++, status, wordIn(words, kWordSum), ""));
    req.lines.push_back(closingLine(kLineVat, pos++, status, vat, a.at(g, kAccountVat)));
    if (g == 1) req.lines.push_back(closingLine(kLineVatReversed, pos++, status, vat, a.at(g, kAccountVatReversed)));
    req.lines.push_back(closingLine(kLineRounding, pos++, status, wordIn(words, kWordRounding), a.at(g, kAccountRounding)));
    req.lines.push_back(closingLine(kLineTotal, pos++, status, wordIn(words, kWordTotal), a.at(g, kAccountReceivable)));
}

bool recomputeDocument(BillingRequest& req, DocKind kind, int number) {
    DocTables t = tablesOf(kind);
    InvoiceHeader h;
    std::vector<InvoiceLine> lines;
    if (!loadInvoiceHeader(kind, number, false, h).done() || !loadInvoiceLines(kind, number, lines).done()) {
        reportFailure(req);
        return false;
    }
    std::int64_t total = valueLinesTotal(lines), vat = 0;
    if (kind == DocKind::Invoice) {
        // The first closing line of each type holds its amount, a second one
        // 0; a closing line without an account takes the grid's; a missing
        // VAT, rounding or amount to pay line is added.
        DocumentAmounts a = documentAmounts(lines, h.VATPercent, h.CountryGroup);
        auto gridRow = [](int type) {
            switch (type) {
            case kLineVat: return int(kAccountVat);
            case kLineVatReversed: return int(kAccountVatReversed);
            case kLineRounding: return int(kAccountRounding);
            case kLineTotal: return int(kAccountReceivable);
            default: return -1;
            }
        };
        std::set<int> seen;
        Sql values;
        int maxPos = 0;
        for (const InvoiceLine& l : lines) {
            maxPos = std::max(maxPos, l.LinePos);
            if (!isClosingLine(l.LineType)) continue;
            bool first = seen.insert(l.LineType).second;
            std::int64_t value = first ? closingValue(a, l.LineType) : 0;
            double amount = l.LineType == kLineSum || !first ? 0 : 1, price = static_cast<double>(value) / 100;
            std::string conto = l.Conto;
            if (conto.find_first_not_of(' ') == std::string::npos && gridRow(l.LineType) >= 0)
                conto = req.accounts.at(h.CountryGroup, gridRow(l.LineType));
            if (l.Amount == amount && l.Price == price && conto == l.Conto) continue;
            if (!values.empty()) values.append(", ");
            values.append("(?, CAST(? AS double precision), CAST(? AS double precision), ?)", l.LineID, amount, price,
                          conto);
        }
        if (!values.empty() &&
            !execReported(req, sqlf("UPDATE ? l SET Amount = v.amount, Price = v.price, Conto = v.conto FROM (VALUES ?) "
                                    "AS v(id, amount, price, conto) WHERE l.LineID = v.id AND l.? = ?",
                                    t.line, values, t.number, number)))
            return false;
        std::vector<InvoiceLine> missing;
        const AccountGrid& acc = req.accounts;
        int g = h.CountryGroup;
        auto add = [&](int type, const std::string& comments, int row) {
            if (seen.count(type)) return;
            InvoiceLine l = closingLine(type, ++maxPos, h.InvoiceStatus, comments, acc.at(g, row));
            l.Amount = 1;
            l.Price = static_cast<double>(closingValue(a, type)) / 100;
            missing.push_back(l);
        };
        if (!seen.count(kLineVat) || (g == 1 && !seen.count(kLineVatReversed)) || !seen.count(kLineRounding) ||
            !seen.count(kLineTotal)) {
            const WordList words = documentWords(h);
            add(kLineVat, vatText(words, h), kAccountVat);
            if (g == 1) add(kLineVatReversed, vatText(words, h), kAccountVatReversed);
            add(kLineRounding, wordIn(words, kWordRounding), kAccountRounding);
            add(kLineTotal, wordIn(words, kWordTotal), kAccountReceivable);
        }
        if (!missing.empty() && !insertLines(req, kind, number, missing)) return false;
        total = a.total;
        vat = a.vat;
    }
    Sql vatColumn;
    if (kind == DocKind::Invoice) vatColumn.append(", VAT = CAST(? AS double precision)", static_cast<double>(vat) / 100);
    return execReported(req, sqlf("UPDATE ? SET InvoiceTotal = CAST(? AS double precision)? WHERE ? = ?", t.header,
                                  static_cast<double>(total) / 100, vatColumn, t.number, number));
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
                  "?, ?, ?, ?, ?, ?, ?, ?, ?, CAST(? AS date) + ?, '', ?, CAST(? AS double precision), 0, 0, 0)",
                  t.header, t.number, extra, d.number, d.CustomerID, sqlDate(req.today.date), d.NumberPrefix,
                  d.CreatedBy, d.InvoiceStatus, d.PriceType, d.ListFormat, d.PaymentTerms, d.DeliveryTerms,
                  d.VATPercent, d.ShipVia, d.ProjectID, d.YourReference, d.OurReference, d.Address, d.Zipcode, d.City,
                  d.Country, d.OverdueInterest, d.LanguageID, d.CountryGroup, sqlDate(req.today.date),
                  d.PaymentTerms, d.YourOrderNumber, d.InvoiceTotal));
}

int main(int argc, char** argv) {
    return runCgi(argc, argv, [] {
        RequestOptions o;
        o.cookieFromForm = true;
        o.ownHeader = true;
        o.loadWords = false;
        return runActions("KX_Billing", kActions, o);
    });
}
