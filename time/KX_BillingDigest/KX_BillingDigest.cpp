// KX_BillingDigest: the registered time of a period per chosen project (or
// per project of chosen project types, leaders or customers), with its
// phases and parts, as a basis for invoicing; and the selection pages with
// their script data. Writes nothing.
#include <climits>
#include <map>

#include "Actions.h"
#include "FormRead.h"
#include "KX_Global.h"
#include "KX_GlobalPrint.h"

namespace {

// Word numbers handed to printWord: the first is shown when no project had time, the second in
// place of the rows when the period is bad.
constexpr unsigned kWordNoHits = 12;
constexpr unsigned kWordBadDate = 20;

// SecondSelection: what the chosen options name, and the kind of each
// option list.
enum SelectionKind : int {
    kSelectProjects = 1,
    kSelectProjectTypes = 2,
    kSelectLeaders = 3,
    kSelectCustomers = 4,
};

// Holds the parsed form for one request. printRows also adds to printed and totalMinutes, so the
// No_Hits and TotalTime markers see only what the rows have added by the time the template reaches
// them.
struct DigestRequest {
    int firstSelection = 1, secondSelection = kSelectProjects, projectId = 0;
    std::string dateFrom, dateTo, search, top;
    std::vector<std::string> toOptions;
    bool datesValid = true;
    int printed = 0;
    int totalMinutes = 0;
};

// A value of ToOptions as a key: a positive number, else 0 (skipped).
int positiveKey(const std::string& value) {
    // Anything over nine characters is refused, so the digits fit an int before atoi runs. For
    // example, "42" gives 42, while "4a", "" and "0" give 0 and are skipped.
    if (value.empty() || value.size() > 9) return 0;
    for (char c : value)
        if (c < '0' || c > '9') return 0;
    return std::atoi(value.c_str());
}

struct RowTemplates {
    std::string project, phase, part;
};

void printRows(DigestRequest& r) {
    // A bad period prints only its message, with no rows and no counts.
    if (!r.datesValid) {
        outWrite("<p class=\"error\">");
        printWord(kWordBadDate);
        outWrite("</p>\n");
        return;
    }
    RowTemplates t;
    // Without the project template nothing is printed. The phase and part templates are used even
    // if they fail to load.
    if (!loadTemplate("report_invoice_project.htm", t.project)) return;
    loadTemplate("report_invoice_phase.htm", t.phase);
    loadTemplate("report_invoice_part.htm", t.part);
    int timeFormat = sessionUser().TimeFormat;
    // Builds a marker callback that prints m minutes in the user's time format. m is captured by
    // value, so each callback keeps its own amount.
    auto minutes = [timeFormat](int m) { return [m, timeFormat](std::string_view) { printTimeValue(m, timeFormat); }; };

    // Each chosen option is queried on its own. If the same project comes back for two options, it
    // is printed and counted twice.
    for (const std::string& value : r.toOptions) {
        int key = 0;
        std::string leader;
        if (r.secondSelection == kSelectLeaders) {
            // For leaders the option value is a user name, cut to 15 characters. Any other kind
            // needs a positive numeric key.
            leader = value.substr(0, 15);
            if (leader.empty()) continue;
        } else {
            key = positiveKey(value);
            if (key == 0) continue;
        }
        // Only the field for the chosen kind gets the key, and the others stay 0. For leaders all
        // three are 0, and the leader's name with kLedProjects narrows the query.
        int projectId = r.secondSelection == kSelectProjects ? key : 0;
        int projectType = r.secondSelection == kSelectProjectTypes ? key : 0;
        int customerId = r.secondSelection == kSelectCustomers ? key : 0;
        std::vector<ProjectInfo> projects;
        std::vector<PhaseInfo> phases;
        std::vector<PartInfo> parts;
        if (getProjectInfo({.projectId = projectId, .projectType = projectType, .customerId = customerId,
                            .rightsKind = leader.empty() ? kAllProjects : kLedProjects, .userName = leader,
                            .withTime = true, .dateFrom = r.dateFrom, .dateTo = r.dateTo},
                           projects)
                .failed()) {
            // A failed read shows the failure message and moves on to the next option.
            printReadFailure();
            continue;
        }
        // Only projects with registered time in the period are kept. Their phases and parts are
        // then read in one call each.
        std::vector<int> ids;
        for (const ProjectInfo& p : projects)
            if (p.RegTime != 0) ids.push_back(p.ProjectID);
        if (ids.empty()) continue;
        const LevelQuery level{.withTime = true, .dateFrom = r.dateFrom, .dateTo = r.dateTo};
        if (getPhaseInfoOf(ids, level, phases).failed() || getPartInfoOf(ids, level, parts).failed()) {
            printReadFailure();
            continue;
        }
        // Indexes phases by project and parts by (project, phase), dropping those with zero time.
        // The pointers point into phases and parts, which are not changed after this point.
        std::multimap<int, const PhaseInfo*> phasesOf;
        for (const PhaseInfo& ph : phases)
            if (ph.RegTime != 0) phasesOf.emplace(ph.ProjectID, &ph);
        std::multimap<std::pair<int, int>, const PartInfo*> partsOf;
        for (const PartInfo& pa : parts)
            if (pa.RegTime != 0) partsOf.emplace(std::make_pair(pa.ProjectID, pa.PhaseID), &pa);

        for (const ProjectInfo& p : projects) {
            if (p.RegTime == 0) continue;
            // Every printed project adds its time to the grand total.
            ++r.printed;
            r.totalMinutes += p.RegTime;
            // The Phases marker fills the phase template once per phase of this project. Inside
            // it, Parts fills the part template once per part of that phase. Reference captures
            // are safe because fillTemplateText runs while these locals still exist.
            MarkerTable projectMarkers = {
                {"ProjectTitle", [&p](std::string_view) { printHtml(p.Project_Title); }},
                {"Customer", [&p](std::string_view) { printHtml(p.Company); }},
                {"ProjectType", [&p](std::string_view) { printHtml(p.ProjectTypeName); }},
                {"ProjectLeader",
                 [&p](std::string_view) { printHtml(p.User_FName + " " + p.User_LName); }},
                {"RealTime", minutes(p.RegTime)},
                {"Phases",
                 [&](std::string_view) {
                     auto range = phasesOf.equal_range(p.ProjectID);
                     for (auto it = range.first; it != range.second; ++it) {
                         const PhaseInfo& ph = *it->second;
                         MarkerTable phaseMarkers = {
                             {"PhaseTitle", [&ph](std::string_view) { printHtml(ph.name); }},
                             {"RealTime", minutes(ph.RegTime)},
                             {"Parts",
                              [&](std::string_view) {
                                  auto parts = partsOf.equal_range({ph.ProjectID, ph.PhaseID});
                                  for (auto pit = parts.first; pit != parts.second; ++pit) {
                                      const PartInfo& pa = *pit->second;
                                      fillTemplateText(t.part,
                                                       {{"PartTitle", [&pa](std::string_view) { printHtml(pa.name); }},
                                                        {"RealTime", minutes(pa.RegTime)}});
                                  }
                              }},
                         };
                         fillTemplateText(t.phase, phaseMarkers);
                     }
                 }},
            };
            fillTemplateText(t.project, projectMarkers);
        }
    }
}

void printOption(int& index, int kind, const std::string& text, const std::string& value) {
    // index keeps counting across all four lists, so they make up one continuous script array.
    outPrintf("optionArray[%d] = new FromOption(%d,\"", index++, kind);
    printScript(text);
    outWrite("\",\"");
    printScript(value);
    outWrite("\")\n");
}

// One list of the option data. A list cut short says so as its last entry,
// which chooses nothing, and the next list follows.
void printOptionList(const Sql& q, int kind, int& index) {
    DbResult read = dbQuery(q, [&](const DbRow& row) {
        // Column 2 is the visible text, read up to 255 characters and shortened to 30. Column 1 is
        // the value, up to 29 characters.
        std::string text = row.text(2, 255);
        truncateText(text, 30);
        printOption(index, kind, text, row.text(1, 29));
    });
    // The failure entry has an empty value. printRows skips it because positiveKey("") is 0 and an
    // empty leader is passed over.
    if (read.failed()) printOption(index, kind, failureText(kRefusalWord), "");
}

void printOptionArray(const DigestRequest& r) {
    // The option data is written only for the second selection page.
    if (r.firstSelection != 2) return;
    int index = 0;
    printOptionList(sqlf("SELECT ProjectID, Project_Title FROM KX_Project WHERE State > 0 order by Project_Title"),
                    kSelectProjects, index);
    // The language column is used both as the name column and as the sort key.
    SqlIdent language = languageColumn();
    printOptionList(sqlf("SELECT TypeID, ? FROM KX_Project_Type WHERE Active_Status = 1 ORDER BY ?", language,
                         language),
                    kSelectProjectTypes, index);
    // Leaders are users with Active_Status above 0 and User_Role below 3, ordered by full name.
    printOptionList(sqlf("SELECT UserName, User_FName || ' ' || User_LName FROM vw_ELQ_KX_Users "
                         "WHERE Active_Status > 0 AND User_Role < 3 ORDER BY 2"),
                    kSelectLeaders, index);
    printOptionList(sqlf("SELECT CustomerID, Company FROM KX_Customers ORDER BY Company"), kSelectCustomers, index);
}

// A user who may not see the report gets a page with the refusal alone.
int printRefusedPage() {
    outWrite("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\">"
             "<title>KX</title></head><body>\n");
    printRefusal();
    outWrite("</body></html>\n");
    return 0;
}

int digestPage() {
    DigestRequest r;
    FormCheck check;
    // Any other first selection shows the blank page; the project list's
    // first entry is -1.
    r.firstSelection = check.integer("FirstSelection", 0, INT_MAX, Need::Optional).value_or(1);
    r.secondSelection =
        check.integer("SecondSelection", kSelectProjects, kSelectCustomers, Need::Optional).value_or(kSelectProjects);
    // -1 is allowed here, because the project list's first entry sends it.
    r.projectId = check.integer("ProjectID", -1, INT_MAX, Need::Optional).value_or(0);
    // A number out of its range answers Bad Request, before any page is chosen.
    if (!check.ok()) return answerBadRequest();
    getFormString("Search", r.search, 20);
    getFormString("Top", r.top, 10);
    getFormStringMultiple("ToOptions", r.toOptions);
    // A period sent must be of real dates in order; a bad one is told
    // instead of the rows.
    FormCheck dates;
    // A separate FormCheck is used, so a bad period shows the error message rather than Bad
    // Request.
    FormCheck::Period period = dates.period("DateFrom", "DateTo");
    r.datesValid = dates.ok();
    r.dateFrom = period.from;
    r.dateTo = period.to;
    // A date of only spaces becomes an empty string.
    if (r.datesValid)
        for (std::string* d : {&r.dateFrom, &r.dateTo})
            if (d->find_first_not_of(' ') == std::string::npos) d->clear();

    // Sample traces: Search present with ProjectID -1 gives the second selection page. No Search,
    // no Top and FirstSelection 2 also give that page. Top "back" gives the back page. Any other
    // Top value gives the top page.
    bool searched = findFormEntry("Search") != nullptr;
    const char* page;
    if (searched && r.projectId < 0) page = "searchpage_report_invoice_2.htm";
    else if (searched) page = "report_invoice.htm";
    else if (findFormEntry("Top") == nullptr && r.firstSelection == 1) page = "searchpage_report_invoice_1.htm";
    else if (findFormEntry("Top") == nullptr && r.firstSelection == 2) page = "searchpage_report_invoice_2.htm";
    else if (findFormEntry("Top") == nullptr) page = "blank.htm";
    else if (r.top == "back") page = "report_invoice_back.htm";
    else page = "report_invoice_top.htm";

    // printRows runs at most once, so a second Projects marker in the template prints nothing
    // more.
    bool rowsDone = false;
    auto rows = [&] {
        if (!rowsDone) printRows(r);
        rowsDone = true;
    };
    const UserRecord& u = sessionUser();
    MarkerTable markers = {
        {"MonthOptions", [](std::string_view) { printMonthOptions("Nurv_Months", 0); }},
        {"Projects", [&](std::string_view) { rows(); }},
        {"Projects_Options",
         [&](std::string_view) {
             // Lists up to 28 projects, with the sent ProjectID selected.
             printProjectOptions({.allFor = kAllForLeaders, .rights = kMemberProjects, .state = kStateNotInactive,
                                  .order = static_cast<ProjectOrder>(u.ProjectOrder), .selectedProjectId = r.projectId,
                                  .maximum = 28});
         }},
        {"OptionArray", [&](std::string_view) { printOptionArray(r); }},
        {"No_Hits",
         [&](std::string_view) {
             // A bad date has its own message where the rows would be.
             if (r.printed == 0 && r.datesValid) printWord(kWordNoHits);
         }},
        {"FromDate", [&](std::string_view) { printHtml(r.dateFrom); }},
        {"ToDate", [&](std::string_view) { printHtml(r.dateTo); }},
        {"TotalTime", [&](std::string_view) { printTimeValue(r.totalMinutes, u.TimeFormat); }},
    };
    fillTemplate(page, markers);
    return 0;
}

// The report only reads, for the leaders.
const ActionTable kActions("", {{"", Access::Read, Who::Leaders, digestPage}}, Refusal{printRefusedPage});

int digestMain() {
    RequestOptions o;
    // runActions matches the request against kActions and returns the chosen handler's result.
    return runActions("KX_BillingDigest", kActions, o);
}

}  // namespace

// runCgi runs digestMain as the request handler and returns its result as the exit status.
int main(int argc, char** argv) { return runCgi(argc, argv, digestMain); }
