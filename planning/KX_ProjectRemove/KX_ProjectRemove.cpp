// KX_ProjectRemove: deletes a project with everything that belongs to it,
// but only while nothing is booked on it: no registered time or extras, no
// invoice base or invoice, no documents. The check runs in the deleting
// transaction with the project's row locked, so nothing can be booked in
// between. Its rows of the minutes per part go in the same transaction. The
// project's document directory goes when it holds no file; its production
// folder stays.
#include <climits>
#include <filesystem>

#include "Actions.h"
#include "Config.h"
#include "FormFaults.h"
#include "FormRead.h"
#include "Html.h"
#include "KX_Global.h"
#include "Log.h"

namespace {

// Words of the refusals.
constexpr unsigned kBookedWord = 1;
constexpr unsigned kDocumentsWord = 4;

struct RemoveRequest {
    int projectId = 0;
    std::string title;
    Html errorHtml;
};

// 0 free; a refusal word otherwise (kRefusalWord when the check failed).
unsigned useOf(int projectId) {
    unsigned word = kRefusalWord;
    Sql folders = sqlf("SELECT FolderID FROM KX_Folders WHERE ProjectID = ?", projectId);
    DbResult result = dbQuery(sqlf("SELECT CAST(EXISTS (SELECT 1 FROM NURV_TimeTable WHERE ProjectID = ?) OR EXISTS (SELECT 1 FROM "
                 "NURV_Extra WHERE ProjectID = ?) AS integer), CAST((SELECT COUNT(*) FROM KX_Folders WHERE ProjectID = "
                 "?) > 1 OR EXISTS (SELECT 1 FROM KX_FolderContent WHERE FolderID IN (?)) AS integer), CAST(EXISTS "
                 "(SELECT 1 FROM KX_BillingBase_Header WHERE ProjectID = ?) OR EXISTS (SELECT 1 FROM "
                 "KX_Billing_Header WHERE ProjectID = ?) AS integer)",
                 projectId, projectId, projectId, folders, projectId, projectId),
            [&](const DbRow& r) {
                word = r.integer(1) ? kBookedWord : r.integer(2) ? kDocumentsWord : r.integer(3) ? kBookedWord : 0;
            });
    return result.done() ? word : kRefusalWord;
}

// The project's rows, its folders' rows included; false on a failed statement.
bool deleteRows(int projectId) {
    if (dbExec(sqlf("DELETE FROM KX_FolderClosed WHERE FolderID IN (SELECT FolderID FROM KX_Folders WHERE "
                    "ProjectID = ?)",
                    projectId)).failed())
        return false;
    for (const char* table : {"KX_Project", "KX_Project_Members", "KX_Project_Phase_Members",
                              "KX_Project_Phase_Part_Members", "KX_Project_Phase", "KX_Project_Phase_Part",
                              "KX_LastProjects", "KX_Folders", "KX_PlannedTime", "KX_ClientContacts"})
        if (dbExec(sqlf("DELETE FROM ? WHERE ProjectID = ?", sqlIdent(table), projectId)).failed()) return false;
    // The minutes per part of the project. The planned minutes deleted above
    // are added to KX_PartMinutes when the transaction commits; they are
    // added now, so that the project's rows, then all zero (nothing is
    // registered on it), go with the rest. A row that is not zero stays.
    return !dbExec(sqlf("SET CONSTRAINTS kx_partminutespending_commit IMMEDIATE")).failed() &&
           !dbExec(sqlf("DELETE FROM KX_PartMinutes WHERE ProjectID = ? AND RegTime = 0 AND PlannedTime = 0",
                       projectId)).failed();
}

// Removes DocumentPath/<ProjectID> when only empty folders are left in it;
// a file found there is logged and the directory kept.
void removeDocumentDirectory(int projectId) {
    std::string root;
    getProductConfig("DocumentPath", root);
    if (root.empty()) return;
    namespace fs = std::filesystem;
    fs::path dir = fs::path(root) / std::to_string(projectId);
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (it->is_directory(ec)) continue;
        logLine("logfile.log", __FILE__, __LINE__,
                "Project " + std::to_string(projectId) + " deleted, its file kept: " + it->path().string());
        return;
    }
    if (!ec) fs::remove_all(dir, ec);
}

void removeProject(RemoveRequest& req) {
    FormCheck check;
    check.integer("ProjectID", 1, INT_MAX);
    if (!check.ok()) {
        req.errorHtml = htmlf("?", formFaultText(check, kRefusalWord, {{"ProjectID", 40008}}));
        return;
    }
    DbTransaction tx;
    bool found = false;
    if (!tx.started() || !dbQuery(sqlf("SELECT ProjectID FROM KX_Project WHERE ProjectID = ? FOR UPDATE", req.projectId),
                                 [&](const DbRow&) { found = true; }).done()) {
        req.errorHtml = trustedHtml(getWord(kRefusalWord));
        return;
    }
    if (!found) {
        req.errorHtml = htmlf("?", failureText(kWordNotFound));
        return;
    }
    if (unsigned word = useOf(req.projectId); word != 0) {
        req.errorHtml = trustedHtml(getWord(word));
        return;
    }
    if (!deleteRows(req.projectId) || tx.commit().failed()) {
        req.errorHtml = trustedHtml(getWord(kRefusalWord));
        return;
    }
    removeDocumentDirectory(req.projectId);
}

void printRemovePage(RemoveRequest& req) {
    MarkerTable m = {
        {"ErrorMsg", [&](std::string_view) { outHtml(req.errorHtml); }},
        {"ProjectTitle", [&](std::string_view) { printHtml(req.title); }},
        {"ProjectID", [&](std::string_view) { outPrintf("%d", req.projectId); }},
    };
    fillTemplate(req.errorHtml.empty() ? "del_project.htm" : "del_project_time.htm", m);
}

RemoveRequest readRequest() {
    RemoveRequest req;
    // The removal names a project that does not read as its own fault.
    FormCheck check;
    req.projectId = check.integer("ProjectID", 0, INT_MAX, Need::Optional).value_or(0);
    // Without its title the page would name no project: it says it failed.
    if (dbQuery(sqlf("SELECT Project_Title FROM KX_Project WHERE ProjectID = ?", req.projectId),
                [&](const DbRow& row) { req.title = row.text(1, 150); })
            .failed())
        req.errorHtml = trustedHtml(getWord(kRefusalWord));
    return req;
}

int deleteProject() {
    RemoveRequest req = readRequest();
    if (req.errorHtml.empty()) removeProject(req);
    printRemovePage(req);
    return 0;
}

// A request refused or not served: the page with the refusal.
int printRefusedPage() {
    RemoveRequest req = readRequest();
    req.errorHtml = trustedHtml(getWord(kRefusalWord));
    printRemovePage(req);
    return 0;
}

// The project card's form posts Action deleteProject; only the project's
// leader or the administrator may.
const ActionTable kActions("Action", {{"deleteProject", Writes::noEdit("a delete by key"), Who::ProjectLeader, deleteProject}}, Refusal{printRefusedPage});

}  // namespace

int main(int argc, char** argv) {
    static const RequestOptions kOptions = [] {
        RequestOptions o;
        return o;
    }();
    return runCgi(argc, argv, [] { return runActions("KX_ProjectRemove", kActions, kOptions); });
}
