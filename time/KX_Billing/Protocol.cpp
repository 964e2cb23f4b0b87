// The applet's line protocol: the line dump, navigation between documents,
// the grid save, status changes and booking.
#include <algorithm>
#include <climits>
#include <cstdlib>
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

// An amount or price as the grid shows it (two decimals), or with all its
// digits when it has more.
std::string gridAmount(double value) {
    std::string shown = strPrintf("%.2f", value);
    return std::strtod(shown.c_str(), nullptr) == value ? shown : strPrintf("%.15g", value);
}

// One saved grid row, with its amount and price as the grid shows them.
struct GridRow {
    int index = 0;
    InvoiceLine line;
    std::string amountText, priceText;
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
        g.amountText = gridAmount(l.Amount);
        g.priceText = gridAmount(l.Price);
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

// --- the lines' form: stamp, base and merge -----------------------------------

namespace {

// A document's lines as stored, by LineID, with their stamp.
struct StoredLines {
    RowStamp stamp;
    std::map<int, InvoiceLine> lines;
};

// One statement, so that the stamp is the stamp of these lines.
DbResult readStoredLines(DocKind kind, int number, StoredLines& out) {
    out = StoredLines{};
    DocTables t = tablesOf(kind);
    Sql q = sqlf("SELECT s.stamp, l.LineID, l.LinePos, l.LineType, l.ProjectID, l.PhaseID, l.PartID, l.UserName, "
                 "l.VATcode, l.ResultUnit, l.Conto, l.Txt, l.Comments, l.Amount, l.Price, l.InvoiceStatus FROM "
                 "(SELECT md5(COALESCE(string_agg(x::text, '|' ORDER BY x.LineID), '')) AS stamp FROM ? x "
                 "WHERE x.? = ?) s LEFT JOIN ? l ON l.? = ? ORDER BY l.LineID",
                 t.line, t.number, number, t.line, t.number, number);
    DbResult r = dbQuery(q, [&](const DbRow& row) {
        out.stamp = row.text(1, 32);
        if (row.isNull(2)) return;
        InvoiceLine& l = out.lines[row.integer(2)];
        l.LineID = row.integer(2);
        l.LinePos = row.integer(3);
        l.LineType = row.integer(4);
        l.ProjectID = row.integer(5);
        l.PhaseID = row.integer(6);
        l.PartID = row.integer(7);
        l.UserName = row.text(8, 15);
        l.VATcode = row.integer(9);
        l.ResultUnit = row.text(10, 8);
        l.Conto = row.text(11, 14);
        l.Txt = row.text(12, 63);
        l.Comments = row.text(13, 255);
        l.Amount = row.real(14);
        l.Price = row.real(15);
        l.InvoiceStatus = row.integer(16);
    });
    if (r.failed()) return r;
    return out.stamp ? DbResult(DbOutcome::Done) : DbResult(DbOutcome::Failed);
}

// The columns of a line that the grid lets its user change: the texts, and
// amount and price of time, article and instalment lines.
enum LineColumn { kColumnTxt, kColumnComments, kColumnAmount, kColumnPrice };
constexpr const char* kLineColumnNames[] = {"Txt", "Comments", "Amount", "Price"};

std::vector<LineColumn> columnsOfLine(int lineType) {
    if (isNetLine(lineType)) return {kColumnTxt, kColumnComments, kColumnAmount, kColumnPrice};
    return {kColumnTxt, kColumnComments};
}

// A column's field in the base: "<LineID>.<column>".
std::string lineField(int lineId, LineColumn c) { return std::to_string(lineId) + "." + kLineColumnNames[c]; }

std::string columnLabel(LineColumn c) {
    switch (c) {
    case kColumnTxt: return columnName(kWordText, "Txt");
    case kColumnComments: return columnName(kWordComment, "Comments");
    case kColumnAmount: return columnName(kWordAmount, "Amount");
    case kColumnPrice: return columnName(kWordPrice, "Price");
    }
    return {};
}

// A stored line's value as the line dump gives it to the grid.
std::string storedValue(const InvoiceLine& l, LineColumn c) {
    switch (c) {
    case kColumnTxt: return protocolField(dumpText(l.Txt));
    case kColumnComments: return protocolField(dumpText(l.Comments));
    case kColumnAmount: return strPrintf("%.2f", l.Amount);
    case kColumnPrice: return strPrintf("%.2f", l.Price);
    }
    return {};
}

// A saved row's value as the grid sent it.
std::string typedValue(const GridRow& g, LineColumn c) {
    switch (c) {
    case kColumnTxt: return protocolField(g.line.Txt);
    case kColumnComments: return protocolField(g.line.Comments);
    case kColumnAmount: return g.amountText;
    case kColumnPrice: return g.priceText;
    }
    return {};
}

FormValues linesBase(const std::map<int, InvoiceLine>& lines) {
    FormValues base;
    for (const auto& [id, l] : lines)
        for (LineColumn c : columnsOfLine(l.LineType)) base.push_back({lineField(id, c), storedValue(l, c)});
    return base;
}

const std::string* valueOf(const FormValues& values, const std::string& name) {
    for (const auto& [n, v] : values)
        if (n == name) return &v;
    return nullptr;
}

// The lines' stamp and base a save was sent with: no base without a
// well-formed stamp.
struct PostedLines {
    RowStamp stamp;
    std::optional<FormValues> base;
};

PostedLines readPostedLines() {
    PostedLines p;
    const FormEntry* stamp = findFormEntry(kLinesStampField);
    if (!stamp || !isRowStampText(stamp->value)) return p;
    p.stamp = stamp->value;
    if (const FormEntry* base = findFormEntry(baseFieldOf(kLinesStampField))) p.base = decodeFormValues(base->value);
    return p;
}

// What a save made from an older load of the lines makes of its rows.
struct LinesMerge {
    bool merged = false;                 // the lines changed meanwhile; others' changes are kept
    std::vector<std::string> conflicts;  // the fields both changed differently, as the answer lists them
    std::vector<int> dropped;            // rows of lines deleted meanwhile that the save left as loaded
};

std::string conflictText(const GridRow& g, const std::string& what) {
    return getWord(kWordGridLine) + " " + std::to_string(g.index + 1) + ": " + what;
}

// Per line (by LineID) and column: what the user left as loaded takes the
// stored value, what only this user changed is kept, a column both changed
// differently is a conflict; without a base every column that differs from
// the stored one is. A line deleted since the page loaded it is dropped
// when the save left it as loaded, else a conflict (confirmed, it is stored
// as a new line).
// New lines stay new; lines added by others are not the save's. The columns
// of a line its user cannot change take the stored values.
LinesMerge mergeLines(std::vector<GridRow>& rows, const PostedLines& posted, const StoredLines& now) {
    LinesMerge m;
    if (posted.stamp && posted.stamp == now.stamp) return m;
    const std::optional<FormValues>& base = posted.base;
    m.merged = base.has_value();
    std::vector<GridRow> kept;
    for (GridRow& g : rows) {
        const int id = g.line.LineID;
        auto stored = id > 0 ? now.lines.find(id) : now.lines.end();
        if (id <= 0) {
            kept.push_back(std::move(g));
            continue;
        }
        if (stored == now.lines.end()) {
            // A line the page did not load is no line of the document: the
            // key check refuses it.
            bool loaded = false, changed = false;
            for (LineColumn c : columnsOfLine(g.line.LineType)) {
                const std::string* was = base ? valueOf(*base, lineField(id, c)) : nullptr;
                loaded = loaded || was;
                if (!was || *was != typedValue(g, c)) changed = true;
            }
            if (!loaded) {
                kept.push_back(std::move(g));
                continue;
            }
            if (!changed) {
                m.dropped.push_back(g.index);
                continue;
            }
            m.conflicts.push_back(conflictText(g, rowDeletedText()));
            g.line.LineID = -1;
            kept.push_back(std::move(g));
            continue;
        }
        const InvoiceLine& s = stored->second;
        const std::vector<LineColumn> columns = columnsOfLine(s.LineType);
        FormValues typed, was, nowValues;
        for (LineColumn c : columns) {
            const std::string name = lineField(id, c);
            typed.push_back({name, typedValue(g, c)});
            nowValues.push_back({name, storedValue(s, c)});
            if (const std::string* b = base ? valueOf(*base, name) : nullptr) was.push_back({name, *b});
        }
        FormMerge fm = mergeFormValues(typed, base ? std::optional<FormValues>(was) : std::nullopt, nowValues);
        GridRow merged = g;
        // What the user cannot change in the grid stays as stored.
        merged.line = s;
        merged.amountText = storedValue(s, kColumnAmount);
        merged.priceText = storedValue(s, kColumnPrice);
        for (LineColumn c : columns) {
            const std::string name = lineField(id, c);
            // The merged value is the typed or the stored one.
            const std::string* value = valueOf(fm.values, name);
            if (value && *value == typedValue(g, c)) {
                switch (c) {
                case kColumnTxt: merged.line.Txt = g.line.Txt; break;
                case kColumnComments: merged.line.Comments = g.line.Comments; break;
                case kColumnAmount:
                    merged.line.Amount = g.line.Amount;
                    merged.amountText = g.amountText;
                    break;
                case kColumnPrice:
                    merged.line.Price = g.line.Price;
                    merged.priceText = g.priceText;
                    break;
                }
            }
            if (std::find(fm.conflicts.begin(), fm.conflicts.end(), name) != fm.conflicts.end())
                m.conflicts.push_back(conflictText(g, columnLabel(c) + ": " + getWord(kWordStaleStored) + " " +
                                                          storedValue(s, c) + " / " + getWord(kWordStaleTyped) +
                                                          " " + typedValue(g, c)));
        }
        kept.push_back(std::move(merged));
    }
    rows = std::move(kept);
    return m;
}

void answerLinesForm(const RowStamp& stamp, const FormValues& base) {
    protocolLine("$stamp$");
    protocolLine(stamp.value_or(""));
    protocolLine("$base$");
    protocolLine(encodeFormValues(base));
}

// A save refused for lines both changed: the conflicts (stored now beside
// typed), the lines' stamp and base now, and each row as merged (the user's
// changes with what others changed), which the script shows and, confirmed,
// saves as it stands; rows of lines deleted meanwhile and left as loaded
// are dropped.
void answerConflicts(const LinesMerge& m, const std::vector<GridRow>& rows, const StoredLines& now) {
    protocolLine("$stale$");
    for (const std::string& text : m.conflicts) {
        protocolLine("$conflict$");
        protocolLine(text);
    }
    answerLinesForm(now.stamp, linesBase(now.lines));
    for (const GridRow& g : rows) {
        protocolLine("$line$");
        ProtocolRow row("\t");
        row.number(g.index).number(g.line.LineID).field(dumpText(g.line.Txt)).field(dumpText(g.line.Comments));
        row.field(g.amountText).field(g.priceText);
        row.end();
    }
    for (int index : m.dropped) {
        protocolLine("$drop$");
        protocolLine(std::to_string(index));
    }
}

}  // namespace

DbResult loadLinesForm(DocKind kind, int number, StampedForm& form) {
    form = StampedForm{};
    StoredLines stored;
    DbResult r = readStoredLines(kind, number, stored);
    if (!r.done()) return r;
    form.stamp = stored.stamp;
    form.base = linesBase(stored.lines);
    return r;
}

void saveInvoiceLines(BillingRequest& req) {
    protocolBegin();
    FormCheck check;
    bool keyed = readDocumentKey(check, req, true);
    std::optional<int> columns = check.integer("ColumnCount", 1, 1000);
    std::optional<int> rowCount = check.integer("RowCount", 0, 100000);
    std::optional<int> listFormat = check.integer("ListFormat", 0, INT_MAX, Need::Optional);
    // The lines as the page loaded them.
    PostedLines posted = readPostedLines();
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
        // The header's lock serializes the saves of a document: the lines
        // read here stay as they are until this save ends.
        DbTransaction tx;
        InvoiceHeader doc;
        StoredLines now;
        LinesMerge merge;
        if (!tx.started()) {
            reportFailure(req);
        } else if (!lockHeader(req, kind, req.invoiceNumber, doc)) {
            // reported
        } else if (!mayEditDocument(doc.InvoiceStatus)) {
            reportRefusal(req);
        } else if (!readStoredLines(kind, doc.number, now).done()) {
            reportFailure(req);
        } else if (merge = mergeLines(rows, posted, now); !merge.conflicts.empty()) {
            reportChanged(req);
            answerConflicts(merge, rows, now);
        } else if (!checkGridKeys(tablesOf(kind), doc.number, rows, check)) {
            reportFailure(req);
        } else if (!check.ok()) {
            reportFaults(req, check);
        } else if (writeGrid(req, kind, doc, rows, listFormat, answers)) {
            // The lines' stamp and base after this save, for the page's next one.
            StampedForm saved;
            if (loadLinesForm(kind, doc.number, saved).done() && tx.commit().done()) {
                for (const auto& [index, id] : answers) outPrintf("$ID$\n%d\n%d\n", index, id);
                answerLinesForm(saved.stamp, saved.base);
                if (merge.merged) {
                    protocolLine("$merged$");
                    protocolLine(getWord(kWordMergedSave));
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
