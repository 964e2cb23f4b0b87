// Saving a customer: its own columns and, with automatic titles, its Name
// and folder Path. Contacts and deletes are the shared register's.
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
                                    req.ownerId));
        if (taken != 0) req.message = c.Path + " " + getWord(kWordPathTaken);
        else savePath = folder.make(c.Path, req.message);
    }
    if (!c.Name.empty() &&
        countWhere(sqlf("SELECT COUNT(*) FROM KX_Customers WHERE Name = ? AND CustomerID <> ?", c.Name,
                        req.ownerId)) != 0) {
        req.message = getWord(kWordNameTaken);
        if (c.Name.size() > 3) c.Name.resize(3);
    }
}

}  // namespace

int ClientsRequest::storeOwner() {
    Customer c = readCustomerFields();
    CustomerFolder folder;
    return storeRegisterOwner(
        *this,
        [&] {
            bool savePath = false;
            if (autoTitle) applyAutoTitle(*this, c, folder, savePath);
            Sql update =
                sqlf("UPDATE KX_Customers SET Title = ?, Company = ?, Address = ?, VisitAddress = ?, City = ?, "
                     "Zipcode = ?, Country = ?, Phonenumber = ?, Fax = ?, Cellphonenumber = ?, WWWAddress = ?, "
                     "Department = ?, CountryGroup = ?",
                     c.Title, c.Company, c.Address, c.VisitAddress, c.City, c.Zipcode, c.Country, c.Phonenumber,
                     c.Fax, c.Cellphonenumber, c.WWWAddress, c.Department, c.CountryGroup);
            // Name and Path change only with automatic titles on; an empty one
            // never clears the stored one.
            if (autoTitle && !c.Name.empty()) update.append(", Name = ?", c.Name);
            if (savePath) update.append(", Path = ?", c.Path);
            update.append(" WHERE CustomerID = ?", ownerId);
            return update;
        },
        [&] { folder.removeMade(); });
}
