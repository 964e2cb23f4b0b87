// The printable lists 0 to 5 of journalled invoices: the page frame, the line
// list of a journal or invoice range (detailed or summed), the sums per
// account and per result unit and account, unpaid invoices and invoices per
// customer.
#include <functional>

#include "BillingList.h"
#include "Html.h"

namespace {

// Invoice lines that the line list leaves out: phase and part headings and
// their sums.
const Sql& linesLeftOut() {
    static const Sql s = sqlf("(?, ?, ?, ?)", int(kLinePhase), int(kLinePart), int(kLinePartSum), int(kLinePhaseSum));
    return s;
}

std::string cut(std::string text, int n) { return truncateText(text, n); }

// A line's value in cents as the programs count it: the price to the cent
// times the amount, rounded half away from zero.
const Sql& lineCentsColumn() {
    static const Sql s = sqlf("ROUND(CAST(l.Amount AS numeric) * ROUND(CAST(l.Price AS numeric) * 100))");
    return s;
}

// Whether journalled invoices exist in the request's range (of journals
// too when byJournal); when none does the list says so and shows nothing.
bool rangeHasInvoices(const ListRequest& r, bool byJournal) {
    Sql q = sqlf("SELECT COUNT(*) FROM KX_Billing_Header WHERE InvoiceStatus = ? AND InvoiceNumber BETWEEN ? AND ?",
                 int(kStatusJournal), r.fromInvoice, r.toInvoice);
    if (byJournal) q.append(" AND JournalNumber BETWEEN ? AND ?", r.fromJournal, r.toJournal);
    int count = 0;
    if (!dbQueryInt(q, count).done()) {
        printFailureRow();
        return false;
    }
    if (count > 0) return true;
    outWrite("<tr><td class=\"error\">");
    printWord(byJournal ? kWordNoJournals : kWordNoInvoices);
    outWrite("</td></tr>\n");
    return false;
}

std::string numberText(const std::string& prefix, int number) { return prefix + std::to_string(number); }

// A cell; its attributes are markup of this program's own.
void cell(const Html& html, const Html& attributes = Html()) { outHtml(htmlf("<td?>?</td>", attributes, html)); }
void textCell(std::string_view text, const Html& attributes = Html()) { cell(htmlf("?", text), attributes); }
void boldCell(std::string_view text, const Html& attributes = Html()) { cell(htmlf("<b>?</b>", text), attributes); }
void amountCell(std::int64_t cents) { cell(htmlf("?", formatCents(cents)), htmlf(" align=\"right\"")); }
void emptyCell() { cell(htmlf("&nbsp;")); }

void headRow(std::initializer_list<unsigned> words) {
    outWrite("<tr>");
    for (unsigned w : words) cell(htmlf("<b><u>?</u></b>", getWord(w)));
    outWrite("</tr>\n");
}

// Runs a list statement; a failure prints the failure row. false then.
bool listQuery(const Sql& q, const std::function<void(const DbRow&)>& onRow) {
    if (dbQuery(q, onRow).done()) return true;
    printFailureRow();
    return false;
}

// Header of a list: company, date and time, title and criteria between
// rules, then the list table is opened.
void printListHeader(const std::string& title, const Html& criteria, const ListRequest& r) {
    std::string company;
    Sql q = sqlf("SELECT CompanyName FROM KX_CompanyInfo");
    bool ok = dbQuery(q, [&](const DbRow& row) { company = row.text(1, 100); }).done();
    outWrite("<center>\n<form>\n<hr width=\"620\">\n<table width=\"620\">\n");
    if (!ok) {
        printFailureRow();
    } else {
        outWrite("<tr>");
        textCell(company, htmlf(" align=\"left\""));
        textCell(r.today.dateTime.substr(0, 16), htmlf(" align=\"right\""));
        outWrite("</tr>\n<tr>");
        boldCell(title, htmlf(" colspan=\"2\" align=\"center\""));
        outWrite("</tr>\n<tr>");
        cell(criteria, htmlf(" colspan=\"2\" align=\"center\""));
        outWrite("</tr>\n");
    }
    outWrite("</table>\n<hr width=\"620\">\n<table width=\"620\" cellspacing=\"4\">\n");
}

void closeList() { outWrite("</table>\n</form>\n</center>\n"); }

// --- line list -----------------------------------------------------------------

struct ListLine {
    std::string prefix, regDate, company, conto, resultUnit, comments;
    int number = 0, projectId = 0;
    std::int64_t value = 0;  // cents: debit positive, credit negative
};

void printInvoiceLines(const ListRequest& r, bool detailed, bool summarized) {
    Sql order;
    order.appendTrusted(detailed ? "h.InvoiceNumber, " : "");
    order.appendTrusted(summarized ? "l.Conto, l.ResultUnit, l.ProjectID, l.LinePos" : "l.LinePos");
    Sql q = sqlf("SELECT h.NumberPrefix, h.InvoiceNumber, TO_CHAR(h.RegDate, 'YYYY-MM-DD'), c.Company, l.Conto, "
                 "l.ResultUnit, l.ProjectID, l.Comments, l.LineType, l.Amount, l.Price "
                 "FROM KX_Billing_Line l JOIN KX_Billing_Header h ON h.InvoiceNumber = l.InvoiceNumber "
                 "LEFT JOIN KX_Customers c ON c.CustomerID = h.CustomerID "
                 "WHERE l.InvoiceStatus = ? AND h.InvoiceStatus = ? AND h.InvoiceNumber BETWEEN ? AND ? "
                 "AND h.JournalNumber BETWEEN ? AND ? AND l.LineType NOT IN ? ORDER BY ?",
                 int(kStatusJournal), int(kStatusJournal), r.fromInvoice, r.toInvoice, r.fromJournal, r.toJournal,
                 linesLeftOut(), order);
    int columns = (detailed ? 7 : 6) - (summarized ? 1 : 0);
    outWrite("<tr>");
    std::vector<unsigned> heads;
    if (detailed) heads.push_back(kWordInvoice);
    heads.insert(heads.end(), {kWordAccount, kWordResultUnit, kWordProject});
    if (!summarized) heads.push_back(kWordText);
    heads.insert(heads.end(), {kWordDebit, kWordCredit});
    for (unsigned w : heads) cell(htmlf("<b><u>?</u></b>", getWord(w)));
    outWrite("</tr>\n");

    std::int64_t debit = 0, credit = 0;
    int lastInvoice = 0;
    bool haveGroup = false;
    ListLine group;
    auto printRow = [&](const ListLine& l) {
        std::int64_t cents = l.value;
        if (cents == 0) return;
        outWrite("<tr>");
        if (detailed) emptyCell();
        textCell(l.conto);
        textCell(l.resultUnit);
        if (l.projectId > 0) cell(htmlf("?", l.projectId));
        else emptyCell();
        if (!summarized) textCell(cut(l.comments, 50));
        if (cents >= 0) {
            amountCell(cents);
            emptyCell();
            debit += cents;
        } else {
            emptyCell();
            amountCell(-cents);
            credit += -cents;
        }
        outWrite("</tr>\n");
    };
    listQuery(q, [&](const DbRow& row) {
        ListLine l;
        l.prefix = row.text(1, 14);
        l.number = row.integer(2);
        l.regDate = row.text(3, 10);
        l.company = row.text(4, 100);
        l.conto = row.text(5, 14);
        l.resultUnit = row.text(6, 8);
        l.projectId = row.integer(7);
        l.comments = row.text(8, 255);
        std::int64_t v = lineCents(row.real(10), row.real(11));
        l.value = row.integer(9) == kLineTotal ? v : -v;
        bool newInvoice = detailed && l.number != lastInvoice;
        if (summarized && haveGroup &&
            (newInvoice || l.conto != group.conto || l.resultUnit != group.resultUnit || l.projectId != group.projectId)) {
            printRow(group);
            haveGroup = false;
        }
        if (newInvoice) {
            lastInvoice = l.number;
            outPrintf("<tr><td colspan=\"%d\">&nbsp;</td></tr>\n<tr>", columns);
            boldCell(numberText(l.prefix, l.number));
            boldCell(l.regDate, htmlf(" colspan=\"?\"", columns - 4));
            boldCell(l.company, htmlf(" colspan=\"3\""));
            outWrite("</tr>\n");
        }
        if (!summarized) {
            printRow(l);
        } else if (haveGroup) {
            group.value += l.value;
        } else {
            group = l;
            haveGroup = true;
        }
    });
    if (haveGroup) printRow(group);
    int before = columns - 2;
    outPrintf("<tr><td colspan=\"%d\"><hr></td></tr>\n<tr><td colspan=\"%d\">&nbsp;</td>", columns, before);
    amountCell(debit);
    amountCell(credit);
    outPrintf("</tr>\n<tr><td colspan=\"%d\"><hr></td></tr>\n", columns);
}

// Subtotal and total rows of the sum lists: label in the first cell, the
// amount in column `at` (1-based) of `columns`.
void sumRow(const std::string& label, std::int64_t cents, int at, int columns) {
    outWrite("<tr>");
    textCell(label);
    for (int c = 2; c < at; ++c) emptyCell();
    amountCell(cents);
    for (int c = at + 1; c <= columns; ++c) emptyCell();
    outWrite("</tr>\n");
}

bool blank(const std::string& text) { return text.find_first_not_of(' ') == std::string::npos; }

// The lines of the account range: a bound left blank does not limit it; a
// line without an account is in no range.
Sql contoRange(const ListRequest& r) {
    Sql s = sqlf(" AND TRIM(COALESCE(l.Conto, '')) <> ''");
    if (!blank(r.fromConto)) s.append(" AND l.Conto >= ?", r.fromConto);
    if (!blank(r.toConto)) s.append(" AND l.Conto <= ?", r.toConto);
    return s;
}

Html rangeCriteria(const ListRequest& r) {
    return htmlf("?: ? - ?", getWord(kWordInvoice), r.fromInvoice, r.toInvoice);
}
Html contoCriteria(const ListRequest& r) {
    return htmlf("?: ? - ?<BR>?", getWord(kWordAccount), r.fromConto, r.toConto, rangeCriteria(r));
}

}  // namespace

void printFailureRow() {
    outWrite("<tr><td class=\"error\">");
    printHtml(failureText(kRefusalWord));
    outWrite("</td></tr>\n");
}

void printListHead() {
    outWrite("<html>\n<head>\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\">\n"
             "<title>List</title>\n"
             "<link rel=\"stylesheet\" type=\"text/css\" href=\"../StyleSheets/KX_Normal_Sheet.css\">\n"
             "<script type=\"text/javascript\" src=\"../KX_Utilities.js\"></script>\n"
             "<script type=\"text/javascript\">\nfunction init() {\n  window.focus();\n"
             "  if (window.print) window.print();\n  else alert(\"");
    printScript(getWord(kWordNoPrint));
    outWrite("\");\n}\n</script>\n</head>\n"
             "<body onload=\"init()\" style=\"margin-top:0;margin-left:0\">\n");
}

void printListFoot() {
    closeList();
    outWrite("</body>\n</html>\n");
}

void printJournalList(const ListRequest& r) {
    std::string title = strPrintf("%s %d", getWord(kWordJournal).c_str(), r.fromJournal);
    printListHead();
    printListHeader(title, Html(), r);
    if (!rangeHasInvoices(r, true)) {
        printListFoot();
        return;
    }
    printInvoiceLines(r, true, r.summarized != 0);
    closeList();
    outWrite("<br><br><br><br><br><br>\n");
    printListHeader(getWord(kWordSummaryTitle), htmlf("?", title), r);
    printInvoiceLines(r, false, true);
    printListFoot();
}

void printRangeList(const ListRequest& r) {
    printListHead();
    printListHeader(getWord(kWordRangeTitle), rangeCriteria(r), r);
    if (rangeHasInvoices(r, false)) printInvoiceLines(r, true, r.summarized != 0);
    printListFoot();
}

void printContoList(const ListRequest& r) {
    printListHead();
    printListHeader(getWord(kWordAccountTitle), contoCriteria(r), r);
    if (!rangeHasInvoices(r, false)) {
        printListFoot();
        return;
    }
    headRow({kWordAccount, kWordInvoice, kWordDate, kWordCustomer, kWordAmount, kWordSubtotal});
    Sql q = sqlf("SELECT l.Conto, h.NumberPrefix, h.InvoiceNumber, TO_CHAR(h.RegDate, 'YYYY-MM-DD'), c.Company, "
                 "SUM(?) FROM KX_Billing_Line l "
                 "JOIN KX_Billing_Header h ON h.InvoiceNumber = l.InvoiceNumber "
                 "LEFT JOIN KX_Customers c ON c.CustomerID = h.CustomerID "
                 "WHERE l.InvoiceStatus = ? AND h.InvoiceNumber BETWEEN ? AND ?? "
                 "GROUP BY l.Conto, h.NumberPrefix, h.InvoiceNumber, h.RegDate, c.Company "
                 "ORDER BY l.Conto, h.InvoiceNumber",
                 lineCentsColumn(), int(kStatusJournal), r.fromInvoice, r.toInvoice, contoRange(r));
    std::int64_t subtotal = 0, total = 0;
    bool first = true;
    std::string conto;
    listQuery(q, [&](const DbRow& row) {
        std::string account = row.text(1, 14);
        if (!first && account != conto) {
            sumRow("", subtotal, 6, 6);
            subtotal = 0;
        }
        first = false;
        conto = account;
        std::int64_t cents = roundHalfAway(row.real(6));
        subtotal += cents;
        total += cents;
        outWrite("<tr>");
        textCell(account);
        textCell(numberText(row.text(2, 14), row.integer(3)));
        textCell(row.text(4, 10));
        textCell(row.text(5, 100));
        amountCell(cents);
        emptyCell();
        outWrite("</tr>\n");
    });
    if (!first) sumRow("", subtotal, 6, 6);
    sumRow(getWord(kWordTotal), total, 6, 6);
    printListFoot();
}

void printResultUnitList(const ListRequest& r) {
    printListHead();
    Html criteria = htmlf("?: ?<BR>?", getWord(kWordUnitLabel), r.resultName, contoCriteria(r));
    printListHeader(getWord(kWordUnitTitle), criteria, r);
    if (!rangeHasInvoices(r, false)) {
        printListFoot();
        return;
    }
    headRow({kWordResultUnit, kWordAccount, kWordInvoice, kWordDate, kWordCustomer, kWordAmount, kWordSubtotal});
    Sql unitFilter;
    if (r.resultUnit != "-1") unitFilter.append(" AND l.ResultUnit = ?", r.resultUnit);
    Sql q = sqlf("SELECT l.ResultUnit, u.?, l.Conto, h.NumberPrefix, h.InvoiceNumber, "
                 "TO_CHAR(h.RegDate, 'YYYY-MM-DD'), c.Company, SUM(?) FROM KX_Billing_Line l "
                 "JOIN KX_ResultUnit u ON u.ResultUnit = l.ResultUnit "
                 "JOIN KX_Billing_Header h ON h.InvoiceNumber = l.InvoiceNumber "
                 "LEFT JOIN KX_Customers c ON c.CustomerID = h.CustomerID "
                 "WHERE l.InvoiceStatus = ? AND h.InvoiceNumber BETWEEN ? AND ??? "
                 "GROUP BY l.ResultUnit, u.?, l.Conto, h.NumberPrefix, h.InvoiceNumber, h.RegDate, c.Company "
                 "ORDER BY l.ResultUnit, l.Conto, h.InvoiceNumber",
                 languageColumn(), lineCentsColumn(), int(kStatusJournal), r.fromInvoice, r.toInvoice, contoRange(r),
                 unitFilter, languageColumn());
    std::int64_t subtotal = 0, total = 0;
    bool first = true;
    std::string unit;
    listQuery(q, [&](const DbRow& row) {
        std::string code = row.text(1, 8);
        if (first || code != unit) {
            if (!first) sumRow("", subtotal, 7, 7);
            subtotal = 0;
            outWrite("<tr>");
            boldCell(code);
            boldCell(row.text(2, 50), htmlf(" colspan=\"6\""));
            outWrite("</tr>\n");
        }
        first = false;
        unit = code;
        std::int64_t cents = roundHalfAway(row.real(8));
        subtotal += cents;
        total += cents;
        outWrite("<tr>");
        emptyCell();
        textCell(row.text(3, 14));
        textCell(numberText(row.text(4, 14), row.integer(5)));
        textCell(row.text(6, 10));
        textCell(cut(row.text(7, 100), 40));
        amountCell(cents);
        emptyCell();
        outWrite("</tr>\n");
    });
    if (!first) sumRow("", subtotal, 7, 7);
    sumRow(getWord(kWordTotal), total, 7, 7);
    printListFoot();
}

void printUnpaidList(const ListRequest& r) {
    printListHead();
    printListHeader(getWord(kWordUnpaidTitle), htmlf("? ?", getWord(kWordPayDateLabel), r.payDate), r);
    std::string payDate;
    if (parseDate(r.payDate, payDate) != FieldState::Good) {
        outWrite("<tr><td class=\"error\">");
        printWord(kWordBadDate);
        outWrite("</td></tr>\n");
        printListFoot();
        return;
    }
    headRow({kWordLastPayment, kWordInvoice, kWordDate, kWordCustomer, kWordAmount, kWordRemainingColumn,
             kWordRunningSum});
    Sql q = sqlf("SELECT TO_CHAR(h.LastPaymentDate, 'YYYY-MM-DD'), h.NumberPrefix, h.InvoiceNumber, "
                 "TO_CHAR(h.RegDate, 'YYYY-MM-DD'), c.Company, h.InvoiceTotal, h.PaymentTotal "
                 "FROM KX_Billing_Header h LEFT JOIN KX_Customers c ON c.CustomerID = h.CustomerID "
                 "WHERE h.InvoiceStatus = ? AND h.LastPaymentDate <= ? ORDER BY h.LastPaymentDate, h.InvoiceNumber",
                 int(kStatusJournal), sqlDate(payDate));
    std::int64_t running = 0;
    listQuery(q, [&](const DbRow& row) {
        std::int64_t total = roundHalfAway(row.real(6) * 100);
        std::int64_t paid = roundHalfAway(row.real(7) * 100);  // NULL counts 0
        if (paid == total) return;
        running += total - paid;
        outWrite("<tr>");
        textCell(row.text(1, 10));
        textCell(numberText(row.text(2, 14), row.integer(3)));
        textCell(row.text(4, 10));
        textCell(cut(row.text(5, 100), 40));
        amountCell(total);
        amountCell(total - paid);
        amountCell(running);
        outWrite("</tr>\n");
    });
    printListFoot();
}

void printCustomerInvoiceList(const ListRequest& r) {
    printListHead();
    printListHeader(getWord(kWordCustomerTitle), rangeCriteria(r), r);
    if (!rangeHasInvoices(r, false)) {
        printListFoot();
        return;
    }
    headRow({kWordCustomer, kWordInvoice, kWordDate, kWordAmount, kWordSubtotal, kWordRemaining, kWordSubtotal});
    Sql q = sqlf("SELECT h.CustomerID, c.Company, h.NumberPrefix, h.InvoiceNumber, TO_CHAR(h.RegDate, 'YYYY-MM-DD'), "
                 "h.InvoiceTotal, h.PaymentTotal FROM KX_Billing_Header h "
                 "LEFT JOIN KX_Customers c ON c.CustomerID = h.CustomerID "
                 "WHERE h.InvoiceStatus = ? AND h.InvoiceNumber BETWEEN ? AND ? "
                 "ORDER BY c.Company, h.CustomerID, h.InvoiceNumber",
                 int(kStatusJournal), r.fromInvoice, r.toInvoice);
    std::int64_t subInvoiced = 0, subRemaining = 0, invoiced = 0, remaining = 0;
    bool first = true;
    int customer = 0;
    auto subtotals = [&](const std::string& label, std::int64_t a, std::int64_t b) {
        outWrite("<tr>");
        textCell(label);
        emptyCell();
        emptyCell();
        emptyCell();
        amountCell(a);
        emptyCell();
        amountCell(b);
        outWrite("</tr>\n");
    };
    listQuery(q, [&](const DbRow& row) {
        int id = row.integer(1);
        if (first || id != customer) {
            if (!first) subtotals("", subInvoiced, subRemaining);
            subInvoiced = subRemaining = 0;
            outWrite("<tr>");
            boldCell(row.text(2, 100), htmlf(" colspan=\"7\""));
            outWrite("</tr>\n");
        }
        first = false;
        customer = id;
        std::int64_t total = roundHalfAway(row.real(6) * 100);
        std::int64_t rest = total - roundHalfAway(row.real(7) * 100);
        subInvoiced += total;
        subRemaining += rest;
        invoiced += total;
        remaining += rest;
        outWrite("<tr>");
        emptyCell();
        textCell(numberText(row.text(3, 14), row.integer(4)));
        textCell(row.text(5, 10));
        amountCell(total);
        emptyCell();
        amountCell(rest);
        emptyCell();
        outWrite("</tr>\n");
    });
    if (!first) subtotals("", subInvoiced, subRemaining);
    subtotals(getWord(kWordTotal), invoiced, remaining);
    printListFoot();
}
