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
// per-part model: each row named by its keys (PhaseID, PartID) and its price
// by them, every row one of the project's.
// The update statement, or nullopt with the faults in check.
std::optional<Sql> rowPrices(int projectId, bool parts, FormCheck& check) {
    std::vector<std::string> phases, partIds;
    getFormStringMultiple("PhaseID", phases);
    if (parts) getFormStringMultiple("PartID", partIds);
    if (parts && partIds.size() != phases.size()) check.fault("PartID", FieldState::Malformed);
    if (!check.ok()) return std::nullopt;
    Sql values;
    for (size_t i = 0; i < phases.size(); ++i) {
        std::optional<int> phase = rowKey(check, "PhaseID", phases[i]);
        std::optional<int> part = parts ? rowKey(check, "PartID", partIds[i]) : std::optional<int>(0);
        if (!phase || !part) continue;
        std::string text;
        if (getFormString(rowPriceField(*phase, *part), text, 100) == FORM_MISSING) {
            check.fault("PricePerHour", FieldState::Malformed);
            continue;
        }
        std::optional<double> price = rowPrice(check, text);
        if (!price) continue;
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
    std::vector<std::pair<std::string, std::string>> labels = {
        {"ContractPrice", getWord(21)}, {"NoOfPayments", getWord(22)}, {"PricePerHour", getWord(23)}};
    for (const PhaseInfo& phase : c.project.phases) {
        labels.push_back({rowPriceField(phase.PhaseID, 0), phase.name});
        for (const PartInfo& part : phase.parts) labels.push_back({rowPriceField(part.PhaseID, part.PartID), part.name});
    }
    return staleFormNotice(c.form, labels);
}

}  // namespace

// A price row's field: the phase's (part 0) or the part's price.
std::string rowPriceField(int phaseId, int partId) {
    std::string name = "PricePerHour#" + std::to_string(phaseId);
    if (partId > 0) name += "#" + std::to_string(partId);
    return name;
}

DbResult pricesStamp(int projectId, bool lock, RowStamp& stamp) {
    stamp.reset();
    DbResult r = dbQuery(
        sqlf("SELECT md5(COALESCE(p.ContractPrice::text, '') || '|' || COALESCE(p.NoOfPayments::text, '') || "
             "'|' || COALESCE(p.PricePerHour::text, '') || '|' || COALESCE((SELECT string_agg(h.PhaseID || "
             "':' || COALESCE(h.PricePerHour::text, ''), ',' ORDER BY h.PhaseID) FROM KX_Project_Phase h "
             "WHERE h.ProjectID = p.ProjectID), '') || '|' || COALESCE((SELECT string_agg(t.PhaseID || '_' "
             "|| t.PartID || ':' || COALESCE(t.PricePerHour::text, ''), ',' ORDER BY t.PhaseID, t.PartID) "
             "FROM KX_Project_Phase_Part t WHERE t.ProjectID = p.ProjectID), '')) FROM KX_Project p "
             "WHERE p.ProjectID = ??",
             projectId, lock ? sqlf(" FOR UPDATE OF p") : Sql()),
        [&](const DbRow& row) { stamp = row.text(1, 32); });
    if (r.failed()) return r;
    return stamp ? DbResult(DbOutcome::Done) : DbResult(DbOutcome::NoRow);
}

DbResult loadPricesForm(StampedForm& now) {
    now = StampedForm{};
    FormCheck keys;
    std::optional<int> project = keys.integer("ProjectID", 1, INT_MAX);
    std::optional<int> model = keys.integer("PriceType", kRateNone, kRateActivity);
    if (!keys.ok()) return DbOutcome::NoRow;
    DbResult r = pricesStamp(*project, false, now.stamp);
    if (!r.done()) return r;
    auto money = [](const DbRow& row, int column) { return strPrintf("%.2f", row.real(column)); };
    // The rows the page lists: phases and parts not removed.
    switch (*model) {
    case kRateNone:
        r = dbQuery(sqlf("SELECT ContractPrice, NoOfPayments FROM KX_Project WHERE ProjectID = ?", *project),
                    [&](const DbRow& row) {
                        now.base = {{"ContractPrice", money(row, 1)}, {"NoOfPayments", std::to_string(row.integer(2))}};
                    });
        break;
    case kRateProject:
        r = dbQuery(sqlf("SELECT PricePerHour FROM KX_Project WHERE ProjectID = ?", *project),
                    [&](const DbRow& row) { now.base = {{"PricePerHour", money(row, 1)}}; });
        break;
    case kRatePhase:
        r = dbQuery(sqlf("SELECT PhaseID, PricePerHour FROM KX_Project_Phase WHERE ProjectID = ? AND State > 0 "
                         "ORDER BY PhaseID",
                         *project),
                    [&](const DbRow& row) { now.base.push_back({rowPriceField(row.integer(1), 0), money(row, 2)}); });
        break;
    case kRatePart:
        r = dbQuery(sqlf("SELECT PhaseID, PartID, PricePerHour FROM KX_Project_Phase_Part WHERE ProjectID = ? "
                         "AND State > 0 ORDER BY PhaseID, PartID",
                         *project),
                    [&](const DbRow& row) {
                        now.base.push_back({rowPriceField(row.integer(1), row.integer(2)), money(row, 3)});
                    });
        break;
    default:  // per user and per activity: nothing to change here
        break;
    }
    if (r.failed()) return r;
    return DbOutcome::Done;
}

void savePrices() {
    CardState& c = card();
    FormCheck check;
    std::optional<int> project = check.integer("ProjectID", 1, INT_MAX);
    std::optional<int> priceType = check.integer("PriceType", kRateNone, kRateActivity);
    // Served through loadPricesForm: a save from an older page was merged
    // with what is stored now, and its stamp is the prices' stamp now.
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
    if (posted || saveConflicts()) {
        RowStamp now;
        if (pricesStamp(*project, true, now).failed()) {
            c.errorHtml = htmlf("?", failureText(kRefusalWord));
            return;
        }
        if (saveConflicts() || (now && *now != *posted)) {
            tx.rollback();
            c.stalePrices = true;
            c.keepInput = true;
            return;
        }
    }
    DbResult r = dbExec(*update);
    if (r.noRow()) c.errorHtml = htmlf("?", failureText(kWordNotFound));
    else if (!r.done() || tx.commit().failed()) c.errorHtml = htmlf("?", failureText(kRefusalWord));
    else noteMergedSave();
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
    // The price form carries the prices' stamp and what it shows; after a
    // fault of a field, the stamp and base the save was posted with.
    if (load && c.ProjectID > 0) {
        if (c.keepInput && !c.stalePrices) c.form = postedForm();
        else if (loadPricesForm(c.form).failed()) {
            c.form = StampedForm{};
            c.errorHtml = htmlf("?", failureText(kRefusalWord));
        }
        if (c.stalePrices && c.form.stamp) c.staleHtml = stalePriceNotice(c);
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
    std::string text;
    if (getFormString(rowPriceField(phaseId, partId), text, 100) == FORM_MISSING) return std::nullopt;
    return text;
}
