// Project, phase, part and member loaders.
//
// A loader reads its level's rows, then adds each kind of figure (time, cost,
// price, invoices) with one grouped statement over all its records: a UNION
// ALL of one part per source table, each part filling its own column and the
// zero column elsewhere, sorted by the record key. Rows are merged by key;
// a sum row whose key has no record ends the merge with an error line.
#include <map>
#include <tuple>

#include "Dates.h"
#include "Html.h"
#include "Loaders.h"
#include "LoadersSql.h"
#include "Output.h"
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

RateSource rateSource(int kind, bool price) {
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
Sql moneySumStatement(const SumLevel& l, int kind, bool price) {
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
// Returns false when a row had no record (onMissing was called, the rest of
// the rows were left out).
template <class Find, class Add, class Missing>
bool mergeSums(const Sql& statement, Find find, Add add, Missing onMissing) {
    bool ok = true;
    query(statement, [&](const DbRow& r) {
        if (!ok) return;
        auto* record = find(r);
        if (!record) {
            ok = false;
            onMissing(r);
            return;
        }
        add(*record, r);
    });
    return ok;
}

// The figures asked for, in the order they run.
std::vector<std::pair<Figure, int>> figuresAsked(bool withTime, int costKind, int priceKind) {
    std::vector<std::pair<Figure, int>> f;
    if (withTime) f.push_back({Figure::Time, 0});
    if (costKind != kRateNone) f.push_back({Figure::Cost, costKind});
    if (priceKind != kRateNone) f.push_back({Figure::Price, priceKind});
    return f;
}

Sql statementFor(const SumLevel& l, Figure f, int kind) {
    switch (f) {
    case Figure::Time: return timeSumStatement(l);
    case Figure::Cost: return moneySumStatement(l, kind, false);
    case Figure::Price: return moneySumStatement(l, kind, true);
    case Figure::Invoices: break;
    }
    return invoiceSumStatement(l);
}

Sql periodCondition(int periodFilter, const char* startColumn, const char* endColumn, std::string_view dateFrom,
                    std::string_view dateTo) {
    Sql s;
    if (periodFilter != 1) return s;
    if (!dateTo.empty()) s.append(" AND ? <= ?", SqlIdent{startColumn}, sqlDate(dateTo));
    if (!dateFrom.empty()) s.append(" AND ? >= ?", SqlIdent{endColumn}, sqlDate(dateFrom));
    return s;
}

Sql andState(int code) {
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

Sql stateFilter(int code) {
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

void costRateJoin(Sql& tables, Sql& condition, int kind) {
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

Sql rightsCondition(int rightsKind, std::string_view userName) {
    Sql s;
    if (rightsKind == kMemberProjects)
        s.append(" AND a.ProjectID IN (SELECT ProjectID FROM KX_Project_Members WHERE UserName = ?)", userName);
    else if (rightsKind == kLedProjects)
        s.append(" AND a.ProjectLeader_UserName = ?", userName);
    return s;
}

std::vector<ProjectInfo> loadProjects(const Sql& filter, bool withTime, int costKind, int priceKind, bool withInvoices,
                                      std::string_view dateFrom, std::string_view dateTo);

// The conditions of a query on a (KX_Project), appended to filter.
void appendQueryCondition(Sql& filter, const ProjectQuery& q) {
    if (q.projectId > 0) filter.append(" AND a.ProjectID = ?", q.projectId);
    filter += andState(q.stateCode);
    if (q.projectGroup > 0) filter.append(" AND a.ProjectGroup = ?", q.projectGroup);
    if (q.projectType > 0 && !standAloneMode()) filter.append(" AND a.ProjectType = ?", q.projectType);
    if (q.customerId > 0) filter.append(" AND a.CustomerID = ?", q.customerId);
    if (!q.resultUnit.empty()) filter.append(" AND a.ResultUnit = ?", q.resultUnit);
    filter += rightsCondition(q.rightsKind, q.userName);
    filter += periodCondition(q.overlapsPeriod ? 1 : 0, "a.ProjectStart", "a.ProjectEnd", q.dateFrom, q.dateTo);
}

}  // namespace

std::vector<ProjectInfo> getProjectInfo(const ProjectQuery& q) {
    Sql filter;
    appendQueryCondition(filter, q);
    return loadProjects(filter, q.withTime, q.costKind, q.priceKind, q.withInvoices, q.dateFrom, q.dateTo);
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

std::vector<ProjectInfo> loadProjectHeads(const Sql& filter) {
    Sql q = sqlf("SELECT a.ProjectID, a.CustomerID, a.ResultUnit, a.State, a.Project_Title, a.ProjectLeader_UserName,"
                 " u.User_FName, u.User_LName, c.Company FROM KX_Project a"
                 " LEFT JOIN ELQ_Users u ON u.UserName = a.ProjectLeader_UserName"
                 " LEFT JOIN KX_Customers c ON c.CustomerID = a.CustomerID"
                 " WHERE 1 = 1? ORDER BY a.ProjectID",
                 filter);
    std::vector<ProjectInfo> list;
    query(q, [&](const DbRow& r) {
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
    return list;
}
}  // namespace

std::vector<ProjectInfo> getProjectInfoOf(const ProjectKeys& keys, const ProjectQuery& q) {
    Sql filter = keysCondition(keys);
    if (filter.empty()) return {};
    appendQueryCondition(filter, q);
    return loadProjects(filter, q.withTime, q.costKind, q.priceKind, q.withInvoices, q.dateFrom, q.dateTo);
}

std::vector<ProjectInfo> getProjectHeads(const ProjectKeys* keys, int stateCode, int rightsKind,
                                         std::string_view userName) {
    Sql filter;
    if (keys) {
        filter = keysCondition(*keys);
        if (filter.empty()) return {};
    }
    filter += andState(stateCode);
    filter += rightsCondition(rightsKind, userName);
    return loadProjectHeads(filter);
}

namespace {

std::vector<ProjectInfo> loadProjects(const Sql& filter, bool withTime, int costKind, int priceKind, bool withInvoices,
                                      std::string_view dateFrom, std::string_view dateTo) {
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
    std::vector<ProjectInfo> list;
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
        }) != 0)
        return list;
    if (list.empty()) return list;

    std::map<int, ProjectInfo*> byId;
    for (ProjectInfo& p : list) byId[p.ProjectID] = &p;
    SumLevel level{"b.ProjectID", "1", trusted(" JOIN KX_Project a ON a.ProjectID = b.ProjectID"), filter, dateFrom,
                   dateTo};
    auto figures = figuresAsked(withTime, costKind, priceKind);
    if (withInvoices) figures.push_back({Figure::Invoices, 0});
    for (const auto& asked : figures) {
        const Figure figure = asked.first;
        const int kind = asked.second;
        Sql statement = statementFor(level, figure, kind);
        bool ok = mergeSums(
            statement,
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
                if (figure == Figure::Cost)
                    outPrintf("ERROR getting projectinfo-cost\n");
                else if (figure == Figure::Price)
                    outPrintf("ERROR getting projectinfo-price\n");
                else
                    outPrintf("ERROR getting projectinfo-time %s\n", getWord(40012).c_str());
                logLine(strPrintf("No basicinfo found on projectID = %d  see next two messages for more info",
                                  r.integer(1)));
                logLine(filter.logText());
                logLine(statement.logText());
            });
        if (!ok) break;
    }
    return list;
}

}  // namespace

// --- phases and parts ----------------------------------------------------------

namespace {

std::vector<PhaseInfo> loadPhases(const Sql& filter, const Sql& sumsFilter, bool withTime, int costKind, int priceKind,
                                  std::string_view dateFrom, std::string_view dateTo) {
    Sql q = sqlf(
        "SELECT a.ProjectID, a.PhaseID, a.Phase_Order, a.State, ?, a.Responsible_UserName, u.User_FName,"
        " u.User_LName, k.CreatedBy, k.OwnedBy, a.CostPerHour, a.PricePerHour, a.StartDate, a.EndDate"
        " FROM KX_Project_Phase a"
        " LEFT JOIN KX_Phase k ON k.PhaseID = a.PhaseID"
        " LEFT JOIN ELQ_Users u ON u.UserName = a.Responsible_UserName"
        " WHERE 1 = 1? ORDER BY a.ProjectID, a.Phase_Order",
        nameColumn("k"), filter);
    std::vector<PhaseInfo> list;
    if (query(q, [&](const DbRow& r) {
            if (list.empty()) list.reserve(r.resultRows());
            PhaseInfo& p = list.emplace_back();
            p.ProjectID = r.integer(1);
            p.PhaseID = r.integer(2);
            p.Phase_Order = r.integer(3);
            p.State = r.integer(4);
            p.name = r.text(5, 100);
            p.Responsible_UserName = r.text(6, 15);
            p.User_FName = r.text(7, 50);
            p.User_LName = r.text(8, 50);
            p.CreatedBy = r.text(9, 15);
            p.OwnedBy = r.text(10, 15);
            p.CostPerHour = r.real(11);
            p.PricePerHour = r.real(12);
            p.StartDate = dateOf(r, 13);
            p.EndDate = dateOf(r, 14);
        }) != 0 ||
        list.empty())
        return list;

    std::map<std::pair<int, int>, PhaseInfo*> byKey;
    for (PhaseInfo& p : list) byKey[{p.ProjectID, p.PhaseID}] = &p;
    Sql sumsWhere = filter;
    sumsWhere += sumsFilter;
    SumLevel level{"b.ProjectID, b.PhaseID", "1, 2",
                   trusted(" JOIN KX_Project_Phase a ON a.ProjectID = b.ProjectID AND a.PhaseID = b.PhaseID"),
                   sumsWhere, dateFrom, dateTo};
    for (const auto& asked : figuresAsked(withTime, costKind, priceKind)) {
        const Figure figure = asked.first;
        const int kind = asked.second;
        Sql statement = statementFor(level, figure, kind);
        bool ok = mergeSums(
            statement,
            [&](const DbRow& r) -> PhaseInfo* {
                auto it = byKey.find({r.integer(1), r.integer(2)});
                return it == byKey.end() ? nullptr : it->second;
            },
            [&](PhaseInfo& p, const DbRow& r) { addFigures(p, figure, r, 3); },
            [&](const DbRow&) {
                outPrintf("ERROR getting phaseinfo-time\n");
                logLine(statement.logText());
            });
        if (!ok) break;
    }
    return list;
}

std::vector<PartInfo> loadParts(const Sql& filter, const Sql& sumsFilter, bool withTime, int costKind, int priceKind,
                                std::string_view dateFrom, std::string_view dateTo) {
    Sql q = sqlf(
        "SELECT a.ProjectID, a.PhaseID, a.PartID, a.Part_Order, a.State, ?, a.Responsible_UserName, u.User_FName,"
        " u.User_LName, k.CreatedBy, k.OwnedBy, a.CostPerHour, a.PricePerHour, a.StartDate, a.EndDate"
        " FROM KX_Project_Phase_Part a"
        " LEFT JOIN KX_Part k ON k.PartID = a.PartID"
        " LEFT JOIN ELQ_Users u ON u.UserName = a.Responsible_UserName"
        " WHERE 1 = 1? ORDER BY a.ProjectID, a.PhaseID, a.Part_Order",
        nameColumn("k"), filter);
    std::vector<PartInfo> list;
    if (query(q, [&](const DbRow& r) {
            if (list.empty()) list.reserve(r.resultRows());
            PartInfo& p = list.emplace_back();
            p.ProjectID = r.integer(1);
            p.PhaseID = r.integer(2);
            p.PartID = r.integer(3);
            p.Part_Order = r.integer(4);
            p.State = r.integer(5);
            p.name = r.text(6, 259);
            p.Responsible_UserName = r.text(7, 15);
            p.User_FName = r.text(8, 50);
            p.User_LName = r.text(9, 50);
            p.CreatedBy = r.text(10, 15);
            p.OwnedBy = r.text(11, 15);
            p.CostPerHour = r.real(12);
            p.PricePerHour = r.real(13);
            p.StartDate = dateOf(r, 14);
            p.EndDate = dateOf(r, 15);
        }) != 0 ||
        list.empty())
        return list;

    std::map<std::tuple<int, int, int>, PartInfo*> byKey;
    for (PartInfo& p : list) byKey[{p.ProjectID, p.PhaseID, p.PartID}] = &p;
    Sql sumsWhere = filter;
    sumsWhere += sumsFilter;
    SumLevel level{"b.ProjectID, b.PhaseID, b.PartID", "1, 2, 3",
                   trusted(" JOIN KX_Project_Phase_Part a"
                           " ON a.ProjectID = b.ProjectID AND a.PhaseID = b.PhaseID AND a.PartID = b.PartID"),
                   sumsWhere, dateFrom, dateTo};
    for (const auto& asked : figuresAsked(withTime, costKind, priceKind)) {
        const Figure figure = asked.first;
        const int kind = asked.second;
        Sql statement = statementFor(level, figure, kind);
        bool ok = mergeSums(
            statement,
            [&](const DbRow& r) -> PartInfo* {
                auto it = byKey.find({r.integer(1), r.integer(2), r.integer(3)});
                return it == byKey.end() ? nullptr : it->second;
            },
            [&](PartInfo& p, const DbRow& r) { addFigures(p, figure, r, 4); },
            [&](const DbRow&) {
                outPrintf("ERROR getting partinfo-time\n");
                logLine(statement.logText());
            });
        if (!ok) break;
    }
    return list;
}

}  // namespace

std::vector<PhaseInfo> getPhaseInfo(int projectId, int phaseId, int stateCode, int periodFilter, bool withTime,
                                    int costKind, int priceKind, std::string_view dateFrom, std::string_view dateTo) {
    Sql filter;
    if (projectId > 0) filter.append(" AND a.ProjectID = ?", projectId);
    if (phaseId > 0) filter.append(" AND a.PhaseID = ?", phaseId);
    filter += andState(stateCode);
    filter += periodCondition(periodFilter, "a.StartDate", "a.EndDate", dateFrom, dateTo);
    return loadPhases(filter, Sql(), withTime, costKind, priceKind, dateFrom, dateTo);
}

std::vector<PhaseInfo> getPhaseInfoOf(const std::vector<int>& projectIds, int stateCode, bool withTime, int costKind,
                                      int priceKind, std::string_view dateFrom, std::string_view dateTo) {
    if (projectIds.empty()) return {};
    Sql filter = sqlf(" AND a.ProjectID IN (?)", sqlJoinNumbers(projectIds));
    filter += andState(stateCode);
    // The same set on the summed rows, so that their index is used.
    Sql sums = sqlf(" AND b.ProjectID IN (?)", sqlJoinNumbers(projectIds));
    return loadPhases(filter, sums, withTime, costKind, priceKind, dateFrom, dateTo);
}

std::vector<PartInfo> getPartInfo(int projectId, int phaseId, int partId, int stateCode, int periodFilter,
                                  bool withTime, int costKind, int priceKind, std::string_view dateFrom,
                                  std::string_view dateTo) {
    Sql filter;
    if (projectId > 0) filter.append(" AND a.ProjectID = ?", projectId);
    if (phaseId > 0) filter.append(" AND a.PhaseID = ?", phaseId);
    if (partId > 0) filter.append(" AND a.PartID = ?", partId);
    filter += andState(stateCode);
    filter += periodCondition(periodFilter, "a.StartDate", "a.EndDate", dateFrom, dateTo);
    return loadParts(filter, Sql(), withTime, costKind, priceKind, dateFrom, dateTo);
}

std::vector<PartInfo> getPartInfoOf(const std::vector<int>& projectIds, int stateCode, bool withTime, int costKind,
                                    int priceKind, std::string_view dateFrom, std::string_view dateTo) {
    if (projectIds.empty()) return {};
    Sql filter = sqlf(" AND a.ProjectID IN (?)", sqlJoinNumbers(projectIds));
    filter += andState(stateCode);
    // The same set on the summed rows, so that their index is used.
    Sql sums = sqlf(" AND b.ProjectID IN (?)", sqlJoinNumbers(projectIds));
    return loadParts(filter, sums, withTime, costKind, priceKind, dateFrom, dateTo);
}

// --- members -------------------------------------------------------------------

std::vector<MemberInfo> getMemberInfo(int projectId, int phaseId, int partId, bool withTime, int costKind,
                                      int priceKind, std::string_view dateFrom, std::string_view dateTo) {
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
    std::vector<MemberInfo> list;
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
        }) != 0 ||
        list.empty())
        return list;

    std::map<std::string, MemberInfo*> byName;
    for (MemberInfo& m : list) byName.emplace(m.UserName, &m);
    // Sums of the level's rows per user, members or not: time of a user who
    // is no member has no record and is reported.
    Sql where;
    if (projectId > 0) where.append(" AND b.ProjectID = ?", projectId);
    if (phaseId > 0) where.append(" AND b.PhaseID = ?", phaseId);
    if (partId > 0) where.append(" AND b.PartID = ?", partId);
    SumLevel level{"b.UserName", "1", Sql(), where, dateFrom, dateTo};
    for (const auto& asked : figuresAsked(withTime, costKind, priceKind)) {
        const Figure figure = asked.first;
        const int kind = asked.second;
        Sql statement = statementFor(level, figure, kind);
        bool ok = mergeSums(
            statement,
            [&](const DbRow& r) -> MemberInfo* {
                auto it = byName.find(r.text(1, 15));
                return it == byName.end() ? nullptr : it->second;
            },
            [&](MemberInfo& m, const DbRow& r) { addFigures(m, figure, r, 2); },
            [&](const DbRow& r) {
                std::string user = r.text(1, 15);
                outHtml(htmlf("ERROR getting member-time: make ? a member of the project\n", user));
                logLine("ERROR getting member-time: make " + user +
                        " a member of the project. See next logbook-line for more info");
                logLine(statement.logText());
            });
        if (!ok) break;
    }
    return list;
}

// --- descriptions --------------------------------------------------------------

namespace {
std::optional<std::string> readDescription(const Sql& q) {
    std::string text;
    if (query(q, [&](const DbRow& r) { text = r.text(1, std::string::npos); }) != 0) return std::nullopt;
    return text;
}
}  // namespace

std::optional<std::string> getProjectDescription(int projectId) {
    return readDescription(sqlf("SELECT Description FROM KX_Project WHERE ProjectID = ?", projectId));
}

std::optional<std::string> getPhaseDescription(int projectId, int phaseId) {
    return readDescription(
        sqlf("SELECT PhaseDescription FROM KX_Project_Phase WHERE ProjectID = ? AND PhaseID = ?", projectId, phaseId));
}

std::optional<std::string> getPartDescription(int projectId, int phaseId, int partId) {
    return readDescription(sqlf(
        "SELECT PartDescription FROM KX_Project_Phase_Part WHERE ProjectID = ? AND PhaseID = ? AND PartID = ?",
        projectId, phaseId, partId));
}
