// The first stages of the database check: users, projects, the project
// structure and the catalogue links, articles, extras and time rows.
#include <climits>

#include "DbCheck.h"

namespace dbcheck {

namespace {

// Runs the check's stages for users, projects, the project structure and project types, articles,
// extras and time rows. Each stage sets its status text and mends every case with one right answer
// through set-wise statements. Rows that need a choice are listed in repair forms, where each row
// carries its hidden keys and a select. check.needs skips statements for gates the run does not
// need, and check.known can supply a count already taken. Stages returning bool return false once
// they print a form; in checkExtras and checkTimeRows the first printed form also ends the stage,
// while date10 keeps a timestamp's first ten characters.
std::string date10(const DbRow& r, int column) { return r.timestamp(column).substr(0, 10); }

// A form of user rows: last name, first name, e-mail, hidden UserName and one select.
bool userForm(CheckRun& check, const char* action, unsigned word, const Sql& condition, const char* select,
              const Html& options) {
    // Lists the matching users sorted by name, and every row's select reuses the same captured
    // options. Returns whether a form was printed.
    std::vector<DbRow> list = rows(check, sqlf("SELECT v.User_LName, v.User_FName, v.Email, v.UserName FROM vw_ELQ_KX_Users v "
                                        "WHERE ? ORDER BY v.User_LName, v.User_FName, v.UserName",
                                        condition));
    return printRepairForm(check, action, word, list, [&](int cls, const DbRow& r) {
        outHtml(htmlf("<tr class=\"listLine?\"><td>?, ?</td><td>?&nbsp;</td><td align=\"right\"><input "
                      "type=\"hidden\" name=\"UserName\" value=\"?\">\n<select name=\"?\">\n",
                      cls, r.text(1, 50), r.text(2, 50), r.text(3, 100), r.text(4, 15), select));
        outHtml(options);
        outWrite(kSelectEnd);
    });
}

// A form of project rows: id and title, hidden ProjectID and one select.
void projectForm(CheckRun& check, const char* action, unsigned word, const Sql& condition, const char* select,
                 const Html& options) {
    std::vector<DbRow> list =
        rows(check, sqlf("SELECT p.ProjectID, p.Project_Title FROM KX_Project p WHERE ? ORDER BY p.ProjectID", condition));
    // The result is dropped, so a project form never stops checkProjects or the stages that
    // follow.
    printRepairForm(check, action, word, list, [&](int cls, const DbRow& r) {
        int id = r.integer(1);
        outHtml(htmlf("<tr class=\"listLine?\"><td>? ?</td><td>&nbsp;</td><td align=\"right\"><input type=\"hidden\" "
                      "name=\"ProjectID\" value=\"?\">\n<select name=\"?\">\n",
                      cls, id, r.text(2, 150), id, select));
        outHtml(options);
        outWrite(kSelectEnd);
    });
}

// The three selects of a row whose project, phase and part are no row of
// the project structure; the class of the row continues on the two lines.
void printStructureSelects(const ProjectStructure& s, Html& projects, int lineClass, int projectId,
                           int phaseId, int partId) {
    outHtml(htmlf("?: <select name=\"ProjectID\">\n", wordHtml(40008)));
    // The project select uses the stage's shared cache with the row's project chosen. The phase
    // and part options are the ones loaded for that same project, so a project with none loaded
    // gets empty selects.
    outHtml(withSelected(projectOptions(projects), std::to_string(projectId)));
    outHtml(htmlf("</select>\n</td></tr>\n<tr class=\"listLine?\"><td>&nbsp;</td><td>&nbsp;</td><td align=\"right\">?: "
                  "<select name=\"PhaseID\">\n",
                  lineClass, wordHtml(40009)));
    s.printPhaseOptions(projectId, phaseId);
    outHtml(htmlf("</select>\n</td></tr>\n<tr class=\"listLine?\"><td>&nbsp;</td><td>&nbsp;</td><td align=\"right\">?: "
                  "<select name=\"PartID\">\n",
                  lineClass, wordHtml(40010)));
    s.printPartOptions(projectId, partId);
    outWrite(kSelectEnd);
}

// A select of the projects with the row's project (column) chosen, none
// when it is NULL.
void printProjectSelect(Html& projects, const DbRow& r, int column) {
    outWrite("<select name=\"ProjectID\">\n");
    // If the id is missing from the options, no option is chosen, because withSelected returns the
    // options unchanged.
    outHtml(r.isNull(column) ? projectOptions(projects)
                             : withSelected(projectOptions(projects), std::to_string(r.integer(column))));
    outWrite(kSelectEnd);
}

void printUserSelect(const char* name, const Html& users) {
    outHtml(htmlf("<select name=\"?\">\n", name));
    outHtml(users);
    outWrite(kSelectEnd);
}

std::vector<int> projectsOf(const std::vector<DbRow>& list, int column) {
    std::vector<int> ids;
    // Values keep the list's order, duplicates included; ProjectStructure::load puts them into one
    // IN list.
    for (const DbRow& r : list) ids.push_back(r.integer(column));
    return ids;
}

// The project that holds (PhaseID, PartID) of the row aliased x, as a column.
constexpr const char* kOwnerColumn =
    "(SELECT MIN(o.ProjectID) FROM KX_Project_Phase_Part o WHERE o.PhaseID = x.PhaseID AND o.PartID = x.PartID)";

}  // namespace

// Mends user rows and then prints up to three forms: users whose result unit or user group has no
// row, and users whose role lies outside 1..3. All three forms run before the return. When the
// UserRows gate is not needed, nothing runs and the stage passes.
bool checkUsers(CheckRun& check) {
    ApartStage apart(check);
    setStatusText(13);
    if (!check.needs(Gate::UserRows)) return true;
    // For example, Active_Status NULL, 2 or 5 becomes 0, while 0 and 1 stay as they are.
    run(check, sqlf("UPDATE KX_Users SET Active_Status = 0 WHERE Active_Status IS NULL OR Active_Status > 1"));
    for (const char* c :
         {"CostPerHour", "DepartmentID", "EmployeType", "EmployeNumber", "PlanSavedTime", "PricePerHour", "ProjectOrder"})
        nullTo(check, "KX_Users", c, sqlf("0"));
    bool printed = userForm(
        check, "updateUserResultUnits", 14,
        sqlf("v.ResultUnit IS NULL OR NOT EXISTS (SELECT 1 FROM KX_ResultUnit r WHERE r.ResultUnit = v.ResultUnit)"),
        "ResultUnit", captureOptions([] { printResultUnitOptions("\x01", 40, false); }));
    nullTo(check, "KX_Users", "TimeFormat", sqlf("0"));
    printed |= userForm(
        check, "updateUserGroups", 15,
        sqlf("v.UserGroupID IS NULL OR NOT EXISTS (SELECT 1 FROM KX_UserGroups g WHERE g.UserGroupID = v.UserGroupID)"),
        "UserGroup", captureOptions([] { printUserGroupOptions(0, 40, false); }));
    nullTo(check, "KX_Users", "User_Rights", sqlf("0"));
    printed |= userForm(check, "updateUserRoles", 16, sqlf("v.User_Role IS NULL OR v.User_Role < 1 OR v.User_Role > 3"),
                        "UserRole", captureOptions([] { printUserRoleOptions(3); }));
    return !printed;
}

// Mends project rows and prints up to four forms: unknown customer, leader, result unit and
// project type. A leader must exist in KX_Users with User_Role below 3, otherwise the project is
// listed. These forms do not stop the check.
void checkProjects(CheckRun& check) {
    ApartStage apart(check);
    setStatusText(32);
    if (!check.needs(Gate::ProjectRows)) return;
    projectForm(
        check, "updateProjectCustomers", 35,
        sqlf("p.CustomerID IS NULL OR NOT EXISTS (SELECT 1 FROM KX_Customers c WHERE c.CustomerID = p.CustomerID)"),
        "CustomerID", captureOptions([] { printCompanyOptions(INT_MIN, 40); }));
    nullTo(check, "KX_Project", "CostPerHour", sqlf("0"));
    // orphanTo skips rows that already hold 0, even when 0 has no row in the referenced table.
    orphanTo(check, "KX_Project", "CostType", "KX_CostType", "CostType", sqlf("0"));
    orphanTo(check, "KX_Project", "PriceType", "KX_PriceType", "PriceType", sqlf("0"));
    // Unknown or NULL description languages take the session user's language, which runChecks
    // stores in check.language.
    orphanTo(check, "KX_Project", "DescLanguage", "ELQ_Languages", "LanguageID", sqlf("?", check.language));
    // A NoOfPayments of NULL or 0 becomes 1.
    run(check, sqlf("UPDATE KX_Project SET NoOfPayments = 1 WHERE NoOfPayments IS NULL OR NoOfPayments = 0"));
    for (const char* c : {"PlannedCost", "PlannedPrice", "PricePerHour"}) nullTo(check, "KX_Project", c, sqlf("0"));
    projectForm(check, "updateProjectLeaders", 34,
                sqlf("p.ProjectLeader_UserName IS NULL OR NOT EXISTS (SELECT 1 FROM KX_Users u WHERE u.UserName = "
                     "p.ProjectLeader_UserName AND u.User_Role < 3)"),
                "LeaderName", captureOptions([&] { printLeaderOptions(check.admin, 40, false); }));
    // A ProjectGroup that is NULL, below 1 or above 2 becomes 1.
    run(check, sqlf("UPDATE KX_Project SET ProjectGroup = 1 WHERE ProjectGroup IS NULL OR ProjectGroup < 1 OR "
                    "ProjectGroup > 2"));
    for (const char* c : {"RealCost", "RealPrice"}) nullTo(check, "KX_Project", c, sqlf("0"));
    projectForm(
        check, "updateProjectResultUnits", 37,
        sqlf("p.ResultUnit IS NULL OR NOT EXISTS (SELECT 1 FROM KX_ResultUnit r WHERE r.ResultUnit = p.ResultUnit)"),
        "ResultUnit", captureOptions([] { printResultUnitOptions("\x01", 40, false); }));
    // A State with no row in KX_Project_Status becomes 2, unless it already is 2.
    orphanTo(check, "KX_Project", "State", "KX_Project_Status", "StatusID", sqlf("2"));
    projectForm(
        check, "updateProjectProjectTypes", 36,
        sqlf("p.ProjectType IS NULL OR NOT EXISTS (SELECT 1 FROM KX_Project_Type t WHERE t.TypeID = p.ProjectType)"),
        "ProjectType", captureOptions([] { printProjectTypeOptions(INT_MIN, 40); }));
}

// The order of steps matters. Missing phases are inserted first, then phase and part rows whose
// project, phase or part is gone are deleted. Only after that are responsible users filled, first
// from the project leader and then from the phase, so each subquery reads rows already mended.
// Project types come last, and each link table is pruned after the table it links to.
void checkStructure(CheckRun& check) {
    // This is the phase name, read from the column that languageColumn() names.
    SqlIdent name = sqlIdent("ph." + languageColumn().text);
    // Phase rows that parts of the structure use but that are missing.
    Sql missing = missingPhases();
    std::vector<DbRow> list;
    if (check.needs(Gate::MissingPhases))
        list = rows(check, sqlf("SELECT m.ProjectID, m.PhaseID, ?, p.Project_Title FROM (?) m JOIN KX_Project p ON "
                         "p.ProjectID = m.ProjectID JOIN KX_Phase ph ON ph.PhaseID = m.PhaseID ORDER BY m.ProjectID, "
                         "m.PhaseID",
                         name, missing));
    // For example, project 7 with Phase_Order up to 3 and missing phases 12 and 15 gets them as
    // orders 4 and 5; a project with no phases starts at 1. New rows take state 1, the project's
    // leader and dates, and cost and price 0. The list is empty when the gate is off or the read
    // failed, and then nothing is inserted.
    if (!list.empty()) {
        outWrite("<br><table width=\"100%\" cellspacing=0 cellpadding=3>\n");
        for (const DbRow& r : list)
            outHtml(htmlf("<tr><td class=\"listLabel\">?: ? ? ?: ?</td></tr>\n", wordHtml(40009), r.text(3, 255),
                          wordHtml(93), wordHtml(40008), r.text(4, 150)));
        outWrite("</table>\n");
        // Each project's new phases follow its highest Phase_Order, in PhaseID order.
        run(check, sqlf("INSERT INTO KX_Project_Phase (ProjectID, PhaseID, State, PhaseDescription, "
                        "Responsible_UserName, Phase_Order, StartDate, EndDate, CostPerHour, PricePerHour) SELECT "
                        "m.ProjectID, m.PhaseID, 1, ?, p.ProjectLeader_UserName, COALESCE((SELECT MAX(x.Phase_Order) "
                        "FROM KX_Project_Phase x WHERE x.ProjectID = m.ProjectID), 0) + ROW_NUMBER() OVER (PARTITION "
                        "BY m.ProjectID ORDER BY m.PhaseID), p.ProjectStart, p.ProjectEnd, 0, 0 FROM (?) m JOIN "
                        "KX_Project p ON p.ProjectID = m.ProjectID JOIN KX_Phase ph ON ph.PhaseID = m.PhaseID",
                        name, missing));
    }

    if (check.needs(Gate::PhaseCostUnset)) nullTo(check, "KX_Project_Phase", "CostPerHour", sqlf("0"));
    if (check.needs(Gate::PhasePriceUnset)) nullTo(check, "KX_Project_Phase", "PricePerHour", sqlf("0"));
    Sql phaseOrphans = sqlf("NOT EXISTS (SELECT 1 FROM KX_Project p WHERE p.ProjectID = x.ProjectID) OR NOT EXISTS "
                            "(SELECT 1 FROM KX_Phase c WHERE c.PhaseID = x.PhaseID)");
    // Counted through joins (one pass over each table), deleted only when found.
    int n = 0;
    // check.known can give n without a query; only otherwise is n counted here.
    if (!check.known(Gate::PhaseOrphans, n) &&
        dbQueryInt(sqlf("SELECT COUNT(*) FROM KX_Project_Phase x LEFT JOIN KX_Project p ON p.ProjectID = x.ProjectID "
                        "LEFT JOIN KX_Phase c ON c.PhaseID = x.PhaseID WHERE p.ProjectID IS NULL OR c.PhaseID IS NULL"),
                        n)
            .failed())
        check.failed = true;  // n stays 0: nothing is deleted, and the check says it failed
    // The count is shown with its word before the same rows are deleted through NOT EXISTS.
    if (n > 0) {
        outHtml(htmlf("<br><table width=\"100%\" cellspacing=0 cellpadding=3><tr><td class=\"listLabel\">? " "?</td></tr></table>\n", n, trustedHtml(getWord(44))));
        run(check, sqlf("DELETE FROM KX_Project_Phase x WHERE ?", phaseOrphans));
    }
    // KX_Users.UserName is never NULL: NOT IN reads the users once.
    if (check.needs(Gate::PhaseResponsible))
        run(check, sqlf("UPDATE KX_Project_Phase x SET Responsible_UserName = (SELECT p.ProjectLeader_UserName FROM "
                        "KX_Project p WHERE p.ProjectID = x.ProjectID) WHERE x.Responsible_UserName IS NULL OR "
                        "x.Responsible_UserName NOT IN (SELECT u.UserName FROM KX_Users u)"));

    if (check.needs(Gate::PartCostUnset)) nullTo(check, "KX_Project_Phase_Part", "CostPerHour", sqlf("0"));
    if (check.needs(Gate::PartPriceUnset)) nullTo(check, "KX_Project_Phase_Part", "PricePerHour", sqlf("0"));
    Sql partOrphans = sqlf("NOT EXISTS (SELECT 1 FROM KX_Project p WHERE p.ProjectID = x.ProjectID) OR NOT EXISTS "
                           "(SELECT 1 FROM KX_Phase c WHERE c.PhaseID = x.PhaseID) OR NOT EXISTS (SELECT 1 FROM "
                           "KX_Part c WHERE c.PhaseID = x.PhaseID AND c.PartID = x.PartID)");
    n = 0;
    if (!check.known(Gate::PartOrphans, n) &&
        dbQueryInt(sqlf("SELECT COUNT(*) FROM KX_Project_Phase_Part x LEFT JOIN KX_Project p ON p.ProjectID = "
                        "x.ProjectID LEFT JOIN KX_Phase c ON c.PhaseID = x.PhaseID LEFT JOIN KX_Part k ON k.PhaseID = "
                        "x.PhaseID AND k.PartID = x.PartID WHERE p.ProjectID IS NULL OR c.PhaseID IS NULL OR k.PartID "
                        "IS NULL"),
                        n)
            .failed())
        check.failed = true;  // n stays 0: nothing is deleted, and the check says it failed
    if (n > 0) {
        outHtml(htmlf("<br><table width=\"100%\" cellspacing=0 cellpadding=3><tr><td class=\"listLabel\">? " "?</td></tr></table>\n", n, trustedHtml(getWord(45))));
        run(check, sqlf("DELETE FROM KX_Project_Phase_Part x WHERE ?", partOrphans));
    }
    // A part's responsible user comes from its phase row, which the steps above have already
    // mended.
    if (check.needs(Gate::PartResponsible))
        run(check, sqlf("UPDATE KX_Project_Phase_Part x SET Responsible_UserName = (SELECT f.Responsible_UserName FROM "
                        "KX_Project_Phase f WHERE f.ProjectID = x.ProjectID AND f.PhaseID = x.PhaseID) WHERE "
                        "x.Responsible_UserName IS NULL OR x.Responsible_UserName NOT IN (SELECT u.UserName FROM "
                        "KX_Users u)"));

    setStatusText(38);
    // Only inactive types that no project uses are deleted. The next two statements then drop
    // links to deleted types, phases, parts and phase links.
    run(check, sqlf("DELETE FROM KX_Project_Type t WHERE t.Active_Status = 0 AND NOT EXISTS (SELECT 1 FROM KX_Project "
                    "p WHERE p.ProjectType = t.TypeID)"));
    run(check, sqlf("DELETE FROM KX_Phase_ProjectType x WHERE NOT EXISTS (SELECT 1 FROM KX_Project_Type t WHERE "
                    "t.TypeID = x.ProjectTypeID) OR NOT EXISTS (SELECT 1 FROM KX_Phase c WHERE c.PhaseID = "
                    "x.PhaseID)"));
    run(check, sqlf("DELETE FROM KX_Phase_Part_ProjectType x WHERE NOT EXISTS (SELECT 1 FROM KX_Phase_ProjectType y "
                    "WHERE y.ProjectTypeID = x.ProjectTypeID AND y.PhaseID = x.PhaseID) OR NOT EXISTS (SELECT 1 FROM "
                    "KX_Part c WHERE c.PhaseID = x.PhaseID AND c.PartID = x.PartID)"));
}

// Unset DelivID becomes 0 first, so the list below also holds articles with DelivID 0 unless
// KX_Deliverers has such a row. Their form offers 0 as the first option, before the deliverers.
// This stage prints at most one form and never stops the check.
void checkArticles(CheckRun& check) {
    setStatusText(17);
    nullTo(check, "KX_ArticlesAndServices", "DelivID", sqlf("0"));
    SqlIdent name = sqlIdent("a." + languageColumn().text);
    std::vector<DbRow> list = rows(check, sqlf("SELECT a.ArtID, ? FROM KX_ArticlesAndServices a WHERE NOT EXISTS (SELECT 1 "
                                        "FROM KX_Deliverers d WHERE d.DelivID = a.DelivID) ORDER BY a.ArtID",
                                        name));
    if (!list.empty()) {
        // The options are captured only when there are rows to list.
        Html options = captureOptions([] { printDelivererOptions(INT_MIN, 40); });
        printRepairForm(check, "updateArticleDeliverers", 18, list, [&](int cls, const DbRow& r) {
            outHtml(htmlf("<tr class=\"listLine?\"><td>?</td><td>&nbsp;</td><td align=\"right\"><input "
                          "type=\"hidden\" name=\"ArtID\" value=\"?\">\n<select name=\"DelivID\">\n"
                          "<option value=\"0\">?</option>\n",
                          cls, r.text(2, 255), r.integer(1), wordHtml(kWordNoDeliverer)));
            outHtml(options);
            outWrite(kSelectEnd);
        });
    }
    for (const char* c : {"Art_Price", "Art_Cost", "OnSalary", "SalaryType"})
        nullTo(check, "KX_ArticlesAndServices", c, sqlf("0"));
}

namespace {

// The first two cells of an extra: a description and the amount.
void printExtraCells(int line, const std::string& description, double amount, int mkey) {
    // A double prints as %.2f does.
    outHtml(htmlf("<tr class=\"listLine?\"><td>?</td><td align=\"right\">&nbsp;?</td><td align=\"right\"><input "
                  "type=\"hidden\" name=\"MKey\" value=\"?\">\n",
                  line, description, amount, mkey));
}

// Columns 1..8 of an extra x with its article a: MKey, RegDate, UserName,
// ArtID, Article, the article's name, Quantity x Price, the owner project.
Sql extraColumns() {
    // A NULL quantity or price counts as 0, so the amount is never NULL. Column 8 is the lowest
    // ProjectID whose structure holds the extra's PhaseID and PartID, or NULL when none does.
    return sqlf("x.MKey, x.RegDate, x.UserName, x.ArtID, x.Article, ?, COALESCE(x.Quantity, 0) * COALESCE(x.Price, "
                "0), ?",
                sqlIdent("a." + languageColumn().text), SqlIdent{kOwnerColumn});
}

// ArtID 0 shows the extra's own Article text; any other ArtID shows the article's name, read
// through the left join.
std::string extraName(const DbRow& r) { return r.integer(4) == 0 ? r.text(5, 255) : r.text(6, 255); }

}  // namespace

// Mends extras, then tries three forms in turn: extras of no project, extras of no part of the
// structure, and extras of no known user. The first form printed ends the stage with false.
// Quantity and Unit are set only once the first two forms found nothing.
bool checkExtras(CheckRun& check) {
    setStatusText(41);
    if (check.needs(Gate::ExtraArticleUnset)) nullTo(check, "NURV_Extra", "Article", sqlf("''"));
    if (check.needs(Gate::ExtraArticleUnknown))
        orphanTo(check, "NURV_Extra", "ArtID", "KX_ArticlesAndServices", "ArtID", sqlf("0"));
    // The supplier is copied from the article only when the extra's supplier is unset or unknown
    // and the article's supplier differs. IS DISTINCT FROM treats NULL against a value as
    // different, and rows that would stay the same are not written.
    if (check.needs(Gate::ExtraSupplier))
        run(check, sqlf("UPDATE NURV_Extra x SET DelivID = (SELECT a.DelivID FROM KX_ArticlesAndServices a WHERE "
                        "a.ArtID = x.ArtID) WHERE (x.DelivID IS NULL OR NOT EXISTS (SELECT 1 FROM KX_Deliverers d "
                        "WHERE d.DelivID = x.DelivID)) AND EXISTS (SELECT 1 FROM KX_ArticlesAndServices a WHERE "
                        "a.ArtID = x.ArtID AND a.DelivID IS DISTINCT FROM x.DelivID)"));
    if (check.needs(Gate::ExtraNumbersUnset))
        for (const char* c : {"ExportStatus", "InvoiceBaseNumber", "InvoiceNumber", "InvoiceStatus", "Price"})
            nullTo(check, "NURV_Extra", c, sqlf("0"));

    Html projects;
    std::vector<DbRow> list;
    if (check.needs(Gate::ExtraNoProject))
        list = rows(check, sqlf("SELECT ? FROM NURV_Extra x LEFT JOIN KX_ArticlesAndServices a ON a.ArtID = x.ArtID WHERE NOT "
                         "EXISTS (SELECT 1 FROM KX_Project p WHERE p.ProjectID = x.ProjectID) ORDER BY x.MKey",
                         extraColumns()));
    // The project select preselects the owner project from column 8, or no project when that
    // column is NULL.
    if (printRepairForm(check, "updateExtraProjectID", 50, list, [&](int cls, const DbRow& r) {
            printExtraCells(cls, date10(r, 2) + " " + r.text(3, 15) + " " + extraName(r), r.real(7), r.integer(1));
            printProjectSelect(projects, r, 8);
        }))
        return false;

    list.clear();
    // Columns 9 to 11 follow the eight columns of extraColumns. Phase and part options are loaded
    // only for the projects in column 9.
    if (check.needs(Gate::ExtraNoPart))
        list = rows(check, sqlf("SELECT ?, x.ProjectID, x.PhaseID, x.PartID FROM NURV_Extra x LEFT JOIN "
                         "KX_ArticlesAndServices a ON a.ArtID = x.ArtID WHERE NOT EXISTS (SELECT 1 FROM "
                         "KX_Project_Phase_Part s WHERE s.ProjectID = x.ProjectID AND s.PhaseID = x.PhaseID AND "
                         "s.PartID = x.PartID) ORDER BY x.MKey",
                         extraColumns()));
    if (!list.empty()) {
        ProjectStructure s;
        s.load(check, projectsOf(list, 9));
        printRepairForm(check, "updateTimeExtraProjectPhasePart", 51, list, [&](int cls, const DbRow& r) {
            printExtraCells(cls, date10(r, 2) + " " + r.text(3, 15) + " " + extraName(r), r.real(7), r.integer(1));
            printStructureSelects(s, projects, cls, r.integer(9), r.integer(10), r.integer(11));
        });
        return false;
    }

    if (check.needs(Gate::ExtraQuantityUnset)) {
        nullTo(check, "NURV_Extra", "Quantity", sqlf("0"));
        nullTo(check, "NURV_Extra", "Unit", sqlf("''"));
    }

    list.clear();
    // The inner join lists only extras whose project exists; extras of no project were handled by
    // the first form.
    if (check.needs(Gate::ExtraNoUser))
        list = rows(check, sqlf("SELECT ?, p.Project_Title FROM NURV_Extra x LEFT JOIN KX_ArticlesAndServices a ON a.ArtID = "
                         "x.ArtID JOIN KX_Project p ON p.ProjectID = x.ProjectID WHERE x.UserName IS NULL OR NOT "
                         "EXISTS (SELECT 1 FROM KX_Users u WHERE u.UserName = x.UserName) ORDER BY x.MKey",
                         extraColumns()));
    if (!list.empty()) {
        Html users = captureOptions([&] { printUserOptions(check.admin, 40, false); });
        printRepairForm(check, "updateTimeExtraUserName", 55, list, [&](int cls, const DbRow& r) {
            // Unlike extraName, this shows the Article text and, for an article, appends the
            // article's name; column 9 is the project title.
            std::string what = r.text(5, 255) + (r.integer(4) > 0 ? r.text(6, 255) : std::string());
            printExtraCells(cls, date10(r, 2) + " " + r.text(3, 15) + " " + r.text(9, 150) + " " + what, r.real(7),
                            r.integer(1));
            printUserSelect("UserName", users);
        });
        return false;
    }
    return true;
}

namespace {

// The first cells of a time row and its hidden keys (user field named userField).
void printTimeCells(int line, const DbRow& r, const char* userField) {
    // RegTime is divided by 60.0, so 90 prints as 1.50. The user (under the name userField),
    // RegDate and DayPos go into hidden fields as the row's keys.
    std::string date = date10(r, 2);
    // Hours print as %.2f does.
    outHtml(htmlf("<tr class=\"listLine?\"><td>? ? ?</td><td align=\"right\">&nbsp;?</td><td align=\"right\"><input "
                  "type=\"hidden\" name=\"?\" value=\"?\">\n<input type=\"hidden\" name=\"RegDate\" value=\"?\">\n"
                  "<input type=\"hidden\" name=\"DayPos\" value=\"?\">\n",
                  line, date, r.text(1, 15), r.text(5, 255), r.integer(4) / 60.0, userField, r.text(1, 15), date,
                  r.integer(3)));
}

// Columns 1..9 of a time row x: UserName, RegDate, DayPos, RegTime,
// Comments, ProjectID, PhaseID, PartID, the owner project.
Sql timeColumns() {
    // Column 9 is the owner project, built the same way as in extraColumns.
    return sqlf("x.UserName, x.RegDate, x.DayPos, x.RegTime, x.Comments, x.ProjectID, x.PhaseID, x.PartID, ?",
                SqlIdent{kOwnerColumn});
}

}  // namespace

// Mends unset numbers and unknown time types, then tries three forms in turn: rows of no project,
// rows of no part of the structure, and rows of no known user. The first form printed ends the
// stage with false.
bool checkTimeRows(CheckRun& check) {
    setStatusText(40);
    {
        // Unset numbers are found through an index, not by reading every row.
        ApartStage apart(check);
        for (const char* c : {"ExportStatus", "InvoiceBaseNumber", "InvoiceNumber", "InvoiceStatus"})
            nullTo(check, "NURV_TimeTable", c, sqlf("0"));
        // Unknown or NULL time types become 0, but only the values found are named in the update;
        // 0 itself is never treated as unknown.
        indexedOrphanTo(check, "NURV_TimeTable", "TimeTypeID", "KX_TimeTypes", "TimeTypeID", 0);
    }

    Html projects;
    std::vector<DbRow> list;
    // A time row of no project is also one of no part of the structure.
    if (check.needs(Gate::TimeNoPart))
        list = rows(check, sqlf("SELECT ? FROM NURV_TimeTable x WHERE NOT EXISTS (SELECT 1 FROM KX_Project p WHERE "
                         "p.ProjectID = x.ProjectID) ORDER BY x.RegDate, x.UserName, x.DayPos",
                         timeColumns()));
    // The project select preselects the owner project from column 9, which is derived from the
    // row's PhaseID and PartID.
    if (printRepairForm(check, "updateTimeTableProjectID", 53, list, [&](int cls, const DbRow& r) {
            printTimeCells(cls, r, "UserName");
            printProjectSelect(projects, r, 9);
        }))
        return false;

    list.clear();
    // This is reached only when no row lacks a project, so each row listed here has a project but
    // no matching project, phase and part triple.
    if (check.needs(Gate::TimeNoPart))
        list = rows(check, sqlf("SELECT ? FROM NURV_TimeTable x WHERE NOT EXISTS (SELECT 1 FROM KX_Project_Phase_Part s WHERE "
                         "s.ProjectID = x.ProjectID AND s.PhaseID = x.PhaseID AND s.PartID = x.PartID) ORDER BY "
                         "x.RegDate, x.UserName, x.DayPos",
                         timeColumns()));
    if (!list.empty()) {
        ProjectStructure s;
        // Phase and part options are loaded for the projects in column 6.
        s.load(check, projectsOf(list, 6));
        printRepairForm(check, "updateTimeTableProjectPhasePart", 54, list, [&](int cls, const DbRow& r) {
            printTimeCells(cls, r, "UserName");
            printStructureSelects(s, projects, cls, r.integer(6), r.integer(7), r.integer(8));
        });
        return false;
    }

    list.clear();
    if (check.needs(Gate::TimeNoUser))
        list = rows(check, sqlf("SELECT ? FROM NURV_TimeTable x JOIN KX_Project p ON p.ProjectID = x.ProjectID WHERE "
                         "x.UserName IS NULL OR NOT EXISTS (SELECT 1 FROM KX_Users u WHERE u.UserName = x.UserName) "
                         "ORDER BY x.RegDate, x.UserName, x.DayPos",
                         timeColumns()));
    if (!list.empty()) {
        Html users = captureOptions([&] { printUserOptions(check.admin, 40, false); });
        printRepairForm(check, "updateTimeTableUserName", 56, list, [&](int cls, const DbRow& r) {
            // OldUserName carries the row's current user name as a key beside RegDate and DayPos;
            // NewUserName holds the chosen user.
            printTimeCells(cls, r, "OldUserName");
            printUserSelect("NewUserName", users);
        });
        return false;
    }
    return true;
}

}  // namespace dbcheck
