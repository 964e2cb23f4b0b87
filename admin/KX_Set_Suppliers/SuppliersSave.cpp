// Saving a supplier's own columns; contacts and deletes are the shared
// register's.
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

}  // namespace

int SuppliersRequest::storeOwner() {
    Deliverer d = readDelivererFields();
    return storeRegisterOwner(*this, [&] {
        return sqlf("UPDATE KX_Deliverers SET DelivName = ?, Address = ?, VisitAddress = ?, City = ?, Zipcode = ?, "
                    "Country = ?, Phonenumber = ?, Fax = ?, Cellphonenumber = ?, WWWAddress = ?, "
                    "OrganisationNumber = ?, Email = ?, Short_DelivName = ?, Description = ? WHERE DelivID = ?",
                    d.DelivName, d.Address, d.VisitAddress, d.City, d.Zipcode, d.Country, d.Phonenumber, d.Fax,
                    d.Cellphonenumber, d.WWWAddress, d.OrganisationNumber, d.Email, d.Short_DelivName,
                    d.Description, ownerId);
    });
}
