// KX_Quotation: the offer page of a project (title, description, leader,
// members, dates, planned time, phases and parts with their descriptions),
// or with Calculation the offer calculation file in the export folder and a
// page that links to it. For administrators and the project's leader; it
// writes nothing to the database.
#include <climits>
#include <ctime>
#include <functional>
#include <map>
#include <utility>

#include "Actions.h"
#include "Cgi.h"
#include "Config.h"
#include "Dates.h"
#include "Db.h"
#include "ExportDecimals.h"
#include "FormFaults.h"
#include "Html.h"
#include "Output.h"
#include "Program.h"
#include "Quotation.h"
#include "ReportFile.h"
#include "Rights.h"
#include "Session.h"
#include "Template.h"

namespace {

struct OfferRequest {
    int ProjectID = 0;
    std::string Calculation;
    ProjectInfo project;
    std::string phaseTemplate, partTemplate;
};

// A user's text for the page: quoted, each line feed as "<br>".
void printLines(std::string_view text) {
    std::string plain;
    for (char c : text)
        if (c != '\r') plain += c;
    outHtml(htmlLines(plain));
}

void printHours(int minutes) { printTimeValue(minutes, 0); }

enum class Loaded { Done, NotFound, Failed };

// The project with its members, phases and parts, and every description:
// a fixed number of statements whatever the size of the project.
Loaded loadOffer(OfferRequest& req) {
    std::vector<ProjectInfo> found;
    if (getProjectInfo({.projectId = req.ProjectID, .withTime = true}, found).failed()) return Loaded::Failed;
    if (found.empty()) return Loaded::NotFound;
    ProjectInfo& p = req.project;
    p = std::move(found.front());
    std::vector<PartInfo> parts;
    if (getProjectDescription(req.ProjectID, p.Description).failed() ||
        getMemberInfo({.projectId = req.ProjectID}, p.members).failed() ||
        getPhaseInfo({.projectId = req.ProjectID, .withTime = true}, p.phases).failed() ||
        getPartInfo({.projectId = req.ProjectID, .withTime = true}, parts).failed())
        return Loaded::Failed;

    std::map<int, std::string> phaseText;
    std::map<std::pair<int, int>, std::string> partText;
    if (dbQuery(sqlf("SELECT PhaseID, PhaseDescription FROM KX_Project_Phase WHERE ProjectID = ?", req.ProjectID),
                [&](const DbRow& r) { phaseText[r.integer(1)] = r.text(2, 1000000); })
            .failed() ||
        dbQuery(sqlf("SELECT PhaseID, PartID, PartDescription FROM KX_Project_Phase_Part WHERE ProjectID = ?",
                     req.ProjectID),
                [&](const DbRow& r) { partText[{r.integer(1), r.integer(2)}] = r.text(3, 1000000); })
            .failed())
        return Loaded::Failed;

    std::map<int, PhaseInfo*> byId;
    for (PhaseInfo& ph : p.phases) {
        ph.Description = phaseText[ph.PhaseID];
        byId[ph.PhaseID] = &ph;
    }
    for (PartInfo& pa : parts) {
        auto it = byId.find(pa.PhaseID);
        if (it == byId.end()) continue;
        pa.Description = partText[{pa.PhaseID, pa.PartID}];
        it->second->parts.push_back(std::move(pa));
    }
    return Loaded::Done;
}

void printPart(const OfferRequest& req, const PartInfo& part) {
    MarkerTable m;
    m.push_back({"PartName", [&part](std::string_view) {
                     outChar('\t');
                     printHtml(part.name);
                 }});
    m.push_back({"PartDescription", [&part](std::string_view) { printLines(part.Description); }});
    m.push_back({"PartStart", [&part](std::string_view) { printDate(part.StartDate); }});
    m.push_back({"PartEnd", [&part](std::string_view) { printDate(part.EndDate); }});
    m.push_back({"Part_PlannedTime", [&part](std::string_view) { printHours(part.PlannedTime); }});
    fillTemplateText(req.partTemplate, m);
}

void printPhase(const OfferRequest& req, const PhaseInfo& phase) {
    MarkerTable m;
    m.push_back({"PhaseName", [&phase](std::string_view) { printHtml(phase.name); }});
    m.push_back({"PhaseDescription", [&phase](std::string_view) { printLines(phase.Description); }});
    m.push_back({"PhaseStart", [&phase](std::string_view) { printDate(phase.StartDate); }});
    m.push_back({"PhaseEnd", [&phase](std::string_view) { printDate(phase.EndDate); }});
    m.push_back({"PlannedTime", [&phase](std::string_view) { printHours(phase.PlannedTime); }});
    m.push_back({"PartList", [&req, &phase](std::string_view) {
                     for (const PartInfo& part : phase.parts) printPart(req, part);
                 }});
    fillTemplateText(req.phaseTemplate, m);
}

void printOfferPage(OfferRequest& req, const std::string& page) {
    const ProjectInfo& p = req.project;
    // Loaded into their own buffers: a phase row is filled around its parts.
    loadTemplate("offer_phases_ex.htm", req.phaseTemplate);
    loadTemplate("offer_phases_parts_ex.htm", req.partTemplate);
    MarkerTable m;
    m.push_back({"ExcelLink", [](std::string_view) { printHtml(sessionUser().UserName); }});
    m.push_back({"ProjectID", [&req](std::string_view) { outPrintf("%d", req.ProjectID); }});
    m.push_back({"ProjectTitle", [&p](std::string_view) { printHtml(p.Project_Title); }});
    m.push_back({"ProjectDescription", [&p](std::string_view) { printLines(p.Description); }});
    m.push_back({"ProjectLeader", [&p](std::string_view) { printHtml(p.User_FName + " " + p.User_LName); }});
    m.push_back({"PlannedTime", [&p](std::string_view) { printHours(p.PlannedTime); }});
    m.push_back({"ProjectStart", [&p](std::string_view) { printDate(p.ProjectStart); }});
    m.push_back({"ProjectEnd", [&p](std::string_view) { printDate(p.ProjectEnd); }});
    m.push_back({"ProjectMembers", [&p](std::string_view) {
                     for (const MemberInfo& me : p.members) {
                         if (equalsNoCase(me.UserName, p.ProjectLeader_UserName)) continue;
                         printHtml(me.User_FName + " " + me.User_LName);
                         outWrite("<br>");
                     }
                 }});
    m.push_back({"PhaseList", [&req](std::string_view) {
                     for (const PhaseInfo& phase : req.project.phases) printPhase(req, phase);
                 }});
    m.push_back({"Random", [](std::string_view) { outPrintf("%lld", static_cast<long long>(std::time(nullptr))); }});
    fillTemplate(page, m);
}

// A whole page of the stylesheet around the error paragraph.
void printErrorDocument(const std::function<void()>& error) {
    outWrite("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\">"
             "<link rel=\"stylesheet\" type=\"text/css\" href=\"../OVS_StyleSheet.css\"></head>"
             "<body class=\"main\">\n");
    error();
    outWrite("</body></html>\n");
}

// A project that cannot be read: a whole page naming the field. False when
// the field is good.
bool printedProjectFault(std::optional<int>& project) {
    FormCheck check;
    project = check.integer("ProjectID", 1, INT_MAX);
    if (project) return false;
    printErrorDocument([&] { printFormFaults(check, kRefusalWord, {{"ProjectID", 2}}); });
    return true;
}

int quotationRequest() {
    OfferRequest req;
    std::optional<int> project;
    if (printedProjectFault(project)) return 0;
    req.ProjectID = *project;
    getFormString("Calculation", req.Calculation, 31);

    Loaded loaded = req.ProjectID > 0 ? loadOffer(req) : Loaded::NotFound;
    if (loaded == Loaded::Failed) {
        printErrorDocument([] {
            outWrite("<p class=\"error\">");
            printHtml(failureText(kRefusalWord));
            outWrite("</p>\n");
        });
        return 0;
    }
    if (loaded == Loaded::NotFound) {
        fillTemplate("wrong.htm", {});
        return 0;
    }
    if (req.Calculation.empty()) {
        printOfferPage(req, "offer.htm");
        return 0;
    }
    std::string folder;
    getProductConfig("EXCELPATH", folder);
    const UserRecord& user = sessionUser();
    const int saved =
        saveOfferCalculation(folder, user.UserName, req.project, currentWords(), decimalCommaFor(user.Language));
    if (saved == 1) {
        printFailure();
        return 0;
    }
    if (saved != 0) {
        // The offer again, without a link to a file that is not whole.
        setPageNotice(htmlf("<p class=\"error\">?</p>\n", getWord(kWordFileNotWritten)));
        printOfferPage(req, "offer.htm");
        return 0;
    }
    printOfferPage(req, "calculation.htm");
    return 0;
}

// A refused request: the field's fault when the project cannot be read,
// else the refusal.
int printRefusedPage() {
    std::optional<int> project;
    if (!printedProjectFault(project)) printRefusalDocument();
    return 0;
}

// The calculation file is the user's own export: every request reads. The
// figures are for administrators and the project's leader.
const ActionTable kActions("", {{"", Access::Read, Who::ProjectLeader, quotationRequest}}, Refusal{printRefusedPage});

}  // namespace

int main(int argc, char** argv) {
    static const RequestOptions kOptions = [] {
        RequestOptions o;
        return o;
    }();
    return runCgi(argc, argv, [] { return runActions("KX_Quotation", kActions, kOptions); });
}
