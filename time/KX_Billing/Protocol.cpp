// The applet's line protocol: the line dump, navigation between documents,
// the grid save, status changes and booking.
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <set>

#include "Billing.h"

namespace {

// A text column of the dump: one blank alone prints as empty.
std::string dumpText(const std::string& text) { return text == " " ? std::string() : protocolField(text); }

void printLines(const std::vector<InvoiceLine>& lines) {
    for (const InvoiceLine& l : lines) {
        outPrintf("%d\t%d\t%d\t%d\t%d\t%d\t", l.LineID, l.LinePos, l.LineType, l.ProjectID, l.PhaseID, l.PartID);
        outWrite(dumpText(l.UserName));
        outPrintf("\t%d\t", l.VATcode);
        outWrite(dumpText(l.ResultUnit));
        outChar('\t');
        outWrite(dumpText(l.Conto));
        outChar('\t');
        outWrite(dumpText(l.Txt));
        outChar('\t');
        outWrite(dumpText(l.Comments));
        outPrintf("\t%.2f\t%.2f\t\t\n", l.Amount, l.Price);
    }
}

}  // namespace

void sendInvoiceLines(BillingRequest& req) {
    std::string failed;
    InvoiceHeader h;
    if (loadInvoiceHeader(postedKind(req), req.invoiceNumber, false, h, failed) != 0) {
        // The error lines follow the four zeros.
        outWrite("0\n0\n0\n0\n");
        reportSqlError(req, failed);
        return;
    }
    req.doc = std::move(h);
    req.haveDoc = true;
    outPrintf("%d\n%d\n%.2f\n%d\n", req.doc.ListFormat, req.doc.PriceType, req.doc.VATPercent, req.doc.CountryGroup);
    std::vector<InvoiceLine> lines;
    int r = loadInvoiceLines(postedKind(req), req.invoiceNumber, lines, failed);
    printLines(lines);
    if (r != 0) reportSqlError(req, failed);
}

void navigateDocuments(BillingRequest& req) {
    DocTables t = tablesOf(postedKind(req));
    Sql where = sqlf("InvoiceStatus = ?", req.invoiceStatus);
    std::string suffix;
    if (req.allCustomers == 0) {
        where.append(" AND CustomerID = ?", req.customer);
        suffix = getWord(kWordOfCustomer);
    }
    Sql q;
    switch (req.code) {
    case 13:
        suffix = strPrintf(": %d", req.invoiceNumber);
        q = sqlf("SELECT ?, CustomerID FROM ? WHERE ? AND ? = ?", t.number, t.header, where, t.number, req.invoiceNumber);
        break;
    case 14: q = sqlf("SELECT ?, CustomerID FROM ? WHERE ? ORDER BY ? LIMIT 1", t.number, t.header, where, t.number); break;
    case 15:
        q = sqlf("SELECT ?, CustomerID FROM ? WHERE ? AND ? < ? ORDER BY ? DESC LIMIT 1", t.number, t.header, where,
                 t.number, req.invoiceNumber, t.number);
        break;
    case 16:
        q = sqlf("SELECT ?, CustomerID FROM ? WHERE ? AND ? > ? ORDER BY ? LIMIT 1", t.number, t.header, where,
                 t.number, req.invoiceNumber, t.number);
        break;
    default:
        q = sqlf("SELECT ?, CustomerID FROM ? WHERE ? ORDER BY ? DESC LIMIT 1", t.number, t.header, where, t.number);
        break;
    }
    bool found = false;
    int number = 0, customer = 0;
    if (dbQuery(q, [&](const DbRow& r) {
            found = true;
            number = r.integer(1);
            customer = r.integer(2);
        }) != 0) {
        reportSqlError(req, q.logText());
        return;
    }
    if (!found) {
        unsigned word = req.code == 15 ? kWordNoPrevious : req.code == 16 ? kWordNoNext : kWordNotFound;
        outWrite("$error$\n");
        outWrite(protocolField(getWord(word) + suffix));
        outWrite("\n");
        return;
    }
    req.invoiceNumber = number;
    req.customer = customer;
    outPrintf("$new$\n%d\n%d\n", number, customer);
    sendInvoiceLines(req);
    outWrite("$end$\n");
}

// --- grid save ----------------------------------------------------------------

namespace {

// One saved grid row.
struct GridRow {
    int index = 0;
    InvoiceLine line;
};

bool parseIntCell(const std::string& cell, int& out) {
    if (cell.empty()) {
        out = 0;
        return true;
    }
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(cell.c_str(), &end, 10);
    if (*end != '\0' || errno != 0 || v < INT_MIN || v > INT_MAX || cell[0] == ' ') return false;
    out = static_cast<int>(v);
    return true;
}

bool parseRealCell(const std::string& cell, double& out) {
    if (cell.empty()) {
        out = 0;
        return true;
    }
    errno = 0;
    char* end = nullptr;
    double v = std::strtod(cell.c_str(), &end);
    if (*end != '\0' || errno != 0 || !std::isfinite(v) || cell[0] == ' ') return false;
    out = v;
    return true;
}

// The cells of a row: the texts between TABs that are not empty, at most
// columnCount of them, each without its first (filler) character.
std::vector<std::string> splitCells(const std::string& row, int columnCount) {
    std::vector<std::string> cells;
    size_t pos = 0;
    while (pos <= row.size() && static_cast<int>(cells.size()) < columnCount) {
        size_t tab = row.find('\t', pos);
        size_t end = tab == std::string::npos ? row.size() : tab;
        if (end > pos) cells.push_back(row.substr(pos + 1, end - pos - 1));
        if (tab == std::string::npos) break;
        pos = tab + 1;
    }
    return cells;
}

std::string cut(const std::string& text, size_t n) { return text.size() > n ? text.substr(0, n) : text; }

bool parseGrid(const BillingRequest& req, std::vector<GridRow>& out) {
    std::vector<std::string> rows;
    getFormStringMultiple("Row", rows);
    if (req.rowCount > static_cast<int>(rows.size())) return false;
    std::set<int> updated;
    for (int i = 0; i < req.rowCount; ++i) {
        std::vector<std::string> c = splitCells(rows[static_cast<size_t>(i)], req.columnCount);
        c.resize(14);
        GridRow g;
        g.index = i;
        InvoiceLine& l = g.line;
        if (!parseIntCell(c[0], l.LineID) || !parseIntCell(c[1], l.LinePos) || !parseIntCell(c[2], l.LineType) ||
            !parseIntCell(c[3], l.ProjectID) || !parseIntCell(c[4], l.PhaseID) || !parseIntCell(c[5], l.PartID) ||
            !parseIntCell(c[7], l.VATcode) || !parseRealCell(c[12], l.Amount) || !parseRealCell(c[13], l.Price))
            return false;
        // A line appears once; a new line is LineID -1.
        if (l.LineID != -1 && !updated.insert(l.LineID).second) return false;
        l.UserName = cut(c[6], 15);
        l.ResultUnit = cut(c[8], 8);
        l.Conto = cut(c[9], 14);
        l.Txt = cutWithDots(c[10], 63);
        l.Comments = cutWithDots(c[11], 255);
        out.push_back(std::move(g));
    }
    return true;
}

// New lines get their LineIDs first, so each answer names its own row even
// when another line shares its position and status.
bool reserveLineIds(BillingRequest& req, DocKind kind, size_t count, std::vector<int>& ids) {
    if (count == 0) return true;
    const char* table = kind == DocKind::Base ? "kx_billingbase_line" : "kx_billing_line";
    Sql q = sqlf("SELECT nextval(pg_get_serial_sequence(?, 'lineid')) FROM generate_series(1, ?)", table,
                 static_cast<int>(count));
    int r = dbQuery(q, [&](const DbRow& row) { ids.push_back(row.integer(1)); });
    if (r != 0 || ids.size() != count) {
        reportSqlError(req, q.logText());
        return false;
    }
    return true;
}

bool writeGrid(BillingRequest& req, DocKind kind, const InvoiceHeader& doc, const std::vector<GridRow>& rows,
               std::vector<std::pair<int, int>>& answers) {
    DocTables t = tablesOf(kind);
    std::vector<const GridRow*> fresh, changed;
    for (const GridRow& g : rows) (g.line.LineID == -1 ? fresh : changed).push_back(&g);

    std::vector<int> ids;
    if (!reserveLineIds(req, kind, fresh.size(), ids)) return false;
    if (!fresh.empty()) {
        Sql values;
        for (size_t i = 0; i < fresh.size(); ++i) {
            const InvoiceLine& l = fresh[i]->line;
            if (i) values.append(", ");
            values.append("(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)", ids[i], doc.number, l.LinePos, l.LineType,
                          l.ProjectID, l.PhaseID, l.PartID, l.UserName, l.Conto, l.Txt, l.Comments, l.Amount, l.Price,
                          doc.InvoiceStatus, l.VATcode, l.ResultUnit);
            answers.emplace_back(fresh[i]->index, ids[i]);
        }
        if (!execReported(req, sqlf("INSERT INTO ? (LineID, ?, LinePos, LineType, ProjectID, PhaseID, PartID, "
                                    "UserName, Conto, Txt, Comments, Amount, Price, InvoiceStatus, VATcode, ResultUnit) "
                                    "VALUES ?",
                                    t.line, t.number, values)))
            return false;
    }
    if (!changed.empty()) {
        Sql values;
        for (size_t i = 0; i < changed.size(); ++i) {
            const InvoiceLine& l = changed[i]->line;
            if (i) values.append(", ");
            values.append("(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, CAST(? AS double precision), CAST(? AS double precision), "
                          "?, ?)",
                          l.LineID, l.LinePos, l.LineType, l.ProjectID, l.PhaseID, l.PartID, l.UserName, l.Conto, l.Txt,
                          l.Comments, l.Amount, l.Price, l.VATcode, l.ResultUnit);
        }
        // Only lines of this document change; a LineID of another one fails the save.
        Sql q = sqlf("UPDATE ? l SET LinePos = v.pos, LineType = v.typ, ProjectID = v.proj, PhaseID = v.phase, "
                     "PartID = v.part, UserName = v.usr, Conto = v.conto, Txt = v.txt, Comments = v.comm, "
                     "Amount = v.amount, Price = v.price, VATcode = v.vat, ResultUnit = v.ru "
                     "FROM (VALUES ?) AS v(id, pos, typ, proj, phase, part, usr, conto, txt, comm, amount, price, vat, ru) "
                     "WHERE l.LineID = v.id AND l.? = ? RETURNING l.LineID",
                     t.line, values, t.number, doc.number);
        size_t count = 0;
        if (dbQuery(q, [&](const DbRow&) { ++count; }) != 0 || count != changed.size()) {
            reportSqlError(req, q.logText());
            return false;
        }
    }
    return execReported(req, sqlf("UPDATE ? SET ListFormat = ? WHERE ? = ?", t.header, req.listFormat, t.number,
                                  doc.number)) &&
           updateDocumentTotal(req, kind, doc.number);
}

}  // namespace

void saveInvoiceLines(BillingRequest& req) {
    outWrite("$new$\n");
    std::vector<GridRow> rows;
    if (!parseGrid(req, rows)) {
        reportRefusal(req);
        outWrite("$end$\n");
        return;
    }
    DocKind kind = postedKind(req);
    std::vector<std::pair<int, int>> answers;
    {
        DbTransaction tx;
        InvoiceHeader doc;
        std::string failed;
        int r = tx.started() ? loadInvoiceHeader(kind, req.invoiceNumber, true, doc, failed) : -1;
        if (r != 0) {
            reportSqlError(req, failed);
        } else if (!mayEditDocument(doc.InvoiceStatus)) {
            reportRefusal(req);
        } else if (writeGrid(req, kind, doc, rows, answers)) {
            if (tx.commit() == 0) {
                for (const auto& [index, id] : answers) outPrintf("$ID$\n%d\n%d\n", index, id);
            } else {
                reportSqlError(req, "COMMIT");
            }
        }
    }
    outWrite("$end$\n");
}

// --- status changes and booking ----------------------------------------------

void changeStatus(BillingRequest& req) {
    if (req.code == 6) outWrite("$new$\n");
    DocKind kind = postedKind(req);
    {
        DbTransaction tx;
        InvoiceHeader doc;
        std::string failed;
        int r = tx.started() ? loadInvoiceHeader(kind, req.invoiceNumber, true, doc, failed) : -1;
        if (r != 0) {
            reportSqlError(req, failed);
        } else if (!mayMoveStatus(doc.InvoiceStatus, req.statusNew, doc.InvoiceNumber) ||
                   (kind == DocKind::Invoice && doc.journalSet)) {
            reportRefusal(req);
        } else if (setDocumentStatus(req, kind, {doc.number}, req.statusNew) && tx.commit() != 0) {
            reportSqlError(req, "COMMIT");
        }
    }
    if (req.code == 6) outWrite("$end$\n");
}

void bookInvoice(BillingRequest& req) {
    outWrite("$new$\n");
    auto refuseBooking = [] {
        outWrite("$error$\n1\n");
        outWrite(protocolField(getWord(kWordBookRefused)));
        outWrite("\n");
    };
    if (req.invoiceStatus != kStatusInvoiceApproved) {
        refuseBooking();
        outWrite("$end$\n");
        return;
    }
    {
        DbTransaction tx;
        InvoiceHeader doc;
        std::string failed;
        int r = tx.started() ? loadInvoiceHeader(DocKind::Invoice, req.invoiceNumber, true, doc, failed) : -1;
        if (r != 0) {
            reportSqlError(req, failed);
        } else if (!mayBook(doc.InvoiceStatus)) {
            refuseBooking();
        } else {
            // Time, articles and instalments of each project reach its invoiced sum.
            Sql add = sqlf("UPDATE KX_Project p SET RealPrice = COALESCE(p.RealPrice, 0) + s.total "
                           "FROM (SELECT ProjectID, ROUND(CAST(SUM(Amount * Price) AS numeric), 6) AS total "
                           "FROM KX_Billing_Line WHERE InvoiceNumber = ? AND InvoiceStatus = 4 AND LineType IN (4, 5, 6) "
                           "GROUP BY ProjectID) s WHERE p.ProjectID = s.ProjectID AND s.ProjectID > 0 AND s.total <> 0",
                           doc.number);
            if (execReported(req, add) && setDocumentStatus(req, DocKind::Invoice, {doc.number}, kStatusBooked) &&
                tx.commit() != 0)
                reportSqlError(req, "COMMIT");
        }
    }
    outWrite("$end$\n");
}
