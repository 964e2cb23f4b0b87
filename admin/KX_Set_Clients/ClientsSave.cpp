// Writes of the customer register. A new customer or contact takes its key
// and gets its columns in one transaction; a delete is decided in the same
// statement that deletes, so a reference added meanwhile is never orphaned.
#include "Clients.h"
#include "CustomerFolders.h"

namespace {

Customer readCustomerFields() {
    Customer c;
    getFormString("Title", c.Title, 51);
    getFormString("Company", c.Company, 76);
    getFormString("Address", c.Address, 101);
    getFormString("VisitAddress", c.VisitAddress, 101);
    getFormString("City", c.City, 51);
    getFormString("Zipcode", c.Zipcode, 21);
    getFormString("Country", c.Country, 51);
    getFormString("Phonenumber", c.Phonenumber, 26);
    getFormString("Fax", c.Fax, 26);
    getFormString("Cellphonenumber", c.Cellphonenumber, 26);
    getFormString("Name", c.Name, 76);
    getFormString("Path", c.Path, 255);
    getFormString("WWWAddress", c.WWWAddress, 151);
    getFormString("Department", c.Department, 101);
    getFormInteger("CountryGroup", c.CountryGroup, 0);
    return c;
}

CustomerContact readContactFields() {
    CustomerContact c;
    getFormString("FName", c.FName, 51);
    getFormString("LName", c.LName, 51);
    getFormString("Title", c.Title, 51);
    getFormString("Email", c.Email, 81);
    getFormString("Address", c.Address, 101);
    getFormString("Zipcode", c.Zipcode, 21);
    getFormString("City", c.City, 51);
    getFormString("Country", c.Country, 51);
    getFormString("Phonenumber", c.Phonenumber, 26);
    getFormString("Fax", c.Fax, 26);
    getFormString("Cellphonenumber", c.Cellphonenumber, 26);
    return c;
}

int countWhere(Sql query) {
    int n = 0;
    return dbQueryInt(query, n) == 0 ? n : -1;
}

// With automatic titles: the Path is kept only when it is one plain folder
// name no other customer has and its folder exists after the save; a Name
// that another customer has is cut to three characters.
void applyAutoTitle(ClientsRequest& req, Customer& c, CustomerFolder& folder, bool& savePath) {
    std::string oldPath;
    getFormString("OldPath", oldPath, 255);
    savePath = false;
    if (!c.Path.empty() && c.Path != oldPath) {
        int taken = countWhere(sqlf("SELECT COUNT(*) FROM KX_Customers WHERE Path = ? AND CustomerID <> ?", c.Path,
                                    req.customerId));
        if (taken != 0) req.message = c.Path + " " + getWord(kWordPathTaken);
        else savePath = folder.make(c.Path, req.message);
    }
    if (!c.Name.empty() &&
        countWhere(sqlf("SELECT COUNT(*) FROM KX_Customers WHERE Name = ? AND CustomerID <> ?", c.Name,
                        req.customerId)) != 0) {
        req.message = getWord(kWordNameTaken);
        if (c.Name.size() > 3) c.Name.resize(3);
    }
}

int nextKey(const char* table, const char* column, const Sql& where, int& key) {
    if (dbNextKey(sqlIdent(table), sqlIdent(column), where, key) != 0) return -1;
    if (key < 1) key = 1;
    return 0;
}

}  // namespace

int storeCustomer(ClientsRequest& req) {
    Customer c = readCustomerFields();
    DbTransaction tx;
    const bool creating = req.customerId == 0;
    if (!tx.started()) {
        req.message = getWord(kRefusalWord);
        return 1;
    }
    if (creating) {
        int id = 0;
        if (nextKey("KX_Customers", "CustomerID", Sql(), id) != 0) {
            req.message = getWord(kRefusalWord);
            return 1;
        }
        if (dbExec(sqlf("INSERT INTO KX_Customers (CustomerID) VALUES (?)", id)) != 0) {
            req.message = getWord(kRefusalWord);
            return 2;
        }
        req.customerId = id;
    }
    CustomerFolder folder;
    bool savePath = false;
    if (req.autoTitle) applyAutoTitle(req, c, folder, savePath);

    Sql update = sqlf("UPDATE KX_Customers SET Title = ?, Company = ?, Address = ?, VisitAddress = ?, City = ?, "
                      "Zipcode = ?, Country = ?, Phonenumber = ?, Fax = ?, Cellphonenumber = ?, WWWAddress = ?, "
                      "Department = ?, CountryGroup = ?",
                      c.Title, c.Company, c.Address, c.VisitAddress, c.City, c.Zipcode, c.Country, c.Phonenumber,
                      c.Fax, c.Cellphonenumber, c.WWWAddress, c.Department, c.CountryGroup);
    // Name and Path change only with automatic titles on; an empty one never
    // clears the stored one.
    if (req.autoTitle && !c.Name.empty()) update.append(", Name = ?", c.Name);
    if (savePath) update.append(", Path = ?", c.Path);
    update.append(" WHERE CustomerID = ?", req.customerId);
    if (dbExec(update) != 0 || tx.commit() != 0) {
        tx.rollback();
        folder.removeMade();
        req.message = getWord(kRefusalWord);
        if (creating) req.customerId = 0;
        return 1;
    }
    return 0;
}

int storeCustomerContact(ClientsRequest& req) {
    CustomerContact c = readContactFields();
    const bool creating = req.contactId == 0;
    DbTransaction tx;
    int result = 0;
    // Only a contact of an existing customer (its row is held until the end).
    int owners = -1;
    if (!tx.started() ||
        dbQueryInt(sqlf("SELECT COUNT(*) FROM (SELECT CustomerID FROM KX_Customers WHERE CustomerID = ? FOR UPDATE) c",
                        req.customerId),
                   owners) != 0 ||
        owners != 1)
        result = 3;
    if (result == 0 && creating) {
        int id = 0;
        if (nextKey("KX_Customer_Contacts", "ContactID", sqlf("CustomerID = ?", req.customerId), id) != 0) result = 1;
        else if (dbExec(sqlf("INSERT INTO KX_Customer_Contacts (CustomerID, ContactID) VALUES (?, ?)",
                             req.customerId, id)) != 0)
            result = 2;
        else req.contactId = id;
    }
    if (result == 0 &&
        dbExec(sqlf("UPDATE KX_Customer_Contacts SET FName = ?, LName = ?, Title = ?, Email = ?, Address = ?, "
                    "Zipcode = ?, City = ?, Country = ?, Phonenumber = ?, Fax = ?, Cellphonenumber = ? "
                    "WHERE CustomerID = ? AND ContactID = ?",
                    c.FName, c.LName, c.Title, c.Email, c.Address, c.Zipcode, c.City, c.Country, c.Phonenumber,
                    c.Fax, c.Cellphonenumber, req.customerId, req.contactId)) != 0)
        result = 3;
    if (result == 0 && tx.commit() != 0) result = 3;
    if (result != 0) {
        tx.rollback();
        req.message = getWord(kRefusalWord);
        if (creating) req.contactId = 0;
    }
    return result;
}

int removeCustomer(ClientsRequest& req) {
    const int id = req.customerId;
    int r = dbExec(sqlf("DELETE FROM KX_Customers WHERE CustomerID = ? "
                        "AND NOT EXISTS (SELECT 1 FROM KX_Project WHERE CustomerID = ?) "
                        "AND NOT EXISTS (SELECT 1 FROM KX_Customer_Contacts WHERE CustomerID = ?) "
                        "AND NOT EXISTS (SELECT 1 FROM KX_Billing_Header WHERE CustomerID = ?) "
                        "AND NOT EXISTS (SELECT 1 FROM KX_BillingBase_Header WHERE CustomerID = ?)",
                        id, id, id, id, id));
    if (r == 0) return 0;
    // Not deleted: the first reference in order names the reason.
    struct Reference {
        const char* table;
        unsigned word;
    } references[] = {{"KX_Project", kWordHasProjects},
                      {"KX_Customer_Contacts", kWordHasContacts},
                      {"KX_Billing_Header", kWordHasInvoices},
                      {"KX_BillingBase_Header", kWordHasBases}};
    req.message = getWord(kRefusalWord);
    if (r == -1) return 1;
    for (const Reference& ref : references) {
        if (countWhere(sqlf("SELECT COUNT(*) FROM ? WHERE CustomerID = ?", sqlIdent(ref.table), id)) > 0) {
            req.message = getWord(ref.word);
            break;
        }
    }
    return 1;
}

int removeCustomerContact(ClientsRequest& req) {
    DbTransaction tx;
    bool ok = tx.started() &&
              dbExec(sqlf("DELETE FROM KX_ClientContacts WHERE CustomerID = ? AND ContactID = ?", req.customerId,
                          req.contactId)) != -1 &&
              dbExec(sqlf("DELETE FROM KX_Customer_Contacts WHERE CustomerID = ? AND ContactID = ?", req.customerId,
                          req.contactId)) == 0 &&
              tx.commit() == 0;
    if (!ok) req.message = getWord(kRefusalWord);
    return ok ? 0 : 1;
}
