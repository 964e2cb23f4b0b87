// The price pages: one small page per price model, and the save of the
// prices a model keeps (a contract price with its payments, one hourly price
// for the project, or hourly prices per phase or per part). The models price
// per user and per activity only show their page.
#include <algorithm>
#include <cstdlib>

#include "ProjectCard.h"

namespace {

const char* const kPriceTemplates[] = {"Price_Contract.htm", "Price_Project.htm", "Price_Phase.htm",
                                       "Price_Part.htm",     "Price_User.htm",    "Price_Activity.htm"};

// A posted price: a decimal number, 0 when the text is none.
double priceValue(const std::string& text) {
    const char* start = text.c_str();
    char* end = nullptr;
    double v = std::strtod(start, &end);
    return end == start ? 0 : v;
}

int rowId(const std::string& text) { return std::atoi(text.c_str()); }

// Sets the hourly price of each posted row of the per-phase (parts false)
// or per-part model with one statement.
void saveRowPrices(int projectId, bool parts) {
    std::vector<std::string> phases, partIds, prices;
    getFormStringMultiple("PhaseID", phases);
    getFormStringMultiple("PricePerHour", prices);
    size_t rows = std::min(phases.size(), prices.size());
    if (parts) {
        getFormStringMultiple("PartID", partIds);
        rows = std::min(rows, partIds.size());
    }
    if (rows == 0) return;
    Sql values;
    for (size_t i = 0; i < rows; ++i) {
        if (i > 0) values.append(", ");
        values.append("(?, ?, ?)", rowId(phases[i]), parts ? rowId(partIds[i]) : 0, priceValue(prices[i]));
    }
    if (parts)
        dbExec(sqlf("UPDATE KX_Project_Phase_Part SET PricePerHour = v.price FROM (VALUES ?) AS v(phase, part, price) "
                    "WHERE ProjectID = ? AND PhaseID = v.phase AND PartID = v.part",
                    values, projectId));
    else
        dbExec(sqlf("UPDATE KX_Project_Phase SET PricePerHour = v.price FROM (VALUES ?) AS v(phase, part, price) "
                    "WHERE ProjectID = ? AND PhaseID = v.phase",
                    values, projectId));
}

}  // namespace

void savePrices() {
    CardState& c = card();
    if (!isProjectLeaderOrAdmin(c.ProjectID)) {
        c.errorHtml = htmlQuote(failureText(kRefusalWord));
        return;
    }
    int priceType = 0;
    getFormInteger("PriceType", priceType, 0);
    switch (priceType) {
    case 0: {
        int payments = 1;
        double contract = 0;
        getFormInteger("NoOfPayments", payments, 1);
        getFormDouble("ContractPrice", contract, 0);
        dbExec(sqlf("UPDATE KX_Project SET ContractPrice = ?, NoOfPayments = ? WHERE ProjectID = ?", contract,
                    payments, c.ProjectID));
        break;
    }
    case 1: {
        double price = 0;
        getFormDouble("PricePerHour", price, 0);
        dbExec(sqlf("UPDATE KX_Project SET PricePerHour = ? WHERE ProjectID = ?", price, c.ProjectID));
        break;
    }
    case 2:
        saveRowPrices(c.ProjectID, false);
        break;
    case 3:
        saveRowPrices(c.ProjectID, true);
        break;
    default:
        break;
    }
}

bool mayReadPrices(int projectId) { return canLeadProjects() || isProjectLeaderOrAdmin(projectId); }

void showPricePage() {
    CardState& c = card();
    getFormInteger("PriceType", c.priceType, 0);
    getFormString("PriceName", c.priceName, 250);
    // Prices, payments and rates are shown only to those who may see them:
    // the page is shown empty with the refusal to anyone else.
    if (c.ProjectID > 0 && !mayReadPrices(c.ProjectID)) {
        c.errorHtml = htmlQuote(failureText(kRefusalWord));
    } else if (c.ProjectID > 0) {  // the loaders read every project for an id of 0 or less
        std::vector<ProjectInfo> list =
            getProjectInfo(c.ProjectID, 0, 0, 0, 0, "", 0, "", 0, false, 0, 0, false, "", "");
        if (!list.empty()) c.project = std::move(list.front());
        // Removed phases and parts (State 0) are no longer priced.
        c.project.phases = getPhaseInfo(c.ProjectID, 0, 2, 0, false, 0, 0, "", "");
        if (c.priceType == 3) {
            // All parts of the project at once, handed to their phases.
            for (PartInfo& part : getPartInfo(c.ProjectID, 0, 0, 2, 0, false, 0, 0, "", ""))
                for (PhaseInfo& phase : c.project.phases)
                    if (phase.PhaseID == part.PhaseID) {
                        phase.parts.push_back(std::move(part));
                        break;
                    }
        }
    }
    if (c.priceType >= 0 && c.priceType <= 5) fillCardTemplate(kPriceTemplates[c.priceType]);
}
