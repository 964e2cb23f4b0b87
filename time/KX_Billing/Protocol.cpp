// The applet's line protocol: the line dump, navigation between documents,
// the grid save, status changes and booking.
#include <climits>
#include <functional>
#include <map>
#include <optional>
#include <set>

#include "Billing.h"

namespace {

// A text column of the dump: one blank alone prints as empty.
std::string_view dumpText(const std::string& text) { return text == " " ? std::string_view() : text; }

// One tab-separated line per invoice line, ending in two empty fields.
void printLines(const std::vector<InvoiceLine>& lines) {
    for (const InvoiceLine& l : lines) {
        ProtocolRow row("\t");
        row.number(l.LineID).number(l.LinePos).number(l.LineType).number(l.ProjectID).number(l.PhaseID).number(l.PartID);
        row.field(dumpText(l.UserName)).number(l.VATcode).field(dumpText(l.ResultUnit)).field(dumpText(l.Conto));
        row.field(dumpText(l.Txt)).field(dumpText(l.Comments)).amount(l.Amount).amount(l.Price).empty().empty();
        row.end();
    }
}

}  // namespace

void sendInvoiceLines(BillingRequest& req) {
    InvoiceHeader h;
    DbResult found = loadInvoiceHeader(postedKind(req), req.invoiceNumber, false, h);
    if (!found.done()) {
        // The error lines follow the four zeros.
        outWrite("0\n0\n0\n0\n");
        if (found.noRow()) reportNotFound(req);
        else reportFailure(req);
        return;
    }
    req.doc = std::move(h);
    req.haveDoc = true;
    outPrintf("%d\n%d\n%.2f\n%d\n", req.doc.ListFormat, req.doc.PriceType, req.doc.VATPercent, req.doc.CountryGroup);
    std::vector<InvoiceLine> lines;
    DbResult r = loadInvoiceLines(postedKind(req), req.invoiceNumber, lines);
    printLines(lines);
    if (!r.done()) reportFailure(req);
}

namespace {

// The documents of the posted status (of the posted customer unless all
// customers are asked for) and the suffix of their "not found" answer.
struct Navigation {
    DocTables t;
    Sql where;
    std::string suffix;
};
Navigation navigation(const BillingRequest& req) {
    Navigation n{tablesOf(postedKind(req)), sqlf("InvoiceStatus = ?", req.invoiceStatus), {}};
    if (req.allCustomers == 0) {
        n.where.append(" AND CustomerID = ?", req.customer);
        n.suffix = getWord(kWordOfCustomer);
    }
    return n;
}

// Answers the number and customer of the document that q finds, then its
// lines; notFound (with the suffix) when it finds none.
void sendFound(BillingRequest& req, const Sql& q, unsigned notFound, const std::string& suffix) {
    bool found = false;
    int number = 0, customer = 0;
    if (!dbQuery(q, [&](const DbRow& r) {
            found = true;
            number = r.integer(1);
            customer = r.integer(2);
        }).done()) {
        reportFailure(req);
        return;
    }
    if (!found) {
        protocolErrorOpen(getWord(notFound) + suffix);
        return;
    }
    req.invoiceNumber = number;
    req.customer = customer;
    protocolBegin();
    protocolLine(std::to_string(number));
    protocolLine(std::to_string(customer));
    sendInvoiceLines(req);
    protocolEnd();
}

}  // namespace

void navigateLast(BillingRequest& req) {
    Navigation n = navigation(req);
    sendFound(req, sqlf("SELECT ?, CustomerID FROM ? WHERE ? ORDER BY ? DESC LIMIT 1", n.t.number, n.t.header, n.where,
                        n.t.number),
              kWordNoDocument, n.suffix);
}

void navigateNumbered(BillingRequest& req) {
    Navigation n = navigation(req);
    sendFound(req, sqlf("SELECT ?, CustomerID FROM ? WHERE ? AND ? = ?", n.t.number, n.t.header, n.where, n.t.number,
                        req.invoiceNumber),
              kWordNoDocument, strPrintf(": %d", req.invoiceNumber));
}

void navigateFirst(BillingRequest& req) {
    Navigation n = navigation(req);
    sendFound(req, sqlf("SELECT ?, CustomerID FROM ? WHERE ? ORDER BY ? LIMIT 1", n.t.number, n.t.header, n.where,
                        n.t.number),
              kWordNoDocument, n.suffix);
}

void navigatePrevious(BillingRequest& req) {
    Navigation n = navigation(req);
    sendFound(req, sqlf("SELECT ?, CustomerID FROM ? WHERE ? AND ? < ? ORDER BY ? DESC LIMIT 1", n.t.number, n.t.header,
                        n.where, n.t.number, req.invoiceNumber, n.t.number),
              kWordNoPrevious, n.suffix);
}

void navigateNext(BillingRequest& req) {
    Navigation n = navigation(req);
    sendFound(req, sqlf("SELECT ?, CustomerID FROM ? WHERE ? AND ? > ? ORDER BY ? LIMIT 1", n.t.number, n.t.header,
                        n.where, n.t.number, req.invoiceNumber, n.t.number),
              kWordNoNext, n.suffix);
}

// --- grid save ----------------------------------------------------------------

namespace {

// One saved grid row.
struct GridRow {
    int index = 0;
    InvoiceLine line;
};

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

// Reads the cells of one row; each bad cell is a fault named by the row and
// the column ("Line 2: Price").
class RowReader {
public:
    RowReader(FormCheck& check, int index) : check_(check), prefix_(getWord(kWordGridLine) + " " + std::to_string(index + 1) + ": ") {}

    std::string field(const std::string& column) const { return prefix_ + column; }
    void fault(const std::string& column, FieldState s) { check_.fault(field(column), s); }

    // An empty cell reads as emptyValue (or is a fault without one).
    int whole(const std::string& cell, const std::string& column, long long low, long long high,
              std::optional<int> emptyValue) {
        long long n = 0;
        FieldState s = parseWhole(cell, low, high, n);
        if (s == FieldState::Absent && emptyValue) return *emptyValue;
        if (s == FieldState::Absent) s = FieldState::Malformed;
        if (s != FieldState::Good) {
            fault(column, s);
            return 0;
        }
        return static_cast<int>(n);
    }
    double decimal(const std::string& cell, const std::string& column, double limit) {
        double d = 0;
        FieldState s = parseDecimal(cell, -limit, limit, -1, d);
        if (s == FieldState::Absent) return 0;
        if (s != FieldState::Good) fault(column, s);
        return s == FieldState::Good ? d : 0;
    }
    // A text without control characters, at most maxLength long (or cut to
    // it with dots when cut is set); blanks alone read as empty.
    std::string text(const std::string& cell, const std::string& column, size_t maxLength, bool cut) {
        std::string out;
        FieldState s = parseText(cell, cut ? std::string::npos : maxLength, false, out);
        if (s == FieldState::Absent) return std::string();
        if (s != FieldState::Good) {
            fault(column, s);
            return std::string();
        }
        return cut ? cutWithDots(out, maxLength) : out;
    }

private:
    FormCheck& check_;
    std::string prefix_;
};

std::string columnName(unsigned word, const char* fallback) {
    const std::string& w = getWord(word);
    return w.empty() ? fallback : w;
}

// Types a grid line may have: every line type, but the closing lines of an
// invoice only on an invoice.
bool lineTypeAllowed(DocKind kind, int type) {
    if (type < kLineProject || type > kLineArticleHeading) return false;
    bool invoiceOnly = type == kLineVat || type == kLineRounding || type == kLineTotal || type == kLineVatReversed;
    return kind == DocKind::Invoice || !invoiceOnly;
}

void parseGrid(const BillingRequest& req, DocKind kind, FormCheck& check, std::vector<GridRow>& out) {
    std::vector<std::string> rows;
    getFormStringMultiple("Row", rows);
    if (req.rowCount > static_cast<int>(rows.size())) {
        check.fault("RowCount", FieldState::OutOfRange);
        return;
    }
    const std::string project = columnName(kWordProject, "ProjectID"), phase = columnName(kWordPhase, "PhaseID"),
                      part = columnName(kWordPart, "PartID"), unit = columnName(kWordResultUnit, "ResultUnit"),
                      account = columnName(kWordAccount, "Conto"), text = columnName(kWordText, "Txt"),
                      comment = columnName(kWordComment, "Comments"), amount = columnName(kWordAmount, "Amount"),
                      price = columnName(kWordPrice, "Price");
    std::set<int> updated;
    for (int i = 0; i < req.rowCount; ++i) {
        std::vector<std::string> c = splitCells(rows[static_cast<size_t>(i)], req.columnCount);
        c.resize(14);
        RowReader r(check, i);
        GridRow g;
        g.index = i;
        InvoiceLine& l = g.line;
        // A line appears once; a new line is LineID -1.
        l.LineID = r.whole(c[0], "LineID", -1, INT_MAX, std::nullopt);
        if (l.LineID == 0) r.fault("LineID", FieldState::OutOfRange);
        if (l.LineID > 0 && !updated.insert(l.LineID).second) r.fault("LineID", FieldState::Malformed);
        l.LinePos = r.whole(c[1], "LinePos", 0, 1000000000, 0);
        l.LineType = r.whole(c[2], "LineType", INT_MIN + 1, INT_MAX, std::nullopt);
        if (!lineTypeAllowed(kind, l.LineType)) r.fault("LineType", FieldState::OutOfRange);
        l.ProjectID = r.whole(c[3], project, -1, INT_MAX, 0);
        l.PhaseID = r.whole(c[4], phase, -1, INT_MAX, 0);
        l.PartID = r.whole(c[5], part, -1, INT_MAX, 0);
        l.UserName = r.text(c[6], "UserName", 15, false);
        l.VATcode = r.whole(c[7], "VATcode", 0, INT_MAX, 0);
        l.ResultUnit = r.text(c[8], unit, 8, false);
        l.Conto = r.text(c[9], account, 14, false);
        l.Txt = r.text(c[10], text, 63, true);
        l.Comments = r.text(c[11], comment, 255, true);
        l.Amount = r.decimal(c[12], amount, kMaxLineAmount);
        l.Price = r.decimal(c[13], price, kMaxLineValue);
        if (!lineWithinLimits(l.Amount, l.Price)) r.fault(price, FieldState::OutOfRange);
        // Headings, subtotals and the sum line hold no value of their own.
        if (!isValueLine(l.LineType) && !isClosingLine(l.LineType) && lineCents(l.Amount, l.Price) != 0)
            r.fault(price, FieldState::OutOfRange);
        if (l.LineType == kLineSum && kind == DocKind::Base && lineCents(l.Amount, l.Price) != 0)
            r.fault(price, FieldState::OutOfRange);
        // A line with a value is booked on an account.
        if (isNetLine(l.LineType) && lineCents(l.Amount, l.Price) != 0 &&
            l.Conto.find_first_not_of(' ') == std::string::npos)
            r.fault(account, FieldState::Absent);
        out.push_back(std::move(g));
    }
}

// The keys that the rows name exist: projects, catalogue phases and parts
// (a part of the line's phase), users, result units, and the document's own
// lines for updates. A line that is updated may keep the keys it holds
// (a user or part removed since it was made). Faults are added to the
// check; false on a failure.
bool checkGridKeys(const DocTables& t, int number, const std::vector<GridRow>& rows, FormCheck& check) {
    std::set<int> lineIds;
    for (const GridRow& g : rows)
        if (g.line.LineID > 0) lineIds.insert(g.line.LineID);
    std::map<int, InvoiceLine> stored;
    bool ok = true;
    auto run = [&ok](const Sql& q, const std::function<void(const DbRow&)>& onRow) {
        if (ok && !dbQuery(q, onRow).done()) ok = false;
    };
    if (!lineIds.empty())
        run(sqlf("SELECT LineID, ProjectID, PhaseID, PartID, UserName, ResultUnit FROM ? WHERE ? = ? AND LineID IN (?)",
                 t.line, t.number, number, sqlJoinNumbers(lineIds)),
            [&](const DbRow& r) {
                InvoiceLine& l = stored[r.integer(1)];
                l.ProjectID = r.integer(2);
                l.PhaseID = r.integer(3);
                l.PartID = r.integer(4);
                l.UserName = r.text(5, 15);
                l.ResultUnit = r.text(6, 8);
            });
    if (!ok) return false;

    // The keys to look up: those that a row sets anew.
    struct Anew {
        bool project, phase, part, user, unit;
    };
    std::vector<Anew> anew;
    std::set<int> projects, phases, parts;
    std::set<std::string> users, units;
    for (const GridRow& g : rows) {
        const InvoiceLine& l = g.line;
        auto it = stored.find(l.LineID);
        const InvoiceLine* s = it == stored.end() ? nullptr : &it->second;
        Anew a{l.ProjectID > 0 && !(s && s->ProjectID == l.ProjectID), l.PhaseID > 0 && !(s && s->PhaseID == l.PhaseID),
               l.PartID > 0 && !(s && s->PartID == l.PartID && s->PhaseID == l.PhaseID),
               !l.UserName.empty() && !(s && s->UserName == l.UserName),
               !l.ResultUnit.empty() && !(s && s->ResultUnit == l.ResultUnit)};
        if (a.project) projects.insert(l.ProjectID);
        if (a.phase) phases.insert(l.PhaseID);
        if (a.part) parts.insert(l.PartID);
        if (a.user) users.insert(l.UserName);
        if (a.unit) units.insert(l.ResultUnit);
        anew.push_back(a);
    }
    auto texts = [](const std::set<std::string>& values) {
        Sql in;
        for (const std::string& v : values) {
            if (!in.empty()) in.append(", ");
            in.append("?", v);
        }
        return in;
    };
    std::set<int> knownProjects, knownPhases;
    std::map<int, int> partPhase;
    std::set<std::string> knownUsers, knownUnits;
    if (!projects.empty())
        run(sqlf("SELECT ProjectID FROM KX_Project WHERE ProjectID IN (?)", sqlJoinNumbers(projects)),
            [&](const DbRow& r) { knownProjects.insert(r.integer(1)); });
    if (!phases.empty())
        run(sqlf("SELECT PhaseID FROM KX_Phase WHERE PhaseID IN (?)", sqlJoinNumbers(phases)),
            [&](const DbRow& r) { knownPhases.insert(r.integer(1)); });
    if (!parts.empty())
        run(sqlf("SELECT PartID, PhaseID FROM KX_Part WHERE PartID IN (?)", sqlJoinNumbers(parts)),
            [&](const DbRow& r) { partPhase[r.integer(1)] = r.integer(2); });
    if (!users.empty())
        run(sqlf("SELECT UserName FROM vw_ELQ_KX_Users WHERE UserName IN (?)", texts(users)),
            [&](const DbRow& r) { knownUsers.insert(r.text(1, 15)); });
    if (!units.empty())
        run(sqlf("SELECT ResultUnit FROM KX_ResultUnit WHERE ResultUnit IN (?)", texts(units)),
            [&](const DbRow& r) { knownUnits.insert(r.text(1, 8)); });
    if (!ok) return false;
    for (size_t i = 0; i < rows.size(); ++i) {
        const InvoiceLine& l = rows[i].line;
        const Anew& a = anew[i];
        RowReader r(check, rows[i].index);
        if (l.LineID > 0 && !stored.count(l.LineID)) r.fault("LineID", FieldState::OutOfRange);
        if (a.project && !knownProjects.count(l.ProjectID))
            r.fault(columnName(kWordProject, "ProjectID"), FieldState::OutOfRange);
        if (a.phase && !knownPhases.count(l.PhaseID)) r.fault(columnName(kWordPhase, "PhaseID"), FieldState::OutOfRange);
        auto part = partPhase.find(l.PartID);
        if (a.part && (part == partPhase.end() || (l.PhaseID > 0 && part->second != l.PhaseID)))
            r.fault(columnName(kWordPart, "PartID"), FieldState::OutOfRange);
        if (a.user && !knownUsers.count(l.UserName)) r.fault("UserName", FieldState::OutOfRange);
        if (a.unit && !knownUnits.count(l.ResultUnit))
            r.fault(columnName(kWordResultUnit, "ResultUnit"), FieldState::OutOfRange);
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
    DbResult r = dbQuery(q, [&](const DbRow& row) { ids.push_back(row.integer(1)); });
    if (!r.done() || ids.size() != count) {
        reportFailure(req);
        return false;
    }
    return true;
}

bool writeGrid(BillingRequest& req, DocKind kind, const InvoiceHeader& doc, const std::vector<GridRow>& rows,
               std::optional<int> listFormat, std::vector<std::pair<int, int>>& answers) {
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
        // Only lines of this document change (checked before).
        Sql q = sqlf("UPDATE ? l SET LinePos = v.pos, LineType = v.typ, ProjectID = v.proj, PhaseID = v.phase, "
                     "PartID = v.part, UserName = v.usr, Conto = v.conto, Txt = v.txt, Comments = v.comm, "
                     "Amount = v.amount, Price = v.price, VATcode = v.vat, ResultUnit = v.ru "
                     "FROM (VALUES ?) AS v(id, pos, typ, proj, phase, part, usr, conto, txt, comm, amount, price, vat, ru) "
                     "WHERE l.LineID = v.id AND l.? = ? RETURNING l.LineID",
                     t.line, values, t.number, doc.number);
        size_t count = 0;
        if (!dbQuery(q, [&](const DbRow&) { ++count; }).done() || count != changed.size()) {
            reportFailure(req);
            return false;
        }
    }
    if (listFormat && !execReported(req, sqlf("UPDATE ? SET ListFormat = ? WHERE ? = ?", t.header, *listFormat,
                                              t.number, doc.number)))
        return false;
    return recomputeDocument(req, kind, doc.number);
}

}  // namespace

RowStamp documentLinesStamp(DocKind kind, int number) {
    DocTables t = tablesOf(kind);
    RowStamp stamp;
    if (!dbQuery(sqlf("SELECT md5(COALESCE(string_agg(l::text, '|' ORDER BY l.LineID), '')) FROM ? l WHERE l.? = ?",
                     t.line, t.number, number),
                [&](const DbRow& r) { stamp = r.text(1, 32); }).done())
        stamp.reset();
    return stamp;
}

void saveInvoiceLines(BillingRequest& req) {
    protocolBegin();
    FormCheck check;
    bool keyed = readDocumentKey(check, req, true);
    std::optional<int> columns = check.integer("ColumnCount", 1, 1000);
    std::optional<int> rowCount = check.integer("RowCount", 0, 100000);
    std::optional<int> listFormat = check.integer("ListFormat", 0, INT_MAX, Need::Optional);
    // The lines as the page read them; a page without it is not checked.
    RowStamp stamp = readRowStamp(check, "LinesStamp");
    DocKind kind = postedKind(req);
    std::vector<GridRow> rows;
    if (columns && rowCount) {
        req.columnCount = *columns;
        req.rowCount = *rowCount;
        parseGrid(req, kind, check, rows);
    }
    if (!check.ok() || !keyed) {
        reportFaults(req, check);
        protocolEnd();
        return;
    }
    std::vector<std::pair<int, int>> answers;
    {
        DbTransaction tx;
        InvoiceHeader doc;
        if (!tx.started()) {
            reportFailure(req);
        } else if (!lockHeader(req, kind, req.invoiceNumber, doc)) {
            // reported
        } else if (!mayEditDocument(doc.InvoiceStatus)) {
            reportRefusal(req);
        } else if (RowStamp now = stamp ? documentLinesStamp(kind, doc.number) : RowStamp(); stamp && now != stamp) {
            // The header's lock serializes the saves of a document: the
            // lines read here stay as they are until this save ends. The
            // page keeps what was typed; with the lines' stamp now, saving
            // them again is the user's deliberate second click.
            reportChanged(req);
            if (now) {
                protocolLine("$stale$");
                protocolLine("$stamp$");
                protocolLine(*now);
            }
        } else if (!checkGridKeys(tablesOf(kind), doc.number, rows, check)) {
            reportFailure(req);
        } else if (!check.ok()) {
            reportFaults(req, check);
        } else if (writeGrid(req, kind, doc, rows, listFormat, answers)) {
            // The lines' stamp after this save, for the page's next one.
            RowStamp saved = documentLinesStamp(kind, doc.number);
            if (saved && tx.commit().done()) {
                for (const auto& [index, id] : answers) outPrintf("$ID$\n%d\n%d\n", index, id);
                // Only to a page that sent the stamp it read.
                if (stamp) {
                    protocolLine("$stamp$");
                    protocolLine(*saved);
                }
            } else {
                reportFailure(req);
            }
        }
    }
    protocolEnd();
}

// --- status changes and booking ----------------------------------------------

void changeStatus(BillingRequest& req) {
    if (req.code == kCodeStatus) protocolBegin();
    FormCheck check;
    bool keyed = readDocumentKey(check, req, true);
    std::optional<int> statusNew = check.integer("StatusNew", kStatusOpen, kStatusWrittenOff);
    if (!check.ok() || !keyed) {
        reportFaults(req, check);
    } else {
        DocKind kind = postedKind(req);
        DbTransaction tx;
        InvoiceHeader doc;
        if (!tx.started()) {
            reportFailure(req);
        } else if (!lockHeader(req, kind, req.invoiceNumber, doc)) {
            // reported
        } else if (!mayMoveStatus(doc.InvoiceStatus, *statusNew, doc.InvoiceNumber) ||
                   (kind == DocKind::Invoice && doc.journalSet)) {
            reportRefusal(req);
        } else if (setDocumentStatus(req, kind, {doc.number}, *statusNew) &&
                   recomputeDocument(req, kind, doc.number) && tx.commit().failed()) {
            reportFailure(req);
        }
    }
    if (req.code == kCodeStatus) protocolEnd();
}

void bookInvoice(BillingRequest& req) {
    protocolBegin();
    auto refuseBooking = [&req] {
        req.failed = true;
        protocolErrorOpen("1");
        protocolLine(getWord(kWordBookRefused));
    };
    FormCheck check;
    if (!readDocumentKey(check, req, true)) {
        reportFaults(req, check);
        protocolEnd();
        return;
    }
    if (req.invoiceStatus != kStatusInvoiceApproved) {
        refuseBooking();
        protocolEnd();
        return;
    }
    {
        DbTransaction tx;
        InvoiceHeader doc;
        if (!tx.started()) {
            reportFailure(req);
        } else if (!lockHeader(req, DocKind::Invoice, req.invoiceNumber, doc)) {
            // reported
        } else if (!mayBook(doc.InvoiceStatus)) {
            refuseBooking();
        } else {
            // The invoice is counted again from its lines; time, articles and
            // instalments of each project reach its invoiced sum.
            Sql add = sqlf("UPDATE KX_Project p SET RealPrice = COALESCE(p.RealPrice, 0) + s.total "
                           "FROM (SELECT ProjectID, ROUND(CAST(SUM(Amount * Price) AS numeric), 6) AS total "
                           "FROM KX_Billing_Line WHERE InvoiceNumber = ? AND InvoiceStatus = 4 AND LineType IN (4, 5, 6) "
                           "GROUP BY ProjectID) s WHERE p.ProjectID = s.ProjectID AND s.ProjectID > 0 AND s.total <> 0",
                           doc.number);
            if (recomputeDocument(req, DocKind::Invoice, doc.number) && execReported(req, add) &&
                setDocumentStatus(req, DocKind::Invoice, {doc.number}, kStatusBooked) && tx.commit().failed())
                reportFailure(req);
        }
    }
    protocolEnd();
}
