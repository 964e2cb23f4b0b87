// KX_CostEstimate: the economy of one project under a cost type and a price
// type chosen on the page (at first, opened from the menu, the project's
// own): time, cost, price, invoice bases and invoices, and a list of phases,
// parts or members as the price type calls for. Read only; for
// administrators and the project's leader.
#include <climits>
#include <map>
#include <string>
#include <vector>

#include "Actions.h"
#include "Cgi.h"
#include "Dates.h"
#include "Db.h"
#include "FormFaults.h"
#include "KX_GlobalPrint.h"
#include "Loaders.h"
#include "Output.h"
#include "Program.h"
#include "Rights.h"
#include "Session.h"
#include "Template.h"
#include "Words.h"

namespace {

struct EstimateRequest {
    int ProjectID = 0, CostType = 0, PriceType = 0;
    std::string CostName, PriceName;
    ProjectInfo project;
};

// A loader kind of a requested type: the rate sources 0 to 5, else none.
RateKind rateKind(int type) { return type >= kRateNone && type <= kRateActivity ? static_cast<RateKind>(type) : kRateNone; }

// The name of a cost or price type in the user's language ("" when none);
// false when it could not be read.
bool typeName(const char* table, const char* key, int type, std::string& name) {
    name.clear();
    return !dbQuery(sqlf("SELECT ? FROM ? WHERE ? = ?", languageColumn(), sqlIdent(table), sqlIdent(key), type),
                    [&](const DbRow& r) { name = r.text(1, 259); })
                .failed();
}

// A contract price spread over the planned minutes.
void deriveContractPrice(ProjectInfo& p) {
    if (p.PlannedTime <= 0) return;
    p.PlannedPrice = p.ContractPrice;
    p.PricePerHour = p.ContractPrice * 60 / p.PlannedTime;
    p.RegPrice = p.RegTime * p.PricePerHour / 60;
    p.DebPrice = p.DebTime * p.PricePerHour / 60;
}

// The time, cost and price markers a page and a row share.
void addSumMarkers(MarkerTable& m, const TreeSums& s) {
    int format = sessionUser().TimeFormat;
    m.push_back({"RealTime", [&s, format](std::string_view) { printTimeValue(s.RegTime, format); }});
    m.push_back({"DebitTime", [&s, format](std::string_view) { printTimeValue(s.DebTime, format); }});
    m.push_back({"PlannedTime", [&s, format](std::string_view) { printTimeValue(s.PlannedTime, format); }});
    m.push_back({"RemainingTime",
                 [&s, format](std::string_view) { printTimeValue(s.PlannedTime - s.RegTime, format); }});
    m.push_back({"RealCost", [&s](std::string_view) { printGroupedNumber(s.RegCost); }});
    m.push_back({"DebitCost", [&s](std::string_view) { printGroupedNumber(s.DebCost); }});
    m.push_back({"PlannedCost", [&s](std::string_view) { printGroupedNumber(s.PlannedCost); }});
    m.push_back({"RemainingCost", [&s](std::string_view) { printGroupedNumber(s.PlannedCost - s.RegCost); }});
    m.push_back({"RealPrice", [&s](std::string_view) { printGroupedNumber(s.RegPrice); }});
    m.push_back({"DebitPrice", [&s](std::string_view) { printGroupedNumber(s.DebPrice); }});
    m.push_back({"PlannedPrice", [&s](std::string_view) { printGroupedNumber(s.PlannedPrice); }});
    m.push_back({"RemainingPrice", [&s](std::string_view) { printGroupedNumber(s.PlannedPrice - s.RegPrice); }});
}

// One row of the list.
struct CalcRow {
    const TreeSums* sums;
    std::string name;
    std::string start, end;
};

// lineNo (1, 2, 1, ...) stripes the rows; rowNo numbers them over the whole
// list, also across the phase headings of a list per part.
void printRow(const std::string& rowTemplate, const CalcRow& row, int lineNo, int rowNo) {
    MarkerTable m;
    m.push_back({"LineNo", [lineNo](std::string_view) { outPrintf("%d", lineNo); }});
    m.push_back({"RowNo", [rowNo](std::string_view) { outPrintf("%d", rowNo); }});
    m.push_back({"Name", [&row](std::string_view) { printHtml(row.name); }});
    m.push_back({"CostPerHour", [&row](std::string_view) { outPrintf("%.2f", row.sums->CostPerHour); }});
    m.push_back({"PricePerHour", [&row](std::string_view) { outPrintf("%.2f", row.sums->PricePerHour); }});
    m.push_back({"StartDate", [&row](std::string_view) { outHtml(htmlf("?", row.start)); }});
    m.push_back({"EndDate", [&row](std::string_view) { outHtml(htmlf("?", row.end)); }});
    addSumMarkers(m, *row.sums);
    fillTemplateText(rowTemplate, m);
}

void printCalcList(const EstimateRequest& req) {
    int type = req.PriceType;
    if (type != kRatePhase && type != kRatePart && type != kRateUser) return;
    std::string rowTemplate;
    if (!loadTemplate("KX_CostEstimate_ex.htm", rowTemplate)) return;
    RateKind costKind = rateKind(req.CostType);
    int rowNo = 0;
    if (type == kRatePhase) {
        std::vector<PhaseInfo> phases;
        if (getPhaseInfo({.projectId = req.ProjectID, .withTime = true, .costKind = costKind, .priceKind = kRatePhase},
                         phases)
                .failed())
            return printReadFailure();
        int line = 0;
        for (const PhaseInfo& ph : phases)
            printRow(rowTemplate, {&ph, ph.name, tmDateText(ph.StartDate), tmDateText(ph.EndDate)}, line++ % 2 + 1,
                     ++rowNo);
    } else if (type == kRatePart) {
        // The parts of every phase come in one call, grouped here by phase.
        std::vector<PhaseInfo> phases;
        std::vector<PartInfo> parts;
        if (getPhaseInfo({.projectId = req.ProjectID}, phases).failed() ||
            getPartInfo({.projectId = req.ProjectID, .withTime = true, .costKind = costKind, .priceKind = kRatePart},
                        parts)
                .failed())
            return printReadFailure();
        std::map<int, std::vector<const PartInfo*>> byPhase;
        for (const PartInfo& pa : parts) byPhase[pa.PhaseID].push_back(&pa);
        for (const PhaseInfo& ph : phases) {
            outWrite("<tr><td class=\"listLabel\" colspan=8><b>");
            printHtml(ph.name);
            outWrite("</td></tr>\n");
            int line = 0;
            for (const PartInfo* pa : byPhase[ph.PhaseID])
                printRow(rowTemplate, {pa, pa->name, tmDateText(pa->StartDate), tmDateText(pa->EndDate)},
                         line++ % 2 + 1, ++rowNo);
        }
    } else {
        std::vector<MemberInfo> members;
        if (getMemberInfo({.projectId = req.ProjectID, .withTime = true, .costKind = costKind, .priceKind = kRateUser},
                          members)
                .failed())
            return printReadFailure();
        int line = 0;
        // The member loader reads no dates for a project's members.
        for (const MemberInfo& me : members)
            printRow(rowTemplate, {&me, me.User_LName + ", " + me.User_FName, "", ""}, line++ % 2 + 1, ++rowNo);
    }
}

void printLabel(const EstimateRequest& req, std::string_view arg) {
    if (arg == "1") {
        switch (req.PriceType) {
            case kRatePhase: printWord(40009); break;
            case kRatePart: printWord(40010); break;
            case kRateUser: printWord(1); break;
            default: printWord(40008); break;
        }
        return;
    }
    printWord(req.PriceType == kRateNone && req.CostType != kRateNone ? 10 : 9);
}

void printEstimatePage(const EstimateRequest& req) {
    const ProjectInfo& p = req.project;
    MarkerTable m;
    m.push_back({"CostName", [&req](std::string_view) { printHtml(req.CostName); }});
    m.push_back({"PriceName", [&req](std::string_view) { printHtml(req.PriceName); }});
    m.push_back({"ProjectID", [&req](std::string_view) { outPrintf("%d", req.ProjectID); }});
    m.push_back({"CostType", [&req](std::string_view) { outPrintf("%d", req.CostType); }});
    m.push_back({"PriceType", [&req](std::string_view) { outPrintf("%d", req.PriceType); }});
    // The choice of models on the page itself.
    m.push_back({"CostTypeOptions", [&req](std::string_view) { printCostTypeOptions(req.CostType, 50); }});
    m.push_back({"PriceTypeOptions", [&req](std::string_view) { printPriceTypeOptions(req.PriceType, 50); }});
    m.push_back({"ProjectTitle", [&p](std::string_view) { printHtml(p.Project_Title); }});
    m.push_back({"Leader", [&p](std::string_view) { printHtml(p.User_FName + " " + p.User_LName); }});
    m.push_back({"CostPerHour", [&req, &p](std::string_view) {
                     if (req.CostType == kRateNone || req.CostType == kRateProject) outPrintf("%.2f", p.CostPerHour);
                 }});
    m.push_back({"PricePerHour", [&req, &p](std::string_view) {
                     if (req.PriceType == kRateNone || req.PriceType == kRateProject) outPrintf("%.2f", p.PricePerHour);
                 }});
    m.push_back({"StartDate", [&p](std::string_view) { printDate(p.ProjectStart); }});
    m.push_back({"EndDate", [&p](std::string_view) { printDate(p.ProjectEnd); }});
    addSumMarkers(m, p);
    m.push_back({"BaseOpen", [&p](std::string_view) { printGroupedNumber(p.BaseStatus1); }});
    m.push_back({"BaseClosed", [&p](std::string_view) { printGroupedNumber(p.BaseStatus2); }});
    m.push_back({"BaseTotal", [&p](std::string_view) { printGroupedNumber(p.BaseStatus1 + p.BaseStatus2); }});
    m.push_back({"InvoiceOpen", [&p](std::string_view) { printGroupedNumber(p.InvoicesOpen); }});
    m.push_back({"InvoiceClosed", [&p](std::string_view) { printGroupedNumber(p.InvoicesBooked); }});
    m.push_back({"InvoiceTotal",
                 [&p](std::string_view) { printGroupedNumber(p.InvoicesOpen + p.InvoicesBooked); }});
    m.push_back({"Label", [&req](std::string_view arg) { printLabel(req, arg); }});
    m.push_back({"CalcList", [&req](std::string_view) { printCalcList(req); }});
    fillTemplate("KX_CostEstimate.htm", m);
}

// A request whose project or models cannot be read: a whole page naming
// the field.
void printFaultPage(const FormCheck& check) {
    outWrite("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\">"
             "<link rel=\"stylesheet\" type=\"text/css\" href=\"../OVS_StyleSheet.css\"></head>"
             "<body class=\"main\">\n");
    printFormFaults(check, kRefusalWord, {{"ProjectID", 3}, {"CostType", 7}, {"PriceType", 8}});
    outWrite("</body></html>\n");
}

// The project and the models as sent.
struct EstimateFields {
    std::optional<int> project;
    std::optional<long long> costType, priceType;
};

// The project and the models are read strictly; a model left out is 0.
EstimateFields readFields(FormCheck& check) {
    EstimateFields f;
    f.project = check.integer("ProjectID", 1, INT_MAX);
    f.costType = check.keyNumber("CostType", sqlIdent("KX_CostType"), sqlIdent("CostType"), Need::Optional);
    f.priceType = check.keyNumber("PriceType", sqlIdent("KX_PriceType"), sqlIdent("PriceType"), Need::Optional);
    return f;
}

// A refused request: the page that names a field that cannot be read, else
// the refusal.
int printRefusedPage() {
    FormCheck check;
    readFields(check);
    if (!check.ok()) printFaultPage(check);
    else printRefusalDocument();
    return 0;
}

int costEstimateRequest() {
    EstimateRequest req;
    FormCheck check;
    const EstimateFields fields = readFields(check);
    if (!check.ok()) {
        printFaultPage(check);
        return 0;
    }
    req.ProjectID = *fields.project;
    const std::optional<long long>& costType = fields.costType;
    const std::optional<long long>& priceType = fields.priceType;

    // A model the request leaves out (the menu sends none) is the project's own.
    int ownCost = 0, ownPrice = 0;
    bool read = true;
    if (!costType || !priceType)
        read = !dbQuery(sqlf("SELECT COALESCE(CostType, 0), COALESCE(PriceType, 0) FROM KX_Project WHERE "
                             "ProjectID = ?",
                             req.ProjectID),
                        [&](const DbRow& r) {
                            ownCost = r.integer(1);
                            ownPrice = r.integer(2);
                        })
                    .failed();
    req.CostType = costType ? static_cast<int>(*costType) : ownCost;
    req.PriceType = priceType ? static_cast<int>(*priceType) : ownPrice;
    // The heading names the models shown: their names in the register, else
    // as the page sent them.
    read = read && typeName("KX_CostType", "CostType", req.CostType, req.CostName) &&
           typeName("KX_PriceType", "PriceType", req.PriceType, req.PriceName);
    if (!read) {
        printRefusalDocument();
        return 0;
    }
    if (req.CostName.empty()) getFormString("CostName", req.CostName, 261);
    if (req.PriceName.empty()) getFormString("PriceName", req.PriceName, 261);
    std::vector<ProjectInfo> found;
    if (getProjectInfo({.projectId = req.ProjectID, .withTime = true, .costKind = rateKind(req.CostType),
                        .priceKind = rateKind(req.PriceType), .withInvoices = true},
                       found)
            .failed()) {
        printRefusalDocument();
        return 0;
    }
    if (found.empty() || req.ProjectID <= 0) {
        fillTemplate("wrong.htm", {});
        return 0;
    }
    req.project = std::move(found.front());
    if (req.PriceType == kRateNone) deriveContractPrice(req.project);
    printEstimatePage(req);
    return 0;
}

// The page only reads, for administrators and the project's leader (an
// unknown project passes for an administrator only).
const ActionTable kActions{"", {{"", Access::Read, Who::ProjectLeader, costEstimateRequest}}, Refusal{printRefusedPage}};

}  // namespace

int main(int argc, char** argv) {
    RequestOptions options;
    static const RequestOptions kOptions = options;
    return runCgi(argc, argv, [] { return runActions("KX_CostEstimate", kActions, kOptions); });
}
