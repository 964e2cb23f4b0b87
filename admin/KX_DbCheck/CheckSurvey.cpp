// The survey at the start of a database check: the row counts of the counted
// tables and, for each costly statement of the stages, how many rows it would
// find, read by one statement whose parts run side by side in parallel
// workers. A consistent database then costs this one statement and the
// cheap statements of the stages; the costly ones run only where their part
// found rows, or once the check has changed rows that a later part counts.
#include <algorithm>

#include "DbCheck.h"

namespace dbcheck {

namespace {

constexpr int kCountBase = 1000;  // the parts' keys of the row counts

int gateKey(Gate g) { return static_cast<int>(g); }

// A part of the survey: one scan whose figures go to the gates named.
struct Part {
    std::vector<Gate> gates;
    Sql figures;  // SELECT of as many columns as gates
};

// The parts. Each reads its tables once; joins on keys are left joins so
// that a part is one pass however many figures it gives.
std::vector<Part> parts(const std::string& language) {
    std::vector<Part> p;
    // Any user, project or invoice header row that a statement of the user,
    // project or invoice stage finds.
    p.push_back({{Gate::UserRows},
                 sqlf("SELECT COUNT(*) FROM KX_Users k LEFT JOIN KX_ResultUnit r ON r.ResultUnit = k.ResultUnit LEFT "
                      "JOIN KX_UserGroups g ON g.UserGroupID = k.UserGroupID WHERE k.Active_Status IS NULL OR "
                      "k.Active_Status > 1 OR k.CostPerHour IS NULL OR k.DepartmentID IS NULL OR k.EmployeType IS NULL "
                      "OR k.EmployeNumber IS NULL OR k.PlanSavedTime IS NULL OR k.PricePerHour IS NULL OR "
                      "k.ProjectOrder IS NULL OR r.ResultUnit IS NULL OR k.TimeFormat IS NULL OR g.UserGroupID IS NULL "
                      "OR k.User_Rights IS NULL OR k.User_Role IS NULL OR k.User_Role < 1 OR k.User_Role > 3")});
    for (const char* table : {"KX_Billing_Header", "KX_BillingBase_Header"})
        p.push_back({{std::string_view(table) == "KX_Billing_Header" ? Gate::InvoiceRows : Gate::InvoiceBaseRows},
                     sqlf("SELECT COUNT(*) FROM ? t LEFT JOIN KX_PriceType pt ON pt.PriceType = t.PriceType LEFT JOIN "
                          "KX_CountryGroup cg ON cg.CountryGroup = t.CountryGroup LEFT JOIN KX_Users u ON u.UserName = "
                          "t.CreatedBy LEFT JOIN KX_Customers c ON c.CustomerID = t.CustomerID LEFT JOIN "
                          "ELQ_Languages l ON l.LanguageID = t.LanguageID LEFT JOIN KX_Project p ON p.ProjectID = "
                          "t.ProjectID WHERE t.PriceType IS NULL OR (t.PriceType <> 0 AND pt.PriceType IS NULL) OR "
                          "t.CountryGroup IS NULL OR (t.CountryGroup <> 0 AND cg.CountryGroup IS NULL) OR u.UserName "
                          "IS NULL OR c.CustomerID IS NULL OR t.ExportStatus IS NULL OR t.InvoiceStatus IS NULL OR "
                          "t.InvoiceTotal IS NULL OR t.LanguageID IS NULL OR (t.LanguageID <> ? AND l.LanguageID IS "
                          "NULL) OR t.ListFormat IS NULL OR t.OverdueInterest IS NULL OR ? OR t.ProjectID IS NULL OR "
                          "(t.ProjectID <> 0 AND p.ProjectID IS NULL) OR t.VAT IS NULL OR t.VATPercent IS NULL",
                          sqlIdent(table), language,
                          SqlIdent{std::string_view(table) == "KX_Billing_Header" ? "t.PaymentTotal IS NULL"
                                                                                  : "FALSE"})});
    // Any project row that a statement of the project stage finds.
    p.push_back({{Gate::ProjectRows},
                 sqlf("SELECT COUNT(*) FROM KX_Project p LEFT JOIN KX_Customers c ON c.CustomerID = p.CustomerID LEFT "
                      "JOIN KX_CostType ct ON ct.CostType = p.CostType LEFT JOIN KX_PriceType pt ON pt.PriceType = "
                      "p.PriceType LEFT JOIN ELQ_Languages l ON l.LanguageID = p.DescLanguage LEFT JOIN KX_Users u ON "
                      "u.UserName = p.ProjectLeader_UserName AND u.User_Role < 3 LEFT JOIN KX_ResultUnit r ON "
                      "r.ResultUnit = p.ResultUnit LEFT JOIN KX_Project_Status s ON s.StatusID = p.State LEFT JOIN "
                      "KX_Project_Type t ON t.TypeID = p.ProjectType WHERE c.CustomerID IS NULL OR p.CostPerHour IS "
                      "NULL OR p.CostType IS NULL OR (p.CostType <> 0 AND ct.CostType IS NULL) OR p.PriceType IS NULL "
                      "OR (p.PriceType <> 0 AND pt.PriceType IS NULL) OR p.DescLanguage IS NULL OR (p.DescLanguage <> "
                      "? AND l.LanguageID IS NULL) OR p.NoOfPayments IS NULL OR p.NoOfPayments = 0 OR p.PlannedCost "
                      "IS NULL OR p.PlannedPrice IS NULL OR p.PricePerHour IS NULL OR u.UserName IS NULL OR "
                      "p.ProjectGroup IS NULL OR p.ProjectGroup < 1 OR p.ProjectGroup > 2 OR p.RealCost IS NULL OR "
                      "p.RealPrice IS NULL OR r.ResultUnit IS NULL OR p.State IS NULL OR (p.State <> 2 AND s.StatusID "
                      "IS NULL) OR t.TypeID IS NULL",
                      language)});
    p.push_back({{Gate::PhaseOrphans, Gate::PhaseCostUnset, Gate::PhasePriceUnset, Gate::PhaseResponsible},
                 sqlf("SELECT COUNT(*) FILTER (WHERE p.ProjectID IS NULL OR c.PhaseID IS NULL), COUNT(*) FILTER "
                      "(WHERE x.CostPerHour IS NULL), COUNT(*) FILTER (WHERE x.PricePerHour IS NULL), COUNT(*) FILTER "
                      "(WHERE x.Responsible_UserName IS NULL OR u.UserName IS NULL) FROM KX_Project_Phase x LEFT JOIN "
                      "KX_Project p ON p.ProjectID = x.ProjectID LEFT JOIN KX_Phase c ON c.PhaseID = x.PhaseID LEFT "
                      "JOIN KX_Users u ON u.UserName = x.Responsible_UserName")});
    p.push_back({{Gate::MissingPhases}, sqlf("SELECT COUNT(*) FROM (?) m", missingPhases())});
    p.push_back({{Gate::PartOrphans, Gate::PartCostUnset, Gate::PartPriceUnset, Gate::PartResponsible},
                 sqlf("SELECT COUNT(*) FILTER (WHERE p.ProjectID IS NULL OR c.PhaseID IS NULL OR k.PartID IS NULL), "
                      "COUNT(*) FILTER (WHERE x.CostPerHour IS NULL), COUNT(*) FILTER (WHERE x.PricePerHour IS NULL), "
                      "COUNT(*) FILTER (WHERE x.Responsible_UserName IS NULL OR u.UserName IS NULL) FROM "
                      "KX_Project_Phase_Part x LEFT JOIN KX_Project p ON p.ProjectID = x.ProjectID LEFT JOIN KX_Phase "
                      "c ON c.PhaseID = x.PhaseID LEFT JOIN KX_Part k ON k.PhaseID = x.PhaseID AND k.PartID = "
                      "x.PartID LEFT JOIN KX_Users u ON u.UserName = x.Responsible_UserName")});
    p.push_back({{Gate::ExtraArticleUnset, Gate::ExtraArticleUnknown, Gate::ExtraSupplier, Gate::ExtraNumbersUnset,
                  Gate::ExtraQuantityUnset, Gate::ExtraNoProject, Gate::ExtraNoUser},
                 sqlf("SELECT COUNT(*) FILTER (WHERE x.Article IS NULL), COUNT(*) FILTER (WHERE x.ArtID IS NULL OR "
                      "(x.ArtID <> 0 AND a.ArtID IS NULL)), COUNT(*) FILTER (WHERE (x.DelivID IS NULL OR d.DelivID "
                      "IS NULL) AND a.ArtID IS NOT NULL AND a.DelivID IS DISTINCT FROM x.DelivID), COUNT(*) FILTER "
                      "(WHERE x.ExportStatus IS NULL OR x.InvoiceBaseNumber IS NULL OR x.InvoiceNumber IS NULL OR "
                      "x.InvoiceStatus IS NULL OR x.Price IS NULL), COUNT(*) FILTER (WHERE x.Quantity IS NULL OR "
                      "x.Unit IS NULL), COUNT(*) FILTER (WHERE p.ProjectID IS NULL), COUNT(*) FILTER (WHERE "
                      "u.UserName IS NULL) FROM NURV_Extra x LEFT JOIN KX_ArticlesAndServices a ON a.ArtID = x.ArtID "
                      "LEFT JOIN KX_Deliverers d ON d.DelivID = x.DelivID LEFT JOIN KX_Project p ON p.ProjectID = "
                      "x.ProjectID LEFT JOIN KX_Users u ON u.UserName = x.UserName")});
    // Parts of the structure that extras and time rows name, the time rows'
    // from KX_PartUserRows (a missing project is also a missing part).
    for (const char* keys : {"NURV_Extra", "KX_PartUserRows"})
        p.push_back({{std::string_view(keys) == "NURV_Extra" ? Gate::ExtraNoPart : Gate::TimeNoPart},
                     sqlf("SELECT COUNT(*) FROM ? k WHERE NOT EXISTS (SELECT 1 FROM KX_Project_Phase_Part s WHERE "
                          "s.ProjectID = k.ProjectID AND s.PhaseID = k.PhaseID AND s.PartID = k.PartID)",
                          sqlIdent(keys))});
    p.push_back({{Gate::TimeNoUser},
                 sqlf("SELECT COUNT(*) FROM KX_PartUserRows k LEFT JOIN KX_Users u ON u.UserName = k.UserName WHERE "
                      "u.UserName IS NULL")});
    p.push_back({{Gate::ProjectMembers},
                 sqlf("SELECT COUNT(*) FROM KX_Project_Members m LEFT JOIN KX_Users u ON u.UserName = m.UserName LEFT "
                      "JOIN KX_Project p ON p.ProjectID = m.ProjectID WHERE u.UserName IS NULL OR p.ProjectID IS "
                      "NULL")});
    p.push_back({{Gate::LeaderMembers},
                 sqlf("SELECT COUNT(*) FROM KX_Project p WHERE EXISTS (SELECT 1 FROM KX_Users u WHERE u.UserName = "
                      "p.ProjectLeader_UserName) AND NOT EXISTS (SELECT 1 FROM KX_Project_Members m WHERE m.ProjectID "
                      "= p.ProjectID AND m.UserName = p.ProjectLeader_UserName)")});
    p.push_back({{Gate::PhaseMembersNoPhase},
                 sqlf("SELECT COUNT(*) FROM KX_Project_Phase_Members m WHERE NOT EXISTS (SELECT 1 FROM "
                      "KX_Project_Phase f WHERE f.ProjectID = m.ProjectID AND f.PhaseID = m.PhaseID)")});
    p.push_back({{Gate::PhaseResponsibleMembers},
                 sqlf("SELECT COUNT(*) FROM KX_Project_Phase f WHERE EXISTS (SELECT 1 FROM KX_Users u WHERE "
                      "u.UserName = f.Responsible_UserName) AND NOT EXISTS (SELECT 1 FROM KX_Project_Phase_Members m "
                      "WHERE m.ProjectID = f.ProjectID AND m.PhaseID = f.PhaseID AND m.UserName = "
                      "f.Responsible_UserName)")});
    p.push_back({{Gate::PartMembersNoPart},
                 sqlf("SELECT COUNT(*) FROM KX_Project_Phase_Part_Members m WHERE NOT EXISTS (SELECT 1 FROM "
                      "KX_Project_Phase_Part s WHERE s.ProjectID = m.ProjectID AND s.PhaseID = m.PhaseID AND "
                      "s.PartID = m.PartID)")});
    p.push_back({{Gate::PartResponsibleMembers},
                 sqlf("SELECT COUNT(*) FROM KX_Project_Phase_Part s WHERE EXISTS (SELECT 1 FROM KX_Users u WHERE "
                      "u.UserName = s.Responsible_UserName) AND NOT EXISTS (SELECT 1 FROM "
                      "KX_Project_Phase_Part_Members m WHERE m.ProjectID = s.ProjectID AND m.PhaseID = s.PhaseID AND "
                      "m.PartID = s.PartID AND m.UserName = s.Responsible_UserName)")});
    // Memberships that the keys of time rows need, each level a part of its
    // own, and those of extras whose key no time row has: more than the
    // member stage adds (it also asks that project, phase, part and user
    // exist), never less.
    p.push_back({{Gate::RegisteredMembers},
                 sqlf("SELECT COUNT(*) FROM KX_PartUserRows w WHERE NOT EXISTS (SELECT 1 FROM "
                      "KX_Project_Phase_Part_Members m WHERE m.ProjectID = w.ProjectID AND m.PhaseID = w.PhaseID AND "
                      "m.PartID = w.PartID AND m.UserName = w.UserName)")});
    p.push_back({{Gate::RegisteredMembers},
                 sqlf("SELECT COUNT(*) FROM KX_PartUserRows w WHERE NOT EXISTS (SELECT 1 FROM "
                      "KX_Project_Phase_Members m WHERE m.ProjectID = w.ProjectID AND m.PhaseID = w.PhaseID AND "
                      "m.UserName = w.UserName)")});
    p.push_back({{Gate::RegisteredMembers},
                 sqlf("SELECT COUNT(*) FROM KX_PartUserRows w WHERE NOT EXISTS (SELECT 1 FROM KX_Project_Members m "
                      "WHERE m.ProjectID = w.ProjectID AND m.UserName = w.UserName)")});
    p.push_back({{Gate::RegisteredMembers},
                 sqlf("SELECT COUNT(*) FROM (SELECT x.ProjectID, x.PhaseID, x.PartID, x.UserName FROM NURV_Extra x "
                      "WHERE NOT EXISTS (SELECT 1 FROM KX_PartUserRows k WHERE k.ProjectID = x.ProjectID AND k.PhaseID "
                      "= x.PhaseID AND k.PartID = x.PartID AND k.UserName = x.UserName)) w LEFT JOIN "
                      "KX_Project_Phase_Part_Members s ON s.ProjectID = w.ProjectID AND s.PhaseID = w.PhaseID AND "
                      "s.PartID = w.PartID AND s.UserName = w.UserName LEFT JOIN KX_Project_Phase_Members f ON "
                      "f.ProjectID = w.ProjectID AND f.PhaseID = w.PhaseID AND f.UserName = w.UserName LEFT JOIN "
                      "KX_Project_Members m ON m.ProjectID = w.ProjectID AND m.UserName = w.UserName WHERE s.UserName "
                      "IS NULL OR f.UserName IS NULL OR m.UserName IS NULL")});
    for (const char* plans : {"SELECT ProjectID, PhaseID, PartID FROM KX_PartMinutes WHERE PlannedTime <> 0",
                              "SELECT ProjectID, PhaseID, PartID FROM KX_PlannedTime WHERE PlannedTime IS NULL OR "
                              "PlannedTime <= 0"})
        p.push_back({{Gate::PlansNoPart},
                     sqlf("SELECT COUNT(*) FROM (?) t WHERE NOT EXISTS (SELECT 1 FROM KX_Project_Phase_Part s WHERE "
                          "s.ProjectID = t.ProjectID AND s.PhaseID = t.PhaseID AND s.PartID = t.PartID)",
                          SqlIdent{plans})});
    return p;
}

// The survey's statement: rows of (key, figure).
Sql surveyQuery(const std::string& language) {
    Sql all;
    int i = 0;
    for (const CountedTable& t : kCountedTables) {
        if (!all.empty()) all.append(" UNION ALL ");
        all.append("SELECT ?, c.n FROM (?) c (n)", kCountBase + i++, countOf(t));
    }
    for (const Part& part : parts(language)) {
        Sql values;
        int column = 0;
        for (Gate g : part.gates) {
            if (!values.empty()) values.append(", ");
            values.append("(?, f.c?)", gateKey(g), ++column);
        }
        Sql columns;
        for (int c = 1; c <= column; ++c) {
            if (!columns.empty()) columns.append(", ");
            columns.append("c?", c);
        }
        all.append(" UNION ALL SELECT v.k, v.n FROM (?) f (?), LATERAL (VALUES ?) v (k, n)", part.figures, columns,
                   values);
    }
    return all;
}

}  // namespace

Sql missingPhases() {
    return sqlf("SELECT DISTINCT pp.ProjectID, pp.PhaseID FROM KX_Project_Phase_Part pp JOIN KX_Project p ON "
                "p.ProjectID = pp.ProjectID JOIN KX_Phase ph ON ph.PhaseID = pp.PhaseID WHERE NOT EXISTS (SELECT 1 "
                "FROM KX_Project_Phase x WHERE x.ProjectID = pp.ProjectID AND x.PhaseID = pp.PhaseID)");
}

void survey(CheckRun& check) {
    std::vector<int> counts(kCountedTables.size(), 0);
    std::vector<bool> countRead(kCountedTables.size(), false);
    long long gates[static_cast<int>(Gate::Count)] = {};
    bool read = false;
    {
        // The parts go to parallel workers, each part whole to one worker:
        // for this transaction only, no part is split across workers and a
        // worker costs nothing to start.
        DbTransaction tx;
        if (tx.started() &&
            dbExec(sqlf("SELECT set_config('parallel_setup_cost', '0', true), set_config('parallel_tuple_cost', '0', "
                        "true), set_config('min_parallel_table_scan_size', '1TB', true), "
                        "set_config('min_parallel_index_scan_size', '1TB', true), "
                        "set_config('max_parallel_workers_per_gather', '6', true), set_config('jit', 'off', true)"))
                .done()) {
            read = dbQuery(surveyQuery(check.language),
                             [&](const DbRow& r) {
                                 int key = r.integer(1);
                                 long long n = static_cast<long long>(r.real(2));
                                 if (key >= kCountBase && key < kCountBase + static_cast<int>(counts.size())) {
                                     counts[key - kCountBase] = static_cast<int>(n);
                                     countRead[key - kCountBase] = true;
                                 } else if (key >= 0 && key < static_cast<int>(Gate::Count)) {
                                     gates[key] += n;
                                 }
                             })
                       .done();
            read = tx.commit().done() && read;
        }
    }
    for (bool b : countRead) read = read && b;
    if (!read) {
        // The counts before as far as they can be read; the check stops.
        bool countFailed = false;
        check.countsBefore = countTables(nullptr, countFailed);
        check.failed = true;
        return;
    }
    check.countsBefore = counts;
    std::copy(std::begin(gates), std::end(gates), check.gates);
    check.surveyed = true;
}

}  // namespace dbcheck
