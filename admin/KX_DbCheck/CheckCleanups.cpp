// The later stages of the database check: contacts, folders, the
// catalogue, members, calendars, invoice headers, plans and saved reports.
#include <climits>

#include "DbCheck.h"

namespace dbcheck {

namespace {

// Contacts whose owner (customer or supplier) is gone: move or delete.
void contactForm(CheckRun& check, const char* action, unsigned word, const char* contacts, const char* owners,
                 const char* ownerKey, const char* oldField, const char* newField, const Html& options) {
    // The query lists contacts whose owner key is NULL or matches no row of the owner table.
    // Columns 1 to 5 are LName, FName, Email, ContactID and the owner key, sorted by owner key and
    // then ContactID. The seven placeholders are filled in order: key, contacts table, key, owners
    // table, key, key, key. For example, a KX_Customer_Contacts row with CustomerID 7 is listed
    // when no KX_Customers row has CustomerID 7.
    std::vector<DbRow> list = rows(check, sqlf("SELECT c.LName, c.FName, c.Email, c.ContactID, c.? FROM ? c WHERE c.? IS NULL "
                                        "OR NOT EXISTS (SELECT 1 FROM ? o WHERE o.? = c.?) ORDER BY c.?, c.ContactID",
                                        sqlIdent(ownerKey), sqlIdent(contacts), sqlIdent(ownerKey), sqlIdent(owners),
                                        sqlIdent(ownerKey), sqlIdent(ownerKey), sqlIdent(ownerKey)));
    // printRepairForm is given the action, word and rows, and calls the callback once per listed
    // row with a row class number. The callback writes that row's markup.
    printRepairForm(check, action, word, list, [&](int cls, const DbRow& r) {
        // Columns are read 1-based: the row shows "LName, FName" and the Email. ContactID and the
        // old owner id go into hidden fields, the second named by oldField. The select is named by
        // newField and starts with a -1 option labelled with word 40004, ahead of the shared owner
        // options.
        outHtml(htmlf("<tr class=\"listLine?\"><td>?, ?</td><td>?&nbsp;</td><td align=\"right\"><input type=\"hidden\" "
                      "name=\"ContactID\" value=\"?\">\n<input type=\"hidden\" name=\"?\" value=\"?\">\n<select "
                      "name=\"?\">\n<option value=\"-1\">?</option>\n",
                      cls, r.text(1, 50), r.text(2, 50), r.text(3, 100), r.integer(4), oldField, r.integer(5), newField,
                      wordHtml(40004)));
        // The options were captured once by the caller, so the owner list is produced once and
        // repeated for every orphan row, not queried per contact.
        outHtml(options);
        // The shared options block holds only the choices, so the closing markup has to be written
        // separately after it for each row.
        outWrite(kSelectEnd);
    });
}

}  // namespace

// Runs three groups in order under one status sequence: orphan customer contacts, then customer
// fields with country groups and client-contact links, then orphan supplier contacts. The contact
// forms only print choices and change nothing themselves.
void checkContacts(CheckRun& check) {
    ApartStage apart(check);
    setStatusText(19);
    // Captured before the form is printed, even when no contact is orphaned; the same HTML is then
    // handed to contactForm for every row.
    Html customers = captureOptions([] { printCompanyOptions(INT_MIN, 40); });
    contactForm(check, "updateCustomerContacts", 20, "KX_Customer_Contacts", "KX_Customers", "CustomerID",
                "OldCustomerID", "NewCustomerID", customers);

    setStatusText(23);
    nullTo(check, "KX_Customers", "CostPerHour", sqlf("0"));
    // Lists customers whose CountryGroup is NULL or unknown, with columns CustomerID and Company,
    // sorted by company name.
    std::vector<DbRow> list = rows(check, sqlf("SELECT c.CustomerID, c.Company FROM KX_Customers c WHERE c.CountryGroup IS "
                                        "NULL OR NOT EXISTS (SELECT 1 FROM KX_CountryGroup g WHERE g.CountryGroup = "
                                        "c.CountryGroup) ORDER BY c.Company, c.CustomerID"));
    if (!list.empty()) {
        // Unlike the contact forms, the group options are captured only when at least one customer
        // needs repair, so a clean table costs just the one query.
        Html groups = captureOptions([] { printCountryGroupOptions(INT_MIN, 40); });
        printRepairForm(check, "updateCustomerCountryGroups", 24, list, [&](int cls, const DbRow& r) {
            // Column 2, the company name, is shown and column 1, CustomerID, goes into the hidden
            // field. This select has no -1 entry ahead of the group options.
            outHtml(htmlf("<tr class=\"listLine?\"><td>?</td><td>&nbsp;</td><td align=\"right\"><input "
                          "type=\"hidden\" name=\"CustomerID\" value=\"?\">\n<select name=\"CountryGroup\">\n",
                          cls, r.text(2, 100), r.integer(1)));
            outHtml(groups);
            outWrite(kSelectEnd);
        });
    }
    nullTo(check, "KX_Customers", "PricePerHour", sqlf("0"));
    // A client-contact link survives only if its project belongs to its customer and its contact
    // is a contact of that customer. For example, (ProjectID 5, CustomerID 3, ContactID 9) stays
    // only when project 5 has CustomerID 3 and customer 3 has contact 9. Either failing check
    // removes the link.
    run(check, sqlf("DELETE FROM KX_ClientContacts x WHERE NOT EXISTS (SELECT 1 FROM KX_Project p WHERE p.ProjectID = "
                    "x.ProjectID AND p.CustomerID = x.CustomerID) OR NOT EXISTS (SELECT 1 FROM KX_Customer_Contacts c "
                    "WHERE c.CustomerID = x.CustomerID AND c.ContactID = x.ContactID)"));

    setStatusText(26);
    Html suppliers = captureOptions([] { printDelivererOptions(INT_MIN, 40); });
    contactForm(check, "updateDelivererContacts", 27, "KX_Deliverer_Contacts", "KX_Deliverers", "DelivID", "OldDelivID",
                "NewDelivID", suppliers);
}

// The order matters: folders of missing projects go first, then surplus root folders, so the
// content and closed-state deletions further down also catch rows of folders removed by these
// statements.
void checkFolders(CheckRun& check) {
    ApartStage apart(check);
    setStatusText(28);
    run(check, sqlf("DELETE FROM KX_Folders f WHERE f.ProjectID IS NULL OR NOT EXISTS (SELECT 1 FROM KX_Project p "
                    "WHERE p.ProjectID = f.ProjectID)"));
    // A root folder (ParentID 0) is a candidate only when its project has more than one root. It
    // must also hold no content and have no subfolders. So with roots A, holding content, and B,
    // empty and childless, only B is deleted.
    run(check, sqlf("DELETE FROM KX_Folders f WHERE f.ParentID = 0 AND (SELECT COUNT(*) FROM KX_Folders g WHERE "
                    "g.ProjectID = f.ProjectID AND g.ParentID = 0) > 1 AND NOT EXISTS (SELECT 1 FROM KX_FolderContent "
                    "c WHERE c.FolderID = f.FolderID) AND NOT EXISTS (SELECT 1 FROM KX_Folders s WHERE s.ParentID = "
                    "f.FolderID)"));
    // Placed after both folder deletions so that content of any folder removed above is removed as
    // well.
    run(check, sqlf("DELETE FROM KX_FolderContent c WHERE c.FolderID IS NULL OR NOT EXISTS (SELECT 1 FROM KX_Folders f "
                    "WHERE f.FolderID = c.FolderID)"));
    // Content owners that are NULL or no longer users are reassigned to check.admin rather than
    // deleted, so the content itself stays.
    run(check, sqlf("UPDATE KX_FolderContent c SET ContentOwner = ? WHERE c.ContentOwner IS NULL OR NOT EXISTS (SELECT "
                    "1 FROM KX_Users u WHERE u.UserName = c.ContentOwner)",
                    check.admin));
    // A closed-folder row is kept only when both its user and its folder still exist; a NULL in
    // either key deletes it.
    run(check, sqlf("DELETE FROM KX_FolderClosed c WHERE c.UserName IS NULL OR c.FolderID IS NULL OR NOT EXISTS "
                    "(SELECT 1 FROM KX_Users u WHERE u.UserName = c.UserName) OR NOT EXISTS (SELECT 1 FROM KX_Folders "
                    "f WHERE f.FolderID = c.FolderID)"));
}

// Parts are listed and deleted before phases are examined. Since an unused phase must have no
// KX_Part rows, a phase whose only parts were just removed is then found in the same run.
void checkCatalogue(CheckRun& check) {
    ApartStage apart(check);
    // The name column depends on the language and is prefixed with the alias x, which both the
    // part and the phase queries use for their own table.
    SqlIdent partName = sqlIdent("x." + languageColumn().text);
    // Parts of no catalogue phase, and unused parts of State 0.
    Sql parts = sqlf("NOT EXISTS (SELECT 1 FROM KX_Phase c WHERE c.PhaseID = x.PhaseID) OR (x.State = 0 AND NOT "
                     "EXISTS (SELECT 1 FROM KX_Project_Phase_Part u WHERE u.PhaseID = x.PhaseID AND u.PartID = "
                     "x.PartID) AND NOT EXISTS (SELECT 1 FROM KX_Phase_Part_ProjectType u WHERE u.PhaseID = x.PhaseID "
                     "AND u.PartID = x.PartID) AND NOT EXISTS (SELECT 1 FROM NURV_TimeTable u WHERE u.PhaseID = "
                     "x.PhaseID AND u.PartID = x.PartID) AND NOT EXISTS (SELECT 1 FROM NURV_Extra u WHERE u.PhaseID = "
                     "x.PhaseID AND u.PartID = x.PartID))");
    setStatusText(33);
    // The same parts condition drives both this listing and the DELETE below, so the report shows
    // the rows the DELETE targets.
    std::vector<DbRow> list =
        rows(check, sqlf("SELECT x.PhaseID, x.PartID, ? FROM KX_Part x WHERE ? ORDER BY x.PhaseID, x.PartID", partName, parts));
    if (!list.empty()) {
        // This list is only a report: the rows are deleted right after it is printed, so no
        // per-row inputs are written, only a head, lines and the closing tags.
        printRepairFormHead("deleteParts", 42);
        int line = 0;
        for (const DbRow& r : list)
            outHtml(htmlf("<tr class=\"listLine?\"><td>?: ?</td><td>?: ?</td><td>?&nbsp</td></tr>\n", line++ % 2 + 1,
                          wordHtml(40009), r.integer(1), wordHtml(40010), r.integer(2), r.text(3, 255)));
        outWrite("</table></form>\n");
        run(check, sqlf("DELETE FROM KX_Part x WHERE ?", parts));
    }
    for (const char* c : {"CreatedBy", "OwnedBy"})
        orphanTo(check, "KX_Part", c, "KX_Users", "UserName", sqlf("'Admin'"));

    // A phase is deleted only when its State is 0 and no part, project phase, project part,
    // project type link, time row or extra refers to it.
    Sql phases = sqlf("x.State = 0 AND NOT EXISTS (SELECT 1 FROM KX_Part u WHERE u.PhaseID = x.PhaseID) AND NOT "
                      "EXISTS (SELECT 1 FROM KX_Project_Phase u WHERE u.PhaseID = x.PhaseID) AND NOT EXISTS (SELECT 1 "
                      "FROM KX_Project_Phase_Part u WHERE u.PhaseID = x.PhaseID) AND NOT EXISTS (SELECT 1 FROM "
                      "KX_Phase_ProjectType u WHERE u.PhaseID = x.PhaseID) AND NOT EXISTS (SELECT 1 FROM "
                      "KX_Phase_Part_ProjectType u WHERE u.PhaseID = x.PhaseID) AND NOT EXISTS (SELECT 1 FROM "
                      "NURV_TimeTable u WHERE u.PhaseID = x.PhaseID) AND NOT EXISTS (SELECT 1 FROM NURV_Extra u "
                      "WHERE u.PhaseID = x.PhaseID)");
    setStatusText(39);
    list = rows(check, sqlf("SELECT x.PhaseID, ? FROM KX_Phase x WHERE ? ORDER BY x.PhaseID", partName, phases));
    if (!list.empty()) {
        printRepairFormHead("deletePhases", 43);
        int line = 0;
        for (const DbRow& r : list)
            outHtml(htmlf("<tr class=\"listLine?\"><td>?: ?</td><td>?&nbsp</td><td>&nbsp</td></tr>\n", line++ % 2 + 1,
                          wordHtml(40009), r.integer(1), r.text(2, 255)));
        outWrite("</table></form>\n");
        run(check, sqlf("DELETE FROM KX_Phase x WHERE ?", phases));
    }
    for (const char* c : {"CreatedBy", "OwnedBy"})
        orphanTo(check, "KX_Phase", c, "KX_Users", "UserName", sqlf("'Admin'"));
}

// Each step runs only when check.needs grants its gate, except the two removed-user deletions,
// which always run. Within each member table, deletions come before the inserts that add leaders,
// responsible users and time registrants.
void checkMembers(CheckRun& check) {
    setStatusText(52);
    if (check.needs(Gate::ProjectMembers))
        run(check, sqlf("DELETE FROM KX_Project_Members m WHERE NOT EXISTS (SELECT 1 FROM KX_Users u WHERE u.UserName "
                        "= m.UserName) OR NOT EXISTS (SELECT 1 FROM KX_Project p WHERE p.ProjectID = m.ProjectID)"));
    // Adds each project's leader as a member when the leader is an existing user and not yet a
    // member, so repeated runs insert nothing new.
    if (check.needs(Gate::LeaderMembers))
        run(check, sqlf("INSERT INTO KX_Project_Members (ProjectID, UserName) SELECT p.ProjectID, "
                        "p.ProjectLeader_UserName FROM KX_Project p WHERE EXISTS (SELECT 1 FROM KX_Users u WHERE "
                        "u.UserName = p.ProjectLeader_UserName) AND NOT EXISTS (SELECT 1 FROM KX_Project_Members m "
                        "WHERE m.ProjectID = p.ProjectID AND m.UserName = p.ProjectLeader_UserName)"));

    // Members of removed users, found among the members' users.
    run(check, sqlf("DELETE FROM KX_Project_Phase_Members m WHERE m.UserName = ANY (ARRAY(SELECT d.k FROM (?) d WHERE "
                    "NOT EXISTS (SELECT 1 FROM KX_Users u WHERE u.UserName = d.k)))",
                    distinctValues("KX_Project_Phase_Members", "UserName")));
    // The unconditional statement above removes phase members of removed users. This one drops
    // members whose project/phase pair no longer exists in KX_Project_Phase.
    if (check.needs(Gate::PhaseMembersNoPhase))
        run(check, sqlf("DELETE FROM KX_Project_Phase_Members m WHERE NOT EXISTS (SELECT 1 FROM KX_Project_Phase f "
                        "WHERE f.ProjectID = m.ProjectID AND f.PhaseID = m.PhaseID)"));
    // Adds each phase's responsible user when that user exists and is not yet a member of that
    // phase.
    if (check.needs(Gate::PhaseResponsibleMembers))
        run(check, sqlf("INSERT INTO KX_Project_Phase_Members (ProjectID, PhaseID, UserName) SELECT f.ProjectID, "
                        "f.PhaseID, f.Responsible_UserName FROM KX_Project_Phase f WHERE EXISTS (SELECT 1 FROM "
                        "KX_Users u WHERE u.UserName = f.Responsible_UserName) AND NOT EXISTS (SELECT 1 FROM "
                        "KX_Project_Phase_Members m WHERE m.ProjectID = f.ProjectID AND m.PhaseID = f.PhaseID AND "
                        "m.UserName = f.Responsible_UserName)"));

    // distinctValues supplies a subquery whose column k holds the distinct user names of the
    // table. The user lookup therefore runs once per name instead of once per member row, and ANY
    // over the resulting array removes every row of a missing user.
    run(check, sqlf("DELETE FROM KX_Project_Phase_Part_Members m WHERE m.UserName = ANY (ARRAY(SELECT d.k FROM (?) d "
                    "WHERE NOT EXISTS (SELECT 1 FROM KX_Users u WHERE u.UserName = d.k)))",
                    distinctValues("KX_Project_Phase_Part_Members", "UserName")));
    if (check.needs(Gate::PartMembersNoPart))
        run(check, sqlf("DELETE FROM KX_Project_Phase_Part_Members m WHERE NOT EXISTS (SELECT 1 FROM "
                        "KX_Project_Phase_Part s WHERE s.ProjectID = m.ProjectID AND s.PhaseID = m.PhaseID AND "
                        "s.PartID = m.PartID)"));
    // Responsible users of a part get the part's StartDate and EndDate copied into their
    // membership row.
    if (check.needs(Gate::PartResponsibleMembers))
        run(check, sqlf("INSERT INTO KX_Project_Phase_Part_Members (ProjectID, PhaseID, PartID, UserName, StartDate, "
                        "EndDate) SELECT s.ProjectID, s.PhaseID, s.PartID, s.Responsible_UserName, s.StartDate, "
                        "s.EndDate FROM KX_Project_Phase_Part s WHERE EXISTS (SELECT 1 FROM KX_Users u WHERE "
                        "u.UserName = s.Responsible_UserName) AND NOT EXISTS (SELECT 1 FROM "
                        "KX_Project_Phase_Part_Members m WHERE m.ProjectID = s.ProjectID AND m.PhaseID = s.PhaseID AND "
                        "m.PartID = s.PartID AND m.UserName = s.Responsible_UserName)"));

    // Who registered time or extras on a part becomes a member of its
    // project, phase and part: the keys of the time rows come from
    // KX_PartUserRows, and are read once for the three tables. Each insert
    // depends only on its own table's rows above, so the three come last.
    if (!check.needs(Gate::RegisteredMembers)) return;
    // The MATERIALIZED CTE w reads time rows with TimeRows > 0 and extras once; UNION drops
    // duplicate keys. w has one row per part, so the project and phase inserts use DISTINCT. For
    // example, user u with time on parts (1,2,3) and (1,2,4) yields one project row (1,u), one
    // phase row (1,2,u) and two part rows. The part insert joins KX_Project_Phase_Part, which
    // drops parts that do not exist and supplies their dates.
    run(check, sqlf("WITH w AS MATERIALIZED (SELECT ProjectID, PhaseID, PartID, UserName FROM KX_PartUserRows WHERE "
                    "TimeRows > 0 UNION SELECT ProjectID, PhaseID, PartID, UserName FROM NURV_Extra), projects AS "
                    "(INSERT INTO KX_Project_Members (ProjectID, UserName) SELECT DISTINCT w.ProjectID, w.UserName "
                    "FROM w WHERE EXISTS (SELECT 1 FROM KX_Project p WHERE p.ProjectID = w.ProjectID) AND EXISTS "
                    "(SELECT 1 FROM KX_Users u WHERE u.UserName = w.UserName) AND NOT EXISTS (SELECT 1 FROM "
                    "KX_Project_Members m WHERE m.ProjectID = w.ProjectID AND m.UserName = w.UserName)), phases AS "
                    "(INSERT INTO KX_Project_Phase_Members (ProjectID, PhaseID, UserName) SELECT DISTINCT w.ProjectID, "
                    "w.PhaseID, w.UserName FROM w WHERE EXISTS (SELECT 1 FROM KX_Project_Phase f WHERE f.ProjectID = "
                    "w.ProjectID AND f.PhaseID = w.PhaseID) AND EXISTS (SELECT 1 FROM KX_Users u WHERE u.UserName = "
                    "w.UserName) AND NOT EXISTS (SELECT 1 FROM KX_Project_Phase_Members m WHERE m.ProjectID = "
                    "w.ProjectID AND m.PhaseID = w.PhaseID AND m.UserName = w.UserName)) INSERT INTO "
                    "KX_Project_Phase_Part_Members (ProjectID, PhaseID, PartID, UserName, StartDate, EndDate) SELECT "
                    "w.ProjectID, w.PhaseID, w.PartID, w.UserName, s.StartDate, s.EndDate FROM w JOIN "
                    "KX_Project_Phase_Part s ON s.ProjectID = w.ProjectID AND s.PhaseID = w.PhaseID AND s.PartID = "
                    "w.PartID WHERE EXISTS (SELECT 1 FROM KX_Users u WHERE u.UserName = w.UserName) AND NOT EXISTS "
                    "(SELECT 1 FROM KX_Project_Phase_Part_Members m WHERE m.ProjectID = w.ProjectID AND m.PhaseID = "
                    "w.PhaseID AND m.PartID = w.PartID AND m.UserName = w.UserName)"));
}

// Returns false only when the group-mismatch deletion fails, after setting check.failed. The
// calendar steps after it are then skipped; every other statement goes through run, and the
// function returns true.
bool checkCalendars(CheckRun& check) {
    ApartStage apart(check);
    setStatusText(25);
    // Rows with a NULL UserName go. Rows whose UserName is 'X' are kept even though no such user
    // exists; all others need an existing user.
    run(check, sqlf("DELETE FROM KX_DefaultTimes d WHERE d.UserName IS NULL OR (d.UserName <> 'X' AND NOT EXISTS "
                    "(SELECT 1 FROM KX_Users u WHERE u.UserName = d.UserName))"));
    // A user's week rows of a group he no longer belongs to.
    DbResult done = dbExec(sqlf("DELETE FROM KX_DefaultTimes d WHERE EXISTS (SELECT 1 FROM KX_Users u WHERE u.UserName = "
                                "d.UserName AND u.UserGroupID IS DISTINCT FROM d.UserGroupID)"));
    // The statement above is issued through dbExec instead of run so that its failure can stop
    // this stage. IS DISTINCT FROM compares NULLs as values: a row with a NULL group is deleted
    // when its user has group 4, and kept when both are NULL.
    if (done.failed()) {
        check.failed = true;
        return false;
    }
    // rowsChanged is signalled only when done() reports true for the result.
    if (done.done()) check.rowsChanged();
    // Days without time through their index, days of removed users among the
    // calendar's users.
    run(check, sqlf("DELETE FROM KX_UserCalendar c WHERE c.WorkingTime IS NULL OR c.WorkingTime = 0 OR c.UserName = "
                    "ANY (ARRAY(SELECT d.k FROM (?) d WHERE NOT EXISTS (SELECT 1 FROM KX_Users u WHERE u.UserName = "
                    "d.k)))",
                    distinctValues("KX_UserCalendar", "UserName")));
    // A holiday row is kept only when its user is 'X' or exists and its group is -1 or exists. A
    // NULL UserName or UserGroupID counts as distinct from 'X' or -1 and has no match, so such
    // rows are deleted.
    run(check, sqlf("DELETE FROM KX_UserHolidays h WHERE (h.UserName IS DISTINCT FROM 'X' AND NOT EXISTS (SELECT 1 "
                    "FROM KX_Users u WHERE u.UserName = h.UserName)) OR (h.UserGroupID IS DISTINCT FROM -1 AND NOT "
                    "EXISTS (SELECT 1 FROM KX_UserGroups g WHERE g.UserGroupID = h.UserGroupID))"));
    setStatusText(29);
    nullTo(check, "KX_Holidays", "IsHalfHoliday", sqlf("0"));
    return true;
}

// Repeats one sequence of repairs for the invoice header table and the invoice base header table.
// Each table is skipped when check.needs refuses its gate. The last-projects cleanup at the end
// runs regardless of the gates.
void checkInvoices(CheckRun& check) {
    ApartStage apart(check);
    setStatusText(30);
    // Describes one header table: its name, the column holding the document number, the form
    // action for customer repair, whether it has PaymentTotal, and the gate that enables it.
    struct Headers {
        const char *table, *key, *action;
        bool invoices;
        Gate gate;
    };
    for (const Headers& h :
         {Headers{"KX_Billing_Header", "InvoiceNumber", "updateInvoiceCustomers", true, Gate::InvoiceRows},
          Headers{"KX_BillingBase_Header", "InvoiceBaseNumber", "updateInvoiceBaseCustomers", false,
                  Gate::InvoiceBaseRows}}) {
        if (!check.needs(h.gate)) continue;
        orphanTo(check, h.table, "PriceType", "KX_PriceType", "PriceType", sqlf("0"));
        orphanTo(check, h.table, "CountryGroup", "KX_CountryGroup", "CountryGroup", sqlf("0"));
        run(check, sqlf("UPDATE ? t SET CreatedBy = ? WHERE t.CreatedBy IS NULL OR NOT EXISTS (SELECT 1 FROM KX_Users "
                        "u WHERE u.UserName = t.CreatedBy)",
                        sqlIdent(h.table), check.admin));
        // Lists headers whose CustomerID is NULL or unknown, with columns NumberPrefix, the number
        // column named by h.key, and RegDate, sorted by number.
        std::vector<DbRow> list = rows(check, sqlf("SELECT t.NumberPrefix, t.?, t.RegDate FROM ? t WHERE t.CustomerID IS NULL "
                                            "OR NOT EXISTS (SELECT 1 FROM KX_Customers c WHERE c.CustomerID = "
                                            "t.CustomerID) ORDER BY t.?",
                                            sqlIdent(h.key), sqlIdent(h.table), sqlIdent(h.key)));
        if (!list.empty()) {
            // Captured inside the loop and only when rows exist, so a table without orphans never
            // produces the customer list.
            Html customers = captureOptions([] { printCompanyOptions(INT_MIN, 40); });
            printRepairForm(check, h.action, 31, list, [&](int cls, const DbRow& r) {
                // The row shows prefix and number, then the first ten characters of the RegDate
                // text. A hidden field named by h.key carries the number, which is column 2 used a
                // second time.
                outHtml(htmlf("<tr class=\"listLine?\"><td>? ?</td><td>?&nbsp;</td><td align=\"right\"><input "
                              "type=\"hidden\" name=\"?\" value=\"?\">\n<select name=\"CustomerID\">\n",
                              cls, r.text(1, 20), r.integer(2), r.timestamp(3).substr(0, 10), h.key, r.integer(2)));
                outHtml(customers);
                outWrite(kSelectEnd);
            });
        }
        for (const char* c : {"ExportStatus", "InvoiceStatus", "InvoiceTotal"}) nullTo(check, h.table, c, sqlf("0"));
        // Unknown or orphan language ids fall back to the language of the running check,
        // check.language.
        orphanTo(check, h.table, "LanguageID", "ELQ_Languages", "LanguageID", sqlf("?", check.language));
        nullTo(check, h.table, "ListFormat", sqlf("63"));
        nullTo(check, h.table, "OverdueInterest", sqlf("0"));
        // Only the invoice header table has PaymentTotal; the base header entry sets invoices to
        // false.
        if (h.invoices) nullTo(check, h.table, "PaymentTotal", sqlf("0"));
        orphanTo(check, h.table, "ProjectID", "KX_Project", "ProjectID", sqlf("0"));
        for (const char* c : {"VAT", "VATPercent"}) nullTo(check, h.table, c, sqlf("0"));
    }
    run(check, sqlf("DELETE FROM KX_LastProjects l WHERE NOT EXISTS (SELECT 1 FROM KX_Users u WHERE u.UserName = "
                    "l.UserName) OR NOT EXISTS (SELECT 1 FROM KX_Project p WHERE p.ProjectID = l.ProjectID)"));
}

// Plans of removed users are deleted first, so the following search for plans of missing parts
// only meets rows whose user still exists.
void checkPlansAndReports(CheckRun& check) {
    setStatusText(48);
    // Plans of removed users and of parts outside the structure, found among
    // the plans' users and parts.
    run(check, sqlf("DELETE FROM KX_PlannedTime t WHERE t.UserName = ANY (ARRAY(SELECT d.k FROM (?) d WHERE NOT EXISTS "
                    "(SELECT 1 FROM KX_Users u WHERE u.UserName = d.k)))",
                    distinctValues("KX_PlannedTime", "UserName")));
    // parts collects one tuple per distinct missing key. Rows (1,2,3) and (1,2,4) become "(1, 2,
    // 3), (1, 2, 4)" for the IN list. It stays empty when the gate is refused or nothing is found.
    Sql parts;
    std::vector<DbRow> list;
    if (check.needs(Gate::PlansNoPart))
        list = rows(check, sqlf("SELECT DISTINCT t.ProjectID, t.PhaseID, t.PartID FROM KX_PlannedTime t WHERE NOT EXISTS "
                         "(SELECT 1 FROM KX_Project_Phase_Part s WHERE s.ProjectID = t.ProjectID AND s.PhaseID = "
                         "t.PhaseID AND s.PartID = t.PartID)"));
    for (const DbRow& r : list) {
        if (!parts.empty()) parts.append(", ");
        parts.append("(?, ?, ?)", r.integer(1), r.integer(2), r.integer(3));
    }
    // The DELETE is skipped when parts is empty, since an empty IN () list is not valid SQL.
    if (!parts.empty())
        run(check, sqlf("DELETE FROM KX_PlannedTime WHERE (ProjectID, PhaseID, PartID) IN (?)", parts));
    // Each of these seven KX_TimeTypes columns gets 0 in place of NULL, one nullTo call per
    // column.
    for (const char* c :
         {"CostPerHour", "CostPercent", "IsDebitable", "OnSalary", "OrderBy", "PricePerHour", "PricePercent"})
        nullTo(check, "KX_TimeTypes", c, sqlf("0"));
    // Saved reports of removed users go to the administrator who runs the check.
    for (const char* t : {"KX_MonthSheet", "KX_HoursSpent", "KX_LoadPlan"})
        run(check, sqlf("UPDATE ? t SET ReportOwner = ? WHERE t.ReportOwner IS NULL OR NOT EXISTS (SELECT 1 FROM "
                        "KX_Users u WHERE u.UserName = t.ReportOwner)",
                        sqlIdent(t), check.admin));
}

}  // namespace dbcheck
