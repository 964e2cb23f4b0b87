// KX_ClientContacts: links contact persons of the project's customer to the
// project.
#include <set>

#include "KX_Global.h"

namespace {

struct Contacts {
    int projectId = 0, customerId = 0, doClose = 0, doReload = 0;
    bool refused = false;
};
// The request's state (one per request: a worker serves many).
Contacts& contacts() { return requestLocal<Contacts>(); }

// Replaces the project's linked contacts with the ticked ones, all or nothing.
void saveContactPerson() {
    std::vector<std::string> values;
    getFormStringMultiple("CustomerContact", values);
    std::set<int> ids;  // a contact ticked twice is linked once
    for (const std::string& value : values) {
        char* end = nullptr;
        long id = std::strtol(value.c_str(), &end, 10);
        if (end != value.c_str() && *end == '\0') ids.insert(static_cast<int>(id));
    }
    DbTransaction transaction;
    if (dbExec(sqlf("DELETE FROM KX_ClientContacts WHERE ProjectID = ?", contacts().projectId)) < 0) {
        outWrite("Error when deleting in function saveContactPerson.");
        return;
    }
    if (!ids.empty()) {
        Sql rows;
        for (int id : ids) {
            if (!rows.empty()) rows.append(", ");
            rows.append("(?, ?, ?)", contacts().projectId, contacts().customerId, id);
        }
        if (dbExec(sqlf("INSERT INTO KX_ClientContacts (ProjectID, CustomerID, ContactID) VALUES ?", rows)) != 0) {
            outWrite("Error when inserting in function saveContactPerson.");
            return;
        }
    }
    transaction.commit();
}

// Every contact of the customer once; a linked contact's row sorts first.
void printContactPerson() {
    int last = 0;
    bool any = false;
    int result = dbQuery(
        sqlf(" SELECT  ContactID ,LName ,FName, 0 FROM KX_Customer_Contacts WHERE CustomerID = ? UNION SELECT "
             "a.ContactID, b.LName, b.FName, a.ProjectID FROM KX_ClientContacts a, KX_Customer_Contacts b WHERE "
             "a.CustomerID = b.CustomerID AND a.ContactID = b.ContactID AND a.CustomerID = ? AND a.ProjectID = ? "
             "ORDER BY 2, 3, 1, 4 DESC",
             contacts().customerId, contacts().customerId, contacts().projectId),
        [&](const DbRow& row) {
            int id = row.integer(1);
            if (any && id == last) return;
            any = true;
            last = id;
            outPrintf("<tr>\n<td>\n<input type=\"checkbox\" name=\"CustomerContact\" value=\"%d\" %s> </td>\n<td>\n",
                      id, row.integer(4) != 0 ? "checked" : "");
            printHtml(row.text(2, 50));
            outWrite(", ");
            printHtml(row.text(3, 50));
            outWrite("</td>\n</tr>\n");
        });
    if (result != 0)
        outWrite("ERROR When selecting customer contact in function printContactPerson, please contact administrator.");
}

// ToDo 1 saves the ticked contacts; without it the page only shows them.
const RequestKinds kRequests = {{{"ToDo", {"", "0"}, {"1"}}}};

int contactsMain() {
    getFormInteger("ProjectID", contacts().projectId, 0);
    getFormInteger("CustomerID", contacts().customerId, 0);
    getFormInteger("DoClose", contacts().doClose, 0);
    getFormInteger("DoReload", contacts().doReload, 0);
    int toDo = 0;
    getFormInteger("ToDo", toDo, 0);
    if (toDo == 1) {
        // Only the project's leader or an administrator changes its contacts().
        if (isProjectLeaderOrAdmin(contacts().projectId))
            saveContactPerson();
        else
            contacts().refused = true;
    }
    MarkerTable markers = {
        {"ProjectID", [](std::string_view) { outPrintf("%d", contacts().projectId); }},
        {"CustomerID", [](std::string_view) { outPrintf("%d", contacts().customerId); }},
        {"PrintContactPerson", [](std::string_view) { printContactPerson(); }},
        {"DoClose", [](std::string_view) { outPrintf("%d", contacts().doClose); }},
        {"DoReload", [](std::string_view) { outPrintf("%d", contacts().doReload); }},
        {"ErrorMsg", [](std::string_view) { if (contacts().refused) printRefusal(); }},
    };
    fillTemplate("Project_Customer_Contact.htm", markers);
    return 0;
}
}  // namespace

int main(int argc, char** argv) {
    return runCgi(argc, argv, [] { return runRequest("KX_ClientContacts", kRequests, contactsMain); });
}
