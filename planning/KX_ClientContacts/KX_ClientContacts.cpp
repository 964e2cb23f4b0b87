// KX_ClientContacts: links contact persons of the project's customer to the
// project.
#include <climits>
#include <set>

#include "Actions.h"
#include "FormFaults.h"
#include "Html.h"
#include "KX_Global.h"
#include "RowStamp.h"

namespace {

// Labels of the form's fields.
constexpr unsigned kContactLabel = 3, kCustomerLabel = 4;

struct Contacts {
    int projectId = 0, customerId = 0, doClose = 0, doReload = 0;
    bool refused = false;
    std::string faults;     // the fault text of a save that stored nothing
    bool keepTicks = false;  // the list shows the ticks as posted
    std::set<int> ticked;
    bool stale = false;      // a save from a page older than the stored links
    StampedForm form;        // the stamp and base of the project's links, as the form carries them
};
// The request's state (one per request: a worker serves many).
Contacts& contacts() { return requestLocal<Contacts>(); }

// The stamp of a project's links: a digest of its linked contacts (with
// lock, the project's row is taken for the rest of the transaction).
[[nodiscard]] DbResult linksStamp(int projectId, bool lock, RowStamp& stamp) {
    stamp.reset();
    DbResult r = dbQuery(sqlf("SELECT md5(COALESCE((SELECT string_agg(c.CustomerID || ':' || c.ContactID, ',' ORDER BY "
                     "c.CustomerID, c.ContactID) FROM KX_ClientContacts c WHERE c.ProjectID = p.ProjectID), '')) "
                     "FROM KX_Project p WHERE p.ProjectID = ??",
                     projectId, lock ? sqlf(" FOR UPDATE OF p") : Sql()),
                [&](const DbRow& row) { stamp = row.text(1, 32); });
    if (r.failed()) return r;
    return stamp ? DbResult(DbOutcome::Done) : DbResult(DbOutcome::NoRow);
}

// The links form of the posted project and customer as stored now: the
// stamp and the ticked contacts, in the page's order (boxes).
DbResult loadLinksForm(StampedForm& now) {
    now = StampedForm{};
    FormCheck keys;
    std::optional<int> project = keys.integer("ProjectID", 1, INT_MAX);
    std::optional<int> customer = keys.integer("CustomerID", 0, INT_MAX);
    if (!keys.ok()) return DbOutcome::NoRow;
    DbResult r = linksStamp(*project, false, now.stamp);
    if (!r.done()) return r;
    std::string ticked;
    r = dbQuery(sqlf("SELECT b.ContactID FROM KX_ClientContacts a, KX_Customer_Contacts b WHERE a.CustomerID = "
                     "b.CustomerID AND a.ContactID = b.ContactID AND a.CustomerID = ? AND a.ProjectID = ? "
                     "ORDER BY b.LName, b.FName, b.ContactID",
                     *customer, *project),
                [&](const DbRow& row) {
                    if (!ticked.empty()) ticked += kValueSeparator;
                    ticked += std::to_string(row.integer(1));
                });
    if (r.failed()) return r;
    now.base = {{"CustomerContact", ticked}};
    now.boxes = {"CustomerContact"};
    return DbOutcome::Done;
}

// After a stale save: the contacts linked now beside those ticked.
Html staleLinks(const Contacts& c) {
    std::string stored, typed;
    DbResult read = dbQuery(sqlf("SELECT b.ContactID, b.LName || ', ' || b.FName, EXISTS (SELECT 1 FROM KX_ClientContacts a "
                       "WHERE a.ProjectID = ? AND a.CustomerID = b.CustomerID AND a.ContactID = b.ContactID) "
                       "FROM KX_Customer_Contacts b WHERE b.CustomerID = ? ORDER BY 2, 1",
                       c.projectId, c.customerId),
                  [&](const DbRow& r) {
                      std::string name = r.text(2, 110);
                      if (r.text(3, 5) == "t") stored += (stored.empty() ? "" : "; ") + name;
                      if (c.ticked.count(r.integer(1))) typed += (typed.empty() ? "" : "; ") + name;
                  });
    if (read.failed()) return htmlf("<p class=\"error\">?</p>\n", failureText(kRefusalWord));
    StaleRow row;
    row.current = c.form.stamp;
    row.fields.push_back({getWord(kContactLabel), stored, typed, {"CustomerContact"}});
    return staleNotice(row);
}

// Replaces the project's linked contacts with the ticked ones, all or
// nothing. Every field is read first: the project, its own customer, and
// each ticked contact one of that customer's. Sending the same ticks again
// gives the same links.
void saveContactPerson() {
    Contacts& c = contacts();
    FormCheck check;
    std::optional<int> project = check.integer("ProjectID", 1, INT_MAX);
    RowStamp posted = readRowStamp(check);
    std::optional<long long> customer;
    if (project)
        customer = check.keyNumber("CustomerID", sqlIdent("KX_Project"), sqlIdent("CustomerID"), Need::Required,
                                   sqlf("ProjectID = ?", *project));
    std::vector<std::string> values;
    getFormStringMultiple("CustomerContact", values);
    std::set<int> ids;  // a contact ticked twice is linked once
    for (const std::string& value : values) {
        long long id = 0;
        FieldState state = parseWhole(value, 1, INT_MAX, id);
        if (state == FieldState::Good) ids.insert(static_cast<int>(id));
        else check.fault("CustomerContact", state == FieldState::Absent ? FieldState::Malformed : state);
    }
    if (check.ok() && !ids.empty()) {
        int known = 0;
        if (dbQueryInt(sqlf("SELECT COUNT(*) FROM KX_Customer_Contacts WHERE CustomerID = ? AND ContactID IN (?)",
                            *customer, sqlJoinNumbers(ids)),
                       known)
                    .failed() ||
            known != static_cast<int>(ids.size()))
            check.fault("CustomerContact", FieldState::OutOfRange);
    }
    if (!check.ok()) {
        c.faults = formFaultText(check, kRefusalWord,
                                 {{"ProjectID", 40008}, {"CustomerID", kCustomerLabel}, {"CustomerContact", kContactLabel}});
        c.keepTicks = true;
        c.ticked = ids;
        return;
    }

    DbTransaction transaction;
    // The links the page showed must still be stored: a page loaded before
    // another save would undo it.
    // (A stale save comes merged by the runtime, with the stamp of now, or
    // refused as a conflict.)
    if (transaction.started() && (posted || saveConflicts())) {
        RowStamp now;
        if (!linksStamp(*project, true, now).done()) {
            c.refused = true;
            return;
        }
        if (saveConflicts() || *now != *posted) {
            transaction.rollback();
            c.stale = true;
            c.keepTicks = true;
            c.ticked = ids;
            return;
        }
    }
    bool ok = transaction.started() &&
              !dbExec(sqlf("DELETE FROM KX_ClientContacts WHERE ProjectID = ?", *project)).failed();
    if (ok && !ids.empty()) {
        Sql rows;
        for (int id : ids) {
            if (!rows.empty()) rows.append(", ");
            rows.append("(?, ?, ?)", *project, *customer, id);
        }
        ok = dbExec(sqlf("INSERT INTO KX_ClientContacts (ProjectID, CustomerID, ContactID) VALUES ?", rows)).done();
    }
    if (!ok || transaction.commit().failed()) c.refused = true;
    else noteMergedSave();
}

// Every contact of the customer once; a linked contact's row sorts first.
void printContactPerson() {
    const Contacts& c = contacts();
    int last = 0;
    bool any = false;
    DbResult result = dbQuery(
        sqlf(" SELECT  ContactID ,LName ,FName, 0 FROM KX_Customer_Contacts WHERE CustomerID = ? UNION SELECT "
             "a.ContactID, b.LName, b.FName, a.ProjectID FROM KX_ClientContacts a, KX_Customer_Contacts b WHERE "
             "a.CustomerID = b.CustomerID AND a.ContactID = b.ContactID AND a.CustomerID = ? AND a.ProjectID = ? "
             "ORDER BY 2, 3, 1, 4 DESC",
             c.customerId, c.customerId, c.projectId),
        [&](const DbRow& row) {
            int id = row.integer(1);
            if (any && id == last) return;
            any = true;
            last = id;
            bool ticked = c.keepTicks ? c.ticked.count(id) > 0 : row.integer(4) != 0;
            outHtml(htmlf("<tr>\n<td>\n<input type=\"checkbox\" name=\"CustomerContact\" value=\"?\" ?> </td>\n"
                          "<td>\n?, ?</td>\n</tr>\n",
                          id, ticked ? trustedHtml("checked") : Html(), row.text(2, 50), row.text(3, 50)));
        });
    if (!result.done())
        printFailure();
}

// The page's fields; the check says which did not read (those take their
// defaults).
FormCheck readFields() {
    Contacts& c = contacts();
    FormCheck check;
    c.projectId = check.integer("ProjectID", 0, INT_MAX, Need::Optional).value_or(0);
    c.customerId = check.integer("CustomerID", 0, INT_MAX, Need::Optional).value_or(0);
    c.doClose = check.integer("DoClose", 0, 1, Need::Optional).value_or(0);
    c.doReload = check.integer("DoReload", 0, 1, Need::Optional).value_or(0);
    return check;
}

int printPage() {
    Contacts& c = contacts();
    // A save that stored nothing keeps the window open.
    if (c.refused || !c.faults.empty() || c.stale) c.doClose = c.doReload = 0;
    // The form carries the current stamp and base of the links (after a
    // stale save too; after a fault of a field, as the save was posted).
    if (c.projectId > 0) {
        if (!c.faults.empty()) c.form = postedForm();
        else if (loadLinksForm(c.form).failed()) {
            c.form = StampedForm{};
            c.refused = true;
        }
    }
    MarkerTable markers = {
        {"RowStamp", stampedFormMarker(c.form)},
        {"ProjectID", [](std::string_view) { outPrintf("%d", contacts().projectId); }},
        {"CustomerID", [](std::string_view) { outPrintf("%d", contacts().customerId); }},
        {"PrintContactPerson", [](std::string_view) { printContactPerson(); }},
        {"DoClose", [](std::string_view) { outPrintf("%d", contacts().doClose); }},
        {"DoReload", [](std::string_view) { outPrintf("%d", contacts().doReload); }},
        {"ErrorMsg",
         [](std::string_view) {
             if (contacts().stale) outHtml(staleLinks(contacts()));
             else if (contacts().refused) printRefusal();
             else if (!contacts().faults.empty())
                 outHtml(htmlf("<p class=\"error\">?</p>\n", contacts().faults));
         }},
    };
    fillTemplate("Project_Customer_Contact.htm", markers);
    return 0;
}

int showContacts() {
    if (!readFields().ok()) return answerBadRequest();
    return printPage();
}

int saveContacts() {
    // The save shows a project or customer that does not read as its own
    // fault; the window's switches are no fields of the save.
    FormCheck page = readFields();
    for (const FieldFault& f : page.faults())
        if (f.field == "DoClose" || f.field == "DoReload") return answerBadRequest();
    saveContactPerson();
    return printPage();
}

// A refused or unknown request shows the form with the refusal; a save
// refused for a project that cannot be read names the field.
int refusedPage() {
    readFields();
    Contacts& c = contacts();
    std::string toDo;
    getFormString("ToDo", toDo, 21);
    FormCheck check;
    check.integer("ProjectID", 1, INT_MAX);
    if (toDo == "1" && !check.ok()) c.faults = formFaultText(check, kRefusalWord, {{"ProjectID", 40008}});
    else c.refused = true;
    return printPage();
}

// ToDo 1 saves the ticked contacts, for the project's leader or an
// administrator; without it the page only shows them.
const ActionTable kActions{"ToDo", {
    {"", Access::Read, Who::AnyUser, showContacts},
    {"0", Access::Read, Who::AnyUser, showContacts},
    {"1", Writes::stamped(loadLinksForm), Who::ProjectLeader, saveContacts},
}, Refusal{refusedPage}};
}  // namespace

int main(int argc, char** argv) {
    RequestOptions options;
    static const RequestOptions kOptions = options;
    return runCgi(argc, argv, [] { return runActions("KX_ClientContacts", kActions, kOptions); });
}
