// Writes of the supplier register. A new supplier or contact takes its key
// and gets its columns in one transaction; a delete is decided in the same
// statement that deletes.
#include "Suppliers.h"

namespace {

Deliverer readDelivererFields() {
    Deliverer d;
    getFormString("Company", d.DelivName, 76);
    getFormString("Address", d.Address, 101);
    getFormString("VisitAddress", d.VisitAddress, 101);
    getFormString("City", d.City, 51);
    getFormString("Zipcode", d.Zipcode, 21);
    getFormString("Country", d.Country, 51);
    getFormString("Phonenumber", d.Phonenumber, 26);
    getFormString("Fax", d.Fax, 26);
    getFormString("Cellphonenumber", d.Cellphonenumber, 26);
    getFormString("WWWAddress", d.WWWAddress, 151);
    getFormString("OrganisationNumber", d.OrganisationNumber, 21);
    getFormString("Email", d.Email, 81);
    getFormString("Short_DelivName", d.Short_DelivName, 51);
    getFormString("Description", d.Description, 256);
    return d;
}

DelivererContact readContactFields() {
    DelivererContact c;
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

int nextKey(const char* table, const char* column, const Sql& where, int& key) {
    if (dbNextKey(sqlIdent(table), sqlIdent(column), where, key) != 0) return -1;
    if (key < 1) key = 1;
    return 0;
}

}  // namespace

int storeDeliverer(SuppliersRequest& req) {
    Deliverer d = readDelivererFields();
    const bool creating = req.delivId == 0;
    DbTransaction tx;
    int result = tx.started() ? 0 : 1;
    if (result == 0 && creating) {
        int id = 0;
        if (nextKey("KX_Deliverers", "DelivID", Sql(), id) != 0) result = 1;
        else if (dbExec(sqlf("INSERT INTO KX_Deliverers (DelivID) VALUES (?)", id)) != 0) result = 2;
        else req.delivId = id;
    }
    if (result == 0 &&
        dbExec(sqlf("UPDATE KX_Deliverers SET DelivName = ?, Address = ?, VisitAddress = ?, City = ?, Zipcode = ?, "
                    "Country = ?, Phonenumber = ?, Fax = ?, Cellphonenumber = ?, WWWAddress = ?, "
                    "OrganisationNumber = ?, Email = ?, Short_DelivName = ?, Description = ? WHERE DelivID = ?",
                    d.DelivName, d.Address, d.VisitAddress, d.City, d.Zipcode, d.Country, d.Phonenumber, d.Fax,
                    d.Cellphonenumber, d.WWWAddress, d.OrganisationNumber, d.Email, d.Short_DelivName,
                    d.Description, req.delivId)) != 0)
        result = 3;
    if (result == 0 && tx.commit() != 0) result = 3;
    if (result != 0) {
        tx.rollback();
        req.message = getWord(kRefusalWord);
        if (creating) req.delivId = 0;
    }
    return result;
}

int storeDelivererContact(SuppliersRequest& req) {
    DelivererContact c = readContactFields();
    const bool creating = req.contactId == 0;
    DbTransaction tx;
    int result = 0;
    // Only a contact of an existing supplier (its row is held until the end).
    int owners = -1;
    if (!tx.started() ||
        dbQueryInt(sqlf("SELECT COUNT(*) FROM (SELECT DelivID FROM KX_Deliverers WHERE DelivID = ? FOR UPDATE) d",
                        req.delivId),
                   owners) != 0 ||
        owners != 1)
        result = 3;
    if (result == 0 && creating) {
        int id = 0;
        if (nextKey("KX_Deliverer_Contacts", "ContactID", sqlf("DelivID = ?", req.delivId), id) != 0) result = 1;
        else if (dbExec(sqlf("INSERT INTO KX_Deliverer_Contacts (DelivID, ContactID) VALUES (?, ?)", req.delivId,
                             id)) != 0)
            result = 2;
        else req.contactId = id;
    }
    if (result == 0 &&
        dbExec(sqlf("UPDATE KX_Deliverer_Contacts SET FName = ?, LName = ?, Title = ?, Email = ?, Address = ?, "
                    "Zipcode = ?, City = ?, Country = ?, Phonenumber = ?, Fax = ?, Cellphonenumber = ? "
                    "WHERE DelivID = ? AND ContactID = ?",
                    c.FName, c.LName, c.Title, c.Email, c.Address, c.Zipcode, c.City, c.Country, c.Phonenumber,
                    c.Fax, c.Cellphonenumber, req.delivId, req.contactId)) != 0)
        result = 3;
    if (result == 0 && tx.commit() != 0) result = 3;
    if (result != 0) {
        tx.rollback();
        req.message = getWord(kRefusalWord);
        if (creating) req.contactId = 0;
    }
    return result;
}

int removeDeliverer(SuppliersRequest& req) {
    const int id = req.delivId;
    int r = dbExec(sqlf("DELETE FROM KX_Deliverers WHERE DelivID = ? "
                        "AND NOT EXISTS (SELECT 1 FROM KX_ArticlesAndServices WHERE DelivID = ?) "
                        "AND NOT EXISTS (SELECT 1 FROM NURV_Extra WHERE DelivID = ?) "
                        "AND NOT EXISTS (SELECT 1 FROM KX_Deliverer_Contacts WHERE DelivID = ?)",
                        id, id, id, id));
    if (r == 0) return 0;
    req.message = getWord(kRefusalWord);
    if (r == -1) return 1;
    // Not deleted: the first reference in order names the reason.
    struct Reference {
        const char* table;
        unsigned word;
    } references[] = {{"KX_ArticlesAndServices", kWordInUse}, {"NURV_Extra", kWordInUse},
                      {"KX_Deliverer_Contacts", kWordHasContacts}};
    for (const Reference& ref : references) {
        int n = 0;
        if (dbQueryInt(sqlf("SELECT COUNT(*) FROM ? WHERE DelivID = ?", sqlIdent(ref.table), id), n) == 0 && n > 0) {
            req.message = getWord(ref.word);
            break;
        }
    }
    return 1;
}

int removeDelivererContact(SuppliersRequest& req) {
    int r = dbExec(
        sqlf("DELETE FROM KX_Deliverer_Contacts WHERE DelivID = ? AND ContactID = ?", req.delivId, req.contactId));
    if (r != 0) req.message = getWord(kRefusalWord);
    return r == 0 ? 0 : 1;
}
