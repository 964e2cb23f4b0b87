// Pages of the supplier register: the card's own columns and markers; the
// search, contacts and export are the shared register's.
#include "Suppliers.h"

void SuppliersRequest::loadOwner() {
    Deliverer& d = deliverer;
    d = Deliverer();
    int r = dbQuery(sqlf("SELECT DelivName, Address, VisitAddress, City, Zipcode, Country, Phonenumber, Fax, "
                         "Cellphonenumber, WWWAddress, OrganisationNumber, Email, Short_DelivName, Description "
                         "FROM KX_Deliverers WHERE DelivID = ? AND DelivID > 0",
                         ownerId),
                    [&](const DbRow& row) {
                        d.DelivName = row.text(1, 100);
                        d.Address = row.text(2, 100);
                        d.VisitAddress = row.text(3, 100);
                        d.City = row.text(4, 50);
                        d.Zipcode = row.text(5, 20);
                        d.Country = row.text(6, 50);
                        d.Phonenumber = row.text(7, 25);
                        d.Fax = row.text(8, 25);
                        d.Cellphonenumber = row.text(9, 25);
                        d.WWWAddress = row.text(10, 150);
                        d.OrganisationNumber = row.text(11, 20);
                        d.Email = row.text(12, 80);
                        d.Short_DelivName = row.text(13, 50);
                        d.Description = row.text(14, 255);
                    });
    if (r != 0) outWrite("ERROR to select Deliverer information.");
}

// A contact card shows only its supplier's name.
void SuppliersRequest::loadContactOwner() {
    deliverer = Deliverer();
    int r = dbQuery(sqlf("SELECT DelivName FROM KX_Deliverers WHERE DelivID = ? AND DelivID > 0", ownerId),
                    [&](const DbRow& row) { deliverer.DelivName = row.text(1, 100); });
    if (r != 0) outWrite("ERROR to select Deliverername");
}

void SuppliersRequest::addMarkers(MarkerTable& markers) {
    const Deliverer& d = deliverer;
    markers.insert(markers.end(), {
        {"Company", htmlMarker(d.DelivName)},
        {"Address", htmlMarker(d.Address)},
        {"VisitAddress", htmlMarker(d.VisitAddress)},
        {"City", htmlMarker(d.City)},
        {"Zipcode", htmlMarker(d.Zipcode)},
        {"Country", htmlMarker(d.Country)},
        {"Phonenumber", htmlMarker(d.Phonenumber)},
        {"Fax", htmlMarker(d.Fax)},
        {"Cellphonenumber", htmlMarker(d.Cellphonenumber)},
        {"WWWAddress", htmlMarker(d.WWWAddress)},
        {"OrganisationNumber", htmlMarker(d.OrganisationNumber)},
        {"Email", htmlMarker(d.Email)},
        {"Short_DelivName", htmlMarker(d.Short_DelivName)},
        {"Description", htmlMarker(d.Description)},
        {"Name", nullptr},
    });
}
