// Pages of the supplier register: the card's own columns and markers; the
// search, contacts and export are the shared register's.
#include "Suppliers.h"

DbResult SuppliersRequest::loadOwnerCard() {
    return loadRegisterTexts("KX_Deliverers", sqlf("DelivID = ? AND DelivID > 0", ownerId), kDelivererTexts,
                             deliverer);
}

// A contact card shows only its supplier's name.
void SuppliersRequest::loadContactOwner() {
    if (loadRegisterTexts("KX_Deliverers", sqlf("DelivID = ? AND DelivID > 0", ownerId), {kDelivererTexts[0]},
                          deliverer).failed())
        printFailure();
}

void SuppliersRequest::addMarkers(MarkerTable& markers) {
    for (const RegisterText& t : kDelivererTexts) markers.push_back({t.field, htmlMarker(deliverer[t.field])});
    markers.push_back({"Name", nullptr});
}
