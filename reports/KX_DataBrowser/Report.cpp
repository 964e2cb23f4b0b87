// Code 3: composes one statement from the chosen dictionary columns and the
// filters of the request, and answers its rows.
#include <cstdlib>
#include <set>

#include "DataBrowser.h"
#include "KX_Global.h"

namespace browser {
namespace {

struct Side {
    Parts parts;
    std::vector<Sql> select, groupBy;
};

// Adds a table of the dictionary that the groups do not bring, with its link.
void addTable(Side& side, int table, int g) {
    Parts& p = side.parts;
    switch (table) {
    case 1:
        p.table("KX_Project_Type pt");
        if (g) p.cond("pt.TypeID = p.ProjectType");
        break;
    case 2:
        p.table("KX_Project_Status ps");
        if (g) p.cond("ps.StatusID = p.State");
        break;
    case 3:
        p.table("KX_Customers c");
        if (g) p.cond("c.CustomerID = p.CustomerID");
        break;
    case 4:
        p.table("vw_ELQ_KX_Users l");
        p.cond(g ? "l.UserName = p.ProjectLeader_UserName" : "l.User_Role < 3");
        break;
    case 5:
        p.table("vw_ELQ_KX_Users m");
        if (g & kRows) {
            p.cond("m.UserName = t.UserName");
        } else {
            if (!p.hasTable("KX_Project_Members mem")) {
                p.table("KX_Project_Members mem");
                if (g) p.cond("mem.ProjectID = p.ProjectID");
            }
            p.cond("m.UserName = mem.UserName");
        }
        break;
    case 6:
        p.table("KX_Phase ph");
        p.cond("ph.PhaseID = pp.PhaseID");
        break;
    case 7:
        p.table("KX_Part pa");
        p.cond("pa.PartID = ppp.PartID");
        break;
    case 8:
        p.table("KX_Billing_Status i");
        p.cond("i.InvoiceStatusID = t.InvoiceStatus");
        break;
    case 11:
        p.table("KX_CostType ct");
        if (g) p.cond("ct.CostType = p.CostType");
        break;
    case 14:
        p.table("NURV_Activity ac");
        p.cond("ac.ActivityID = t.PhaseID");
        break;
    default: break;  // 0, 9, 10, 12 and 13 come with their groups
    }
}

// The expression of a column on one side: in a union the time side reads
// the time-row table's column of that number, the article side the
// article table's, NULL where that table has none.
std::string sideExpression(int table, int column, bool unite, bool timeSide) {
    if (unite && (table == 9 || table == 10)) {
        int own = timeSide ? 9 : 10;
        return findColumn(own, column) ? columnExpression(own, column) : "NULL";
    }
    return columnExpression(table, column);
}

// A price column is read whole by the administrator; anyone else reads it
// only on rows of projects he leads, and NULL (an empty field) elsewhere.
// The guard sits in the statement, so grouping and order see no hidden figure.
Sql shownExpression(const BrowseRequest& req, int table, int column, const std::string& expr) {
    if (req.administrator || !isPriceColumn(table, column)) return trusted(expr);
    return sqlf("CASE WHEN p.ProjectLeader_UserName = ? THEN ? END", req.userName, trusted(expr));
}

void appendList(Sql& q, const std::vector<Sql>& items) {
    for (size_t i = 0; i < items.size(); ++i) {
        if (i) q.appendTrusted(", ");
        q += items[i];
    }
}

Sql composeSide(const Side& side, bool distinct, bool grouped) {
    Sql q = trusted(distinct ? "SELECT DISTINCT " : "SELECT ");
    appendList(q, side.select);
    q += side.parts.from();
    q += side.parts.where();
    if (grouped && !side.groupBy.empty()) {
        q.appendTrusted(" group by ");
        appendList(q, side.groupBy);
    }
    return q;
}

// How a chosen column's values are written.
enum class ValueForm { Plain, Amount, CutDate };

ValueForm valueForm(int code) {
    const int table = code % 64, column = code / 64;
    if (isAmountColumn(table, column)) return ValueForm::Amount;
    if (isCutDate(table, column)) return ValueForm::CutDate;
    return ValueForm::Plain;
}

// Column i of the row as its field (empty for NULL).
void valueField(ProtocolRow& line, const DbRow& r, int i, ValueForm form) {
    if (r.isNull(i)) {
        line.empty();
        return;
    }
    std::string_view v = r.view(i, 255);
    if (form == ValueForm::Amount) line.field(formatThousands(std::atof(std::string(v).c_str())));
    else line.field(form == ValueForm::CutDate ? v.substr(0, 10) : v);
}

}  // namespace

void reportRows(const BrowseRequest& req) {
    protocolBegin();
    if (req.cols.empty() || colError(req)) return;

    std::set<int> tables;
    int tableGroups = 0;
    for (int code : req.cols) {
        tables.insert(code % 64);
        tableGroups |= dictionary()[static_cast<size_t>(code % 64)].group;
    }
    // One table of its own reads that table alone.
    int only = *tables.begin();
    if (tables.size() == 1 && only != 0 && tableGroups == kProjects && !req.restricted) tableGroups = 0;

    Filters f = buildFilters(req, tableGroups);
    const int g = f.groups;
    const bool unite = req.unionRows && (g & kRows);

    std::vector<Side> sides(unite ? 2 : 1);
    bool grouped = false;
    for (size_t s = 0; s < sides.size(); ++s) {
        Side& side = sides[s];
        bool timeSide = unite ? s == 0 : req.timeRows;
        addGroupJoins(side.parts, f, rowTableName(timeSide), Filter::None);
        std::set<int> added;
        for (int code : req.cols) {
            int table = code % 64, column = code / 64;
            if (added.insert(table).second) addTable(side, table, g);
            std::string expr = sideExpression(table, column, unite, timeSide);
            Sql shown = shownExpression(req, table, column, expr);
            side.select.push_back(shown);
            if (expr.rfind("su", 0) == 0) grouped = true;
            else if (expr != "NULL" && expr[0] != '0' && expr[0] != '\'') side.groupBy.push_back(shown);
        }
    }
    Sql q = composeSide(sides[0], g == 0, grouped);
    if (unite) {
        q.appendTrusted(" union ");
        q += composeSide(sides[1], g == 0, grouped);
    }
    std::string order = " order by 1";
    for (size_t i = 2; i < req.cols.size(); ++i) order += "," + std::to_string(i);
    q.appendTrusted(order);

    const char* sep = req.separator();
    bool anyRow = false;
    // A year of time rows is sorted in memory rather than on disk, and by
    // parallel workers: the statement runs in a transaction of its own with
    // room for the sort and a lower price on the rows the workers pass on (at
    // the default price a sort of a year stays serial, taking twice as long
    // before the first row comes).
    DbTransaction tx;
    if (tx.started())
        dbExec(sqlf("SELECT set_config('work_mem', '128MB', true), set_config('parallel_tuple_cost', '0.01', true)"))
            .dropped("planner settings only: the rows are the same without them");
    std::vector<ValueForm> forms;
    for (int code : req.cols) forms.push_back(valueForm(code));
    ProtocolRow line(sep);
    DbResult r = dbQuery(q, [&](const DbRow& row) {
        anyRow = true;
        for (size_t i = 0; i < forms.size(); ++i) valueField(line, row, static_cast<int>(i) + 1, forms[i]);
        line.end(999);
    });
    tx.rollback();
    // A fetch that fails after rows were sent is only logged.
    if (!r.done() && !anyRow) printSqlError(q);
}

}  // namespace browser
