// The lookup lists: Code 1 (whole tables), Code 2 (narrowed by the chosen
// filters), Code 7 (a project's customer), Codes 8 and 9 (invoices and
// invoice bases waiting at a status).
#include "DataBrowser.h"
#include "KX_Global.h"

namespace browser {
namespace {

enum class Text { Lang, Company, Project, User, BaseNumber, InvoiceNumber };

struct ListSpec {
    int n;
    const char* table;
    const char* id;
    Text text;
    bool plainOrdered;  // Code 1 orders by the ordering column
    const char* link;   // Code 2 link (lists 5 to 8 and 14 are built below)
    Filter own;
    const char* order;  // Code 2 order column ("" none, "#lang" the language column)
};

// Code 1 order of the lists; their Code 2 specs.
const ListSpec kLists[] = {
    {0, "KX_Project", "ProjectID", Text::Project, true, "a.ProjectID = p.ProjectID", Filter::Project, "ProjectID"},
    {1, "KX_Project_Type", "TypeID", Text::Lang, true, "a.TypeID = p.ProjectType", Filter::Type, "#lang"},
    {2, "KX_Project_Status", "StatusID", Text::Lang, false, "a.StatusID = p.State", Filter::Status, ""},
    {4, "vw_ELQ_KX_Users", "UserName", Text::User, true, "a.UserName = p.ProjectLeader_UserName", Filter::Leader,
     "UserName"},
    {3, "KX_Customers", "CustomerID", Text::Company, true, "a.CustomerID = p.CustomerID", Filter::Customer, "Company"},
    {6, "KX_Phase", "PhaseID", Text::Lang, true, "a.PhaseID = pp.PhaseID", Filter::Phase, "#lang"},
    {7, "KX_Part", "PartID", Text::Lang, true, "a.PartID = ppp.PartID", Filter::Part, "#lang"},
    {5, "vw_ELQ_KX_Users", "UserName", Text::User, true, "", Filter::Member, "UserName"},
    {8, "KX_Billing_Status", "InvoiceStatusID", Text::Lang, false, "a.InvoiceStatusID = t.InvoiceStatus",
     Filter::Invoice, "#lang"},
    {11, "KX_CostType", "CostType", Text::Lang, false, "a.CostType = p.CostType", Filter::CostType, "#lang"},
    {12, "KX_BillingBase_Header", "InvoiceBaseNumber", Text::BaseNumber, false, "a.ProjectID = p.ProjectID",
     Filter::None, "InvoiceBaseNumber"},
    {13, "KX_Billing_Header", "InvoiceNumber", Text::InvoiceNumber, false, "a.ProjectID = p.ProjectID", Filter::None,
     "InvoiceNumber"},
    {14, "NURV_Activity", "ActivityID", Text::Lang, true, "a.ActivityID = t.PhaseID", Filter::Activity, "#lang"},
};

const int kNarrowedOrder[] = {2, 3, 1, 11, 12, 13, 4, 0, 6, 7, 8, 5, 14};

const ListSpec& spec(int n) {
    for (const ListSpec& s : kLists)
        if (s.n == n) return s;
    return kLists[0];
}

std::string textOf(const BrowseRequest& req, const ListSpec& s, std::string_view alias) {
    switch (s.text) {
    case Text::Lang: return std::string(alias) + req.lang.text;
    case Text::Company: return std::string(alias) + "Company";
    case Text::Project: return projectText(alias);
    case Text::User: return userText(alias);
    case Text::BaseNumber: return numberText(alias, "InvoiceBaseNumber");
    case Text::InvoiceNumber: return numberText(alias, "InvoiceNumber");
    }
    return {};
}

// The ordering column: 1 the id, 2 the text.
int orderPosition(const ListSpec& s) {
    std::string_view o = s.order;
    return (o == s.id) ? 1 : 2;
}

// Runs a list statement and prints its block. False when it failed.
bool printBlock(int n, const std::string& chosen, const Sql& statement) {
    std::vector<std::pair<std::string, std::string>> rows;
    if (!dbQuery(statement, [&](const DbRow& r) { rows.emplace_back(r.text(1), r.text(2)); }).done()) {
        printSqlError(statement);
        return false;
    }
    protocolBegin();
    protocolLine(std::to_string(n));
    protocolLine(chosen);
    protocolLine("-1");
    protocolLine(getWord(kWordAll));
    for (auto& [id, text] : rows) {
        if (text.size() > 40) text.resize(40);
        protocolLine(id);
        protocolLine(text);
    }
    return true;
}

std::string chosenValue(const BrowseRequest& req, int n) {
    switch (n) {
    case 0: return std::to_string(req.project);
    case 1: return std::to_string(req.type);
    case 2: return std::to_string(req.status);
    case 3: return std::to_string(req.customer);
    case 4: return req.leader;
    case 5: return req.member;
    case 6: return std::to_string(req.phase);
    case 7: return std::to_string(req.part);
    case 8: return std::to_string(req.invoice);
    case 11: return std::to_string(req.costType);
    case 12: return std::to_string(req.baseHdr);
    case 13: return std::to_string(req.invoiceHdr);
    default: return std::to_string(req.activity);
    }
}

// One side of a narrowed list over the row table rowTable.
Sql narrowedSide(const BrowseRequest& req, const ListSpec& s, const Filters& f, const char* rowTable, Filter own) {
    Parts parts;
    parts.table(std::string(s.table) + " a");
    const int g = f.groups;
    addGroupJoins(parts, f, rowTable, own);
    switch (s.n) {
    case 5:
        if (g & kRows) {
            parts.cond("a.UserName = t.UserName");
        } else {
            parts.table("KX_Project_Members mem");
            parts.cond("a.UserName = mem.UserName AND mem.ProjectID = p.ProjectID");
        }
        break;
    case 6:
        if (!(g & kPhases)) {
            parts.table("KX_Project_Phase pp");
            for (const Cond& c : f.phaseConds) parts.cond(c.sql);
            parts.cond("pp.ProjectID = p.ProjectID");
            if (g & kParts) parts.cond("pp.PhaseID = ppp.PhaseID");
            else if (g & kRows) parts.cond("pp.PhaseID = t.PhaseID");
        }
        parts.cond(s.link);
        break;
    case 7:
        if (!(g & kParts)) {
            parts.table("KX_Project_Phase_Part ppp");
            for (const Cond& c : f.partConds) parts.cond(c.sql);
            if (g & kRows) parts.cond("t.ProjectID = ppp.ProjectID AND t.PhaseID = ppp.PhaseID AND t.PartID = ppp.PartID");
            if (g & kPhases) parts.cond("ppp.ProjectID = pp.ProjectID AND ppp.PhaseID = pp.PhaseID");
            else parts.cond("ppp.ProjectID = p.ProjectID");
        }
        parts.cond(s.link);
        break;
    case 8:
        if (!(g & kRows)) {
            parts.table(rowTable);
            joinRows(parts, g);
        }
        parts.cond(s.link);
        break;
    case 14:
        if (!(g & kRows)) {
            parts.table(rowTable);
            parts.cond("t.ProjectID = p.ProjectID");
        }
        parts.cond(s.link);
        break;
    default: parts.cond(s.link); break;
    }
    Sql q = trusted("SELECT DISTINCT a." + std::string(s.id) + ", " + textOf(req, s, "a."));
    q += parts.from();
    q += parts.where();
    return q;
}

Sql narrowedStatement(const BrowseRequest& req, const ListSpec& s, const Filters& f) {
    std::string order;
    if (*s.order) order = std::string(s.order) == "#lang" ? req.lang.text : s.order;
    Sql q;
    if (f.groups == 0) {
        q = trusted("SELECT DISTINCT a." + std::string(s.id) + ", " + textOf(req, s, "a.") + " from " + s.table +
                    " a");
        if (s.n == 4) q.appendTrusted(" where a.User_Role < 3");
        if (!order.empty()) q.appendTrusted(" order by a." + order);
        return q;
    }
    // Users of role 3 and above keep their own Member filter in every list.
    Filter own = (req.restricted && s.own == Filter::Member) ? Filter::None : s.own;
    bool unite = req.unionRows && (f.groups & kRows);
    q = narrowedSide(req, s, f, rowTableName(unite || req.timeRows), own);
    if (unite) {
        q.appendTrusted(" union ");
        q += narrowedSide(req, s, f, rowTableName(false), own);
        if (!order.empty()) q.appendTrusted(" order by " + std::to_string(orderPosition(s)));
    } else if (!order.empty()) {
        q.appendTrusted(" order by a." + order);
    }
    return q;
}

Sql plainStatement(const BrowseRequest& req, const ListSpec& s) {
    std::string q = "SELECT " + std::string(s.id) + ", " + textOf(req, s, "") + " FROM " + s.table;
    if (s.n == 4) q += " WHERE User_Role < 3";
    if (s.plainOrdered) {
        std::string o = std::string(s.order) == "#lang" ? req.lang.text : s.order;
        q += " order by " + o;
    }
    return trusted(q);
}

void dateField(ProtocolRow& row, const DbRow& r, int column) {
    if (r.isNull(column)) row.empty();
    else row.field(formatTimestampDate(r.timestamp(column)));
}

void amountField(ProtocolRow& row, const DbRow& r, int column) {
    if (r.isNull(column)) row.empty();
    else row.amount(r.real(column));
}

}  // namespace

void plainLists(const BrowseRequest& req) {
    // Users of role 3 and above read every list narrowed to their projects.
    Filters f = req.restricted ? buildFilters(req, 0) : Filters{};
    for (const ListSpec& s : kLists) {
        if (!(req.wanted & (1 << s.n))) continue;
        Sql q = req.restricted ? narrowedStatement(req, s, f) : plainStatement(req, s);
        if (!printBlock(s.n, "-1", q)) return;
    }
}

void narrowedLists(const BrowseRequest& req) {
    Filters f = buildFilters(req, 0);
    for (int n : kNarrowedOrder) {
        int bit = 1 << n;
        if (!(req.wanted & bit) || (req.changed & bit)) continue;
        const ListSpec& s = spec(n);
        if (!printBlock(n, chosenValue(req, n), narrowedStatement(req, s, f))) return;
    }
}

void projectCustomer(const BrowseRequest& req) {
    Sql q = sqlf("SELECT CustomerID FROM KX_Project p WHERE p.ProjectID = ?", req.project);
    if (req.restricted)
        q.append(" AND EXISTS (SELECT 1 FROM KX_Project_Members mem WHERE mem.ProjectID = p.ProjectID"
                 " AND mem.UserName = ?)",
                 req.member);
    int customer = -1;
    bool found = false;
    if (!dbQuery(q, [&](const DbRow& r) {
            found = true;
            customer = r.integer(1, -1);
        }).done()) {
        printSqlError(q);
        return;
    }
    protocolBegin();
    protocolLine(std::to_string(found ? customer : -1));
}

void invoicesAtStatus6(const BrowseRequest& req) {
    const char* sep = req.separator();
    Sql q = trusted(
        "SELECT h.JournalNumber, h.NumberPrefix, h.InvoiceNumber, h.RegDate, c.Company, h.InvoiceTotal, "
        "h.PaymentTotal FROM KX_Billing_Header h, KX_Customers c WHERE c.CustomerID = h.CustomerID AND "
        "h.InvoiceStatus = 6 ORDER BY 1, 2, 3, 4, 5, 6");
    protocolBegin();
    DbResult r = dbQuery(q, [&](const DbRow& r) {
        ProtocolRow row(sep);
        row.field(r.text(1)).field(r.text(2)).field(r.text(3));
        dateField(row, r, 4);
        row.field(r.text(5));
        amountField(row, r, 6);
        amountField(row, r, 7);
        row.end();
    });
    if (!r.done()) printSqlError(q);
}

void basesAtStatus2(const BrowseRequest& req) {
    const char* sep = req.separator();
    Sql q = trusted(
        "SELECT b.NumberPrefix, b.InvoiceBaseNumber, b.RegDate, c.Company, b.ProjectID, p.Project_Title, "
        "b.InvoiceNumber, b.ExportStatus FROM KX_BillingBase_Header b, KX_Project p, KX_Customers c WHERE "
        "p.ProjectID = b.ProjectID AND c.CustomerID = b.CustomerID AND b.InvoiceStatus = 2 "
        "ORDER BY 1, 2, 3, 4, 5, 6");
    protocolBegin();
    DbResult r = dbQuery(q, [&](const DbRow& r) {
        ProtocolRow row(sep);
        row.field(r.text(1)).field(r.text(2));
        dateField(row, r, 3);
        row.field(r.text(4)).field(r.text(5)).field(r.text(6));
        int invoice = r.integer(7, 0), base = r.integer(2, 0);
        row.number(invoice == 0 && base > 0 ? base : invoice);
        row.end();
    });
    if (!r.done()) printSqlError(q);
}

}  // namespace browser
