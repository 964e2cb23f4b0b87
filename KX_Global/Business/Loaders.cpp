// Project, phase, part and member loaders.
//
// A loader reads its level's rows, then adds each kind of figure (time, cost,
// price, invoices) with one grouped statement over all its records: a UNION
// ALL of one part per source table, each part filling its own column and the
// zero column elsewhere, sorted by the record key. Rows are merged by key;
// a sum row whose key has no record is logged and fails the read.
#include <map>
#include <tuple>
#include <type_traits>

#include "Dates.h"
#include "Html.h"
#include "Output.h"
#include "Loaders.h"
#include "LoadersSql.h"
#include "ProjectTree.h"
#include "Session.h"
#include "Template.h"
#include "Words.h"

using namespace loaders;

namespace {

Sql trusted(std::string_view text) {
    Sql s;
    s.appendTrusted(text);
    return s;
}

// How a level's sums are grouped and limited. b is the summed table; the
// level's own rows (a) are joined by levelJoin and limited by levelWhere.
struct SumLevel {
    const char* keys;    // grouping columns on b
    const char* order;   // "1", "1, 2", ...
    Sql levelJoin;       // " JOIN KX_Project a ON a.ProjectID = b.ProjectID" or empty
    Sql levelWhere;      // " AND ..." on a or b
    std::string_view dateFrom, dateTo;
};

Sql levelPart(const SumLevel& l, const char* table, const Sql& columns, const Sql& joins, const Sql& where) {
    Sql keys = trusted(l.keys);
    return sqlf("SELECT ?, ? FROM ? b?? WHERE 1 = 1??? GROUP BY ?", keys, columns, SqlIdent{table}, joins, l.levelJoin,
                l.levelWhere, where, dateRange("b.RegDate", l.dateFrom, l.dateTo), keys);
}

Sql joinParts(const std::vector<Sql>& parts, const char* order) {
    Sql s;
    for (const Sql& p : parts) {
        if (!s.empty()) s.append(" UNION ALL ");
        s += p;
    }
    s.append(" ORDER BY ?", trusted(order));
    return s;
}

// Registered, debitable and planned minutes.
Sql timeSumStatement(const SumLevel& l) {
    const Sql z = trusted("0.0");  // a column this part does not fill
    Sql reg = sqlf("SUM(b.RegTime), SUM(CASE WHEN t.IsDebitable = 1 THEN b.RegTime ELSE 0 END), ?", z);
    Sql plan = sqlf("?, ?, SUM(b.PlannedTime)", z, z);
    return joinParts({levelPart(l, "NURV_TimeTable", reg, trusted(" LEFT JOIN KX_TimeTypes t ON t.TimeTypeID = b.TimeTypeID"), Sql()),
                      levelPart(l, "KX_PlannedTime", plan, Sql(), Sql())},
                     l.order);
}

// The rate of a b row and the joins it needs. A kind 1 to 5 takes every
// row's rate from that source; a negative kind from the source that the
// row's project names in its CostType (PriceType). Stand-alone mode counts
// kind 2 as the user's rate.
struct RateSource {
    Sql joins;       // LEFT JOINs
    Sql rate;        // the rate expression
    Sql extraWhere;  // limits the extras to projects that have a rate kind
};

RateSource rateSource(RateKind kind, bool price) {
    const bool sa = standAloneMode();
    const char* col = price ? "PricePerHour" : "CostPerHour";
    RateSource r;
    auto join = [&](int k) {
        switch (k) {
        case kRateProject: r.joins.append(" LEFT JOIN KX_Project r1 ON r1.ProjectID = b.ProjectID"); break;
        case kRatePhase:
            r.joins.append(" LEFT JOIN KX_Project_Phase r2 ON r2.ProjectID = b.ProjectID AND r2.PhaseID = b.PhaseID");
            break;
        case kRatePart:
            r.joins.append(" LEFT JOIN KX_Project_Phase_Part r3"
                           " ON r3.ProjectID = b.ProjectID AND r3.PhaseID = b.PhaseID AND r3.PartID = b.PartID");
            break;
        case kRateUser: r.joins.append(" LEFT JOIN KX_Users r4 ON r4.UserName = b.UserName"); break;
        case kRateActivity: r.joins.append(" LEFT JOIN NURV_Activity r5 ON r5.ActivityID = b.PhaseID"); break;
        }
    };
    auto rateOf = [&](int k) {
        if (sa && k == kRatePhase) k = kRateUser;
        return SqlIdent{"r" + std::to_string(k) + "." + col};
    };
    if (kind > kRateNone) {
        int k = (sa && kind == kRatePhase) ? kRateUser : kind;
        join(k);
        r.rate.append("?", rateOf(k));
        return r;
    }
    const int last = sa ? kRateActivity : kRateUser;
    for (int k = kRateProject; k <= last; ++k)
        if (!(sa && k == kRatePhase)) join(k);
    SqlIdent typeColumn{price ? "r1.PriceType" : "r1.CostType"};
    r.rate.append("CASE ?", typeColumn);
    for (int k = kRateProject; k <= last; ++k) r.rate.append(" WHEN ? THEN ?", k, rateOf(k));
    r.rate.append(" END");
    r.extraWhere.append(" AND r1.? BETWEEN 1 AND ?", SqlIdent{price ? "PriceType" : "CostType"}, last);
    return r;
}

// Cost (price) of registered, debitable and planned minutes, and the extras.
Sql moneySumStatement(const SumLevel& l, RateKind kind, bool price) {
    const Sql z = trusted("0.0");  // a column this part does not fill
    RateSource r = rateSource(kind, price);
    Sql reg = sqlf("SUM(b.RegTime * ? / 60.0), SUM(CASE WHEN t.IsDebitable = 1 THEN b.RegTime * ? / 60.0 ELSE 0 END),"
                   " ?, ?",
                   r.rate, r.rate, z, z);
    Sql regJoins = sqlf(" LEFT JOIN KX_TimeTypes t ON t.TimeTypeID = b.TimeTypeID?", r.joins);
    Sql plan = sqlf("?, ?, SUM(b.PlannedTime * ? / 60.0), ?", z, z, r.rate, z);
    Sql extra = sqlf("?, ?, ?, SUM(b.Quantity * b.?)", z, z, z, SqlIdent{price ? "Price" : "Cost"});
    Sql extraJoins;
    if (kind < kRateNone) extraJoins.append(" JOIN KX_Project r1 ON r1.ProjectID = b.ProjectID");
    return joinParts({levelPart(l, "NURV_TimeTable", reg, regJoins, Sql()),
                      levelPart(l, "KX_PlannedTime", plan, r.joins, Sql()),
                      levelPart(l, "NURV_Extra", extra, extraJoins, r.extraWhere)},
                     l.order);
}

// Invoice totals of projects: bases in status 1 and 2, invoices up to 4 and from 5.
Sql invoiceSumStatement(const SumLevel& l) {
    const Sql z = trusted("0.0");  // a column this part does not fill
    auto col = [&](int n) {
        Sql s;
        for (int i = 0; i < 4; ++i) {
            if (i) s.append(", ");
            if (i == n)
                s.append("SUM(b.InvoiceTotal)");
            else
                s += z;
        }
        return s;
    };
    return joinParts({levelPart(l, "KX_BillingBase_Header", col(0), Sql(), trusted(" AND b.InvoiceStatus = 1")),
                      levelPart(l, "KX_BillingBase_Header", col(1), Sql(), trusted(" AND b.InvoiceStatus = 2")),
                      levelPart(l, "KX_Billing_Header", col(2), Sql(), trusted(" AND b.InvoiceStatus <= 4")),
                      levelPart(l, "KX_Billing_Header", col(3), Sql(), trusted(" AND b.InvoiceStatus >= 5"))},
                     l.order);
}

enum class Figure { Time, Cost, Price, Invoices };

void addFigures(TreeSums& s, Figure f, const DbRow& r, int first) {
    switch (f) {
    case Figure::Time:
        s.RegTime += r.integer(first);
        s.DebTime += r.integer(first + 1);
        s.PlannedTime += r.integer(first + 2);
        break;
    case Figure::Cost:
        s.RegCost += r.real(first);
        s.DebCost += r.real(first + 1);
        s.PlannedCost += r.real(first + 2);
        s.ExtraCost += r.real(first + 3);
        break;
    case Figure::Price:
        s.RegPrice += r.real(first);
        s.DebPrice += r.real(first + 1);
        s.PlannedPrice += r.real(first + 2);
        s.ExtraPrice += r.real(first + 3);
        break;
    case Figure::Invoices: break;
    }
}

// Runs a sum statement and adds its rows to the records found by find(row).
// Fails when the statement failed or a row had no record (onMissing logged
// it; the rest of the rows were left out).
template <class Find, class Add, class Missing>
DbResult mergeSums(const Sql& statement, SourceSite where, Find find, Add add, Missing onMissing) {
    bool ok = true;
    DbResult read = query(
        statement,
        [&](const DbRow& r) {
            if (!ok) return;
            auto* record = find(r);
            if (!record) {
                ok = false;
                onMissing(r);
                return;
            }
            add(*record, r);
        },
        where);
    if (read.failed() || !ok) return DbOutcome::Failed;
    return DbOutcome::Done;
}

// The figures asked for, in the order they run.
std::vector<std::pair<Figure, RateKind>> figuresAsked(bool withTime, RateKind costKind, RateKind priceKind) {
    std::vector<std::pair<Figure, RateKind>> f;
    if (withTime) f.push_back({Figure::Time, kRateNone});
    if (costKind != kRateNone) f.push_back({Figure::Cost, costKind});
    if (priceKind != kRateNone) f.push_back({Figure::Price, priceKind});
    return f;
}

Sql statementFor(const SumLevel& l, Figure f, RateKind kind) {
    switch (f) {
    case Figure::Time: return timeSumStatement(l);
    case Figure::Cost: return moneySumStatement(l, kind, false);
    case Figure::Price: return moneySumStatement(l, kind, true);
    case Figure::Invoices: break;
    }
    return invoiceSumStatement(l);
}

Sql periodCondition(bool overlapsPeriod, const char* startColumn, const char* endColumn, std::string_view dateFrom,
                    std::string_view dateTo) {
    Sql s;
    if (!overlapsPeriod) return s;
    if (!dateTo.empty()) s.append(" AND ? <= ?", SqlIdent{startColumn}, sqlDate(dateTo));
    if (!dateFrom.empty()) s.append(" AND ? >= ?", SqlIdent{endColumn}, sqlDate(dateFrom));
    return s;
}

Sql andState(StateCode code) {
    Sql cond = stateFilter(code);
    Sql s;
    if (!cond.empty()) s.append(" AND ?", cond);
    return s;
}

}  // namespace

StateCode stateCodeOfStatus(int statusId) {
    switch (statusId) {
    case kInactive: return kStateInactive;
    case kNotStarted:
    case kStarted: return kStateOpen;
    case kFinished: return kStateFinished;
    default: return kAnyState;
    }
}

Sql stateFilter(StateCode code) {
    Sql s;
    switch (code) {
    case kStateInactive: s.append("a.State = 0"); break;
    case kStateNotInactive: s.append("a.State > 0"); break;
    case kStateOpen: s.append("a.State IN (1, 2)"); break;
    case kStateNotOpen: s.append("a.State NOT IN (1, 2)"); break;
    case kStateFinished: s.append("a.State = 3"); break;
    case kStateUnfinished: s.append("a.State < 3"); break;
    default: break;
    }
    return s;
}

void costRateJoin(Sql& tables, Sql& condition, RateKind kind) {
    if (standAloneMode() && kind == kRatePhase) kind = kRateUser;
    switch (kind) {
    case kRateProject:
        tables.append(", KX_Project c");
        condition.append("c.ProjectID = b.ProjectID");
        break;
    case kRatePhase:
        tables.append(", KX_Project_Phase c");
        condition.append("c.ProjectID = b.ProjectID AND c.PhaseID = b.PhaseID");
        break;
    case kRatePart:
        tables.append(", KX_Project_Phase_Part c");
        condition.append("c.ProjectID = b.ProjectID AND c.PhaseID = b.PhaseID AND c.PartID = b.PartID");
        break;
    case kRateUser:
        tables.append(", KX_Users c");
        condition.append("c.UserName = b.UserName");
        break;
    case kRateActivity:
        tables.append(", NURV_Activity c");
        condition.append("c.ActivityID = b.PhaseID");
        break;
    default: break;
    }
}

// --- projects ----------------------------------------------------------------

namespace {

Sql rightsCondition(ProjectRights rightsKind, std::string_view userName) {
    Sql s;
    if (rightsKind == kMemberProjects)
        s.append(" AND a.ProjectID IN (SELECT ProjectID FROM KX_Project_Members WHERE UserName = ?)", userName);
    else if (rightsKind == kLedProjects)
        s.append(" AND a.ProjectLeader_UserName = ?", userName);
    return s;
}

DbResult loadProjects(const Sql& filter, const ProjectQuery& q, std::vector<ProjectInfo>& list);

// The conditions of a query on a (KX_Project), appended to filter.
void appendQueryCondition(Sql& filter, const ProjectQuery& q) {
    if (q.projectId > 0) filter.append(" AND a.ProjectID = ?", q.projectId);
    filter += andState(q.stateCode);
    if (q.projectGroup > 0) filter.append(" AND a.ProjectGroup = ?", q.projectGroup);
    if (q.projectType > 0 && !standAloneMode()) filter.append(" AND a.ProjectType = ?", q.projectType);
    if (q.customerId > 0) filter.append(" AND a.CustomerID = ?", q.customerId);
    if (!q.resultUnit.empty()) filter.append(" AND a.ResultUnit = ?", q.resultUnit);
    filter += rightsCondition(q.rightsKind, q.userName);
    filter += periodCondition(q.overlapsPeriod, "a.ProjectStart", "a.ProjectEnd", q.dateFrom, q.dateTo);
}

}  // namespace

DbResult getProjectInfo(const ProjectQuery& q, std::vector<ProjectInfo>& out) {
    Sql filter;
    appendQueryCondition(filter, q);
    return loadProjects(filter, q, out);
}

namespace {
// The condition on a (KX_Project) that keeps the projects any key names;
// empty when no key names one.
Sql keysCondition(const ProjectKeys& keys) {
    std::vector<int> ids, customers;
    for (int id : keys.projectIds)
        if (id > 0) ids.push_back(id);
    for (int id : keys.customerIds)
        if (id > 0) customers.push_back(id);
    Sql units;
    for (const std::string& unit : keys.resultUnits) {
        if (unit.empty()) continue;
        if (!units.empty()) units.append(",");
        units.append("?", unit);
    }
    Sql any;
    auto either = [&](const Sql& condition) {
        if (!any.empty()) any.append(" OR ");
        any += condition;
    };
    if (!ids.empty()) either(sqlf("a.ProjectID IN (?)", sqlJoinNumbers(ids)));
    if (!customers.empty()) either(sqlf("a.CustomerID IN (?)", sqlJoinNumbers(customers)));
    if (!units.empty()) either(sqlf("a.ResultUnit IN (?)", units));
    if (any.empty()) return {};
    return sqlf(" AND (?)", any);
}

DbResult loadProjectHeads(const Sql& filter, std::vector<ProjectInfo>& list) {
    Sql q = sqlf("SELECT a.ProjectID, a.CustomerID, a.ResultUnit, a.State, a.Project_Title, a.ProjectLeader_UserName,"
                 " u.User_FName, u.User_LName, c.Company FROM KX_Project a"
                 " LEFT JOIN ELQ_Users u ON u.UserName = a.ProjectLeader_UserName"
                 " LEFT JOIN KX_Customers c ON c.CustomerID = a.CustomerID"
                 " WHERE 1 = 1? ORDER BY a.ProjectID",
                 filter);
    list.clear();
    DbResult read = query(q, [&](const DbRow& r) {
        if (list.empty()) list.reserve(r.resultRows());
        ProjectInfo& p = list.emplace_back();
        p.ProjectID = r.integer(1);
        p.CustomerID = r.integer(2);
        p.ResultUnit = r.text(3, 8);
        p.State = r.integer(4);
        p.Project_Title = r.text(5, 150);
        p.ProjectLeader_UserName = r.text(6, 15);
        p.User_FName = r.text(7, 50);
        p.User_LName = r.text(8, 50);
        p.Company = r.text(9, 75);
    });
    if (read.failed()) list.clear();
    return read.failed() ? DbResult(DbOutcome::Failed) : DbResult(DbOutcome::Done);
}
}  // namespace

DbResult getProjectInfoOf(const ProjectKeys& keys, const ProjectQuery& q, std::vector<ProjectInfo>& out) {
    out.clear();
    Sql filter = keysCondition(keys);
    if (filter.empty()) return DbOutcome::Done;
    appendQueryCondition(filter, q);
    return loadProjects(filter, q, out);
}

DbResult getProjectHeads(const ProjectKeys* keys, StateCode stateCode, ProjectRights rightsKind,
                         std::string_view userName, std::vector<ProjectInfo>& out) {
    out.clear();
    Sql filter;
    if (keys) {
        filter = keysCondition(*keys);
        if (filter.empty()) return DbOutcome::Done;
    }
    filter += andState(stateCode);
    filter += rightsCondition(rightsKind, userName);
    return loadProjectHeads(filter, out);
}

namespace {

DbResult loadProjects(const Sql& filter, const ProjectQuery& query_, std::vector<ProjectInfo>& list) {
    const bool sa = standAloneMode();
    Sql typeName = sa ? trusted("''") : sqlf("?", nameColumn("pt"));
    Sql typeJoin = sa ? Sql() : trusted(" LEFT JOIN KX_Project_Type pt ON pt.TypeID = a.ProjectType");
    Sql q = sqlf(
        "SELECT a.ProjectID, a.ProjectType, a.CustomerID, a.NoOfPayments, a.CostType, a.PriceType, a.State,"
        " a.ProjectGroup, a.Project_Title, a.ProjectLeader_UserName, u.User_FName, u.User_LName, c.Company, ?,"
        " a.DescLanguage, a.ResultUnit, a.ProjectID2, a.OrderNumber, ?, ?, ?, ?, a.ProjectPath, a.CostPerHour,"
        " a.PricePerHour, a.ContractPrice, a.PlanSavedTime, a.ProjectStart, a.ProjectEnd"
        " FROM KX_Project a"
        " LEFT JOIN ELQ_Users u ON u.UserName = a.ProjectLeader_UserName"
        " LEFT JOIN KX_Customers c ON c.CustomerID = a.CustomerID"
        " LEFT JOIN KX_ResultUnit ru ON ru.ResultUnit = a.ResultUnit"
        " LEFT JOIN KX_CostType ct ON ct.CostType = a.CostType"
        " LEFT JOIN KX_Project_Status st ON st.StatusID = a.State"
        " LEFT JOIN KX_PriceType prt ON prt.PriceType = a.PriceType?"
        " WHERE 1 = 1? ORDER BY a.ProjectID",
        typeName, nameColumn("ru"), nameColumn("ct"), nameColumn("st"), nameColumn("prt"), typeJoin, filter);
    list.clear();
    if (query(q, [&](const DbRow& r) {
            if (list.empty()) list.reserve(r.resultRows());
            ProjectInfo& p = list.emplace_back();
            p.ProjectID = r.integer(1);
            p.ProjectType = r.integer(2);
            p.CustomerID = r.integer(3);
            p.NoOfPayments = r.integer(4);
            p.CostType = r.integer(5);
            p.PriceType = r.integer(6);
            p.State = r.integer(7);
            p.ProjectGroup = r.integer(8);
            p.Project_Title = r.text(9, 150);
            p.ProjectLeader_UserName = r.text(10, 15);
            p.User_FName = r.text(11, 50);
            p.User_LName = r.text(12, 50);
            p.Company = r.text(13, 75);
            p.ProjectTypeName = r.text(14, 259);
            p.DescLanguage = r.text(15, 10);
            p.ResultUnit = r.text(16, 8);
            p.ProjectID2 = r.text(17, 30);
            p.OrderNumber = r.text(18, 30);
            p.ResultUnitName = r.text(19, 50);
            p.CostTypeName = r.text(20, 259);
            p.StateName = r.text(21, 259);
            p.PriceTypeName = r.text(22, 259);
            p.ProjectPath = r.text(23, 259);
            p.CostPerHour = r.real(24);
            p.PricePerHour = r.real(25);
            p.ContractPrice = r.real(26);
            p.PlanSavedTime = r.integer(27);
            p.ProjectStart = dateOf(r, 28);
            p.ProjectEnd = dateOf(r, 29);
        }).failed()) {
        list.clear();
        return DbOutcome::Failed;
    }
    if (list.empty()) return DbOutcome::Done;

    std::map<int, ProjectInfo*> byId;
    for (ProjectInfo& p : list) byId[p.ProjectID] = &p;
    SumLevel level{"b.ProjectID", "1", trusted(" JOIN KX_Project a ON a.ProjectID = b.ProjectID"), filter,
                   query_.dateFrom, query_.dateTo};
    auto figures = figuresAsked(query_.withTime, query_.costKind, query_.priceKind);
    if (query_.withInvoices) figures.push_back({Figure::Invoices, kRateNone});
    for (const auto& [figure, kind] : figures) {
        Sql statement = statementFor(level, figure, kind);
        DbResult read = mergeSums(
            statement, SourceSite::current(),
            [&](const DbRow& r) -> ProjectInfo* {
                auto it = byId.find(r.integer(1));
                return it == byId.end() ? nullptr : it->second;
            },
            [&](ProjectInfo& p, const DbRow& r) {
                if (figure == Figure::Invoices) {
                    p.BaseStatus1 += r.real(2);
                    p.BaseStatus2 += r.real(3);
                    p.InvoicesOpen += r.real(4);
                    p.InvoicesBooked += r.real(5);
                } else {
                    addFigures(p, figure, r, 2);
                }
            },
            [&](const DbRow& r) {
                logLine(strPrintf("No basicinfo found on projectID = %d  see next two messages for more info",
                                  r.integer(1)));
                logLine(filter.logText());
                logLine(statement.logText());
            });
        if (read.failed()) {
            list.clear();
            return read;
        }
    }
    return DbOutcome::Done;
}

}  // namespace

// --- phases and parts ----------------------------------------------------------

namespace {

// What differs between the phase and the part level: table, name table,
// key columns, name width and order.
struct PhaseLevel {
    using Info = PhaseInfo;
    using Key = std::pair<int, int>;
    static constexpr const char* keyColumns = "a.ProjectID, a.PhaseID";
    static constexpr const char* table = "KX_Project_Phase";
    static constexpr const char* nameJoin = " LEFT JOIN KX_Phase k ON k.PhaseID = a.PhaseID";
    static constexpr const char* orderColumn = "a.Phase_Order";
    static constexpr const char* sumKeys = "b.ProjectID, b.PhaseID";
    static constexpr const char* sumOrder = "1, 2";
    static constexpr const char* sumJoin =
        " JOIN KX_Project_Phase a ON a.ProjectID = b.ProjectID AND a.PhaseID = b.PhaseID";
    static constexpr int keyCount = 2;
    static constexpr size_t nameWidth = 100;
    static void setKey(Info& p, const DbRow& r) {
        p.ProjectID = r.integer(1);
        p.PhaseID = r.integer(2);
    }
    static int& order(Info& p) { return p.Phase_Order; }
    static Key keyOf(const Info& p) { return {p.ProjectID, p.PhaseID}; }
    static Key keyOf(const DbRow& r) { return {r.integer(1), r.integer(2)}; }
};

struct PartLevel {
    using Info = PartInfo;
    using Key = std::tuple<int, int, int>;
    static constexpr const char* keyColumns = "a.ProjectID, a.PhaseID, a.PartID";
    static constexpr const char* table = "KX_Project_Phase_Part";
    static constexpr const char* nameJoin = " LEFT JOIN KX_Part k ON k.PartID = a.PartID";
    static constexpr const char* orderColumn = "a.Part_Order";
    static constexpr const char* sumKeys = "b.ProjectID, b.PhaseID, b.PartID";
    static constexpr const char* sumOrder = "1, 2, 3";
    static constexpr const char* sumJoin =
        " JOIN KX_Project_Phase_Part a"
        " ON a.ProjectID = b.ProjectID AND a.PhaseID = b.PhaseID AND a.PartID = b.PartID";
    static constexpr int keyCount = 3;
    static constexpr size_t nameWidth = 259;
    static void setKey(Info& p, const DbRow& r) {
        p.ProjectID = r.integer(1);
        p.PhaseID = r.integer(2);
        p.PartID = r.integer(3);
    }
    static int& order(Info& p) { return p.Part_Order; }
    static Key keyOf(const Info& p) { return {p.ProjectID, p.PhaseID, p.PartID}; }
    static Key keyOf(const DbRow& r) { return {r.integer(1), r.integer(2), r.integer(3)}; }
};

// The rows of a level (phases or parts) that filter keeps, ordered by
// ProjectID (PhaseID) and order, with the figures asked for; sumsFilter
// further limits the summed rows b.
template <class Level>
DbResult loadLevel(const Sql& filter, const Sql& sumsFilter, const LevelQuery& lq, std::vector<typename Level::Info>& list) {
    // Ordered by the keys before the last one, then the level's order.
    std::string orderBy = Level::keyColumns;
    orderBy.resize(orderBy.rfind(','));
    orderBy += ", ";
    orderBy += Level::orderColumn;
    Sql q = sqlf(
        "SELECT ?, ?, a.State, ?, a.Responsible_UserName, u.User_FName,"
        " u.User_LName, k.CreatedBy, k.OwnedBy, a.CostPerHour, a.PricePerHour, a.StartDate, a.EndDate"
        " FROM ? a?"
        " LEFT JOIN ELQ_Users u ON u.UserName = a.Responsible_UserName"
        " WHERE 1 = 1? ORDER BY ?",
        trusted(Level::keyColumns), trusted(Level::orderColumn), nameColumn("k"), SqlIdent{Level::table},
        trusted(Level::nameJoin), filter, trusted(orderBy));
    list.clear();
    constexpr int n = Level::keyCount;  // columns before the order
    if (query(q, [&](const DbRow& r) {
            if (list.empty()) list.reserve(r.resultRows());
            typename Level::Info& p = list.emplace_back();
            Level::setKey(p, r);
            Level::order(p) = r.integer(n + 1);
            p.State = r.integer(n + 2);
            p.name = r.text(n + 3, Level::nameWidth);
            p.Responsible_UserName = r.text(n + 4, 15);
            p.User_FName = r.text(n + 5, 50);
            p.User_LName = r.text(n + 6, 50);
            p.CreatedBy = r.text(n + 7, 15);
            p.OwnedBy = r.text(n + 8, 15);
            p.CostPerHour = r.real(n + 9);
            p.PricePerHour = r.real(n + 10);
            p.StartDate = dateOf(r, n + 11);
            p.EndDate = dateOf(r, n + 12);
        }).failed()) {
        list.clear();
        return DbOutcome::Failed;
    }
    if (list.empty()) return DbOutcome::Done;

    std::map<typename Level::Key, typename Level::Info*> byKey;
    for (typename Level::Info& p : list) byKey[Level::keyOf(p)] = &p;
    Sql sumsWhere = filter;
    sumsWhere += sumsFilter;
    SumLevel level{Level::sumKeys, Level::sumOrder, trusted(Level::sumJoin), sumsWhere, lq.dateFrom, lq.dateTo};
    for (const auto& [figure, kind] : figuresAsked(lq.withTime, lq.costKind, lq.priceKind)) {
        Sql statement = statementFor(level, figure, kind);
        DbResult read = mergeSums(
            statement, SourceSite::current(),
            [&](const DbRow& r) -> typename Level::Info* {
                auto it = byKey.find(Level::keyOf(r));
                return it == byKey.end() ? nullptr : it->second;
            },
            [&](typename Level::Info& p, const DbRow& r) { addFigures(p, figure, r, n + 1); },
            [&](const DbRow&) {
                logLine(strPrintf("No record of the %s sums", Level::table));
                logLine(statement.logText());
            });
        if (read.failed()) {
            list.clear();
            return read;
        }
    }
    return DbOutcome::Done;
}

// The conditions of a level query on a.
Sql levelCondition(const LevelQuery& q, bool parts) {
    Sql filter;
    if (q.projectId > 0) filter.append(" AND a.ProjectID = ?", q.projectId);
    if (q.phaseId > 0) filter.append(" AND a.PhaseID = ?", q.phaseId);
    if (parts && q.partId > 0) filter.append(" AND a.PartID = ?", q.partId);
    filter += andState(q.stateCode);
    filter += periodCondition(q.overlapsPeriod, "a.StartDate", "a.EndDate", q.dateFrom, q.dateTo);
    return filter;
}

template <class Level>
DbResult loadLevelOf(const std::vector<int>& projectIds, const LevelQuery& q, std::vector<typename Level::Info>& out) {
    out.clear();
    if (projectIds.empty()) return DbOutcome::Done;
    Sql filter = sqlf(" AND a.ProjectID IN (?)", sqlJoinNumbers(projectIds));
    filter += levelCondition(q, std::is_same_v<Level, PartLevel>);
    // The same set on the summed rows, so that their index is used.
    Sql sums = sqlf(" AND b.ProjectID IN (?)", sqlJoinNumbers(projectIds));
    return loadLevel<Level>(filter, sums, q, out);
}

}  // namespace

DbResult getPhaseInfo(const PhaseQuery& q, std::vector<PhaseInfo>& out) {
    return loadLevel<PhaseLevel>(levelCondition(q, false), Sql(), q, out);
}

DbResult getPartInfo(const PartQuery& q, std::vector<PartInfo>& out) {
    return loadLevel<PartLevel>(levelCondition(q, true), Sql(), q, out);
}

DbResult getPhaseInfoOf(const std::vector<int>& projectIds, const PhaseQuery& q, std::vector<PhaseInfo>& out) {
    return loadLevelOf<PhaseLevel>(projectIds, q, out);
}

DbResult getPartInfoOf(const std::vector<int>& projectIds, const PartQuery& q, std::vector<PartInfo>& out) {
    return loadLevelOf<PartLevel>(projectIds, q, out);
}

// --- one project's tree --------------------------------------------------------

namespace {

// A project's rows summed per part, with GROUPING SETS adding the sums per
// phase and for the project. Each table's rows fill their own columns (the
// zero column elsewhere), as in the level statements: registered,
// debitable and planned minutes, then their price and the extras' price.
Sql treeSumStatement(int projectId, RateKind priceKind) {
    const Sql z = trusted("0.0");
    RateSource r = rateSource(priceKind, true);
    Sql where = sqlf(" WHERE b.ProjectID = ?", projectId);
    Sql reg = sqlf("SELECT b.PhaseID, b.PartID, SUM(b.RegTime), SUM(CASE WHEN t.IsDebitable = 1 THEN b.RegTime ELSE 0"
                   " END), ?, SUM(b.RegTime * ? / 60.0), SUM(CASE WHEN t.IsDebitable = 1 THEN b.RegTime * ? / 60.0"
                   " ELSE 0 END), ?, ? FROM NURV_TimeTable b LEFT JOIN KX_TimeTypes t ON t.TimeTypeID = b.TimeTypeID??"
                   " GROUP BY 1, 2",
                   z, r.rate, r.rate, z, z, r.joins, where);
    Sql plan = sqlf("SELECT b.PhaseID, b.PartID, ?, ?, SUM(b.PlannedTime), ?, ?, SUM(b.PlannedTime * ? / 60.0), ?"
                    " FROM KX_PlannedTime b?? GROUP BY 1, 2",
                    z, z, z, z, r.rate, z, r.joins, where);
    Sql extraJoins;
    if (priceKind < kRateNone) extraJoins.append(" JOIN KX_Project r1 ON r1.ProjectID = b.ProjectID");
    Sql extra = sqlf("SELECT b.PhaseID, b.PartID, ?, ?, ?, ?, ?, ?, SUM(b.Quantity * b.Price) FROM NURV_Extra b???"
                     " GROUP BY 1, 2",
                     z, z, z, z, z, z, extraJoins, where, r.extraWhere);
    return sqlf("SELECT s.PhaseID, s.PartID, GROUPING(s.PhaseID, s.PartID), SUM(s.reg), SUM(s.deb), SUM(s.plan),"
                " SUM(s.regPrice), SUM(s.debPrice), SUM(s.planPrice), SUM(s.extraPrice)"
                " FROM (? UNION ALL ? UNION ALL ?) s (PhaseID, PartID, reg, deb, plan, regPrice, debPrice, planPrice,"
                " extraPrice) GROUP BY GROUPING SETS ((s.PhaseID, s.PartID), (s.PhaseID), ())",
                reg, plan, extra);
}

// Adds a row's time (first column first) and price figures.
void addTreeRow(TreeSums& s, const DbRow& r, bool withPrice) {
    s.RegTime += r.integer(4);
    s.DebTime += r.integer(5);
    s.PlannedTime += r.integer(6);
    if (!withPrice) return;
    s.RegPrice += r.real(7);
    s.DebPrice += r.real(8);
    s.PlannedPrice += r.real(9);
    s.ExtraPrice += r.real(10);
}

}  // namespace

DbResult addProjectTreeSums(RateKind priceKind, ProjectInfo& project, std::vector<PhaseInfo>& phases,
                            std::vector<PartInfo>& parts) {
    std::map<int, PhaseInfo*> phaseOf;
    for (PhaseInfo& p : phases) phaseOf[p.PhaseID] = &p;
    std::map<std::pair<int, int>, PartInfo*> partOf;
    for (PartInfo& p : parts) partOf[{p.PhaseID, p.PartID}] = &p;
    const bool withPrice = priceKind != kRateNone;
    // A phase or part that the project's structure no longer holds is left
    // out of its level, as the level statements join their rows to it; the
    // project's sums hold every row.
    return query(treeSumStatement(project.ProjectID, priceKind), [&](const DbRow& r) {
        switch (r.integer(3)) {
        case 0: {
            auto it = partOf.find({r.integer(1), r.integer(2)});
            if (it != partOf.end()) addTreeRow(*it->second, r, withPrice);
            break;
        }
        case 1: {
            auto it = phaseOf.find(r.integer(1));
            if (it != phaseOf.end()) addTreeRow(*it->second, r, withPrice);
            break;
        }
        default: addTreeRow(project, r, withPrice);
        }
    });
}

// --- members -------------------------------------------------------------------

DbResult getMemberInfo(const MemberQuery& mq, std::vector<MemberInfo>& list) {
    const int projectId = mq.projectId, phaseId = mq.phaseId, partId = mq.partId;
    Sql membership, dates;
    bool partLevel = false;
    if (projectId > 0 && phaseId > 0 && partId > 0) {
        membership.append(" JOIN KX_Project_Phase_Part_Members m ON m.UserName = v.UserName"
                          " AND m.ProjectID = ? AND m.PhaseID = ? AND m.PartID = ?",
                          projectId, phaseId, partId);
        dates.append(", m.StartDate, m.EndDate");
        partLevel = true;
    } else if (projectId > 0 && phaseId > 0) {
        membership.append(" JOIN KX_Project_Phase_Members m ON m.UserName = v.UserName AND m.ProjectID = ?"
                          " AND m.PhaseID = ?",
                          projectId, phaseId);
    } else if (projectId > 0) {
        membership.append(" JOIN KX_Project_Members m ON m.UserName = v.UserName AND m.ProjectID = ?", projectId);
    }
    Sql q = sqlf(
        "SELECT v.User_Role, v.Active_Status, v.DepartmentID, v.UserGroupID, v.UserName, v.User_FName, v.User_LName,"
        " v.Phonenumber, v.Cellphonenumber, v.Fax, v.Email, v.Language, v.ResultUnit, v.CostPerHour, v.PricePerHour?"
        " FROM vw_ELQ_KX_Users v? ORDER BY v.User_LName, v.User_FName",
        dates, membership);
    list.clear();
    if (query(q, [&](const DbRow& r) {
            MemberInfo& m = list.emplace_back();
            m.User_Role = r.integer(1);
            m.Active_Status = r.integer(2);
            m.DepartmentID = r.integer(3);
            m.UserGroupID = r.integer(4);
            m.UserName = r.text(5, 15);
            m.User_FName = r.text(6, 50);
            m.User_LName = r.text(7, 50);
            m.Phonenumber = r.text(8, 25);
            m.Cellphonenumber = r.text(9, 25);
            m.Fax = r.text(10, 25);
            m.Email = r.text(11, 100);
            m.Language = r.text(12, 5);
            m.ResultUnit = r.text(13, 8);
            m.CostPerHour = r.real(14);
            m.PricePerHour = r.real(15);
            if (partLevel) {
                m.StartDate = dateOf(r, 16);
                m.EndDate = dateOf(r, 17);
            }
        }).failed()) {
        list.clear();
        return DbOutcome::Failed;
    }
    if (list.empty()) return DbOutcome::Done;

    std::map<std::string, MemberInfo*> byName;
    for (MemberInfo& m : list) byName.emplace(m.UserName, &m);
    // Sums of the level's rows per user, members or not: time of a user who
    // is no member (one who left) has no record; it is logged and left out.
    Sql sumsWhere;
    if (projectId > 0) sumsWhere.append(" AND b.ProjectID = ?", projectId);
    if (phaseId > 0) sumsWhere.append(" AND b.PhaseID = ?", phaseId);
    if (partId > 0) sumsWhere.append(" AND b.PartID = ?", partId);
    SumLevel level{"b.UserName", "1", Sql(), sumsWhere, mq.dateFrom, mq.dateTo};
    MemberInfo notMember;  // takes the sums of users who are no member
    for (const auto& [figure, kind] : figuresAsked(mq.withTime, mq.costKind, mq.priceKind)) {
        Sql statement = statementFor(level, figure, kind);
        DbResult read = mergeSums(
            statement, SourceSite::current(),
            [&](const DbRow& r) -> MemberInfo* {
                auto it = byName.find(r.text(1, 15));
                if (it != byName.end()) return it->second;
                logLine("ERROR getting member-time: make " + r.text(1, 15) +
                        " a member of the project. See next logbook-line for more info");
                logLine(statement.logText());
                return &notMember;
            },
            [&](MemberInfo& m, const DbRow& r) { addFigures(m, figure, r, 2); }, [](const DbRow&) {});
        if (read.failed()) {
            list.clear();
            return read;
        }
    }
    return DbOutcome::Done;
}

// --- descriptions --------------------------------------------------------------

namespace {
DbResult readDescription(const Sql& q, std::string& text) {
    text.clear();
    DbResult read = query(q, [&](const DbRow& r) { text = r.text(1, std::string::npos); });
    if (read.failed()) text.clear();
    return read;
}
}  // namespace

DbResult getProjectDescription(int projectId, std::string& out) {
    return readDescription(sqlf("SELECT Description FROM KX_Project WHERE ProjectID = ?", projectId), out);
}

DbResult getPhaseDescription(int projectId, int phaseId, std::string& out) {
    return readDescription(
        sqlf("SELECT PhaseDescription FROM KX_Project_Phase WHERE ProjectID = ? AND PhaseID = ?", projectId, phaseId),
        out);
}

DbResult getPartDescription(int projectId, int phaseId, int partId, std::string& out) {
    return readDescription(sqlf("SELECT PartDescription FROM KX_Project_Phase_Part"
                                " WHERE ProjectID = ? AND PhaseID = ? AND PartID = ?",
                                projectId, phaseId, partId),
                           out);
}
