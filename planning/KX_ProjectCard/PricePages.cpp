// The price pages: one small page per price model, and the save of the
// prices a model keeps (a contract price with its payments, one hourly price
// for the project, or hourly prices per phase or per part). The models price
// per user and per activity only show their page. Every posted value is
// read first; on any fault nothing is stored.
#include <algorithm>
#include <climits>
#include <cstdlib>

#include "FormFaults.h"
#include "FormRead.h"
#include "ProjectCard.h"

namespace {

const char* const kPriceTemplates[] = {"Price_Contract.htm", "Price_Project.htm", "Price_Phase.htm",
                                       "Price_Part.htm",     "Price_User.htm",    "Price_Activity.htm"};

// Prices are amounts of money: not negative, at most two decimals.
constexpr double kHighestPrice = 999999999.99;
constexpr int kHighestPayments = 999;

const FieldLabels kPriceLabels = {{"ProjectID", 40008},    {"PriceType", 15},     {"ContractPrice", 21},
                                  {"NoOfPayments", 22},    {"PricePerHour", 23},  {"PhaseID", 40009},
                                  {"PartID", 40010}};

// A price of a row list, checked as the single field is.
std::optional<double> rowPrice(FormCheck& check, const std::string& text) {
    double v = 0;
    FieldState s = parseDecimal(text, 0, kHighestPrice, 2, v);
    if (s == FieldState::Good) return v;
    check.fault("PricePerHour", s);
    return std::nullopt;
}

std::optional<int> rowKey(FormCheck& check, const char* field, const std::string& text) {
    long long v = 0;
    FieldState s = parseWhole(text, 1, INT_MAX, v);
    if (s == FieldState::Good) return static_cast<int>(v);
    check.fault(field, s == FieldState::Absent ? FieldState::Malformed : s);
    return std::nullopt;
}

// The hourly prices of each posted row of the per-phase (parts false) or
// per-part model: one price to each row, every row one of the project's.
// The update statement, or nullopt with the faults in check.
std::optional<Sql> rowPrices(int projectId, bool parts, FormCheck& check) {
    std::vector<std::string> phases, partIds, prices;
    getFormStringMultiple("PhaseID", phases);
    getFormStringMultiple("PricePerHour", prices);
    if (parts) getFormStringMultiple("PartID", partIds);
    if (prices.size() != phases.size()) check.fault("PricePerHour", FieldState::Malformed);
    if (parts && partIds.size() != phases.size()) check.fault("PartID", FieldState::Malformed);
    if (!check.ok()) return std::nullopt;
    Sql values;
    for (size_t i = 0; i < phases.size(); ++i) {
        std::optional<int> phase = rowKey(check, "PhaseID", phases[i]);
        std::optional<int> part = parts ? rowKey(check, "PartID", partIds[i]) : std::optional<int>(0);
        std::optional<double> price = rowPrice(check, prices[i]);
        if (!phase || !part || !price) continue;
        if (!values.empty()) values.append(", ");
        values.append("(?, ?, ?)", *phase, *part, *price);
    }
    if (!check.ok() || phases.empty()) return std::nullopt;
    int found = 0;
    Sql count = parts ? sqlf("SELECT COUNT(*) FROM KX_Project_Phase_Part t, (VALUES ?) AS v(phase, part, price) WHERE "
                             "t.ProjectID = ? AND t.PhaseID = v.phase AND t.PartID = v.part",
                             values, projectId)
                      : sqlf("SELECT COUNT(*) FROM KX_Project_Phase t, (VALUES ?) AS v(phase, part, price) WHERE "
                             "t.ProjectID = ? AND t.PhaseID = v.phase",
                             values, projectId);
    if (!dbQueryInt(count, found).done() || found != static_cast<int>(phases.size())) {
        check.fault(parts ? "PartID" : "PhaseID", FieldState::OutOfRange);
        return std::nullopt;
    }
    if (parts)
        return sqlf("UPDATE KX_Project_Phase_Part SET PricePerHour = v.price FROM (VALUES ?) AS v(phase, part, price) "
                    "WHERE ProjectID = ? AND PhaseID = v.phase AND PartID = v.part",
                    values, projectId);
    return sqlf("UPDATE KX_Project_Phase SET PricePerHour = v.price FROM (VALUES ?) AS v(phase, part, price) "
                "WHERE ProjectID = ? AND PhaseID = v.phase",
                values, projectId);
}


// After a stale save: the prices stored now beside those typed.
Html stalePriceNotice(const CardState& c) {
    StaleRow row;
    row.current = c.headStamp;
    auto typed = [](const char* field) {
        std::string v;
        getFormString(field, v, 100);
        return v;
    };
    auto money = [](double v) { return strPrintf("%.2f", v); };
    const ProjectInfo& p = c.project;
    if (c.priceType == kRateNone) {
        row.fields.push_back({getWord(21), money(p.ContractPrice), typed("ContractPrice")});
        row.fields.push_back({getWord(22), std::to_string(p.NoOfPayments), typed("NoOfPayments")});
    } else if (c.priceType == kRateProject) {
        row.fields.push_back({getWord(23), money(p.PricePerHour), typed("PricePerHour")});
    } else {
        for (const PhaseInfo& phase : p.phases) {
            if (c.priceType == kRatePhase)
                row.fields.push_back({phase.name, money(phase.PricePerHour), typedRowPrice(phase.PhaseID, 0).value_or("")});
            else
                for (const PartInfo& part : phase.parts)
                    row.fields.push_back(
                        {part.name, money(part.PricePerHour), typedRowPrice(part.PhaseID, part.PartID).value_or("")});
        }
    }
    return staleNotice(row);
}

}  // namespace

RowStamp pricesStamp(int projectId, bool lock) {
    RowStamp stamp;
    if (dbQuery(sqlf("SELECT md5(COALESCE(p.ContractPrice::text, '') || '|' || COALESCE(p.NoOfPayments::text, '') || "
                     "'|' || COALESCE(p.PricePerHour::text, '') || '|' || COALESCE((SELECT string_agg(h.PhaseID || "
                     "':' || COALESCE(h.PricePerHour::text, ''), ',' ORDER BY h.PhaseID) FROM KX_Project_Phase h "
                     "WHERE h.ProjectID = p.ProjectID), '') || '|' || COALESCE((SELECT string_agg(t.PhaseID || '_' "
                     "|| t.PartID || ':' || COALESCE(t.PricePerHour::text, ''), ',' ORDER BY t.PhaseID, t.PartID) "
                     "FROM KX_Project_Phase_Part t WHERE t.ProjectID = p.ProjectID), '')) FROM KX_Project p "
                     "WHERE p.ProjectID = ??",
                     projectId, lock ? sqlf(" FOR UPDATE OF p") : Sql()),
                [&](const DbRow& r) { stamp = r.text(1, 32); })
            .failed())
        return RowStamp();
    return stamp;
}

void savePrices() {
    CardState& c = card();
    FormCheck check;
    std::optional<int> project = check.integer("ProjectID", 1, INT_MAX);
    std::optional<int> priceType = check.integer("PriceType", kRateNone, kRateActivity);
    RowStamp posted = readRowStamp(check);
    std::optional<Sql> update;
    if (check.ok()) {
        switch (*priceType) {
        case kRateNone: {
            std::optional<double> contract = check.decimal("ContractPrice", 0, kHighestPrice, Need::Required, 2);
            std::optional<int> payments = check.integer("NoOfPayments", 1, kHighestPayments);
            if (check.ok())
                update = sqlf("UPDATE KX_Project SET ContractPrice = ?, NoOfPayments = ? WHERE ProjectID = ?",
                              *contract, *payments, *project);
            break;
        }
        case kRateProject: {
            std::optional<double> price = check.decimal("PricePerHour", 0, kHighestPrice, Need::Required, 2);
            if (check.ok())
                update = sqlf("UPDATE KX_Project SET PricePerHour = ? WHERE ProjectID = ?", *price, *project);
            break;
        }
        case kRatePhase:
        case kRatePart:
            update = rowPrices(*project, *priceType == kRatePart, check);
            break;
        default:  // per user and per activity: kept elsewhere
            break;
        }
    }
    if (!check.ok()) {
        c.errorHtml = htmlf("?", formFaultText(check, kRefusalWord, kPriceLabels));
        c.keepInput = true;
        return;
    }
    if (!update) return;
    // The prices the page showed must still be stored: a page loaded before
    // another save would undo it.
    DbTransaction tx;
    if (!tx.started()) {
        c.errorHtml = htmlf("?", failureText(kRefusalWord));
        return;
    }
    if (posted) {
        RowStamp now = pricesStamp(*project, true);
        if (now && *now != *posted) {
            tx.rollback();
            c.stalePrices = true;
            c.keepInput = true;
            return;
        }
    }
    DbResult r = dbExec(*update);
    if (r.noRow()) c.errorHtml = htmlf("?", failureText(kWordNotFound));
    else if (!r.done() || tx.commit().failed()) c.errorHtml = htmlf("?", failureText(kRefusalWord));
}

void showPricePage(bool load) {
    CardState& c = card();
    getFormString("PriceName", c.priceName, 250);
    // A refused request's page is empty.
    if (load && c.ProjectID > 0) {  // the loaders read every project for an id of 0 or less
        std::vector<ProjectInfo> list;
        std::vector<PhaseInfo> phases;
        std::vector<PartInfo> parts;
        // Removed phases and parts (State 0) are no longer priced.
        const LevelQuery level{.projectId = c.ProjectID, .stateCode = kStateNotInactive};
        if (getProjectInfo({.projectId = c.ProjectID}, list).failed() || getPhaseInfo(level, phases).failed() ||
            (c.priceType == kRatePart && getPartInfo(level, parts).failed())) {
            c.errorHtml = htmlf("?", failureText(kRefusalWord));
            list.clear();
            phases.clear();
            parts.clear();
        }
        if (!list.empty()) c.project = std::move(list.front());
        c.project.phases = std::move(phases);
        if (c.priceType == kRatePart) {
            // All parts of the project at once, handed to their phases.
            for (PartInfo& part : parts)
                for (PhaseInfo& phase : c.project.phases)
                    if (phase.PhaseID == part.PhaseID) {
                        phase.parts.push_back(std::move(part));
                        break;
                    }
        }
    }
    // The price form carries the prices' stamp.
    if (load && c.ProjectID > 0) {
        c.headStamp = pricesStamp(c.ProjectID, false);
        if (c.stalePrices) c.errorHtml = stalePriceNotice(c);
    }
    if (c.priceType >= kRateNone && c.priceType <= kRateActivity) {
        fillCardTemplate(kPriceTemplates[c.priceType]);
    } else if (!c.errorHtml.empty()) {
        // No page of its own: a refused save of an unknown model still
        // answers a whole page with the error.
        outHtml(htmlf("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\">"
                      "<link rel=\"stylesheet\" type=\"text/css\" href=\"../OVS_StyleSheet.css\"></head>"
                      "<body class=\"main\">\n<p class=\"error\">?</p>\n</body></html>\n",
                      c.errorHtml));
    }
}

std::optional<std::string> typedRowPrice(int phaseId, int partId) {
    std::vector<std::string> phases, parts, prices;
    getFormStringMultiple("PhaseID", phases);
    getFormStringMultiple("PartID", parts);
    getFormStringMultiple("PricePerHour", prices);
    for (size_t i = 0; i < phases.size() && i < prices.size(); ++i)
        if (phases[i] == std::to_string(phaseId) &&
            (partId == 0 || (i < parts.size() && parts[i] == std::to_string(partId))))
            return prices[i];
    return std::nullopt;
}
