// KX_ProjectClone: a new project from an existing one. The copy takes the
// head (led by the user, State 0, figures reset), the active phases and the
// active parts of copied phases (State 1), their members and assignments,
// and on request the dates and the plan; with automatic titles a numbered
// title in the source's series and a folder tree next to the source's.
// Everything is one transaction: a failure leaves no row, folder or number.
// The copy's head page then shows it in the navigation (ReloadUpper).
// Every field is read first; a copy whose title a project has already (a
// form sent twice) is refused.
#include <cctype>
#include <cerrno>
#include <climits>

#include "Actions.h"
#include "CabinetRoot.h"
#include "FormFaults.h"
#include "FormRead.h"
#include "Html.h"
#include "KX_Global.h"

namespace {

constexpr size_t kCopyTitleMax = 149;

// Words of the program: the copy failed (the error word), its title is
// taken; the labels of the fields.
constexpr unsigned kCopyFailedWord = 10, kTitleTakenWord = 11;
const FieldLabels kLabels = {{"FromProjectID", 2}, {"CopyPlannedTime", 3}, {"Project_Title", 6}};

struct CloneRequest {
    int fromProjectId = 0;
    int copyPlannedTime = 0;
    bool autoTitle = false;
    std::string autoTitleText;  // the setting as stored
    std::string postedTitle;
    Html errorHtml;
    bool keepTitle = false;  // the title page shows the posted title
};

struct Source {
    std::string title, projectPath;
    int customerId = 0;
};

bool readSource(int projectId, Source& s) {
    bool found = false;
    DbResult r =
        dbQuery(sqlf("SELECT Project_Title, CustomerID, ProjectPath FROM KX_Project WHERE ProjectID = ?", projectId),
                [&](const DbRow& row) {
                    found = true;
                    s.title = row.text(1, 199);
                    s.customerId = row.integer(2);
                    s.projectPath = row.text(3, 255);
                });
    return r.done() && found;
}

// The position of the first "_dd_" (two digits between underscores), or npos.
size_t numberGroup(const std::string& title) {
    for (size_t i = 0; i + 3 < title.size(); ++i)
        if (title[i] == '_' && std::isdigit(static_cast<unsigned char>(title[i + 1])) &&
            std::isdigit(static_cast<unsigned char>(title[i + 2])) && title[i + 3] == '_')
            return i;
    return std::string::npos;
}

// The copy's title; false on a failed statement. The number is one above the
// highest of the series (titles that begin with the same prefix, compared
// literally), read under the project key's lock.
bool copyTitle(const CloneRequest& req, const Source& source, std::string& title) {
    std::string base = req.autoTitle && !req.postedTitle.empty() ? req.postedTitle : source.title;
    size_t at = req.autoTitle ? numberGroup(base) : std::string::npos;
    if (at == std::string::npos) {
        title = getWord(4) + " " + base;
    } else {
        std::string prefix = base.substr(0, at + 1), suffix = base.substr(at + 3);
        int len = static_cast<int>(prefix.size());
        int highest = -1;
        if (!dbQueryInt(sqlf("SELECT MAX(CAST(SUBSTRING(Project_Title FROM ? FOR 2) AS integer)) FROM KX_Project "
                            "WHERE SUBSTRING(Project_Title FROM 1 FOR ?) = ? AND SUBSTRING(Project_Title FROM ? FOR 3) "
                            "SIMILAR TO '[0-9][0-9]\\_' ESCAPE '\\'",
                            len + 1, len, prefix, len + 1),
                       highest).done())
            return false;
        title = prefix + strPrintf("%02d", highest + 1) + suffix;
    }
    if (title.size() > kCopyTitleMax) title.resize(kCopyTitleMax);
    return true;
}

// 1 when a project has the title already (every letter folded, outer blanks
// left out: the index kx_project_title_same_idx), 0 when none, -1 when the
// check failed.
int titleTaken(const std::string& title) {
    int n = 0;
    if (!dbQueryInt(sqlf("SELECT COUNT(*) FROM KX_Project WHERE kx_fold(TRIM(Project_Title)) = kx_fold(TRIM(?))", title),
                   n).done())
        return -1;
    return n > 0 ? 1 : 0;
}

// The segment of the source's ProjectPath before its last '/': the
// customer folder the source was made in. False when that segment is empty.
bool customerFolderOf(const std::string& projectPath, std::string& folder) {
    folder.clear();
    size_t last = projectPath.rfind('/');
    if (last == std::string::npos) return true;
    size_t from = last == 0 ? 0 : projectPath.rfind('/', last - 1);
    from = from == std::string::npos ? 0 : from + 1;
    if (last == 0 || from >= last) return false;
    folder = projectPath.substr(from, last - from);
    return true;
}

// The rows of the copy; false on the first failed statement.
bool copyRows(const CloneRequest& req, int id, const std::string& title) {
    int from = req.fromProjectId;
    bool keep = req.copyPlannedTime != 0;
    DateRecord today;
    fillCurrentDate(today);
    // Without the plan every date is today at midnight.
    Sql start = keep ? sqlf("StartDate") : sqlf("?", sqlDate(today.date));
    Sql end = keep ? sqlf("EndDate") : sqlf("?", sqlDate(today.date));
    Sql projectStart = keep ? sqlf("ProjectStart") : start, projectEnd = keep ? sqlf("ProjectEnd") : end;
    Sql copiedPart = sqlf("EXISTS (SELECT 1 FROM KX_Project_Phase_Part c WHERE c.ProjectID = ? AND c.PhaseID = "
                          "a.PhaseID AND c.PartID = a.PartID)",
                          id);
    return dbExec(sqlf("INSERT INTO KX_Project (ProjectID, Project_Title, ProjectLeader_UserName, ProjectStart, "
                       "ProjectEnd, State, ProjectType, CustomerID, Description, DescLanguage, CostPerHour, CostType, "
                       "PlannedCost, RealCost, NoOfPayments, ResultUnit, PricePerHour, ContractPrice, PlannedPrice, "
                       "RealPrice, ProjectGroup, ProjectID2, OrderNumber, PriceType, ProjectPath, PlanSavedTime) "
                       "SELECT ?, ?, ?, ?, ?, 0, ProjectType, CustomerID, Description, DescLanguage, CostPerHour, "
                       "CostType, 0, 0, NoOfPayments, ResultUnit, PricePerHour, ContractPrice, 0, 0, ProjectGroup, "
                       "ProjectID2, OrderNumber, PriceType, '', 0 FROM KX_Project WHERE ProjectID = ?",
                       id, title, sessionUser().UserName, projectStart, projectEnd, from)).done() &&
           makeProjectRootFolder(id) == 0 &&
           !dbExec(sqlf("INSERT INTO KX_Project_Phase (ProjectID, PhaseID, State, PhaseDescription, "
                       "Responsible_UserName, Phase_Order, StartDate, EndDate, CostPerHour, PricePerHour) SELECT ?, "
                       "PhaseID, 1, PhaseDescription, Responsible_UserName, Phase_Order, ?, ?, CostPerHour, "
                       "PricePerHour FROM KX_Project_Phase WHERE ProjectID = ? AND State > 0",
                       id, start, end, from)).failed() &&
           !dbExec(sqlf("INSERT INTO KX_Project_Phase_Part (ProjectID, PhaseID, PartID, State, PartDescription, "
                       "Part_Order, Responsible_UserName, StartDate, EndDate, CostPerHour, PricePerHour) SELECT ?, "
                       "a.PhaseID, a.PartID, 1, a.PartDescription, a.Part_Order, a.Responsible_UserName, ?, ?, "
                       "a.CostPerHour, a.PricePerHour FROM KX_Project_Phase_Part a WHERE a.ProjectID = ? AND "
                       "a.State > 0 AND EXISTS (SELECT 1 FROM KX_Project_Phase b WHERE b.ProjectID = ? AND "
                       "b.PhaseID = a.PhaseID)",
                       id, start, end, from, id)).failed() &&
           !dbExec(sqlf("INSERT INTO KX_Project_Members (ProjectID, UserName) SELECT ?, UserName FROM "
                       "KX_Project_Members WHERE ProjectID = ?",
                       id, from)).failed() &&
           !dbExec(sqlf("INSERT INTO KX_Project_Phase_Members (ProjectID, PhaseID, UserName) SELECT ?, a.PhaseID, "
                       "a.UserName FROM KX_Project_Phase_Members a WHERE a.ProjectID = ? AND EXISTS (SELECT 1 FROM "
                       "KX_Project_Phase b WHERE b.ProjectID = ? AND b.PhaseID = a.PhaseID)",
                       id, from, id)).failed() &&
           !dbExec(sqlf("INSERT INTO KX_Project_Phase_Part_Members (ProjectID, PhaseID, PartID, UserName, StartDate, "
                       "EndDate) SELECT ?, a.PhaseID, a.PartID, a.UserName, ?, ? FROM KX_Project_Phase_Part_Members a "
                       "WHERE a.ProjectID = ? AND ?",
                       id, start, end, from, copiedPart)).failed() &&
           (!keep || !dbExec(sqlf("INSERT INTO KX_PlannedTime (RegDate, UserName, ProjectID, PhaseID, PartID, "
                                 "PlannedTime) SELECT a.RegDate, a.UserName, ?, a.PhaseID, a.PartID, a.PlannedTime "
                                 "FROM KX_PlannedTime a WHERE a.ProjectID = ? AND ?",
                                 id, from, copiedPart)).failed());
}

// The copy's folders next to the source's; false refuses (errorHtml set).
bool prepareFolders(CloneRequest& req, const Source& source, const std::string& title, ProjectFolders& folders,
                    std::string& projectPath) {
    CustomerFolderRoot customer;
    if (readCustomerFolderRoot(source.customerId, customer) != 0) return false;
    std::string customerFolder;
    if (!customerFolderOf(source.projectPath, customerFolder)) {
        std::string server;
        getSetting("ProductionPath_Server", server);
        req.errorHtml = htmlf("?\n", strPrintf("Folder: %s  not created error=%d. ProjectPath in table KX_Project is "
                                               "probobly empty for origin project.",
                                               server.c_str(), EINVAL));
        return false;
    }
    Html message;
    int planned = planProjectFolders(customer, customerFolder, title, folders, projectPath, message);
    if (!message.empty()) req.errorHtml = message;
    return planned == 0;
}

// The new ProjectID, or 0 when nothing was copied (errorHtml says why when
// the folder step refused).
int copyProject(CloneRequest& req) {
    // The table lets through the source's leader; he must lead projects still.
    if (!canLeadProjects()) {
        req.errorHtml = trustedHtml(getWord(kRefusalWord));
        return 0;
    }
    FormCheck check;
    check.integer("FromProjectID", 1, INT_MAX);
    check.choice("CopyPlannedTime", {"0", "1"}, Need::Optional);
    if (req.autoTitle) {
        std::optional<std::string> title = check.text("Project_Title", kCopyTitleMax);
        req.keepTitle = true;
        if (title) req.postedTitle = *title;
        else getFormString("Project_Title", req.postedTitle, 1000);  // shown again as typed
    }
    if (!check.ok()) {
        req.errorHtml = htmlf("?", formFaultText(check, kCopyFailedWord, kLabels));
        return 0;
    }
    DbTransaction tx;
    int id = 0;
    Source source;
    std::string title;
    if (!tx.started() || !dbNextKey(sqlIdent("KX_Project"), sqlIdent("ProjectID"), Sql(), id).done()) return 0;
    if (!readSource(req.fromProjectId, source)) {
        req.errorHtml = htmlf("?", failureText(kWordNotFound));
        return 0;
    }
    // Under the project key's lock: a second copy sent at once finds the
    // first one's title.
    if (!copyTitle(req, source, title)) return 0;
    if (int taken = titleTaken(title); taken != 0) {
        if (taken > 0) req.errorHtml = htmlf("?", failureText(kTitleTakenWord));
        return 0;
    }
    // The copy becomes the user's current project, as a new one does.
    if (!copyRows(req, id, title) || touchLastProject(id).failed()) return 0;
    if (req.autoTitle) {
        TitleSeries series = nextTitleNumber();
        ProjectFolders folders;
        std::string projectPath;
        if (!prepareFolders(req, source, title, folders, projectPath)) return 0;
        Html message;
        bool made = makeProjectFolders(folders, message);
        if (!message.empty()) req.errorHtml = message;
        if (!made) {
            folders.removeMade();
            return 0;
        }
        if (!dbExec(sqlf("UPDATE KX_Project SET ProjectPath = ? WHERE ProjectID = ?", projectPath, id)).done() ||
            storeTitleSeries(series) != 0 || tx.commit().failed()) {
            folders.removeMade();
            req.errorHtml = Html();
            return 0;
        }
        return id;
    }
    return tx.commit().done() ? id : 0;
}

void showPage(CloneRequest& req, const std::string& page, bool withHeader = true) {
    std::string title;
    if (dbQuery(sqlf("SELECT Project_Title FROM KX_Project WHERE ProjectID = ?", req.fromProjectId),
                [&](const DbRow& row) { title = row.text(1, 249); })
            .failed() &&
        req.errorHtml.empty())
        req.errorHtml = trustedHtml(getWord(kRefusalWord));
    MarkerTable m = {
        {"Project_Title", [&](std::string_view) { printHtml(req.keepTitle ? req.postedTitle : title); }},
        {"FromProjectID", [&](std::string_view) { outPrintf("%d", req.fromProjectId); }},
        {"AutoTitle_on", [&](std::string_view) { printHtml(req.autoTitleText); }},
        {"CopyPlannedTime", [&](std::string_view) { outPrintf("%d", req.copyPlannedTime); }},
        {"CopyProjectOptions",
         [](std::string_view) {
             printProjectOptions({.allFor = kAllForAdministrators, .rights = kLedProjects,
                                  .order = usersProjectOrder(), .maximum = 80});
         }},
        {"ErrorMsg",
         [&](std::string_view) {
             if (!req.errorHtml.empty()) outHtml(htmlf("<p class=\"error\">?</p>\n", req.errorHtml));
         }},
    };
    if (withHeader) printContentType("text/html");
    fillTemplate(page, m);
}

// The pages' fields; false when one does not read (it keeps its default).
bool readRequest(CloneRequest& req) {
    getSetting("AutoTitle_on", req.autoTitleText);
    req.autoTitle = req.autoTitleText == "1";
    FormCheck check;
    req.copyPlannedTime = check.integer("CopyPlannedTime", 0, 1, Need::Optional).value_or(0);
    req.fromProjectId = check.integer("FromProjectID", 0, INT_MAX, Need::Optional).value_or(0);
    return check.ok();
}

int showChoicePage() {
    CloneRequest req;
    if (!readRequest(req)) return answerBadRequest();
    showPage(req, "searchpage_copy.htm");
    return 0;
}

// The title page comes only with automatic titles.
int showTitlePage() {
    CloneRequest req;
    if (!readRequest(req)) return answerBadRequest();
    showPage(req, req.autoTitle ? "searchpage_copy_change_pname.htm" : "searchpage_copy.htm");
    return 0;
}

int copyAndShow() {
    // The copy names a source or choice that does not read itself.
    CloneRequest req;
    readRequest(req);
    int id = copyProject(req);
    if (id > 0) {
        printLocation(strPrintf("KX_ProjectCard.exe?ReloadUpper=1&ProjectID=%d&Error=0", id));
        return 0;
    }
    if (req.errorHtml.empty()) req.errorHtml = trustedHtml(getWord(kCopyFailedWord));
    // With automatic titles the copy was posted by the title page.
    showPage(req, req.keepTitle ? "searchpage_copy_change_pname.htm" : "searchpage_copy.htm");
    return 0;
}

// A request refused or not served: the choice page with the refusal.
int printRefusedPage() {
    CloneRequest req;
    readRequest(req);
    req.errorHtml = trustedHtml(getWord(kRefusalWord));
    showPage(req, "searchpage_copy.htm", false);
    return 0;
}

// Search: the choice page ("" or Search), the title page (ChangeName) or
// the copy (Copy, posted by both pages) by the source's leader.
const ActionTable kActions("Search",
                           {
                               {"", Access::Read, Who::AnyUser, showChoicePage},
                               {"Search", Access::Read, Who::AnyUser, showChoicePage},
                               {"ChangeName", Access::Read, Who::AnyUser, showTitlePage},
                               {"Copy", Writes::noEdit("a copy into a new project: sets no typed value of an existing row"), Who::ProjectLeader, copyAndShow},
                           },
                           "FromProjectID", Refusal{printRefusedPage});

}  // namespace

int main(int argc, char** argv) {
    return runCgi(argc, argv, [] {
        RequestOptions o;
        o.ownHeader = true;
        return runActions("KX_ProjectClone", kActions, o);
    });
}
