// The filter conditions and groups that narrowed lists and report rows
// share, the joins of the active groups, and the texts of the lists.
#include "DataBrowser.h"

namespace browser {

Sql trusted(std::string_view text) {
    Sql s;
    s.appendTrusted(text);
    return s;
}

void Parts::table(std::string_view t) {
    if (!hasTable(t)) tables.emplace_back(t);
}

bool Parts::hasTable(std::string_view t) const {
    for (const std::string& x : tables)
        if (x == t) return true;
    return false;
}

void Parts::cond(std::string_view text) { conds.push_back(trusted(text)); }

Sql Parts::from() const {
    Sql s = trusted(" from ");
    for (size_t i = 0; i < tables.size(); ++i) {
        if (i) s.appendTrusted(", ");
        s.appendTrusted(tables[i]);
    }
    return s;
}

Sql Parts::where() const {
    Sql s = trusted(" where 1=1");
    for (const Sql& c : conds) s.append(" and ?", c);
    return s;
}

const char* rowTableName(bool timeRows) { return timeRows ? "NURV_TimeTable t" : "NURV_Extra t"; }

Filters buildFilters(const BrowseRequest& req, int extraGroups) {
    Filters f;
    int& g = f.groups;
    g = extraGroups;
    auto add = [&](Filter which, Sql sql, int group) {
        f.conds.push_back({which, std::move(sql), false});
        g |= group;
    };
    if (req.planTime) {
        SqlDate from = sqlDate(req.planFrom), to = sqlDate(req.planTo);
        add(Filter::Plan, sqlf("p.ProjectStart <= ? AND p.ProjectEnd >= ?", to, from), kProjects);
        f.phaseConds.push_back({Filter::Plan, sqlf("pp.StartDate <= ? AND pp.EndDate >= ?", to, from)});
        f.partConds.push_back({Filter::Plan, sqlf("ppp.StartDate <= ? AND ppp.EndDate >= ?", to, from)});
    }
    if (req.type != -1) add(Filter::Type, sqlf("p.ProjectType = ?", req.type), kProjects);
    if (req.costType != -1) add(Filter::CostType, sqlf("p.CostType = ?", req.costType), kProjects);
    if (req.status != -1) {
        add(Filter::Status, sqlf("p.State = ?", req.status), kProjects);
        f.phaseConds.push_back({Filter::Status, sqlf("pp.State = ?", req.status)});
        f.partConds.push_back({Filter::Status, sqlf("ppp.State = ?", req.status)});
    }
    if (req.project != -1) add(Filter::Project, sqlf("p.ProjectID = ?", req.project), kProjects);
    if (req.customer != -1) add(Filter::Customer, sqlf("p.CustomerID = ?", req.customer), kProjects);
    if (req.leader != "-1") add(Filter::Leader, sqlf("p.ProjectLeader_UserName = ?", req.leader), kProjects);
    if (req.phase != -1) add(Filter::Phase, sqlf("pp.PhaseID = ?", req.phase), kPhases);
    if (req.part != -1) add(Filter::Part, sqlf("ppp.PartID = ?", req.part), kParts);
    if (req.baseHdr != -1) add(Filter::BaseHdr, sqlf("bh.InvoiceBaseNumber = ?", req.baseHdr), kBases);
    if (req.invoiceHdr != -1) add(Filter::InvoiceHdr, sqlf("ih.InvoiceNumber = ?", req.invoiceHdr), kInvoices);
    if (req.invoice != -1) add(Filter::Invoice, sqlf("t.InvoiceStatus = ?", req.invoice), kRows);
    if (req.realTime)
        add(Filter::Real, sqlf("t.RegDate <= ? AND t.RegDate >= ?", sqlDate(req.realTo), sqlDate(req.realFrom)),
            kRows);
    if (req.activity != -1) add(Filter::Activity, sqlf("t.PhaseID = ?", req.activity), kRows);
    if (req.member != "-1") {
        // t is joined only with group 8; otherwise the memberships say it.
        if (g & kRows) {
            add(Filter::Member, sqlf("t.UserName = ?", req.member), kProjects);
        } else {
            add(Filter::Member, sqlf("mem.UserName = ? AND mem.ProjectID = p.ProjectID", req.member), kProjects);
            f.conds.back().addsMembers = true;
        }
    }
    if (g) g |= kProjects;
    return f;
}

void joinRows(Parts& parts, int g) {
    if (g & kParts)
        parts.cond("t.ProjectID = ppp.ProjectID AND t.PhaseID = ppp.PhaseID AND t.PartID = ppp.PartID");
    else if (g & kPhases)
        parts.cond("t.ProjectID = pp.ProjectID AND t.PhaseID = pp.PhaseID");
    else
        parts.cond("t.ProjectID = p.ProjectID");
}

void addGroupJoins(Parts& parts, const Filters& f, std::string_view rowTable, Filter own) {
    int g = f.groups;
    if (g & kProjects) parts.table("KX_Project p");
    if (g & kPhases) {
        parts.table("KX_Project_Phase pp");
        for (const Cond& c : f.phaseConds) parts.cond(c.sql);
        parts.cond("pp.ProjectID = p.ProjectID");
    }
    if (g & kParts) {
        parts.table("KX_Project_Phase_Part ppp");
        for (const Cond& c : f.partConds) parts.cond(c.sql);
        parts.cond("ppp.ProjectID = p.ProjectID");
        if (g & kPhases) parts.cond("ppp.PhaseID = pp.PhaseID");
    }
    if (g & kRows) {
        parts.table(rowTable);
        joinRows(parts, g);
    }
    if (g & kBases) {
        parts.table("KX_BillingBase_Header bh");
        parts.cond("bh.ProjectID = p.ProjectID");
    }
    if (g & kInvoices) {
        parts.table("KX_Billing_Header ih");
        parts.cond("ih.ProjectID = p.ProjectID");
    }
    for (const Cond& c : f.conds) {
        if (c.filter == own) continue;
        if (c.addsMembers) parts.table("KX_Project_Members mem");
        parts.cond(c.sql);
    }
}

std::string projectText(std::string_view alias) {
    std::string a(alias);
    return "TRIM( leading ' ' from TO_CHAR(" + a + "ProjectID, '999999999') ) || ' - ' || " + a + "Project_Title";
}

std::string userText(std::string_view alias) {
    std::string a(alias);
    return a + "User_LName || ', ' || " + a + "User_FName";
}

std::string numberText(std::string_view alias, std::string_view numberColumn) {
    std::string a(alias), n(numberColumn);
    return a + "NumberPrefix || TRIM(leading ' ' from TO_CHAR(" + a + n + ",'999999999'))";
}

}  // namespace browser
